// Metatiles: the block equality rule, reading and stamping blocks at the screen's edges, collecting
// a screen's blocks, new metatiles from the Tileset, and the ca65 export pinned byte for byte and
// assembled by the real ca65.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/metatiles.h"
#include "tests/cc65_tools.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {

Metatile block(std::initializer_list<int> tiles, std::initializer_list<int> palettes) {
    Metatile m;
    int i = 0;
    for (int t : tiles) m.tiles[i++] = (uint8_t)t;
    i = 0;
    for (int p : palettes) m.palettes[i++] = (uint8_t)p;
    return m;
}

std::string hexLine(const std::vector<int>& v) {
    std::string s = "\t.byte ";
    char b[5];
    for (size_t i = 0; i < v.size(); ++i) {
        std::snprintf(b, sizeof b, "$%02X", v[i]);
        s += (i ? "," : "") + std::string(b);
    }
    return s + "\n";
}


std::vector<unsigned char> bytesOf(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// A 4x4 list of a blank block and one of tiles 1-16 in palettes 1, 2, 3, 0, over a 2x1 map: screen
// 0 blank with the second block at block (1, 0), screen 1 with one tile no metatile holds.
DocState fourByFourFixture() {
    DocState s;
    s.metatileSize = 4;
    s.bgBank = 1;
    s.metatiles.push_back(Metatile{});
    s.metatiles.push_back(block({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {1, 2, 3, 0}));
    s.mapWidth = 2;
    s.screens.resize(2);
    stampMetatile(s.screens[0], s.metatiles[1], 4, 0, 4);
    s.screens[1].tiles[29 * 32 + 31] = 0x77;
    s.nametable = s.screens[0];
    return s;
}

}  // namespace

TEST(Metatiles, EqualityComparesOnlyWhatTheSizeShows) {
    const Metatile a = block({1, 2, 3, 4, 9, 9}, {1, 2, 3, 0});
    struct Case {
        Metatile b;
        bool same2, same4;
    };
    const Case cases[] = {
        {block({1, 2, 3, 4, 9, 9}, {1, 2, 3, 0}), true, true},
        {block({1, 2, 3, 4, 7, 7}, {1, 2, 3, 0}), true, false},   // entries 4-15 only count for 4x4
        {block({1, 2, 3, 4, 9, 9}, {1, 0, 0, 0}), true, false},   // only the first palette counts for 2x2
        {block({1, 2, 3, 4, 9, 9}, {2, 2, 3, 0}), false, false},
        {block({1, 2, 3, 5, 9, 9}, {1, 2, 3, 0}), false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(sameMetatile(a, c.b, 2), c.same2);
        EXPECT_EQ(sameMetatile(a, c.b, 4), c.same4);
        EXPECT_EQ(sameMetatile(a, c.b, 3), c.same2) << "any other size is 2x2";
    }
    const std::vector<Metatile> list = {block({0}, {}), block({1, 2, 3, 4}, {2}), a, block({1, 2, 3, 4}, {1})};
    EXPECT_EQ(findMetatile(list, block({1, 2, 3, 4}, {1, 3, 3, 3}), 2), 2) << "the first equal entry";
    EXPECT_EQ(findMetatile(list, block({1, 2, 3, 4}, {3}), 2), -1);
}

TEST(Metatiles, ReadAndStampAtTheEdgesAndOddCells) {
    Nametable nt;
    for (int i = 0; i < Nametable::kTiles; ++i) nt.tiles[i] = (uint8_t)(i % 251);
    for (int a = 0; a < Nametable::kAreas; ++a) nt.attributes[a] = (uint8_t)(a % 4);
    // A block hanging off the bottom right reads zeros there.
    const Metatile m = metatileAt(nt, 30, 28, 4);
    EXPECT_EQ(m.tiles[0], (28 * 32 + 30) % 251);
    EXPECT_EQ(m.tiles[5], (29 * 32 + 31) % 251);
    EXPECT_EQ(m.tiles[2], 0);
    EXPECT_EQ(m.tiles[8], 0);
    EXPECT_EQ(m.palettes[0], (14 * 16 + 15) % 4);
    EXPECT_EQ(m.palettes[1], 0);
    EXPECT_EQ(m.palettes[2], 0);
    // Negative positions are outside too.
    EXPECT_EQ(metatileAt(nt, -1, -1, 2).tiles[3], nt.tiles[0]);
    EXPECT_EQ(metatileAt(nt, -1, -1, 2).tiles[0], 0);
    // An unaligned quadrant takes the palette of the area holding its top-left cell.
    EXPECT_EQ(metatileAt(nt, 3, 1, 4).palettes[3], nt.attributes[1 * 16 + 2]);
    // MMC5: the cells' own palettes.
    nt.mmc5 = 1;
    nt.exPalette[2 * 32 + 6] = 3;
    EXPECT_EQ(metatileAt(nt, 4, 0, 4).palettes[3], 3);

    // A 4x4 stamp at row 28 writes rows 28-29 and the top quadrants' palettes only.
    Nametable out;
    const Metatile full = block({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {1, 2, 3, 3});
    stampMetatile(out, full, 8, 28, 4);
    EXPECT_EQ(out.tiles[28 * 32 + 8], 1);
    EXPECT_EQ(out.tiles[29 * 32 + 11], 8);
    EXPECT_EQ(out.attributes[14 * 16 + 4], 1);
    EXPECT_EQ(out.attributes[14 * 16 + 5], 2);
    for (int a = 0; a < 14 * 16; ++a) EXPECT_EQ(out.attributes[a], 0);
    // A 2x2 stamp at an odd cell writes its tiles and no attribute; MMC5 bytes stay.
    Nametable odd;
    odd.exPalette[0] = 2;
    stampMetatile(odd, block({5, 6, 7, 8}, {3}), 3, 5, 2);
    EXPECT_EQ(odd.tiles[5 * 32 + 3], 5);
    EXPECT_EQ(odd.tiles[6 * 32 + 4], 8);
    for (uint8_t a : odd.attributes) EXPECT_EQ(a, 0);
    stampMetatile(odd, block({5, 6, 7, 8}, {7}), 30, 28, 2);
    EXPECT_EQ(odd.attributes[14 * 16 + 15], 3) << "palettes are written & 3";
    EXPECT_EQ(odd.exPalette[0], 2);
    // Off the screen entirely: nothing.
    Nametable none;
    stampMetatile(none, full, -4, 40, 4);
    EXPECT_TRUE(none == Nametable());
}

TEST(Metatiles, CollectCountsNewBlocksOnly) {
    // One repeated 2x2 block in one palette: one metatile, then nothing more.
    Nametable nt;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 32; ++x) nt.tiles[y * 32 + x] = (uint8_t)(10 + (y % 2) * 2 + x % 2);
    std::vector<Metatile> list;
    EXPECT_EQ(collectMetatiles(nt, 2, list), 1);
    EXPECT_EQ(collectMetatiles(nt, 2, list), 0);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].tiles[3], 13);
    // The same tiles in another palette are another block for 2x2.
    nt.attributes[7] = 2;
    EXPECT_EQ(collectMetatiles(nt, 2, list), 1);
    EXPECT_EQ(list.back().palettes[0], 2);

    // 4x4 visits 8x8 positions; the bottom row's blocks are half zeros and are collected too.
    Nametable all;
    for (int i = 0; i < Nametable::kTiles; ++i) all.tiles[i] = (uint8_t)(i / 4 % 256);
    std::vector<Metatile> big;
    EXPECT_EQ(collectMetatiles(all, 4, big), 64);
    EXPECT_EQ(big[63].tiles[0], (28 * 32 + 28) / 4 % 256);
    EXPECT_EQ(big[63].tiles[8], 0);
    // Order: rows top to bottom, left to right; a screen of zeros in a 4x4 list of two is one block.
    EXPECT_EQ(big[1].tiles[0], 1);
    std::vector<Metatile> zeros;
    EXPECT_EQ(collectMetatiles(Nametable(), 4, zeros), 1);
}

