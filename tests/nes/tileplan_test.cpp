// Sections: Analysis, Planning (and applying and committing plans), Attribute clashes.
#include "nes/tileplan.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "nes/document.h"
#include "nes/metasprite.h"

namespace {

// Tile `t` (full number) of layer `layer` filled with colour c, composite rebuilt.
void fillTile(nes::DocState& s, int t, uint8_t c, int layer = 0) {
    for (uint8_t& p : s.chr.layers[layer].tiles[t].pixels) p = c;
    s.chr.recomposite(t);
}

// One pixel of tile `t` set to c in layer 0.
void dot(nes::DocState& s, int t, int pixel, uint8_t c) {
    s.chr.layers[0].tiles[t].pixels[pixel] = c;
    s.chr.recomposite(t);
}

// A 256x240 picture, 0 everywhere (nothing painted).
std::vector<uint8_t> screenPicture() { return std::vector<uint8_t>(256 * 240, 0); }

// Paints the whole cell (cx, cy) of a screen picture in colour c.
void paintCell(std::vector<uint8_t>& pic, int cx, int cy, uint8_t c) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) pic[(cy * 8 + y) * 256 + cx * 8 + x] = c + 1;
}

nes::TextTilePlan planScreen(const nes::DocState& s, const std::vector<uint8_t>& pic) {
    const nes::BankUsage u = nes::analyzeBank(s, s.bgBank, nes::UsageSources{}, nullptr);
    return nes::planTextTiles(s, s.nametable, s.bgBank, pic, 256, 240, 0, 0, u);
}

// The fixture screen: tile 1 solid colour 1, tile 2 solid colour 2, tile 5 a copy of tile 1
// (a higher duplicate), every cell on tile 1 but the first row on tile 2; tiles 0, 3, 4 and
// 6 and up blank and unused, so the free slots are 0, 3, 4, 6, 7, ...
nes::DocState fixtureScreen() {
    nes::DocState s;
    fillTile(s, 1, 1);
    fillTile(s, 2, 2);
    fillTile(s, 5, 1);
    for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = i < 32 ? 2 : 1;
    return s;
}

// ---- Analysis

TEST(AnalyzeBank, CountsEachSourceOnlyForItsBank) {
    nes::DocState s;
    s.nametable.tiles[0] = 7;
    s.nametable.tiles[1] = 7;
    nes::Metatile mt;
    mt.tiles[0] = 8;
    mt.tiles[5] = 9;  // only a 4x4 metatile uses entry 5
    s.metatiles.push_back(mt);
    nes::ScreenItem other;  // another Screens entry on bank 1
    other.bgBank = 1;
    other.nametable.tiles[3] = 0xE4;
    s.screenItems = {nes::ScreenItem{}, other};
    s.textMap.bank = 1;
    nes::MetaBuild build;
    build.bank = 1;
    build.firstTile = 254;
    build.tiles.resize(5);  // stops after tile 255

    nes::BankUsage u0 = nes::analyzeBank(s, 0, nes::UsageSources{}, &build);
    EXPECT_EQ(u0.uses[7], 2);
    EXPECT_EQ(u0.uses[8], 1);
    EXPECT_EQ(u0.uses[9], 0) << "2x2 metatiles use entries 0-3 only";
    EXPECT_EQ(u0.uses[0], 960 - 2 + 3) << "the screen's other cells and three metatile entries";
    EXPECT_EQ(u0.uses[0xE4], 0);
    s.metatileSize = 4;
    EXPECT_EQ(nes::analyzeBank(s, 0, nes::UsageSources{}, &build).uses[9], 1);

    nes::BankUsage u1 = nes::analyzeBank(s, 1, nes::UsageSources{}, &build);
    EXPECT_EQ(u1.uses[7], 0) << "the current entry's screen is on bank 0";
    EXPECT_EQ(u1.uses[8], 0) << "metatiles belong to the background bank";
    EXPECT_EQ(u1.uses[0xE4], 1);
    EXPECT_EQ(u1.uses[254], 1);
    EXPECT_EQ(u1.uses[255], 1);
    EXPECT_EQ(u1.uses[0x41], 2) << "'A' and 'a' share the tile and count once per code";
    EXPECT_EQ(u1.uses[0x7F], 0) << "codes stop at 126";

    build.error = "too many tiles";
    EXPECT_EQ(nes::analyzeBank(s, 1, nes::UsageSources{}, &build).uses[254], 0);
    nes::UsageSources noFont;
    noFont.textFont = false;
    EXPECT_EQ(nes::analyzeBank(s, 1, noFont, nullptr).uses[0x41], 0);
}

