// The screens list, the map of screens and the palette sets: live copies kept in step with the
// stored ones, links that follow deleted and moved sets, and map growth within 16 x 16 screens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "nes/docrefs.h"
#include "nes/document.h"

using namespace nes;

namespace {

// A nametable told apart by its first tile byte.
Nametable tagged(uint8_t tag) {
    Nametable n;
    n.tiles[0] = tag;
    return n;
}

// Colours told apart by their first non-universal byte.
Palettes colours(uint8_t tag) {
    Palettes p;
    p.colors[1] = tag;
    return p;
}

// A map of w x h screens, screen i tagged i + 1, with screen `cur` live.
DocState mapOf(int w, int h, int cur) {
    DocState s;
    s.mapWidth = w;
    s.mapHeight = h;
    for (int i = 0; i < w * h; ++i) s.screens.push_back(tagged((uint8_t)(i + 1)));
    s.curScreen = cur;
    s.nametable = s.screens[(size_t)cur];
    return s;
}

// The tag of every map screen in index order, the live one read through the accessor.
std::vector<int> tags(const DocState& s) {
    std::vector<int> out;
    for (int i = 0; i < screenCount(s); ++i) out.push_back(screenAt(s, i).tiles[0]);
    return out;
}

// Three sets tagged 10, 11, 12, set 0 current.
DocState threeSets() {
    DocState s;
    s.palettes = colours(10);
    s.paletteSets = {{"A", colours(10)}, {"B", colours(11)}, {"C", colours(12)}};
    s.curPaletteSet = 0;
    return s;
}

std::vector<std::string> setNames(const DocState& s) {
    std::vector<std::string> out;
    for (const PaletteSet& p : s.paletteSets) out.push_back(p.name);
    return out;
}

}  // namespace

// --- Palette sets.

TEST(PaletteSets, FreshDocumentAndTheLiveCopy) {
    DocState s;
    s.palettes = colours(0x21);
    // An empty list is one set whose colours are the live ones.
    EXPECT_EQ(paletteSetAt(s, 0), colours(0x21));
    switchPaletteSet(s, 0);
    ASSERT_EQ(s.paletteSets.size(), 1u);
    EXPECT_EQ(s.paletteSets[0].name, "Palette 1");
    EXPECT_EQ(s.palettes, colours(0x21));  // live data untouched

    EXPECT_EQ(addPaletteSet(s, "", false, nullptr), 1);
    EXPECT_EQ(s.palettes, Palettes());  // default colours are live now
    EXPECT_EQ(s.paletteSets[1].name, "Palette 2");
    s.palettes.colors[2] = 0x16;  // an edit of the live set 1
    switchPaletteSet(s, 0);
    EXPECT_EQ(s.palettes, colours(0x21));
    EXPECT_EQ(s.paletteSets[1].palettes.colors[2], 0x16);  // stored on the way out
    switchPaletteSet(s, 7);  // out of range: nothing
    EXPECT_EQ(s.curPaletteSet, 0);
}

TEST(PaletteSets, NewNamesAreUnique) {
    DocState s = threeSets();
    s.paletteSets[1].name = "A copy";
    EXPECT_EQ(addPaletteSet(s, "", true, nullptr), 1);
    EXPECT_EQ(s.paletteSets[1].name, "A copy 2");
    s.curPaletteSet = 0;
    s.palettes = s.paletteSets[0].palettes;
    const Palettes given = colours(0x2A);
    addPaletteSet(s, "", true, &given);  // a copy by name even with colours given
    EXPECT_EQ(s.paletteSets[1].name, "A copy 3");
    EXPECT_EQ(s.palettes, given);
    addPaletteSet(s, "C", false, nullptr);
    EXPECT_EQ(s.paletteSets[2].name, "C 2");
    addPaletteSet(s, "", false, nullptr);
    EXPECT_EQ(s.paletteSets[3].name, "Palette 7");
    EXPECT_EQ(s.curPaletteSet, 3);
}

