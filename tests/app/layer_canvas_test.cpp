// The layer canvas on the Nametable, driven through the call the Nametable view makes each frame
// (one GUI frame per mouse event), and its canvas mapping.
#include <gtest/gtest.h>

#include "app/layer_canvas_state.h"
#include "nes/fileio.h"
#include "nes/screens.h"
#include "nes/ntlayer_model.h"
#include "tests/layer_art.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct LayerCanvas : ShellTest {
    ImVec2 origin{40, 40};
    float zoom = 2;
    int button = 0;

    void SetUp() override {
        ShellTest::SetUp();
        ImGui::GetIO().DisplaySize = ImVec2(2400, 2000);
        ed->tileWin.logItems = true;
    }
    int addLayer(int kind) {
        const int l = nes::addNtLayer(ed->doc.state, (uint8_t)kind, kind == 1 ? "Bake 1" : "Objects 1");
        ed->curNtLayer = l;
        return l;
    }
    nes::NtLayerContent& content() { return nes::layerContent(ed->doc.state.nametable, ed->curNtLayer); }
    float gap() const { return layercanvas::gapFor(zoom, ed->ntWin.ntMapMode, ed->mapSeamless); }
    // The canvas position of screen pixel (px, py)'s centre.
    ImVec2 at(double px, double py) const {
        return ImVec2(origin.x + layercanvas::toCanvas(px + 0.5, zoom, gap(), 256),
                      origin.y + layercanvas::toCanvas(py + 0.5, zoom, gap(), 240));
    }
    void run(bool pressed, bool held, bool released) {
        ui.frame([&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
            ImGui::Begin("##canvas", nullptr, ImGuiWindowFlags_NoDecoration);
            ed->ntLayerInput(ImGui::GetWindowDrawList(), origin, zoom, true, pressed, held, released);
            ImGui::End();
        });
    }
    void mouse(ImVec2 p) { ImGui::GetIO().AddMousePosEvent(p.x, p.y); }
    void press(double px, double py, int b = 0) {
        button = b;
        mouse(at(px, py));
        ImGui::GetIO().AddMouseButtonEvent(b, true);
        run(true, true, false);
    }
    void moveTo(double px, double py) {
        mouse(at(px, py));
        run(false, true, false);
    }
    void release(double px, double py) {
        mouse(at(px, py));
        ImGui::GetIO().AddMouseButtonEvent(button, false);
        run(false, false, true);
    }
    void click(double px, double py, int b = 0) {
        press(px, py, b);
        release(px, py);
    }
    void drag(double x0, double y0, double x1, double y1) {
        press(x0, y0);
        moveTo((x0 + x1) / 2, (y0 + y1) / 2);
        moveTo(x1, y1);
        release(x1, y1);
    }
    // A key change gets a frame of its own: the GUI library holds back mouse events queued after it.
    void modifier(ImGuiKey k, bool down) {
        ImGui::GetIO().AddKeyEvent(k, down);
        run(false, false, false);
    }
    // Clicks the menu entry a popup logged under `name`.
    void chooseMenu(const std::string& name) {
        run(false, false, false);
        ImVec4 r(0, 0, 0, 0);
        for (const auto& [key, rect] : ed->tileWin.items)
            if (key.size() > name.size() && key.compare(key.size() - name.size() - 1, std::string::npos, "/" + name) == 0) r = rect;
        ASSERT_GT(r.z, r.x) << name;
        const ImVec2 c((r.x + r.z) / 2, (r.y + r.w) / 2);
        mouse(c);
        ImGui::GetIO().AddMouseButtonEvent(0, true);
        run(false, false, false);
        ImGui::GetIO().AddMouseButtonEvent(0, false);
        run(false, false, false);
    }
    size_t steps() const { return ed->doc.undoLabels.size(); }
};

nes::NtStamp tileStamp(int x, int y, int w = 2, int h = 2) { return layerart::tileStamp(x, y, 0, 0, w, h); }

}  // namespace