TEST(AnalyzeBank, BlanksDuplicatesAndEmptyAnalysis) {
    nes::DocState s = fixtureScreen();
    dot(s, 9, 0, 3);  // art nothing uses
    fillTile(s, 12, 2);  // an unused duplicate of tile 2
    const nes::BankUsage u = nes::analyzeBank(s, 0, nes::UsageSources{}, nullptr);
    EXPECT_EQ(u.dupOf[5], 1);
    EXPECT_EQ(u.dupOf[12], 2);
    EXPECT_EQ(u.dupOf[1], -1);
    EXPECT_EQ(u.dupOf[0], -1) << "blank tiles are never duplicates";
    EXPECT_EQ(u.duplicates, 2);
    EXPECT_EQ(u.unusedWithArt, 3) << "tiles 5, 9 and 12";
    EXPECT_EQ(u.blanks, 256 - 5);
    EXPECT_TRUE(u.freeSlot(0));
    EXPECT_FALSE(u.freeSlot(1));

    s.nametable.tiles[100] = 0;
    EXPECT_FALSE(nes::analyzeBank(s, 0, nes::UsageSources{}, nullptr).freeSlot(0)) << "a screen uses it now";

    for (int bank : {-1, 2}) {
        const nes::BankUsage e = nes::analyzeBank(s, bank, nes::UsageSources{}, nullptr);
        for (int t = 0; t < 256; ++t) {
            ASSERT_EQ(e.uses[t], 0);
            ASSERT_EQ(e.dupOf[t], -1);
            ASSERT_FALSE(e.blank[t]);
        }
        EXPECT_EQ(e.unusedWithArt + e.duplicates + e.blanks, 0);
    }
}

