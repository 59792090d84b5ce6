/*
 * Checks the operations that renumber, merge, clear or swap the background tiles of a 256-tile
 * bank. A typical test draws pictures, plants references to them, takes a usage analysis, turns it
 * into a table from old to new tile numbers and hands that to remapBank, which moves art and
 * properties and rewrites the references. A table entry of -1 means the tile is dropped. Each
 * table comes from the state as it stands before the remap, so the analysis is taken again after a
 * change. The last test runs the same work through a document, with undo labels and status texts.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nes/document.h"
#include "nes/tile_remap.h"
#include "nes/tileplan.h"

namespace {

// Tile t (full number) of layer 0 gets colour c at one pixel, the composite rebuilt.
void dot(nes::DocState& s, int t, int pixel, uint8_t c, int layer = 0) {
    // Other pixels of the tile are left as they are, so repeated calls on one tile build up a
    // picture; the similarity test depends on that.
    s.chr.layers[layer].tiles[t].pixels[pixel] = c;
    s.chr.recomposite(t);
}

nes::BankUsage usage(const nes::DocState& s, int bank = 0) {
    nes::UsageSources src;
    src.textFont = false;  // the default map names tiles $20-$7E, which would count everywhere
    return nes::analyzeBank(s, bank, src, nullptr);
}

// ---- Remap tables

TEST(RemapCompact, KeepZeroPacksUsedTilesBehindTileZero) {
    nes::DocState s;
    dot(s, 4, 0, 1);   // used art
    dot(s, 9, 0, 2);   // used art
    dot(s, 20, 0, 3);  // unused art
    s.chr.tileProps[9] = 0x81;
    // Cell 0 keeps tile 7 after the four writes below, so a blank tile with a real use remains.
    for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = 7;  // a used blank tile
    s.nametable.tiles[1] = 4;
    s.nametable.tiles[2] = 9;
    s.nametable.tiles[3] = 30;  // another used blank tile
    s.nametable.tiles[4] = 20;

    nes::BankUsage u = usage(s);
    // Cell 4 still names tile 20, so the table drops a tile that has a reference left. That is how
    // the last check can see what such a cell turns into.
    u.uses[20] = 0;  // as if tile 20's cell did not count
    // Used art is packed in ascending order from slot 1: 4 becomes 1 and 9 becomes 2. Tiles 7 and
    // 30 are blank, so both can be shown by blank tile 0.
    const nes::RemapTable m = nes::remapCompact(u, true, true, true);
    EXPECT_EQ(m[0], 0);
    EXPECT_EQ(m[7], 0) << "used blank tiles share tile 0";
    EXPECT_EQ(m[30], 0);
    EXPECT_EQ(m[4], 1);
    EXPECT_EQ(m[9], 2);
    EXPECT_EQ(m[20], -1);
    EXPECT_EQ(m[100], -1) << "unused blank";

    nes::remapBank(s, 0, m);
    // From here on the art is looked up by its new number: slot 1 holds what was tile 4, and slot
    // 2 what was tile 9.
    EXPECT_EQ(s.chr.composite[1].pixels[0], 1);
    EXPECT_EQ(s.chr.composite[2].pixels[0], 2);
    EXPECT_EQ(s.chr.tileProps[2], 0x81) << "properties move with their tiles";
    EXPECT_EQ(s.chr.tileProps[9], 0);
    EXPECT_TRUE(s.chr.composite[20].empty());
    EXPECT_EQ(s.nametable.tiles[0], 0);
    EXPECT_EQ(s.nametable.tiles[1], 1);
    EXPECT_EQ(s.nametable.tiles[2], 2);
    EXPECT_EQ(s.nametable.tiles[4], 0) << "a cleared tile shows tile 0";
}

TEST(RemapCompact, ArtOfTileZeroAndFirstCopiesSurvive) {
    nes::DocState s;
    dot(s, 0, 5, 3);  // art nothing uses in tile 0
    dot(s, 5, 1, 2);  // tiles 5 and 9 hold the same art; only 9 is on the screen
    dot(s, 9, 1, 2);
    // Every cell leaves tile 0, so its art survives without a single use on the screen.
    for (uint8_t& t : s.nametable.tiles) t = 200;
    s.nametable.tiles[0] = 9;
    const nes::RemapTable m = nes::remapCompact(usage(s), true, true, true);
    EXPECT_EQ(m[0], 0);
    // Tile 5 has no use of its own, yet it follows its twin. Only equality is required, plus a
    // slot other than 0, since tile 0's art must not be overwritten.
    EXPECT_EQ(m[5], m[9]);
    ASSERT_GE(m[9], 1);
    nes::remapBank(s, 0, m);
    EXPECT_EQ(s.chr.composite[0].pixels[5], 3);
    // The slot is read from the remapped cell, so the check holds wherever the shared picture ends
    // up.
    EXPECT_EQ(s.chr.composite[s.nametable.tiles[0]].pixels[1], 2) << "the screen looks the same";
}

TEST(RemapTables, MergeDuplicatesAndClearUnused) {
    nes::DocState s;
    s.chr.addLayer("Top");
    dot(s, 3, 0, 1);
    dot(s, 7, 0, 1, 1);  // the same picture, drawn in the top layer
    dot(s, 12, 0, 1);
    // The properties differ from tile 3's, which are 0. The tiles still count as duplicates,
    // because the comparison is of the composite pictures.
    s.chr.tileProps[7] = 4;
    s.chr.tileProps[12] = 8;
    s.nametable.tiles[10] = 7;
    s.nametable.tiles[11] = 12;
    nes::Metatile mt;
    mt.tiles[0] = 12;
    s.metatiles.push_back(mt);
    const nes::BankUsage u = usage(s);
    const nes::RemapTable merge = nes::remapMergeDuplicates(u);
    EXPECT_EQ(merge[7], 3);
    EXPECT_EQ(merge[12], 3);
    EXPECT_EQ(merge[3], 3);
    nes::remapBank(s, 0, merge);
    EXPECT_EQ(s.nametable.tiles[10], 3);
    EXPECT_EQ(s.nametable.tiles[11], 3);
    EXPECT_EQ(s.metatiles[0].tiles[0], 3);
    // Tile 7 was drawn in layer 1 and tile 12 in layer 0, so both layers are checked for leftovers
    // of the merged tiles.
    for (int t : {7, 12}) {
        EXPECT_TRUE(s.chr.layers[0].tiles[t].empty());
        EXPECT_TRUE(s.chr.layers[1].tiles[t].empty());
        EXPECT_EQ(s.chr.tileProps[t], 0);
    }
    EXPECT_EQ(s.chr.tileProps[3], 0) << "the lowest old tile wins, with its own properties";

    // Clear unused: only tiles with art and no use, never blank ones.
    dot(s, 40, 0, 1);
    // The merge changed the references, so a new analysis is needed; tile 3 is now used by cells
    // 10 and 11. Blank tile 41 maps to itself here, whereas compacting gives an unused blank tile
    // -1.
    const nes::RemapTable clear = nes::remapClearUnused(usage(s));
    EXPECT_EQ(clear[40], -1);
    EXPECT_EQ(clear[3], 3);
    EXPECT_EQ(clear[41], 41);
}

// "Clear unused" and "Compact" go by the analysis, which counts every kind of reference: art
// that only a layer, terrain set, animation or MMC5 cell uses survives both.
TEST(RemapBank, CleanUpsKeepEveryKindOfReference) {
    nes::DocState s;
    for (uint8_t& t : s.nametable.tiles) t = 0;
    const int users[] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70};
    // The lit pixel is t / 0x10, from 1 to 7. Equal pictures would be merged by the compaction,
    // and the later picture checks could not tell one reference from another.
    for (int t : users) dot(s, t, t / 0x10, 1);  // seven different pictures
    dot(s, 0x90, 0, 3);  // the only tile nothing uses
    // A copy of the bank's pictures, since the remap below overwrites the composites in place.
    std::vector<nes::Tile> before(s.chr.composite.begin(), s.chr.composite.begin() + 256);
    nes::NtLayerContent lc;
    nes::NtStamp st;
    st.kind = 2;
    st.tile = 0x10;
    st.width = st.height = 1;
    lc.stamps.push_back(st);
    nes::NtBakeCell bc;
    bc.cell = 5;
    bc.oldTile = 0x20;
    lc.bakeCells.push_back(bc);
    s.nametable.layerContents.push_back(lc);
    nes::TerrainSet ts;
    ts.slots[3] = 0x30;
    s.terrainSets.push_back(ts);
    nes::ChrAnim copy;
    copy.kind = 1;
    copy.targets = {0x40};
    copy.sources = {{0x50}};
    s.chrAnims.push_back(copy);
    nes::ChrAnim cells;
    cells.kind = 2;
    cells.sources = {{0x0260}};  // palette bits above the tile byte
    s.chrAnims.push_back(cells);
    s.mmc5 = 1;
    s.nametable.mmc5 = 1;
    // Cell 7 names bank 0 in exBank, so it is a use of this bank's tile 0x70, and the only one.
    s.nametable.tiles[7] = 0x70;
    s.nametable.exBank[7] = 0;
    s.nametable.tiles[8] = 0x90;  // shows bank 1's tile $90, not this one
    s.nametable.exBank[8] = 1;

    const nes::RemapTable clear = nes::remapClearUnused(usage(s));
    for (int t : users) EXPECT_EQ(clear[t], t) << t;
    EXPECT_EQ(clear[0x90], -1);

    // The clear table was only inspected, never applied, so this one starts from the same state
    // with tile 0x90 still drawn.
    const nes::RemapTable compact = nes::remapCompact(usage(s), true, true, true);
    for (int t : users) EXPECT_GE(compact[t], 1) << t;
    nes::remapBank(s, 0, compact);
    // The new numbers are left open; a reference is right when it leads to the same picture as
    // before.
    auto shows = [&](int now, int was) { return s.chr.composite[now] == before[was]; };
    const nes::NtLayerContent& l = s.nametable.layerContents[0];
    EXPECT_TRUE(shows(l.stamps[0].tile, 0x10));
    EXPECT_TRUE(shows(l.bakeCells[0].oldTile, 0x20));
    EXPECT_TRUE(shows(s.terrainSets[0].slots[3], 0x30));
    EXPECT_TRUE(shows(s.chrAnims[0].targets[0], 0x40));
    EXPECT_TRUE(shows(s.chrAnims[0].sources[0][0], 0x50));
    EXPECT_EQ(s.chrAnims[1].sources[0][0] & ~0xFF, 0x0200) << "the palette part stays";
    EXPECT_TRUE(shows(s.chrAnims[1].sources[0][0] & 0xFF, 0x60));
    EXPECT_TRUE(shows(s.nametable.tiles[7], 0x70));
    EXPECT_EQ(s.nametable.tiles[8], 0x90) << "a cell of another MMC5 bank is not renumbered";
}

TEST(RemapBank, TextMapFollowsOnlyWhenACharacterMoves) {
    nes::DocState s;
    nes::RemapTable same;
    for (int t = 0; t < 256; ++t) same[t] = t;
    same[5] = 6;  // no character uses tile 5
    // A copy, so it keeps the overrides as they were before either remap.
    const nes::TextMap before = s.textMap;
    nes::remapBank(s, 0, same);
    for (int i = 0; i < 96; ++i) ASSERT_EQ(s.textMap.overrides[i], before.overrides[i]);

    nes::RemapTable move = same;
    move[0x41] = 0x90;  // 'A' (and 'a') move
    move[0x42] = -1;    // 'B' is cleared
    nes::remapBank(s, 0, move);
    EXPECT_EQ(s.textMap.tileFor('A'), 0x90);
    EXPECT_EQ(s.textMap.tileFor('a'), 0x90);
    EXPECT_EQ(s.textMap.tileFor('B'), -1);
    EXPECT_EQ(s.textMap.tileFor('b'), -1);
    // A cleared character is stored as -2 but read through tileFor as -1. The index is the
    // character code minus 32, so 'B' is entry 34.
    EXPECT_EQ(s.textMap.overrides['B' - 32], -2);
    EXPECT_EQ(s.textMap.tileFor('C'), 0x43);
}

// ---- Similar tiles

TEST(FindSimilarTiles, DistancesAreFromTheFirstTile) {
    nes::DocState s;
    for (int p : {0, 1, 2, 3, 4}) dot(s, 1, p, 1);
    for (int p : {0, 1, 2, 63}) dot(s, 2, p, 1);       // 3 from tile 1
    for (int p : {0, 1, 2, 62, 63}) dot(s, 3, p, 1);   // 4 from tile 1
    for (int p : {0, 1, 2, 61, 62, 63}) dot(s, 4, p, 1);  // 5 from tile 1, 1 from tile 3
    // The limit of 4 is inclusive, so tile 3 joins. Tile 4 stays out although it is 1 from tile 3:
    // groups do not chain from member to member.
    std::vector<nes::SimilarGroup> g = nes::findSimilarTiles(s, 0, 4, false);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].tiles, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(g[0].diffs, (std::vector<int>{0, 3, 4}));

    // A mirror image joins with distance 0 once flips count.
    nes::DocState m;
    dot(m, 10, 0, 2);
    dot(m, 11, 7, 2);
    // The bank's many blank tiles are identical, yet the list is empty, so blank tiles form no
    // group.
    EXPECT_TRUE(nes::findSimilarTiles(m, 0, 0, false).empty());
    g = nes::findSimilarTiles(m, 0, 0, true);
    ASSERT_EQ(g.size(), 1u);
    EXPECT_EQ(g[0].tiles, (std::vector<int>{10, 11}));
    EXPECT_EQ(g[0].diffs[1], 0);
    EXPECT_EQ(g[0].flips[1], 1);
    EXPECT_TRUE(nes::findSimilarTiles(m, 2, 4, true).empty());
}

TEST(MergeTiles, OthersBecomeTheKeptTileEverywhere) {
    nes::DocState s;
    for (int t : {3, 7, 12}) dot(s, t, 0, 1);
    s.chr.tileProps[7] = 9;
    s.nametable.tiles[0] = 7;
    s.nametable.tiles[1] = 12;
    s.mapWidth = 2;
    // Needs the width set first, and has to run before screens[1] is touched.
    nes::ensureMap(s);
    s.screens[1].tiles[0] = 7;
    s.screens[0].tiles[0] = 7;  // the stored copy of the live screen: renumbered, not counted
    nes::Metatile mt;
    mt.tiles[2] = 12;
    s.metatiles.push_back(mt);
    s.textMap.overrides['!' - 32] = 7;
    // The 4 places are two live cells, one cell of screen 1 and one metatile slot. The text
    // override is renumbered too but not counted. Tile 3 itself and the out-of-range 400 in the
    // list do no harm.
    EXPECT_EQ(nes::mergeTiles(s, 0, 3, {7, 12, 3, 400}), 4);
    EXPECT_EQ(s.nametable.tiles[0], 3);
    EXPECT_EQ(s.nametable.tiles[1], 3);
    EXPECT_EQ(s.screens[1].tiles[0], 3);
    EXPECT_EQ(s.screens[0].tiles[0], 3);
    EXPECT_EQ(s.metatiles[0].tiles[2], 3);
    EXPECT_EQ(s.textMap.tileFor('!'), 3);
    EXPECT_TRUE(s.chr.composite[7].empty());
    EXPECT_EQ(s.chr.tileProps[7], 0);
    EXPECT_FALSE(s.chr.composite[3].empty()) << "the kept tile listed among the others stays";
    EXPECT_EQ(nes::mergeTiles(s, 2, 3, {4}), 0);
    EXPECT_EQ(nes::mergeTiles(s, 0, 256, {4}), 0);
}

// ---- Swaps

TEST(RemapBgTiles, Mmc5CellsSwapOnlyInTheirOwnBank) {
    nes::DocState s;
    s.nametable.mmc5 = 1;
    s.nametable.tiles[0] = 0x10;
    s.nametable.exBank[0] = 0;
    s.nametable.tiles[1] = 0x10;
    s.nametable.exBank[1] = 1;
    // The pairs hold full tile numbers, bank * 256 + tile, while a cell keeps only the low byte
    // and has its bank in exBank. Tile 0x10 of bank 1 is therefore 272 in the second call.
    nes::remapBgTiles(s, {{0x10, 0x20}});
    EXPECT_EQ(s.nametable.tiles[0], 0x20);
    EXPECT_EQ(s.nametable.tiles[1], 0x10) << "bank 1's tile $10 did not move";
    nes::remapBgTiles(s, {{256 + 0x10, 256 + 0x30}});
    EXPECT_EQ(s.nametable.tiles[1], 0x30);
    EXPECT_EQ(s.nametable.tiles[0], 0x20);
}

// ---- The panel's edits

TEST(CleanupEdits, OneTilesStepWithStatus) {
    nes::Document doc;
    dot(doc.state, 40, 0, 1);
    doc.editContext = "Edit";
    const std::string status =
        nes::applyRemapEdit(doc, 0, nes::remapClearUnused(usage(doc.state)), "Cleared unused tiles");
    EXPECT_EQ(status, "Cleared unused tiles in bank 0. Undo with Ctrl+Z.");
    EXPECT_EQ(doc.undoLabels.back(), "Edit \xC2\xB7 Tiles");
    EXPECT_EQ(doc.namDirty, 1);
    EXPECT_EQ(doc.chrDirty, 1);
    EXPECT_TRUE(doc.state.chr.composite[40].empty());

    nes::SimilarGroup g;
    g.tiles = {26, 30, 31};
    g.diffs = {0, 1, 0};
    g.flips = {0, 0, 1};
    // All three tiles get the same picture, so it is flips[2], not the pixels, that keeps tile 31
    // out of the merge.
    for (int t : g.tiles) dot(doc.state, t, 0, 2);
    doc.state.nametable.tiles[0] = 30;
    doc.state.nametable.tiles[1] = 31;
    EXPECT_EQ(nes::mergeSimilarEdit(doc, 0, g, 0),
              "Merged 1 tiles into $1A (1 places updated). Flipped matches were left alone (background tiles can't "
              "flip).");
    EXPECT_EQ(doc.undoLabels.back(), "Merge similar tiles \xC2\xB7 Tiles");
    EXPECT_EQ(doc.state.nametable.tiles[0], 26);
    EXPECT_EQ(doc.state.nametable.tiles[1], 31) << "the mirrored member stays";
    // Position 5 lies outside the three members, and the result is an empty status.
    EXPECT_EQ(nes::mergeSimilarEdit(doc, 0, g, 5), "");

    const size_t steps = doc.undoStack.size();
    nes::SimilarGroup h;
    h.tiles = {50, 51};
    h.diffs = {0, 0};
    h.flips = {0, 0};
    doc.state.nametable.tiles[2] = 51;
    // Tiles 50 and 51 were never drawn, so the merge relies on the group's lists. Both groups
    // together take a single undo step.
    EXPECT_EQ(nes::mergeAllSimilarEdit(doc, 0, {g, h}, {2}), "Merged 1 similar tiles (1 places updated).");
    EXPECT_EQ(doc.state.nametable.tiles[2], 50);
    EXPECT_EQ(doc.undoStack.size(), steps + 1);
    EXPECT_EQ(doc.state.nametable.tiles[0], 26);
}

}  // namespace
