/*
 * Places HUDs on the screen and turns their parts into nametable tiles and palettes. hudRender
 * fills the background and then draws the parts in list order through CellWriter, which does the
 * clipping, so stored positions and sizes may be any int. The tile sequences of texts, numbers and
 * meters are built by separate functions that drawRow lays out. The remaining functions word
 * warnings about a HUD that would not show properly, make box styles, and describe the fields a
 * game updates, using the same row and length limits as the drawing.
 */
#include "nes/hud_render.h"

#include <algorithm>
#include <cstdio>

#include "nes/codegen.h"
#include "nes/document.h"
#include "nes/metasprite.h"
#include "nes/names.h"

namespace nes {

int hudRowCount(const Hud& hud) { return std::clamp(hud.rows, 1, 30); }

// The clamped row count keeps 30 - rowCount within 0..29, so the strip always fits and the clamp's
// bounds stay in order. A 4-row window with fromRow 28 moves up to row 26.
int Hud::firstRow() const {
    const int rowCount = hudRowCount(*this);
    if (where == 0) return 0;
    if (where == 1) return 30 - rowCount;
    return std::clamp(fromRow, 0, 30 - rowCount);
}

namespace {

// Every part writes through this one cell rule, so a part colours each attribute area it touches
// even where it draws no tile (a character without a font tile, a box's unfilled inside excluded).
struct CellWriter {
    // A reference, so the const put can still write to the caller's nametable.
    Nametable& nt;
    int first = 0;
    int rowCount = 0;
    int palette = 0;

