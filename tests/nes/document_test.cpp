// The document state, its accessors and the undo history.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/project.h"
#include "nes/mmc5.h"

using namespace nes;

namespace {

const uint8_t kDefaultColors[32] = {0x0F, 0x00, 0x10, 0x30, 0x0F, 0x01, 0x21, 0x31,
                                    0x0F, 0x06, 0x16, 0x26, 0x0F, 0x09, 0x19, 0x29,
                                    0x0F, 0x00, 0x10, 0x30, 0x0F, 0x01, 0x21, 0x31,
                                    0x0F, 0x06, 0x16, 0x26, 0x0F, 0x09, 0x19, 0x29};

// A nametable told apart by its first tile byte.
Nametable tagged(uint8_t tag) {
    Nametable n;
    n.tiles[0] = tag;
    return n;
}

// Paints one pixel of the active layer and recomposites, as the canvas does.
void paint(DocState& s, int tile, uint8_t colour) {
    s.chr.layers[s.chr.activeLayer].tiles[tile].pixels[0] = colour;
    s.chr.recomposite(tile);
}

}  // namespace

// --- A new document.

TEST(DocState, NewDocumentDefaults) {
    DocState s;
    EXPECT_EQ(s.chr.banks, 2);
    EXPECT_EQ(s.chr.tileCount, 512);
    ASSERT_EQ(s.chr.layers.size(), 1u);
    EXPECT_EQ(s.chr.layers[0].name, "Layer 1");
    EXPECT_EQ(s.chr.layers[0].visible, 1);
    EXPECT_EQ(s.chr.activeLayer, 0);
    EXPECT_EQ(s.chr.tileProps, std::vector<uint8_t>(512, 0));
    EXPECT_EQ(std::memcmp(s.palettes.colors, kDefaultColors, 32), 0);
    EXPECT_EQ(s.nametable.soundIndex, -1);
    EXPECT_EQ(s.nametable.paletteSetIndex, -1);
    EXPECT_EQ(s.bgBank, 0);
    EXPECT_EQ(s.spriteHw.tall, 0);
    EXPECT_EQ(s.spriteHw.bank, 1);
    EXPECT_EQ(s.spriteHw.firstTile, 0);
    EXPECT_EQ(s.textMap.bank, 0);
    EXPECT_EQ(s.textMap.layout, 0u);
    EXPECT_EQ(s.textMap.baseTile, 32u);
    EXPECT_EQ(s.textMap.spaceTile, 0);
    EXPECT_EQ(s.textMap.foldCase, 1);
    for (int16_t o : s.textMap.overrides) EXPECT_EQ(o, -1);
    const char* props[8] = {"Solid", "Platform", "Ladder", "Hazard", "Water", "Item", "Door", "Special"};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s.tilePropNames[i], props[i]);
    EXPECT_EQ(s.metatileSize, 2);
    EXPECT_EQ(s.mapWidth, 1);
    EXPECT_EQ(s.mapHeight, 1);
    EXPECT_EQ(s.curScreen, 0);
    EXPECT_EQ(s.curScreenItem, 0);
    EXPECT_EQ(s.curPaletteSet, 0);
    EXPECT_EQ(s.ppuMask, 0);
    EXPECT_EQ(s.mmc5, 0);
    EXPECT_EQ(s.templateId, "platformer");
    EXPECT_FLOAT_EQ(s.topBandSpeed, 1.0f);
    EXPECT_TRUE(s.sprites.empty() && s.metatiles.empty() && s.screens.empty() &&
                s.chrAnims.empty() && s.terrainSets.empty() && s.screenItems.empty() &&
                s.paletteSets.empty() && s.gameObjects.empty() && s.colorCycles.empty() &&
                s.palSwapAnims.empty() && s.bossSetups.empty() && s.ntLayerDefs.empty() &&
                s.ntObjTypes.empty() && s.particleEffects.empty() && s.soundDefs.empty() &&
                s.gameStates.empty() && s.frameSounds.empty() && s.huds.empty() &&
                s.hudBoxStyles.empty() && s.templateOptions.empty() && s.musicFile.empty() &&
                s.sfxFile.empty() && s.scrollSplits.empty());
    for (const DocState::RefImage& r : s.refImages) {
        EXPECT_TRUE(r.path.empty());
        EXPECT_EQ(r.visible, 1);
        EXPECT_EQ(r.smooth, 1);
        EXPECT_EQ(r.underArt + r.gray + r.locked + r.flipH + r.flipV + r.placed, 0);
        EXPECT_FLOAT_EQ(r.centerX, 0);
        EXPECT_FLOAT_EQ(r.centerY, 0);
        EXPECT_FLOAT_EQ(r.scale, 1.0f);
        EXPECT_FLOAT_EQ(r.rotation, 0);
        EXPECT_FLOAT_EQ(r.opacity, 0.5f);
    }
}

