// Pixel painting on the Nametable through the real Editor frame: a window of the test's own,
// drawn after the editor's panels with the screen at zoom 2 and an invisible canvas button,
// hands its mouse flags to Editor::ntPixelPaint as the Nametable window does. Strokes, picks,
// curves and refusals are checked on the document, the status line and the drawn outlines.
#include <imgui_impl_glfw.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "gui_fixture.h"
#include "nes/tileplan.h"

namespace {

constexpr float kScale = 2.0f;
constexpr ImU32 kCellReused = IM_COL32(110, 220, 120, 200);
constexpr ImU32 kCellNew = IM_COL32(255, 160, 60, 220);
constexpr ImU32 kCellNoRoom = IM_COL32(255, 80, 70, 240);
const char* const kWindow = "Screen under test##ntpixels";

void setTile(nes::DocState& s, int t, const std::array<uint8_t, 64>& px) {
    std::copy(px.begin(), px.end(), s.chr.layers[0].tiles[t].pixels);
    s.chr.recomposite(t);
}

}  // namespace

class NtPixels : public GuiFixture {
protected:
    ImVec2 origin{0, 0};
    bool paint = true;  // the test window hands the mouse to the painter

    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        editor->ntPaintPixels = true;
        editor->focusedView = 2;
        editor->canvas.random.seed(7);
        step(4);
    }

    // One frame of the editor followed by the test's screen window, as shell::drawFrame does.
    void step(int n = 1) {
        for (int i = 0; i < n; ++i) {
            glfwPollEvents();
            editor->beforeNewFrame();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            editor->frame();
            drawScreen();
            ImGui::Render();
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(app.window);
        }
    }
    void drawScreen() {
        ImGui::SetNextWindowPos(ImVec2(120, 120));
        ImGui::SetNextWindowSize(ImVec2(256 * kScale + 20, 240 * kScale + 20));
        ImGui::Begin(kWindow, nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
        origin = ImGui::GetCursorScreenPos();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        editor->addPixelImage(dl, editor->ntTexture.id, origin,
                              ImVec2(origin.x + 256 * kScale, origin.y + 240 * kScale), false, IM_COL32_WHITE);
        ImGui::InvisibleButton("##screen", ImVec2(256 * kScale, 240 * kScale),
                               ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
        const bool hovered = ImGui::IsItemHovered(), pressed = ImGui::IsItemActivated();
        const bool held = ImGui::IsItemActive(), released = ImGui::IsItemDeactivated();
        if (paint && editor->ntPixelTool()) editor->ntPixelPaint(dl, origin, kScale, hovered, pressed, held, released);
        ImGui::End();
    }

    ImVec2 at(int x, int y) const { return ImVec2(origin.x + (x + 0.5f) * kScale, origin.y + (y + 0.5f) * kScale); }
    void moveTo(int x, int y) {
        const ImVec2 p = at(x, y);
        ImGui::GetIO().AddMousePosEvent(p.x, p.y);
        step();
    }
    void button(bool down, int which = ImGuiMouseButton_Left) {
        ImGui::GetIO().AddMouseButtonEvent(which, down);
        step();
    }
    void keyEvent(ImGuiKey k, bool down) {
        ImGui::GetIO().AddKeyEvent(k, down);
        step();
    }
    // Press at the first point, move through the others, let go at the last.
    void stroke(const std::vector<std::array<int, 2>>& pts, int which = ImGuiMouseButton_Left) {
        moveTo(pts[0][0], pts[0][1]);
        button(true, which);
        for (size_t i = 1; i < pts.size(); ++i) moveTo(pts[i][0], pts[i][1]);
        button(false, which);
    }
    // Whether the screen window drew something in this colour in the last frame.
    static bool drew(ImU32 colour) {
        ImGuiWindow* w = ImGui::FindWindowByName(kWindow);
        if (!w) return false;
        for (const ImDrawVert& v : w->DrawList->VtxBuffer)
            if (v.col == colour) return true;
        return false;
    }
    int freeSlots() const {
        return nes::analyzeBank(editor->doc.state, editor->doc.state.bgBank, nes::UsageSources{}, nullptr).freeSlots();
    }
};

TEST_F(NtPixels, PencilStrokeBecomesNewTilesInOneUndoStep) {
    nes::DocState& s = editor->doc.state;
    const nes::Chr chrBefore = s.chr;
    const nes::Nametable ntBefore = s.nametable;
    const int free = freeSlots();
    const size_t steps = editor->doc.undoStack.size();
    editor->primaryColor = 1;

    // Pixels 2-12 of row 3: cells 0 and 1 of the top row, two new pictures.
    moveTo(2, 3);
    button(true);
    for (int x = 4; x <= 12; x += 4) moveTo(x, 3);
    ASSERT_TRUE(editor->ntPaint.active);
    EXPECT_EQ(editor->ntPaint.plan.cells.size(), 2u);
    EXPECT_EQ(editor->ntPaint.plan.newTiles, 2);
    EXPECT_TRUE(drew(kCellNew));
    step();  // the readout comes before the frame's painting
    screenshot("nametable_pixels_stroke");
    EXPECT_EQ(editor->statusInfo, "Pixel 12,3  color 1  tile 1,0") << "the stroke's colour where it painted";
    editor->showStrokeTiles = false;
    step();
    EXPECT_FALSE(drew(kCellNew));
    EXPECT_EQ(s.nametable.tiles[0], 0) << "nothing is written before the release";
    button(false);

    EXPECT_FALSE(editor->ntPaint.active);
    EXPECT_TRUE(editor->ntPaint.pixels.empty());
    EXPECT_EQ(editor->statusText, "2 tiles painted: 2 new, 0 reused, " + std::to_string(free - 2) + " free tiles left.");
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Pencil \xC2\xB7 Nametable");
    const int t0 = s.nametable.tiles[0], t1 = s.nametable.tiles[1];
    EXPECT_NE(t0, 0);
    EXPECT_NE(t1, 0);
    EXPECT_NE(t0, t1);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(s.chr.composite[t0].pixels[3 * 8 + x], x >= 2 ? 1 : 0) << x;
        EXPECT_EQ(s.chr.composite[t1].pixels[3 * 8 + x], x <= 4 ? 1 : 0) << x;
    }
    EXPECT_EQ(s.nametable.tiles[2], 0);
    EXPECT_EQ(0, std::memcmp(s.nametable.attributes, ntBefore.attributes, sizeof ntBefore.attributes));

    // One undo takes back the tiles and the tile numbers together.
    editor->doc.undo();
    EXPECT_EQ(0, std::memcmp(s.nametable.tiles, ntBefore.tiles, sizeof ntBefore.tiles));
    for (int t : {t0, t1})
        EXPECT_EQ(0, std::memcmp(s.chr.composite[t].pixels, chrBefore.composite[t].pixels, 64)) << t;
}

