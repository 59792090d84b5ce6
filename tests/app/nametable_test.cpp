// The Nametable window's logic without a window: zoom steps and the wheel-zoom scroll, the hover
// readout, which keys the cell selection takes, the painting branch's strokes, and the switches of
// screen and bank with cells floating.
#include "tests/app/shell_test_fixture.h"

#include "nes/fileio.h"
#include "nes/tileplan.h"

namespace {

TEST(NametableView, ZoomStepsThroughTheFactorList) {
    struct Case {
        int zoom, dir, want;
    };
    const Case cases[] = {
        {1, 1, 2},   {1, -1, 1},  {32, 1, 32}, {32, -1, 24}, {3, 1, 4},   {3, -1, 2},  {6, 1, 8},
        {8, -1, 6},  {7, 1, 8},   {7, -1, 6},  {0, 1, 1},    {-5, -1, 1}, {40, -1, 32}, {40, 1, 32},
        {13, 1, 16}, {13, -1, 12}, {2, 0, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(Editor::ntZoomStep(c.zoom, c.dir), c.want) << c.zoom << " " << c.dir;
}

TEST(NametableView, WheelZoomScrollKeepsThePixelAndClampsTheAnchor) {
    // A 600 x 500 region at zoom 2 shows the whole screen centred; zoom 4 needs both scrollbars.
    const ImVec2 pos(100, 50), region(600, 500);
    const float sb = 14;
    const ImVec2 o2 = ntview::screenOffset(2, false, false, ntview::viewArea(2, false, false, region, sb));
    EXPECT_EQ(o2.x, 44.0f);
    EXPECT_EQ(o2.y, 10.0f);
    const ImVec2 area4 = ntview::viewArea(4, false, false, region, sb);
    EXPECT_EQ(area4.x, 586.0f);
    EXPECT_EQ(area4.y, 486.0f);
    // NES pixel (100, 90) under the mouse stays under it.
    const ImVec2 mouse(pos.x + o2.x + 100 * 2, pos.y + o2.y + 90 * 2);
    const ImVec2 s = ntview::zoomScroll(pos, ImVec2(0, 0), region, sb, mouse, 2, 4, false, false);
    EXPECT_FLOAT_EQ(pos.x - s.x + 100 * 4, mouse.x);
    EXPECT_FLOAT_EQ(pos.y - s.y + 90 * 4, mouse.y);
    // Left of and above the picture, the anchor is its corner: no scroll is needed to keep it.
    const ImVec2 s2 = ntview::zoomScroll(pos, ImVec2(0, 0), region, sb, ImVec2(pos.x + 2, pos.y + 2), 2, 4, false, false);
    EXPECT_EQ(s2.x, 0.0f);
    EXPECT_EQ(s2.y, 0.0f);
    // Right of it, the right edge stays where the mouse is.
    const ImVec2 right(pos.x + 590, pos.y + 250);
    const ImVec2 s3 = ntview::zoomScroll(pos, ImVec2(0, 0), region, sb, right, 2, 4, false, false);
    EXPECT_FLOAT_EQ(pos.x - s3.x + 256 * 4, right.x);
    // The map view's field reaches a screen beyond the live one on each side.
    EXPECT_EQ(ntview::screenOffset(3, true, false, region).x, 256 * 3 + 6.0f);
    EXPECT_EQ(ntview::screenOffset(3, true, true, region).y, 240 * 3.0f);
    EXPECT_EQ(ntview::contentSize(1, true, false).x, 3 * 256 + 2 * 4.0f);
}

TEST(NametableView, HoverReadout) {
    nes::DocState s;
    nes::Nametable& nt = s.nametable;
    nt.tiles[3 * 32 + 5] = 0x4C;
    nt.attributes[1 * 16 + 2] = 2;
    EXPECT_EQ(Editor::ntHoverReadout(s, 5, 3, nullptr), "X 5  Y 3   tile $4C   pal 2   $2065");
    EXPECT_EQ(Editor::ntHoverReadout(s, 31, 29, nullptr), "X 31  Y 29   tile $00   pal 0   $23BF");
    // MMC5: the cell's own palette and bank.
    s.mmc5 = nt.mmc5 = 1;
    nt.exPalette[3 * 32 + 5] = 3;
    nt.exBank[3 * 32 + 5] = 17;
    EXPECT_EQ(Editor::ntHoverReadout(s, 5, 3, nullptr), "X 5  Y 3   tile $4C   pal 3   $2065   bank 17");
    // Each clash entry of the cell adds its line.
    std::vector<nes::AttrClash> clashes(3);
    clashes[0] = {5, 3, 0x4C, 3, 1, false};
    clashes[1] = {6, 3, 0x4C, 3, 1, false};
    clashes[2] = {5, 3, 0x4C, 3, 3, true};
    EXPECT_EQ(Editor::ntHoverReadout(s, 5, 3, &clashes),
              "X 5  Y 3   tile $4C   pal 3   $2065   bank 17   CLASH: palette 3 here, tile is mostly used with palette 1"
              "   CLASH: its colors all match color 0 in palette 3");
}

struct NametableTest : ShellTest {
    nes::Nametable& nt() { return ed->doc.state.nametable; }
    // One frame of the painting branch over cell (x, y).
    void frame(int x, int y, bool pressed, bool active, bool released, bool right = false, bool shift = false) {
        NtMouse m;
        m.cellX = x;
        m.cellY = y;
        m.inside = x >= 0 && x < 32 && y >= 0 && y < 30;
        m.hover = m.inside;
        m.pressed = pressed;
        m.active = active;
        m.released = released;
        m.right = right;
        m.shift = shift;
        ed->ntPaintStroke(m, true);
    }
    // Press at the first cell, pass every further one, release at the last.
    void stroke(std::initializer_list<std::pair<int, int>> cells, bool right = false, bool shift = false) {
        auto it = cells.begin();
        frame(it->first, it->second, true, true, false, right, shift);
        for (++it; it != cells.end(); ++it) frame(it->first, it->second, false, true, false, right, shift);
        const auto last = *(cells.end() - 1);
        frame(last.first, last.second, false, false, true, right, shift);
    }
    // A cell selected and nudged one cell right, floating.
    void floatCell(int x, int y) {
        ed->focusedView = 2;
        ed->tool = ToolSelRect;
        ed->ntWin.ntSel.mask.assign(960, 0);
        ed->ntWin.ntSel.mask[y * 32 + x] = 1;
        ed->ntSelNudge(1, 0);
        ASSERT_TRUE(ed->ntWin.ntSel.floating);
    }
};

TEST_F(NametableTest, SelectionKeysBelongToTheNametableOnlyWhenItHoldsThem) {
    struct Case {
        int view, mode;
        Tool tool;
        bool selected, clipboard, floating, want;
    };
    const Case cases[] = {
        {2, 0, ToolSelRect, true, false, false, true},   {2, 0, ToolSelWand, false, true, false, true},
        {2, 0, ToolSelLasso, false, false, false, false}, {2, 0, ToolPencil, true, true, false, false},
        {2, 0, ToolPencil, true, false, true, true},     {2, 1, ToolSelRect, true, true, true, false},
        {0, 0, ToolSelRect, true, true, true, false},    {1, 0, ToolSelRect, true, false, false, false},
    };
    for (const Case& c : cases) {
        ed->focusedView = c.view;
        ed->ntPaintMode = c.mode;
        ed->tool = c.tool;
        nes::NtSel& sel = ed->ntWin.ntSel;
        sel = nes::NtSel();
        sel.mask.assign(960, 0);
        if (c.selected) sel.mask[40] = 1;
        sel.floating = c.floating;
        ed->ntWin.ntClipboard.clear();
        if (c.clipboard) ed->ntWin.ntClipboard.push_back({1, 1, 5, 0, -1});
        EXPECT_EQ(ed->ntSelKeysActive(), c.want) << c.view << " " << c.mode << " " << c.tool << " " << c.selected;
    }
}

TEST_F(NametableTest, BlocksWrapInTheirPageAndStayOnTheScreen) {
    // A 4-wide block from column 14 takes columns 14, 15, 0 and 1 of the same rows.
    ed->curTile = 0x3E;
    ed->editTilesW = 4;
    ed->editTilesH = 1;
    stroke({{2, 2}});
    EXPECT_EQ(nt().tiles[2 * 32 + 2], 0x3E);
    EXPECT_EQ(nt().tiles[2 * 32 + 3], 0x3F);
    EXPECT_EQ(nt().tiles[2 * 32 + 4], 0x30);
    EXPECT_EQ(nt().tiles[2 * 32 + 5], 0x31);
    // Near the bottom right only the cells on the screen are written.
    ed->curTile = 0xFF;
    ed->editTilesW = ed->editTilesH = 2;
    stroke({{31, 29}});
    EXPECT_EQ(nt().tiles[29 * 32 + 31], 0xFF);
    EXPECT_EQ(nt().tiles[0], 0);
    // A fast 2x2 drag lays whole blocks on the 2-cell grid of the first stamp, with no gaps.
    for (uint8_t& t : nt().tiles) t = 0;
    ed->curTile = 0x11;
    stroke({{3, 10}, {12, 10}});
    for (int x = 3; x <= 12; ++x) EXPECT_EQ(nt().tiles[10 * 32 + x], (x - 3) % 2 == 0 ? 0x11 : 0x12) << x;
    EXPECT_EQ(nt().tiles[10 * 32 + 2], 0);
    EXPECT_EQ(nt().tiles[10 * 32 + 13], 0);
    EXPECT_EQ(nt().tiles[11 * 32 + 12], 0x22);
}

TEST_F(NametableTest, RightDragPicksAndNeverPaints) {
    for (int i = 0; i < 960; ++i) nt().tiles[i] = (uint8_t)i;
    const nes::Nametable before = nt();
    const size_t steps = ed->doc.undoStack.size();
    ed->tool = ToolRect;
    ed->subPalette = 1;
    nt().attributes[1 * 16 + 2] = 3;
    stroke({{1, 1}, {5, 2}}, true);
    EXPECT_EQ(ed->curTile, 2 * 32 + 5);
    EXPECT_EQ(ed->subPalette, 3);
    EXPECT_EQ(ed->doc.undoStack.size(), steps);
    for (int i = 0; i < 960; ++i) ASSERT_EQ(nt().tiles[i], before.tiles[i]);
    // The picked tile of an MMC5 cell comes from its own bank, capped at the last tile of the CHR
    // (a project may hold banks the CHR does not have).
    ed->doc.state.mmc5 = nt().mmc5 = 1;
    nt().exBank[0] = 200;
    nt().tiles[0] = 9;
    stroke({{0, 0}}, true);
    EXPECT_EQ(ed->curTile, ed->doc.state.chr.banks * 256 - 1);
    EXPECT_EQ(ed->curBank, ed->doc.state.chr.banks - 1);
}

TEST_F(NametableTest, AttributesFillsAndShapes) {
    // Attributes mode: 2x2 areas, or single cells in per-tile MMC5 geometry.
    ed->ntPaintMode = 1;
    ed->subPalette = 2;
    stroke({{4, 4}});
    EXPECT_EQ(nt().attributes[2 * 16 + 2], 2);
    ed->doc.state.mmc5 = nt().mmc5 = 1;
    ed->subPalette = 3;
    stroke({{4, 4}, {6, 4}});
    EXPECT_EQ(nt().exPalette[4 * 32 + 4], 3);
    EXPECT_EQ(nt().exPalette[4 * 32 + 5], 3);
    EXPECT_EQ(nt().exPalette[4 * 32 + 7], 0);
    EXPECT_EQ(nt().exPalette[5 * 32 + 4], 0);
    ed->doc.state.mmc5 = nt().mmc5 = 0;

    // A larger block always fills, anchored at the clicked cell, even over its own pattern.
    ed->ntPaintMode = 0;
    ed->tool = ToolFill;
    ed->curTile = 0x40;
    ed->editTilesW = 2;
    ed->editTilesH = 1;
    const size_t steps = ed->doc.undoStack.size();
    stroke({{5, 0}});
    EXPECT_EQ(nt().tiles[5], 0x40);
    EXPECT_EQ(nt().tiles[6], 0x41);
    EXPECT_EQ(nt().tiles[4], 0x41);
    EXPECT_EQ(nt().tiles[29 * 32 + 31], 0x40);
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 1);
    // Not contiguous: every cell with the tile.
    ed->canvas.fillContiguous = false;
    ed->editTilesW = 1;
    ed->curTile = 0x50;
    nt().tiles[100] = 0x77;
    nt().tiles[900] = 0x77;
    stroke({{100 % 32, 100 / 32}});
    EXPECT_EQ(nt().tiles[900], 0x50);
    // A 1x1 fill over the tile itself records nothing.
    const size_t filled = ed->doc.undoStack.size();
    stroke({{100 % 32, 100 / 32}});
    EXPECT_EQ(ed->doc.undoStack.size(), filled);

    // A rectangle over one cell paints that cell; Shift leaves lines free.
    ed->tool = ToolRect;
    ed->curTile = 0x60;
    stroke({{20, 20}});
    EXPECT_EQ(nt().tiles[20 * 32 + 20], 0x60);
    ed->tool = ToolLine;
    stroke({{0, 25}, {6, 27}}, false, true);
    EXPECT_EQ(nt().tiles[27 * 32 + 6], 0x60);
    EXPECT_EQ(nt().tiles[25 * 32 + 6], 0x41) << "the line ends where the mouse is";
}

// Mend: floating cells are placed before the live screen or its bank changes, and before a file
// replaces the screen; a move never lands in another screen.
TEST_F(NametableTest, FloatingCellsArePlacedBeforeTheScreenChanges) {
    nes::DocState& s = ed->doc.state;
    s.mapWidth = 2;
    nes::ensureMap(s);
    nt().tiles[0] = 0x33;
    floatCell(0, 0);
    ed->setScreen(1);
    EXPECT_FALSE(ed->ntWin.ntSel.floating);
    EXPECT_EQ(s.curScreen, 1);
    EXPECT_EQ(s.screens[0].tiles[1], 0x33) << "moved on the screen it was lifted from";
    EXPECT_EQ(s.screens[0].tiles[0], 0);
    EXPECT_EQ(nt().tiles[1], 0) << "the new screen is untouched";
    EXPECT_EQ(ed->statusText, "Editing screen 1 (1, 0).");

    // A bank switch: the move is one step, the switch the next.
    nt().tiles[5] = 0x44;
    floatCell(5, 0);
    ed->setBgBank(1);
    EXPECT_FALSE(ed->ntWin.ntSel.floating);
    EXPECT_EQ(nt().tiles[6], 0x44);
    ASSERT_GE(ed->doc.undoLabels.size(), 2u);
    EXPECT_EQ(ed->doc.undoLabels[ed->doc.undoLabels.size() - 2], "Move tiles \xC2\xB7 Nametable");
    EXPECT_EQ(s.bgBank, 1);

    // Opening a nametable file.
    nt().tiles[10] = 0x55;
    floatCell(10, 0);
    ed->openPaths({std::string(PIXAROON_TEST_DATA) + "/files/screen.nam"});
    // The screen's edits are in no file: the open asks first, and the user drops them.
    ASSERT_TRUE(ed->unsavedPending);
    ed->answerUnsaved(1);
    EXPECT_FALSE(ed->ntWin.ntSel.floating);
    ed->doc.undo();
    EXPECT_EQ(nt().tiles[11], 0x55) << "the move was placed before the file replaced the screen";
}

// Mend: a current map screen straight from a project file is clamped where it is used.
TEST_F(NametableTest, ScreenSwitchClampsTheCurrentScreenFirst) {
    nes::DocState& s = ed->doc.state;
    s.mapWidth = s.mapHeight = 2;
    nes::ensureMap(s);
    nt().tiles[0] = 0x21;
    s.curScreen = 7;  // past the four screens, as a file may say
    ed->setScreen(1);
    EXPECT_EQ(s.curScreen, 1);
    EXPECT_EQ(s.screens[3].tiles[0], 0x21) << "the live screen went back into the last slot";
}

}  // namespace