// Everything that names a tile keeps it from counting as unused, so no clean-up clears it.
TEST(AnalyzeBank, LayersTerrainAnimationsAndMmc5BanksCount) {
    nes::DocState s;
    nes::NtLayerContent lc;
    nes::NtStamp block;
    block.kind = 2;
    block.tile = 0x10;
    block.width = 2;
    block.height = 1;
    lc.stamps.push_back(block);
    nes::NtStamp sprite;  // a sprite stamp names no tile
    sprite.tile = 0x60;
    lc.stamps.push_back(sprite);
    nes::NtPath path;
    path.brush = 2;
    path.brushTile = 0x20;
    path.fillKind = 0;
    path.fillTile = 0x61;  // not used while the path fills nothing
    lc.paths.push_back(path);
    nes::NtBakeCell bc;
    bc.oldTile = 0x30;
    bc.newTile = 0x62;
    lc.bakeCells.push_back(bc);
    s.nametable.layerContents.push_back(lc);
    nes::TerrainSet ts;
    ts.slots[0] = 0x40;
    ts.eraseTile = 0x41;
    s.terrainSets.push_back(ts);
    nes::TerrainSet blocks;
    blocks.pieceKind = 1;
    blocks.slots[0] = 0x4E;  // a 2x2 block wraps inside the page: 4E 4F 5E 5F
    blocks.eraseTile = 0x41;
    s.terrainSets.push_back(blocks);
    nes::ChrAnim copy;
    copy.kind = 1;
    copy.targets = {0x50};
    copy.sources = {{256 + 0x51}};
    copy.durations = {8};
    s.chrAnims.push_back(copy);
    nes::ChrAnim cells;
    cells.kind = 2;
    cells.sources = {{0x0352}};
    s.chrAnims.push_back(cells);
    nes::ChrAnim swap;
    swap.kind = 0;
    swap.regionSize = 64;
    swap.pages = {5};  // tiles 320-383: bank 1, $40-$7F
    swap.durations = {8};
    s.chrAnims.push_back(swap);
    // MMC5: two cells show bank 1, so bank 0 loses them.
    s.mmc5 = 1;
    s.nametable.mmc5 = 1;
    s.nametable.tiles[0] = 0x70;
    s.nametable.exBank[0] = 1;
    s.nametable.tiles[1] = 0x71;
    s.nametable.exBank[1] = 1;

    nes::UsageSources noFont;  // the font would count its own tiles $20-$7E
    noFont.textFont = false;
    const nes::BankUsage u = nes::analyzeBank(s, 0, noFont, nullptr);
    for (int t : {0x10, 0x11, 0x20, 0x30, 0x40, 0x4E, 0x4F, 0x5E, 0x5F, 0x50, 0x52}) EXPECT_EQ(u.uses[t], 1) << t;
    EXPECT_EQ(u.uses[0x41], 2);
    for (int t : {0x60, 0x61, 0x62, 0x70, 0x71}) EXPECT_EQ(u.uses[t], 0) << t;
    EXPECT_EQ(u.uses[0], 958);

    const nes::BankUsage u1 = nes::analyzeBank(s, 1, noFont, nullptr);
    EXPECT_EQ(u1.uses[0x70], 2) << "the bank-swap page and the MMC5 cell";
    EXPECT_EQ(u1.uses[0x71], 2);
    EXPECT_EQ(u1.uses[0x51], 2) << "the copy source and the bank-swap page";
    EXPECT_EQ(u1.uses[0x3F], 0);

    nes::UsageSources none{false, false, false, false, false};
    const nes::BankUsage off = nes::analyzeBank(s, 0, none, nullptr);
    for (int t = 0; t < 256; ++t) ASSERT_EQ(off.uses[t], 0);
}

TEST(AnalyzeBank, HostileValuesStayInsideTheBank) {
    nes::DocState s;
    s.mapWidth = INT_MAX;
    s.mapHeight = INT_MAX;
    s.curScreen = -7;
    s.textMap.bank = INT_MIN;
    nes::TerrainSet ts;
    ts.slots[0] = 30000;
    ts.eraseTile = -300;
    s.terrainSets.push_back(ts);
    nes::ChrAnim swap;
    swap.regionSize = 1 << 30;
    swap.pages = {INT_MAX, -1};
    swap.durations = {1, 1};
    s.chrAnims.push_back(swap);
    nes::ChrAnim copy;
    copy.kind = 1;
    copy.targets = {999, -5};
    copy.sources = {{INT_MAX, -1}};
    s.chrAnims.push_back(copy);
    nes::NtLayerContent lc;
    nes::NtStamp st;
    st.kind = 2;
    st.tile = -5;
    st.width = 1000;
    st.height = -3;
    lc.stamps.push_back(st);
    s.nametable.layerContents.push_back(lc);
    nes::MetaBuild build;
    build.firstTile = -20;
    build.tiles.resize(22);
    const nes::BankUsage u = nes::analyzeBank(s, 0, nes::UsageSources{}, &build);
    EXPECT_EQ(u.uses[0], 961) << "the screen once, and the one sprite tile that lands in the bank";
    EXPECT_EQ(u.uses[1], 1);
    EXPECT_EQ(u.uses[2], 0);
}

// ---- Planning

