// The layer list and the per-screen contents kept in step with it, and where a layer's items lie
// on the map.
#include <gtest/gtest.h>

#include "nes/document.h"
#include "nes/screens.h"
#include "nes/ntlayer_model.h"

using namespace nes;

namespace {

// A map of w x h screens with the live screen standing for screen `cur`.
DocState mapOf(int w, int h, int cur = 0) {
    DocState s;
    s.mapWidth = w;
    s.mapHeight = h;
    s.curScreen = cur;
    ensureMap(s);
    return s;
}

// Screen i's nametable for editing: the live one for the current screen.
Nametable& screenRef(DocState& s, int i) { return i == s.curScreen ? s.nametable : s.screens[(size_t)i]; }

NtStamp tileStamp(int x, int y, int widthTiles, int heightTiles) {
    NtStamp st;
    st.kind = 2;
    st.x = x;
    st.y = y;
    st.width = widthTiles;
    st.height = heightTiles;
    return st;
}

}  // namespace

TEST(NtLayerModel, ContentGrowsOnlyThroughLayerContent) {
    DocState s;
    EXPECT_EQ(addNtLayer(s, 1, "Ground"), 0);
    EXPECT_EQ(addNtLayer(s, 2, "Enemies"), 1);
    const NtLayerDef& d = s.ntLayerDefs[1];
    EXPECT_EQ(d.name, "Enemies");
    EXPECT_EQ(d.kind, 2);
    EXPECT_EQ(d.visible, 1);
    EXPECT_EQ(d.locked, 0);
    EXPECT_FLOAT_EQ(d.opacity, 0.8f);
    EXPECT_EQ(d.autoBake + d.consumeOnBake + d.clashRule, 0);
    // A new layer has no content anywhere.
    EXPECT_TRUE(s.nametable.layerContents.empty());
    EXPECT_EQ(layerContentIf(s.nametable, 0), nullptr);
    EXPECT_EQ(layerContentIf(s.nametable, -1), nullptr);

    Nametable nt;
    nt.layerContents.resize(2);
    nt.layerContents[1].stamps.push_back(tileStamp(1, 2, 1, 1));
    EXPECT_EQ(layerContentIf(nt, 5), nullptr);
    EXPECT_EQ(nt.layerContents.size(), 2u);  // reading never grows
    NtLayerContent& c5 = layerContent(nt, 5);
    EXPECT_EQ(nt.layerContents.size(), 6u);
    EXPECT_EQ(c5, NtLayerContent());
    EXPECT_EQ(nt.layerContents[1].stamps.size(), 1u);
    EXPECT_EQ(&layerContent(nt, 1), layerContentIf(nt, 1));
    EXPECT_EQ(nt.layerContents.size(), 6u);  // a shorter index never shrinks
}

TEST(NtLayerModel, DeleteAndMoveKeepContentsInStep) {
    DocState s = mapOf(2, 1);
    for (const char* n : {"A", "B", "C"}) addNtLayer(s, 1, n);
    // Live screen: three contents, tagged by stamp x; slot 1: only one content.
    for (int i = 0; i < 3; ++i) layerContent(s.nametable, i).stamps.push_back(tileStamp(i, 0, 1, 1));
    layerContent(s.screens[1], 0).stamps.push_back(tileStamp(10, 0, 1, 1));
    // Another Screens entry's contents follow that entry's own list.
    ScreenItem other;
    other.nametable.layerContents.resize(3);
    s.screenItems = {ScreenItem(), other};

    deleteNtLayer(s, 1);
    ASSERT_EQ(s.ntLayerDefs.size(), 2u);
    EXPECT_EQ(s.ntLayerDefs[1].name, "C");
    ASSERT_EQ(s.nametable.layerContents.size(), 2u);
    EXPECT_EQ(s.nametable.layerContents[1].stamps[0].x, 2);
    ASSERT_EQ(s.screens[1].layerContents.size(), 1u);  // no element 1 there: unchanged
    EXPECT_EQ(s.screens[1].layerContents[0].stamps[0].x, 10);
    EXPECT_EQ(s.screenItems[1].nametable.layerContents.size(), 3u);
    for (int bad : {-1, 2}) {
        deleteNtLayer(s, bad);
        EXPECT_EQ(s.ntLayerDefs.size(), 2u);
    }

    // Moving past either end changes nothing.
    const DocState before = s;
    moveNtLayer(s, 0, -1);
    moveNtLayer(s, 1, +1);
    moveNtLayer(s, 5, -1);
    EXPECT_EQ(s.ntLayerDefs[0].name, before.ntLayerDefs[0].name);
    EXPECT_EQ(s.nametable, before.nametable);
    EXPECT_EQ(s.screens[1], before.screens[1]);

    addNtLayer(s, 2, "D");
    moveNtLayer(s, 2, -1);  // slot 1 holds one content: grown to 3, then 1 and 2 swapped
    EXPECT_EQ(s.ntLayerDefs[1].name, "D");
    EXPECT_EQ(s.ntLayerDefs[2].name, "C");
    ASSERT_EQ(s.screens[1].layerContents.size(), 3u);
    EXPECT_EQ(s.screens[1].layerContents[0].stamps[0].x, 10);
    ASSERT_EQ(s.nametable.layerContents.size(), 3u);
    EXPECT_TRUE(s.nametable.layerContents[1].stamps.empty());
    EXPECT_EQ(s.nametable.layerContents[2].stamps[0].x, 2);
}