TEST(PaletteSets, DeleteRelinksEveryLink) {
    DocState s = threeSets();
    s.mapWidth = 2;
    s.screens = {tagged(0), tagged(0)};
    s.nametable.paletteSetIndex = 1;
    s.screens[1].paletteSetIndex = 2;
    s.screenItems.resize(2);
    s.screenItems[0].paletteSetIndex = 0;
    s.screenItems[1].paletteSetIndex = 2;
    s.screenItems[1].nametable.paletteSetIndex = 1;
    s.screenItems[1].screens = {tagged(0)};
    s.screenItems[1].screens[0].paletteSetIndex = 2;
    s.palSwapAnims.resize(1);
    s.palSwapAnims[0].steps = {{0, 4}, {1, 4}, {2, 4}};

    ASSERT_TRUE(deletePaletteSet(s, 1));
    EXPECT_EQ(setNames(s), (std::vector<std::string>{"A", "C"}));
    EXPECT_EQ(s.nametable.paletteSetIndex, -1);
    EXPECT_EQ(s.screens[1].paletteSetIndex, 1);
    EXPECT_EQ(s.screenItems[0].paletteSetIndex, 0);
    EXPECT_EQ(s.screenItems[1].paletteSetIndex, 1);
    EXPECT_EQ(s.screenItems[1].nametable.paletteSetIndex, -1);
    EXPECT_EQ(s.screenItems[1].screens[0].paletteSetIndex, 1);
    // Swap steps name sets by index too: the step that showed C still shows C.
    ASSERT_EQ(s.palSwapAnims[0].steps.size(), 3u);
    EXPECT_EQ(s.palSwapAnims[0].steps[0].paletteSet, 0);
    EXPECT_EQ(s.palSwapAnims[0].steps[1].paletteSet, -1);
    EXPECT_EQ(s.palSwapAnims[0].steps[2].paletteSet, 1);

    EXPECT_FALSE(deletePaletteSet(s, 2));
    ASSERT_TRUE(deletePaletteSet(s, 0));
    EXPECT_FALSE(deletePaletteSet(s, 0));  // the last set stays
}

TEST(PaletteSets, DeleteCurrentDropsItsLiveColours) {
    DocState s = threeSets();
    s.curPaletteSet = 2;
    s.palettes = colours(0x30);  // unsaved edits of C
    ASSERT_TRUE(deletePaletteSet(s, 2));
    EXPECT_EQ(s.curPaletteSet, 1);  // the new last set
    EXPECT_EQ(s.palettes, colours(11));

    s = threeSets();
    s.curPaletteSet = 2;
    s.palettes = colours(0x30);
    ASSERT_TRUE(deletePaletteSet(s, 0));  // another set: the live edits are kept
    EXPECT_EQ(s.curPaletteSet, 1);
    EXPECT_EQ(s.palettes, colours(0x30));
    EXPECT_EQ(s.paletteSets[1].palettes, colours(0x30));
}

TEST(PaletteSets, MoveRelinksAndKeepsTheCurrentSet) {
    DocState s = threeSets();
    s.palettes = colours(0x3A);  // live edits of A
    s.screenItems.resize(3);
    for (int i = 0; i < 3; ++i) s.screenItems[(size_t)i].paletteSetIndex = i;
    s.palSwapAnims.resize(1);
    s.palSwapAnims[0].steps = {{0, 1}, {1, 1}, {2, 1}};
    movePaletteSet(s, 0, 2);
    EXPECT_EQ(setNames(s), (std::vector<std::string>{"B", "C", "A"}));
    EXPECT_EQ(s.curPaletteSet, 2);
    EXPECT_EQ(s.palettes, colours(0x3A));
    EXPECT_EQ(s.paletteSets[2].palettes, colours(0x3A));
    const int expected[3] = {2, 0, 1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.screenItems[(size_t)i].paletteSetIndex, expected[i]) << i;
        EXPECT_EQ(s.palSwapAnims[0].steps[(size_t)i].paletteSet, expected[i]) << i;
    }

    movePaletteSet(s, 1, 5);  // out of range: nothing
    movePaletteSet(s, 1, 1);
    EXPECT_EQ(setNames(s), (std::vector<std::string>{"B", "C", "A"}));
    movePaletteSet(s, 2, 0);  // and back
    EXPECT_EQ(setNames(s), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(s.curPaletteSet, 0);
    EXPECT_EQ(s.screenItems[2].paletteSetIndex, 2);
}

// --- The map.