    // Positions come from project files as any int: taken as 64-bit so no sum overflows.
    void put(long long column, long long row, int tile) const {
        // The column counts from the screen's left edge but the row from the HUD's first row;
        // cells outside are dropped, which keeps both array indexes in range.
        if (column < 0 || column > 31 || row < 0 || row >= rowCount) return;
        const int ntRow = first + static_cast<int>(row);
        if (tile >= 0) nt.tiles[ntRow * 32 + column] = static_cast<uint8_t>(tile & 0xFF);
        // One entry per 2x2 tile area, 16 to a row: nametable row 5, column 7 gives 2 * 16 + 3 =
        // 35. Parts sharing an area share this entry, so the last one drawn decides its palette.
        nt.attributes[(ntRow / 2) * 16 + column / 2] = static_cast<uint8_t>(palette & 3);
    }
};

void drawBox(const DocState& doc, const HudElem& part, const CellWriter& cell) {
    // Stands in for a style index outside the list: its nine entries are zero, so such a box is
    // drawn with tile 0.
    static const HudBoxStyle kBlank;
    const HudBoxStyle& style = part.style >= 0 && part.style < static_cast<int>(doc.hudBoxStyles.size())
                                   ? doc.hudBoxStyles[static_cast<size_t>(part.style)]
                                   : kBlank;
    // At least two tiles each way, so opposite corners never fall on the same cell.
    const long long w = std::max(part.w, 2), h = std::max(part.h, 2);
    // Only the cells on the HUD are visited: a box may be stored billions of tiles wide.
    const long long r0 = std::max(0LL, -static_cast<long long>(part.y)), r1 = std::min(h, cell.rowCount - static_cast<long long>(part.y));
    const long long c0 = std::max(0LL, -static_cast<long long>(part.x)), c1 = std::min(w, 32 - static_cast<long long>(part.x));
    // r and c count from the box's own corner, not from the visible part, so clipping doesn't
    // shift the border: a box at x = -1 starts at c = 1 with its top edge, and its left side stays
    // off screen.
    for (long long r = r0; r < r1; ++r) {
        const int band = r == 0 ? 0 : (r == h - 1 ? 2 : 1);  // style rows: top, middle, bottom
        for (long long c = c0; c < c1; ++c) {
            const int col = c == 0 ? 0 : (c == w - 1 ? 2 : 1);
            if (band == 1 && col == 1 && !part.fill) continue;
            cell.put(part.x + c, part.y + r, style.tiles[band * 3 + col]);
        }
    }
}

void drawRow(const std::vector<int>& tiles, const HudElem& part, const CellWriter& cell) {
    for (size_t i = 0; i < tiles.size(); ++i) cell.put(part.x + static_cast<long long>(i), part.y, tiles[i]);
}

}  // namespace

void hudRender(const DocState& doc, const Hud& hud, Nametable& nt) {
    const int rowCount = hudRowCount(hud), first = hud.firstRow();
    // Only tiles are filled; attributes stay as the caller left them except where a part is drawn.
    if (hud.bgTile >= 0)
        std::fill(nt.tiles + first * 32, nt.tiles + (first + rowCount) * 32, static_cast<uint8_t>(hud.bgTile & 0xFF));
    for (const HudElem& part : hud.parts) {
        const CellWriter cell{nt, first, rowCount, part.palette};
        switch (part.kind) {
            case 0: drawBox(doc, part, cell); break;
            case 1: drawRow(hudTextTiles(doc, part.text), part, cell); break;
            case 2:
            case 3: drawRow(hudFieldTiles(doc, part), part, cell); break;
            case 4: cell.put(part.x, part.y, part.tile); break;
            default: break;
        }
    }
}

std::vector<int> hudTextTiles(const DocState& doc, const std::string& text) {
    std::vector<int> tiles;
    tiles.reserve(text.size());
    // Read as unsigned, so bytes from 128 up reach the text map as 128-255 and not as negative
    // values.
    for (unsigned char c : text) tiles.push_back(doc.textMap.tileFor(c));
    return tiles;
}

std::vector<int> hudFieldTiles(const DocState& doc, const HudElem& part) {
    std::vector<int> tiles;
    if (part.kind == 2) {
        const int n = std::clamp(part.digits, 1, 10);
        std::string chars(static_cast<size_t>(n), ' ');
        // Negative values are shown as 0.
        long long v = std::max(part.preview, 0);
        // The last digit is set before the loop, so zero shows as 0 even without leading zeros.
        // Digits that don't fit are lost from the left: 12345 in 3 digits gives 345, and 42 in 5
        // without zeros gives three blanks and 42.
        chars[static_cast<size_t>(n - 1)] = static_cast<char>('0' + v % 10);
        for (int i = n - 2; i >= 0; --i) {
            v /= 10;
            if (v > 0) chars[static_cast<size_t>(i)] = static_cast<char>('0' + v % 10);
            else if (part.zeros) chars[static_cast<size_t>(i)] = '0';
        }
        // As the game draws them, whatever the font gives "1" to "9".
        const int zero = hudZeroTile(doc), space = hudSpaceTile(doc);
        // Digit tiles wrap within the 256 tiles of the bank: with the zero at $FA, digit 9 uses
        // $03.
        for (char c : chars) tiles.push_back(c == ' ' ? space : (zero + c - '0') & 255);
    } else if (part.kind == 3) {
        const int cells = std::clamp(part.w, 1, 32);
        // With a half tile each cell counts for two steps, otherwise for one.
        const int steps = part.half >= 0 ? 2 : 1;
        const int v = std::clamp(part.preview, 0, cells * steps);
        for (int i = 0; i < cells; ++i) {
            // What is left of the value once the cells before this one are full. For 3 cells with
            // a half tile and value 3, the rests are 3, 1 and -1: full, half, empty.
            const int rest = v - i * steps;
            tiles.push_back(rest >= steps ? part.full : (steps == 2 && rest == 1 ? part.half : part.empty));
        }
    }
    return tiles;
}

// A font without this character reports a negative tile; tile 0 replaces it, so the digit sums
// start from a valid tile.
int hudZeroTile(const DocState& doc) { return std::max(doc.textMap.tileFor('0'), 0); }

int hudSpaceTile(const DocState& doc) { return std::max(doc.textMap.tileFor(' '), 0); }

std::string hudBlankDigits(const DocState& doc, const Hud& hud) {
    if (std::none_of(hud.parts.begin(), hud.parts.end(), [](const HudElem& p) { return p.kind == 2; })) return "";
    // Kept inside the existing banks, with at least one assumed so that the upper bound can't drop
    // below 0.
    const int bank = std::clamp(doc.bgBank, 0, std::max(doc.chr.banks, 1) - 1);
    const int zero = hudZeroTile(doc);
    std::string blank;
    int count = 0;
    for (int d = 0; d < 10; ++d) {
        const size_t index = static_cast<size_t>(bank) * 256 + static_cast<size_t>((zero + d) & 255);
        // A tile beyond the end of the CHR data counts as blank, like one without pixels.
        if (index < doc.chr.composite.size() && !doc.chr.composite[index].empty()) continue;
        // count goes up with each blank digit and also tells whether a comma is needed: 3 and 7
        // give "3, 7".
        blank += (count++ ? ", " : "") + std::to_string(d);
    }
    if (count == 0) return "";
    char tiles[64];
    std::snprintf(tiles, sizeof tiles, "tiles $%02X-$%02X of bank %d", zero & 255, (zero + 9) & 255, bank);
    std::string text = std::string("the numbers' digit") + (count == 1 ? " " : "s ") + (count == 10 ? std::string("0-9") : blank) + " (the Text Font's " + tiles + ") " +
                       (count == 1 ? "is" : "are") + " blank, so the game shows nothing there: write the font with View > Text Font > "
                       "\"Write font into CHR\"" +
                       (doc.textMap.bank != bank ? " (with its Bank set to " + std::to_string(bank) + ")" : std::string()) +
                       ", or draw the digits";
    return text;
}

std::string hudHiddenEdgeParts(const Hud& hud, int mode) {
    const int first = hud.firstRow(), rows = hudRowCount(hud);
    std::string text;
    if (mode == 2) return text;
    const bool fieldsOnly = mode == 1;
    // The first and last of the screen's 30 tile rows; each adds its own sentence, since the
    // advice points in opposite directions.
    for (const int edge : {0, 29}) {
        std::vector<std::string> named;
        for (const HudElem& p : hud.parts) {
            // Parts that start outside the HUD's rows or the 32 columns are passed over.
            if (p.kind < 1 || p.kind > 4 || p.y < 0 || p.y >= rows || p.x < 0 || p.x > 31 || first + p.y != edge) continue;
            if ((p.kind == 1 && p.text.empty()) || (fieldsOnly && p.kind != 2 && p.kind != 3)) continue;
            const std::string& label = p.kind == 1 ? p.text : p.name;
            named.push_back(std::string(kHudKindNames[p.kind]) + (label.empty() ? "" : " \"" + label + "\""));
        }
        if (named.empty()) continue;
        const std::string list = nameList(named);
        const bool one = named.size() == 1;
        if (!text.empty()) text += "; ";
        text += list + (one ? " is" : " are") + " in the screen's row " + std::to_string(edge) + ", the picture's " +
                (edge == 0 ? "top" : "bottom") + " 8 lines, which most TVs and the emulator's usual picture (lines 8-231) "
                "don't show: move " + (one ? "it" : "them") + (edge == 0 ? " down a row" : " up a row");
    }
    return text;
}

HudBoxStyle hudStyleFromBlock(int tile, const std::string& name) {
    HudBoxStyle style;
    style.name = name;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) style.tiles[r * 3 + c] = static_cast<int>(((tile + r * 16LL + c) % 256 + 256) % 256);
    return style;
}