TEST(Metatiles, NewFromTheTilesetWrapsInsideTheBank) {
    struct Case {
        int tile, size;
        std::vector<int> tiles;
    };
    const Case cases[] = {
        {0x10F, 2, {0x0F, 0x00, 0x1F, 0x10}},
        {0x0F, 4, {0x0F, 0x00, 0x01, 0x02, 0x1F, 0x10, 0x11, 0x12, 0x2F, 0x20, 0x21, 0x22, 0x3F, 0x30, 0x31, 0x32}},
        {0xF0, 2, {0xF0, 0xF1, 0x00, 0x01}},
    };
    for (const Case& c : cases) {
        const Metatile m = metatileFromTileset(c.tile, 6, c.size);
        for (size_t i = 0; i < 16; ++i) EXPECT_EQ(m.tiles[i], i < c.tiles.size() ? c.tiles[i] : 0) << c.tile << " " << i;
        for (uint8_t p : m.palettes) EXPECT_EQ(p, 2);
    }
}

TEST(MetatileExport, FourByFourTextPinned) {
    const DocState s = fourByFourFixture();
    std::string skipped;
    const std::string text = metatilesAsm(s, "level_1", &skipped);
    std::vector<int> row0(16, 0);
    row0[1] = 1;
    const std::string zeros = hexLine(std::vector<int>(16, 0));
    const std::string want =
        "; level_1 - metatiles exported by Pixaroon\n"
        "; 2 metatiles of 4x4 tiles (bank 1).\n"
        "; _level_1_tiles: 16 tile bytes per metatile (row by row).\n"
        "; _level_1_attr: one byte per metatile, quadrant palettes packed like the attribute table\n"
        ";   (bits 0-1 top-left, 2-3 top-right, 4-5 bottom-left, 6-7 bottom-right; 2x2 metatiles repeat theirs).\n"
        "; _level_1_screenN: metatile index per 32x32 block, row by row.\n"
        "\n"
        ".export _level_1_tiles, _level_1_attr\n"
        ".export _level_1_screen0\n"
        "\n"
        ".segment \"RODATA\"\n"
        "\n"
        "_level_1_tiles:\n"
        "\t.byte $00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00\n"
        "\t.byte $01,$02,$03,$04,$05,$06,$07,$08,$09,$0A,$0B,$0C,$0D,$0E,$0F,$10\n"
        "\n"
        "_level_1_attr:\n"
        "\t.byte $00,$39\n"
        "\n"
        "_level_1_screen0:\t; 8x8\n"
        "\t.byte $00,$01,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00\n" +
        zeros + zeros + zeros;
    EXPECT_EQ(text, want);
    EXPECT_EQ(skipped, "1");
}

