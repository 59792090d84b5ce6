// Text made of tiles: the document's character-to-tile map, the two built-in pixel fonts, and
// the pure functions that turn a string into a pixel picture, into font tiles or into one
// assembler line of tile numbers. Nothing here changes the document.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

struct Chr;

// With the defaults every code 32-127 is its own tile number ('A' is $41) and small letters
// share the capitals' tiles.
struct TextMap {
    int bank = 0;            // CHR bank holding the font tiles
    uint32_t layout = 0;     // 0 ASCII order, 1 "0-9 then A-Z"
    uint32_t baseTile = 32;  // layout 0: tile of the space; layout 1: tile of '0'
    int spaceTile = 0;       // layout 1 only: tile of the space
    uint8_t foldCase = 1;    // small letters use the capitals' tiles
    int16_t overrides[96];   // codes 32-127: 0-255 a tile, -1 follow the layout, -2 no tile

    TextMap() {
        for (int16_t& o : overrides) o = -1;
    }

    // The tile 0-255 within `bank` that shows character `code`, or -1. Never anything else, so
    // callers can index a bank with any result that is not negative.
    int tileFor(int code) const;
};

// 8x8 glyphs of codes 32-127, 8 row bytes each, top row first; bit b of a row is column b
// (bit 0 the leftmost). The public-domain IBM-PC-style table every NES homebrew knows.
extern const uint8_t kBasicFont[96][8];
// Proportional glyphs five pixels tall, codes 32-127: byte 0 the width, bytes 1-5 the rows.
// A glyph is right-aligned in its row byte: column c is bit (width - 1 - c). Small letters are
// looked up as their capitals.
extern const uint8_t kSmallFont[96][6];
// Display names of TextStyle::font.
extern const char* const kFontNames[3];

struct TextStyle {
    uint32_t font = 0;    // 0 small, 1 basic 8x8, 2 the CHR font (tiles the text map names)
    int scaleX = 1;       // picture pixels per font pixel across, used clamped to 1..8
    int scaleY = 0;       // down; 0 or less follows scaleX, otherwise capped at 8
    int letterGap = 0;    // extra font pixels between letters; may be negative
    int lineGap = 0;      // extra font pixels between lines; negative counts as 0
    uint8_t outline = 0;  // a one-pixel outline (value 2) around the letters
};

// 0 empty, 1 letter, 2 outline; row by row.
struct TextImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;
};

struct FontTile {
    int tile = 0;                    // 0-255 within the text map's bank
    std::array<uint8_t, 64> pixels;  // colour indices 0-3, row by row
};

// Lays the text out in the style's font. Bytes outside 32..126 draw as '?', byte 10 starts a
// new line. chr and map are read only by the CHR font; with either null its glyphs stay empty.
// A text whose picture would exceed kMaxTextPixels gives the empty picture.
TextImage renderText(const std::string& text, const TextStyle& style, const Chr* chr, const TextMap* map);
constexpr long long kMaxTextPixels = 16LL * 1024 * 1024;

// The basic font drawn into the tiles the map names, each tile once (the lowest code that maps
// to it wins), in colour `colour` (0 counts as 1, above 3 as 3). Codes 32-126; small letters are
// skipped while case is folded.
std::vector<FontTile> builtinFontTiles(const TextMap& map, uint8_t colour);

// ".byte $41,$42" for the characters that have a tile; an empty string when none has. Each byte
// without a tile is appended once to *missing when it is given.
std::string textToBytes(const std::string& text, const TextMap& map, std::string* missing);

}  // namespace nes
