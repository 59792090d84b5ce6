// Palette text, palette presets and tile-block moves with their references.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/palette_text.h"
#include "nes/presets.h"
#include "nes/tile_remap.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// ---- Palette text

TEST(PaletteText, ParsesTheAcceptedFormsAndRejectsTheRestWhole) {
    // Written in decimal on purpose: 15, 1, 33 and 48 are the hex texts 0F, 01, 21 and 30 used
    // below.
    const Bytes four = {15, 1, 33, 48};
    struct Case {
        const char* text;
        Bytes want;
    } cases[] = {
        {"0F 01 21 30", four},
        {"0f,1,21,30", four},
        {"$0F $01 $21 $30", four},
        {".byte $0F,$01,$21,$30", four},
        {".db 0F, 01, 21, 30", four},
        {"0x0F 0x01 0x21 0x30", four},
        {"0F 01 21 30 ;", four},
        {"\t0F\r\n01 21 30\n", four},
        {".byte 0F", {15}},
        {"40", {}},
        {"0F0", {}},
        {"0F 01 21 30 ; sky", {}},
        {"#0F", {}},
        {"0F 01 21 3G", {}},
        {".word 0F", {}},
        {"", {}},
    };
    // An empty result is how the parser reports a refusal, so one bad token loses the good ones
    // before it: "0F 01 21 3G" yields nothing, not three colours. "40" fails because it is 64, one
    // above the highest colour number, 63. A closing semicolon passes, but text after it does not.
    for (const Case& c : cases) EXPECT_EQ(nes::parseNesColors(c.text), c.want) << c.text;
    EXPECT_TRUE(nes::parseNesColors(nullptr).empty());
}

TEST(PaletteText, CopyTextsOfTheDefaultPalettesAndTheirRoundTrip) {
    nes::Palettes p;
    EXPECT_EQ(nes::subPaletteText(p, 0), "0F 00 10 30");
    EXPECT_EQ(nes::subPaletteText(p, 6), "0F 06 16 26");
    // Two spaces part the palettes and one newline ends each row of four. The sprite palettes
    // start out equal to the background ones, so the same row is expected twice.
    const std::string line = "0F 00 10 30  0F 01 21 31  0F 06 16 26  0F 09 19 29\n";
    EXPECT_EQ(nes::allPalettesText(p), line + line);

    // Every colour of changed palettes survives copy-all and paste-all.
    for (int i = 0; i < 32; ++i) p.colors[i] = (uint8_t)((i * 7 + 3) & 63);
    // The loop gave the eight entry-0 slots different values, such as 3 in slot 0 and 31 in slot
    // 4. Pasting takes one shared colour, so without this step q could not come out equal to p.
    p.syncUniversal();
    nes::Palettes q;
    // The target palette 2 has no effect here: 32 values fill the whole set, as the comparison
    // with p shows.
    ASSERT_TRUE(nes::pastePaletteColors(q, nes::parseNesColors(nes::allPalettesText(p).c_str()), 2, true));
    EXPECT_EQ(q, p);
}

TEST(PaletteText, PasteCountsAndTheSharedColour) {
    nes::Palettes p;
    // Four values without the shared colour: entries 1-3 only.
    ASSERT_TRUE(nes::pastePaletteColors(p, {0x0F, 0x01, 0x21, 0x30}, 5, false));
    // This 0F proves nothing about the shared colour, because the default is 0F too. The run on q
    // with 0x22 tells the two cases apart.
    EXPECT_EQ(nes::subPaletteText(p, 5), "0F 01 21 30");
    nes::Palettes q;
    q.set(0, 0, 0x22);
    ASSERT_TRUE(nes::pastePaletteColors(q, {0x0F, 0x01, 0x21, 0x30}, 5, false));
    // Set through palette 0 and read through palette 5: entry 0 is one colour for the whole set,
    // and the pasted 0F was dropped.
    EXPECT_EQ(q.get(5, 0), 0x22);
    // With it: the universal colour of all eight.
    ASSERT_TRUE(nes::pastePaletteColors(q, {0x0F, 0x01, 0x21, 0x30}, 5, true));
    // Reads the stored bytes instead of going through get(), so the eight copies themselves must
    // agree.
    for (int k = 0; k < 8; ++k) EXPECT_EQ(q.colors[k * 4], 0x0F);
    // Three values.
    ASSERT_TRUE(nes::pastePaletteColors(q, {0x21, 0x30, 0x0F}, 1, false));
    // Three values land on entries 1 to 3. The leading 0F is the shared colour left by the paste
    // before.
    EXPECT_EQ(nes::subPaletteText(q, 1), "0F 21 30 0F");
    // Five values, one value, none: no change.
    const nes::Palettes before = q;
    EXPECT_FALSE(nes::pastePaletteColors(q, {1, 2, 3, 4, 5}, 0, true));
    EXPECT_FALSE(nes::pastePaletteColors(q, {1}, 0, true));
    EXPECT_FALSE(nes::pastePaletteColors(q, {}, 0, true));
    EXPECT_EQ(q, before);
    // 32 values ignore 4, 8, ..., 28.
    Bytes v(32);
    for (int i = 0; i < 32; ++i) v[i] = (uint8_t)i;
    ASSERT_TRUE(nes::pastePaletteColors(q, v, 0, true));
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(q.get(k, 0), 0);
        // Value i sits at index i, so palette 5 entry 2 must hold 22, while its entry 0 shows
        // value 0 and not 20.
        for (int e = 1; e < 4; ++e) EXPECT_EQ(q.get(k, e), 4 * k + e);
    }
}