TEST(MetatileExport, TwoByTwoAttributesAndScreensLeftOut) {
    DocState s;
    s.metatiles.push_back(block({0, 0, 0, 0}, {0, 1, 1, 1}));
    s.metatiles.push_back(block({1, 1, 1, 1}, {2, 1, 1, 1}));
    std::string skipped;
    std::string text = metatilesAsm(s, "m", &skipped);
    EXPECT_NE(text.find("\n_m_attr:\n\t.byte $00,$AA\n"), std::string::npos) << "the palette in all four fields";
    EXPECT_NE(text.find("; 2 metatiles of 2x2 tiles (bank 0).\n"), std::string::npos);
    EXPECT_NE(text.find("per 16x16 block"), std::string::npos);
    EXPECT_NE(text.find("_m_screen0:\t; 16x15\n"), std::string::npos);
    EXPECT_EQ(skipped, "");

    // A first match past index 255 cannot be a byte: screens 0 and 2 (blank in palette 2, only
    // entry 299) are left out, screen 1 (all 9s, entry 0) is written. Numbers are joined by ", ".
    s.metatiles.assign(300, block({9, 9, 9, 9}, {0}));
    s.metatiles[299] = block({0, 0, 0, 0}, {2});
    s.mapWidth = 3;
    s.screens.resize(3);
    for (Nametable& nt : s.screens) std::fill(std::begin(nt.attributes), std::end(nt.attributes), 2);
    std::fill(std::begin(s.screens[1].tiles), std::end(s.screens[1].tiles), 9);
    std::fill(std::begin(s.screens[1].attributes), std::end(s.screens[1].attributes), 0);
    s.nametable = s.screens[0];
    skipped.clear();
    text = metatilesAsm(s, "m", &skipped);
    EXPECT_EQ(skipped, "0, 2");
    EXPECT_EQ(text.find("_m_screen0"), std::string::npos);
    EXPECT_NE(text.find(".export _m_screen1\n"), std::string::npos);
    EXPECT_EQ(metatilesAsm(s, "m", nullptr), text);
    // Names go into comments with control characters made blanks.
    const std::string named = metatilesAsm(s, "a\nb\x7F", nullptr);
    EXPECT_EQ(named.substr(0, named.find('\n')), "; a b  - metatiles exported by Pixaroon");
}

