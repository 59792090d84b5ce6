/*
 * Checks how raw emulator memory dumps are recognised, stored and turned into palettes, nametables
 * and sprites. The first group of tests feeds byte buffers through nes::addDumpFile into an
 * EmuDump and looks at the fields it fills, or reads those fields back through dumpPalette and
 * dumpNametable. The sprite tests skip that loading step: withSprites writes CHR and OAM bytes
 * directly, then dumpSprites, visibleOam or paintOamSprites interpret them. Tests build their own
 * dumps, so they share no state and can run in any order.
 */
#include "nes/dump.h"

#include <gtest/gtest.h>

#include <array>

namespace {

std::string classify(size_t size, const std::string& name, bool* ok = nullptr) {
    nes::EmuDump d;
    std::string desc;
    // The buffer is all zeros, so the outcome can depend only on the size and the name. The fresh
    // dump lets the checks below demand exactly one report line, for refused files too.
    bool r = nes::addDumpFile(d, std::vector<uint8_t>(size, 0), name, desc);
    if (ok) *ok = r;
    EXPECT_EQ(d.report.size(), 1u);
    EXPECT_EQ(d.report.back(), name + ": " + desc);
    return desc;
}

TEST(EmuDumpFiles, ClassifiesBySizeAndName) {
    const std::string tail = " bytes is not a size Pixaroon knows (16 KB PPU, 8 KB CHR, 4 / 2 / 1 KB nametables, 256 OAM, 32 palette)";
    struct Case {
        size_t size;
        const char* name;
        std::string desc;
        bool ok;
    };
    // Size alone is ambiguous at 16 KB and 64 KB, so those rows vary the name, including its
    // letter case. For the zero-filled cpu.dmp no page stands out by content, and page 2 is
    // expected.
    const Case cases[] = {
        {16384, "ppu.dmp", "PPU memory: pattern tables, 4 nametables, palette", true},
        {16384, "Game_CHR.bin", "16 KB of CHR", true},
        {16384, "game.chr", "16 KB of CHR", true},
        {16384, "pattern.dmp", "16 KB of CHR", true},
        {65536, "chr_rom.bin", "64 KB of CHR", true},
        {65536, "cpu.dmp", "CPU memory: sprites from page $0200 (a CPU dump holds no tiles, nametables or palette)", true},
        {24576, "x.bin", "24 KB of CHR", true},
        {8192, "x.bin", "pattern tables (8 KB CHR)", true},
        {4096, "x.nam", "4 nametables", true},
        {2048, "x.nam", "nametable RAM (2 nametables)", true},
        {1024, "x.nam", "one nametable", true},
        {960, "x.nam", "one nametable (no attributes)", true},
        {256, "x.oam", "OAM (sprites)", true},
        {32, "x.pal", "palette", true},
        {8193, "x.bin", "skipped: 8193" + tail, false},
        {0, "empty.bin", "skipped: 0" + tail, false},
    };
    for (const Case& c : cases) {
        // All rows fail on the same source lines, so the trace is what tells which one broke.
        SCOPED_TRACE(c.name + std::string(" ") + std::to_string(c.size));
        bool ok;
        // This call must come before the check of ok, which has no value until classify writes it.
        EXPECT_EQ(classify(c.size, c.name, &ok), c.desc);
        EXPECT_EQ(ok, c.ok);
    }
}

TEST(EmuDumpFiles, PpuDumpTakesTheRightRanges) {
    std::vector<uint8_t> ppu(16384);
    // Each byte holds the high byte of its own address, so a range copied from the wrong place
    // shows. Nametable 3 starts at $2C00 and must read 0x2C; the palette at $3F00 must be all
    // 0x3F.
    for (size_t i = 0; i < ppu.size(); ++i) ppu[i] = (uint8_t)(i >> 8);
    nes::EmuDump d;
    std::string desc;
    ASSERT_TRUE(nes::addDumpFile(d, ppu, "ppu.dmp", desc));
    EXPECT_EQ(d.chr.size(), 8192u);
    EXPECT_EQ(d.nametables[3].size(), 1024u);
    EXPECT_EQ(d.nametables[3][0], 0x2C);
    EXPECT_EQ(d.palette, std::vector<uint8_t>(32, 0x3F));
    EXPECT_FALSE(d.empty());
    // A later file replaces what an earlier one gave: the palette goes from 0x3F to 5.
    nes::addDumpFile(d, std::vector<uint8_t>(32, 5), "later.pal", desc);
    EXPECT_EQ(d.palette, std::vector<uint8_t>(32, 5));
}

TEST(EmuDumpFiles, FillsFourNametableSlots) {
    nes::EmuDump d;
    std::string desc;
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(nes::addDumpFile(d, std::vector<uint8_t>(1024, (uint8_t)i), "nt", desc));
    EXPECT_EQ(d.ntCount(), 4);
    // With all slots taken the file is refused and slot 3 keeps its value 3, rather than being
    // overwritten.
    EXPECT_FALSE(nes::addDumpFile(d, std::vector<uint8_t>(1024, 9), "fifth", desc));
    EXPECT_EQ(desc, "skipped: already 4 nametables");
    EXPECT_EQ(d.nametables[3][0], 3);
    // A 2 KB file replaces the whole set instead of looking for free slots, so the count drops
    // from 4 to 2.
    EXPECT_TRUE(nes::addDumpFile(d, std::vector<uint8_t>(2048, 7), "ram", desc));
    EXPECT_EQ(d.ntCount(), 2);
    EXPECT_EQ(d.nametables[1][0], 7);

    nes::EmuDump skipped;
    nes::addDumpFile(skipped, std::vector<uint8_t>(3), "odd", desc);
    EXPECT_TRUE(skipped.empty());
}

// Page 2 gets 8 points for being the usual place; the hidden entries decide the rest.
TEST(EmuDumpFiles, FindsTheSpritePage) {
    auto cpu = [](int hidden2, int hidden3) {
        std::vector<uint8_t> b(65536, 0x1C);  // attribute bits 2-4 set everywhere: no candidate
        for (int p : {2, 3}) {
            for (int e = 0; e < 64; ++e) {
                uint8_t* entry = &b[(size_t)p * 256 + (size_t)e * 4];
                // A y of 0xF0 puts an entry below the picture, 0x40 keeps it visible. The
                // attribute 0x03 then clears bits 2-4, making pages 2 and 3 the only candidates.
                entry[0] = e < (p == 2 ? hidden2 : hidden3) ? 0xF0 : 0x40;
                entry[2] = 0x03;
            }
        }
        return b;
    };
    // A hidden entry is worth one point: 10 plus the bonus of 8 equals 18, and the tie goes to
    // page 2. One more hidden entry tips it to page 3.
    EXPECT_EQ(nes::findOamPage(cpu(10, 18)), 2);  // 274 against 274
    EXPECT_EQ(nes::findOamPage(cpu(10, 19)), 3);  // 275
    // With no candidate, or with a buffer that ends before page 2, the answer falls back to 2.
    EXPECT_EQ(nes::findOamPage(std::vector<uint8_t>(65536, 0x1C)), 2);
    EXPECT_EQ(nes::findOamPage(std::vector<uint8_t>(511, 0)), 2);
    std::vector<uint8_t> b = cpu(10, 19);
    nes::EmuDump d;
    std::string desc;
    nes::addDumpFile(d, b, "cpu.dmp", desc);
    EXPECT_EQ(d.oamPage, 3);
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 768, b.begin() + 1024), d.oam);
}