TEST(Map, OneScreenMapAndResize) {
    DocState s;
    s.nametable = tagged(7);
    ensureMap(s);
    switchScreen(s, 0);
    switchScreen(s, 1);
    EXPECT_TRUE(s.screens.empty());
    EXPECT_EQ(s.nametable.tiles[0], 7);

    resizeMap(s, 2, 1);
    EXPECT_EQ(tags(s), (std::vector<int>{7, 0}));
    ASSERT_EQ(s.screens.size(), 2u);
    switchScreen(s, 1);
    s.nametable.tiles[0] = 9;  // painted on screen 1
    switchScreen(s, 0);
    EXPECT_EQ(tags(s), (std::vector<int>{7, 9}));
    EXPECT_EQ(s.nametable.tiles[0], 7);

    resizeMap(s, 1, 1);
    EXPECT_TRUE(s.screens.empty());
    EXPECT_EQ(s.nametable.tiles[0], 7);
    resizeMap(s, 40, -3);  // clamped
    EXPECT_EQ(s.mapWidth, 16);
    EXPECT_EQ(s.mapHeight, 1);
}

TEST(Map, ResizeKeepsTheCurrentScreensPlace) {
    DocState s = mapOf(3, 3, 8);
    s.nametable.tiles[0] = 90;  // live edits of screen 8, cut away below
    resizeMap(s, 2, 2);
    EXPECT_EQ(s.curScreen, 3);
    EXPECT_EQ(s.nametable.tiles[0], 5);  // what was screen 4
    EXPECT_EQ(tags(s), (std::vector<int>{1, 2, 4, 5}));

    s = mapOf(3, 2, 4);  // row 1, column 1
    s.nametable.tiles[0] = 50;
    resizeMap(s, 4, 3);
    EXPECT_EQ(s.curScreen, 5);
    EXPECT_EQ(tags(s), (std::vector<int>{1, 2, 3, 0, 4, 50, 6, 0, 0, 0, 0, 0}));
}

TEST(Map, GrowLeftAndUp) {
    struct Case {
        int w, h, cur, from, dx, dy;
        int newW, newH, added, newCur;
        std::vector<int> tags;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, 0, -1, 0, 2, 1, 0, 1, {0, 1}},
        {1, 1, 0, 0, 0, -1, 1, 2, 0, 1, {0, 1}},
        {1, 1, 0, 0, 1, 1, 2, 2, 3, 0, {1, 0, 0, 0}},
        {2, 2, 3, 0, -1, -1, 3, 3, 0, 8, {0, 0, 0, 0, 1, 2, 0, 3, 4}},
        {2, 1, 1, 1, 1, 0, 3, 1, 2, 1, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        DocState s = mapOf(c.w, c.h, c.cur);
        if (c.w * c.h == 1) s.screens.clear();
        EXPECT_EQ(addMapScreen(s, c.from, c.dx, c.dy, false), c.added) << c.dx << "," << c.dy;
        EXPECT_EQ(s.mapWidth, c.newW);
        EXPECT_EQ(s.mapHeight, c.newH);
        EXPECT_EQ(s.curScreen, c.newCur);
        EXPECT_EQ(s.nametable.tiles[0], c.cur + 1);  // the same screen stays live
        EXPECT_EQ(tags(s), c.tags) << c.dx << "," << c.dy;
    }

    // A copy of the live screen carries its unsaved edits.
    DocState s = mapOf(2, 1, 1);
    s.nametable.tiles[0] = 77;
    EXPECT_EQ(addMapScreen(s, 1, 0, 1, true), 3);
    EXPECT_EQ(tags(s), (std::vector<int>{1, 77, 0, 77}));
    // Only cells next to the screen and outside the grid take a new screen.
    EXPECT_EQ(addMapScreen(s, 0, 1, 0, false), -1);
    EXPECT_EQ(addMapScreen(s, 0, 0, 0, false), -1);
    EXPECT_EQ(addMapScreen(s, 0, -2, 0, false), -1);
    EXPECT_EQ(tags(s), (std::vector<int>{1, 77, 0, 77}));
}

TEST(Map, SixteenScreensEachWay) {
    DocState wide = mapOf(16, 1, 0);
    const DocState before = wide;
    EXPECT_EQ(addMapScreen(wide, 0, -1, 0, false), -1);
    EXPECT_EQ(addMapScreen(wide, 15, 1, 0, false), -1);
    EXPECT_EQ(addMapScreen(wide, 0, -1, 1, false), -1);  // diagonal: needs room both ways
    EXPECT_EQ(tags(wide), tags(before));
    EXPECT_EQ(wide.mapWidth, 16);
    EXPECT_EQ(addMapScreen(wide, 3, 0, -1, false), 3);  // above is fine
    EXPECT_EQ(wide.mapHeight, 2);

    // On a 16 x 16 map every step that leaves the grid is refused, from the edge it leaves by.
    DocState full = mapOf(16, 16, 17);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            if (!dx && !dy) continue;
            const int from = (dy < 0 ? 0 : dy > 0 ? 15 : 5) * 16 + (dx < 0 ? 0 : dx > 0 ? 15 : 5);
            std::string message;
            EXPECT_FALSE(mapHasRoom(full, from, dx, dy, &message)) << dx << "," << dy;
            EXPECT_EQ(message, "The map is at its largest (16 \xC3\x97 16 screens)");
            EXPECT_EQ(addMapScreen(full, from, dx, dy, false), -1);
        }
    EXPECT_EQ(screenCount(full), 256);
    EXPECT_EQ(full.curScreen, 17);
}

