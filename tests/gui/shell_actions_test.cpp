// Shell actions in a real window: shortcuts reaching their operation from a focused view (and not
// while a text field has the keys), Escape peeling the innermost step first, and a workspace saved
// and applied through the Workspaces menu bringing its dock tree back.
#include "gui_fixture.h"

namespace {

ImGuiID idIn(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }

class ShellActions : public GuiFixture {
protected:
    // Moves the mouse along a line through a window until the item with this id is hovered.
    bool hover(ImGuiWindow* w, ImGuiID id, bool horizontal, float at) {
        if (!w) return false;
        const float from = horizontal ? w->Pos.x + 2 : w->Pos.y + 2;
        const float to = horizontal ? w->Pos.x + w->Size.x : w->Pos.y + w->Size.y;
        for (float p = from; p < to; p += 3.0f) {
            if (horizontal) mouseTo(p, at);
            else mouseTo(at, p);
            if (ImGui::GetCurrentContext()->HoveredId == id) return true;
        }
        return false;
    }
    void clickHere() {
        mouseButton(true);
        mouseButton(false);
    }
    // Opens the Workspaces menu of the menu bar and clicks one of its items (pushed under its own
    // label as the workspace list does when `pushed`).
    bool workspacesMenuItem(const char* label, bool pushed) {
        ImGuiWindow* bar = window("##MainMenuBar");
        if (!bar) return false;
        const ImGuiID barSeed = idIn(bar->ID, "##menubar");
        if (!hover(bar, idIn(barSeed, "Workspaces"), true, bar->Pos.y + bar->Size.y * 0.5f)) return false;
        clickHere();
        frames(1);
        ImGuiWindow* menu = nullptr;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_ChildMenu) && std::string(w->Name).rfind("##Menu_", 0) == 0) menu = w;
        if (!menu) return false;
        const ImGuiID seed = pushed ? idIn(menu->ID, label) : menu->ID;
        if (!hover(menu, idIn(seed, label), false, menu->Pos.x + 30.0f)) return false;
        clickHere();
        frames(2);
        return true;
    }
    void type(const char* text) {
        ImGui::GetIO().AddInputCharactersUTF8(text);
        frames(1);
    }
};

TEST_F(ShellActions, ShortcutInAFocusedViewReachesItsOperation) {
    frames(8);
    ImGuiWindow* nt = window("Nametable");
    ASSERT_NE(nt, nullptr);
    click(nt->Pos.x + nt->Size.x * 0.5f, nt->Pos.y + nt->Size.y * 0.5f);
    ASSERT_NE(ImGui::GetCurrentContext()->NavWindow, nullptr);
    ASSERT_EQ(ImGui::GetCurrentContext()->NavWindow->RootWindow, nt);
    key(ImGuiKey_A);  // Nametable: tiles / attributes
    EXPECT_EQ(editor->ntPaintMode, 1);
    editor->curTile = 0x2F;
    key(ImGuiKey_RightArrow);
    EXPECT_EQ(editor->curTile, 0x20);

    // A name field with the keyboard: the same keys type instead of acting.
    ASSERT_TRUE(workspacesMenuItem("Save Workspace...", false));
    ASSERT_TRUE(ImGui::GetIO().WantTextInput);
    const int colour = editor->primaryColor;
    key(ImGuiKey_X);
    key(ImGuiKey_A);
    EXPECT_EQ(editor->primaryColor, colour);
    EXPECT_EQ(editor->ntPaintMode, 1);
    key(ImGuiKey_Escape);
    frames(2);
    EXPECT_FALSE(shown("Save Workspace"));
}

TEST_F(ShellActions, EscapeCancelsTheInnermostPendingStepFirst) {
    frames(8);
    editor->chrAnimPick = 1;
    editor->metatileStamp = true;
    // The name popup is innermost: Escape closes it and leaves the modes alone.
    ASSERT_TRUE(workspacesMenuItem("Save Workspace...", false));
    ASSERT_TRUE(shown("Save Workspace"));
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(shown("Save Workspace"));
    EXPECT_EQ(editor->chrAnimPick, 1);
    EXPECT_TRUE(editor->metatileStamp);
    key(ImGuiKey_Escape);
    EXPECT_EQ(editor->chrAnimPick, 0);
    EXPECT_TRUE(editor->metatileStamp);
    EXPECT_EQ(editor->statusText, "Stopped picking for the CHR animation.");
    key(ImGuiKey_Escape);
    EXPECT_FALSE(editor->metatileStamp);
    EXPECT_EQ(editor->statusText, "Back to normal painting.");
}

