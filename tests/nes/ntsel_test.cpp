#include "nes/ntsel.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "nes/document.h"

namespace {

constexpr int kSelRect = 14, kSelEllipse = 15, kSelLasso = 16, kSelWand = 17;

// Cell i shows tile i % 200 + 1; area palettes by column pair: 0, 1, 2, 3, 0, 1, ...
nes::Document selDoc() {
    nes::Document doc;
    for (int i = 0; i < 960; ++i) doc.state.nametable.tiles[i] = (uint8_t)(i % 200 + 1);
    for (int a = 0; a < 240; ++a) doc.state.nametable.attributes[a] = (uint8_t)(a % 4);
    return doc;
}

// A rectangle drag from cell a to cell b with the given modifiers.
void drag(nes::NtSel& sel, nes::Document& doc, const nes::NtSelOptions& o, int tool, int ax, int ay, int bx, int by,
          bool shift = false, bool ctrl = false, bool alt = false) {
    nes::ntSelPress(sel, doc, o, tool, ax, ay, ax + 0.5f, ay + 0.5f, shift, ctrl, alt);
    std::vector<uint8_t> shown;
    nes::ntSelGestureFrame(sel, tool, bx, by, bx + 0.5f, by + 0.5f, true, true, shown);
    nes::ntSelDragFrame(sel, o, doc.state.mmc5 != 0, bx, by, true, true);
}

// ---- Gestures

TEST(NtSelGesture, CombineModesWandLassoAndEllipse) {
    nes::Document doc = selDoc();
    nes::NtSel sel;
    nes::NtSelOptions o;
    drag(sel, doc, o, kSelRect, 2, 2, 4, 3);
    EXPECT_EQ(sel.count(), 6);
    drag(sel, doc, o, kSelRect, 10, 10, 10, 11, true);  // Shift adds
    EXPECT_EQ(sel.count(), 8);
    drag(sel, doc, o, kSelRect, 3, 2, 3, 3, false, true);  // Ctrl subtracts
    EXPECT_EQ(sel.count(), 6);
    drag(sel, doc, o, kSelRect, 0, 0, 0, 0, true, true);  // Ctrl+Shift adds
    EXPECT_EQ(sel.count(), 7);
    EXPECT_FALSE(sel.floating);

    drag(sel, doc, o, kSelEllipse, 20, 20, 22, 22);
    EXPECT_EQ(sel.count(), 9) << "a 3x3 ellipse is the whole box";
    drag(sel, doc, o, kSelEllipse, 25, 25, 28, 28);
    EXPECT_EQ(sel.count(), 12) << "a 4x4 one leaves the corners out";
    EXPECT_FALSE(sel.inside(25, 25));
    EXPECT_TRUE(sel.inside(26, 25));

    // Magic Wand: 4-connected cells of the same tile number, whatever their palette.
    nes::Nametable& nt = doc.state.nametable;
    for (int i : {100, 101, 133, 102 + 64}) nt.tiles[i] = 250;
    nes::ntSelPress(sel, doc, o, kSelWand, 100 % 32, 100 / 32, 0, 0, false, false, false);
    EXPECT_EQ(sel.count(), 3);
    EXPECT_FALSE(sel.selecting);
    nes::ntSelPress(sel, doc, o, kSelWand, 133 % 32, 133 / 32, 0, 0, false, true, false);
    EXPECT_EQ(sel.count(), 0) << "Ctrl removes them";

    // A lasso click without movement selects the cell under the pointer; a drawn one, the
    // cells whose centres it encloses.
    drag(sel, doc, o, kSelLasso, 7, 8, 7, 8);
    EXPECT_EQ(sel.count(), 1);
    EXPECT_TRUE(sel.inside(7, 8));
    nes::ntSelPress(sel, doc, o, kSelLasso, 1, 1, 1.0f, 1.0f, false, false, false);
    std::vector<uint8_t> shown;
    for (auto p : {std::array<float, 2>{5, 1}, {5, 5}, {1, 5}})
        nes::ntSelGestureFrame(sel, kSelLasso, 0, 0, p[0], p[1], true, false, shown);
    nes::ntSelGestureFrame(sel, kSelLasso, 0, 0, 1.1f, 5.0f, true, true, shown);  // too close to add
    EXPECT_EQ(sel.lassoPoints.size(), 4u);
    EXPECT_EQ(sel.count(), 16);
}

// ---- Moving, copying and placing

TEST(NtSelMove, LiftMovePlaceAndUndoLabel) {
    nes::Document doc = selDoc();
    nes::NtSel sel;
    nes::NtSelOptions o;
    drag(sel, doc, o, kSelRect, 0, 0, 1, 0);  // cells 0 and 1: tiles 1, 2 in palette 0
    // A click inside without moving, then a click elsewhere: no step.
    drag(sel, doc, o, kSelRect, 0, 0, 0, 0);
    EXPECT_TRUE(sel.floating);
    drag(sel, doc, o, kSelRect, 20, 20, 20, 20);
    EXPECT_TRUE(doc.undoStack.empty());
    EXPECT_EQ(sel.count(), 1);

    drag(sel, doc, o, kSelRect, 0, 0, 1, 0);
    drag(sel, doc, o, kSelRect, 1, 0, 4, 0);  // grab cell 1, drop it 3 cells right
    EXPECT_EQ(sel.offsetX, 3);
    EXPECT_EQ(nes::ntSelStatusInfo(sel, 4, 0), "Tile 4,0  -  moving 2 tiles by 3,0 (Enter places, Esc puts back)");
    EXPECT_TRUE(nes::ntSelCommit(sel, doc, o));
    EXPECT_EQ(doc.undoLabels.back(), "Move tiles \xC2\xB7 Nametable");
    const nes::Nametable& nt = doc.state.nametable;
    EXPECT_EQ(nt.tiles[0], 0) << "vacated to the fill tile";
    EXPECT_EQ(nt.tiles[1], 0);
    EXPECT_EQ(nt.tiles[3], 1);
    EXPECT_EQ(nt.tiles[4], 2);
    EXPECT_EQ(nt.attributes[1], 0) << "cell 3's area took the moved palette; the last written wins";
    EXPECT_EQ(nt.attributes[2], 0);
    EXPECT_TRUE(sel.inside(3, 0));
    EXPECT_FALSE(sel.inside(0, 0));
}

TEST(NtSelMove, PalettesStayUnlessTheyMoveToo) {
    nes::Document doc = selDoc();
    nes::NtSel sel;
    nes::NtSelOptions o;
    o.movePalettesToo = false;
    drag(sel, doc, o, kSelRect, 2, 0, 2, 0);  // palette 1
    drag(sel, doc, o, kSelRect, 2, 0, 6, 0);  // onto area 3, palette 3
    nes::ntSelCommit(sel, doc, o);
    EXPECT_EQ(doc.state.nametable.attributes[3], 3);
    EXPECT_EQ(doc.state.nametable.attributes[1], 1) << "vacated cells keep theirs";

    // With palettes: four cells of different palettes into one 2x2 area, the last one decides.
    o.movePalettesToo = true;
    nes::Nametable& nt = doc.state.nametable;
    nt.attributes[0] = 0;
    nt.attributes[1] = 1;
    nt.attributes[16] = 2;
    nt.attributes[17] = 3;
    drag(sel, doc, o, kSelRect, 1, 1, 2, 2);  // one cell of each of the four areas
    drag(sel, doc, o, kSelRect, 1, 1, 2, 2);  // all into area (1, 1)
    nes::ntSelCommit(sel, doc, o);
    EXPECT_EQ(nt.attributes[17], 3) << "cell (2, 2), last in row order, came from area (1, 1)";
    nt.attributes[17] = 0;
    nes::ntSelLift(sel, doc.state, false);
    nes::ntSelNudge(sel, doc.state, o, -1, -1);
    nes::ntSelCommit(sel, doc, o);
    EXPECT_EQ(nt.attributes[0], 0);
}

TEST(NtSelMove, CopiesPastesAndPuttingBack) {
    nes::Document doc = selDoc();
    nes::NtSel sel;
    nes::NtSelOptions o;
    std::vector<nes::NtSelCell> clip;
    drag(sel, doc, o, kSelRect, 5, 5, 6, 5);
    drag(sel, doc, o, kSelRect, 5, 5, 5, 7, false, false, true);  // Alt: a copy
    EXPECT_TRUE(sel.copying);
    EXPECT_EQ(nes::ntSelCopy(sel, doc.state, clip), "2 tiles copied.");
    EXPECT_EQ(clip[0].y, 7) << "the clipboard holds where the float is shown";
    nes::ntSelCommit(sel, doc, o);
    EXPECT_EQ(doc.undoLabels.back(), "Copy tiles \xC2\xB7 Nametable");
    EXPECT_EQ(doc.state.nametable.tiles[5 * 32 + 5], (5 * 32 + 5) % 200 + 1) << "the source stays";
    EXPECT_EQ(doc.state.nametable.tiles[7 * 32 + 5], (5 * 32 + 5) % 200 + 1);

    // A paste placed without moving writes the cells back where they were copied from.
    doc.state.nametable.tiles[7 * 32 + 5] = 0;
    EXPECT_EQ(nes::ntSelPaste(sel, doc, o, clip),
              "2 tiles pasted: drag them, or use the arrow keys. Enter places them.");
    EXPECT_TRUE(nes::ntSelCommit(sel, doc, o));
    EXPECT_EQ(doc.state.nametable.tiles[7 * 32 + 5], (5 * 32 + 5) % 200 + 1);
    EXPECT_EQ(nes::ntSelPaste(sel, doc, o, {}), "");

    // Escape during a paste leaves no selection; during a move the selection stays put.
    nes::ntSelPaste(sel, doc, o, clip);
    nes::ntSelCancel(sel);
    EXPECT_FALSE(sel.has());
    drag(sel, doc, o, kSelRect, 1, 1, 1, 1);
    nes::ntSelNudge(sel, doc.state, o, 1, 0);
    nes::ntSelCancel(sel);
    EXPECT_TRUE(sel.inside(1, 1));
    EXPECT_EQ(sel.offsetX, 0);
}

TEST(NtSelMove, DeleteDuringAMoveAndDuringACopy) {
    nes::Document doc = selDoc();
    nes::NtSel sel;
    nes::NtSelOptions o;
    drag(sel, doc, o, kSelRect, 3, 3, 3, 3);
    drag(sel, doc, o, kSelRect, 3, 3, 9, 9, false, false, true);  // a copy
    EXPECT_FALSE(nes::ntSelDelete(sel, doc, o));
    EXPECT_TRUE(doc.undoStack.empty()) << "the copy is only discarded";
    EXPECT_FALSE(sel.floating);

    nes::ntSelNudge(sel, doc.state, o, 0, 1);  // a move
    EXPECT_TRUE(nes::ntSelDelete(sel, doc, o));
    EXPECT_EQ(doc.undoLabels.back(), "Clear tiles \xC2\xB7 Nametable");
    EXPECT_EQ(doc.state.nametable.tiles[3 * 32 + 3], 0) << "put back, then cleared at the source";
    EXPECT_EQ(doc.state.nametable.tiles[4 * 32 + 3], (4 * 32 + 3) % 200 + 1);
    EXPECT_TRUE(sel.inside(3, 3)) << "the selection stays";
}

TEST(NtSelMove, SixteenPixelSteps) {
    nes::Document doc = selDoc();
    nes::NtSel sel;
    nes::NtSelOptions o;
    o.moveBy16 = true;
    drag(sel, doc, o, kSelRect, 10, 10, 10, 10);
    struct Case {
        int dragBy, offset;
    };
    for (const Case& c : {Case{3, 2}, Case{-1, -2}, Case{2, 2}, Case{0, 0}}) {
        nes::ntSelPress(sel, doc, o, kSelRect, 10 + sel.offsetX, 10, 0, 0, false, false, false);
        const int grab = sel.grabX;
        nes::ntSelDragFrame(sel, o, false, grab + c.dragBy, 10, true, true);
        EXPECT_EQ(sel.offsetX, c.offset) << c.dragBy;
    }
    nes::ntSelDragFrame(sel, o, false, 0, 0, true, true);  // not dragging any more: no change
    EXPECT_EQ(sel.offsetX, 0);
    nes::ntSelNudge(sel, doc.state, o, 1, 0);
    EXPECT_EQ(sel.offsetX, 2);
    o.moveBy16 = false;
    nes::ntSelNudge(sel, doc.state, o, 1, 0);
    EXPECT_EQ(sel.offsetX, 3);
    o.moveBy16 = true;
    nes::ntSelNudge(sel, doc.state, o, -1, 0);
    EXPECT_EQ(sel.offsetX, 1) << "a nudge does not re-align an odd offset";

    // In MMC5 mode every cell has its own palette: moves go cell by cell.
    doc.state.mmc5 = 1;
    nes::ntSelNudge(sel, doc.state, o, 1, 0);
    EXPECT_EQ(sel.offsetX, 2);
    sel.grabX = 0;
    sel.dragging = true;
    nes::ntSelDragFrame(sel, o, true, 3, 0, true, false);
    EXPECT_EQ(sel.offsetX, 3);
}

TEST(NtSelMove, Mmc5CellsCarryTheirBankAndPalette) {
    nes::Document doc = selDoc();
    nes::DocState& s = doc.state;
    s.mmc5 = 1;
    s.bgBank = 1;
    nes::Nametable& nt = s.nametable;
    nt.mmc5 = 1;
    nt.exBank[0] = 7;
    nt.exPalette[0] = 2;
    nes::NtSel sel;
    nes::NtSelOptions o;
    drag(sel, doc, o, kSelRect, 0, 0, 0, 0);
    drag(sel, doc, o, kSelRect, 0, 0, 1, 0);
    nes::ntSelCommit(sel, doc, o);
    EXPECT_EQ(nt.exBank[1], 7);
    EXPECT_EQ(nt.exPalette[1], 2);
    EXPECT_EQ(nt.exBank[0], 1) << "a vacated cell shows the background bank";
    EXPECT_EQ(nt.exPalette[0], 2) << "and keeps its palette";
    EXPECT_EQ(nt.attributes[0], 0) << "MMC5 palettes leave the attribute table alone";

    // A cell copied before MMC5 mode has no bank: it lands on the background bank.
    std::vector<nes::NtSelCell> clip = {{5, 5, 9, 1, -1}};
    nes::ntSelPaste(sel, doc, o, clip);
    nes::ntSelCommit(sel, doc, o);
    EXPECT_EQ(nt.exBank[5 * 32 + 5], 1);
    EXPECT_EQ(nt.exPalette[5 * 32 + 5], 1);
}

TEST(NtSelMove, AScreenSwitchLeavesTheOldScreenAlone) {
    nes::Document doc = selDoc();
    nes::NtSel sel;
    nes::NtSelOptions o;
    drag(sel, doc, o, kSelRect, 0, 0, 0, 0);
    nes::ntSelNudge(sel, doc.state, o, 1, 0);
    doc.state.curScreen = 1;  // as if another map screen had become live
    nes::ntSelCommit(sel, doc, o);
    EXPECT_EQ(doc.state.nametable.tiles[0], 1) << "nothing vacated";
    EXPECT_EQ(doc.state.nametable.tiles[1], 1);
}

TEST(NtSelMove, AnotherScreensEntryWithTheSameScreenNumberIsAnotherScreen) {
    // Screen 0 of the second entry is not the screen the cells came from: neither the commit
    // nor the float picture may vacate its cells.
    nes::Document doc = selDoc();
    doc.state.screenItems.resize(2);
    nes::NtSel sel;
    nes::NtSelOptions o;
    drag(sel, doc, o, kSelRect, 0, 0, 0, 0);
    nes::ntSelNudge(sel, doc.state, o, 1, 0);
    EXPECT_EQ(sel.liftItem, 0);
    doc.state.curScreenItem = 1;
    std::vector<uint32_t> picture;
    nes::ntSelFloatPicture(sel, doc.state, o, picture);
    EXPECT_EQ(picture[0], 0u) << "the source cell is not drawn vacated";
    nes::ntSelCommit(sel, doc, o);
    EXPECT_EQ(doc.state.nametable.tiles[0], 1) << "nothing vacated";
    EXPECT_EQ(doc.state.nametable.tiles[1], 1);
    // A paste remembers the entry it was made on too.
    std::vector<nes::NtSelCell> clip;
    nes::ntSelCopy(sel, doc.state, clip);
    nes::ntSelPaste(sel, doc, o, clip);
    EXPECT_EQ(sel.liftItem, 1);
}

// ---- Readouts and pictures

TEST(NtSelReadouts, BoundsStatusAndFloatPicture) {
    nes::Document doc = selDoc();
    nes::NtSel sel;
    nes::NtSelOptions o;
    int x0, y0, x1, y1;
    EXPECT_FALSE(nes::ntSelBounds(sel, x0, y0, x1, y1));
    drag(sel, doc, o, kSelRect, 2, 3, 21, 12);
    ASSERT_TRUE(nes::ntSelBounds(sel, x0, y0, x1, y1));
    EXPECT_EQ(x1 - x0 + 1, 20);
    EXPECT_EQ(y1 - y0 + 1, 10);
    EXPECT_EQ(nes::ntSelTileEditorStatus(20, 10),
              "Tile Editor: 16\xC3\x97" "10 tiles of the nametable (the first 16\xC3\x97" "16; the Tile Editor shows up to "
              "16\xC3\x97" "16). Edits change those tiles everywhere they're used.");
    EXPECT_EQ(nes::ntSelStatusInfo(sel, 1, 2),
              "Tile 1,2  -  200 tiles selected (drag inside to move, Alt+drag copies)");

    std::vector<uint32_t> pic;
    nes::ntSelFloatPicture(sel, doc.state, o, pic);
    EXPECT_EQ(pic.size(), 256u * 240);
    EXPECT_EQ(pic[0], 0u) << "nothing floats";
    nes::ntSelLift(sel, doc.state, false);
    nes::ntSelFloatPicture(sel, doc.state, o, pic);
    EXPECT_EQ(pic[0], 0u) << "outside the float";
    EXPECT_NE(pic[(3 * 8) * 256 + 2 * 8], 0u) << "a lifted cell is drawn";
}

}  // namespace