TEST(EmuDumpFiles, ReadsPaletteAndNametables) {
    nes::EmuDump d;
    d.palette.assign(32, 0);
    d.palette[0] = 0x0F;
    // This is colour 0 of palette 1, yet every palette must report the backdrop from byte 0.
    d.palette[4] = 0x21;
    // Only the low six bits are a colour: 0xD6 & 0x3F is 0x16.
    d.palette[1] = 0xD6;
    nes::Palettes pal;
    ASSERT_TRUE(nes::dumpPalette(d, pal));
    for (int p = 0; p < 8; ++p) EXPECT_EQ(pal.get(p, 0), 0x0F);
    EXPECT_EQ(pal.get(0, 1), 0x16);

    nes::Nametable nt;
    // A marker value: the refused calls below, for an empty slot and for indexes outside 0 to 3,
    // must leave the nametable untouched.
    nt.tiles[0] = 9;
    EXPECT_FALSE(nes::dumpNametable(d, 0, nt));
    d.nametables[1].assign(960, 4);
    EXPECT_FALSE(nes::dumpNametable(d, -1, nt));
    EXPECT_FALSE(nes::dumpNametable(d, 4, nt));
    EXPECT_EQ(nt.tiles[0], 9);
    // A stale attribute that the 960-byte nametable, which has none of its own, must clear to 0.
    nt.attributes[5] = 3;
    ASSERT_TRUE(nes::dumpNametable(d, 1, nt));
    EXPECT_EQ(nt.tiles[0], 4);
    for (uint8_t a : nt.attributes) EXPECT_EQ(a, 0);
}

// --- Sprites from OAM.