TEST(LayerCanvasMapping, GapsBetweenScreensAndTheMouseInAGap) {
    EXPECT_EQ(layercanvas::gapFor(1, true, false), 4.0f);
    EXPECT_EQ(layercanvas::gapFor(3, true, false), 6.0f);
    EXPECT_EQ(layercanvas::gapFor(3, true, true), 0.0f);
    EXPECT_EQ(layercanvas::gapFor(3, false, false), 0.0f);
    // Zoom 2, gap 4: the right neighbour's first pixel sits past the gap; the left one's last
    // pixel just before the origin's gap.
    EXPECT_EQ(layercanvas::toCanvas(256, 2, 4, 256), 516.0f);
    EXPECT_EQ(layercanvas::toCanvas(-1, 2, 4, 256), -6.0f);
    EXPECT_EQ(layercanvas::fromCanvas(516, 2, 4, 256), 256.0);
    // In the gap after the edited screen: its last pixel, not the neighbour's first.
    EXPECT_EQ(std::floor(layercanvas::fromCanvas(513, 2, 4, 256)), 255.0);
    EXPECT_EQ(std::floor(layercanvas::fromCanvas(-2, 2, 4, 240)), -1.0);
    EXPECT_EQ(std::floor(layercanvas::fromCanvas(-8, 2, 4, 240)), -2.0);
    // Rounding halves away from zero, and the placing rule's halves upward.
    EXPECT_EQ(layercanvas::roundAway(11, 8), 8);
    EXPECT_EQ(layercanvas::roundAway(12, 8), 16);
    EXPECT_EQ(layercanvas::roundAway(-12, 8), -16);
    EXPECT_EQ(layercanvas::roundUp(-12, 8), -8);
    EXPECT_EQ(layercanvas::roundAway(7.9, 0), 7);
}