TEST(Map, ChrAnimationScreensFollowTheGrid) {
    DocState s = mapOf(2, 2, 0);
    s.chrAnims.resize(4);
    s.chrAnims[0].screen = 1;   // row 0, column 1
    s.chrAnims[1].screen = 3;   // row 1, column 1
    s.chrAnims[2].screen = -1;  // stands for the live screen: left alone
    s.chrAnims[3].screen = 0;
    addMapScreen(s, 0, -1, 0, false);  // a column on the left: 3 x 2
    EXPECT_EQ(s.chrAnims[0].screen, 2);
    EXPECT_EQ(s.chrAnims[1].screen, 5);
    EXPECT_EQ(s.chrAnims[2].screen, -1);
    EXPECT_EQ(s.chrAnims[3].screen, 1);
    addMapScreen(s, 1, 0, -1, false);  // a row on top: 3 x 3
    EXPECT_EQ(s.chrAnims[0].screen, 5);
    EXPECT_EQ(s.chrAnims[1].screen, 8);
    EXPECT_EQ(s.chrAnims[3].screen, 4);
    EXPECT_EQ(screenAt(s, s.chrAnims[1].screen).tiles[0], 4);  // still the screen first tagged 4

    resizeMap(s, 2, 2);  // cut: (2, 2) goes; its animation moves to the clamped place
    EXPECT_EQ(s.chrAnims[0].screen, 3);
    EXPECT_EQ(s.chrAnims[1].screen, 3);
    EXPECT_EQ(s.chrAnims[3].screen, 3);
    resizeMap(s, 3, 2);
    EXPECT_EQ(s.chrAnims[0].screen, 4);
}

TEST(Map, MapTiles) {
    DocState s = mapOf(2, 1, 0);
    s.screens[1].tiles[31] = 0x44;     // last column of row 0
    s.screens[1].tiles[29 * 32] = 0x55;  // first column of row 29
    s.screens[1].attributes[15] = 3;
    s.nametable.tiles[1] = 0x66;       // live edit of screen 0
    std::vector<uint8_t> tiles, attrs;
    mapTiles(s, tiles, attrs);
    ASSERT_EQ(tiles.size(), 64u * 30);
    ASSERT_EQ(attrs.size(), 32u * 15);
    EXPECT_EQ(tiles[1], 0x66);
    EXPECT_EQ(tiles[32], 2);  // screen 1 starts at column 32
    EXPECT_EQ(tiles[63], 0x44);
    EXPECT_EQ(tiles[29 * 64 + 32], 0x55);
    EXPECT_EQ(attrs[31], 3);

    // Sizes from a project file are clamped where they are used.
    s.mapWidth = 100000;
    s.mapHeight = -5;
    mapTiles(s, tiles, attrs);
    EXPECT_EQ(tiles.size(), 16u * 32 * 30);
    EXPECT_EQ(attrs.size(), 16u * 16 * 15);
}

// --- Screens entries.

TEST(ScreenItems, SwitchingKeepsLiveAndStoredInStep) {
    DocState s;
    s.nametable = tagged(1);
    s.bgBank = 1;
    ensureScreenItems(s);
    ASSERT_EQ(s.screenItems.size(), 1u);
    EXPECT_EQ(s.screenItems[0].name, "Screen 1");
    EXPECT_EQ(s.nametable.tiles[0], 1);  // only the stored copy was made

    EXPECT_EQ(addScreenItem(s, "", false), 1);
    EXPECT_EQ(s.screenItems[1].name, "Screen 2");
    EXPECT_EQ(s.bgBank, 1);  // a blank entry starts on the current bank
    EXPECT_EQ(s.nametable.tiles[0], 0);
    resizeMap(s, 2, 1);
    s.nametable.tiles[0] = 2;

    switchScreenItem(s, 0);
    EXPECT_EQ(s.nametable.tiles[0], 1);
    EXPECT_EQ(s.mapWidth, 1);
    EXPECT_EQ(s.screenItems[1].mapWidth, 2);
    EXPECT_EQ(s.screenItems[1].nametable.tiles[0], 2);
    switchScreenItem(s, 1);
    EXPECT_EQ(s.nametable.tiles[0], 2);
    EXPECT_EQ(s.mapWidth, 2);
    switchScreenItem(s, 9);
    EXPECT_EQ(s.curScreenItem, 1);

    // A stored bank the CHR no longer has is clamped on the way in.
    s.screenItems[0].bgBank = 200;
    switchScreenItem(s, 0);
    EXPECT_EQ(s.bgBank, 1);
}

