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

// The GUI library's readers trust the text: only checked sections, split as the library splits
// lines, may reach them.
TEST(LayoutText, TablesOutsideTheColumnRangeAndForeignSectionsAreDropped) {
    struct Case {
        std::string in;
        bool forWorkspace;
        std::string out;
    } cases[] = {
        {"[Table][0x00000001,-4]\nColumn 0 Width=50\n[Pixaroo][Panels]\nTools=1\n", false, "[Pixaroo][Panels]\nTools=1\n"},
        {"[Table][0x00000001,100000000]\nRefScale=13\n", false, ""},
        {"[Table][0x1,0]\n[Table][0x1,513]\n[Table][junk]\nColumn 0 Width=5\n", false, ""},
        {"[Table][0x1,1]\n[Table][0x2,512]\nColumn 0 Width=5\n", false, "[Table][0x1,1]\n[Table][0x2,512]\nColumn 0 Width=5\n"},
        // The library also ends a line at a carriage return: a header hidden behind one is seen.
        {"[Window][A]\r\nPos=1,2\r[Table][0x1,-4]\rColumn 0 Width=5", false, "[Window][A]\nPos=1,2\n"},
        // It reads a line only up to a NUL byte; the header below is then no header at all.
        {std::string("[Window][A]\n[Table][0x1,-4\0]\n", 29), false, "[Window][A]\n[Table][0x1,-4\n"},
        // Comments, lines before the first section and headers it passes over go.
        {"Pos=1,1\n; note\n[Window][B]\n[Window]\nSize=3,4\n", false, "[Window][B]\nSize=3,4\n"},
        // A layout file keeps the settings and a section type registered later; a workspace keeps
        // only what a workspace holds.
        {"[Pixaroo][Settings]\nMesenPath=/x\n[Later][A]\nK=1\n", false, "[Pixaroo][Settings]\nMesenPath=/x\n[Later][A]\nK=1\n"},
        {"[Pixaroo][Settings]\nMesenPath=/x\n[Later][A]\nK=1\n[Pixaroo][Other]\nTools=0\n[Window][W]\nPos=5,5\n"
         "[PixarooDock][PixarooDockspace_v8]\nLeaf=0 -1 - Map\n[Pixaroo][Panels]\nTools=1\n",
         true, "[Window][W]\nPos=5,5\n[PixarooDock][PixarooDockspace_v8]\nLeaf=0 -1 - Map\n[Pixaroo][Panels]\nTools=1\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(checkedLayoutText(c.in, c.forWorkspace), c.out) << c.in;

    // Each of the library's section types is looked up among all before it: their number is capped.
    std::string many;
    for (int i = 0; i < kMaxLibrarySections + 10; ++i) many += "[Window][W" + std::to_string(i) + "]\nPos=1,1\n";
    const std::string kept = checkedLayoutText(many, false);
    EXPECT_NE(kept.find("[Window][W" + std::to_string(kMaxLibrarySections - 1) + "]"), std::string::npos);
    EXPECT_EQ(kept.find("[Window][W" + std::to_string(kMaxLibrarySections) + "]"), std::string::npos);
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

// A table section the library cannot hold, in a workspace the user applies, is never read.
TEST_F(WorkspaceTest, DamagedTableSectionInAWorkspaceIsDropped) {
    std::filesystem::create_directories(dir / "workspaces");
    std::ofstream(dir / "workspaces" / "bad.ini") << "[Table][0x00000001,-4]\nColumn 0 Width=50\n"
                                                     "[Table][0x00000002,3]\nColumn 2 Width=40\n"
                                                     "[Pixaroo][Panels]\nGameObjects=1\n";
    ed->loadWorkspace("bad");
    ed->beforeNewFrame();
    EXPECT_TRUE(ed->showGameObjects);
    EXPECT_EQ(ImGui::TableSettingsFindByID(1), nullptr);
    ImGuiTableSettings* kept = ImGui::TableSettingsFindByID(2);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->ColumnsCount, 3);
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
