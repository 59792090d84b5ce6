/*
 * Checks how a layer's stamps and objects are baked into nametable cells and CHR tiles, and how a
 * bake is taken back. Each test starts from bakeDoc, adds items, bakes, and inspects the cells,
 * palettes and tiles along with the bake records kept in the layer content. Those records let a
 * later bake or unbakeLayer restore what was there before, but only where nothing has changed
 * since. Copies of the document taken beforehand show that a failed bake leaves no trace, on one
 * screen or across a map.
 */
#include "nes/layer_bake.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "nes/document.h"
#include "nes/screens.h"
#include "nes/ntlayer_model.h"
#include "tests/layer_art.h"

namespace {

// Tiles after lastArt are blank, and blank tiles are what a bake can claim: 250 leaves 251 to 255,
// five slots. The layer added here has index 0.
nes::DocState bakeDoc(int lastArt = 200, int mapWidth = 1) {
    nes::DocState s;
    layerart::fill(s, lastArt);
    s.mapWidth = mapWidth;
    s.mapHeight = 1;
    nes::ensureMap(s);
    nes::addNtLayer(s, 1, "L");
    return s;
}

using layerart::tileStamp;

// The reference points into the screen being edited, so to add stamps to another screen call
// switchScreen first and then fetch it again.
std::vector<nes::NtStamp>& stamps(nes::DocState& s, int layer = 0) {
    return nes::layerContent(s.nametable, layer).stamps;
}

// Covers the 960 tiles and the 240 palettes, one per area of 2 by 2 cells. MMC5 bytes and layer
// contents are not included, so tests compare those separately.
std::vector<uint8_t> screenBytes(const nes::Nametable& nt) {
    std::vector<uint8_t> v(nt.tiles, nt.tiles + 960);
    v.insert(v.end(), nt.attributes, nt.attributes + 240);
    return v;
}

bool tileBlank(const nes::DocState& s, int id) { return s.chr.composite[(size_t)id].empty(); }

TEST(LayerBake, InvalidLayerIsRefusedAndThePreviewIsEmpty) {
    nes::DocState s = bakeDoc();
    const nes::BakeResult r = nes::bakeLayer(s, 3, true, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "No such layer.");
    EXPECT_EQ(nes::bakeLayerScreens(s, -1, true, nullptr, false).message, "No such layer.");
    const nes::BakeResult p = nes::bakePreview(s, 7, nullptr);
    EXPECT_TRUE(p.ok);
    // An invalid layer is no error for the preview: it reports success with nothing to do.
    EXPECT_EQ(p.cells + p.newTiles + p.reusedTiles, 0);
    EXPECT_EQ(p.screens, 1);
}

TEST(LayerBake, TwiceEqualsOnceAndWholeTilesArePlaced) {
    nes::DocState s = bakeDoc();
    stamps(s).push_back(tileStamp(8, 16, 5, 1));  // on the grid: a whole tile
    stamps(s).push_back(tileStamp(9, 40, 7));     // off the grid: pixels over two cells
    const nes::BakeResult preview = nes::bakePreview(s, 0, nullptr);
    const nes::BakeResult r = nes::bakeLayer(s, 0, true, nullptr);
    ASSERT_TRUE(r.ok) << r.message;
    // The stamp at (8, 16) is column 1, row 2, hence index 65. Its palette belongs to area row 1,
    // column 0.
    EXPECT_EQ(s.nametable.tiles[2 * 32 + 1], 5);
    EXPECT_EQ(s.nametable.attributes[1 * 16 + 0], 1);
    // The stamp at x 9 covers pixels 9 to 16, so it needs a new tile for cell 1 and another for
    // cell 2. With the whole tile that makes three cells but only two new tiles.
    EXPECT_EQ(r.newTiles, 2);
    EXPECT_EQ(r.cells, 3);
    EXPECT_EQ(preview.newTiles, 2);
    EXPECT_EQ(preview.cells, 2);  // the planned cells: those with pixels
    EXPECT_EQ(preview.freeAfter, r.freeAfter);
    const nes::DocState once = s;

    // A second bake first takes back the first one. Otherwise it would draw over its own result
    // and use up two more tiles.
    const nes::BakeResult again = nes::bakeLayer(s, 0, true, nullptr);
    ASSERT_TRUE(again.ok);
    EXPECT_EQ(screenBytes(s.nametable), screenBytes(once.nametable));
    EXPECT_EQ(s.nametable.layerContents, once.nametable.layerContents);
    EXPECT_EQ(s.chr.composite, once.chr.composite);
    EXPECT_EQ(again.newTiles, r.newTiles);
}

TEST(LayerBake, TakingBackKeepsCellsPaintedSinceAndFreesOnlyUnusedUntouchedTiles) {
    nes::DocState s = bakeDoc();
    const nes::Nametable original = s.nametable;
    stamps(s).push_back(tileStamp(12, 0, 3, 2));   // cells 1 and 2 of row 0, new tiles
    stamps(s).push_back(tileStamp(12, 80, 9, 2));  // cells 1 and 2 of row 10
    ASSERT_TRUE(nes::bakeLayer(s, 0, true, nullptr).ok);
    // The tiles are listed in cell order: the first two belong to row 0 and the last two to row
    // 10.
    const std::vector<int> created = s.nametable.layerContents[0].bakeTiles;
    ASSERT_EQ(created.size(), 4u);

    s.nametable.tiles[1] = 150;          // painted over after the bake
    s.nametable.tiles[500] = (uint8_t)created[1];  // a created tile placed elsewhere by hand
    s.chr.layers[0].tiles[(size_t)created[2]].pixels[0] = 3;  // a created tile drawn on
    // The composite is derived from the CHR layers, so it must be rebuilt before the drawn pixel
    // counts as a change.
    s.chr.recomposite(created[2]);

    nes::unbakeLayer(s, 0, nullptr);
    // Cell 1 keeps the hand-painted 150, while the cells that still hold their baked tile go back
    // to 0.
    EXPECT_EQ(s.nametable.tiles[1], 150);
    EXPECT_EQ(s.nametable.tiles[2], 0);
    EXPECT_EQ(s.nametable.tiles[10 * 32 + 1], 0);
    EXPECT_EQ(s.nametable.attributes[0], 0);  // area 0 restored
    EXPECT_EQ(s.nametable.attributes[5 * 16], 0);
    EXPECT_TRUE(tileBlank(s, created[0]));   // unused and as baked: freed
    EXPECT_FALSE(tileBlank(s, created[1]));  // still used
    EXPECT_FALSE(tileBlank(s, created[2]));  // art of its own now
    EXPECT_TRUE(tileBlank(s, created[3]));
    EXPECT_TRUE(s.nametable.layerContents[0].bakeCells.empty());
    EXPECT_TRUE(s.nametable.layerContents[0].bakeTiles.empty());
    EXPECT_EQ(s.nametable.attributes[0], original.attributes[0]);
}

TEST(LayerBake, ABakeNeverTakesATileAnotherLayerOrATerrainNames) {
    nes::DocState s = bakeDoc();
    // Blank tiles 201 and 202 are named by another layer's stamp and by a terrain slot.
    nes::addNtLayer(s, 1, "Other");
    stamps(s, 1).push_back(tileStamp(200, 200, 201));
    s.terrainSets.emplace_back();
    s.terrainSets[0].slots[0] = 202;
    // At x 4 the stamp covers two cells and needs two tiles, so a bake that looked only for blank
    // slots could take 201 and 202.
    stamps(s).push_back(tileStamp(4, 0, 3));
    const nes::BakeResult r = nes::bakeLayer(s, 0, true, nullptr);
    ASSERT_TRUE(r.ok);
    for (int id : s.nametable.layerContents[0].bakeTiles) {
        EXPECT_NE(id, 201);
        EXPECT_NE(id, 202);
    }
}

TEST(LayerBake, NotEnoughFreeTilesChangesNothing) {
    nes::DocState s = bakeDoc(250);  // 251-255 free: 5
    // Each stamp sits 4 pixels off the grid and spans two cells, so six different tiles need 2 * 6
    // = 12 new ones.
    for (int k = 0; k < 6; ++k) stamps(s).push_back(tileStamp(4, 16 * k, 10 + k));  // 12 new tiles
    const nes::Nametable before = s.nametable;
    const std::vector<nes::Tile> chr = s.chr.composite;

    const nes::BakeResult p = nes::bakePreview(s, 0, nullptr);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, "Needs 12 new tiles; bank 0 has 5 free.");