// The records other subsystems start new items from.
TEST(DocState, RecordDefaults) {
    BossSetup boss;
    EXPECT_EQ(boss.reserve, 8);
    EXPECT_EQ(boss.flicker, 1);
    EXPECT_EQ(boss.originX, 128);
    EXPECT_EQ(boss.originY, 200);
    EXPECT_EQ(boss.durations, std::vector<int>{8});
    EXPECT_EQ(boss.curAnim, 0);
    BossAnim anim;
    EXPECT_EQ(anim.durations, std::vector<int>{8});
    EXPECT_EQ(anim.loop, 1);
    EXPECT_EQ(BossPart().period, 16);
    EXPECT_EQ(BossMotion().period, 16);

    ParticleEffect fx;
    EXPECT_EQ(fx.name, "Effect");
    EXPECT_EQ(fx.w * 1000 + fx.h, 32032);
    EXPECT_EQ(fx.frames, 16);
    EXPECT_EQ(fx.ticksPerFrame, 4);
    EXPECT_EQ(fx.seed, 1u);
    EXPECT_EQ(fx.loop, 1);
    ParticleEmitter em;
    EXPECT_EQ(em.name, "Emitter");
    EXPECT_EQ(em.burstCount, 24);
    EXPECT_EQ(em.lifeMax, 40);
    EXPECT_FLOAT_EQ(em.spread, 360);
    EXPECT_EQ(em.colors, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(ParticleForce().affects, 0xFFFFFFFFu);
    EXPECT_EQ(ParticleShape().pixels.size(), 36u);

    Hud hud;
    EXPECT_EQ(hud.rows, 4);
    EXPECT_EQ(hud.split, 1);
    HudElem part;
    EXPECT_EQ(part.half, -1);
    EXPECT_EQ(part.digits, 5);
    EXPECT_TRUE(part.fill && part.zeros);
    EXPECT_EQ(HudBoxStyle().name, "Box");

    TerrainSet t;
    EXPECT_EQ(t.slots[15], -1);
    EXPECT_EQ(t.slopeFills[3], -1);
    EXPECT_EQ(t.edgeConnects, 1);
    NtLayerDef def;
    EXPECT_EQ(def.visible, 1);
    EXPECT_FLOAT_EQ(def.opacity, 0.8f);
    NtObjType type;
    EXPECT_EQ(type.sprite, -1);
    EXPECT_EQ(type.gameObject, -1);
    EXPECT_EQ(ChrAnim().frameLimit, 8);
    EXPECT_EQ(ChrAnim().regionSize, 64);

    GameObject obj;
    EXPECT_EQ(obj.dirCount, 2);
    EXPECT_EQ(obj.kind, 1);
    EXPECT_EQ(obj.drop, -1);
    EXPECT_EQ(obj.bodyY, -16);
    EXPECT_EQ(ObjectAction().stateFlags, 6);

    ScreenItem item;
    EXPECT_EQ(item.mapWidth * item.mapHeight, 1);
    EXPECT_EQ(item.paletteSetIndex, -1);
    EXPECT_EQ(item.role, 0);
}

TEST(DocState, CopiesShareNothing) {
    DocState a;
    a.sprites.push_back(Sprite::make("Hero", 8, 8));
    a.screenItems.emplace_back();
    DocState b = a;
    paint(b, 0, 3);
    b.sprites[0].frames[0].pixels[0][0] = 2;
    b.screenItems[0].nametable.tiles[5] = 9;
    EXPECT_EQ(a.chr.composite[0].pixels[0], 0);
    EXPECT_EQ(a.sprites[0].frames[0].pixels[0][0], 0);
    EXPECT_EQ(a.screenItems[0].nametable.tiles[5], 0);
}

// --- Accessors.

TEST(Accessors, NewDocument) {
    DocState s;
    EXPECT_EQ(screenCount(s), 1);
    EXPECT_EQ(&screenAt(s, 0), &s.nametable);
    EXPECT_EQ(&screenAt(s, 5), &s.nametable);
    EXPECT_EQ(&screenAt(s, -1), &s.nametable);
    EXPECT_EQ(&paletteSetAt(s, 3), &s.palettes);
    EXPECT_EQ(itemPalSet(s, 0), -1);
    EXPECT_EQ(screenPalSet(s, 0, 0), -1);
    EXPECT_EQ(resolvedPalSet(s, 0, 0), 0);
    int w = 0, h = 0, bank = -1;
    itemInfo(s, 3, w, h, bank);
    EXPECT_EQ(w * 100 + h * 10 + bank, 110);
}

TEST(Accessors, ScreenCountOfBadSizes) {
    struct Case { int w, h, count; };
    for (Case c : {Case{0, 5, 1}, Case{-2, 3, 1}, Case{-2, -3, 6}, Case{3, 2, 6}, Case{1, 0, 1}}) {
        DocState s;
        s.mapWidth = c.w;
        s.mapHeight = c.h;
        EXPECT_EQ(screenCount(s), c.count) << c.w << "x" << c.h;
    }
}

TEST(Accessors, ScreenAtPicksTheLiveCopyForTheCurrentScreen) {
    DocState s;
    s.mapWidth = 2;
    s.screens = {tagged(10), tagged(11)};
    s.curScreen = 1;
    EXPECT_EQ(&screenAt(s, 0), &s.screens[0]);
    EXPECT_EQ(&screenAt(s, 1), &s.nametable);  // the stored slot 1 is stale
    EXPECT_EQ(&screenAt(s, 2), &s.nametable);
}

TEST(Accessors, ItemScreenAndInfo) {
    DocState s;
    s.mapWidth = 2;
    s.screens = {tagged(1), tagged(2)};
    s.curScreen = 0;
    s.bgBank = 1;
    s.screenItems.resize(3);
    s.curScreenItem = 1;
    ScreenItem& single = s.screenItems[0];  // one-screen entry: its own nametable only
    single.nametable = tagged(20);
    single.bgBank = 7;
    ScreenItem& map = s.screenItems[2];
    map.mapWidth = 3;
    map.screens = {tagged(30), tagged(31), tagged(32)};
    map.curScreen = 1;
    map.nametable = tagged(40);

    // The current entry reads the document's own fields; screens are clamped to the map.
    EXPECT_EQ(&itemScreen(s, 1, 0), &s.nametable);
    EXPECT_EQ(&itemScreen(s, 1, 1), &s.screens[1]);
    EXPECT_EQ(&itemScreen(s, 1, 9), &s.screens[1]);
    EXPECT_EQ(&itemScreen(s, 1, -4), &s.nametable);
    for (int screen : {-1, 0, 5}) EXPECT_EQ(&itemScreen(s, 0, screen), &single.nametable);
    EXPECT_EQ(&itemScreen(s, 2, 0), &map.screens[0]);
    EXPECT_EQ(&itemScreen(s, 2, 1), &map.nametable);
    EXPECT_EQ(&itemScreen(s, 2, 7), &map.screens[2]);
    EXPECT_EQ(&itemScreen(s, 9, 0), &map.screens[0]);  // entry clamped to the last

    int w, h, bank;
    itemInfo(s, 1, w, h, bank);
    EXPECT_EQ(w * 100 + h * 10 + bank, 211);
    itemInfo(s, 0, w, h, bank);
    EXPECT_EQ(w * 100 + h * 10 + bank, 117);
    itemInfo(s, -3, w, h, bank);
    EXPECT_EQ(bank, 7);
}

TEST(Accessors, ForEachNametableVisitsEveryCopyInOrder) {
    DocState s;
    s.bgBank = 1;
    s.mapWidth = 2;
    s.screens = {tagged(2), tagged(3)};
    s.nametable = tagged(1);
    ScreenItem item;
    item.bgBank = 5;
    item.nametable = tagged(4);
    item.screens = {tagged(5), tagged(6), tagged(7)};
    s.screenItems.push_back(item);

    std::vector<int> tags, banks;
    forEachNametable(s, [&](Nametable& n, int bank) {
        tags.push_back(n.tiles[0]);
        banks.push_back(bank);
        n.tiles[1] = 99;
    });
    EXPECT_EQ(tags, (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(banks, (std::vector<int>{1, 1, 1, 5, 5, 5, 5}));
    EXPECT_EQ(s.screenItems[0].screens[2].tiles[1], 99);

    const DocState& cs = s;
    int count = 0;
    forEachNametable(cs, [&](const Nametable&, int) { ++count; });
    EXPECT_EQ(count, 7);
    forEachNametable(s, nullptr);  // an empty function visits nothing rather than crashing
}

TEST(Accessors, PaletteSets) {
    DocState s;
    s.paletteSets.resize(3);
    s.paletteSets[1].palettes.colors[1] = 0x21;
    s.paletteSets[2].palettes.colors[1] = 0x22;
    s.curPaletteSet = 1;
    EXPECT_EQ(&paletteSetAt(s, 1), &s.palettes);
    EXPECT_EQ(&paletteSetAt(s, 2), &s.paletteSets[2].palettes);
    EXPECT_EQ(&paletteSetAt(s, 8), &s.paletteSets[2].palettes);
    EXPECT_EQ(&paletteSetAt(s, -1), &s.paletteSets[0].palettes);
}

TEST(Accessors, PaletteSetLinks) {
    // With no palette sets, link 0 names the live palettes and 1 names nothing.
    DocState s;
    s.nametable.paletteSetIndex = 0;
    EXPECT_EQ(screenPalSet(s, 0, 0), 0);
    s.nametable.paletteSetIndex = 1;
    EXPECT_EQ(screenPalSet(s, 0, 0), -1);
    s.curPaletteSet = -3;
    EXPECT_EQ(resolvedPalSet(s, 0, 0), 0);

    // Current entry 0 on a 2x1 map: screen links first, then the entry's own link.
    DocState d;
    d.paletteSets.resize(4);
    d.curPaletteSet = 3;
    d.mapWidth = 2;
    d.screens = {tagged(0), tagged(0)};
    d.screens[0].paletteSetIndex = 2;  // stale slot of the current screen
    d.screens[1].paletteSetIndex = 9;  // not a valid set
    d.screenItems.resize(2);
    d.screenItems[0].paletteSetIndex = 1;
    d.screenItems[1].paletteSetIndex = 7;
    d.screenItems[1].nametable.paletteSetIndex = 0;
    struct Case { int item, screen, screenSet, itemSet, resolved; };
    for (Case c : {Case{0, 0, 1, 1, 1},     // live nametable has no link: the entry's
                   Case{0, 1, 1, 1, 1},     // invalid screen link falls through too
                   Case{0, 5, 1, 1, 1},     // screen out of the map: entry link
                   Case{1, 0, 0, -1, 0},    // other entry: its one screen's link
                   Case{4, 0, -1, -1, 3}})  // entry out of range: current set
    {
        EXPECT_EQ(screenPalSet(d, c.item, c.screen), c.screenSet) << c.item << "," << c.screen;
        EXPECT_EQ(itemPalSet(d, c.item), c.itemSet) << c.item;
        EXPECT_EQ(resolvedPalSet(d, c.item, c.screen), c.resolved) << c.item << "," << c.screen;
    }
    d.nametable.paletteSetIndex = 2;
    EXPECT_EQ(screenPalSet(d, 0, 0), 2);
}

TEST(Accessors, ObjectDirName) {
    struct Case { int count, dir; const char* name; };
    for (Case c : {Case{1, 3, "Any"}, Case{0, 0, "Any"}, Case{4, 9, "?"}, Case{2, -1, "?"},
                   Case{8, 7, "Down-left"}, Case{2, 1, "Left"}, Case{4, 3, "Down"}})
        EXPECT_STREQ(objectDirName(c.count, c.dir), c.name) << c.count << "," << c.dir;
}

// --- Map and MMC5 services.

TEST(Services, EnsureMap) {
    DocState s;
    ensureMap(s);
    EXPECT_TRUE(s.screens.empty());  // a 1x1 map keeps its empty list

    s.mapWidth = 40;
    s.mapHeight = -2;
    s.curScreen = 30;
    ensureMap(s);
    EXPECT_EQ(s.mapWidth, 16);
    EXPECT_EQ(s.mapHeight, 1);
    ASSERT_EQ(s.screens.size(), 16u);
    EXPECT_EQ(s.curScreen, 15);
    EXPECT_EQ(s.screens[3].soundIndex, -1);
    EXPECT_EQ(s.screens[3].paletteSetIndex, -1);

    s.screens[0].tiles[0] = 5;
    s.mapWidth = 1;
    ensureMap(s);
    ASSERT_EQ(s.screens.size(), 1u);  // 1x1 with a list: the list is cut, not emptied
    EXPECT_EQ(s.screens[0].tiles[0], 5);
    EXPECT_EQ(s.curScreen, 0);
}

TEST(Services, SyncMmc5Flags) {
    DocState s;
    s.bgBank = 3;
    s.nametable.attributes[1] = 2;  // area (1, 0): cells x 2-3, y 0-1
    s.mapWidth = 2;
    s.screens.resize(2);
    ScreenItem item;
    item.bgBank = 300;  // clamped into a byte
    s.screenItems.push_back(item);

    EXPECT_FALSE(syncMmc5Flags(s));
    s.mmc5 = 1;
    EXPECT_TRUE(syncMmc5Flags(s));
    int flagged = 0;
    forEachNametable(s, [&](Nametable& n, int) { flagged += n.mmc5; });
    EXPECT_EQ(flagged, 4);
    EXPECT_EQ(s.nametable.exBank[100], 3);
    EXPECT_EQ(s.nametable.exPalette[2], 2);
    EXPECT_EQ(s.nametable.exPalette[35], 2);  // x 3, y 1
    EXPECT_EQ(s.nametable.exPalette[4], 0);
    EXPECT_EQ(s.screenItems[0].nametable.exBank[0], 255);
    EXPECT_FALSE(syncMmc5Flags(s));

    // A screen made later joins the mode by itself; its neighbours are not refilled.
    s.nametable.exPalette[2] = 1;
    s.screens.emplace_back();
    EXPECT_TRUE(syncMmc5Flags(s));
    EXPECT_EQ(s.screens[2].mmc5, 1);
    EXPECT_EQ(s.nametable.exPalette[2], 1);

    s.mmc5 = 0;
    EXPECT_TRUE(syncMmc5Flags(s));
    EXPECT_EQ(s.nametable.mmc5, 0);
    EXPECT_EQ(s.nametable.exBank[100], 3);  // the bytes stay
}

// --- Undo history.

TEST(Undo, Labels) {
    struct Case { const char* context; int target; const char* label; };
    for (Case c : {Case{"Pencil", 0, "Pencil \xC2\xB7 Tiles"}, Case{"Pencil", 1, "Palette"},
                   Case{"", 2, "Nametable"}, Case{"Flip", 3, "Flip \xC2\xB7 Sprite"},
                   Case{"", 0, "Tiles"}, Case{"Paste", 2, "Paste \xC2\xB7 Nametable"}}) {
        Document d;
        d.editContext = c.context;
        d.beginEdit(EditTarget(c.target));
        ASSERT_EQ(d.undoLabels.size(), 1u);
        EXPECT_EQ(d.undoLabels.back(), c.label);
        EXPECT_EQ(d.editContext, c.context);
    }
}

TEST(Undo, UndoRedoRoundTrip) {
    Document d;
    d.editContext = "Pencil";
    d.beginEdit(EditTiles);
    paint(d.state, 0, 1);
    d.editContext = "Fill";
    d.beginEdit(EditTiles);
    paint(d.state, 0, 2);

    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.state.chr.composite[0].pixels[0], 1);
    EXPECT_EQ(d.undoLabels, std::deque<std::string>{"Pencil \xC2\xB7 Tiles"});
    EXPECT_EQ(d.redoLabels, std::deque<std::string>{"Fill \xC2\xB7 Tiles"});
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.state.chr.composite[0].pixels[0], 0);
    EXPECT_FALSE(d.undo());

    ASSERT_TRUE(d.redo());
    ASSERT_TRUE(d.redo());
    EXPECT_FALSE(d.redo());
    EXPECT_EQ(d.state.chr.composite[0].pixels[0], 2);
    EXPECT_EQ(d.undoLabels, (std::deque<std::string>{"Pencil \xC2\xB7 Tiles", "Fill \xC2\xB7 Tiles"}));
    EXPECT_TRUE(d.redoLabels.empty());
    EXPECT_EQ(d.undoStack.size(), 2u);

    // A new edit after an undo drops the redo branch.
    ASSERT_TRUE(d.undo());
    d.beginEdit(EditSprite);
    EXPECT_FALSE(d.redo());
    EXPECT_TRUE(d.redoStack.empty() && d.redoLabels.empty());
    EXPECT_EQ(d.undoStack.size(), d.undoLabels.size());
}

TEST(Undo, CountLimit) {
    Document d;
    for (int i = 0; i < 300; ++i) {
        d.editContext = "Step " + std::to_string(i);
        d.beginEdit(EditSprite);
        d.state.bgBank = i + 1;
    }
    EXPECT_EQ(d.undoStack.size(), 256u);
    EXPECT_EQ(d.undoLabels.size(), 256u);
    EXPECT_EQ(d.undoLabels.front(), "Step 44 \xC2\xB7 Sprite");  // the oldest 44 went
    EXPECT_EQ(d.undoStack.front().bgBank, 44);
    EXPECT_EQ(d.undoStack.back().bgBank, 299);
}

// beginEdit copies into the storage of states it drops anyway (the oldest when the history is
// full, an undone one when redo is cleared); the snapshot must still be an exact copy.
TEST(Undo, SnapshotsAreExactCopiesWhenStorageIsReused) {
    Document d;
    d.state.sprites.push_back(Sprite::make("Big", 64, 64));
    d.state.sprites.push_back(Sprite::make("Other", 8, 8));
    d.state.screens.resize(4);
    d.beginEdit(EditSprite);
    d.state.sprites.pop_back();
    d.state.sprites[0].resize(8, 8);
    d.state.screens.clear();
    paint(d.state, 2, 3);
    ASSERT_TRUE(d.undo());  // the redo list now holds the smaller state
    ASSERT_TRUE(d.redo());
    ASSERT_TRUE(d.undo());
    // Current: two sprites; redo: one sprite. The new snapshot takes the redo state's storage.
    d.beginEdit(EditTiles);
    const DocState& snap = d.undoStack.back();
    ASSERT_EQ(snap.sprites.size(), 2u);
    EXPECT_EQ(snap.sprites[0], d.state.sprites[0]);
    EXPECT_EQ(snap.screens.size(), 4u);
    EXPECT_EQ(snap.chr.composite, d.state.chr.composite);

    // A full history: the oldest state's storage becomes the newest snapshot.
    for (int i = 0; i < 260; ++i) {
        d.beginEdit(EditSprite);
        d.state.sprites.resize(i % 3);
        d.state.bgBank = i;
    }
    EXPECT_EQ(d.undoStack.size(), 256u);
    EXPECT_EQ(d.undoStack.back().sprites.size(), 258u % 3);
    EXPECT_EQ(d.undoStack.back().bgBank, 258);
    EXPECT_EQ(d.undoStack.front().bgBank, 3);  // 261 snapshots, the oldest 5 gone
}

// Snapshots share the big pixel pieces (CHR layers, the composite, sprite frames) with the live
// state until one side writes. Every kind of write after a snapshot must leave the history as it
// was: stepping back and forth through a series of such edits gives each state exactly again,
// judged by the whole project file each state encodes to.
TEST(Undo, WritesToSharedPiecesNeverReachTheHistory) {
    Document d;
    d.state.chr.reset(4);
    d.state.chr.addLayer("Top");
    paint(d.state, 5, 2);
    d.state.sprites.push_back(Sprite::make("Hero", 16, 16));
    d.state.sprites[0].addFrame(0, true);
    d.state.sprites[0].frames[1].pixels[0][3] = 1;

    const std::vector<std::function<void(DocState&)>> edits = {
        [](DocState& s) { paint(s, 5, 3); },
        [](DocState& s) { s.chr.flipH(5); },
        [](DocState& s) {
            s.chr.activeLayer = 0;
            paint(s, 700, 1);
        },
        [](DocState& s) { s.sprites[0].frames[1].pixels[0][3] = 2; },
        [](DocState& s) {
            for (std::vector<uint8_t>& buf : s.sprites[0].frames[0].pixels) std::fill(buf.begin(), buf.end(), 3);
        },
        [](DocState& s) { s.sprites[0].resize(24, 8); },
        [](DocState& s) { s.sprites[0].addLayer("Detail", 1, 0); },
        [](DocState& s) { s.chr.swapTiles(5, 700); },
        [](DocState& s) { s.chr.mergeDown(1); },
        [](DocState& s) { s.chr.setBanks(2); },
    };
    std::vector<std::vector<unsigned char>> states = {encodeProject(d.state)};
    for (const auto& edit : edits) {
        d.beginEdit(EditTiles);
        edit(d.state);
        ++d.revision;
        states.push_back(encodeProject(d.state));
        ASSERT_NE(states.back(), states[states.size() - 2]) << "each edit changes something";
    }
    for (size_t i = states.size() - 1; i-- > 0;) {
        ASSERT_TRUE(d.undo());
        EXPECT_EQ(encodeProject(d.state), states[i]) << "undo to state " << i;
    }
    for (size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(d.redo());
        EXPECT_EQ(encodeProject(d.state), states[i]) << "redo to state " << i;
    }
    // Writing after an undo, and undoing that write, still restores exactly.
    ASSERT_TRUE(d.undo());
    d.beginEdit(EditTiles);
    paint(d.state, 9, 1);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(encodeProject(d.state), states[states.size() - 2]);

    // What an edit does not write stays one buffer between the snapshot and the live state.
    d.beginEdit(EditTiles);
    d.state.chr.activeLayer = 0;
    paint(d.state, 1, 2);
    const DocState& snap = d.undoStack.back();
    EXPECT_FALSE(snap.chr.layers[0].tiles.shared());
    EXPECT_FALSE(snap.chr.composite.shared());
    for (size_t i = 1; i < snap.chr.layers.size(); ++i) EXPECT_TRUE(snap.chr.layers[i].tiles.shared()) << i;
    for (const SpriteFrame& f : snap.sprites[0].frames) EXPECT_TRUE(f.pixels.shared());
    // A copy (a checkpoint) written to leaves the live state alone, and the other way round.
    DocState copy = d.state;
    const DocState& live = d.state;
    const uint8_t was = live.sprites[0].frames[0].pixels[0][0];
    paint(copy, 2, 3);
    copy.sprites[0].frames[0].pixels[0][0] = uint8_t(was ^ 1);
    EXPECT_EQ(live.chr.composite[2].pixels[0], 0);
    EXPECT_EQ(live.sprites[0].frames[0].pixels[0][0], was);
    paint(d.state, 3, 1);
    EXPECT_EQ(copy.chr.composite[3].pixels[0], 0);
}

// Chr::byteSize is a product of counts, so a state can claim a huge size without holding it;
// only the counts are inflated here, never touched as pixel data.
TEST(Undo, ByteLimit) {
    const size_t perState = Document::stateBytes(DocState());
    EXPECT_EQ(perState, (size_t)2 * 2 * 256 * 64 + 3192);

    // Each state claims about 70 MiB: only two fit under 192 MiB.
    Document d;
    d.state.chr.banks = 2200;  // (1 layer + 1) * 2200 * 16384 bytes
    for (int i = 0; i < 5; ++i) {
        d.state.bgBank = i;
        d.beginEdit(EditSprite);
    }
    EXPECT_EQ(d.undoStack.size(), 2u);
    EXPECT_EQ(d.undoLabels.size(), 2u);
    EXPECT_EQ(d.undoStack.back().bgBank, 4);

    // One state over the whole budget still stays as the one undo step.
    Document big;
    big.state.chr.banks = 7000;  // ~218 MiB
    big.beginEdit(EditSprite);
    big.beginEdit(EditSprite);
    EXPECT_EQ(big.undoStack.size(), 1u);
    EXPECT_EQ(big.undoLabels.size(), 1u);

    // The estimate counts sprites, map screens, metatiles and screens-list entries.
    DocState s;
    s.sprites.push_back(Sprite::make("A", 16, 8));
    s.screens.resize(3);
    s.metatiles.resize(5);
    ScreenItem item;
    item.screens.resize(2);
    s.screenItems.push_back(item);
    EXPECT_EQ(Document::stateBytes(s),
              perState + (16 * 8 + 256) + 3 * 3160 + 5 * 20 + 3264 + 2 * 3160);
}

TEST(Undo, ReferencePicturesAndTheDisplayMaskGoWithTheirOwnSteps) {
    // The project holds them, so each change is a step: a later edit and its undo can't hide one
    // under a saved state's number.
    Document d;
    d.beginEdit(EditProject);
    d.state.refImages[1].path = "trace.png";
    d.state.refImages[1].opacity = 0.25f;
    d.beginEdit(EditProject);
    d.state.ppuMask = 0x01;
    d.beginEdit(EditTiles);
    paint(d.state, 3, 1);
    ASSERT_TRUE(d.undo());  // the tile edit only
    EXPECT_EQ(d.state.chr.composite[3].pixels[0], 0);
    EXPECT_EQ(d.state.refImages[1].path, "trace.png");
    EXPECT_EQ(d.state.ppuMask, 0x01);
    ASSERT_TRUE(d.undo());  // the mask's step
    EXPECT_EQ(d.state.ppuMask, 0);
    EXPECT_EQ(d.state.refImages[1].path, "trace.png");
    ASSERT_TRUE(d.undo());  // the picture's step
    EXPECT_TRUE(d.state.refImages[1].path.empty());
    ASSERT_TRUE(d.redo());
    ASSERT_TRUE(d.redo());
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(d.state.chr.composite[3].pixels[0], 1);
    EXPECT_EQ(d.state.refImages[1].path, "trace.png");
    EXPECT_FLOAT_EQ(d.state.refImages[1].opacity, 0.25f);
    EXPECT_EQ(d.state.ppuMask, 0x01);
}

TEST(Undo, PalettePreviewNeverEntersTheHistory) {
    Document d;
    Palettes truth = d.state.palettes;
    Palettes backup = truth;

    // Preview running while an edit begins: the snapshot holds the true colours.
    d.state.palettes.colors[5] = 0x2A;
    d.previewBackup = &backup;
    d.beginEdit(EditSprite);
    EXPECT_EQ(d.previewBackup, nullptr);
    EXPECT_EQ(d.undoStack.back().palettes, truth);
    EXPECT_EQ(d.state.palettes, truth);

    // Preview running while undoing: the true colours go into the redo state.
    d.state.palettes.colors[6] = 0x2B;
    d.previewBackup = &backup;
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.previewBackup, nullptr);
    EXPECT_EQ(d.redoStack.back().palettes, truth);
    EXPECT_EQ(d.palDirty, 0);  // preview colours are not a change
}