// A dump whose tile 1 of table 0 is solid colour 1 and tile 2 solid colour 2, tile 3 only its
// top-left pixel (colour 3); table 1 repeats table 0.
nes::EmuDump withSprites(const std::vector<std::array<int, 4>>& entries) {
    nes::EmuDump d;
    d.chr.assign(8192, 0);
    for (int table = 0; table < 2; ++table) {
        uint8_t* t = &d.chr[(size_t)table * 4096];
        // A tile is 16 bytes, the low bit plane first. Tile 1 fills its low plane (bytes 16-23)
        // for colour 1, tile 2 its high plane (40-47) for colour 2.
        for (int r = 0; r < 8; ++r) t[16 + r] = 0xFF, t[32 + 8 + r] = 0xFF;
        t[48] = 0x80, t[56] = 0x80;
    }
    // A y of 0xFF hides an entry, so the slots not filled below stay out of the results.
    d.oam.assign(256, 0xFF);
    for (size_t i = 0; i < entries.size(); ++i) {
        // x, y (screen line), tile, attribute
        d.oam[i * 4] = (uint8_t)(entries[i][1] - 1);
        d.oam[i * 4 + 1] = (uint8_t)entries[i][2];
        d.oam[i * 4 + 2] = (uint8_t)entries[i][3];
        d.oam[i * 4 + 3] = (uint8_t)entries[i][0];
    }
    return d;
}

TEST(DumpSprites, VisibleEntries) {
    nes::EmuDump d = withSprites({});
    EXPECT_TRUE(nes::visibleOam(d).empty());
    d.oam[0] = 238;
    ASSERT_EQ(nes::visibleOam(d).size(), 1u);
    EXPECT_EQ(nes::visibleOam(d)[0].y, 239);
    EXPECT_TRUE(nes::dumpSprites(d, 0, false, 2).size() == 1);
    nes::EmuDump noChr = d;
    noChr.chr.clear();
    EXPECT_TRUE(nes::dumpSprites(noChr, 0, false, 2).empty());
    nes::EmuDump shortOam = d;
    shortOam.oam.resize(255);
    EXPECT_TRUE(nes::visibleOam(shortOam).empty());
}

TEST(DumpSprites, JoinsBoxesWithinTheGap) {
    struct Case {
        std::array<int, 2> a, b;
        bool tall;
        int gap;  // the gap between the two boxes: joined from this join gap on
    };
    // The larger of the two axis gaps decides: boxes at (0,1) and (10,13) are 2 apart across and 4
    // down, so they need 4.
    const Case cases[] = {
        {{0, 1}, {8, 1}, false, 0},   {{0, 1}, {9, 1}, false, 1}, {{0, 1}, {10, 13}, false, 4},
        {{0, 1}, {0, 17}, true, 0},   {{0, 1}, {0, 17}, false, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.b[0]) + "," + std::to_string(c.b[1]));
        nes::EmuDump d = withSprites({{c.a[0], c.a[1], 1, 0}, {c.b[0], c.b[1], 1, 0}});
        EXPECT_EQ(nes::dumpSprites(d, 0, c.tall, c.gap).size(), 1u);
        if (c.gap > 0) EXPECT_EQ(nes::dumpSprites(d, 0, c.tall, c.gap - 1).size(), 2u);
    }
    // A chain: the outer two are 16 pixels apart but each is 4 from the middle one.
    nes::EmuDump chain = withSprites({{0, 1, 1, 0}, {24, 1, 1, 0}, {12, 1, 1, 0}});
    // The middle entry comes last in OAM, so it has to merge two groups that already exist. The
    // joined box runs from 0 to 32, with its origin at the bottom centre.
    std::vector<nes::Sprite> s = nes::dumpSprites(chain, 0, false, 4);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].width, 32);
    EXPECT_EQ(s[0].originX, 16);
    EXPECT_EQ(s[0].originY, 8);
    EXPECT_EQ(nes::dumpSprites(chain, 0, false, 3).size(), 3u);
}

TEST(DumpSprites, ReadingOrderBandsOfSixteenLines) {
    // Tops 20 and 30 share a band and go by left edge; top 33 comes after both.
    nes::EmuDump d = withSprites({{10, 33, 1, 0}, {100, 20, 1, 0}, {50, 30, 1, 0}});
    std::vector<nes::Sprite> s = nes::dumpSprites(d, 0, false, 0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].name, "Dump sprite 1");
    EXPECT_EQ(s[2].name, "Dump sprite 3");
    // Every sprite is 8x8; tell them apart by the order of the entries' x through a wide one.
    nes::EmuDump w = withSprites({{10, 33, 1, 0}, {100, 20, 1, 0}, {50, 30, 1, 0}, {58, 30, 1, 0}});
    // The entry at 58 touches the one at 50, and the resulting width of 16 identifies that group.
    s = nes::dumpSprites(w, 0, false, 0);
    ASSERT_EQ(s.size(), 3u);
    EXPECT_EQ(s[0].width, 16);  // left 50, band 16-31
    EXPECT_EQ(s[1].width, 8);   // left 100, band 16-31
    EXPECT_EQ(s[2].width, 8);   // top 33
}

