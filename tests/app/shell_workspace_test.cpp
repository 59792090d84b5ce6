// Workspace files: saved without the program's settings, listed, applied before a frame (dock
// tree and panel flags back, theme and settings untouched), renamed and deleted by the name rules.
#include <imgui_internal.h>

#include "app/settings.h"
#include "app/shell_layout.h"
#include "tests/app/shell_test_fixture.h"
#include "ui/shortcuts.h"

namespace {

struct WorkspaceTest : ShellTest {
    std::string wsFile(const std::string& name) { return readText("workspaces/" + name + ".ini"); }
};

TEST(WorkspaceText, SettingsSectionIsCutWhereverItStands) {
    const std::string in =
        "[Window][A]\nPos=1,2\n\n[Pixaroo][Settings]\nProjectsFolder=/x\nRecent=/y.pxp\n\n"
        "[Pixaroo][Panels]\nTools=1\n\n[PixarooDock][PixarooDockspace_v8]\nLeaf=0 -1 - Map\n";
    const std::string out = stripSettingsSection(in);
    EXPECT_EQ(out.find("Settings"), std::string::npos);
    EXPECT_EQ(out.find("ProjectsFolder"), std::string::npos);
    EXPECT_EQ(out.find("Recent"), std::string::npos);
    EXPECT_NE(out.find("[Window][A]\nPos=1,2\n\n[Pixaroo][Panels]\nTools=1\n\n[PixarooDock]"), std::string::npos) << out;
    EXPECT_NE(out.find("Leaf=0 -1 - Map\n"), std::string::npos);
}

TEST_F(WorkspaceTest, ListingTakesIniFilesSortedWithoutCase) {
    const std::filesystem::path ws = dir / "workspaces";
    std::filesystem::create_directories(ws / "d.ini");
    for (const char* n : {"B.ini", "a.INI", "c.txt", "ab.ini"}) std::ofstream(ws / n) << "x";
    ed->refreshWorkspaces();
    EXPECT_EQ(ed->workspaceNames, (std::vector<std::string>{"a", "ab", "B"}));
}

TEST_F(WorkspaceTest, SaveApplyRenameDelete) {
    // A layout worth keeping: the default tree, the Undo History shown, a remembered setting.
    shell::buildDefaultTree(ed->dock.tree, 40.0f);
    ed->showUndoHistory = true;
    ed->projectsFolder = "/home/me/nes";
    ed->recentProjects = {"/home/me/a.pxp"};
    std::string error;
    ASSERT_TRUE(ed->saveWorkspace("  Art corner  ", error)) << error;
    EXPECT_EQ(ed->currentWorkspace, "Art corner");
    const std::string text = wsFile("Art corner");
    EXPECT_EQ(text.find("[Pixaroo][Settings]"), std::string::npos);
    EXPECT_EQ(text.find("/home/me"), std::string::npos);
    EXPECT_NE(text.find("[Pixaroo][Panels]"), std::string::npos);
    EXPECT_NE(text.find("[PixarooDock][PixarooDockspace_v8]"), std::string::npos);
    EXPECT_EQ(ed->workspaceNames, std::vector<std::string>{"Art corner"});

    // Everything changes; applying the workspace brings the layout back, not the settings.
    const std::string savedTree = dock::serialize(ed->dock.tree);
    dock::reset(ed->dock.tree);
    ed->showUndoHistory = false;
    ed->projectsFolder = "/elsewhere";
    ed->recentProjects.clear();
    ed->themeName = "Light";
    ed->pendingTheme.clear();  // the start-up theme is long applied
    ed->currentWorkspace.clear();
    ed->loadWorkspace("Art corner");
    EXPECT_EQ(ed->statusText, "Workspace: Art corner");
    ed->beforeNewFrame();
    EXPECT_EQ(dock::serialize(ed->dock.tree), savedTree);
    EXPECT_TRUE(ed->showUndoHistory);
    EXPECT_EQ(ed->projectsFolder, "/elsewhere");
    EXPECT_TRUE(ed->recentProjects.empty());
    EXPECT_EQ(ed->themeName, "Light");  // the workspace's Theme line is not applied
    EXPECT_TRUE(ed->pendingTheme.empty());
    EXPECT_EQ(ed->frameCount, 1);
    EXPECT_TRUE(ed->pendingWorkspace.empty());

    ASSERT_TRUE(ed->renameWorkspace("Art corner", "Tiles", error)) << error;
    EXPECT_EQ(ed->currentWorkspace, "Tiles");
    EXPECT_FALSE(exists("workspaces/Art corner.ini"));
    EXPECT_TRUE(exists("workspaces/Tiles.ini"));
    EXPECT_TRUE(ed->renameWorkspace("Tiles", "Tiles", error));  // its own name: nothing on disk
    EXPECT_FALSE(ed->renameWorkspace("Tiles", "a/b", error));
    EXPECT_EQ(error, "Names can't contain /.");

    ed->deleteWorkspace("Tiles");
    EXPECT_FALSE(exists("workspaces/Tiles.ini"));
    EXPECT_TRUE(ed->currentWorkspace.empty());
    EXPECT_EQ(ed->statusText, "Workspace \"Tiles\" deleted.");
    EXPECT_TRUE(ed->workspaceNames.empty());
}

TEST_F(WorkspaceTest, SettingsSectionInsideAWorkspaceFileIsIgnored) {
    std::filesystem::create_directories(dir / "workspaces");
    std::ofstream(dir / "workspaces" / "hand.ini")
        << "[Pixaroo][Settings]\nProjectsFolder=/evil\nMesenPath=/evil/run\nKey=edit.undo=F12\n"
           "[Pixaroo][Panels]\nGameObjects=1\n";
    ed->loadWorkspace("hand");
    ed->beforeNewFrame();
    EXPECT_TRUE(ed->showGameObjects);
    EXPECT_EQ(ed->projectsFolder, "");
    EXPECT_EQ(ed->mesenPath, "");
    EXPECT_EQ(keys::label("edit.undo", false).find("F12"), std::string::npos);
}

TEST_F(WorkspaceTest, UnreadableOrInvalidNamesNeverReachTheDisk) {
    ed->loadWorkspace("missing");
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, "Could not read " + (dir / "workspaces" / "missing.ini").string() + ": No such file or directory");
    ed->errorPending = false;
    std::filesystem::create_directories(dir / "workspaces");
    std::ofstream(dir / "workspaces" / "empty.ini");
    ed->loadWorkspace("empty");
    EXPECT_TRUE(ed->errorPending);
    EXPECT_TRUE(ed->pendingWorkspace.empty());
    ed->errorPending = false;
    ed->loadWorkspace("../layout");
    EXPECT_TRUE(ed->errorPending);
    std::string error;
    EXPECT_FALSE(ed->saveWorkspace("x/../../y", error));
    EXPECT_EQ(error, "Names can't contain /.");
    EXPECT_FALSE(std::filesystem::exists(dir / "workspaces" / "x"));
}

}  // namespace

namespace {

TEST_F(WorkspaceTest, PendingThemeAppliesBeforeTheFrameAndBadNamesFallBackToGrey) {
    ed->pendingTheme = "Light";
    ed->beforeNewFrame();
    EXPECT_EQ(ed->themeName, "Light");
    EXPECT_TRUE(ed->pendingTheme.empty());
    ed->pendingTheme = "../../../etc/passwd";
    ed->beforeNewFrame();
    EXPECT_EQ(ed->themeName, "Grey");
    EXPECT_EQ(ed->statusText, "Theme \"../../../etc/passwd\" not found; using Grey.");
}

}  // namespace
