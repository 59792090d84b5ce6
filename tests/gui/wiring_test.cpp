// The shell's keys reaching the pixel canvas in a real window: with the Tile Editor focused the
// tool and brush-size keys act, Escape takes back an unplaced paste without an undo step, and the
// view under the mouse is forgotten once the mouse leaves it.
#include "gui_fixture.h"

namespace {

class Wiring : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;  // no window: the test body is skipped
        frames(8);
    }
    // Screen centre of canvas pixel (x, y) of the Tile Editor as last drawn.
    ImVec2 pixel(int x, int y) const {
        const ImVec2 o = editor->tileWin.canvasOrigin;
        const float c = editor->tileWin.canvasCell;
        return ImVec2(o.x + (x + 0.5f) * c, o.y + (y + 0.5f) * c);
    }
    void chord(ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
        key(k);
        ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
        frames(1);
    }
    std::vector<uint8_t> tilePixels(int tile) const {
        const auto& t = editor->doc.state.chr.layers[0].tiles[tile].pixels;
        return std::vector<uint8_t>(std::begin(t), std::end(t));
    }
};

TEST_F(Wiring, TileEditorKeysChooseToolsAndEscapeTakesBackAPaste) {
    ASSERT_TRUE(shown("TileEditor"));
    // A pencil click paints a pixel and gives the Tile Editor the keyboard.
    editor->tool = ToolPencil;
    const ImVec2 p = pixel(2, 3);
    click(p.x, p.y);
    frames(1);
    ASSERT_NE(ImGui::GetCurrentContext()->NavWindow, nullptr);
    ASSERT_EQ(ImGui::GetCurrentContext()->NavWindow->RootWindow, window("TileEditor"));
    EXPECT_EQ(editor->focusedView, 0);
    ASSERT_EQ(editor->doc.state.chr.layers[0].tiles[0].pixels[3 * 8 + 2], editor->primaryColor);

    key(ImGuiKey_U);
    EXPECT_EQ(editor->tool, ToolRect);
    key(ImGuiKey_U);
    EXPECT_EQ(editor->tool, ToolRectFilled);
    key(ImGuiKey_M);
    EXPECT_EQ(editor->tool, ToolSelRect);
    key(ImGuiKey_B);
    EXPECT_EQ(editor->tool, ToolPencil);
    const int size = editor->brushSizes[ToolPencil];
    key(ImGuiKey_Equal);
    EXPECT_EQ(editor->brushSizes[ToolPencil], size + 1);
    EXPECT_EQ(editor->statusText, "Brush size " + std::to_string(size + 1));
    key(ImGuiKey_Minus);
    EXPECT_EQ(editor->brushSizes[ToolPencil], size);

    // A 2 x 2 paste floats over the painted pixel; Escape drops it.
    const std::vector<uint8_t> before = tilePixels(0);
    const size_t steps = editor->doc.undoStack.size();
    editor->canvas.clipWidth = editor->canvas.clipHeight = 2;
    editor->canvas.clipPixels.assign(4, 3);
    editor->canvas.clipMask.assign(4, 1);
    chord(ImGuiKey_V);
    ASSERT_TRUE(editor->floating.active);
    EXPECT_EQ(editor->tool, ToolSelRect);  // a paste floats under a select tool
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(editor->floating.active);
    EXPECT_EQ(editor->statusText, "Cancelled the paste / move.");
    EXPECT_EQ(tilePixels(0), before);
    EXPECT_EQ(editor->doc.undoStack.size(), steps);
}

TEST_F(Wiring, HoveredViewIsForgottenWhenTheMouseLeaves) {
    const ImVec2 p = pixel(4, 4);
    mouseTo(p.x, p.y);
    frames(1);
    EXPECT_EQ(editor->hoverView, 2);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    mouseTo(vp->Pos.x + vp->Size.x - 2, vp->Pos.y + 2);  // the menu bar's empty end
    frames(1);
    EXPECT_EQ(editor->hoverView, -1);
}

}  // namespace