TEST_F(ShellActions, WorkspaceAppliedFromTheMenuRestoresItsDockTree) {
    frames(8);
    // Save the current layout as "Art" through the menu and its name popup.
    ASSERT_TRUE(workspacesMenuItem("Save Workspace...", false));
    type("Art");
    key(ImGuiKey_Enter);
    frames(1);
    EXPECT_EQ(editor->statusText, "Workspace \"Art\" saved.");
    EXPECT_EQ(editor->currentWorkspace, "Art");
    const std::string saved = dock::serialize(editor->dock.tree);
    const std::string file = readText("workspaces/Art.ini");
    EXPECT_EQ(file.find("[Pixaroo][Settings]"), std::string::npos);
    EXPECT_NE(file.find("[PixarooDock]"), std::string::npos);

    // Rearrange: the Tileset moves into the centre node, the Undo History opens.
    const int centre = leafOf("Nametable");
    drag(tabCentre("Tileset"), zoneCentre(centre, dock::Zone::Center));
    ASSERT_EQ(leafOf("Tileset"), centre);
    editor->showUndoHistory = true;
    frames(2);
    ASSERT_NE(dock::serialize(editor->dock.tree), saved);

    ASSERT_TRUE(workspacesMenuItem("Art", true));
    frames(3);
    EXPECT_EQ(editor->statusText, "Workspace: Art");
    EXPECT_EQ(dock::serialize(editor->dock.tree), saved);
    EXPECT_NE(leafOf("Tileset"), leafOf("Nametable"));
    EXPECT_FALSE(editor->showUndoHistory);
    EXPECT_TRUE(shown("Tileset"));
    screenshot("workspace_applied");
}

}  // namespace

namespace {

TEST_F(GuiFixture, SettingsWindowOpensCentredEveryTime) {
    frames(8);
    editor->mesenPath = "/no/such/Mesen";
    editor->cc65Path = dir;  // exists, without the tools
    for (int round = 0; round < 2; ++round) {
        editor->showSettings = true;
        frames(3);
        ImGuiWindow* w = window("Settings");
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(shown("Settings"));
        const ImVec2 c = ImGui::GetMainViewport()->GetCenter();
        // Centred on the main viewport as 620 wide, then sized to its content (a few pixels narrower).
        EXPECT_NEAR(w->Pos.x + w->Size.x * 0.5f, c.x, 20.0f);
        EXPECT_NEAR(w->Pos.y + w->Size.y * 0.5f, c.y, 20.0f);
        if (round == 0) {
            screenshot("settings_window");
            ImGui::SetWindowPos(w, ImVec2(10, 10));  // moved away, then closed
        }
        editor->showSettings = false;
        frames(2);
        EXPECT_FALSE(shown("Settings"));
    }
}

}  // namespace

namespace {

TEST_F(GuiFixture, SettingsSurviveARestartThroughTheLayoutFile) {
    frames(3);
    editor->projectsFolder = "/home/me/nes";
    editor->recentProjects = {"/home/me/nes/a.pxp", "/home/me/nes/b.pxp"};
    editor->showUndoHistory = true;
    ASSERT_NO_FATAL_FAILURE(restart());
    frames(3);
    const std::string ini = readText("pixaroon_layout.ini");
    EXPECT_NE(ini.find("[Pixaroo][Settings]\nProjectsFolder=/home/me/nes\n"), std::string::npos);
    EXPECT_EQ(editor->projectsFolder, "/home/me/nes");
    EXPECT_EQ(editor->recentProjects, (std::vector<std::string>{"/home/me/nes/a.pxp", "/home/me/nes/b.pxp"}));
    EXPECT_TRUE(editor->showUndoHistory);
}

}  // namespace

namespace {

TEST_F(GuiFixture, FrontTabsAreRememberedAndBroughtBack) {
    frames(8);
    ASSERT_TRUE(editor->dock.selectTab("Map"));
    frames(1);
    std::string panels;
    editor->writePanelFlags(panels);
    EXPECT_NE(panels.find("###Map"), std::string::npos) << panels;
    ASSERT_TRUE(editor->dock.selectTab("Nametable"));
    editor->readPanelLine("FrontTabs=###Map;###Tileset");
    frames(2);
    EXPECT_EQ(editor->dock.tree.nodes[leafOf("Map")].selected, "Map");
    EXPECT_TRUE(shown("Map"));
}

}  // namespace
