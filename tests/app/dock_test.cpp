// The dock tree without a window: splits, tabs, folding, drops, layout and the settings text.
#include "app/dock.h"
#include "app/shell_layout.h"

#include <gtest/gtest.h>

using namespace dock;

namespace {

std::vector<Rect> layoutAll(const Tree& t, Rect area, std::vector<char>* shownOut = nullptr) {
    std::vector<char> shown(t.nodes.size(), 0);
    for (size_t i = 0; i < t.nodes.size(); ++i)
        if (!t.nodes[i].dead && !t.nodes[i].isSplit() && !t.nodes[i].tabs.empty()) shown[i] = 1;
    std::vector<Rect> rects;
    layout(t, area, 4.0f, shown, rects);
    if (shownOut) *shownOut = shown;
    return rects;
}

Tree roundTrip(const Tree& t) {
    Tree back;
    const std::string text = serialize(t);
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        EXPECT_TRUE(parseLine(back, text.substr(start, nl - start))) << text.substr(start, nl - start);
        start = nl + 1;
    }
    return back;
}

}  // namespace

TEST(DockTree, SplitGivesRatioToTheNewSideAndTabsToTheOther) {
    Tree t;
    int root = reset(t);
    addTab(t, root, "A");
    int right = -1, other = -1;
    ASSERT_TRUE(split(t, root, Dir::Right, 0.25f, &right, &other));
    EXPECT_EQ(t.nodes[root].child[1], right);
    EXPECT_FLOAT_EQ(t.nodes[root].ratio, 0.75f);  // share of child 0 (the left)
    EXPECT_EQ(findWindow(t, "A"), other);
    EXPECT_TRUE(t.nodes[right].tabs.empty());
    // A split node is no leaf: splitting it again is refused.
    EXPECT_FALSE(split(t, root, Dir::Up, 0.5f, nullptr, nullptr));
    EXPECT_FALSE(split(t, other, Dir::Up, 1.0f, nullptr, nullptr));
    EXPECT_TRUE(valid(t));
}

TEST(DockTree, DefaultLayoutHasEveryPanelWhereItBelongs) {
    Tree t;
    shell::DefaultNodes d = shell::buildDefaultTree(t, 40.0f);
    ASSERT_TRUE(valid(t));
    EXPECT_EQ(findWindow(t, "Toolbar"), d.toolbar);
    EXPECT_EQ(t.nodes[d.centre].tabs, (std::vector<std::string>{"Screens", "Nametable", "Sprite", "Map"}));
    EXPECT_EQ(t.nodes[d.right].tabs, (std::vector<std::string>{"Tileset", "SpriteMgr", "Metatiles", "Props", "History"}));
    EXPECT_EQ(findWindow(t, "Timeline"), d.timeline);
    EXPECT_EQ(findWindow(t, "TileEditor"), d.tileEditor);
    EXPECT_EQ(findWindow(t, "Layers"), d.layers);
    EXPECT_EQ(findWindow(t, "Palettes"), d.palettes);

    const Rect area{0, 20, 1600, 920};
    std::vector<Rect> r = layoutAll(t, area);
    EXPECT_FLOAT_EQ(r[d.toolbar].h(), 40.0f);           // fixed height, whatever the window
    EXPECT_NEAR(r[d.tileEditor].x0, 0.0f, 0.5f);
    EXPECT_LT(r[d.tileEditor].x1, r[d.layers].x0);       // tile editor left of layers
    EXPECT_LT(r[d.layers].y1, r[d.palettes].y0);         // palettes below
    EXPECT_NEAR(r[d.palettes].x1 - r[d.tileEditor].x0, (1600 - 4) * 0.34f, 1.0f);
    EXPECT_NEAR(r[d.right].w(), (1600 - 4 - r[d.palettes].w() - 4) * 0.38f, 2.0f);
    EXPECT_LT(r[d.centre].y1, r[d.timeline].y0);
    EXPECT_NEAR(r[d.timeline].x0, r[d.centre].x0, 0.01f);
    EXPECT_NEAR(r[d.right].x1, 1600.0f, 0.01f);
    EXPECT_NEAR(r[d.timeline].y1, 920.0f, 0.01f);

    std::vector<Rect> tall = layoutAll(t, Rect{0, 20, 1600, 1420});
    EXPECT_FLOAT_EQ(tall[d.toolbar].h(), 40.0f);
}

