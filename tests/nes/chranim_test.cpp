// CHR animations: vblank write counts and lists, the record edits of the window, the scrolling-
// tiles generator, and the ca65 and C exports checked as text and by the real ca65 and gcc.
#include <gtest/gtest.h>

#include "nes/chranim.h"
#include "nes/chranim_export.h"
#include "nes/document.h"
#include "tests/cc65_tools.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {

// sources holds one list per frame, and entry i of each list belongs to targets[i]. Kind 1 copies
// CHR tiles and kind 2 changes nametable cells.
ChrAnim listAnim(int kind, std::vector<int> targets, std::vector<std::vector<int>> sources,
                 std::vector<int> durations = {}) {
    ChrAnim a;
    a.kind = kind;
    a.targets = std::move(targets);
    a.sources = std::move(sources);
    // The frame count is read from a.sources, as the parameter has already been moved from.
    // Without given durations each frame gets 8, so the two lists stay equally long.
    a.durations = durations.empty() ? std::vector<int>(a.sources.size(), 8) : std::move(durations);
    return a;
}

// start and size count tiles, and pages count in units of the region size: page 3 of a 64-tile
// region begins at tile 192. The kind is left at its default, which is the bank swap.
ChrAnim bankSwap(const std::string& name, int start, int size, std::vector<int> pages, std::vector<int> durations) {
    ChrAnim a;
    a.name = name;
    a.regionStart = start;
    a.regionSize = size;
    a.pages = std::move(pages);
    a.durations = std::move(durations);
    return a;
}

using Writes = std::vector<std::pair<int, int>>;

}  // namespace

// --- Writes per frame.

TEST(ChrAnimWrites, CountsAndLists) {
    DocState s;
    // Cell 33 is drawn with $42, so a frame holding $42 and one holding -1 show the same tile
    // there. The count includes that change while the list leaves it out, which is why the cases
    // carry both expectations.
    s.nametable.tiles[33] = 0x42;
    struct Case {
        const char* what;
        ChrAnim anim;
        int frame;
        int count;
        Writes list;
    };
    // An entry of -1 stands for the target's own drawn tile and -2 for no write. In kind 2 the low
    // byte is the tile and the high byte is the palette plus one, with 0 keeping the drawn
    // palette. So $0242 means tile $42 in palette 1, and two neighbouring areas of palette 1 pack
    // into the attribute value $05. The screen has 32 * 30 cells, which makes 960 the first one
    // outside.
    const Case cases[] = {
        {"a bank swap costs nothing", bankSwap("", 0, 64, {1, 2}, {8, 8}), 0, 0, {}},
        {"no frames", listAnim(1, {1, 2}, {}), 0, 0, {}},
        {"frame out of range", listAnim(1, {1}, {{5}}), 1, 0, {}},
        {"no targets", listAnim(1, {}, {{}, {}}), 0, 0, {}},
        {"one-frame copy writes every target", listAnim(1, {1, 2, 3}, {{0x130, -1}}), 0, 3,
         {{1, 0x130}, {2, 2}, {3, 3}}},
        {"-2 writes nothing in one frame", listAnim(1, {1, 2}, {{-2, 5}}), 0, 1, {{2, 5}}},
        {"copy frame 0 compared with the last", listAnim(1, {0x20, 0x21}, {{0x130, 0x131}, {-1, -1}}), 0, 2,
         {{0x20, 0x130}, {0x21, 0x131}}},
        {"copy back to the drawn tiles", listAnim(1, {0x20, 0x21}, {{0x130, 0x131}, {-1, -1}}), 1, 2,
         {{0x20, 0x20}, {0x21, 0x21}}},
        {"unchanged frame", listAnim(1, {1}, {{7}, {7}}), 1, 0, {}},
        {"palette-only change: one attribute byte", listAnim(2, {33, 34}, {{0x0142, 0x0142}, {0x0242, 0x0242}}), 1, 1,
         {{0x23C0, 0x05}}},
        {"cell tile to drawn tile: counted, not listed", listAnim(2, {33}, {{0x42}, {-1}}), 1, 1, {}},
        {"cells outside the screen cost nothing", listAnim(2, {960, -1}, {{0x10, 0x10}, {0x11, 0x11}}), 1, 0, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chrAnimWrites(s, c.anim, c.frame), c.count) << c.what;
        EXPECT_EQ(animFrameWrites(s, c.anim, c.frame), c.list) << c.what;
    }
}