TEST(ScreenItems, NamesCopiesDeletesAndMoves) {
    DocState s;
    s.screenItems.resize(2);
    s.screenItems[0].name = "Screen 1";
    s.screenItems[1].name = "Screen 3";
    EXPECT_EQ(addScreenItem(s, "", false), 1);
    EXPECT_EQ(s.screenItems[1].name, "Screen 3 2");
    s.nametable.tiles[0] = 5;
    EXPECT_EQ(addScreenItem(s, "", true), 2);
    EXPECT_EQ(s.screenItems[2].name, "Screen 3 2 copy");
    EXPECT_EQ(s.nametable.tiles[0], 5);  // the copy took the live screen
    addScreenItem(s, "Screen 1", false);
    EXPECT_EQ(s.screenItems[3].name, "Screen 1 2");

    // Entries: Screen 1, Screen 3 2, Screen 3 2 copy, Screen 1 2 (current), Screen 3.
    moveScreenItem(s, 3, 0);
    EXPECT_EQ(s.curScreenItem, 0);
    EXPECT_EQ(s.screenItems[0].name, "Screen 1 2");
    switchScreenItem(s, 3);  // "Screen 3 2 copy"
    EXPECT_EQ(s.nametable.tiles[0], 5);
    ASSERT_TRUE(deleteScreenItem(s, 3));  // the current one: the entry now at its place loads
    EXPECT_EQ(s.curScreenItem, 3);
    EXPECT_EQ(s.screenItems[3].name, "Screen 3");
    EXPECT_EQ(s.nametable.tiles[0], 0);
    ASSERT_TRUE(deleteScreenItem(s, 0));
    EXPECT_EQ(s.curScreenItem, 2);
    while (s.screenItems.size() > 1) ASSERT_TRUE(deleteScreenItem(s, 0));
    EXPECT_FALSE(deleteScreenItem(s, 0));
}

// A copy of a copy is counted, not marked again: every way of duplicating a named entry.
TEST(CopyNames, CopiesOfCopiesAreNumbered) {
    struct Case {
        const char* name;
        const char* copy;
    };
    const Case cases[] = {{"Screen 1", "Screen 1 copy"},   {"Screen 1 copy", "Screen 1 copy"},
                          {"Screen 1 copy 2", "Screen 1 copy"}, {"Screen 12", "Screen 12 copy"},
                          {"copy", "copy copy"},             {"Hero copy3", "Hero copy3 copy"}};
    for (const Case& c : cases) EXPECT_EQ(copyBase(c.name), c.copy) << c.name;

    // Each list: duplicate the first entry, then the copy, then the copy's copy.
    auto names = [](const auto& list) {
        std::vector<std::string> out;
        for (const auto& e : list) out.push_back(e.name);
        return out;
    };
    const std::vector<std::string> want = {"Screen 1", "Screen 1 copy", "Screen 1 copy 2", "Screen 1 copy 3"};
    DocState screens;
    screens.screenItems.resize(1);
    screens.screenItems[0].name = "Screen 1";
    for (int i = 0; i < 3; ++i) addScreenItem(screens, "", true);  // each copies the one made last
    EXPECT_EQ(names(screens.screenItems), want);

    DocState sprites;
    sprites.sprites.push_back(Sprite::make("Screen 1", 8, 8));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(duplicateSprite(sprites, i));
    EXPECT_EQ(names(sprites.sprites), want);

    Chr chr;
    chr.layers[0].name = "Screen 1";
    for (int i = 0; i < 3; ++i) ASSERT_EQ(chr.duplicateLayer(i), i + 1);
    EXPECT_EQ(names(chr.layers), want);

    Sprite sprite = Sprite::make("Hero", 8, 8);
    sprite.layers[0].name = "Screen 1";
    for (int i = 0; i < 3; ++i) ASSERT_EQ(sprite.duplicateLayer(i), i + 1);
    EXPECT_EQ(names(sprite.layers), want);
}