// ---- Presets

class PresetFiles : public ::testing::Test {
protected:
    TempDir temp;
    // Initialised from temp, so it must stay declared after it: members are built in declaration
    // order.
    const std::string exe = temp.str();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to use a
    // folder that was not created.
    void SetUp() override { ASSERT_TRUE(temp.ok()); }
    static std::vector<std::string> names(const std::vector<nes::PalettePreset>& l) {
        std::vector<std::string> n;
        for (const auto& p : l) n.push_back(p.name);
        return n;
    }
};

TEST_F(PresetFiles, FirstUseCreatesTheStartersWhichStayDeleted) {
    // The call does more than build a path: on first use it also creates the folder and writes the
    // two starter presets that the listing then finds.
    const std::string dir = nes::presetFolder(exe);
    EXPECT_EQ(fs::path(dir), fs::path(exe) / "presets" / "palettes");
    auto list = nes::listPresets(dir);
    ASSERT_EQ(names(list), (std::vector<std::string>{"Greys", "Pixaroo Default"}));
    const nes::Palettes def;
    EXPECT_EQ(list[1].colors, Bytes(def.colors, def.colors + 32));
    Bytes grey;
    for (int i = 0; i < 8; ++i) grey.insert(grey.end(), {0x0F, 0x00, 0x10, 0x30});
    EXPECT_EQ(list[0].colors, grey);

    std::string msg;
    for (const auto& p : list) EXPECT_TRUE(nes::deletePreset(p.path, msg));
    // Asks for the folder a second time. It exists by now, though empty, and the starters must not
    // be written again.
    EXPECT_TRUE(nes::listPresets(nes::presetFolder(exe)).empty());
}

TEST_F(PresetFiles, ListingSkipsOtherLengthsAndExtensionsAndSortsByBytes) {
    const std::string dir = nes::presetFolder(exe);
    writeBytes(fs::path(dir) / "odd.pal", Bytes(17, 1));
    writeBytes(fs::path(dir) / "zz.PAL", Bytes(16, 2));
    writeBytes(fs::path(dir) / "notes.txt", Bytes(16, 3));
    writeBytes(fs::path(dir) / "apple.pal", Bytes(32, 4));
    // Byte order puts capitals before small letters, so "Pixaroo Default" precedes "apple". The
    // two starters are listed because presetFolder made them; zz.PAL shows that the extension's
    // case does not matter.
    EXPECT_EQ(names(nes::listPresets(dir)), (std::vector<std::string>{"Greys", "Pixaroo Default", "apple", "zz"}));
    EXPECT_TRUE(nes::listPresets(exe + "/missing").empty());
}