TEST(ChrAnimWrites, AttributeBytesAndMmc5) {
    DocState s;
    // Drawn palettes 1, 2, 3 in the other three areas of attribute byte 0, 3 beside cell 900's area.
    s.nametable.attributes[1] = 1;
    // The attribute array has 16 entries per row, one for each area of 2 by 2 cells, so entries 0,
    // 1, 16 and 17 together make the first attribute byte.
    s.nametable.attributes[16] = 2;
    s.nametable.attributes[17] = 3;
    s.nametable.attributes[14 * 16 + 3] = 3;
    ChrAnim a = listAnim(2, {0, 1, 900}, {{0x0042, 0x0042, 0x0010}, {0x0342, 0x0142, 0x0210}});
    s.chrAnims = {a};
    // Same tiles, new palettes: two attribute bytes. Cell 1 comes later in the list, so its
    // palette 0 decides the top-left area; cell 900 (4, 28) is in byte 57, whose bottom half lies
    // below the screen and counts as 0.
    EXPECT_EQ(chrAnimWrites(s, a, 1), 2);
    // An attribute byte holds its four areas from the low bits up: top left, top right, bottom
    // left, bottom right. Palettes 0, 1, 2, 3 give $E4. For cell 900 the list has palette 1 plus
    // the drawn 3 beside it, 1 + 3 * 4 = $0D.
    EXPECT_EQ(animFrameWrites(s, a, 1), (Writes{{0x23C0, 0xE4}, {0x23C0 + 57, 0x0D}}));
    // MMC5: one write per cell, and no attribute bytes to list.
    s.nametable.mmc5 = 1;
    EXPECT_EQ(chrAnimWrites(s, a, 1), 3);
    EXPECT_TRUE(animFrameWrites(s, a, 1).empty());
    // One frame: the tile of every cell, and the attribute bytes of the palettes it sets.
    s.nametable.mmc5 = 0;
    // A single frame has no earlier frame to compare with, so it writes everything. Cell 33 takes
    // tile 5 and palette 0. Cell 40 holds -1 and writes its drawn tile $77 but sets no palette, so
    // its attribute byte is not listed.
    a = listAnim(2, {33, 40}, {{0x0105, -1}});
    s.nametable.tiles[40] = 0x77;
    EXPECT_EQ(chrAnimWrites(s, a, 0), 3);
    EXPECT_EQ(animFrameWrites(s, a, 0), (Writes{{0x2000 + 33, 0x05}, {0x2000 + 40, 0x77}, {0x23C0, 0xE4}}));
}

// --- Edits the window makes.