TEST(ScreenItems, SwitchingAppliesTheLinkedPaletteSet) {
    DocState s = threeSets();
    ensureScreenItems(s);
    addScreenItem(s, "Linked", false);
    s.nametable.paletteSetIndex = 2;
    applyScreenPalette(s);
    EXPECT_EQ(s.curPaletteSet, 2);
    EXPECT_EQ(s.palettes, colours(12));
    switchScreenItem(s, 0);  // no links: set 2 stays
    EXPECT_EQ(s.curPaletteSet, 2);
    switchPaletteSet(s, 0);
    switchScreenItem(s, 1);
    EXPECT_EQ(s.curPaletteSet, 2);

    // A map screen's own link is applied when the screen is switched to; the entry's otherwise.
    s.screenItems[1].paletteSetIndex = 1;
    resizeMap(s, 2, 1);
    switchScreen(s, 1);
    EXPECT_EQ(s.curPaletteSet, 1);
    s.nametable.paletteSetIndex = 0;
    switchScreen(s, 0);
    EXPECT_EQ(s.curPaletteSet, 2);
    switchScreen(s, 1);
    EXPECT_EQ(s.curPaletteSet, 0);
}

// --- The open document.

TEST(ScreensDocument, SwitchesNeverStorePreviewColours) {
    // Each switch stores the live colours into a set on its way; a preview running at the time
    // must not leave its animated colours there.
    struct Case {
        const char* what;
        std::function<bool(Document&)> switchTo;
    };
    const std::vector<Case> cases = {
        {"palette set", [](Document& d) { return switchPaletteSet(d, 1); }},
        {"map screen", [](Document& d) { return switchScreen(d, 1); }},
        {"screens entry", [](Document& d) { return switchScreenItem(d, 1); }},
    };
    for (const Case& c : cases) {
        Document d;
        d.state = threeSets();
        resizeMap(d.state, 2, 1);
        d.state.screens[1].paletteSetIndex = 1;
        ensureScreenItems(d.state);
        d.state.screenItems.push_back(ScreenItem{});
        d.state.screenItems[1].name = "Other";
        d.state.screenItems[1].paletteSetIndex = 1;
        Palettes truth = d.state.palettes;
        d.state.palettes = colours(0x2C);  // what the preview shows this frame
        d.previewBackup = &truth;
        const int revision = d.revision;
        EXPECT_TRUE(c.switchTo(d)) << c.what;
        EXPECT_EQ(d.state.curPaletteSet, 1) << c.what;
        EXPECT_EQ(d.state.paletteSets[0].palettes, colours(10)) << c.what;
        EXPECT_EQ(d.previewBackup, nullptr) << c.what;
        EXPECT_EQ(d.revision, revision + 1) << c.what;
        EXPECT_TRUE(d.undoStack.empty()) << c.what;
        EXPECT_FALSE(c.switchTo(d)) << c.what;  // already current: no revision
        EXPECT_EQ(d.revision, revision + 1) << c.what;
    }
}

TEST(ScreensDocument, MapLimitIsRefusedBeforeTheUndoStep) {
    Document d;
    d.state = mapOf(16, 2, 0);
    std::string message;
    EXPECT_EQ(addMapScreen(d, 0, -1, 0, false, message), -1);
    EXPECT_EQ(message, "The map is at its largest (16 \xC3\x97 16 screens)");
    EXPECT_TRUE(d.undoStack.empty());
    EXPECT_FALSE(resizeMap(d, 17, 2, message));
    EXPECT_FALSE(resizeMap(d, 4, 20, message));
    EXPECT_TRUE(d.undoStack.empty());
    EXPECT_EQ(d.state.mapWidth, 16);

    message.clear();
    EXPECT_EQ(addMapScreen(d, 0, 0, -1, true, message), 0);
    EXPECT_TRUE(message.empty());
    ASSERT_EQ(d.undoLabels.size(), 1u);
    EXPECT_EQ(d.undoLabels[0], "Add map screen \xC2\xB7 Nametable");
    EXPECT_EQ(d.state.mapHeight, 3);
    EXPECT_TRUE(resizeMap(d, 2, 2, message));
    EXPECT_EQ(d.undoStack.size(), 2u);
    ASSERT_TRUE(d.undo());
    EXPECT_EQ(d.state.mapHeight, 3);
}