TEST(Undo, DirtyFlags) {
    struct Case { int target; uint8_t chr, pal, nam; };
    for (Case c : {Case{0, 1, 0, 0}, Case{1, 0, 1, 0}, Case{2, 0, 0, 1}, Case{3, 0, 0, 0}}) {
        Document d;
        d.beginEdit(EditTarget(c.target));
        EXPECT_EQ(d.projectDirty, 1) << c.target;
        EXPECT_EQ(d.chrDirty, c.chr) << c.target;
        EXPECT_EQ(d.palDirty, c.pal) << c.target;
        EXPECT_EQ(d.namDirty, c.nam) << c.target;
    }

    // Undoing a tile edit marks the CHR changed again after it was saved in between.
    Document d;
    d.beginEdit(EditTiles);
    paint(d.state, 7, 2);
    d.fileMatches(FileChr, "a.chr");  // as a save does
    d.fileMatches(FileProject, "a.pxp");
    EXPECT_EQ(d.chrDirty + d.projectDirty, 0);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.chrDirty, 1);
    EXPECT_EQ(d.projectDirty, 1);
    EXPECT_EQ(d.palDirty + d.namDirty, 0);
}

// Undo and redo back to the state a file was read or saved from make that file clean again, as
// long as nothing wrote the file since; a file written since from another state stays unsaved.
TEST(Undo, SavedStateComesBackCleanUnlessTheFileWasWrittenSince) {
    Document d;
    d.fileMatches(FileChr, "a.chr");
    d.beginEdit(EditTiles);
    paint(d.state, 1, 1);
    d.beginEdit(EditTiles);
    paint(d.state, 2, 1);
    d.fileMatches(FileChr, "a.chr");  // saved after the second stroke
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.chrDirty, 1);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.chrDirty, 1);  // the state it was read from, but the file has been written since
    ASSERT_TRUE(d.redo());
    ASSERT_TRUE(d.redo());
    EXPECT_EQ(d.chrDirty, 0);  // the state the file holds
    // A new document: back at its start, nothing is changed.
    d.reset();
    d.beginEdit(EditPalette);
    d.beginEdit(EditNametable);
    ASSERT_TRUE(d.undo());
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.chrDirty + d.palDirty + d.namDirty + d.projectDirty, 0);

    // A whole-document replacement saved over the file the replaced document came from: undoing
    // it brings the old document back unsaved, redoing it brings the saved one back clean.
    Document e;
    e.fileMatches(FileProject, "game.pxp");
    const uint64_t before = e.identity;
    e.beginReplace();
    e.projectPath.clear();
    EXPECT_NE(e.identity, before);
    e.fileMatches(FileProject, "game.pxp");
    ASSERT_TRUE(e.undo());
    EXPECT_EQ(e.identity, before);
    EXPECT_EQ(e.projectPath, "game.pxp");
    EXPECT_EQ(e.projectDirty, 1);
    ASSERT_TRUE(e.redo());
    EXPECT_NE(e.identity, before);
    EXPECT_EQ(e.projectDirty, 0);
}

