#include "nes/layer_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/screens.h"
#include "nes/layer_bake.h"
#include "nes/ntlayer_model.h"
#include "tests/layer_art.h"

namespace {

using layerart::tileStamp;

// A 3 x 3 map of busy screens: tile blocks on and off the grid (some overhanging the edges), a
// metatile and a sprite frame, a Tiles-brush path, a Sprite-brush path, a terrain path and a
// terrain-filled closed path on the first layer; painted palettes and the background-wins rule
// on the second; a decoration on an Object layer. The background holds terrain pieces to join.
nes::DocState busyMap() {
    nes::DocState s;
    layerart::fill(s, 200);
    nes::Metatile m;
    for (int k = 0; k < 4; ++k) m.tiles[k] = (uint8_t)(20 + k);
    m.palettes[0] = 2;
    s.metatiles.push_back(m);
    layerart::addWalkerAndTerrain(s);
    nes::addNtLayer(s, 1, "Bake");
    nes::addNtLayer(s, 1, "Paint");
    s.ntLayerDefs[1].clashRule = 1;
    nes::addNtLayer(s, 2, "Objects");
    nes::NtObjType deco;
    deco.sprite = 0;
    deco.decoration = 1;
    s.ntObjTypes.push_back(deco);
    s.mapWidth = s.mapHeight = 3;
    nes::ensureMap(s);
    for (int k = 0; k < 9; ++k) {
        nes::Nametable& nt = k == s.curScreen ? s.nametable : s.screens[(size_t)k];
        for (int c = 0; c < 960; ++c) nt.tiles[c] = (uint8_t)((c / 32 == 20 + k % 3) ? 100 + (c + k) % 16 : (c * 7 + k) % 90);
        for (int a = 0; a < 240; ++a) nt.attributes[a] = (uint8_t)((a + k) % 4);
        nes::NtLayerContent& c = nes::layerContent(nt, 0);
        c.stamps = {tileStamp(8 * k, 16, 30 + k, 1, 2, 2), tileStamp(250, 100 + k, 40, 2, 2, 1),
                    tileStamp(-4, 233, 41, 3, 1, 2)};
        nes::NtStamp meta;
        meta.kind = 1, meta.x = 64, meta.y = 64 + 8 * k, meta.metatile = 0, meta.palette = 4;
        nes::NtStamp walker;
        walker.kind = 0, walker.x = 100 + k, walker.y = 230, walker.palette = 1, walker.flipH = 1;
        c.stamps.push_back(meta);
        c.stamps.push_back(walker);
        nes::NtPath brush;
        brush.brush = 2, brush.brushTile = 50, brush.brushWidth = 2, brush.brushHeight = 1, brush.palette = 0;
        brush.points = {{-20, 40 + k}, {120, 70}, {270, 50}};
        brush.curve = 1;
        nes::NtPath sprites;
        sprites.brush = 3, sprites.brushIndex = 0, sprites.spacing = 20, sprites.randomFlips = 1;
        sprites.points = {{10, 200}, {250, 180 - k}};
        nes::NtPath terrain;
        terrain.brush = 0, terrain.terrain = 0, terrain.widthCells = 2;
        terrain.points = {{0, 150}, {128, 130 + k}, {260, 150}};
        nes::NtPath fill;
        fill.points = {{40, 100}, {200, 90}, {210, 140}, {50, 150}};
        fill.closed = 1, fill.fillKind = 1, fill.fillTerrain = 0, fill.brush = 2, fill.brushTile = 60;
        // Along the bottom edge: its pieces join the terrain of the screen below.
        nes::NtPath ground;
        ground.brush = 0, ground.terrain = 0;
        ground.points = {{100, 236}, {180, 236}};
        c.paths = {brush, sprites, terrain, fill, ground};
        nes::NtLayerContent& p = nes::layerContent(nt, 1);
        p.stamps = {tileStamp(16, 16, 70 + k, 3, 4, 4), tileStamp(33, 80, 71, 1, 2, 2)};
        p.paintedPalettes.assign(960, -1);
        p.paintedPalettes[(size_t)(k * 31)] = 2;
        nes::NtObject o;
        o.type = 0, o.x = 120, o.y = 60 + k;
        nes::layerContent(nt, 2).objects = {o};
    }
    return s;
}

// Every layer of every screen through the cache and from scratch, with the bake preview.
void expectSameAsFromScratch(nes::LayerPictures& cache, const nes::DocState& s, int revision, const std::string& after) {
    SCOPED_TRACE(after);
    for (int k = 0; k < nes::screenCount(s); ++k)
        for (int layer = 0; layer < (int)s.ntLayerDefs.size(); ++layer) {
            const nes::Nametable& nt = nes::screenAt(s, k);
            const nes::LayerPicture& p = nes::layerPicture(cache, s, revision, nt, s.bgBank, layer, k);
            const nes::LayerOut fresh = nes::layerOutput(s, nt, s.bgBank, layer, k);
            EXPECT_TRUE(p.out.tiles == fresh.tiles && p.out.palettes == fresh.palettes && p.out.pixels == fresh.pixels)
                << "screen " << k << " layer " << layer;
            const std::vector<nes::LayerClash> clashes = nes::layerClashes(s, nt, s.bgBank, layer, k);
            ASSERT_EQ(p.clashes.size(), clashes.size()) << "screen " << k << " layer " << layer;
            for (size_t i = 0; i < clashes.size(); ++i) {
                const nes::LayerClash &a = p.clashes[i], &b = clashes[i];
                EXPECT_TRUE(a.area == b.area && a.layerPalette == b.layerPalette && a.bgPalette == b.bgPalette &&
                            a.mixed == b.mixed && a.bgClash == b.bgClash && a.bgWins == b.bgWins &&
                            a.overridden == b.overridden)
                    << "screen " << k << " layer " << layer << " clash " << i;
            }
        }
    for (int layer = 0; layer < (int)s.ntLayerDefs.size(); ++layer) {
        const nes::LayerPicture& p = nes::layerPicture(cache, s, revision, s.nametable, s.bgBank, layer, s.curScreen);
        const nes::BakeResult a = nes::bakePreview(s, layer, nullptr, &p.out), b = nes::bakePreview(s, layer, nullptr);
        EXPECT_TRUE(a.ok == b.ok && a.message == b.message && a.cells == b.cells && a.newTiles == b.newTiles &&
                    a.reusedTiles == b.reusedTiles && a.freeAfter == b.freeAfter)
            << "bake preview of layer " << layer << ": " << a.newTiles << " new, " << a.reusedTiles << " reused, "
            << a.cells << " cells against " << b.newTiles << ", " << b.reusedTiles << ", " << b.cells;
    }
}

TEST(LayerPictures, EachKindOfEditGivesThePicturesOfARenderFromScratch) {
    nes::DocState s = busyMap();
    nes::LayerPictures cache;
    int revision = 1;
    expectSameAsFromScratch(cache, s, revision, "the first frame");
    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"a stamp moved", [&] { nes::layerContent(s.nametable, 0).stamps[0].x += 8; }},
        {"a stamp of a neighbour moved to overhang", [&] { nes::layerContent(s.screens[5], 0).stamps[0].x = -12; }},
        {"a path point moved", [&] { nes::layerContent(s.nametable, 0).paths[2].points[1][1] += 30; }},
        {"a neighbour's path moved", [&] { nes::layerContent(s.screens[1], 0).paths[0].points[0][1] = 235; }},
        {"a palette painted", [&] { nes::layerContent(s.nametable, 1).paintedPalettes[200] = 3; }},
        {"a clash override", [&] { nes::layerContent(s.nametable, 1).clashOverrides.assign(240, 0); }},
        {"the clash rule", [&] { s.ntLayerDefs[1].clashRule = 0; }},
        {"a background palette", [&] { s.nametable.attributes[17] ^= 3; }},
        {"terrain on the top row of the screen below", [&] { std::fill_n(s.screens[7].tiles + 8, 20, (uint8_t)110); }},
        {"a CHR tile drawn on", [&] { layerart::drawOn(s, 30 + 4, 9, 3); }},
        {"a tile drawn off the grid drawn on", [&] { layerart::drawOn(s, 71, 12, 3); }},
        {"a background tile made blank", [&] { layerart::makeBlank(s, 7); }},
        {"a sprite frame drawn on", [&] { s.sprites[0].frames[0].pixels[0][5] = 3; }},
        {"a metatile changed", [&] { s.metatiles[0].tiles[1] = 90; }},
        {"a terrain piece changed", [&] { s.terrainSets[0].slots[5] = 140; }},
        {"the object type no longer a decoration", [&] { s.ntObjTypes[0].decoration = 0; }},
        {"the screen switched", [&] { nes::switchScreen(s, 3); }},
        {"the bank switched", [&] { s.bgBank = 1; }},
        {"MMC5", [&] {
             s.mmc5 = 1;
             s.nametable.mmc5 = 1;
         }},
    };
    for (const auto& [what, edit] : edits) {
        edit();
        expectSameAsFromScratch(cache, s, ++revision, what);
    }
}

