// The maths of the scroll preview: the four nametable slots under a mirroring mode, the camera
// that wraps over 64 nametables each way, the horizontal bands the split list cuts the picture
// into, and the pieces of the 512x480 field each band copies. No drawing here.
#pragma once
#include <vector>

#include "nes/document.h"

namespace nes {

using ScrollSplit = DocState::ScrollSplit;

// Added to a Wavy band's x scroll, two scanlines per entry.
constexpr int kWave[16] = {0, 1, 2, 2, 3, 2, 2, 1, 0, -1, -2, -2, -3, -2, -2, -1};
extern const char* const kSlotNames[4];
extern const char* const kScrollModeNames[4];       // "Fixed", "Main scroll", "Parallax", "Wavy"
extern const char* const kMirroringNames[4];        // the combo texts
extern const char* const kMirroringStatus[4];       // the status line's words

// Any value into 0..512.
float wrap512(double v);
// How many slots mirroring mode m (0 Horizontal, 1 Vertical, 2 Four-screen, 3 Single) uses.
int scrollSlotCount(int mirroring);
// The slot quadrant q (0 top left, 1 top right, 2 bottom left, 3 bottom right) shows.
int scrollQuadrantSlot(int mirroring, int quadrant);
// The label of a slot: its PPU address ("$2800" for the second slot of Horizontal mirroring).
const char* scrollSlotLabel(int mirroring, int slot);

// One frame of the camera: a scroll moved by the sliders sets it, auto-scroll moves it by
// `speed` pixels per 60 Hz frame over `seconds`, it wraps into 0..32768 x 0..30720, and the scroll
// follows it within the first nametable field.
void scrollCameraFrame(double& camX, double& camY, float& posX, float& posY, float autoX, float autoY, double seconds);
// Dragging the picture by (dx, dy) screen pixels at `scale` moves the camera against the mouse.
void scrollCameraDrag(double& camX, double& camY, float& posX, float& posY, float dx, float dy, float scale);

// A run of scanlines y0..y1-1 shown at scroll (sx, sy).
struct ScrollBand {
    int y0 = 0, y1 = 240;
    float sx = 0, sy = 0;
};
// The bands of the picture for the splits (top band at `topSpeed` times the camera); splits not
// below the band before them are skipped. A Wavy band comes out in two-line pieces rippled by
// kWave from `phase` on.
std::vector<ScrollBand> scrollBands(const std::vector<ScrollSplit>& splits, float topSpeed, double camX, float posX,
                                    float posY, int phase);

// A rectangle of the 512x480 field copied to (dstX, dstY) of the 256x240 picture.
struct ScrollPiece {
    int srcX, srcY, w, h, dstX, dstY;
};
// The pieces of one band, wrapping around the field's right and bottom edges.
std::vector<ScrollPiece> scrollPieces(const ScrollBand& band);

// Adds a split 16 lines below the last (200 for the first; never past 239) and sorts by line.
void addScrollSplit(std::vector<ScrollSplit>& splits);
// The three-band parallax start: top at 1/4, middle at 1/2, the bottom with the camera; turns
// auto-scroll on (1 px / frame) when it was off.
void parallaxPreset(DocState& state, float& autoScrollX);

}  // namespace nes
