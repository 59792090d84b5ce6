/*
 * Checks the path from text to NES tiles. TextMap::tileFor() decides which tile a character code
 * uses, and textToBytes() and builtinFontTiles() take such a map to write assembler data and to
 * draw font tiles. renderText() draws text into an image with one of three fonts, selected by
 * number: 0 small, 1 basic and 2 the tiles of a Chr.
 */
#include "nes/textfont.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nes/chr.h"

namespace {

TEST(TextMap, TileForFollowsLayoutFoldingAndOverrides) {
    nes::TextMap m;
    struct Case {
        int code, tile;
    };
    // By default the tile number equals the code for 32 to 127, but small letters are folded to
    // capitals first, so 'a' yields the $41 of 'A'.
    for (const Case& c : std::vector<Case>{{'a', 0x41}, {' ', 0x20}, {31, -1}, {128, -1}, {127, 0x7F}, {-5, -1}})
        EXPECT_EQ(m.tileFor(c.code), c.tile) << c.code;

    nes::TextMap l1;
    l1.layout = 1;
    l1.baseTile = 0x10;
    l1.spaceTile = 7;
    // Layout 1 counts digits, then capitals, then small letters from baseTile: 'A' is $10 + 10 =
    // $1A and, with folding off, 'a' is $10 + 36 = $34. The space has its own tile, and '!' has
    // none until an override supplies it.
    for (const Case& c : std::vector<Case>{{'0', 0x10}, {'9', 0x19}, {'A', 0x1A}, {'Z', 0x33}, {'z', 0x33},
                                           {' ', 7}, {'!', -1}})
        EXPECT_EQ(l1.tileFor(c.code), c.tile) << (char)c.code;
    l1.foldCase = 0;
    EXPECT_EQ(l1.tileFor('a'), 0x34);
    EXPECT_EQ(l1.tileFor('z'), 0x4D);
    l1.overrides['!' - 32] = 0x77;
    EXPECT_EQ(l1.tileFor('!'), 0x77);
    l1.baseTile = 0xF0;
    EXPECT_EQ(l1.tileFor('Z'), -1) << "275 lies outside the bank";

    nes::TextMap o;
    // -2 means that the character has no tile. A code's own override wins over folding; without
    // one, the override of the capital applies.
    o.overrides['A' - 32] = -2;
    EXPECT_EQ(o.tileFor('A'), -1);
    EXPECT_EQ(o.tileFor('a'), -1) << "folded onto the capital";
    o.overrides['a' - 32] = 0x1FF;
    EXPECT_EQ(o.tileFor('a'), 0xFF) << "its own override wins, low 8 bits";
}

TEST(Fonts, TellingRows) {
    const uint8_t bang[8] = {0x18, 0x3C, 0x3C, 0x18, 0x18, 0x00, 0x18, 0x00};
    const uint8_t g[8] = {0x00, 0x00, 0x6E, 0x33, 0x33, 0x3E, 0x30, 0x1F};
    for (int r = 0; r < 8; ++r) {
        EXPECT_EQ(nes::kBasicFont['!' - 32][r], bang[r]);
        EXPECT_EQ(nes::kBasicFont['g' - 32][r], g[r]);
    }
    EXPECT_EQ(nes::kBasicFont['~' - 32][1], 0x3B);
    // The first entry is the width of the glyph, followed by its five rows.
    const uint8_t m[6] = {5, 0x11, 0x1B, 0x15, 0x11, 0x11};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(nes::kSmallFont['M' - 32][i], m[i]);
    // The listed widths.
    const std::string one = "!'.:|", two = " (),;[]`1", four = "@N~", five = "#MW";
    for (int c = 32; c < 127; ++c) {
        if (c >= 'a' && c <= 'z') continue;
        int w = 3;
        if (one.find((char)c) != std::string::npos) w = 1;
        if (two.find((char)c) != std::string::npos) w = 2;
        if (four.find((char)c) != std::string::npos) w = 4;
        if (five.find((char)c) != std::string::npos) w = 5;
        EXPECT_EQ(nes::kSmallFont[c - 32][0], w) << (char)c;
    }
    EXPECT_EQ(nes::kSmallFont[127 - 32][0], 0);
}

TEST(RenderText, Sizes) {
    struct Case {
        const char* what;
        std::string text;
        nes::TextStyle style;
        int w, h;
    };
    auto style = [](uint32_t font, int sx, int sy, int letter, int line, uint8_t outline) {
        nes::TextStyle s;
        s.font = font;
        s.scaleX = sx;
        s.scaleY = sy;
        s.letterGap = letter;
        s.lineGap = line;
        s.outline = outline;
        return s;
    };
    // Line gaps are scaled too: (8 + 1 + 8) * 2 = 34. The small font puts an empty column between
    // letters, so "AA" is 3 + 1 + 3 = 7. A gap of -8 would make the step -4, but it is held at 1,
    // giving 1 + 1 + 3 = 5.
    const Case cases[] = {
        {"empty", "", style(1, 1, 0, 0, 0, 0), 0, 0},
        {"newlines only", "\n\n", style(1, 1, 0, 0, 0, 0), 0, 0},
        {"basic A", "A", style(1, 1, 0, 0, 0, 0), 8, 8},
        {"letter gap", "AB", style(1, 1, 0, 1, 0, 0), 17, 8},
        {"outline", "AB", style(1, 1, 0, 1, 0, 1), 19, 10},
        {"small A", "A", style(0, 1, 0, 0, 0, 0), 3, 5},
        {"small AA keeps a column", "AA", style(0, 1, 0, 0, 0, 0), 7, 5},
        {"gap of -8 still advances", "AAA", style(0, 1, 0, -8, 0, 0), 5, 5},
        {"scale 3 both ways", "A", style(1, 3, 0, 0, 0, 0), 24, 24},
        {"scale 0 acts as 1", "A", style(1, 0, 0, 0, 0, 0), 8, 8},
        {"scale 20 acts as 8", "A", style(1, 20, 0, 0, 0, 0), 64, 64},
        {"two lines, gap 1, scale 2", "A\nB", style(1, 2, 0, 0, 1, 0), 16, 34},
        {"CHR font keeps its width", "AB", style(2, 1, 0, 0, 0, 0), 16, 8},
    };
    for (const Case& c : cases) {
        const nes::TextImage img = nes::renderText(c.text, c.style, nullptr, nullptr);
        EXPECT_EQ(img.width, c.w) << c.what;
        EXPECT_EQ(img.height, c.h) << c.what;
        EXPECT_EQ(img.pixels.size(), (size_t)c.w * c.h) << c.what;
    }
}

TEST(RenderText, GlyphsOutlineAndTheChrFont) {
    nes::TextStyle basic;
    basic.font = 1;
    nes::TextImage img = nes::renderText("A", basic, nullptr, nullptr);
    // 'A' row 0 is $0C: columns 2 and 3.
    EXPECT_EQ(img.pixels[1], 0);
    // The low bit of a row is the leftmost column.
    EXPECT_EQ(img.pixels[2], 1);
    EXPECT_EQ(img.pixels[3], 1);
    basic.outline = 1;
    img = nes::renderText("A", basic, nullptr, nullptr);
    // The outline adds one pixel on each side, so the image is 10 wide and the glyph moves right
    // and down by one.
    EXPECT_EQ(img.pixels[0 * 10 + 3], 2) << "above the top row";
    EXPECT_EQ(img.pixels[1 * 10 + 3], 1);

    // Non-ASCII bytes draw as '?', one per byte.
    nes::TextStyle small;
    img = nes::renderText("\xC3\xA9", small, nullptr, nullptr);
    EXPECT_EQ(img.width, 7);

    nes::Chr chr;
    nes::TextMap map;
    chr.layers[0].tiles[0x41].pixels[9] = 3;
    chr.recomposite(0x41);
    nes::TextStyle chrFont;
    chrFont.font = 2;
    img = nes::renderText("A", chrFont, &chr, &map);
    // Pixel 9 is row 1, column 1 of the tile; its colour 3 comes out as 1.
    EXPECT_EQ(img.pixels[9], 1);
    map.bank = 2;  // the CHR has two banks
    img = nes::renderText("A", chrFont, &chr, &map);
    // Bank 2 does not exist, so the glyph is blank but keeps its width.
    EXPECT_EQ(img.width, 8);
    EXPECT_EQ(img.pixels[9], 0);
}

TEST(BuiltinFontTiles, OneTilePerCharacterTile) {
    nes::TextMap map;
    std::vector<nes::FontTile> tiles = nes::builtinFontTiles(map, 0);
    EXPECT_EQ(tiles.size(), 69u) << "codes 32-126 without a-z";
    // The list starts with the space at tile $20 and follows the tile order here, so tile - $20 is
    // the index.
    EXPECT_EQ(tiles[0x21 - 0x20].tile, 0x21);
    EXPECT_EQ(tiles[0x21 - 0x20].pixels[3], 1) << "colour 0 draws in 1";
    map.overrides['B' - 32] = 0x41;  // 'B' shares 'A''s tile: the lower code draws it
    tiles = nes::builtinFontTiles(map, 7);
    for (const nes::FontTile& t : tiles)
        if (t.tile == 0x41) EXPECT_EQ(t.pixels[2], 3) << "'A' row 0 column 2, colour capped at 3";
}

TEST(TextToBytes, LinesAndMissingCharacters) {
    nes::TextMap map;
    EXPECT_EQ(nes::textToBytes("Hi!", map, nullptr), ".byte $48,$49,$21");
    std::string missing = "x";
    // Characters without a tile are left out of the bytes and appended to missing, once each,
    // after what the string already held.
    EXPECT_EQ(nes::textToBytes("A\xC3\xA9\xC3\xA9", map, &missing), ".byte $41");
    EXPECT_EQ(missing, "x\xC3\xA9");
    map.overrides['Q' - 32] = -2;
    // A line that yields no bytes gets no .byte either.
    EXPECT_EQ(nes::textToBytes("Q\n", map, nullptr), "");
}

}  // namespace