std::vector<HudField> hudFields(const Hud& hud) {
    std::vector<HudField> fields;
    const int first = hud.firstRow(), table = std::clamp(hud.nametable, 0, 3);
    for (size_t i = 0; i < hud.parts.size(); ++i) {
        const HudElem& part = hud.parts[i];
        if (part.kind != 2 && part.kind != 3) continue;
        HudField field;
        field.part = static_cast<int>(i);
        // The sum is done in 64 bits because the stored row may be any int; on the screen it is
        // the address of the cell where drawRow puts the first tile.
        field.ppuAddress = static_cast<int>(0x2000 + table * 0x400 + (first + static_cast<long long>(part.y)) * 32 + part.x);
        // The same limits as in hudFieldTiles, so the length equals the number of tiles drawn
        // there.
        field.length = part.kind == 2 ? std::clamp(part.digits, 1, 10) : std::clamp(part.w, 1, 32);
        fields.push_back(field);
    }
    return fields;
}

// The index keeps unnamed parts of one kind apart: an unnamed Meter at index 3 of "Status bar"
// gives STATUS_BAR_METER3.
std::string fieldName(const Hud& hud, const HudElem& part, uint64_t index) {
    std::string base = part.name;
    if (base.empty() && part.kind >= 0 && part.kind < 5) base = std::string(kHudKindNames[part.kind]) + std::to_string(index);
    else if (base.empty()) base = std::to_string(index);
    return upperAscii(cIdentifier(hud.name) + "_" + cIdentifier(base));
}

}  // namespace nes