TEST_F(NtPixels, StrokeWithoutRoomChangesNothingAndSaysSo) {
    nes::DocState& s = editor->doc.state;
    // Every tile of the bank distinct and on the screen: no free slot.
    for (int t = 0; t < 256; ++t) {
        std::array<uint8_t, 64> px{};
        for (int i = 0; i < 8; ++i) px[i] = (uint8_t)((t >> i) & 1);
        setTile(s, t, px);
    }
    for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = (uint8_t)(i % 256);
    ++editor->doc.revision;
    step();
    const nes::Chr chrBefore = s.chr;
    const nes::Nametable ntBefore = s.nametable;
    const size_t steps = editor->doc.undoStack.size();
    editor->primaryColor = 3;

    moveTo(4, 6);
    button(true);
    moveTo(5, 6);
    EXPECT_FALSE(editor->ntPaint.plan.ok);
    EXPECT_TRUE(drew(kCellNoRoom));
    EXPECT_FALSE(drew(kCellNew));
    button(false);

    EXPECT_EQ(editor->statusText,
              "Not enough free tiles in bank 0: this stroke needs 1 new tiles, 0 are free. Undo some art or free tiles "
              "with Tile Cleanup.");
    EXPECT_EQ(editor->doc.undoStack.size(), steps);
    EXPECT_EQ(0, std::memcmp(s.nametable.tiles, ntBefore.tiles, sizeof ntBefore.tiles));
    for (int t = 0; t < 256; ++t)
        ASSERT_EQ(0, std::memcmp(s.chr.composite[t].pixels, chrBefore.composite[t].pixels, 64)) << t;
    EXPECT_TRUE(editor->ntPaint.pixels.empty());
    EXPECT_TRUE(editor->ntPaint.plan.cells.empty());

    // Painting what a tile of the bank already shows needs no slot: a reused cell, green.
    editor->primaryColor = 1;
    moveTo(0, 0);  // cell 0 holds tile 0: pixel 0 of row 0 is colour 0; tile 1 has it 1
    button(true);
    EXPECT_TRUE(drew(kCellReused));
    button(false);
    EXPECT_EQ(s.nametable.tiles[0], 1);
    EXPECT_EQ(editor->statusText, "1 tiles painted: 0 new, 1 reused, 0 free tiles left.");
}