    const nes::BakeResult r = nes::bakeLayer(s, 0, true, nullptr);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.message, "Not enough free tiles: the layer needs 12 new tiles and bank 0 has 5 free.");
    // The bake is all or nothing: the five tiles that would fit must not be written either.
    EXPECT_EQ(screenBytes(s.nametable), screenBytes(before));
    EXPECT_EQ(s.nametable.layerContents, before.layerContents);
    EXPECT_EQ(s.chr.composite, chr);
}

TEST(LayerBake, AFailedReBakeKeepsThePreviousBake) {
    nes::DocState s = bakeDoc(250);
    stamps(s).push_back(tileStamp(4, 0, 10));
    ASSERT_TRUE(nes::bakeLayer(s, 0, true, nullptr).ok);
    const nes::DocState baked = s;
    // With these the layer needs 12 tiles. Even after the first bake's two are given back only
    // five are free, so the bake must fail and put the old one back.
    for (int k = 1; k < 6; ++k) stamps(s).push_back(tileStamp(4, 16 * k, 10 + k));
    EXPECT_FALSE(nes::bakeLayer(s, 0, true, nullptr).ok);
    EXPECT_EQ(screenBytes(s.nametable), screenBytes(baked.nametable));
    EXPECT_EQ(s.nametable.layerContents[0].bakeCells, baked.nametable.layerContents[0].bakeCells);
    EXPECT_EQ(s.chr.composite, baked.chr.composite);
}

