// What the pieces of the layer canvas share within one frame: the mouse in screen pixels, the
// canvas mapping, the gesture's undo step, item boxes and hit tests, and path drawing. Only the
// editor/layer_canvas*.cpp files include it.
#pragma once
#include <imgui.h>

#include <cmath>

#include "app/editor.h"

namespace layercanvas {

// One frame of the canvas.
struct Frame {
    ImDrawList* dl = nullptr;
    ImVec2 origin{0, 0};
    float zoom = 1, gap = 0;
    bool map = false;        // Map mode: the canvas reaches the neighbours
    double px = 0, py = 0;   // the mouse in screen pixels, with fractions
    int ix = 0, iy = 0;      // the same, floored
    bool onScreen = false;   // on the edited screen
    bool hovered = false, pressed = false, held = false, released = false;  // within reach
    bool right = false;      // the press is the right button's
    bool shift = false, ctrl = false, alt = false;
    int layer = -1;
    bool bake = false;       // a Bake layer (else an Object layer)

    // Canvas position of screen pixel position (x, y).
    ImVec2 at(double x, double y) const {
        return ImVec2(origin.x + toCanvas(x, zoom, gap, 256), origin.y + toCanvas(y, zoom, gap, 240));
    }
    // The centre of pixel (x, y).
    ImVec2 centre(int x, int y) const { return at(x + 0.5, y + 0.5); }
};

// ui::kAccent and the like with another alpha.
inline ImU32 withAlpha(ImU32 colour, unsigned alpha) { return (colour & 0x00FFFFFFu) | ((ImU32)alpha << 24); }

// The live screen's content of the frame's layer: for reading (may be null) and for editing.
const nes::NtLayerContent* liveContent(const Editor& e, int layer);
nes::NtLayerContent& editContent(Editor& e, int layer);
// The single selected item when it is a path of the live content, else null.
const nes::NtPath* selectedPath(const Editor& e, int layer);
// The gesture's first change opens its undo step; later changes of the same gesture add none.
void openGestureStep(Editor& e, const Frame& f);

// Item boxes in screen pixels, right and bottom exclusive.
struct Box {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
Box stampRect(const nes::DocState& s, const nes::NtStamp& stamp);
Box objRect(const nes::DocState& s, const nes::NtObject& object);
// The topmost item of the content at screen pixel position (x, y): kind (0 stamp, 1 path,
// 2 object) and index, false when nothing is there.
bool hitTest(const nes::DocState& s, const nes::NtLayerContent& c, bool bake, double x, double y, float zoom, int& kind,
             int& index);
// The last point of the path whose centre lies within the hit radius of the mouse on both axes,
// -1 none.
int pointUnderMouse(const Frame& f, const nes::NtPath& path);
// The path under the mouse: measured from pixel centres, within the hit radius.
bool pathNear(const nes::NtPath& path, double x, double y, float zoom);

// A path's pixels as squares, shifted by (dx, dy) screen pixels.
void drawPathRaster(const Frame& f, const nes::NtPath& path, ImU32 colour, int dx = 0, int dy = 0);
void drawSolidTicks(const Frame& f, const nes::NtPath& path, int dx = 0, int dy = 0);
void drawPointHandles(const Editor& e, const Frame& f, const nes::NtPath& path);

// The pieces of one frame in the other files.
// Paths (layer_canvas_paths.cpp).
void pathToolPress(Editor& e, const Frame& f);
void pathToolFrame(Editor& e, const Frame& f);
void drawDraftPath(Editor& e, const Frame& f);
// Shift presses on the current path: true when one inserted or pulled out a point (then grabbed).
bool pathShiftPress(Editor& e, const Frame& f);
// A dragged end point dropped on the other end closes the path.
void pathCloseOnRelease(Editor& e, const Frame& f);
void pathShiftHints(Editor& e, const Frame& f);
void finishDraftPath(Editor& e, const Frame& f);
// Palette brush and clashes (layer_canvas_palette.cpp).
void openClashMenu(Editor& e, const Frame& f);
void paletteBrushPress(Editor& e, const Frame& f);
void paletteBrushFrame(Editor& e, const Frame& f);
void clashMenu(Editor& e, const Frame& f);
void drawClashes(Editor& e, const Frame& f);
void drawPaintedPalettes(Editor& e, const Frame& f);
void drawPaletteCursor(Editor& e, const Frame& f);

}  // namespace layercanvas