TEST(ChrAnimEdits, NewKindsSizesFramesTargets) {
    DocState s;
    s.chr.reset(2);
    EXPECT_EQ(addChrAnim(s), 0);
    const ChrAnim& a = s.chrAnims[0];
    EXPECT_EQ(a.name, "Anim 1");
    EXPECT_EQ(a.regionStart, 0xC0);
    // Region $C0 is the fourth 64-tile page of a bank, so the two default frames show that place
    // in bank 0 (page 3) and in bank 1 (page 3 + 4 = 7).
    EXPECT_EQ(a.pages, (std::vector<int>{3, 7}));
    EXPECT_EQ(a.durations, (std::vector<int>{8, 8}));
    s.chr.reset(1);
    addChrAnim(s);
    EXPECT_EQ(s.chrAnims[1].pages, (std::vector<int>{3, 3}));  // one bank: the second page clamps

    ChrAnim b = s.chrAnims[0];
    setChrAnimKind(b, 1, 0);
    EXPECT_EQ(b.sources, (std::vector<std::vector<int>>{{}, {}}));
    EXPECT_EQ(b.pages, (std::vector<int>{3, 7}));  // kept, without effect
    // The added duration makes a third frame while the kind has no use for pages. Switching back
    // to kind 0 has to fill the gap, and does so by repeating the last page, 7.
    b.durations.push_back(4);
    setChrAnimKind(b, 0, 0);
    EXPECT_EQ(b.pages, (std::vector<int>{3, 7, 7}));
    // A fresh record has no frames. Switching it to kind 2 gives it one of duration 8 and stores
    // the third argument as the screen.
    ChrAnim c;
    setChrAnimKind(c, 2, 3);
    EXPECT_EQ(c.screen, 3);
    EXPECT_EQ(c.frameLimit, 32);
    EXPECT_EQ(c.durations, std::vector<int>{8});

    ChrAnim d = bankSwap("", 0xC0, 64, {7, 11}, {8, 8});
    // Pages are converted to the new unit by the tile they start at: page 7 starts at 7 * 64 =
    // 448, inside bank 1, and page 11 at 704, inside bank 2. A region of 256 tiles can begin only
    // at tile 0, so the start moves there.
    setChrAnimRegionSize(d, 256);
    EXPECT_EQ(d.pages, (std::vector<int>{1, 2}));
    EXPECT_EQ(d.regionStart, 0);
    addChrAnimFrame(d, 3);
    EXPECT_EQ(d.pages.back(), 3);  // one bank further, at most the last page

    ChrAnim e = listAnim(1, {4}, {{9}, {10}});
    // Adding a target appends -1 to every frame's list, and removing one takes out its entry in
    // every frame, which keeps the lists in step with targets. The result is false when nothing
    // changes, as when the tile is already a target.
    EXPECT_TRUE(setChrAnimTarget(e, 0x25, true));
    EXPECT_FALSE(setChrAnimTarget(e, 0x25, true));
    EXPECT_EQ(e.sources, (std::vector<std::vector<int>>{{9, -1}, {10, -1}}));
    EXPECT_TRUE(setChrAnimTarget(e, 4, false));
    EXPECT_EQ(e.sources, (std::vector<std::vector<int>>{{-1}, {-1}}));
    addChrAnimFrame(e, 0);
    EXPECT_EQ(e.sources.size(), 3u);
    EXPECT_EQ(e.durations, (std::vector<int>{8, 8, 8}));
    // Sources and durations lose the same frame, so their lengths stay equal on the way from three
    // frames to one.
    EXPECT_TRUE(deleteChrAnimFrame(e, 0));
    EXPECT_TRUE(deleteChrAnimFrame(e, 1));
    EXPECT_FALSE(deleteChrAnimFrame(e, 0));  // the only frame stays
    EXPECT_EQ(e.sources.size(), 1u);
    EXPECT_EQ(e.durations.size(), 1u);
}

// --- Scrolling tiles.

TEST(ChrAnimScrolling, RegionsFramesAndPixels) {
    DocState s;
    s.chr.reset(2);
    // A marker in the block's top-left pixel (tile $44 of bank 1) and one outside the block.
    s.chr.layers[0].tiles[256 + 0x44].pixels[0] = 3;
    s.chr.layers[0].tiles[256 + 0x40].pixels[0] = 2;
    // The markers went into the layer only, and the checks below read the composite.
    s.chr.recompositeAll();
    std::string error;
    // A 2 by 2 block is 16 pixels wide, so steps of one pixel take 16 frames to come round. The
    // block's tiles $44, $45, $54 and $55 fit in the 64-tile region at $40. The frames go behind
    // the two existing banks, from page 2 * 4 = 8, and 16 pages fill 4 new banks.
    const int at = makeScrollingTiles(s, 1, 0x44, 2, 2, -1, 0, 6, error);
    ASSERT_EQ(at, 0) << error;
    const ChrAnim& a = s.chrAnims[0];
    EXPECT_EQ(a.name, "Scrolling 1");
    EXPECT_EQ(a.regionStart, 0x40);
    EXPECT_EQ(a.regionSize, 64);
    ASSERT_EQ(a.pages.size(), 16u);
    EXPECT_EQ(a.pages.front(), 8);
    EXPECT_EQ(a.pages.back(), 23);
    EXPECT_EQ(a.durations, std::vector<int>(16, 6));
    EXPECT_EQ(s.chr.banks, 6);
    // Frame 1 (page 9): the art moved 1 pixel left, so the marker wrapped to the block's right edge.
    const int frame1 = 9 * 64 - 0x40;
    EXPECT_EQ(s.chr.composite[(size_t)(frame1 + 0x45)].pixels[7], 3);
    EXPECT_EQ(s.chr.composite[(size_t)(frame1 + 0x44)].pixels[0], 0);
    EXPECT_EQ(s.chr.composite[(size_t)(frame1 + 0x40)].pixels[0], 2);  // outside the block: a plain copy
    EXPECT_EQ(s.chr.composite[(size_t)(8 * 64 + 4)].pixels[0], 3);      // frame 0 unchanged

    s.chr.reset(2);
    s.chrAnims.clear();
    // Steps of 4 pixels need only 16 / 4 = 4 frames, which fit in one new bank.
    ASSERT_EQ(makeScrollingTiles(s, 0, 0x44, 2, 2, 4, 0, 4, error), 0);
    EXPECT_EQ(s.chrAnims[0].pages.size(), 4u);
    EXPECT_EQ(s.chr.banks, 3);
    // A column of 8 tiles is 64 pixels high, so steps of 8 give 8 frames. It spans tile rows 0 to
    // 7, more than 64 tiles, so the region becomes 128.
    EXPECT_EQ(makeScrollingTiles(s, 0, 0x00, 1, 8, 0, 8, 4, error), 1);
    EXPECT_EQ(s.chrAnims[1].regionSize, 128);
    EXPECT_EQ(s.chrAnims[1].name, "Scrolling 2");
}

