// MMC5 extended attributes: the majority rule and the counts of turning the mode off, the switch
// both ways over every nametable of a document, and the ExRAM exports (golden text, assembled by
// ca65, the header compiled by a C compiler).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "nes/document.h"
#include "nes/mmc5.h"
#include "tests/cc65_tools.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {

// Area (0, 0)'s four cells get the palettes a, b, c, d (top left, top right, bottom left, bottom right).
void setArea(Nametable& nt, int a, int b, int c, int d) {
    nt.exPalette[0] = (uint8_t)a;
    nt.exPalette[1] = (uint8_t)b;
    nt.exPalette[32] = (uint8_t)c;
    nt.exPalette[33] = (uint8_t)d;
}

// A document with a 2 x 1 map on bank 1 and a second Screens entry on bank 3 with its own screen.
DocState twoEntries() {
    DocState s;
    s.chr.banks = 4;
    s.bgBank = 1;
    s.mapWidth = 2;
    s.screens.resize(2);
    s.nametable.attributes[0] = 2;
    s.screens[1].attributes[17] = 3;
    s.screenItems.resize(2);
    s.screenItems[0].name = "Level 1";
    s.screenItems[1].name = "Boss";
    s.screenItems[1].bgBank = 3;
    s.screenItems[1].nametable.attributes[239] = 1;
    return s;
}


}  // namespace

TEST(Mmc5, MajorityVotesWithTiesToTheLowerPalette) {
    struct Case {
        int a, b, c, d, want;
    };
    for (const Case& k : {Case{3, 3, 1, 1, 1}, Case{0, 2, 2, 1, 2}, Case{3, 3, 3, 0, 3}, Case{0, 1, 2, 3, 0},
                          Case{2, 2, 2, 2, 2}, Case{7, 7, 1, 0, 3}}) {  // only the low two bits vote
        Nametable nt;
        setArea(nt, k.a, k.b, k.c, k.d);
        EXPECT_EQ(majority(nt, 0, 0), k.want) << k.a << k.b << k.c << k.d;
    }
    // The bottom row of areas covers rows 28 and 29 only; cells past the screen never vote.
    Nametable nt;
    nt.exPalette[28 * 32 + 30] = nt.exPalette[29 * 32 + 31] = 3;
    EXPECT_EQ(majority(nt, 15, 14), 0);
    nt.exPalette[28 * 32 + 31] = 3;
    EXPECT_EQ(majority(nt, 15, 14), 3);
}

TEST(Mmc5, OnFillsEveryNametableFromWhatItShowsAndOffGoesBackByMajority) {
    DocState s = twoEntries();
    mmc5On(s);
    EXPECT_EQ(s.mmc5, 1);
    int visited = 0;
    forEachNametable(s, [&](const Nametable& nt, int bank) {
        ++visited;
        EXPECT_EQ(nt.mmc5, 1);
        for (int i = 0; i < Nametable::kTiles; ++i) {
            ASSERT_EQ(nt.exBank[i], bank);
            ASSERT_EQ(nt.exPalette[i], nt.attributes[(i / 64) * 16 + (i % 32) / 2]);
        }
    });
    EXPECT_EQ(visited, 5);  // live, 2 map screens, then each entry's own screen (neither has a map list)
    EXPECT_EQ(s.screens[1].exPalette[2 * 32 + 2], 3);
    EXPECT_EQ(s.screenItems[1].nametable.exBank[0], 3);

    // Nothing would change yet: the counts say so, over every nametable.
    Mmc5OffCounts c = mmc5OffCheck(s);
    EXPECT_EQ(c.paletteChanges, 0);
    EXPECT_EQ(c.bankChanges, 0);
    EXPECT_EQ(c.nametables, 5);

    // Paint per tile: area (0, 0) of the live screen 3, 3, 1, 1; a cell of the Boss screen from bank 0.
    setArea(s.nametable, 3, 3, 1, 1);
    s.screenItems[1].nametable.exBank[100] = 0;
    c = mmc5OffCheck(s);
    EXPECT_EQ(c.paletteChanges, 2);  // the two cells of palette 3 lose to palette 1
    EXPECT_EQ(c.bankChanges, 1);

    const DocState before = s;
    mmc5Off(s);
    EXPECT_EQ(s.mmc5, 0);
    EXPECT_EQ(s.nametable.attributes[0], 1);
    EXPECT_EQ(s.screens[1].attributes[17], 3);
    EXPECT_EQ(s.screenItems[1].nametable.attributes[239], 1);
    EXPECT_EQ(s.nametable.mmc5, 0);
    EXPECT_EQ(s.screenItems[1].nametable.mmc5, 0);
    // The per-tile bytes stay.
    EXPECT_EQ(s.nametable.exPalette[0], 3);
    EXPECT_EQ(s.screenItems[1].nametable.exBank[100], 0);
    // Each switch does nothing when the mode is already where it is asked to go.
    mmc5Off(s);
    EXPECT_EQ(s.nametable.attributes[0], 1);
    DocState on = before;
    mmc5On(on);
    EXPECT_EQ(on.nametable.exPalette[0], 3);
}