// The sprite build lays its tiles into the background bank (slots 1-4 here): the stroke's outlines
// skip them, and the commit writes the very slot the outlines showed.
TEST_F(NtPixels, StrokeCommitsTheSlotThePreviewPlannedAroundTheSpriteBuild) {
    nes::DocState& s = editor->doc.state;
    const nes::Chr chrBefore = s.chr;
    s.spriteHw.bank = s.bgBank;
    s.spriteHw.firstTile = 1;
    nes::Sprite hero = nes::Sprite::make("Hero", 16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Each 8x8 quarter fills a different number of its pixels: four tiles, no two alike,
            // flipped or not.
            const int quarter = x / 8 + 2 * (y / 8), i = (y % 8) * 8 + x % 8;
            hero.frames[0].pixels[0][(size_t)(y * 16 + x)] = (uint8_t)(i < 10 + 9 * quarter ? 1 : 2);
        }
    s.sprites.push_back(hero);
    ++editor->doc.revision;
    step();
    const nes::MetaBuild& build = editor->currentBuild();
    ASSERT_TRUE(build.error.empty()) << build.error;
    ASSERT_EQ(build.bank, s.bgBank);
    ASSERT_EQ(build.tiles.size(), 4u);

    editor->primaryColor = 2;
    moveTo(2, 3);
    button(true);
    moveTo(5, 3);
    ASSERT_EQ(editor->ntPaint.plan.cells.size(), 1u);
    const int planned = editor->ntPaint.plan.cells[0].tile;
    EXPECT_EQ(planned, 5) << "slot 0 holds the screen's tile, 1-4 the sprite tiles";
    button(false);

    EXPECT_EQ(s.nametable.tiles[0], planned);
    for (int t = 1; t <= 4; ++t)
        EXPECT_EQ(0, std::memcmp(s.chr.composite[t].pixels, chrBefore.composite[t].pixels, 64)) << "sprite slot " << t;
}

TEST_F(NtPixels, AltOrThePickerPicksColourAndPalette) {
    nes::DocState& s = editor->doc.state;
    std::array<uint8_t, 64> px{};
    px.fill(2);
    setTile(s, 5, px);
    s.nametable.tiles[32 * 2 + 3] = 5;        // cell (3, 2): pixels 24-31, 16-23
    s.nametable.attributes[1 * 16 + 1] = 3;   // its attribute area (1, 1)
    ++editor->doc.revision;
    editor->primaryColor = 0;
    editor->subPalette = 0;
    const size_t steps = editor->doc.undoStack.size();

    keyEvent(ImGuiMod_Alt, true);
    moveTo(26, 20);
    button(true);
    button(false);
    keyEvent(ImGuiMod_Alt, false);
    EXPECT_EQ(editor->primaryColor, 2);
    EXPECT_EQ(editor->subPalette, 3);
    EXPECT_FALSE(editor->ntPaint.active) << "a pick starts no stroke";

    // The picker with the right button also sets the primary colour and records the button.
    editor->tool = ToolPicker;
    editor->primaryColor = 1;
    editor->subPalette = 0;
    moveTo(100, 100);
    button(true, ImGuiMouseButton_Right);
    button(false, ImGuiMouseButton_Right);
    EXPECT_EQ(editor->primaryColor, 0);
    EXPECT_EQ(editor->subPalette, 0);
    EXPECT_EQ(editor->ntPaint.button, 1);
    EXPECT_EQ(editor->doc.undoStack.size(), steps);
    EXPECT_EQ(editor->statusInfo, "Pixel 100,100  color 0  tile 12,12");
}