TEST(PlanTextTiles, NothingPaintedPlansNothing) {
    nes::DocState s = fixtureScreen();
    const nes::DocState before = s;
    const nes::TextTilePlan plan = planScreen(s, screenPicture());
    EXPECT_TRUE(plan.cells.empty());
    EXPECT_TRUE(plan.ok);
    EXPECT_EQ(plan.newTiles + plan.reused, 0);
    EXPECT_EQ(plan.freeSlots, 256 - 3 - 69) << "art in 1, 2 and 5; the text font names 69 tiles";
    EXPECT_TRUE(nes::applyTextTiles(s, plan, 0));
    EXPECT_TRUE(s.nametable == before.nametable);
    EXPECT_TRUE(s.chr.composite == before.chr.composite);
}

TEST(PlanTextTiles, ReuseSharingAndTheLowestCopy) {
    nes::DocState s = fixtureScreen();
    s.nametable.tiles[40] = 5;  // a cell on the higher duplicate
    std::vector<uint8_t> pic = screenPicture();
    paintCell(pic, 8, 1, 1);   // cell 40 painted to its own picture: the lower copy, tile 1
    paintCell(pic, 0, 0, 3);   // two cells of one new content
    paintCell(pic, 31, 0, 3);
    const nes::TextTilePlan plan = planScreen(s, pic);
    ASSERT_EQ(plan.cells.size(), 3u);
    EXPECT_TRUE(plan.ok);
    EXPECT_EQ(plan.newTiles, 1);
    EXPECT_EQ(plan.reused, 1);
    // Row by row: (0,0), (31,0), (8,1).
    EXPECT_EQ(plan.cells[0].tile, 0) << "the first free slot";
    EXPECT_TRUE(plan.cells[0].isNew);
    EXPECT_EQ(plan.cells[1].tile, 0) << "the same content shares its new tile";
    EXPECT_TRUE(plan.cells[1].isNew);
    EXPECT_EQ(plan.cells[2].x, 8);
    EXPECT_EQ(plan.cells[2].tile, 1);
    EXPECT_FALSE(plan.cells[2].isNew);
}

TEST(PlanTextTiles, AllZeroCellReusesTheLowestBlankTile) {
    nes::DocState s = fixtureScreen();
    std::vector<uint8_t> pic = screenPicture();
    paintCell(pic, 3, 2, 0);
    nes::TextTilePlan plan = planScreen(s, pic);
    ASSERT_EQ(plan.cells.size(), 1u);
    EXPECT_EQ(plan.cells[0].tile, 0) << "although tile 0 is a free slot";
    EXPECT_FALSE(plan.cells[0].isNew);
    EXPECT_EQ(plan.reused, 1);

    // With new art before it in the same plan, the slot holds that art after applying: the
    // blank cell takes the next blank tile; with the blank cell first, the art skips its slot.
    paintCell(pic, 0, 0, 3);
    plan = planScreen(s, pic);
    ASSERT_EQ(plan.cells.size(), 2u);
    EXPECT_EQ(plan.cells[0].tile, 0);
    EXPECT_EQ(plan.cells[1].tile, 3);
    ASSERT_TRUE(nes::applyTextTiles(s, plan, 0));
    EXPECT_TRUE(s.chr.composite[s.nametable.tiles[2 * 32 + 3]].empty());

    s = fixtureScreen();
    pic = screenPicture();
    paintCell(pic, 0, 0, 0);
    paintCell(pic, 1, 1, 3);
    plan = planScreen(s, pic);
    ASSERT_EQ(plan.cells.size(), 2u);
    EXPECT_EQ(plan.cells[0].tile, 0);
    EXPECT_EQ(plan.cells[1].tile, 3);
    EXPECT_TRUE(plan.cells[1].isNew);
}