TEST(Mmc5, SyncBringsNewScreensIntoTheMode) {
    DocState s = twoEntries();
    EXPECT_FALSE(syncMmc5Flags(s));
    mmc5On(s);
    s.screenItems.push_back(ScreenItem());  // an entry created later, bank 0
    s.screenItems.back().nametable.attributes[5] = 2;
    s.screenItems.back().bgBank = 300;      // clamped to a byte
    EXPECT_TRUE(syncMmc5Flags(s));
    const Nametable& nt = s.screenItems.back().nametable;
    EXPECT_EQ(nt.mmc5, 1);
    EXPECT_EQ(nt.exPalette[10], 2);
    EXPECT_EQ(nt.exBank[10], 255);
    EXPECT_FALSE(syncMmc5Flags(s));
}

namespace {

// Cell 0 bank 10 palette 1, cell 1 bank 70 palette 3 (the other 256 KB half), cell 17 palette 2,
// the last cell bank 63 palette 3.
Nametable mixedScreen() {
    Nametable nt;
    nt.mmc5 = 1;
    nt.exBank[0] = 10;
    nt.exPalette[0] = 1;
    nt.exBank[1] = 70;
    nt.exPalette[1] = 3;
    nt.exPalette[17] = 2;
    nt.exBank[959] = 63;
    nt.exPalette[959] = 3;
    return nt;
}

std::string byteRow(const std::string& values) { return "  .byte " + values + "\n"; }
std::string zeroRow() {
    std::string v = "$00";
    for (int i = 1; i < 16; ++i) v += ",$00";
    return byteRow(v);
}

}  // namespace

TEST(Mmc5, ExramImageSourceAndHeaderAreExact) {
    const Nametable nt = mixedScreen();
    int upper = -1;
    bool mixed = false;
    const std::vector<uint8_t> bytes = exramBytes(nt, &upper, &mixed);
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(bytes[0], 0x4A);
    EXPECT_EQ(bytes[1], 0xC6);
    EXPECT_EQ(bytes[17], 0x80);
    EXPECT_EQ(bytes[959], 0xFF);
    for (int i = 960; i < 1024; ++i) ASSERT_EQ(bytes[i], 0) << i;
    EXPECT_EQ(upper, 0);  // from the top-left cell, bank 10
    EXPECT_TRUE(mixed);

    std::string want =
        "; MMC5 ExRAM (extended attributes, mode 1) exported by Pixaroon.\n"
        "; Per tile: bits 6-7 palette, bits 0-5 the 4 KB CHR bank (its low 6 bits).\n"
        "; Write 1 to $5104 (ExRAM mode 1), copy these 1024 bytes to $5C00, and the upper bank bits to $5130.\n"
        "level_1_2_chr_upper = 0  ; $5130  WARNING: this screen mixes banks from different 256 KB halves\n"
        ".export level_1_2_exram, _level_1_2_exram\n"
        "level_1_2_exram:\n"
        "_level_1_2_exram:\n";
    want += byteRow("$4A,$C6,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00");
    want += byteRow("$00,$80,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00");
    for (int row = 2; row < 59; ++row) want += zeroRow();
    want += byteRow("$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$00,$FF");
    for (int row = 60; row < 64; ++row) want += zeroRow();
    EXPECT_EQ(exramAsm(nt, "Level 1-2"), want);

    EXPECT_EQ(exramHeader(nt, "Level 1-2"),
              "// MMC5 ExRAM exported by Pixaroon\n"
              "#pragma once\n"
              "extern const unsigned char level_1_2_exram[1024];\n"
              "#define level_1_2_CHR_UPPER 0  /* for $5130; WARNING: this screen mixes banks from different 256 "
              "KB halves */\n");

    // One half only: no warning, and the upper bits of bank 200.
    Nametable high;
    high.mmc5 = 1;
    for (uint8_t& b : high.exBank) b = 200;
    EXPECT_EQ(exramHeader(high, "screen"),
              "// MMC5 ExRAM exported by Pixaroon\n"
              "#pragma once\n"
              "extern const unsigned char screen_exram[1024];\n"
              "#define screen_CHR_UPPER 3  /* for $5130 */\n");
    EXPECT_NE(exramAsm(high, "screen").find("\nscreen_chr_upper = 3  ; $5130\n"), std::string::npos);
}

// Names reach the source only as identifiers: nothing a name holds can end a comment or a line.
TEST(Mmc5, HostileNamesBecomeIdentifiers) {
    const std::string name = "evil */ name\n.byte 1 // x";
    const std::string header = exramHeader(mixedScreen(), name);
    const std::string source = exramAsm(mixedScreen(), name);
    EXPECT_NE(header.find("extern const unsigned char evil_name_byte_1_x_exram[1024];"), std::string::npos);
    EXPECT_EQ(header.find("*/"), header.rfind("*/"));  // only the macro's own comment closes
    EXPECT_EQ(source.find(".byte 1"), std::string::npos);
}

