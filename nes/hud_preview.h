// The geometry of the HUD window's preview: how large it is drawn, the area each part covers,
// which part a click picks and where a drag puts it. The window draws and the tests check through
// these, so what is outlined is exactly what a click hits.
#pragma once
#include "nes/hud.h"

namespace nes {

// Screen pixels per NES pixel for a column `width` x `height` pixels: at most 55 % of the height,
// in steps of 0.5, never below 1 (a narrow column shows the preview wider than itself).
float hudPreviewScale(float width, float height);

// The area a part covers in the whole-screen picture, in NES pixels (x, y from the top-left).
struct HudArea {
    double x = 0, y = 0, w = 0, h = 0;
};
HudArea hudPartArea(const Hud& hud, const HudElem& part);

// The part under the point (px, py) of a preview whose top-left is (ox, oy), drawn `scale` screen
// pixels per NES pixel; -1 for none. Boxes are tried only after every other part, so a text or
// number inside a frame stays reachable; within each pass the later (upper) part wins.
int hudPartAt(const Hud& hud, float ox, float oy, float scale, float px, float py);

// A drag of the pointer by (dx, dy) screen pixels from where the part at (startX, startY) was
// pressed: whole tiles, halves away from zero, the column kept in 0..31 and the row on the HUD's
// shown rows.
void hudDragPart(HudElem& part, const Hud& hud, int startX, int startY, float dx, float dy, float scale);

// Moves a new part that would cover another part's cells to the first free place from where it
// stands, in reading order round the HUD's shown rows, wholly inside the 32 columns; where the
// HUD has no such place it stays. Boxes are left as they are and never count as taken: they frame
// the other parts.
void hudPlaceInFreeCells(const Hud& hud, HudElem& part);

}  // namespace nes