TEST(PlanTextTiles, ThirdContentFindsNoSlotAndApplyRefuses) {
    nes::DocState s = fixtureScreen();
    // Leave exactly two free slots, 200 and 201: art everywhere else.
    for (int t = 0; t < 256; ++t)
        if (t != 200 && t != 201 && t > 5) dot(s, t, 63, (uint8_t)(1 + t % 3));
    for (int t : {0, 3, 4}) s.nametable.tiles[900 + t] = (uint8_t)t;  // used, though blank
    std::vector<uint8_t> pic = screenPicture();
    paintCell(pic, 4, 3, 3);  // content A
    pic[(3 * 8) * 256 + 2 * 8] = 1;  // content B: one pixel on cell (2,3)
    paintCell(pic, 1, 5, 3);  // A again
    pic[(6 * 8) * 256 + 0] = 4;  // content C on cell (0,6)
    const nes::TextTilePlan plan = planScreen(s, pic);
    EXPECT_EQ(plan.freeSlots, 2);
    ASSERT_EQ(plan.cells.size(), 4u);
    EXPECT_EQ(plan.cells[0].x, 2);
    EXPECT_EQ(plan.cells[0].tile, 200) << "first appearance in row order takes the first slot";
    EXPECT_EQ(plan.cells[1].tile, 201);
    EXPECT_EQ(plan.cells[2].tile, 201);
    EXPECT_EQ(plan.cells[3].tile, -1);
    EXPECT_TRUE(plan.cells[3].isNew);
    EXPECT_EQ(plan.newTiles, 3);
    EXPECT_FALSE(plan.ok);

    const nes::DocState before = s;
    EXPECT_FALSE(nes::applyTextTiles(s, plan, 0));
    EXPECT_TRUE(s.nametable == before.nametable);
    EXPECT_TRUE(s.chr.layers[0].tiles == before.chr.layers[0].tiles);
}

TEST(PlanTextTiles, PicturesClipAtTheScreenEdges) {
    nes::DocState s = fixtureScreen();
    const nes::BankUsage u = nes::analyzeBank(s, 0, nes::UsageSources{}, nullptr);
    struct Case {
        int x, y, w, h;
        int firstCol, lastCol, firstRow, lastRow;
    };
    const Case cases[] = {
        {-4, 8, 16, 8, 0, 1, 1, 1},        // pixels left of the screen are ignored
        {248, 232, 20, 20, 31, 31, 29, 29},  // past the right and bottom edge: clipped
        {250, 0, 6, 1, 31, 31, 0, 0},
        {-30, -30, 10, 10, 0, -1, 0, -1},  // wholly off the screen
        {300, 10, 8, 8, 0, -1, 0, -1},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> pic((size_t)c.w * c.h, 4);
        const nes::TextTilePlan plan = nes::planTextTiles(s, s.nametable, 0, pic, c.w, c.h, c.x, c.y, u);
        if (c.lastCol < 0) {
            EXPECT_TRUE(plan.cells.empty()) << c.x;
            continue;
        }
        ASSERT_FALSE(plan.cells.empty()) << c.x;
        EXPECT_EQ(plan.cells.front().x, c.firstCol) << c.x;
        EXPECT_EQ(plan.cells.back().x, c.lastCol) << c.x;
        EXPECT_EQ(plan.cells.front().y, c.firstRow) << c.x;
        EXPECT_EQ(plan.cells.back().y, c.lastRow) << c.x;
    }
    // x = -4: column 0 gets the picture's pixels 4..11, column 1 pixels 12..15 over the old tile.
    const std::vector<uint8_t> pic(16 * 8, 4);
    const nes::TextTilePlan plan = nes::planTextTiles(s, s.nametable, 0, pic, 16, 8, -4, 8, u);
    ASSERT_EQ(plan.cells.size(), 2u);
    EXPECT_EQ(plan.cells[1].pixels[3], 3);
    EXPECT_EQ(plan.cells[1].pixels[4], 1) << "tile 1 shows through right of the picture";
    EXPECT_TRUE(nes::planTextTiles(s, s.nametable, 0, pic, 16, 9, 0, 0, u).cells.empty())
        << "a picture shorter than w x h plans nothing";
}