TEST(LayerBake, TheLaterCellDecidesAnAreaPalette) {
    nes::DocState s = bakeDoc();
    stamps(s).push_back(tileStamp(8, 8, 3, 2));  // cell (1, 1)
    stamps(s).push_back(tileStamp(0, 0, 4, 1));  // cell (0, 0), earlier in cell order
    ASSERT_TRUE(nes::bakeLayer(s, 0, true, nullptr).ok);
    // Both cells share area 0, which can hold one palette. Cell order decides, not stamp order, so
    // cell (1, 1) wins with 2 although its stamp was added first.
    EXPECT_EQ(s.nametable.attributes[0], 2);
    ASSERT_EQ(s.nametable.layerContents[0].bakeAttrs.size(), 1u);
    EXPECT_EQ(s.nametable.layerContents[0].bakeAttrs[0].newPalette, 2);
}

TEST(LayerBake, MapBakeReachesTheNeighbourAndFailsThereAsAWhole) {
    nes::DocState s = bakeDoc(250, 2);
    stamps(s).push_back(tileStamp(250, 16, 20, 4, 2));  // overhangs into screen 1
    // The copy takes the successful bake, so that s is still unbaked for the failing one below.
    nes::DocState ok = s;
    const nes::BakeResult r = nes::bakeLayerScreens(ok, 0, true, nullptr, false);
    ASSERT_TRUE(r.ok) << r.message;
    EXPECT_EQ(r.screens, 2);
    // The stamp is 16 pixels wide from x 250 to 265: one cell at the right edge of screen 0 and
    // two on screen 1, each needing a tile.
    EXPECT_EQ(r.newTiles, 3);
    EXPECT_EQ(ok.curScreen, 0);
    EXPECT_FALSE(nes::screenAt(ok, 1).layerContents.empty());
    EXPECT_FALSE(nes::screenAt(ok, 1).layerContents[0].bakeCells.empty());

    // Screen 1 holds more of its own than the four free slots left after screen 0.
    nes::switchScreen(s, 1);
    // Each of these spans two cells, which makes six tiles. With the two for the overhang, screen
    // 1 needs eight, and screen 0 has already used one of the five free.
    for (int k = 0; k < 3; ++k) stamps(s).push_back(tileStamp(100, 40 + 16 * k, 30 + k));
    nes::switchScreen(s, 0);
    const std::vector<uint8_t> screen0 = screenBytes(s.nametable);
    const std::vector<nes::Tile> chr = s.chr.composite;
    const nes::BakeResult bad = nes::bakeLayerScreens(s, 0, true, nullptr, false);
    EXPECT_FALSE(bad.ok);
    EXPECT_EQ(bad.message, "Screen 1: Not enough free tiles: the layer needs 8 new tiles and bank 0 has 4 free.");
    EXPECT_EQ(bad.screens, 1);
    EXPECT_EQ(s.curScreen, 0);
    // Screen 0 was baked before screen 1 failed, so its cells, records and tiles must be rolled
    // back too.
    EXPECT_EQ(screenBytes(s.nametable), screen0);
    EXPECT_TRUE(s.nametable.layerContents[0].bakeCells.empty());
    EXPECT_EQ(s.chr.composite, chr);
}