TEST_F(PresetFiles, LoadModes) {
    // The four entry-0 bytes differ (0F, 22, 23, 24), so a load that took the wrong one as the
    // universal colour would show.
    Bytes b16 = {0x0F, 0x11, 0x12, 0x13, 0x22, 0x14, 0x15, 0x16, 0x23, 0x17, 0x18, 0x19, 0x24, 0x1A, 0x1B, 0x1C};
    // All, 16 bytes: background and universal change, sprite colours 1-3 stay.
    nes::Palettes p;
    // Moves the universal colour off its default 0F, so that the 0F checked below must come from
    // the file.
    p.set(0, 0, 0x30);
    ASSERT_TRUE(nes::applyPresetBytes(p, b16, nes::PresetAll));
    EXPECT_EQ(p.get(1, 1), 0x14);
    EXPECT_EQ(p.get(4, 1), nes::Palettes().get(4, 1));
    for (int k = 0; k < 8; ++k) EXPECT_EQ(p.colors[4 * k], 0x0F);  // bytes 4, 8, 12 never matter
    // Sprites only, 16 bytes: the file's background colours 1-3, universal untouched.
    nes::Palettes q;
    q.set(0, 0, 0x30);
    ASSERT_TRUE(nes::applyPresetBytes(q, b16, nes::PresetSprites));
    EXPECT_EQ(q.get(0, 0), 0x30);
    EXPECT_EQ(q.get(4, 1), 0x11);
    // File palette 3 goes to sprite palette 7, so byte 3 * 4 + 3 = 15, which is 0x1C, ends up at
    // entry 3.
    EXPECT_EQ(q.get(7, 3), 0x1C);
    EXPECT_EQ(q.get(0, 1), nes::Palettes().get(0, 1));
    // Background only, 32 bytes, values masked to 0-63.
    Bytes b32(32, 0xFF);
    nes::Palettes r;
    ASSERT_TRUE(nes::applyPresetBytes(r, b32, nes::PresetBackground));
    EXPECT_EQ(r.get(2, 2), 0x3F);
    EXPECT_EQ(r.get(5, 2), nes::Palettes().get(5, 2));
    // Wrong lengths change nothing.
    const nes::Palettes before = r;
    EXPECT_FALSE(nes::applyPresetBytes(r, Bytes(20, 1), nes::PresetAll));
    EXPECT_EQ(r, before);
}

TEST_F(PresetFiles, SafeFileNames) {
    // Forbidden characters are dropped, not replaced. Trailing spaces go but leading ones stay.
    EXPECT_EQ(nes::presetSafeFileName("  a/b:c  "), "  abc");
    // Nothing is left once the forbidden characters are gone, so the fallback name steps in.
    EXPECT_EQ(nes::presetSafeFileName("/:*?"), "Palette");
    EXPECT_EQ(nes::presetSafeFileName(std::string(50, 'x')), std::string(40, 'x'));
    EXPECT_EQ(nes::presetSafeFileName("Sky (day)-2_\xC3\xA9t\xC3\xA9"), "Sky (day)-2_\xC3\xA9t\xC3\xA9");
}

TEST_F(PresetFiles, SaveImportExportAndDelete) {
    const std::string dir = nes::presetFolder(exe);
    nes::Palettes p;
    p.set(3, 2, 0x2A);
    std::string path, msg;
    ASSERT_TRUE(nes::savePreset(dir, "Lava / hot", p, path, msg));
    // Two spaces remain, one from each side of the dropped slash.
    EXPECT_EQ(fs::path(path).filename(), "Lava  hot.pal");
    Bytes back;
    ASSERT_TRUE(nes::readFile(path, back));
    EXPECT_EQ(back, Bytes(p.colors, p.colors + 32));

    // Import: capitals in the extension become ".pal"; a 20-byte file is rejected by name.
    writeBytes(fs::path(exe) / "Sea.PAL", Bytes(16, 0x21));
    writeBytes(fs::path(exe) / "bad.pal", Bytes(20, 0x21));
    nes::PresetImport r = nes::importPresets(dir, {exe + "/Sea.PAL", exe + "/bad.pal", exe + "/gone.pal"});
    EXPECT_EQ(r.imported, 1);
    // Each rejected name is followed by a space, the last one too. A file that cannot be read
    // counts as rejected, not as a failed write.
    EXPECT_EQ(r.rejected, "bad.pal gone.pal ");
    EXPECT_TRUE(r.failedWrites.empty());
    EXPECT_TRUE(fs::exists(fs::path(dir) / "Sea.pal"));

    // A preset name held by a folder cannot be written: the import names it. (A folder in the
    // way fails for every user, root included, where a read-only folder would not.)
    fs::remove(fs::path(dir) / "Sea.pal");
    // The inner folder "x" matters for the delete check below: std::filesystem::remove deletes an
    // empty folder but fails on one with content.
    fs::create_directories(fs::path(dir) / "Sea.pal" / "x");
    r = nes::importPresets(dir, {exe + "/Sea.PAL"});
    EXPECT_EQ(r.imported, 0);
    ASSERT_EQ(r.failedWrites.size(), 1u);
    // The ending is the system's own error text, so this line depends on the platform's wording.
    EXPECT_EQ(r.failedWrites[0], "Could not write " + dir + "/Sea.pal: Is a directory");
    // Nor can it be deleted: reported, and it is still there.
    EXPECT_FALSE(nes::deletePreset(dir + "/Sea.pal", msg));
    EXPECT_EQ(msg, "Could not delete " + dir + "/Sea.pal");
    EXPECT_TRUE(fs::exists(dir + "/Sea.pal"));

    // Export: no extension gets ".pal", another extension is kept.
    std::string written;
    ASSERT_TRUE(nes::exportPreset(exe + "/out", Bytes(16, 1), written, msg));
    EXPECT_EQ(written, exe + "/out.pal");
    ASSERT_TRUE(nes::exportPreset(exe + "/out.bin", Bytes(16, 1), written, msg));
    EXPECT_EQ(written, exe + "/out.bin");
    EXPECT_TRUE(fs::exists(exe + "/out.bin"));
}

