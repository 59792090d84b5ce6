// Tile properties: painting rules, flag identifiers, the per-screen property maps and the ca65
// source, pinned byte for byte and assembled by the real ca65.
#include <gtest/gtest.h>

#include <cstdlib>

#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/tileprops.h"
#include "tests/cc65_tools.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {


std::vector<unsigned char> bytesOf(const std::string& text) { return std::vector<unsigned char>(text.begin(), text.end()); }

// Bank 1 holds Solid on tile $01, Ladder on $02, Platform|Ladder on $10; the screen shows tile $01
// at (0, 0), $02 at (3, 1) and $10 at (31, 29).
DocState propsFixture() {
    DocState s;
    s.bgBank = 1;
    s.chr.tileProps[256 + 0x01] = 0x01;
    s.chr.tileProps[256 + 0x02] = 0x04;
    s.chr.tileProps[256 + 0x10] = 0x06;
    s.chr.tileProps[0x01] = 0x80;  // bank 0: not the screen's bank
    s.nametable.tiles[0] = 0x01;
    s.nametable.tiles[1 * 32 + 3] = 0x02;
    s.nametable.tiles[29 * 32 + 31] = 0x10;
    return s;
}

}  // namespace

TEST(TileProps, PaintingSetsAndClearsTheMask) {
    struct Case {
        uint8_t old, mask;
        bool set;
        uint8_t want;
    };
    const Case cases[] = {
        {0x02, 0x05, true, 0x07}, {0x07, 0x05, false, 0x02}, {0x05, 0x05, true, 0x05},
        {0x00, 0x05, false, 0x00}, {0xFF, 0x80, false, 0x7F}, {0x10, 0x00, true, 0x10},
    };
    for (const Case& c : cases) EXPECT_EQ(paintedProps(c.old, c.mask, c.set), c.want) << (int)c.old << " " << (int)c.mask;
    // The colours: opaque, red in the low byte.
    EXPECT_EQ(kPropCols[0], 0xFF3C46EBu);
    EXPECT_EQ(kPropCols[7], 0xFFF0F0F0u);
}

TEST(TileProps, FlagIdentifiers) {
    EXPECT_EQ(propFlagId("Solid ground", 0), "SOLID_GROUND");
    EXPECT_EQ(propFlagId("", 3), "BIT3");
    EXPECT_EQ(propFlagId("Stra\xC3\x9F" "e", 1), "STRA__E") << "one _ per byte";
    EXPECT_EQ(propFlagId("a--b 2", 1), "A__B_2") << "no collapsing";
}

TEST(TileProps, ScreenMapsPinned) {
    const DocState s = propsFixture();
    std::vector<uint8_t> cells(960, 0);
    cells[0] = 0x01;
    cells[1 * 32 + 3] = 0x04;
    cells[29 * 32 + 31] = 0x06;
    EXPECT_EQ(screenProps(s, s.nametable, false), cells);
    std::vector<uint8_t> blocks(240, 0);
    blocks[0] = 0x01;
    blocks[1] = 0x04;
    blocks[14 * 16 + 15] = 0x06;
    EXPECT_EQ(screenProps(s, s.nametable, true), blocks);

    // A block whose top-left is Solid and bottom-right Ladder is $05.
    DocState two = s;
    two.nametable.tiles[2 * 32 + 4] = 0x01;
    two.nametable.tiles[3 * 32 + 5] = 0x02;
    EXPECT_EQ(screenProps(two, two.nametable, true)[1 * 16 + 2], 0x05);
    // A bank past the CHR is clamped to the last one.
    two.bgBank = 9;
    EXPECT_EQ(screenProps(two, two.nametable, false)[0], 0x01);

    // Every map screen, one after another.
    DocState map = s;
    map.mapWidth = map.mapHeight = 2;
    map.screens.resize(4);
    map.screens[3].tiles[5] = 0x02;
    EXPECT_EQ(mapProps(map, false).size(), 3840u);
    EXPECT_EQ(mapProps(map, true).size(), 960u);
    EXPECT_EQ(mapProps(map, false)[0], 0x01) << "the live screen";
    EXPECT_EQ(mapProps(map, false)[3 * 960 + 5], 0x04);
    EXPECT_EQ(mapProps(s, false).size(), 960u);
    EXPECT_EQ(mapProps(s, true).size(), 240u);
}

TEST(TileProps, SourcePinnedWithRepeatedNamesMadeUnique) {
    DocState s = propsFixture();
    s.tilePropNames[3] = "solid";   // the same identifier as flag 0
    s.tilePropNames[5] = "";
    std::string want =
        "; tp - tile properties exported by Pixaroon (bank 1)\n"
        "tp_SOLID = $01\n"
        "tp_PLATFORM = $02\n"
        "tp_LADDER = $04\n"
        "tp_SOLID_2 = $08\n"
        "tp_WATER = $10\n"
        "tp_BIT5 = $20\n"
        "tp_DOOR = $40\n"
        "tp_SPECIAL = $80\n"
        "\n"
        ".export _tp\n"
        ".segment \"RODATA\"\n"
        "\n"
        "_tp:\n"
        "\t.byte $00,$01,$04,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00\n"
        "\t.byte $06,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00\n";
    for (int i = 0; i < 14; ++i) want += "\t.byte $00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00\n";
    EXPECT_EQ(tilePropsAsm(s, 1, "tp"), want);
    // A bank outside the CHR: the constants and an empty table.
    const std::string none = tilePropsAsm(s, 2, "tp");
    EXPECT_EQ(none.substr(none.size() - 5), "_tp:\n");
    EXPECT_EQ(none.find(".byte"), std::string::npos);
    EXPECT_EQ(tilePropsAsm(s, -1, "tp").find(".byte"), std::string::npos);
}

TEST(TileProps, Ca65AssemblesTheSourceAndItsConstants) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    ASSERT_TRUE(writeFile(dir / "flat.cfg", bytesOf("MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
                                                   "SEGMENTS { RODATA: load = ROM, type = ro; }\n")));
    DocState s = propsFixture();
    s.tilePropNames[3] = "Solid";
    s.tilePropNames[4] = "";
    ASSERT_TRUE(writeFile(dir / "tileprops.s", bytesOf(tilePropsAsm(s, 1, "tileprops"))));
    // A consumer that includes the source and uses its constants and its label.
    ASSERT_TRUE(writeFile(dir / "use.s", bytesOf(".include \"tileprops.s\"\n"
                                                "\t.byte tileprops_SOLID, tileprops_SOLID_2, tileprops_BIT4, tileprops_SPECIAL\n"
                                                "\t.word _tileprops\n")));
    const std::string cmd = "cd '" + dir.str() + "' && ca65 -o use.o use.s 2>&1 && ld65 -C flat.cfg -o out.bin use.o 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<unsigned char> image;
    ASSERT_TRUE(readFile(dir / "out.bin", image));
    ASSERT_EQ(image.size(), 256u + 4 + 2);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 256, s.chr.tileProps.begin() + 256));
    EXPECT_EQ(std::vector<unsigned char>(image.begin() + 256, image.end()),
              (std::vector<unsigned char>{0x01, 0x08, 0x10, 0x80, 0x00, 0x80}));
}