TEST_F(LayerCanvas, StampDraggedOneStepSnapsOntoTheGridInOneStep) {
    addLayer(1);
    content().stamps.push_back(tileStamp(3, 5));
    ed->ntlWin.ntlTool = 0;
    ed->ntlWin.ntlSnap = 2;
    drag(6, 8, 14, 8);
    EXPECT_EQ(content().stamps[0].x, 8);
    EXPECT_EQ(content().stamps[0].y, 8);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(ed->doc.undoLabels.back().substr(0, 10), "Bake layer");
    // A press and release with no whole step records nothing.
    drag(10, 10, 12, 11);
    EXPECT_EQ(content().stamps[0].x, 8);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(LayerCanvas, AutoSnapMovesBySizeKindAndAltFreesIt) {
    addLayer(1);
    ed->doc.state.sprites.push_back(nes::Sprite::make("Hero", 16, 16));
    nes::NtStamp sprite;
    sprite.kind = 0;
    sprite.index = 0;
    sprite.x = 100, sprite.y = 100;
    content().stamps = {tileStamp(0, 0), sprite};
    ed->ntlWin.ntlTool = 0;
    drag(104, 104, 107, 105);  // a sprite stamp moves pixel by pixel
    EXPECT_EQ(content().stamps[1].x, 103);
    EXPECT_EQ(content().stamps[1].y, 101);
    drag(4, 4, 9, 4);  // a tile block by 8
    EXPECT_EQ(content().stamps[0].x, 8);
    modifier(ImGuiMod_Alt, true);
    drag(12, 4, 15, 4);
    modifier(ImGuiMod_Alt, false);
    EXPECT_EQ(content().stamps[0].x, 11);
}

TEST_F(LayerCanvas, CtrlClickMakesAndBreaksGroupsAndARectangleSelects) {
    addLayer(1);
    content().stamps = {tileStamp(0, 0), tileStamp(40, 0), tileStamp(80, 80)};
    NtLayersState& w = ed->ntlWin;
    w.ntlTool = 0;
    click(4, 4);
    EXPECT_EQ(w.ntlSelIndex, 0);
    modifier(ImGuiMod_Ctrl, true);
    click(4, 4);  // the only selected item: deselected
    EXPECT_EQ(w.ntlSelIndex, -1);
    click(4, 4);
    click(44, 4);  // a second one: a group of two
    modifier(ImGuiMod_Ctrl, false);
    EXPECT_EQ(w.ntlSelItems.size(), 2u);
    EXPECT_EQ(w.ntlSelIndex, 1);
    // A rectangle under 4 canvas pixels is a click: it clears the selection.
    drag(60, 60, 61, 60);
    EXPECT_EQ(w.ntlSelIndex, -1);
    EXPECT_TRUE(w.ntlSelItems.empty());
    // A real one selects the boxes it meets.
    drag(30, 2, 90, 90);
    EXPECT_EQ(w.ntlSelItems.size(), 2u);
    EXPECT_EQ(w.ntlSelIndex, 2);
    EXPECT_EQ(ed->statusText, "2 selected: drag to move them, Del deletes, Ctrl+C copies, Ctrl+click adds / removes.");
    EXPECT_EQ(steps(), 0u);
}

TEST_F(LayerCanvas, PlacingStampsAndObjects) {
    addLayer(1);
    ed->ntlWin.ntlTool = 1;
    ed->ntlWin.ntlStampKind = 0;
    click(50, 50);
    EXPECT_EQ(ed->statusText, "Pick a sprite in the Sprite window first.");
    EXPECT_EQ(steps(), 0u);
    ed->ntlWin.ntlStampKind = 2;
    ed->editTilesW = 2, ed->editTilesH = 3;
    click(50, 50);  // 16 x 24 centred on (50, 50): (42, 38), snapped to 8
    ASSERT_EQ(content().stamps.size(), 1u);
    EXPECT_EQ(content().stamps[0].x, 40);
    EXPECT_EQ(content().stamps[0].y, 40);
    EXPECT_EQ(ed->ntlWin.ntlSelIndex, 0);
    EXPECT_EQ(steps(), 1u);

    ed->curNtLayer = nes::addNtLayer(ed->doc.state, 2, "Objects");
    click(50, 50);
    EXPECT_EQ(ed->statusText, "Make an object type first (the + under Object types in the Nametable Layers panel).");
    ed->doc.state.ntObjTypes.push_back(nes::NtObjType{});
    ed->ntlWin.ntlSnap = 3;
    modifier(ImGuiMod_Alt, true);  // Alt does not free placing
    click(23, 9);
    modifier(ImGuiMod_Alt, false);
    ASSERT_EQ(content().objects.size(), 1u);
    EXPECT_EQ(content().objects[0].x, 16);
    EXPECT_EQ(content().objects[0].y, 16);
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(ed->doc.undoLabels.back().substr(0, 7), "Objects");
}

TEST_F(LayerCanvas, ObjectsStayNearTheScreenOutsideMapMode) {
    addLayer(2);
    ed->doc.state.ntObjTypes.push_back(nes::NtObjType{});
    nes::NtObject o;
    o.x = 250, o.y = 100;
    content().objects = {o};
    ed->ntlWin.ntlTool = 0;
    ed->ntlWin.ntlSnap = 1;
    press(250, 95);
    moveTo(400, 95);  // well past the right edge
    release(400, 95);
    EXPECT_EQ(content().objects[0].x, 320);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(LayerCanvas, PathToolBuildsPolylinesFromPresses) {
    addLayer(1);
    NtLayersState& w = ed->ntlWin;
    w.ntlTool = 2;
    w.ntlPathBrush = 2;  // tiles: points snap to 8 under Auto
    w.ntlPathFillKind = 0;
    click(9, 9);
    click(40, 9);
    click(40, 40);
    click(40, 40);  // the double-click finishes without a fourth point
    ASSERT_EQ(content().paths.size(), 1u);
    const nes::NtPath& p = content().paths[0];
    ASSERT_EQ(p.points.size(), 3u);
    EXPECT_EQ(p.points[0], (std::array<int, 2>{8, 8}));
    EXPECT_EQ(p.brush, 2);
    EXPECT_EQ(p.seed & 1u, 1u);
    EXPECT_TRUE(w.ntlDraftPath.points.empty());
    EXPECT_EQ(w.ntlSelKind, 1);
    EXPECT_EQ(steps(), 1u);

    // Clicking the first point of a two-point path adds a third point; with three it closes.
    click(100, 100);
    click(140, 100);
    click(100, 100);
    EXPECT_EQ(w.ntlDraftPath.points.size(), 3u);
    click(100, 100);
    ASSERT_EQ(content().paths.size(), 2u);
    EXPECT_TRUE(content().paths[1].closed);
    EXPECT_EQ(ed->statusText, "Closed the loop. Its inside isn't filled: set Fill loops (or Selected path > Fill inside).");
    // One point and a right click: dropped without a trace.
    click(200, 200);
    click(200, 200, 1);
    EXPECT_EQ(content().paths.size(), 2u);
    EXPECT_EQ(steps(), 2u);
}

TEST_F(LayerCanvas, CurvesNeedADragThenAClick) {
    addLayer(1);
    NtLayersState& w = ed->ntlWin;
    w.ntlTool = 2;
    w.ntlPathCurve = true;
    w.ntlPathBrush = 3;  // sprite paths take free pixels
    click(20, 20);  // a click without a drag is dropped at the release
    EXPECT_TRUE(w.ntlDraftPath.points.empty());
    drag(20, 20, 90, 30);
    EXPECT_EQ(w.ntlCurveStage, 1);
    click(50, 80);
    ASSERT_EQ(content().paths.size(), 1u);
    const nes::NtPath& p = content().paths[0];
    EXPECT_EQ(p.points, (std::vector<std::array<int, 2>>{{20, 20}, {50, 80}, {90, 30}}));
    EXPECT_TRUE(p.curve);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(LayerCanvas, DraggingAnEndOntoTheOtherClosesAPolyline) {
    addLayer(1);
    nes::NtPath p;
    p.fillKind = 0;
    p.points = {{16, 16}, {80, 16}, {80, 80}, {40, 100}, {24, 24}};
    content().paths = {p};
    NtLayersState& w = ed->ntlWin;
    w.ntlTool = 0;
    w.ntlSelKind = 1, w.ntlSelIndex = 0;
    drag(24, 24, 17, 17);  // the last point dropped on the first
    const nes::NtPath& q = content().paths[0];
    EXPECT_TRUE(q.closed);
    EXPECT_EQ(q.points.size(), 4u);
    EXPECT_EQ(ed->statusText, "Closed the path into a loop. To fill its inside: Selected path > Fill inside (or set Fill "
                              "loops for new paths).");
    EXPECT_EQ(steps(), 1u);

    // Three points only move.
    p.points = {{16, 16}, {80, 16}, {40, 80}};
    content().paths = {p};
    drag(40, 80, 17, 17);
    EXPECT_FALSE(content().paths[0].closed);
    EXPECT_EQ(content().paths[0].points[2], (std::array<int, 2>{16, 16}));
}

TEST_F(LayerCanvas, ShiftPullsAPointOutOfAnEndAndInsertsOnTheLine) {
    addLayer(1);
    nes::NtPath p;
    p.points = {{16, 16}, {96, 16}};
    content().paths = {p};
    NtLayersState& w = ed->ntlWin;
    w.ntlTool = 0;
    w.ntlSelKind = 1, w.ntlSelIndex = 0;
    modifier(ImGuiMod_Shift, true);
    drag(96, 16, 120, 40);
    EXPECT_EQ(content().paths[0].points.size(), 3u);
    EXPECT_EQ(content().paths[0].points[2], (std::array<int, 2>{120, 40}));
    drag(56, 16, 56, 16);
    modifier(ImGuiMod_Shift, false);
    EXPECT_EQ(content().paths[0].points.size(), 4u);
    EXPECT_EQ(steps(), 2u);
}

TEST_F(LayerCanvas, PaletteBrushPaintsAreasAndErasesToNoList) {
    addLayer(1);
    NtLayersState& w = ed->ntlWin;
    w.ntlTool = 3;
    w.ntlPaintPalette = 6;  // the low two bits
    click(20, 20);
    const std::vector<int8_t>& painted = content().paintedPalettes;
    ASSERT_EQ(painted.size(), 960u);
    EXPECT_EQ(std::count(painted.begin(), painted.end(), 2), 4);
    EXPECT_EQ(painted[2 * 32 + 2], 2);
    EXPECT_EQ(painted[3 * 32 + 3], 2);
    EXPECT_EQ(steps(), 1u);
    click(30, 30);  // the same value: no step
    EXPECT_EQ(steps(), 1u);
    drag(40, 20, 70, 20);  // a stroke over three areas: one step
    EXPECT_EQ(std::count(content().paintedPalettes.begin(), content().paintedPalettes.end(), 2), 16);
    EXPECT_EQ(steps(), 2u);
    // Shift+right erases (no clash menu).
    modifier(ImGuiMod_Shift, true);
    press(20, 20, 1);
    moveTo(40, 20);
    moveTo(55, 20);
    moveTo(70, 20);
    release(70, 20);
    modifier(ImGuiMod_Shift, false);
    EXPECT_TRUE(content().paintedPalettes.empty());
    EXPECT_EQ(steps(), 3u);

    ed->doc.state.mmc5 = true;
    click(20, 20);
    EXPECT_EQ(std::count(content().paintedPalettes.begin(), content().paintedPalettes.end(), 2), 1);
}

TEST_F(LayerCanvas, ClashMenuOverridesOneArea) {
    addLayer(1);
    NtLayersState& w = ed->ntlWin;
    w.ntlTool = 0;
    // A clash list made for this revision: the canvas keeps it.
    nes::LayerClash clash;
    clash.area = 2 * 16 + 3;
    w.ntlClashes = {clash};
    w.ntlClashRevision = ed->doc.revision;
    w.ntlClashLayer = 0;
    click(3 * 16 + 5, 2 * 16 + 5, 1);
    EXPECT_EQ(ed->ntlCanvas.ntlClashArea, 35);
    chooseMenu("The background's palette wins");
    const std::vector<int8_t>& o = content().clashOverrides;
    ASSERT_EQ(o.size(), 240u);
    EXPECT_EQ(std::count(o.begin(), o.end(), -1), 239);
    EXPECT_EQ(o[35], 1);
    EXPECT_EQ(steps(), 1u);
    EXPECT_EQ(ed->doc.undoLabels.back().substr(0, 13), "Palette clash");
    // Outside the list, or on an Object layer, no menu.
    ed->ntlCanvas.ntlClashArea = -1;
    click(100, 100, 1);
    EXPECT_EQ(ed->ntlCanvas.ntlClashArea, -1);
}

TEST_F(LayerCanvas, EscapeCancelsStepByStep) {
    addLayer(1);
    NtLayersState& w = ed->ntlWin;
    w.ntlTool = 2;
    click(16, 16);
    EXPECT_TRUE(ed->ntlCancel());
    EXPECT_EQ(ed->statusText, "Cancelled the path.");
    EXPECT_TRUE(w.ntlDraftPath.points.empty());
    w.ntlSelKind = 1, w.ntlSelIndex = 0, w.ntlSelPoint = 1;
    EXPECT_TRUE(ed->ntlCancel());
    EXPECT_EQ(w.ntlSelPoint, -1);
    EXPECT_EQ(w.ntlSelIndex, 0);
    EXPECT_TRUE(ed->ntlCancel());
    EXPECT_EQ(w.ntlSelIndex, -1);
    EXPECT_TRUE(ed->ntlCancel());
    EXPECT_EQ(ed->statusText, "Bake / Object layer: Select tool.");
    EXPECT_FALSE(ed->ntlCancel());
}

TEST_F(LayerCanvas, MapModePicksAnItemOnANeighbour) {
    zoom = 1;
    nes::DocState& s = ed->doc.state;
    s.mapWidth = 2, s.mapHeight = 1;
    nes::ensureMap(s);
    addLayer(1);
    ed->ntWin.ntMapMode = true;
    ASSERT_EQ(s.curScreen, 0);
    ed->setScreen(1);
    ASSERT_EQ(s.curScreen, 1);
    nes::layerContent(s.nametable, 0).stamps.push_back(tileStamp(10, 10));
    ed->setScreen(0);
    ed->ntlWin.ntlTool = 0;
    press(256 + 12, 12);  // on the right neighbour
    EXPECT_EQ(s.curScreen, 1);
    EXPECT_EQ(ed->ntlWin.ntlSelKind, 0);
    EXPECT_EQ(ed->ntlWin.ntlSelIndex, 0);
    EXPECT_TRUE(ed->ntlCanvas.ntlDragging);
    EXPECT_TRUE(ed->ntlCanvas.ntlDragRebase);
}

TEST_F(LayerCanvas, EditKeysReachLayerItemsOnTheFocusedNametable) {
    addLayer(1);
    content().stamps.push_back(tileStamp(8, 8));
    NtLayersState& w = ed->ntlWin;
    w.ntlSelKind = 0, w.ntlSelIndex = 0;
    ed->focusedView = 2;
    auto tap = [&](ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(k, true);
        ui.frame([&] { ed->handleShortcuts(); });
        ImGui::GetIO().AddKeyEvent(k, false);
        ui.frame([&] { ed->handleShortcuts(); });
    };
    const int tile = ed->curTile;
    tap(ImGuiKey_RightArrow);
    EXPECT_EQ(content().stamps[0].x, 9);
    EXPECT_EQ(ed->curTile, tile);
    // The plain F key flips a terrain path's solid side instead of choosing the Fill tool.
    nes::NtPath p;
    p.points = {{0, 100}, {200, 100}};
    p.solidSide = 5;
    content().paths = {p};
    w.ntlSelKind = 1, w.ntlSelIndex = 0;
    const Tool before = ed->tool;
    tap(ImGuiKey_F);
    EXPECT_EQ(content().paths[0].solidSide, 4);
    EXPECT_EQ(ed->tool, before);
    tap(ImGuiKey_Delete);
    EXPECT_TRUE(content().paths.empty());
}

// Objects are in no nametable file: adding their layer, placing one, and undoing and redoing
// both, leaves a bound .nam saved and Save All has nothing of it to write; the project holds them.
TEST_F(LayerCanvas, PlacingAnObjectLeavesTheNametableFileSaved) {
    writeBytes("level.nam", std::vector<unsigned char>(1024, 3));
    std::string message;
    ASSERT_TRUE(nes::loadNam(ed->doc, path("level.nam"), message)) << message;
    ASSERT_FALSE(ed->doc.namDirty);
    ntlayers::addLayer(*ed, 2);
    EXPECT_FALSE(ed->doc.namDirty);
    EXPECT_TRUE(ed->doc.projectDirty);
    ed->ntlWin.ntlTool = 1;
    ed->doc.state.ntObjTypes.push_back(nes::NtObjType{});
    click(23, 9);
    ASSERT_EQ(content().objects.size(), 1u);
    EXPECT_FALSE(ed->doc.namDirty);
    EXPECT_TRUE(ed->doc.projectDirty);
    ASSERT_TRUE(ed->doc.undo());
    EXPECT_FALSE(ed->doc.namDirty);
    ASSERT_TRUE(ed->doc.redo());
    EXPECT_FALSE(ed->doc.namDirty);
    ASSERT_TRUE(ed->doc.undo());
    ASSERT_TRUE(ed->doc.undo());
    EXPECT_FALSE(ed->doc.namDirty);
    ASSERT_TRUE(ed->doc.redo());
    EXPECT_FALSE(ed->doc.namDirty);
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
}

// "Paste over this screen" replaces the screen's placed items too: the step and the status line
// say how many; undo brings them back.
TEST_F(LayerCanvas, PasteOverAScreenNamesTheItemsItReplaced) {
    ed->mapWin.mapClip = ed->doc.state.nametable;  // a blank screen copied
    ed->mapWin.mapClipValid = true;
    addLayer(2);
    ed->doc.state.ntObjTypes.push_back(nes::NtObjType{});
    for (int x : {16, 48, 80}) {
        nes::NtObject o;
        o.x = x;
        content().objects.push_back(o);
    }
    ed->mapPasteOverScreen();
    EXPECT_EQ(ed->doc.undoLabels.back(), "Paste over screen \xC2\xB7 3 objects replaced");
    EXPECT_EQ(ed->statusText, "Paste over screen \xC2\xB7 3 objects replaced (undo with Ctrl+Z).");
    EXPECT_TRUE(content().objects.empty());
    ASSERT_TRUE(ed->doc.undo());
    EXPECT_EQ(content().objects.size(), 3u);
    // A screen with nothing placed on it: the step says only what it is.
    ed->mapPasteOverScreen();
    ed->mapPasteOverScreen();
    EXPECT_EQ(ed->doc.undoLabels.back(), "Paste over screen");
}
