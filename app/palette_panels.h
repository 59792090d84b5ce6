// State of the Tileset window, the Palettes window and the palette presets: plain data the Editor
// holds by value. The windows themselves are Editor methods in editor/panels_views.cpp (Tileset)
// and editor/panels_palettes.cpp (Palettes, presets).
#pragma once
#include <imgui.h>

#include <cstdint>
#include <vector>

#include "nes/presets.h"

// Zoom factors of the Tileset sheet: sheet pixels per CHR pixel.
constexpr int kTilesetScales[12] = {1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 20, 24};

struct TilesetState {
    int tilesetZoom = -1;  // -1 fit to the panel, else an index into kTilesetScales
    // Zoom and scroll applied together at the next draw, so the pixel under the mouse stays put.
    bool tilesetScrollPending = false;
    ImVec2 tilesetScroll{0, 0};
    int tilesetScrollZoom = -1;
    // Left-button block drag: start column and row (-1 none) and the block size at the press.
    int tileDragX = -1, tileDragY = -1;
    int tileDragW = 1, tileDragH = 1;
    // Ctrl + middle-button tile move.
    bool tileMoveActive = false;
    bool tileMoveCopy = false;  // Shift held in the last frame
    int tileMoveFrom = 0;       // bank * 256 + index where the move started
    bool contextOpenPending = false;  // a right press on the sheet opens the menu at its release
    // Where the sheet was drawn in the last frame (screen pixels) and its tile size.
    ImVec2 sheetPos{0, 0};
    float sheetTile = 0;
};

struct PalettesState {
    bool palettesFocused = false;  // the window has keyboard focus: it takes copy and paste
    float paletteListWidth = 210;  // the palette-set list beside the palettes in a wide window
    int subPaletteMenuTarget = 0;  // sub-palette whose context menu is open
    // Presets menu.
    std::vector<nes::PalettePreset> palettePresets;  // snapshot taken when the menu opens
    bool savePresetRequested = false;
    bool savePresetFocus = false;  // the dialog's first frame: focus goes to the Name field
    char presetName[48] = "My Palette";
    // Where the last frame drew the first swatch of each sub-palette and the master grid.
    ImVec2 groupPos[8] = {};
    float swatchSide = 0;
    ImVec2 masterPos{0, 0};
    float masterCell = 0;
};
