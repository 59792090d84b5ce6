// The operations on selected layer items, on a window-less Editor.
#include <cstring>

#include "nes/screens.h"
#include "nes/ntlayer_model.h"
#include "tests/app/shell_test_fixture.h"
#include "tests/layer_art.h"

namespace {

// Drives the editor's copy, paste, duplicate, delete, reorder, flip and nudge operations directly
// and checks what they leave in the layer content, the selection, the status text and the undo
// stack. SetUp gives the document a Bake layer holding stamps and paths and an Objects layer
// holding objects, with the Bake layer current. Tests put items straight into the content, point
// the selection in ntlWin at them by kind (0 stamp, 1 path, 2 object) and list index, then call
// the operation. The operations read the current layer and that selection, so both must be set
// before the call.
struct NtLayerOps : ShellTest {
    nes::DocState& s() { return ed->doc.state; }
    NtLayersState& w() { return ed->ntlWin; }
    int bake = -1, objects = -1;

    void SetUp() override {
        ShellTest::SetUp();
        bake = nes::addNtLayer(s(), 1, "Bake 1");
        objects = nes::addNtLayer(s(), 2, "Objects 2");
        ed->curNtLayer = bake;
    }
    nes::NtLayerContent& content(int layer) { return nes::layerContent(s().nametable, layer); }
    nes::NtStamp stamp(int x, int y, int w = 1) { return layerart::tileStamp(x, y, 1, 0, w); }
    // Clears the group and the path point as well, because either one left over would change what
    // the next operation acts on.
    void select(int kind, int index) {
        w().ntlSelItems.clear();
        w().ntlSelKind = kind;
        w().ntlSelIndex = index;
        w().ntlSelPoint = -1;
    }
    size_t steps() const { return ed->doc.undoStack.size(); }
};

// The distance grows with each paste of the same copy. Stamps step 8 pixels on both axes, so 100,
// 50 gives 108, 58, then 116, 66, then 124, 74. Objects step 16 pixels in x alone: 116, 132, 148,
// with y staying at 50.
TEST_F(NtLayerOps, PastesLandFurtherOnEachTime) {
    content(bake).stamps.push_back(stamp(100, 50));
    select(0, 0);
    ed->ntlCopy();
    EXPECT_EQ(ed->statusText, "Copied. Ctrl+V pastes it (on any screen).");
    for (int k = 0; k < 3; ++k) ed->ntlPaste();
    const auto& st = content(bake).stamps;
    ASSERT_EQ(st.size(), 4u);
    for (int k = 1; k <= 3; ++k) {
        EXPECT_EQ(st[(size_t)k].x, 100 + 8 * k);
        EXPECT_EQ(st[(size_t)k].y, 50 + 8 * k);
    }
    // The selection moves to the newest paste, index 3 of the four stamps.
    EXPECT_EQ(w().ntlSelIndex, 3);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Paste · Nametable");

    ed->curNtLayer = objects;
    nes::NtObject o;
    o.x = 100;
    o.y = 50;
    content(objects).objects.push_back(o);
    select(2, 0);
    ed->ntlCopy();
    for (int k = 0; k < 3; ++k) ed->ntlPaste();
    const auto& ob = content(objects).objects;
    ASSERT_EQ(ob.size(), 4u);
    EXPECT_EQ(ob[1].x, 116);
    EXPECT_EQ(ob[3].x, 148);
    EXPECT_EQ(ob[3].y, 50);
}

TEST_F(NtLayerOps, PastingIntoTheOtherKindIsRefusedWithoutAStep) {
    content(bake).stamps.push_back(stamp(0, 0));
    select(0, 0);
    ed->ntlCopy();
    ed->curNtLayer = objects;
    // Taken after the copy and the layer switch, so the comparisons below cover the paste alone.
    const size_t before = steps();
    const int revision = ed->doc.revision;
    ed->ntlPaste();
    EXPECT_EQ(ed->statusText, "That was copied from a Bake layer.");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(ed->doc.revision, revision);
    EXPECT_TRUE(content(objects).objects.empty());
}

TEST_F(NtLayerOps, GroupsCopyPasteDuplicateAndDelete) {
    // The stamps sit at x 0, 10 and 20, which lets the later checks tell from x which one was
    // copied.
    for (int k = 0; k < 3; ++k) content(bake).stamps.push_back(stamp(10 * k, 0));
    w().ntlSelItems = {{0, 0}, {0, 2}};
    w().ntlSelKind = 0;
    w().ntlSelIndex = 2;
    ed->ntlCopy();
    EXPECT_EQ(w().ntlClipKind, 0);
    EXPECT_EQ(ed->statusText, "Copied 2 items. Ctrl+V pastes them (on any screen).");

    // A single stamp copied before the duplicate still pastes afterwards.
    select(0, 1);
    ed->ntlCopy();
    w().ntlSelItems = {{0, 0}, {0, 2}};
    w().ntlSelIndex = 2;
    // Copies of stamps 0 and 2 are appended as entries 3 and 4 and become the new group. The
    // second lands at 20 + 8 = 28.
    ed->ntlDuplicate();
    ASSERT_EQ(content(bake).stamps.size(), 5u);
    EXPECT_EQ(w().ntlSelItems, (std::vector<std::pair<int, int>>{{0, 3}, {0, 4}}));
    EXPECT_EQ(content(bake).stamps[4].x, 28);
    EXPECT_EQ(w().ntlClipKind, 0);
    // Duplicating leaves the clipboard alone: it still holds the single stamp from x 10, so the
    // paste below lands at 10 + 8 = 18.
    EXPECT_TRUE(w().ntlClipGroup.empty());
    ed->ntlPaste();
    EXPECT_EQ(content(bake).stamps.back().x, 18);

    // Entries out of list order all go, whatever their order in the selection.
    w().ntlSelItems = {{0, 0}, {0, 2}, {0, 1}};
    w().ntlSelIndex = 1;
    // Six stamps are present here: three originals, two duplicates and one paste. Deleting shifts
    // the later entries down, so the result must not depend on the order in which the selection
    // names them.
    ed->ntlDeleteSelected();
    EXPECT_EQ(content(bake).stamps.size(), 3u);
    EXPECT_EQ(w().ntlSelIndex, -1);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Delete 3 items · Nametable");

    // A group holding one existing item pastes as a single selection.
    w().ntlSelItems = {{0, 0}, {0, 9}};
    w().ntlSelIndex = 0;
    ed->ntlCopy();
    // Three stamps remain, so entry 9 names nothing and the copy holds one item. It is appended as
    // entry 3.
    ed->ntlPaste();
    EXPECT_TRUE(w().ntlSelItems.empty());
    EXPECT_EQ(w().ntlSelIndex, 3);
}

TEST_F(NtLayerOps, BringToFrontKeepsTheGroupInListOrder) {
    for (int k = 0; k < 4; ++k) content(bake).stamps.push_back(stamp(k, 0));
    w().ntlSelItems = {{0, 2}, {0, 0}};
    w().ntlSelKind = 0;
    w().ntlSelIndex = 0;
    ed->ntlToFront();
    std::vector<int> order;
    for (const auto& st : content(bake).stamps) order.push_back(st.x);
    // The untouched stamps 1 and 3 close up, and the moved pair follows as 0, 2 although the
    // selection listed 2 first. Keeping list order preserves which of the pair is drawn over the
    // other.
    EXPECT_EQ(order, (std::vector<int>{1, 3, 0, 2}));
    EXPECT_EQ(w().ntlSelItems, (std::vector<std::pair<int, int>>{{0, 2}, {0, 3}}));
    // The main index ends on the last moved entry, not on the stamp it named before, which is now
    // entry 2.
    EXPECT_EQ(w().ntlSelIndex, 3);
}

TEST_F(NtLayerOps, SolidSideFlips) {
    nes::NtPath line;
    line.points = {{0, 100}, {200, 100}};
    nes::NtPath loop;
    loop.points = {{0, 0}, {100, 0}, {100, 100}, {0, 100}};  // clockwise on screen: inside on the right
    loop.closed = 1;
    nes::NtPath metatile = line;
    metatile.brush = 1;
    content(bake).paths = {line, loop, metatile};

    select(1, 0);
    EXPECT_TRUE(ed->ntlFlipSolidSide());
    // The line runs left to right, and its first flip makes the solid side 4, reported as above.
    EXPECT_EQ(content(bake).paths[0].solidSide, 4);
    EXPECT_EQ(ed->statusText, "Solid side: above.");
    select(1, 1);
    EXPECT_TRUE(ed->ntlFlipSolidSide());
    EXPECT_EQ(content(bake).paths[1].solidSide, 2);
    select(1, 2);
    const size_t before = steps();
    // A path with brush 1 has no side to flip, so the call returns false and records no undo step.
    EXPECT_FALSE(ed->ntlFlipSolidSide());
    EXPECT_EQ(steps(), before);
}

TEST_F(NtLayerOps, FlipsNudgesAndARefusedPointDelete) {
    nes::NtPath two;
    two.points = {{0, 0}, {50, 0}};
    content(bake).paths.push_back(two);
    select(1, 0);
    ed->ntlFlip(true);
    // On a path, flipping switches the randomFlips value and leaves the points where they are, as
    // the nudge checks below confirm.
    EXPECT_EQ(content(bake).paths[0].randomFlips, 1);
    ed->ntlFlip(false);
    EXPECT_EQ(content(bake).paths[0].randomFlips, 0);

    w().ntlSelPoint = 1;
    // With a point selected, the nudge moves that point and the other end stays put.
    ed->ntlNudge(0, 1);
    EXPECT_EQ(content(bake).paths[0].points[0], (std::array<int, 2>{0, 0}));
    EXPECT_EQ(content(bake).paths[0].points[1], (std::array<int, 2>{50, 1}));
    // Shift turns a one-pixel nudge into 8 pixels. With no point selected the whole path moves, so
    // its first point goes from 0 to 8. The key is released afterwards because the ImGui state
    // would carry over into later nudges.
    ImGui::GetIO().KeyShift = true;
    w().ntlSelPoint = -1;
    ed->ntlNudge(1, 0);
    ImGui::GetIO().KeyShift = false;
    EXPECT_EQ(content(bake).paths[0].points[0], (std::array<int, 2>{8, 0}));

    w().ntlSelPoint = 0;
    // The nudges above may have set this flag, so it is cleared to show that the refused delete
    // does not set it.
    ed->doc.namDirty = 0;
    const size_t before = steps();
    ed->ntlDeleteSelected();
    EXPECT_EQ(ed->statusText, "A path keeps at least its two ends.");
    EXPECT_EQ(steps(), before);
    EXPECT_EQ(ed->doc.namDirty, 0);
    // The refusal drops the point selection but keeps the path itself selected.
    EXPECT_EQ(w().ntlSelPoint, -1);
    EXPECT_EQ(w().ntlSelIndex, 0);
    EXPECT_EQ(content(bake).paths[0].points.size(), 2u);
}

TEST_F(NtLayerOps, RehomingInMapMode) {
    s().mapWidth = 2;
    s().mapHeight = 1;
    nes::ensureMap(s());
    ed->ntWin.ntMapMode = true;
    content(bake).stamps.push_back(stamp(240, 0, 2));  // 16 wide: centre 248
    select(0, 0);
    // Seven steps bring x to 247 and the centre to 255, still inside the 256-pixel screen.
    for (int k = 0; k < 7; ++k) ed->ntlNudge(1, 0);
    EXPECT_EQ(s().curScreen, 0);
    ed->ntlNudge(1, 0);  // centre 256
    EXPECT_EQ(s().curScreen, 1);
    EXPECT_EQ(ed->statusText, "Moved it to map screen 1 (1, 0).");
    ASSERT_EQ(content(bake).stamps.size(), 1u);
    // The new position is relative to the next screen: 248 - 256 = -8. From here content(bake)
    // reads screen 1, because the current nametable has changed.
    EXPECT_EQ(content(bake).stamps[0].x, -8);  // its box centre at 0
    EXPECT_EQ(w().ntlSelIndex, 0);
    EXPECT_EQ(w().ntlRehomeDx, 1);
    // The stamp is moved, not copied, so the stored content of screen 0 no longer holds it.
    EXPECT_TRUE(nes::screenAt(s(), 0).layerContents[(size_t)bake].stamps.empty());

    content(bake).stamps[0].x = 248;
    // The centre reaches 249 + 8 = 257, but a map two screens wide has nothing further right. The
    // nudge still applies and the stamp stays on screen 1 with x 249.
    ed->ntlNudge(1, 0);
    EXPECT_EQ(ed->statusText, "That's past the edge of the map: it stays with this screen (add screens in Map mode).");
    EXPECT_EQ(s().curScreen, 1);
    EXPECT_EQ(content(bake).stamps[0].x, 249);
}

TEST_F(NtLayerOps, AutoBakeFailureGoesToTheStatusInTheEditsStep) {
    // Every bank-0 tile but 0 and 255 holds art, so a stamp off the grid needs new tiles and only
    // one slot is free.
    layerart::fill(s(), 254);
    s().ntLayerDefs[(size_t)bake].autoBake = 1;
    content(bake).stamps.push_back(stamp(4, 4));
    content(bake).stamps.push_back(stamp(44, 4));
    content(bake).stamps[1].tile = 2;
    select(0, 1);
    const size_t before = steps();
    ed->ntlNudge(1, 0);
    // rfind with position 0 tests for a prefix, so the wording after it is free to vary.
    EXPECT_EQ(ed->statusText.rfind("Auto-bake: Not enough free tiles", 0), 0u) << ed->statusText;
    // The nudge is kept although the bake failed: one step is added, x is 45, and no baked cells
    // are left behind.
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(content(bake).stamps[1].x, 45);
    EXPECT_TRUE(content(bake).bakeCells.empty());

    content(bake).stamps.pop_back();
    content(bake).stamps[0].x = 8;  // on the grid now: a whole tile, nothing new
    select(0, 0);
    // The stamp moves to 8, 8 and lines up with one cell, so the existing tile serves and the bake
    // succeeds. It shares the nudge's undo step, so the label stays that of the edit.
    ed->ntlNudge(0, 4);
    EXPECT_FALSE(content(bake).bakeCells.empty());
    EXPECT_EQ(ed->doc.undoLabels.back(), "Nudge · Nametable");
}

}  // namespace