TEST(PlanTextTiles, Mmc5CellsStartFromTheirOwnBank) {
    nes::DocState s;
    fillTile(s, 256 + 3, 2);  // bank 1, tile 3
    s.mmc5 = 1;
    s.nametable.mmc5 = 1;
    s.nametable.tiles[0] = 3;
    s.nametable.exBank[0] = 1;
    s.nametable.tiles[1] = 3;
    s.nametable.exBank[1] = 9;  // no such bank: drawn from the planning bank
    std::vector<uint8_t> pic = screenPicture();
    pic[0] = 2;  // one pixel of colour 1 on cell 0
    pic[8] = 2;  // and on cell 1
    const nes::TextTilePlan plan = planScreen(s, pic);
    ASSERT_EQ(plan.cells.size(), 2u);
    EXPECT_EQ(plan.cells[0].pixels[0], 1);
    EXPECT_EQ(plan.cells[0].pixels[1], 2) << "the rest of the cell is bank 1's tile 3";
    EXPECT_EQ(plan.cells[1].pixels[1], 0) << "bank 0's tile 3 is blank";
    ASSERT_TRUE(nes::applyTextTiles(s, plan, 0));
    EXPECT_EQ(s.nametable.exBank[0], 0) << "the cell now shows the planning bank";
    EXPECT_EQ(s.nametable.exBank[1], 0);
    EXPECT_EQ(s.chr.composite[s.nametable.tiles[0]].pixels[1], 2);
}

// A tile whose art lives only in a hidden layer looks blank, but it is not free: painting
// never overwrites it.
TEST(PlanTextTiles, HiddenLayerArtIsNeverAFreeSlot) {
    nes::DocState s;
    for (uint8_t& t : s.nametable.tiles) t = 255;  // the screen leaves tile 0 unused
    s.chr.addLayer("Sketch");
    fillTile(s, 0, 3, 1);
    s.chr.layers[1].visible = 0;
    s.chr.recompositeAll();
    s.chr.activeLayer = 0;
    const nes::BankUsage u = nes::analyzeBank(s, 0, nes::UsageSources{}, nullptr);
    EXPECT_TRUE(u.blank[0]);
    EXPECT_TRUE(u.hiddenArt[0]);
    EXPECT_FALSE(u.freeSlot(0));
    EXPECT_EQ(u.freeSlots(), 256 - 1 - 1 - 69) << "tile 0, tile 255 (the screen) and the font's tiles";

    std::vector<uint8_t> pic = screenPicture();
    pic[0] = 2;
    const nes::TextTilePlan plan = planScreen(s, pic);
    ASSERT_EQ(plan.cells.size(), 1u);
    EXPECT_EQ(plan.cells[0].tile, 1);
    ASSERT_TRUE(nes::applyTextTiles(s, plan, 0));
    EXPECT_EQ(s.chr.layers[1].tiles[0].pixels[0], 3) << "the hidden art survives";
    EXPECT_EQ(s.chr.layers[0].tiles[1].pixels[0], 1);
    EXPECT_EQ(s.nametable.tiles[0], 1);
}

TEST(ApplyTextTiles, NewTilesGoIntoTheActiveLayerAlone) {
    nes::DocState s;
    s.chr.addLayer("Top");
    s.chr.activeLayer = 1;
    std::vector<uint8_t> pic = screenPicture();
    paintCell(pic, 2, 0, 2);
    const nes::TextTilePlan plan = planScreen(s, pic);
    ASSERT_EQ(plan.cells.size(), 1u);
    const int t = plan.cells[0].tile;
    ASSERT_TRUE(nes::applyTextTiles(s, plan, 0));
    EXPECT_EQ(s.chr.layers[1].tiles[t].pixels[10], 2);
    EXPECT_TRUE(s.chr.layers[0].tiles[t].empty());
    EXPECT_EQ(s.chr.composite[t].pixels[10], 2);
    EXPECT_EQ(s.nametable.tiles[2], t);
}