TEST(NtLayerModel, StampBoxBySize) {
    DocState s;
    s.sprites.push_back(Sprite::make("hero", 24, 32));
    NtStamp sprite;
    sprite.kind = 0;
    sprite.x = -3;
    sprite.y = 7;
    sprite.flipH = sprite.flipV = 1;
    NtStamp badSprite = sprite;
    badSprite.index = 4;
    NtStamp meta;
    meta.kind = 1;
    struct Case {
        NtStamp stamp;
        int metatileSize;
        int x0, y0, x1, y1;
    } cases[] = {
        {sprite, 2, -3, 7, 21, 39},
        {badSprite, 2, -3, 7, 5, 15},
        {meta, 2, 0, 0, 16, 16},
        {meta, 4, 0, 0, 32, 32},
        {tileStamp(8, 16, 3, 2), 2, 8, 16, 32, 32},
    };
    for (const Case& c : cases) {
        s.metatileSize = c.metatileSize;
        int x0, y0, x1, y1;
        stampBox(s, c.stamp, x0, y0, x1, y1);
        EXPECT_EQ((std::vector<int>{x0, y0, x1, y1}), (std::vector<int>{c.x0, c.y0, c.x1, c.y1})) << int(c.stamp.kind);
    }
}

TEST(NtLayerModel, ScreensReachedAndOffTheMap) {
    // A 16-wide stamp at x = 250 on the left screen of a 2 x 1 map reaches screen 1.
    DocState s = mapOf(2, 1);
    addNtLayer(s, 1, "L");
    layerContent(s.nametable, 0).stamps.push_back(tileStamp(250, 0, 2, 1));
    EXPECT_EQ(layerScreensReached(s, 0, 0), std::vector<int>{1});
    EXPECT_FALSE(layerOffMap(s, 0, 0));
    EXPECT_TRUE(layerScreensReached(s, 1, 0).empty());  // no such layer
    EXPECT_TRUE(layerScreensReached(s, 0, 1).empty());  // no content there

    // A path at x = 245 reaches screen 1 through its margin but is on the map.
    s.nametable.layerContents[0].stamps.clear();
    NtPath p;
    p.points = {{245, 10}, {245, 200}};
    s.nametable.layerContents[0].paths.push_back(p);
    EXPECT_EQ(layerScreensReached(s, 0, 0), std::vector<int>{1});
    EXPECT_FALSE(layerOffMap(s, 0, 0));
    // A point past the right edge of the map is off it; from the right screen nothing lies right.
    s.nametable.layerContents[0].paths[0].points.push_back({600, 10});
    EXPECT_TRUE(layerOffMap(s, 0, 0));

    // A stamp at x = -8 is off the map on screen 0 only; on screen 1 it reaches screen 0.
    DocState t = mapOf(2, 1);
    addNtLayer(t, 1, "L");
    layerContent(t.nametable, 0).stamps.push_back(tileStamp(-8, 0, 1, 1));
    layerContent(t.screens[1], 0).stamps.push_back(tileStamp(-8, 0, 1, 1));
    EXPECT_TRUE(layerOffMap(t, 0, 0));
    EXPECT_TRUE(layerScreensReached(t, 0, 0).empty());
    EXPECT_FALSE(layerOffMap(t, 0, 1));
    EXPECT_EQ(layerScreensReached(t, 0, 1), std::vector<int>{0});

    // On a single screen nothing is reached, however far off an item lies, but it is off the map.
    DocState one;
    addNtLayer(one, 1, "L");
    layerContent(one.nametable, 0).stamps.push_back(tileStamp(1000, -500, 1, 1));
    EXPECT_TRUE(layerScreensReached(one, 0, 0).empty());
    EXPECT_TRUE(layerOffMap(one, 0, 0));

    // A big stamp in the middle of a 3 x 3 map reaches all eight neighbours, in index order; one
    // far outside the map reaches nothing and the walk stays short.
    DocState m = mapOf(3, 3, 4);
    addNtLayer(m, 1, "L");
    layerContent(m.nametable, 0).stamps.push_back(tileStamp(-8, -8, 34, 32));
    EXPECT_EQ(layerScreensReached(m, 0, 4), (std::vector<int>{0, 1, 2, 3, 5, 6, 7, 8}));
    m.nametable.layerContents[0].stamps[0] = tileStamp(-2000000000, 2000000, 1, 1);
    EXPECT_TRUE(layerScreensReached(m, 0, 4).empty());
    EXPECT_TRUE(layerOffMap(m, 0, 4));
    // Stamp heights and widths reach downwards too: screen 4's bottom edge into row 2.
    m.nametable.layerContents[0].stamps[0] = tileStamp(100, 236, 1, 1);
    EXPECT_EQ(layerScreensReached(m, 0, 4), std::vector<int>{7});
}