TEST(MetatileExport, Ca65AssemblesAndTheTablesHoldTheBytes) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    const std::string cfg =
        "MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
        "SEGMENTS { RODATA: load = ROM, type = ro; USE: load = ROM, type = ro; }\n";
    ASSERT_TRUE(writeFile(dir / "flat.cfg", bytesOf(cfg)));
    // A consumer that imports every exported label: the link fails when one is missing.
    const std::string use =
        ".import _level_1_tiles, _level_1_attr, _level_1_screen0\n"
        ".segment \"USE\"\n"
        "\t.word _level_1_tiles, _level_1_attr, _level_1_screen0\n";
    ASSERT_TRUE(writeFile(dir / "use.s", bytesOf(use)));
    for (int size : {4, 2}) {
        DocState s = fourByFourFixture();
        if (size == 2) {
            s.metatileSize = 2;
            s.metatiles.clear();
            for (int i = 0; i < 2; ++i) collectMetatiles(screenAt(s, i), 2, s.metatiles);
        }
        ASSERT_TRUE(writeFile(dir / "level 1.s", bytesOf(metatilesAsm(s, "level_1", nullptr))));
        const std::string cmd = "cd '" + dir.str() + "' && ca65 -o mt.o 'level 1.s' 2>&1 && ca65 -o use.o use.s 2>&1 && " +
                                "ld65 -C flat.cfg -o out.bin mt.o use.o 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << size;
        std::vector<unsigned char> image;
        ASSERT_TRUE(readFile(dir / "out.bin", image));
        const size_t T = (size_t)size * size, n = s.metatiles.size();
        const size_t C = size == 4 ? 8 : 16, R = size == 4 ? 8 : 15;
        const int screens = size == 4 ? 1 : 2;  // 4x4 leaves screen 1 out: no metatile has its tile
        ASSERT_EQ(image.size(), n * T + n + C * R * screens + 6);
        auto word = [&](size_t at) { return (size_t)(image[at] | image[at + 1] << 8) - 0x8000; };
        const size_t use0 = image.size() - 6;
        EXPECT_EQ(word(use0), 0u);
        EXPECT_EQ(word(use0 + 2), n * T);
        for (size_t i = 0; i < n; ++i)
            for (size_t t = 0; t < T; ++t) EXPECT_EQ(image[i * T + t], s.metatiles[i].tiles[t]);
        // Each screen's indices name the metatile read back at that block.
        for (int screen = 0; screen < screens; ++screen) {
            const size_t at = n * T + n + (size_t)screen * C * R;
            if (screen == 0) EXPECT_EQ(word(use0 + 4), at);
            for (size_t j = 0; j < R; ++j)
                for (size_t k = 0; k < C; ++k) {
                    const Metatile& m = s.metatiles[image[at + j * C + k]];
                    EXPECT_TRUE(sameMetatile(m, metatileAt(screenAt(s, screen), (int)k * size, (int)j * size, size), size));
                }
        }
    }
}
