/*
 * Checks how a HUD is placed, drawn into a nametable and turned into field records. Each test
 * builds a DocState or Hud by hand, calls one of the drawing or lookup functions and compares
 * tiles, palettes or addresses. Many inputs are deliberately out of range, since sizes, rows and
 * widths are expected to be clamped at the point of use and not rejected. With the default font a
 * character's tile equals its ASCII code, so expected tiles can be written as letters.
 */
#include "nes/hud_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "nes/document.h"
#include "tests/hud_part.h"

namespace {

using testhud::part;

int tileAt(const nes::Nametable& nt, int col, int row) { return nt.tiles[row * 32 + col]; }
// Attributes are kept unpacked here, one palette per 2x2 tile block and 16 blocks to a row, so
// neighbouring cells can share an entry.
int palAt(const nes::Nametable& nt, int col, int row) { return nt.attributes[(row / 2) * 16 + col / 2]; }

TEST(HudPlacement, RowsAreClampedAndEveryPlacementStaysOnScreen) {
    struct Case {
        int where, fromRow, rows, first, count;
    };
    // The count is clamped to 1-30 first, then the start is moved so that the last row still fits:
    // 4 rows from row 28 begin at 30 - 4 = 26. A top strip ignores fromRow, and an unknown
    // placement such as 7 behaves like a window.
    for (const Case& c : std::vector<Case>{{0, 9, 0, 0, 1},
                                           {0, 0, 40, 0, 30},
                                           {1, 0, 4, 26, 4},
                                           {1, 0, -3, 29, 1},
                                           {2, 28, 4, 26, 4},
                                           {2, -5, 4, 0, 4},
                                           {7, 10, 3, 10, 3}}) {
        nes::Hud h;
        h.where = c.where;
        h.fromRow = c.fromRow;
        h.rows = c.rows;
        EXPECT_EQ(h.firstRow(), c.first) << c.where << " " << c.fromRow << " " << c.rows;
        EXPECT_EQ(nes::hudRowCount(h), c.count);
    }
}

TEST(HudRender, FillsRowsThenDrawsPartsClippedToTheHud) {
    nes::DocState doc;
    nes::Nametable nt;
    std::memset(nt.tiles, 0x55, sizeof nt.tiles);
    nes::Hud h;
    h.where = 1;
    h.rows = 2;  // rows 28-29
    h.bgTile = 0x99;
    nes::HudElem text = part(1, 30, 0);
    text.text = "ABCDE";
    text.palette = 6;  // low two bits: 2
    nes::HudElem below = part(4, 4, 2);  // y == rows: outside, no tile, no attribute
    below.tile = 0x11;
    below.palette = 3;
    nes::HudElem left = part(4, -1, 1);
    left.palette = 1;
    h.parts = {text, below, left};
    nes::hudRender(doc, h, nt);

    EXPECT_EQ(tileAt(nt, 0, 27), 0x55) << "rows above the HUD stay";
    EXPECT_EQ(tileAt(nt, 5, 29), 0x99);
    EXPECT_EQ(tileAt(nt, 30, 28), 'A');
    EXPECT_EQ(tileAt(nt, 31, 28), 'B');
    EXPECT_EQ(palAt(nt, 30, 28), 2);
    EXPECT_EQ(palAt(nt, 0, 28), 0) << "a negative column is outside";
    EXPECT_EQ(palAt(nt, 4, 28), 0);
    // Entry 14 * 16 + 15 is the block of columns 30-31 on rows 28-29, the one place where a part
    // is visible. Everything else must stay 0, so a clipped part that still set its palette would
    // be caught here.
    for (int i = 0; i < 240; ++i)
        if (i != 14 * 16 + 15) EXPECT_EQ(nt.attributes[i], 0) << i;

    nes::Nametable untouched;
    std::memset(untouched.tiles, 7, sizeof untouched.tiles);
    nes::Nametable same = untouched;
    nes::Hud keep;
    // A background of -1 means no fill, so a HUD without parts must leave the nametable byte for
    // byte as it was.
    keep.bgTile = -1;
    nes::hudRender(doc, keep, same);
    EXPECT_EQ(0, std::memcmp(same.tiles, untouched.tiles, sizeof same.tiles));
    EXPECT_EQ(0, std::memcmp(same.attributes, untouched.attributes, sizeof same.attributes));
}

TEST(HudRender, MissingFontTileKeepsTheCellButSetsItsPalette) {
    nes::DocState doc;
    // Overrides are indexed from the space character, and -2 marks a character as having no tile.
    // The lower-case x in the text below is drawn with the tile of the capital.
    doc.textMap.overrides['Q' - 32] = -2;
    nes::Nametable nt;
    nt.tiles[5] = 0x42;
    nes::Hud h;
    h.bgTile = -1;
    nes::HudElem t = part(1, 4, 0);
    t.text = "xQ";
    t.palette = 3;
    h.parts = {t};
    nes::hudRender(doc, h, nt);
    EXPECT_EQ(nt.tiles[4], 'X');
    EXPECT_EQ(nt.tiles[5], 0x42);
    EXPECT_EQ(palAt(nt, 5, 0), 3);
    EXPECT_EQ(nes::hudTextTiles(doc, "\xC3\xA9"), (std::vector<int>{-1, -1})) << "one -1 per UTF-8 byte";
}

TEST(HudRender, BoxesUseTheirStyleOrNineZerosAndAtLeastTwoByTwo) {
    nes::DocState doc;
    doc.hudBoxStyles.push_back(nes::hudStyleFromBlock(0x40, "Frame"));
    nes::Hud h;
    h.rows = 6;
    h.bgTile = 0xEE;
    nes::HudElem box = part(0, 1, 1);
    box.w = 4;
    box.h = 4;
    box.fill = false;
    box.palette = 1;
    // A box needs two columns and two rows for its corners, so 1x1 grows to 2x2 and shows the four
    // corner tiles with no edges between them.
    nes::HudElem tiny = part(0, 10, 0);
    tiny.w = 1;
    tiny.h = 1;
    nes::HudElem blank = part(0, 20, 0);
    blank.style = -1;
    h.parts = {box, tiny, blank};
    nes::Nametable nt;
    nes::hudRender(doc, h, nt);
    // The style is a 3x3 block cut from a bank 16 tiles wide, hence steps of 1 across and $10
    // down. Corners are used once and edges repeat; with fill off, the middle keeps the background
    // tile $EE.
    const int expect[4][4] = {{0x40, 0x41, 0x41, 0x42}, {0x50, 0xEE, 0xEE, 0x52}, {0x50, 0xEE, 0xEE, 0x52}, {0x60, 0x61, 0x61, 0x62}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(tileAt(nt, 1 + c, 1 + r), expect[r][c]) << r << "," << c;
    EXPECT_EQ(palAt(nt, 1, 1), 1);
    // Columns 2-3 of rows 2-3 lie wholly inside the border, so this block shows whether the inside
    // was coloured.
    EXPECT_EQ(palAt(nt, 2, 2), 0) << "an unfilled inside is not coloured either";
    EXPECT_EQ(tileAt(nt, 10, 0), 0x40);
    EXPECT_EQ(tileAt(nt, 11, 0), 0x42);
    EXPECT_EQ(tileAt(nt, 10, 1), 0x60);
    EXPECT_EQ(tileAt(nt, 11, 1), 0x62);
    EXPECT_EQ(tileAt(nt, 12, 1), 0xEE);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(tileAt(nt, 20 + c, r), 0) << "style -1 draws tile 0";
    doc.hudBoxStyles.clear();
    nes::Nametable past;
    nes::Hud h2;
    h2.parts = {box};
    h2.parts[0].style = 0;
    nes::hudRender(doc, h2, past);
    EXPECT_EQ(tileAt(past, 1, 1), 0) << "a style past the list draws tile 0";
}

TEST(HudFieldTiles, NumbersAndMeters) {
    nes::DocState doc;
    struct NumCase {
        int digits, value;
        bool zeros;
        std::string chars;
    };
    // Digits are clamped to 1-10 and negative values count as 0. A value too long for the field
    // keeps its low digits, so 12345 in three digits shows 345. The last digit is drawn even when
    // the value is 0 and leading zeros are off.
    for (const NumCase& c : std::vector<NumCase>{{3, 7, false, "  7"},
                                                 {3, 7, true, "007"},
                                                 {3, 12345, false, "345"},
                                                 {3, -4, false, "  0"},
                                                 {0, 42, true, "2"},
                                                 {12, 5, true, "0000000005"},
                                                 {5, 0, false, "    0"}}) {
        nes::HudElem p = part(2, 0, 0);
        p.digits = c.digits;
        p.preview = c.value;
        p.zeros = c.zeros;
        std::vector<int> want;
        for (char ch : c.chars) want.push_back(ch);
        EXPECT_EQ(nes::hudFieldTiles(doc, p), want) << c.digits << " " << c.value;
    }
    // The game draws digit d with the font's "0" + d and a space without a tile as tile 0: so does
    // the editor, whatever tiles the font gives "1" to "9".
    nes::DocState font;
    font.textMap.overrides['5' - 32] = 0x99;
    font.textMap.overrides[' ' - 32] = -2;
    nes::HudElem five = part(2, 0, 0);
    five.digits = 3;
    five.preview = 5;
    five.zeros = false;
    EXPECT_EQ(nes::hudFieldTiles(font, five), (std::vector<int>{0, 0, 0x35}));
    // Digit tiles wrap at a byte: $FC + 5 = $101 becomes $01 and $FC + 7 = $103 becomes $03.
    font.textMap.overrides['0' - 32] = 0xFC;
    five.preview = 57;
    EXPECT_EQ(nes::hudFieldTiles(font, five), (std::vector<int>{0, 0x01, 0x03})) << "past tile 255 to 0";
    struct MeterCase {
        int cells, half, value;
        std::vector<int> tiles;
    };
    // With a half tile each cell is worth two units, so 5 gives two full cells, one half and one
    // empty. With -1 a cell is worth one unit and 5 fills all four. Zero cells are raised to one.
    for (const MeterCase& c : std::vector<MeterCase>{{4, 2, 5, {1, 1, 2, 3}},
                                                     {4, -1, 5, {1, 1, 1, 1}},
                                                     {3, -1, -2, {3, 3, 3}},
                                                     {0, 2, 1, {2}}}) {
        nes::HudElem p = part(3, 0, 0);
        p.w = c.cells;
        p.full = 1;
        p.half = c.half;
        p.empty = 3;
        p.preview = c.value;
        EXPECT_EQ(nes::hudFieldTiles(doc, p), c.tiles) << c.cells << " " << c.value;
    }
    EXPECT_TRUE(nes::hudFieldTiles(doc, part(1, 0, 0)).empty());
    nes::HudElem wide = part(3, 0, 0);
    wide.w = 50;
    EXPECT_EQ(nes::hudFieldTiles(doc, wide).size(), 32u);
}

TEST(HudStyle, BlockWrapsAtTheBankEnd) {
    const nes::HudBoxStyle s = nes::hudStyleFromBlock(254, "Edge");
    EXPECT_EQ(s.name, "Edge");
    // Tile numbers wrap at 256: the third is 254 + 2 = 0, and the second row starts at 254 + 16 =
    // 14.
    EXPECT_EQ(std::vector<int>(s.tiles, s.tiles + 9), (std::vector<int>{254, 255, 0, 14, 15, 16, 30, 31, 32}));
}

TEST(HudFields, AddressesLengthsAndNames) {
    nes::Hud h;
    h.name = "Status bar";
    h.where = 1;
    h.rows = 4;  // first row 26
    // An index past the end is clamped and not masked; 9 & 3 would give nametable 1, but the
    // addresses below start at $2C00.
    h.nametable = 9;  // read as 3
    nes::HudElem num = part(2, 3, 1);
    num.name = "Lives";
    num.digits = 14;
    nes::HudElem meter = part(3, 20, 2);
    meter.w = 0;
    nes::HudElem twin = part(2, 0, 0);
    twin.name = "Lives";
    h.parts = {part(1, 0, 0), num, meter, twin};
    const std::vector<nes::HudField> f = nes::hudFields(h);
    // Text is not a field, so three of the four parts remain. The part member still indexes the
    // HUD's own list, which is why the first field reports 1.
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].part, 1);
    EXPECT_EQ(f[0].ppuAddress, 0x2C00 + 27 * 32 + 3);
    EXPECT_EQ(f[0].length, 10);
    EXPECT_EQ(f[1].ppuAddress, 0x2C00 + 28 * 32 + 20);
    EXPECT_EQ(f[1].length, 1);
    EXPECT_EQ(nes::fieldName(h, num, 1), "STATUS_BAR_LIVES");
    EXPECT_EQ(nes::fieldName(h, twin, 3), "STATUS_BAR_LIVES") << "not made unique";
    // The index is added only when a part has no name to use, with its kind standing in for the
    // name.
    EXPECT_EQ(nes::fieldName(h, meter, 5), "STATUS_BAR_METER5");
    nes::Hud odd;
    odd.name = "!!";
    EXPECT_EQ(nes::fieldName(odd, num, 0), "SPRITE_LIVES") << "the identifier of an empty name";
}

}  // namespace