// ---- Tile blocks and their references

TEST(TileBlocks, BlocksWrapInsideTheirPage) {
    // Tile FF is the last column of the last row, so the step right wraps to F0, the step down to
    // 0F, and both together to 00.
    EXPECT_EQ(nes::tileBlock(0xFF, 2, 2), (std::vector<int>{0xFF, 0xF0, 0x0F, 0x00}));
    EXPECT_EQ(nes::tileBlock(256 + 0x1F, 2, 1), (std::vector<int>{256 + 0x1F, 256 + 0x10}));
    // A width of 0 counts as one column and 40 rows are held to the page's 16, giving 16 tiles.
    EXPECT_EQ(nes::tileBlock(5, 0, 40).size(), 16u);
    // Tiles 1 and 0x11 are in both blocks. Starting at 2 instead leaves no tile in common.
    EXPECT_TRUE(nes::blocksOverlap(nes::tileBlock(0, 2, 2), nes::tileBlock(1, 2, 2)));
    EXPECT_FALSE(nes::blocksOverlap(nes::tileBlock(0, 2, 2), nes::tileBlock(2, 2, 2)));
}

TEST(TileBlocks, SwapMovesPixelsAndEveryReference) {
    nes::DocState s;
    s.chr.layers[0].tiles[0x10].pixels[0] = 1;
    s.chr.layers[0].tiles[0x20].pixels[0] = 2;
    s.chr.tileProps[0x10] = 5;
    // Pixels were written straight into the layer, so the composite has to be rebuilt before the
    // move.
    s.chr.recompositeAll();
    s.nametable.tiles[0] = 0x10;
    s.nametable.tiles[1] = 0x20;
    s.nametable.tiles[2] = 0x30;
    // A map screen, and a Screens entry on another bank that must not follow.
    s.mapWidth = 2;
    // Widening the map does not add the screen by itself; this call must come before screens[1] is
    // touched.
    nes::ensureMap(s);
    s.screens[1].tiles[5] = 0x20;
    nes::ScreenItem other;
    other.bgBank = 1;
    other.nametable.tiles[0] = 0x10;
    s.screenItems.push_back(nes::ScreenItem{});
    s.screenItems.push_back(other);
    nes::Metatile mt;
    mt.tiles[0] = 0x10;
    mt.tiles[3] = 0x20;
    s.metatiles.push_back(mt);
    nes::TerrainSet ts;
    ts.slots[3] = 0x10;
    ts.eraseTile = 0x20;
    ts.slopes[2] = 0x10;
    s.terrainSets.push_back(ts);
    nes::TerrainSet metaPieces = ts;
    metaPieces.pieceKind = 2;
    s.terrainSets.push_back(metaPieces);
    nes::ChrAnim copyAnim;
    copyAnim.kind = 1;
    copyAnim.targets = {0x10, -1};
    copyAnim.sources = {{0x20, -1}};
    s.chrAnims.push_back(copyAnim);
    nes::ChrAnim cells;
    cells.kind = 2;
    // The high byte is not part of the tile number: 0x0310 must become 0x0320 with the 03 kept.
    cells.sources = {{0x0310, 0x30}};
    s.chrAnims.push_back(cells);
    nes::NtLayerContent lc;
    nes::NtStamp st;
    st.tile = 0x10;
    lc.stamps.push_back(st);
    nes::NtPath path;
    path.brushTile = 0x20;
    path.fillTile = 0x10;
    lc.paths.push_back(path);
    lc.bakeTiles = {0x20};
    nes::NtBakeCell bc;
    bc.oldTile = 0x10;
    bc.newTile = 0x20;
    lc.bakeCells.push_back(bc);
    s.nametable.layerContents.push_back(lc);

    const std::string status = nes::moveTiles(s, {0x10}, {0x20}, false);
    EXPECT_EQ(status, "Swapped tile; the screens, terrains, metatiles and Bake layers follow them.");
    // Read from the composite, not the layer, so it also proves that the move rebuilt the
    // composite.
    EXPECT_EQ(s.chr.composite[0x20].pixels[0], 1);
    EXPECT_EQ(s.chr.layers[0].tiles[0x10].pixels[0], 2);
    EXPECT_EQ(s.chr.tileProps[0x20], 5);
    EXPECT_EQ(s.nametable.tiles[0], 0x20);
    EXPECT_EQ(s.nametable.tiles[1], 0x10);
    EXPECT_EQ(s.nametable.tiles[2], 0x30);
    EXPECT_EQ(s.screens[1].tiles[5], 0x10);
    EXPECT_EQ(s.screenItems[1].nametable.tiles[0], 0x10) << "another bank's screen is untouched";
    EXPECT_EQ(s.metatiles[0].tiles[0], 0x20);
    EXPECT_EQ(s.metatiles[0].tiles[3], 0x10);
    EXPECT_EQ(s.terrainSets[0].slots[3], 0x20);
    EXPECT_EQ(s.terrainSets[0].eraseTile, 0x10);
    EXPECT_EQ(s.terrainSets[0].slopes[2], 0x20);
    EXPECT_EQ(s.terrainSets[1].slots[3], 0x10) << "metatile pieces are not tiles";
    EXPECT_EQ(s.chrAnims[0].targets, (std::vector<int>{0x20, -1}));
    EXPECT_EQ(s.chrAnims[0].sources[0], (std::vector<int>{0x10, -1}));
    EXPECT_EQ(s.chrAnims[1].sources[0], (std::vector<int>{0x0320, 0x30}));
    const nes::NtLayerContent& l = s.nametable.layerContents[0];
    EXPECT_EQ(l.stamps[0].tile, 0x20);
    EXPECT_EQ(l.paths[0].brushTile, 0x10);
    EXPECT_EQ(l.paths[0].fillTile, 0x20);
    EXPECT_EQ(l.bakeTiles[0], 0x10);
    EXPECT_EQ(l.bakeCells[0].oldTile, 0x20);
    EXPECT_EQ(l.bakeCells[0].newTile, 0x10);
}