// Writing new tiles changes the CHR data as well as the screen: both are marked unsaved.
TEST(CommitTextTiles, OneNametableStepThatMarksTheChr) {
    nes::Document doc;
    doc.state = fixtureScreen();
    std::vector<uint8_t> pic = screenPicture();
    paintCell(pic, 5, 5, 2);  // reuses tile 2
    nes::TextTilePlan reuse = planScreen(doc.state, pic);
    ASSERT_TRUE(nes::commitTextTiles(doc, reuse, 0, "Pencil"));
    EXPECT_EQ(doc.undoLabels.back(), "Pencil \xC2\xB7 Nametable");
    EXPECT_EQ(doc.namDirty, 1);
    EXPECT_EQ(doc.chrDirty, 0) << "only reused tiles";

    pic[0] = 4;
    const int revision = doc.revision;
    ASSERT_TRUE(nes::commitTextTiles(doc, planScreen(doc.state, pic), 0, "Pencil"));
    EXPECT_EQ(doc.chrDirty, 1);
    EXPECT_EQ(doc.undoStack.size(), 2u);
    EXPECT_EQ(doc.revision, revision + 1);

    nes::TextTilePlan refused;
    refused.ok = false;
    EXPECT_FALSE(nes::commitTextTiles(doc, refused, 0, "Pencil"));
    EXPECT_EQ(doc.undoStack.size(), 2u);
}

// ---- Attribute clashes

TEST(AttributeClashes, UnusualPalettesAndBackgroundOnlyTiles) {
    nes::DocState s;
    s.chr.setBanks(1);
    fillTile(s, 1, 1);
    fillTile(s, 2, 2);
    nes::Nametable& nt = s.nametable;
    // Tile 1: three cells in palette 0, one in palette 1 (area (8,0)). Tile 2: two and two.
    for (int x : {0, 2, 4}) nt.tiles[x] = 1;
    nt.tiles[16] = 1;
    nt.attributes[8] = 1;
    nt.tiles[64] = 2;   // area (0,1), palette 0
    nt.tiles[66] = 2;   // area (1,1), palette 0
    nt.tiles[68] = 2;   // area (2,1), palette 2
    nt.tiles[70] = 2;   // area (3,1), palette 2
    nt.attributes[16 + 2] = 2;
    nt.attributes[16 + 3] = 2;
    std::vector<nes::AttrClash> c = nes::attributeClashes(s, nt, 0);
    ASSERT_EQ(c.size(), 1u) << "a tie is no clash, and blank tile 0 never is";
    EXPECT_EQ(c[0].x, 16);
    EXPECT_EQ(c[0].tile, 1);
    EXPECT_EQ(c[0].palette, 1);
    EXPECT_EQ(c[0].usualPalette, 0);
    EXPECT_FALSE(c[0].allZero);

    // Palette 2's colour 2 is the background colour: tile 2 shows nothing there.
    s.palettes.set(2, 2, s.palettes.get(0, 0));
    c = nes::attributeClashes(s, nt, 5);  // with one bank, bank 0 whatever is asked
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[1].x, 4);
    EXPECT_EQ(c[1].y, 2);
    EXPECT_TRUE(c[1].allZero);
    EXPECT_EQ(c[1].usualPalette, 0) << "ties go to the lower palette";

    // MMC5: every cell has its own palette.
    nt.mmc5 = 1;
    for (int i = 0; i < 960; ++i) nt.exPalette[i] = 0;
    nt.exPalette[2] = 3;
    c = nes::attributeClashes(s, nt, 0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].x, 2);
    EXPECT_EQ(c[0].palette, 3);
}

}  // namespace
