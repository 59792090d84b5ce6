// The shell's controls in a real window: controls of actions not built yet are disabled and say so,
// the status bar shows what the panels report under the mouse in the same frame, the Drawing Tools
// key brings the bar's grip to the mouse, and Escape closes the innermost menu or popup before the
// canvas's cancel chain.
#include <unistd.h>

#include "gui_fixture.h"
#include "ui/icons.h"

namespace {

class ShellControls : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
    }
    void openFileMenu() {
        click(12, ImGui::GetFrameHeight() * 0.5f);
        frames(1);
    }
    // A 2 x 2 paste floating over the Tile Editor's canvas.
    void floatPaste() {
        editor->canvas.clipWidth = editor->canvas.clipHeight = 2;
        editor->canvas.clipPixels.assign(4, 3);
        editor->canvas.clipMask.assign(4, 1);
        editor->opPaste(editor->currentGrid(), true);
        ASSERT_TRUE(editor->floating.active);
    }
};

TEST_F(ShellControls, ABuiltToolButtonChoosesItsToolAndShowsItsOptions) {
    // The Text tool is built: its button in the Drawing Tools bar chooses it, and the Tools
    // window shows its options.
    ASSERT_EQ(editor->tool, ToolPencil);
    const ImVec2 text = centre("DrawTools/tool:Text");
    mouseTo(text.x, text.y);
    EXPECT_EQ(tooltipText().find(withoutSpaces("not available yet")), std::string::npos);
    mouseButton(true);
    mouseButton(false);
    frames(2);
    EXPECT_EQ(editor->tool, ToolText);
    EXPECT_NE(drawnText("Toolbar").find("Nametable:"), std::string::npos);
}

TEST_F(ShellControls, StatusBarShowsWhatThePanelsReportUnderTheMouse) {
    ASSERT_TRUE(shown("TileEditor"));
    const ImVec2 o = editor->tileWin.canvasOrigin;
    const float c = editor->tileWin.canvasCell;
    ASSERT_GT(c, 2.0f);
    mouseTo(o.x + 3.5f * c, o.y + 2.5f * c);
    EXPECT_NE(drawnText("##StatusBar").find("Pixel3,2color0tile$00"), std::string::npos) << drawnText("##StatusBar");

    ASSERT_TRUE(shown("Tileset"));
    const ImVec2 sheet = editor->tileset.sheetPos;
    const float t = editor->tileset.sheetTile;
    mouseTo(sheet.x + 5.5f * t, sheet.y + 1.5f * t);
    const std::string bar = drawnText("##StatusBar");
    EXPECT_NE(bar.find("Tileset$15"), std::string::npos) << bar;
    EXPECT_EQ(bar.find("Pixel"), std::string::npos) << bar;
}

TEST_F(ShellControls, DrawingToolsKeyBringsTheGripUnderTheMouse) {
    ASSERT_TRUE(shown("Drawing Tools###DrawTools"));
    ImGuiWindow* nt = window("Nametable");
    ASSERT_NE(nt, nullptr);
    const ImVec2 m(nt->Pos.x + nt->Size.x * 0.4f, nt->Pos.y + nt->Size.y * 0.6f);
    mouseTo(m.x, m.y);
    key(ImGuiKey_N);
    frames(2);
    const ImVec4 grip = item("DrawTools/grip");
    EXPECT_TRUE(m.x >= grip.x && m.x <= grip.z && m.y >= grip.y && m.y <= grip.w)
        << "grip " << grip.x << "," << grip.y << " - " << grip.z << "," << grip.w << ", mouse " << m.x << "," << m.y;
    EXPECT_FLOAT_EQ(editor->drawToolsPos.x, -1.0f);  // a one-shot request
}

TEST_F(ShellControls, EscapeClosesTheInnermostMenuOrPopupBeforeTheCanvas) {
    floatPaste();
    openFileMenu();
    ASSERT_TRUE(shown("##Menu_00"));
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(shown("##Menu_00"));
    EXPECT_TRUE(editor->floating.active);
    // With nothing open the same key reaches the canvas.
    key(ImGuiKey_Escape);
    EXPECT_FALSE(editor->floating.active);
    EXPECT_EQ(editor->statusText, "Cancelled the paste / move.");

    // A modal answers Escape as its Cancel, and the canvas keeps what floats.
    floatPaste();
    editor->showAbout = true;
    frames(2);
    ASSERT_TRUE(shown("About Pixaroon"));
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(shown("About Pixaroon"));
    EXPECT_TRUE(editor->floating.active);

    editor->doc.chrDirty = 1;
    editor->pendingAction = 1;
    editor->unsavedPending = true;
    frames(2);
    ASSERT_TRUE(shown("Unsaved changes##pixaroo"));
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(shown("Unsaved changes##pixaroo"));
    EXPECT_EQ(editor->pendingAction, 0);
    EXPECT_TRUE(editor->floating.active);
}

}  // namespace