TEST(DockTree, HiddenLeafGivesItsSpaceToItsSibling) {
    Tree t;
    shell::DefaultNodes d = shell::buildDefaultTree(t, 40.0f);
    std::vector<char> shown(t.nodes.size(), 0);
    for (int leaf : {d.toolbar, d.centre, d.right, d.tileEditor, d.layers, d.palettes}) shown[leaf] = 1;  // timeline closed
    std::vector<Rect> r;
    layout(t, Rect{0, 0, 1000, 800}, 4.0f, shown, r);
    EXPECT_FALSE(shown[d.timeline]);
    EXPECT_NEAR(r[d.centre].y1, 800.0f, 0.01f);
    EXPECT_EQ(r[d.timeline].w(), 0.0f);
}

TEST(DockTree, DropsMoveSplitAndFold) {
    struct Case {
        const char* what;
        Zone zone;
        bool split;
    };
    for (const Case& c : {Case{"centre", Zone::Center, false}, Case{"left", Zone::Left, true}, Case{"bottom", Zone::Bottom, true}}) {
        SCOPED_TRACE(c.what);
        Tree t;
        shell::DefaultNodes d = shell::buildDefaultTree(t, 40.0f);
        const size_t before = t.nodes.size();
        ASSERT_TRUE(dropWindow(t, "Tileset", d.centre, c.zone));
        ASSERT_TRUE(valid(t));
        const int leaf = findWindow(t, "Tileset");
        if (!c.split) {
            EXPECT_EQ(leaf, d.centre);
            EXPECT_EQ(t.nodes[d.centre].selected, "Tileset");
            EXPECT_EQ(t.nodes[d.centre].tabs.back(), "Tileset");
        } else {
            EXPECT_EQ(t.nodes.size(), before + 2);
            EXPECT_EQ(t.nodes[leaf].tabs, std::vector<std::string>{"Tileset"});
            const Node& parent = t.nodes[t.nodes[leaf].parent];
            EXPECT_EQ(parent.vertical, c.zone == Zone::Bottom);
            EXPECT_EQ(parent.child[c.zone == Zone::Left ? 0 : 1], leaf);
            EXPECT_EQ(t.nodes[parent.child[c.zone == Zone::Left ? 1 : 0]].tabs.size(), 4u);  // the centre tabs
        }
        EXPECT_EQ(t.nodes[d.right].tabs.front(), "SpriteMgr");
    }
}

TEST(DockTree, MovingTheLastTabFoldsItsLeaf) {
    Tree t;
    shell::DefaultNodes d = shell::buildDefaultTree(t, 40.0f);
    const int upper = t.nodes[d.layers].parent;
    ASSERT_TRUE(dropWindow(t, "Layers", d.palettes, Zone::Center));
    ASSERT_TRUE(valid(t));
    EXPECT_TRUE(t.nodes[d.layers].dead);
    EXPECT_TRUE(t.nodes[upper].dead);
    EXPECT_EQ(t.nodes[t.nodes[d.palettes].parent].child[0], d.tileEditor);  // the tile editor took the upper node's place
    // Everything in one leaf, then taken out: the root leaf stays, empty.
    Tree one;
    int root = reset(one);
    addTab(one, root, "A");
    EXPECT_TRUE(removeWindow(one, "A"));
    EXPECT_FALSE(removeWindow(one, "A"));
    EXPECT_EQ(one.root, root);
    EXPECT_TRUE(valid(one));
}

TEST(DockTree, RefusedDropsLeaveTheTreeAlone) {
    Tree t;
    shell::DefaultNodes d = shell::buildDefaultTree(t, 40.0f);
    const std::string before = serialize(t);
    EXPECT_FALSE(dropWindow(t, "Toolbar", d.toolbar, Zone::Left));  // alone in its leaf
    EXPECT_FALSE(dropWindow(t, "Map", d.right, Zone::None));
    EXPECT_FALSE(dropWindow(t, "Map", 9999, Zone::Center));
    EXPECT_FALSE(dropWindow(t, "bad id", d.right, Zone::Center));
    EXPECT_FALSE(dropWindow(t, "Map", t.root, Zone::Center));  // a split, not a leaf
    EXPECT_EQ(serialize(t), before);
    // Splitting a leaf against one of its own several tabs is a real move.
    EXPECT_TRUE(dropWindow(t, "Map", d.centre, Zone::Right));
    EXPECT_TRUE(valid(t));
    EXPECT_NE(findWindow(t, "Map"), d.centre);
}

