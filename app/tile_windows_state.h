// State of the Tile Editor, CHR Layers, Tools and Drawing Tools windows, and the view maths of
// the pixel canvas they share with the Sprite window.
//
// The maths is free functions without the GUI library, so zoom steps, fitting and the
// tiled-preview layout are tested headless; the windows themselves live in
// editor/panels_canvas.cpp and editor/panels_tools.cpp.
#pragma once

#include <imgui.h>

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/canvas_state.h"
#include "app/textures.h"

// ---------------------------------------------------------------------------------------------
// Canvas view

// Screen pixels per canvas pixel for zoom indices 0..21.
constexpr int kCellCount = 22;
constexpr int kCells[kCellCount] = {2, 3, 4, 5, 6, 8, 10, 12, 14, 16, 20, 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128};

// One canvas's zoom and pending scroll (the Tile Editor's and the Sprite window's).
struct CanvasView {
    int zoom = -1;  // index into kCells, -1 fits the region
    bool scrollPending = false;
    ImVec2 scroll{0, 0};
    int scrollZoom = -1;
    bool centerPending = true;
};

namespace canvasview {

// The cell that fits a w x h grid into an aw x ah region; a tiled view fits the block with half a
// copy on each side. Never below 2, so a tiny region still draws a usable canvas.
int fitCell(float aw, float ah, int w, int h, bool tiled);
// The cell of a view: the table entry of its zoom, or the fit cell.
int cellFor(int zoom, int fit);
// The zoom index one wheel step up (+1) or down (-1) from `zoom` (-1: from the fit cell `fit`).
// Returns `zoom` unchanged when there is no further step.
int zoomStep(int zoom, int fit, int dir);
// Offset of the grid inside the content along one axis: a grid smaller than the region is centred,
// a tiled grid larger than it has its middle copy one block in.
float gridOffset(int size, int cell, int copies, float avail);
// The scroll that keeps the canvas point under the mouse in place after a zoom from `cell` to
// `newCell`. pos: the child's screen position; scroll: its current scroll; avail: its available
// size; mouse: the mouse position; w, h: the grid's size; tiled: the view shows copies.
ImVec2 zoomScroll(ImVec2 pos, ImVec2 scroll, ImVec2 avail, ImVec2 mouse, int w, int h, int cell, int newCell,
                  bool tiled);
// The scrollbars a region needs to show `content`: one where the content does not fit, and then the
// other too when the first one's `scrollbar` width leaves too little room. Returns the size left
// inside them.
ImVec2 scrollbars(ImVec2 content, ImVec2 region, float scrollbar, bool& horizontal, bool& vertical);
// The scroll that centres the middle copy of a tiled view along one axis.
float centreScroll(int size, int cell, float avail);
// The range of tiled copies that a clip span covers, clamped to -4..4.
void copyRange(float clipMin, float clipMax, float origin, float span, int& first, int& last);
// Wraps a coordinate into 0..size-1 (remainder with the sign of the dividend, then corrected).
inline int wrap(int v, int size) { return size > 0 ? ((v % size) + size) % size : 0; }
// The pixel under a screen position, clamped so that far positions stay representable.
float toCanvas(float screen, float origin, float cell);

// The 32 canvas colours of the live palettes: entry s * 4 + i is sub-palette s, colour i.
void canvasColours(const uint8_t palettes[32], uint32_t out[32]);
// The grid's pixels as RGBA (red in the low byte): tile grids opaque in their cells' sub-palettes,
// sprite grids transparent where no visible layer has a pixel.
void renderGrid(const CanvasCtx& c, const EditGrid& g, const uint32_t colours[32], std::vector<uint32_t>& out);

}  // namespace canvasview

// ---------------------------------------------------------------------------------------------
// The curve bend outside the program's windows: where the pointer is on the screen and whether
// that spot belongs to this program. A seam, so tests can put the pointer anywhere.

struct ScreenPointer {
    float x = 0, y = 0;        // in the main window's GUI coordinates
    bool overOwnWindow = true;  // the window under the pointer is one of ours
    bool leftDown = false;      // mouse button 1
};
// Returns false when the pointer cannot be read (no X display, Wayland).
using ScreenPointerFn = bool (*)(ScreenPointer& out);
extern ScreenPointerFn g_readScreenPointer;

// ---------------------------------------------------------------------------------------------
// Window state

class Editor;
// Records the last item's rectangle under `name` while the test hook below is on.
void logItem(Editor& e, const std::string& name);
// The same for a fixed name: nothing is made of it while logging is off (hundreds of calls a frame).
void logItem(Editor& e, const char* name);
// The name field of a layer list row being renamed (the CHR and the sprite layer lists share it):
// true, with the new name, when Enter or a click elsewhere confirms a changed, non-empty name.
// Escape or a confirmation ends the renaming either way.
bool layerRenameField(Editor& e, float width, const std::string& logKey, const std::string& current, std::string& name);

// Extra Layers windows a user may open beside the main one; the layout file gives no more.
constexpr int kMaxLayerWins = 8;
// What the user is told, on the status line and on the disabled menu item, once all are open.
inline const std::string& layerWinsFullText() {
    static const std::string text =
        "At most " + std::to_string(kMaxLayerWins) + " extra Layers windows: close one to open another.";
    return text;
}

// The Tile Editor's options, the Layers windows and the canvas's own texture.
struct TileWindowsState {
    bool tiledPreview = false;
    bool tiledOutline = true;
    float tiledDim = 0.35f;
    int layersMode = 0;                          // 0 follow, 1 tiles, 2 sprite
    std::vector<std::pair<int, int>> layerWins;  // extra Layers windows: (number >= 2, mode)
    // Their open flags by number. Never erased: the dock keeps a pointer to each window's flag.
    std::map<int, bool> layerWinOpen;
    int renamingLayer = -1;
    char renameBuf[64] = {};
    bool renameFocus = false;
    std::vector<std::string> layerWinsSeen;  // windows already given their first size

    // The curve's bend while it follows the pointer.
    nes::raster::Pt curveBend{0, 0};
    bool curveLeftWasDown = false;

    // Pixels of each canvas, re-rendered when their inputs change.
    Texture tileTex, spriteTex;
    std::vector<uint32_t> tileKey, spriteKey;
    std::vector<uint32_t> rgba;

    // Screen rectangles of the last frame's canvas (for the status, tests and the benchmark).
    ImVec2 canvasOrigin{0, 0};
    float canvasCell = 0;
    int canvasCopies = 1;

    // Test hook: while set, the windows record the screen rectangle of each item they draw under
    // "<window id>/<name>" (an icon button's tooltip, "layer3/name", "canvas").
    bool logItems = false;
    std::unordered_map<std::string, ImVec4> items;
};

// The Tools window and the floating Drawing Tools bar.
struct ToolsWindowState {
    Tool flyoutTools[3] = {ToolSelRect, ToolRect, ToolEllipse};
    double flyoutPressTime = -1;
    Texture drawnIconTextures[4];
    unsigned drawnIconGeneration[4] = {};  // the icon load each texture was made from; 0 none
    bool barPlaced = false;
};
