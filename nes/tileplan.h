// Tile planning: how a CHR bank's tiles are used, and the plan that turns a pixel picture laid
// over a nametable into reused and new tiles of one bank. Pixel painting, pixel text, layer baking
// and boss placement all go through here, so a screen can be drawn as one picture although the
// console shows it as 8x8 tiles. Also the attribute clash check of a screen.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

struct DocState;
struct Document;
struct Nametable;
struct MetaBuild;

// What counts as a use of a tile. A default value has every source on.
struct UsageSources {
    bool nametables = true;  // screen cells (by their MMC5 bank where set) and Bake-layer stamps, paths and bake records
    bool metatiles = true;   // metatile entries (background bank only)
    bool sprites = true;     // tiles the metasprite build lays into the bank
    bool textFont = true;    // characters 32-126 the text map gives a tile
    bool terrainAnims = true;  // terrain pieces and CHR animations
};

// The analysis of one bank. A bank outside the CHR gives the empty analysis: every use 0, every
// dupOf -1, every flag false, the counts 0.
struct BankUsage {
    std::array<int, 256> uses{};
    std::array<int, 256> dupOf;        // -1, or the lowest tile with the same 64 composite pixels
    std::array<bool, 256> blank{};     // the composite is all colour 0
    std::array<bool, 256> hiddenArt{}; // blank on screen, but a hidden layer holds art there
    int unusedWithArt = 0;             // not blank and no use (duplicates included)
    int duplicates = 0;
    int blanks = 0;

    BankUsage() { dupOf.fill(-1); }
    // A slot new tiles may go into: blank in every layer, hidden ones included, and unused.
    bool freeSlot(int t) const { return t >= 0 && t < 256 && blank[t] && !hiddenArt[t] && uses[t] == 0; }
    int freeSlots() const {
        int n = 0;
        for (int t = 0; t < 256; ++t) n += freeSlot(t);
        return n;
    }
};

struct TextTilePlan {
    struct Cell {
        int x = 0, y = 0;                  // column 0-31, row 0-29
        std::array<uint8_t, 64> pixels{};  // the cell as it will look, colours 0-3
        int tile = -1;                     // 0-255 in the planning bank, -1 when no slot was left
        bool isNew = false;                // a new tile in a free slot (or it would be)
    };
    std::vector<Cell> cells;  // touched cells, row by row
    int newTiles = 0;         // distinct new contents, those without a slot included
    int reused = 0;           // cells that reuse a tile of the bank
    int freeSlots = 0;        // free slots the bank had before planning
    bool ok = true;           // every cell got a tile
};

BankUsage analyzeBank(const DocState& state, int bank, const UsageSources& sources, const MetaBuild* build);

// `pixels` is w x h bytes row by row laid with its top-left corner on screen pixel (x, y): 0 keeps
// the screen pixel, v paints colour (v - 1) & 3. New contents take the free slots of `usage`
// (the analysis of the same bank) in ascending order, in the order they first appear. Changes
// nothing. A picture smaller than w x h bytes plans nothing.
TextTilePlan planTextTiles(const DocState& state, const Nametable& nt, int bank, const std::vector<uint8_t>& pixels,
                           int w, int h, int x, int y, const BankUsage& usage);

// Writes the plan into the CHR and the live nametable (and its MMC5 banks); false and nothing
// written when the plan is not ok. Records no undo step and raises no revision.
bool applyTextTiles(DocState& state, const TextTilePlan& plan, int bank);

// The whole edit around applyTextTiles for callers that hold the document: refuses a plan that
// is not ok (false, nothing recorded), else sets the edit context, records one Nametable undo
// step, applies, marks the CHR changed when the plan wrote tiles, and raises the revision.
bool commitTextTiles(Document& doc, const TextTilePlan& plan, int bank, const std::string& context);

// A cell whose palette is unusual for its tile on this screen, or whose tile shows nothing but
// the background colour in its palette.
struct AttrClash {
    int x = 0, y = 0;
    int tile = 0;          // 0-255
    int palette = 0;       // the palette the cell shows
    int usualPalette = 0;  // the palette the tile is shown with most often (lowest on ties)
    bool allZero = false;  // every non-zero pixel shows the palette's colour 0
};

// Cells in row order. The bank is clamped into the CHR.
std::vector<AttrClash> attributeClashes(const DocState& state, const Nametable& nt, int bank);

}  // namespace nes