TEST(LayerBake, ABakeNotKeptRemovesTheItemsOfItsScreensOnly) {
    nes::DocState s = bakeDoc(200, 2);
    stamps(s).push_back(tileStamp(250, 16, 20, 4, 2));
    // Painted palettes are layer content like the stamps, so a bake that doesn't keep the items
    // has to clear them as well.
    nes::layerContent(s.nametable, 0).paintedPalettes.assign(960, -1);
    nes::switchScreen(s, 1);
    stamps(s).push_back(tileStamp(40, 40, 21));
    nes::switchScreen(s, 0);

    nes::DocState one = s;
    ASSERT_TRUE(nes::bakeLayerScreens(one, 0, false, nullptr, false).ok);
    const nes::NtLayerContent& home = one.nametable.layerContents[0];
    EXPECT_TRUE(home.stamps.empty());
    EXPECT_TRUE(home.paintedPalettes.empty());
    EXPECT_TRUE(home.bakeCells.empty());
    const nes::NtLayerContent& next = nes::screenAt(one, 1).layerContents[0];
    // Screen 1 receives the overhang from its neighbour, but its own stamp was not part of this
    // bake and must survive.
    EXPECT_EQ(next.stamps.size(), 1u);
    EXPECT_TRUE(next.bakeCells.empty());
    EXPECT_NE(nes::screenAt(one, 1).tiles[2 * 32 + 1], 0);  // baked all the same

    // With the last argument true the other screens are baked in their own right, so their stamps
    // go as well.
    ASSERT_TRUE(nes::bakeLayerScreens(s, 0, false, nullptr, true).ok);
    EXPECT_TRUE(nes::screenAt(s, 1).layerContents[0].stamps.empty());
}

TEST(LayerBake, AnObjectLayerNotKeptLosesOnlyItsDecorations) {
    nes::DocState s = bakeDoc();
    const int objects = nes::addNtLayer(s, 2, "Objects");
    s.ntObjTypes.resize(2);
    s.ntObjTypes[1].decoration = 1;
    auto& list = nes::layerContent(s.nametable, objects).objects;
    for (int k = 0; k < 4; ++k) {
        nes::NtObject o;
        // Types alternate 0, 1, 0, 1, so the objects at x 10 and 30 are decorations and get
        // removed.
        o.type = k % 2;
        o.x = 10 * k;
        list.push_back(o);
    }
    // Type 9 is beyond the two entries of ntObjTypes, so the lookup needs a range check. The
    // object at x 20 must stay.
    list[2].type = 9;  // a dangling type is no decoration
    ASSERT_TRUE(nes::bakeLayer(s, objects, false, nullptr).ok);
    const auto& left = s.nametable.layerContents[(size_t)objects].objects;
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].x, 0);
    EXPECT_EQ(left[1].x, 20);
}

TEST(LayerBake, Mmc5CellsComeBackOnlyWhenAllThreeBytesAreAsBaked) {
    nes::DocState s = bakeDoc();
    // Tile 3 * 256 + 5 = 773 needs the fourth bank. Baking splits it into tile byte 5 and bank 3,
    // and each cell has a palette of its own.
    ASSERT_TRUE(s.chr.setBanks(4));
    s.mmc5 = 1;
    s.nametable.mmc5 = 1;
    // The extra bytes start at zero so that the values restored below are known.
    std::memset(s.nametable.exBank, 0, sizeof s.nametable.exBank);
    std::memset(s.nametable.exPalette, 0, sizeof s.nametable.exPalette);
    stamps(s).push_back(tileStamp(0, 0, 3 * 256 + 5, 1));
    stamps(s).push_back(tileStamp(8, 0, 3 * 256 + 6, 1));
    ASSERT_TRUE(nes::bakeLayer(s, 0, true, nullptr).ok);
    EXPECT_EQ(s.nametable.tiles[0], 5);
    EXPECT_EQ(s.nametable.exBank[0], 3);
    EXPECT_EQ(s.nametable.exPalette[0], 1);
    s.nametable.exPalette[1] = 2;  // repainted since
    nes::unbakeLayer(s, 0, nullptr);
    EXPECT_EQ(s.nametable.tiles[0], 0);
    EXPECT_EQ(s.nametable.exBank[0], 0);
    // Only the palette of cell 1 was changed, yet its tile byte stays as well: a cell is restored
    // as a whole or not at all.
    EXPECT_EQ(s.nametable.tiles[1], 6);
    EXPECT_EQ(s.nametable.exPalette[1], 2);
}

}  // namespace