TEST(ChrAnimScrolling, FailuresLeaveTheStateAlone) {
    DocState s;
    s.chr.reset(2);
    struct Case {
        int tile, w, h, dx, dy;
        const char* message;
    };
    // Tile $0E is in column 14, so a width of 3 would pass column 15, and $F0 is in the last row,
    // so a height of 2 has no row below. A move must be along exactly one axis, which rules out
    // both a diagonal and no movement.
    const Case cases[] = {
        {0x44, 2, 2, 3, 0, "The step has to divide the block's size in pixels (16)."},
        {0x0E, 3, 1, 1, 0, "The block has to fit in the tileset without wrapping."},
        {0xF0, 1, 2, 1, 0, "The block has to fit in the tileset without wrapping."},
        {0x00, 0, 1, 1, 0, "The block has to fit in the tileset without wrapping."},
        {0x00, 1, 1, 2, 1, "Pick one direction (left, right, up or down)."},
        {0x00, 1, 1, 0, 0, "Pick one direction (left, right, up or down)."},
        {0x00, 16, 16, 1, 0, "Not enough room: this needs 128 more banks (128 frames of 256 tiles); the CHR can have 256."},
    };
    // With 200 banks in use only 56 are left, too few for the last case: 16 tiles are 128 pixels,
    // so 128 frames of a whole bank each.
    s.chr.reset(200);
    // Taken once for all cases, as the same state is passed to each call and has to stay unchanged
    // through the whole table.
    const DocState before = s;
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(makeScrollingTiles(s, 0, c.tile, c.w, c.h, c.dx, c.dy, 4, error), -1);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(s.chr.banks, before.chr.banks);
        EXPECT_TRUE(s.chrAnims.empty());
        EXPECT_TRUE(s.chr.composite == before.chr.composite);
    }
}

// --- Exports.

namespace {

// EXPECT_TRUE is used because gtest's ASSERT macros return without a value and cannot stand in a
// function that returns a string. After a failure the caller still gets whatever text there is.
std::string asmOf(const DocState& s) {
    std::string text, error;
    EXPECT_TRUE(chrAnimsAsm(s, text, error)) << error;
    return text;
}

std::string cOf(const DocState& s) {
    std::string text, error;
    EXPECT_TRUE(chrAnimsC(s, text, error)) << error;
    return text;
}

const char* const kAsmHead =
    "; CHR animations exported by Pixaroon.\n"
    "; Bank swap: per frame .byte 1 KB page, duration (60 Hz frames).\n"
    ";   A 2 KB region uses an even page; MMC3 R0 / R1 (2 KB) take that page number, R2-R5 (1 KB) any page.\n"
    "; Tile copy (CHR-RAM): per frame .byte count, then per copy .byte tile, .word source; copy 16 bytes from\n"
    ";   your CHR data at source * 16 to the PPU at the BG pattern table + tile * 16. Frame 0 also lists what\n"
    ";   changes coming back from the last frame. _durations: 60 Hz frames per frame.\n"
    "; Nametable cells: per frame .byte count, then per write .word PPU address, .byte value (tiles at\n"
    ";   $2000 + y * 32 + x, attribute bytes at $23C0+; add $400 / $800 / $C00 for the other nametables).\n";

const char* const kCHead =
    "// CHR animations exported by Pixaroon (see the .s export for what each list means).\n#pragma once\n";

// Both texts go through the real tools: ca65 assembles the source, gcc compiles a C file that
// includes the header and reads every animation's count.
void checkWithTools(const DocState& s) {
    // Missing tools fail the test instead of skipping it. The assertion leaves only this helper,
    // and the calling test goes on.
    ASSERT_TRUE(cc65::installed() && cc65::haveGcc()) << "cc65 or gcc is not installed (scripts/setup.sh installs cc65)";
    TempDir dir;
    dir.write("chr_anims.s", asmOf(s));
    EXPECT_TRUE(cc65::assemble(dir, dir / "chr_anims.s"));
    dir.write("chr_anims.h", cOf(s));
    EXPECT_TRUE(cc65::compileC(dir, "#include \"chr_anims.h\"\nint use(void) { return 0; }\n"));
}

}  // namespace