TEST_F(NtPixels, CurveBendsThenPlacesOrCancels) {
    nes::DocState& s = editor->doc.state;
    editor->tool = ToolCurve;
    editor->primaryColor = 2;
    step();
    const size_t steps = editor->doc.undoStack.size();

    // Released where it was pressed: nothing at all.
    const std::string before = editor->statusText;
    stroke({{40, 40}, {40, 40}});
    EXPECT_EQ(editor->ntPaint.curveStage, 0);
    EXPECT_EQ(editor->statusText, before);

    // Escape during the bend drops it.
    stroke({{8, 100}, {30, 100}, {60, 100}});
    ASSERT_EQ(editor->ntPaint.curveStage, 1);
    EXPECT_EQ(editor->statusText,
              "Move the mouse to bend the curve, click to place it (Esc or right-click cancels).");
    keyEvent(ImGuiKey_Escape, true);
    keyEvent(ImGuiKey_Escape, false);
    EXPECT_EQ(editor->ntPaint.curveStage, 0);
    EXPECT_EQ(editor->doc.undoStack.size(), steps);

    // A right click on the screen drops it too.
    stroke({{8, 100}, {60, 100}});
    ASSERT_EQ(editor->ntPaint.curveStage, 1);
    moveTo(30, 140);
    button(true, ImGuiMouseButton_Right);
    button(false, ImGuiMouseButton_Right);
    EXPECT_EQ(editor->ntPaint.curveStage, 0);
    EXPECT_EQ(editor->doc.undoStack.size(), steps);

    // Bent downwards and placed with a click: one step, named after the Curve.
    stroke({{8, 100}, {60, 100}});
    moveTo(34, 140);
    EXPECT_FALSE(editor->ntPaint.plan.cells.empty()) << "the bend is planned while it moves";
    button(true);
    button(false);
    EXPECT_EQ(editor->ntPaint.curveStage, 0);
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Curve \xC2\xB7 Nametable");
    auto shown = [&](int x, int y) {
        const int t = s.nametable.tiles[(y / 8) * 32 + x / 8];
        return s.chr.composite[t].pixels[(y % 8) * 8 + x % 8];
    };
    EXPECT_EQ(shown(8, 100), 2);
    EXPECT_EQ(shown(60, 100), 2);
    EXPECT_EQ(shown(34, 100), 0) << "the straight line is not what was placed";
    int lowest = 0;
    for (int y = 100; y < 140; ++y)
        if (shown(34, y) == 2) lowest = y;
    EXPECT_GT(lowest, 110);
}

TEST_F(NtPixels, SnappedFilledRectangleCoversWholeCells) {
    nes::DocState& s = editor->doc.state;
    editor->tool = ToolRectFilled;
    editor->paintSnap = 8;
    editor->primaryColor = 3;
    step();
    stroke({{9, 9}, {14, 20}, {20, 19}});
    // Cells (1, 1) to (2, 2): pixels 8-23 both ways, one new picture in all four.
    EXPECT_EQ(editor->statusText, "4 tiles painted: 1 new, 0 reused, " + std::to_string(freeSlots()) + " free tiles left.");
    const int t = s.nametable.tiles[33];
    for (int c : {33, 34, 65, 66}) EXPECT_EQ(s.nametable.tiles[c], t) << c;
    EXPECT_EQ(s.nametable.tiles[35], 0);
    for (uint8_t v : s.chr.composite[t].pixels) ASSERT_EQ(v, 3);
}