TEST(LayerPictures, AnEditRendersOnlyThePicturesItReaches) {
    nes::DocState s = busyMap();
    nes::LayerPictures cache;
    const auto pass = [&](int revision) {
        const long long before = cache.renders;
        for (int k = 0; k < 9; ++k)
            for (int layer = 0; layer < 3; ++layer)
                nes::layerPicture(cache, s, revision, nes::screenAt(s, k), 0, layer, k);
        return cache.renders - before;
    };
    EXPECT_EQ(pass(1), 27);
    EXPECT_EQ(pass(2), 0) << "a revision that changed nothing renders nothing";
    // A stamp inside the bottom-right screen, far from every edge: that screen's layer alone.
    ASSERT_NE(s.curScreen, 8);
    nes::layerContent(s.screens[8], 1).stamps[1].y += 8;
    EXPECT_EQ(pass(3), 1);
    // Moved over its left edge it reaches the left neighbour too.
    nes::layerContent(s.screens[8], 1).stamps[1].x = -4;
    EXPECT_EQ(pass(4), 2);
    // Of the CHR a picture follows the tiles it copies pixels of and which background cells are
    // blank. A tile the background shows but no item copies, drawn on: nothing.
    layerart::drawOn(s, 7, 0, 1);
    EXPECT_EQ(pass(5), 0);
    // A tile a stamp off the grid copies: the pictures that copy it.
    int copying = 0;
    for (const auto& [where, e] : cache.entries) {
        const std::vector<int>& read = e.picture.tilesRead;
        copying += std::binary_search(read.begin(), read.end(), 71);
    }
    EXPECT_GE(copying, 9) << "the second layer of every screen copies tile 71";
    EXPECT_LT(copying, 27);
    // Their pixels are copied in where the tile's went; nothing is rendered again.
    const long long patches = cache.patches;
    layerart::drawOn(s, 71, 3, 1);
    EXPECT_EQ(pass(6), 0);
    EXPECT_EQ(cache.patches - patches, copying);
    // That tile made blank where the background shows it: every layer of the screens showing it.
    layerart::makeBlank(s, 7);
    EXPECT_EQ(pass(7), 27);
    // Art every layer draws from: a sprite frame.
    s.sprites[0].frames[0].pixels[0][5] ^= 1;
    EXPECT_EQ(pass(8), 27);
}