TEST(TileBlocks, CopyLeavesReferencesAndRepeatedPairsSwapOnce) {
    nes::DocState s;
    s.chr.layers[0].tiles[3].pixels[9] = 3;
    s.chr.recompositeAll();
    s.nametable.tiles[0] = 3;
    EXPECT_EQ(nes::moveTiles(s, {3}, {0x1F}, true), "Copied tile to $1F.");
    EXPECT_EQ(s.chr.composite[0x1F].pixels[9], 3);
    EXPECT_EQ(s.chr.composite[3].pixels[9], 3);
    EXPECT_EQ(s.nametable.tiles[0], 3);
    EXPECT_EQ(nes::moveTiles(s, {3, 4}, {0x40, 0x41}, true), "Copied tiles to $40.");

    s.nametable.tiles[1] = 7;
    // Swapping 3 and 7 twice would put both back, so a repeated pair has to count once. The pair
    // {5, 5} changes nothing.
    nes::remapBgTiles(s, {{3, 7}, {3, 7}, {5, 5}});
    EXPECT_EQ(s.nametable.tiles[0], 7);
    EXPECT_EQ(s.nametable.tiles[1], 3);
    nes::remapBgTiles(s, {});
    EXPECT_EQ(s.nametable.tiles[0], 7);
}

TEST(TileBlocks, ABlockSwapAcrossBanksLeavesTheScreenByteAlone) {
    nes::DocState s;
    s.nametable.tiles[0] = 0x10;
    // The partner lies in bank 1: one byte of a bank-0 screen cannot name it.
    nes::moveTiles(s, {0x10}, {256 + 0x10}, false);
    EXPECT_EQ(s.nametable.tiles[0], 0x10);
}