TEST(Mmc5, ExportPathsLookAtTheFileNameOnly) {
    struct Case {
        const char* chosen;
        bool asSource;
        const char* file;
        const char* header;
    };
    for (const Case& c : {Case{"out/level.s", true, "out/level.s", "out/level.h"},
                          Case{"out.v2/screen", true, "out.v2/screen.s", "out.v2/screen.h"},
                          Case{"out.v2/screen", false, "out.v2/screen.exram", ""},
                          Case{"C:\\work.d\\screen", true, "C:\\work.d\\screen.s", "C:\\work.d\\screen.h"},
                          Case{"out/level.asm", true, "out/level.asm", "out/level.h"},
                          Case{"out/level.h", true, "out/level.h", "out/level.h.h"},
                          Case{"out/.hidden", true, "out/.hidden", "out/.hidden.h"}}) {
        const std::string file = exramExportPath(c.chosen, c.asSource);
        EXPECT_EQ(file, c.file) << c.chosen;
        if (c.asSource) EXPECT_EQ(exramHeaderPath(file), c.header) << c.chosen;
    }
    // A dotless file name in a dotted folder: the header goes beside it, not into the parent.
    EXPECT_EQ(exramHeaderPath("out.v2/screen"), "out.v2/screen.h");
    EXPECT_EQ(exramHeaderPath("screen"), "screen.h");
}

TEST(Mmc5, ExportWritesTheFilesOrSaysWhichFailed) {
    TempDir dir;
    std::filesystem::create_directories(dir.path / "out.v2");
    const Nametable nt = mixedScreen();
    int upper = -1;
    bool mixed = false;
    std::string message;
    ASSERT_TRUE(exportExram(nt, "Level", false, dir / "s.exram", upper, mixed, message)) << message;
    const std::vector<uint8_t> bytes = exramBytes(nt);
    EXPECT_EQ(readAll(dir / "s.exram"), std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(upper, 0);
    EXPECT_TRUE(mixed);

    const std::string src = dir / "out.v2/screen.s";
    ASSERT_TRUE(exportExram(nt, "Level", true, src, upper, mixed, message)) << message;
    EXPECT_EQ(readAll(src), exramAsm(nt, "Level"));
    EXPECT_EQ(readAll(dir / "out.v2/screen.h"), exramHeader(nt, "Level"));
    EXPECT_EQ(dir.entries(), 2u);  // s.exram and the folder: nothing beside it

    const std::string missing = dir / "no/such/screen.s";
    EXPECT_FALSE(exportExram(nt, "Level", true, missing, upper, mixed, message));
    EXPECT_EQ(message.rfind("Could not write " + missing + ": ", 0), 0u) << message;
}

TEST(Mmc5, Ca65AssemblesTheSourceAndCCompilesTheHeader) {
    TempDir dir;
    Nametable nt = mixedScreen();
    nt.exBank[0] = 200;  // upper bits 3
    const std::string src = dir / "level_1_2.s";
    int upper = 0;
    bool mixed = false;
    std::string message;
    ASSERT_TRUE(exportExram(nt, "Level 1-2", true, src, upper, mixed, message)) << message;
    ASSERT_EQ(upper, 3);

    // The header in a C program that uses both names: it exits with the upper bits.
    dir.write("main.c",
              "#include \"level_1_2.h\"\n"
              "const unsigned char level_1_2_exram[1024] = {1};\n"
              "int main(void) {\n"
              "    const int upper = level_1_2_CHR_UPPER;\n"
              "    return sizeof level_1_2_exram == 1024 ? upper : 100;\n"
              "}\n");
    if (std::system("gcc --version >/dev/null 2>&1") == 0) {
        const std::string build = "gcc -std=c99 -Wall -Werror -o '" + (dir / "main") + "' '" + (dir / "main.c") + "'";
        ASSERT_EQ(std::system(build.c_str()), 0);
        const int status = std::system(("'" + (dir / "main") + "'").c_str());
        EXPECT_EQ(WEXITSTATUS(status), 3);
    }

    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    // A cc65 C program refers to the header's array as _level_1_2_exram: a second object that
    // does the same links against the export.
    dir.write("use.s", ".import _level_1_2_exram\n.segment \"RODATA\"\n  .word _level_1_2_exram\n");
    dir.write("flat.cfg",
              "MEMORY { ROM: start = $8000, size = $8000, file = %O; }\n"
              "SEGMENTS { CODE: load = ROM, type = ro; RODATA: load = ROM, type = ro; }\n");
    const std::string cmd = "ca65 -o " + cc65::shellQuoted(dir / "x.o") + " " + cc65::shellQuoted(src) + " 2>&1 && ca65 -o " +
                            cc65::shellQuoted(dir / "use.o") + " " + cc65::shellQuoted(dir / "use.s") + " 2>&1 && ld65 -C " +
                            cc65::shellQuoted(dir / "flat.cfg") + " -o " + cc65::shellQuoted(dir / "x.bin") + " " +
                            cc65::shellQuoted(dir / "x.o") + " " + cc65::shellQuoted(dir / "use.o") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    const std::vector<uint8_t> bytes = exramBytes(nt);
    // The 1024 bytes, then the other object's pointer to them.
    EXPECT_EQ(readAll(dir / "x.bin"), std::string(bytes.begin(), bytes.end()) + std::string("\x00\x80", 2));
}