TEST(DumpSprites, LayersFollowTheFrontmostPaletteAndVote) {
    // Index 0 palette 2 behind; index 1 palette 0; index 2 palette 2 in front. All overlap at (0,1).
    nes::EmuDump d = withSprites({{0, 1, 3, 0x22}, {0, 1, 2, 0x00}, {0, 1, 1, 0x02}});
    std::vector<nes::Sprite> s = nes::dumpSprites(d, 0, false, 0);
    ASSERT_EQ(s.size(), 1u);
    ASSERT_EQ(s[0].layers.size(), 2u);
    EXPECT_EQ(s[0].layers[0].name, "Palette 0");
    EXPECT_EQ(s[0].layers[1].name, "Palette 2");  // palette of index 0: on top
    EXPECT_EQ(s[0].layers[1].palette, 2);
    EXPECT_EQ(s[0].layers[1].behindBg, 0);  // one behind, one in front: a tie stays in front
    const auto& top = s[0].frames[0].pixels[1];
    EXPECT_EQ(top[0], 3);  // the lower index's opaque pixel stays
    EXPECT_EQ(top[1], 1);  // where it is transparent the higher index shows
    EXPECT_EQ(s[0].frames[0].pixels[0][0], 2);

    nes::EmuDump behind = withSprites({{0, 1, 1, 0x21}, {8, 1, 1, 0x21}, {16, 1, 1, 0x01}});
    s = nes::dumpSprites(behind, 0, false, 0);
    ASSERT_EQ(s.size(), 1u);
    // Two of the three entries are behind, so the majority sets the layer's flag.
    EXPECT_EQ(s[0].layers[0].behindBg, 1);
}

TEST(DumpSprites, FlipsTallTilesAndTheCanvasLimit) {
    nes::EmuDump d = withSprites({{0, 1, 3, 0xC0}});
    std::vector<nes::Sprite> s = nes::dumpSprites(d, 1, false, 0);
    ASSERT_EQ(s.size(), 1u);
    // Both flip bits are set, so the single pixel at index 0 moves to 7 * 8 + 7 = 63.
    EXPECT_EQ(s[0].frames[0].pixels[0][63], 3);  // turned by 180 degrees
    EXPECT_EQ(s[0].frames[0].pixels[0][0], 0);

    // 8x16: tile byte 0x03 is tiles 2 and 3 of table 1; a 4 KB CHR has no table 1.
    nes::EmuDump tall = withSprites({{0, 1, 3, 0}});
    // Table 0 is passed, but in 8x16 mode bit 0 of the tile byte picks the table.
    s = nes::dumpSprites(tall, 0, true, 0);
    ASSERT_EQ(s[0].height, 16);
    EXPECT_EQ(s[0].frames[0].pixels[0][0], 2);
    EXPECT_EQ(s[0].frames[0].pixels[0][8 * 8], 3);
    tall.chr.resize(4096);
    s = nes::dumpSprites(tall, 0, true, 0);
    for (uint8_t v : s[0].frames[0].pixels[0]) EXPECT_EQ(v, 0);

    std::vector<std::array<int, 4>> row;
    // Twenty touching entries span 160 pixels, more than the 128 the sprite may be wide.
    for (int x = 0; x < 160; x += 8) row.push_back({x, 1, 1, 0});
    s = nes::dumpSprites(withSprites(row), 0, false, 0);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].width, 128);
}

TEST(DumpSprites, PreviewShowsTheLowerIndexInFront) {
    nes::EmuDump d = withSprites({{0, 1, 1, 0x00}, {0, 1, 2, 0x01}});
    nes::Palettes pal;
    // Sprite palettes 0 and 1 are entries 4 and 5 here, after the four background ones.
    pal.set(4, 1, 0x16);
    pal.set(5, 2, 0x2A);
    std::vector<uint32_t> pic(256 * 240, 0);
    nes::paintOamSprites(d, 0, false, pal, pic);
    EXPECT_EQ(pic[256 * 1], nes::masterColorU32(0x16));
    EXPECT_EQ(pic[0], 0u);
    // Entries running off the right and bottom edges are cut, not wrapped.
    nes::EmuDump edge = withSprites({{252, 236, 1, 0}});
    std::fill(pic.begin(), pic.end(), 0);
    nes::paintOamSprites(edge, 0, false, pal, pic);
    EXPECT_EQ(pic[236 * 256 + 255], nes::masterColorU32(0x16));
    EXPECT_EQ(pic[237 * 256 + 0], 0u);
}

}  // namespace