TEST(ChrAnimExport, GoldenBankSwap) {
    DocState s;
    s.chrAnims = {bankSwap("Water", 0xC0, 64, {3, 7}, {8, 8})};
    EXPECT_EQ(asmOf(s), std::string(kAsmHead) +
                            "\n; Water: tiles $C0-$FF (1 KB)\nWater_frames:\n  .byte 3, 8\n  .byte 7, 8\nWater_count = 2\n");
    EXPECT_EQ(cOf(s), std::string(kCHead) +
                          "\n// Water: bank swap, per frame { 1 KB page, duration }\nstatic const unsigned char "
                          "Water_frames[] = {3, 8, 7, 8};\n#define Water_COUNT 2\n");
    // 2 KB regions write pages in 1 KB units; durations are clamped to 1-255.
    s.chrAnims = {bankSwap("Big", 0x80, 128, {1, 3}, {0, 300})};
    EXPECT_NE(asmOf(s).find("Big_frames:\n  .byte 2, 1\n  .byte 6, 255\n"), std::string::npos);
    EXPECT_NE(cOf(s).find("Big_frames[] = {2, 1, 6, 255};"), std::string::npos);
    checkWithTools(s);
}

TEST(ChrAnimExport, GoldenTileCopyAndCells) {
    DocState s;
    // The second frame's -1 entries come out as the tiles' own numbers, $0020 and $0021, which
    // restores the drawn art. In C the 16-bit sources are split low byte first, $0130 as 0x30,
    // 0x01.
    ChrAnim copy = listAnim(1, {0x20, 0x21}, {{0x130, 0x131}, {-1, -1}});
    copy.name = "Tiles";
    // Cell 33 is at $2000 + 33 = $2021. The value $0142 gives tile $42 and palette 0, hence an
    // attribute byte of $00 at $23C0, and the duration 300 is cut to 255.
    ChrAnim cells = listAnim(2, {33}, {{0x0142}}, {300});
    // A label cannot begin with a digit, so the exported symbols get the prefix "anim_" while the
    // comment line keeps the name as typed.
    cells.name = "2 torches";
    s.chrAnims = {copy, cells};
    EXPECT_EQ(asmOf(s), std::string(kAsmHead) +
                            "\n; Tiles: tile copy, 2 tiles\n"
                            "Tiles_f0:\n  .byte 2\n  .byte $20\n  .word $0130\n  .byte $21\n  .word $0131\n"
                            "Tiles_f1:\n  .byte 2\n  .byte $20\n  .word $0020\n  .byte $21\n  .word $0021\n"
                            "Tiles_frames:\n  .word Tiles_f0\n  .word Tiles_f1\n"
                            "Tiles_durations:\n  .byte 8, 8\nTiles_count = 2\n"
                            "\n; 2 torches: nametable cells, 1 cells\n"
                            "anim_2_torches_f0:\n  .byte 2\n  .word $2021\n  .byte $42\n  .word $23C0\n  .byte $00\n"
                            "anim_2_torches_frames:\n  .word anim_2_torches_f0\n"
                            "anim_2_torches_durations:\n  .byte 255\nanim_2_torches_count = 1\n");
    EXPECT_EQ(cOf(s), std::string(kCHead) +
                          "\n// Tiles: tile copy, per frame { count, then tile, source lo, source hi }\n"
                          "static const unsigned char Tiles_f0[] = {2, 0x20, 0x30, 0x01, 0x21, 0x31, 0x01};\n"
                          "static const unsigned char Tiles_f1[] = {2, 0x20, 0x20, 0x00, 0x21, 0x21, 0x00};\n"
                          "static const unsigned char* const Tiles_frames[] = {Tiles_f0, Tiles_f1};\n"
                          "static const unsigned char Tiles_durations[] = {8, 8};\n#define Tiles_COUNT 2\n"
                          "\n// 2 torches: nametable cells, per frame { count, then address lo, address hi, value }\n"
                          "static const unsigned char anim_2_torches_f0[] = {2, 0x21, 0x20, 0x42, 0xC0, 0x23, 0x00};\n"
                          "static const unsigned char* const anim_2_torches_frames[] = {anim_2_torches_f0};\n"
                          "static const unsigned char anim_2_torches_durations[] = {255};\n#define anim_2_torches_COUNT 1\n");
    checkWithTools(s);
}