TEST(DockTree, ZonesAreTheFiveTargetSquares) {
    const Rect r{100, 100, 500, 400};
    const float cx = 300, cy = 250;
    EXPECT_EQ(zoneAt(r, cx, cy, 34), Zone::Center);
    EXPECT_EQ(zoneAt(r, cx - 39, cy, 34), Zone::Left);
    EXPECT_EQ(zoneAt(r, cx + 39, cy, 34), Zone::Right);
    EXPECT_EQ(zoneAt(r, cx, cy - 39, 34), Zone::Top);
    EXPECT_EQ(zoneAt(r, cx, cy + 39, 34), Zone::Bottom);
    EXPECT_EQ(zoneAt(r, 110, 110, 34), Zone::None);
    EXPECT_EQ(zoneAt(r, 600, 250, 34), Zone::None);
    // A small leaf shrinks its targets so that they stay inside it.
    const Rect small{0, 0, 60, 40};
    const Rect q = zoneRect(small, Zone::Left, 34);
    EXPECT_GE(q.x0, 0.0f);
    EXPECT_LE(q.w(), 10.0f);
}

TEST(DockText, RoundTripKeepsShapeTabsAndSizes) {
    Tree t;
    shell::DefaultNodes d = shell::buildDefaultTree(t, 38.0f);
    dropWindow(t, "Layers", d.palettes, Zone::Center);  // leaves dead nodes behind
    t.nodes[d.right].selected = "Props";
    Tree back = roundTrip(t);
    ASSERT_TRUE(valid(back));
    EXPECT_EQ(serialize(back), serialize(t));
    Tree packed = t;
    compact(packed);
    EXPECT_EQ(packed.nodes.size(), back.nodes.size());
    const int right = findWindow(back, "Props");
    EXPECT_EQ(back.nodes[right].selected, "Props");
    EXPECT_EQ(back.nodes[findWindow(back, "Palettes")].tabs, (std::vector<std::string>{"Palettes", "Layers"}));
    std::vector<Rect> a = layoutAll(packed, Rect{0, 0, 1280, 720});
    std::vector<Rect> b = layoutAll(back, Rect{0, 0, 1280, 720});
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_NEAR(a[i].x0, b[i].x0, 0.01f);
        EXPECT_NEAR(a[i].h(), b[i].h(), 1.0f);
    }
}

TEST(DockText, HostileLinesAreRefused) {
    const char* bad[] = {
        "Leaf=1 -1 - A",             // ids must start at 0
        "Leaf=0 -1 - A,,B",          // empty tab id
        "Split=0 -1 Z 0.5 -1 0",     // unknown axis
        "Split=0 -1 X 1.5 -1 0",     // ratio out of range
        "Split=0 -1 X nan -1 0",
        "Split=0 -1 X 0.5 3 0",      // fixed child out of range
        "Split=0 -1 X 0.5 -1 inf",
        "Leaf=0 -1 - A extra",
        "Node=0 -1",
        "Leaf=x -1 - A",
        "",
    };
    for (const char* line : bad) {
        Tree t;
        EXPECT_FALSE(parseLine(t, line)) << line;
    }
    // Structural faults only show once all lines are read.
    struct Doc {
        std::vector<const char*> lines;
        bool ok;
    };
    const Doc docs[] = {
        {{"Split=0 -1 X 0.5 -1 0.0", "Leaf=1 0 - A"}, false},                    // a split with one child
        {{"Split=0 -1 X 0.5 -1 0.0", "Leaf=1 0 - A", "Leaf=2 0 - A"}, false},   // window twice
        {{"Split=0 -1 X 0.5 -1 0.0", "Leaf=1 0 B A", "Leaf=2 0 - C"}, false},   // selected tab not in the leaf
        {{"Split=0 -1 Y 0.5 0 30.0", "Leaf=1 0 A A", "Leaf=2 0 - -"}, true},
    };
    for (const Doc& doc : docs) {
        Tree t;
        bool ok = true;
        for (const char* line : doc.lines) ok = parseLine(t, line) && ok;
        EXPECT_EQ(ok && valid(t), doc.ok) << doc.lines[1];
    }
    // A leaf can take no children; a split no third one.
    Tree t;
    ASSERT_TRUE(parseLine(t, "Leaf=0 -1 - A"));
    EXPECT_FALSE(parseLine(t, "Leaf=1 0 - B"));
    Tree s;
    ASSERT_TRUE(parseLine(s, "Split=0 -1 X 0.5 -1 0"));
    ASSERT_TRUE(parseLine(s, "Leaf=1 0 - A"));
    ASSERT_TRUE(parseLine(s, "Leaf=2 0 - B"));
    EXPECT_FALSE(parseLine(s, "Leaf=3 0 - C"));
    EXPECT_FALSE(parseLine(s, "Leaf=3 3 - C"));
}
