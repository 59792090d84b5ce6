// HUD records: bands of background rows (status bars) or windows built from boxes, text,
// numbers, meters and single tiles, and the nine-tile box styles they are drawn with. Tile
// numbers are tiles 0-255 of the background bank; a negative tile draws nothing.
#pragma once
#include <string>
#include <vector>

namespace nes {

// Part kinds, index = HudElem::kind.
inline constexpr const char* kHudKindNames[5] = {"Box", "Text", "Number", "Meter", "Tile"};

// One part of a HUD. Defaults are the base every new part starts from.
struct HudElem {
    int kind = 0;        // index into kHudKindNames; any other kind draws nothing
    std::string name;    // the game value a Number or Meter shows
    int x = 0;           // column of the first cell, 0-31
    int y = 0;           // row from the HUD's first row
    int w = 6;           // Box: width in tiles; Meter: length in cells
    int h = 3;           // Box: height in tiles
    int style = 0;       // Box: index into DocState::hudBoxStyles
    bool fill = true;    // Box: fill the inside with the style's fill tile
    std::string text;    // Text: one byte per character
    int digits = 5;      // Number: width in digits, used as 1-10
    bool zeros = true;   // Number: leading zeros
    int preview = 0;     // value drawn in the editor and the exported rows
    int full = 0;        // Meter: tile of a full cell
    int half = -1;       // Meter: tile of a half cell, -1 none (one step per cell)
    int empty = 0;       // Meter: tile of an empty cell
    int tile = 0;        // Tile: the tile
    int palette = 0;     // background palette of the covered cells; low two bits used
};

// One HUD area.
struct Hud {
    std::string name = "HUD";
    int where = 0;       // 0 top strip, 1 bottom strip, anything else a window
    int fromRow = 0;     // first row of a window
    int rows = 4;        // 1-30
    int split = 1;       // 0 none, 1 sprite 0 hit, 2 MMC3 IRQ
    int nametable = 0;   // 0-3: $2000, $2400, $2800, $2C00
    int bgTile = 0;      // fills the rows before the parts are drawn; -1 keeps the screen
    std::vector<HudElem> parts;  // drawn in order: later parts lie over earlier ones

    // The nametable row of the first row: 0 for a top strip, 30 - rows for a bottom strip,
    // fromRow kept inside the screen for a window (rows read as 1..30). Defined with the renderer.
    int firstRow() const;
};

// A nine-tile box style.
struct HudBoxStyle {
    std::string name = "Box";
    int tiles[9] = {};   // top-left, top, top-right, left, fill, right, bottom-left, bottom, bottom-right
};

}  // namespace nes