TEST(LayerPictures, BakePreviewFromThePictureCountsTheCellsTheWholeTilesReplace) {
    // The live screen's cells name tiles the whole tiles replace, in this bank and, on an MMC5
    // screen, in others: the free slots and reuse must come out as a bake would find them.
    for (const bool mmc5 : {false, true}) {
        SCOPED_TRACE(mmc5 ? "MMC5" : "one bank");
        nes::DocState s;
        layerart::fill(s, 250);
        s.mmc5 = mmc5;
        s.nametable.mmc5 = mmc5;
        for (int c = 0; c < 960; ++c) {
            s.nametable.tiles[c] = (uint8_t)(c < 64 ? 251 + c % 5 : c % 200);
            s.nametable.exBank[c] = (uint8_t)(c % 2);
        }
        nes::addNtLayer(s, 1, "L");
        auto& stamps = nes::layerContent(s.nametable, 0).stamps;
        for (int i = 0; i < 8; ++i) stamps.push_back(tileStamp(8 * i, 0, 10 + i, 1, 1, 1));
        stamps.push_back(tileStamp(3, 50, 200, 0, 2, 2));
        if (mmc5) stamps.push_back(tileStamp(64, 0, 256 + 5, 0, 1, 1));
        for (int bank : {0, 5, -2}) {
            s.bgBank = bank;
            const nes::LayerOut out = nes::layerOutput(s, s.nametable, bank, 0, s.curScreen);
            const nes::BakeResult a = nes::bakePreview(s, 0, nullptr, &out), b = nes::bakePreview(s, 0, nullptr);
            EXPECT_EQ(a.ok, b.ok);
            EXPECT_EQ(a.newTiles, b.newTiles) << "bank " << bank;
            EXPECT_EQ(a.reusedTiles, b.reusedTiles) << "bank " << bank;
            EXPECT_EQ(a.freeAfter, b.freeAfter) << "bank " << bank;
            EXPECT_EQ(a.cells, b.cells) << "bank " << bank;
        }
    }
}

}  // namespace