TEST(Undo, MarkDiffLooksAtWhatFilesHold) {
    struct Case { const char* what; void (*change)(DocState&); uint8_t chr, pal, nam; };
    const Case cases[] = {
        {"hidden layer pixel", [](DocState& s) {
             s.chr.addLayer("Top");
             s.chr.layers[1].visible = 0;
             s.chr.layers[1].tiles[0].pixels[0] = 3;
         }, 0, 0, 0},
        {"composite pixel", [](DocState& s) { paint(s, 511, 1); }, 1, 0, 0},
        {"tile count", [](DocState& s) { s.chr.tileCount = 5; }, 1, 0, 0},
        {"palette", [](DocState& s) { s.palettes.set(6, 2, 0x11); }, 0, 1, 0},
        {"attribute", [](DocState& s) { s.nametable.attributes[239] = 3; }, 0, 0, 1},
        // The nametable file holds tiles and attributes: the layers' items and the screen's music
        // are the project's alone.
        {"layer content", [](DocState& s) { s.nametable.layerContents.resize(1); }, 0, 0, 0},
        {"sound link", [](DocState& s) { s.nametable.soundIndex = 0; }, 0, 0, 0},
        {"stored map screen", [](DocState& s) { s.screens.resize(2); }, 0, 0, 0},
        {"sprites", [](DocState& s) { s.sprites.push_back(Sprite::make("S", 8, 8)); }, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Document d;
        DocState b = d.state;
        c.change(b);
        d.markDiff(d.state, b);
        EXPECT_EQ(d.projectDirty, 1) << c.what;
        EXPECT_EQ(d.chrDirty, c.chr) << c.what;
        EXPECT_EQ(d.palDirty, c.pal) << c.what;
        EXPECT_EQ(d.namDirty, c.nam) << c.what;
    }
    // Flags are only ever set: equal states leave a set flag set.
    Document d;
    d.palDirty = 1;
    d.markDiff(d.state, d.state);
    EXPECT_EQ(d.palDirty, 1);
}

TEST(Undo, Revision) {
    Document d;
    EXPECT_EQ(d.revision, 1);
    d.beginEdit(EditTiles);
    EXPECT_EQ(d.revision, 1);  // the editing code raises it after its change
    EXPECT_FALSE(d.redo());
    EXPECT_EQ(d.revision, 1);
    d.undo();
    EXPECT_EQ(d.revision, 2);
    d.redo();
    EXPECT_EQ(d.revision, 3);
    d.reset();
    EXPECT_EQ(d.revision, 4);
}

TEST(Undo, Reset) {
    Document d;
    d.editContext = "Pencil";
    d.chrPath = "a.chr";
    d.palPath = "a.pal";
    d.namPath = "a.nam";
    d.projectPath = "a.pxp";
    d.beginEdit(EditTiles);
    d.beginEdit(EditPalette);
    d.beginEdit(EditNametable);
    d.undo();
    d.state.sprites.push_back(Sprite::make("S", 8, 8));
    Palettes backup;
    d.previewBackup = &backup;
    d.reset();
    EXPECT_FALSE(d.undo());
    EXPECT_FALSE(d.redo());
    EXPECT_TRUE(d.undoLabels.empty() && d.redoLabels.empty());
    EXPECT_EQ(d.chrDirty + d.palDirty + d.namDirty + d.projectDirty, 0);
    EXPECT_TRUE(d.chrPath.empty() && d.palPath.empty() && d.namPath.empty() && d.projectPath.empty());
    EXPECT_TRUE(d.state.sprites.empty());
    EXPECT_EQ(d.previewBackup, nullptr);
    EXPECT_EQ(d.editContext, "Pencil");
}