TEST(ChrAnimExport, NamesEmptyListsAndRepeats) {
    DocState s;
    // Without animations the assembly text is empty, but the C header keeps its head, so a file
    // that includes it still compiles.
    EXPECT_EQ(asmOf(s), "");
    EXPECT_EQ(cOf(s), kCHead);
    // Names: one "_" per other byte; an empty name; repeats made unique; a name that would end
    // its comment line.
    ChrAnim none;  // no frames at all, as a loaded file may hold
    // The accented letter is two bytes in UTF-8, and with the space after it that makes three
    // underscores: Caf___water. The second animation with this name gets "_2", as two equal labels
    // would not assemble.
    none.name = "Caf\xC3\xA9 water";
    ChrAnim copyNone = listAnim(1, {1}, {});
    copyNone.name = "Caf\xC3\xA9 water";
    ChrAnim unnamed = listAnim(2, {5}, {{7}, {7}});  // a frame without changes
    ChrAnim broken = bankSwap("Line\nbreak", 0, 64, {1}, {4});
    s.chrAnims = {none, copyNone, unnamed, broken};
    const std::string text = asmOf(s), header = cOf(s);
    EXPECT_NE(text.find("Caf___water_frames:\nCaf___water_count = 0\n"), std::string::npos);
    EXPECT_NE(text.find("Caf___water_2_durations:\n\nCaf___water_2_count = 0\n"), std::string::npos);
    // An empty name gives the label "anim_", and the second frame repeats the first, so its list
    // is only the count 0.
    EXPECT_NE(text.find("anim__f1:\n  .byte 0\n"), std::string::npos);
    // The line break in the name becomes a space. Otherwise the rest of the name would stand
    // outside the comment and be read as source.
    EXPECT_NE(text.find("; Line break: tiles"), std::string::npos);
    EXPECT_NE(header.find("Caf___water_frames[] = {0};"), std::string::npos);
    EXPECT_NE(header.find("Caf___water_2_frames[] = {0};"), std::string::npos);
    // Arrays without entries are written as {0}, because C before C23 does not allow an empty
    // initializer.
    EXPECT_EQ(header.find("{}"), std::string::npos);
    checkWithTools(s);
}

TEST(ChrAnimExport, ValuesTooLargeFailWithoutText) {
    DocState s;
    s.chr.reset(2);
    std::vector<int> targets;
    for (int t = 0; t < 256; ++t) targets.push_back(t);
    // Each limit is passed by exactly one: 256 writes against a count byte of at most 255, bank 64
    // as 1 KB page 64 * 4 = 256, and tile $10000 against a 16-bit source.
    ChrAnim many = listAnim(1, targets, {std::vector<int>(256, 0x100)});
    many.name = "Many";
    ChrAnim page = bankSwap("Far", 0, 256, {1, 64}, {8, 8});  // 1 KB page 256
    ChrAnim far = listAnim(1, {1}, {{0x10000}});
    far.name = "Far copy";
    struct Case {
        ChrAnim anim;
        const char* message;
    };
    const Case cases[] = {
        {many, "Could not export: \"Many\" frame 1 has 256 writes; a frame holds at most 255."},
        {page, "Could not export: \"Far\" frame 2 shows 1 KB page 256; the list holds pages 0-255."},
        {far, "Could not export: \"Far copy\" frame 1 copies from CHR tile 65536, beyond $FFFF."},
    };
    for (const Case& c : cases) {
        // A valid animation comes first, so the exporter may already have text for it when the
        // second one fails, and that text must not be handed out either.
        s.chrAnims = {bankSwap("Fine", 0, 64, {1}, {1}), c.anim};
        // The old content shows that a failed export clears the output rather than leaving what
        // was there.
        std::string text = "old", error;
        EXPECT_FALSE(chrAnimsAsm(s, text, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(text, "");
        text = "old";
        error.clear();
        EXPECT_FALSE(chrAnimsC(s, text, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(text, "");
    }
    // 255 writes still fit.
    many.targets.pop_back();
    // Target and source are removed together, so each remaining target keeps its entry. The cases
    // hold copies of the animation and are not affected.
    many.sources[0].pop_back();
    s.chrAnims = {many};
    EXPECT_NE(asmOf(s).find("Many_f0:\n  .byte 255\n"), std::string::npos);
}
