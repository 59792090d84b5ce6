// State of the Nametable window: its zoom and the scroll a wheel zoom asks for, its toggles, the
// stroke of tile and attribute painting, the clash list and free-tile count it shows, and the cell
// selection with its clipboard and floating picture.
//
// The view maths is free functions without the GUI library's context, so the zoom steps and the
// scroll that keeps the pointer's pixel in place are tested headless; the window lives in
// editor/panels_nametable.cpp and the selection glue in editor/nametable_select.cpp.
#pragma once

#include <imgui.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "app/textures.h"
#include "nes/ntsel.h"
#include "nes/raster.h"
#include "nes/tileplan.h"

// ---------------------------------------------------------------------------------------------
// View maths

namespace ntview {

// Screen pixels per NES pixel.
constexpr int kZoomCount = 13;
constexpr int kZooms[kZoomCount] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24, 32};

// The gap between the screens of the map view at zoom f: none when seamless.
float mapMargin(float f, bool seamless);
// The scrolled content at zoom f: the screen, or the map view's 3x3 field of screens.
ImVec2 contentSize(float f, bool mapMode, bool seamless);
// The area the content is shown in: the scrolled region less the scrollbars it needs at zoom f.
ImVec2 viewArea(float f, bool mapMode, bool seamless, ImVec2 region, float scrollbar);
// Where the live screen sits inside the scrolled content at zoom f: one screen and a margin in
// from the corner of the map view's 3x3 field, else centred in the view area.
ImVec2 screenOffset(float f, bool mapMode, bool seamless, ImVec2 area);
// The scroll after a wheel zoom from z to nz that keeps the NES pixel under the mouse in place.
// childPos is the scrolled region's screen position and size, scroll its scroll before the zoom.
// The anchor pixel is clamped to the screen (to the 3x3 field in map mode), so a wheel step with
// the pointer beside the picture zooms about its nearest edge.
ImVec2 zoomScroll(ImVec2 childPos, ImVec2 scroll, ImVec2 region, float scrollbar, ImVec2 mouse, int z, int nz,
                  bool mapMode, bool seamless);

}  // namespace ntview

// ---------------------------------------------------------------------------------------------
// One frame of the canvas's mouse as the painting branch sees it.

struct NtMouse {
    int cellX = 0, cellY = 0;  // the hovered cell; may lie off the screen
    bool inside = false;       // the cell is on the screen
    bool hover = false, pressed = false, active = false, released = false;
    bool right = false;        // the press was made with the right button
    bool alt = false, shift = false;
};

// ---------------------------------------------------------------------------------------------
// Window state, held by value in the Editor.

// The key a cached picture was rendered for: 64-bit FNV-1a over the inputs mixed into it.
struct PictureKey {
    uint64_t value = 1469598103934665603ull;
    void mix(uint64_t v) {
        value ^= v;
        value *= 1099511628211ull;
    }
};

struct NametableState {
    // View.
    int ntZoom = 3;
    bool ntZoomPending = false;  // a wheel zoom waits for the start of the next frame
    int ntZoomNext = 3;
    ImVec2 ntScrollNext{0, 0};

    // Toggles.
    bool attrClashCheck = false;
    bool snapBlocksToAttr = false;
    bool movePalettesToo = true;
    bool ntMapMode = false;
    bool mapRecentre = false;

    // The stroke of tile and attribute painting, from the press to the release.
    bool ntStrokeActive = false;
    bool ntStrokeEdited = false;  // the stroke has recorded its undo step
    int ntStrokeRight = 0;        // 1: started with the right button, so it picks
    nes::raster::Pt ntStrokeLast{-1, -1};  // last painted cell (area in Attributes mode)
    nes::raster::Pt ntStrokeAnchor{0, 0};
    nes::raster::Pt ntStrokeOrigin{0, 0};  // first snapped cell: origin of the block steps
    bool ntShapeDrag = false;              // a line, rectangle or ellipse applied on release

    // The attribute clash list of the live screen and the revision it was made for.
    std::vector<nes::AttrClash> attrClashes;
    int attrClashRevision = INT_MIN;

    // Cell selection: the selection itself, the program's own cell clipboard, the tile written
    // into vacated and cleared cells, and the float's picture with the key it was rendered for.
    nes::NtSel ntSel;
    std::vector<nes::NtSelCell> ntClipboard;
    uint8_t ntFillTile = 0;
    Texture floatTexture;
    uint64_t floatKey = ~0ull;
    std::vector<uint32_t> floatPixels;
    // The Pencil's ghost of the Tileset block under the mouse, kept like the float's picture.
    Texture ghostTexture;
    uint64_t ghostKey = ~0ull;
    std::vector<uint32_t> ghostPixels;
    std::vector<uint8_t> gestureCells;  // the cells a select gesture shows this frame
    // The Tile Editor shows the selection's box: set by opening it there; editSourceBefore is
    // what editFromNametable was before, restored when the selection empties.
    bool editSourceLinked = false;
    int editSourceBefore = 0;

    // Where the screen was drawn in the last frame (status, tests).
    ImVec2 screenOrigin{0, 0};
    float cellSize = 0;
};