// After each kind of CHR change the versions mark exactly the tiles whose composite pixels
// changed since the last look: through recomposite (one tile, several, one that stays the
// same, more than the kept history), a write to the composite itself and an older copy of the
// CHR put back, as an undo does.
TEST(TileVersions, MarkExactlyTheTilesThatChangedHoweverTheyChanged) {
    nes::Chr chr;
    chr.setBanks(4);
    for (int t = 0; t < 1024; t += 3) chr.layers[0].tiles[(size_t)t].pixels[t % 64] = 1 + t % 3;
    chr.recompositeAll();
    nes::TileVersions versions;
    versions.update(chr);
    std::vector<nes::Tile> last(chr.composite.get());
    const auto draw = [&](int t, int p, int v) {
        chr.layers[0].tiles[(size_t)t].pixels[p] = (uint8_t)v;
        chr.recomposite(t);
    };
    const nes::Chr older = chr;
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"one tile", [&] { draw(5, 0, 2); }},
        {"two tiles in two banks", [&] { draw(7, 9, 3), draw(700, 1, 1); }},
        {"a tile drawn with what it had", [&] { draw(5, 0, 2); }},
        {"a tile changed and changed back", [&] { draw(8, 4, 2), draw(8, 4, 0), draw(40, 4, 1); }},
        {"more tiles than the history keeps", [&] {
             for (int i = 0; i < 150; ++i) draw(i * 5 % 1024, i % 64, 1 + i % 3);
         }},
        {"a tile, then the composite written directly", [&] {
             draw(12, 3, 1);
             chr.composite[33].pixels[2] ^= 3;
         }},
        {"an older copy put back", [&] { chr = older; }},
        {"a tile after that", [&] { draw(1000, 63, 3); }},
    };
    for (const auto& [what, change] : changes) {
        change();
        const uint64_t clock = versions.update(chr);
        const std::vector<nes::Tile>& now = chr.composite.get();
        ASSERT_EQ(now.size(), last.size());
        for (size_t t = 0; t < now.size(); ++t) {
            EXPECT_EQ(versions.of((int)t) == clock, !(now[t] == last[t])) << what << ": tile " << t;
            EXPECT_EQ(versions.blank[t] != 0, now[t].empty()) << what << ": tile " << t;
        }
        last = now;
    }
}
