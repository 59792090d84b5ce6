// The Settings window's tool check, the projects-folder action, the log folder, and windows brought
// back onto the screen.
#include <imgui_internal.h>

#include "app/platform.h"
#include "app/settings.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct FoldersTest : ShellTest {
    std::vector<std::string> opened;
    void SetUp() override {
        ShellTest::SetUp();
        platform::setOpenInShellHookForTests([this](const std::string& p) {
            opened.push_back(p);
            return true;
        });
    }
    void TearDown() override {
        platform::setOpenInShellHookForTests({});
        ShellTest::TearDown();
    }
};

TEST_F(FoldersTest, Cc65ToolCheck) {
    struct Case {
        std::vector<const char*> files;
        const char* warning;
    } cases[] = {
        {{"ca65.exe", "ld65"}, ""},
        {{"ca65", "ld65"}, ""},
        {{"ld65.exe"}, "That folder doesn't have ca65."},
        {{"ca65"}, "That folder doesn't have ld65."},
        {{}, "That folder doesn't have ca65 or ld65."},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::filesystem::path f = dir / ("bin" + std::to_string(n++));
        std::filesystem::create_directories(f);
        for (const char* file : c.files) std::ofstream(f / file) << "x";
        EXPECT_EQ(cc65ToolWarning(f.string()), c.warning) << f;
    }
}

TEST_F(FoldersTest, ProjectsFolderFromTheFileMenu) {
    ed->projectsFolder = "/home/me/old";
    ed->actionSetProjectsFolder();  // cancelled
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Projects folder");
    EXPECT_EQ(asked[0].defaultFolder, "/home/me/old");
    EXPECT_EQ(ed->projectsFolder, "/home/me/old");
    answers.push_back({dir.string()});
    ed->actionSetProjectsFolder();
    EXPECT_EQ(ed->projectsFolder, dir.string());
    EXPECT_EQ(ed->statusText, "Projects folder: " + dir.string());
}

TEST_F(FoldersTest, LogFolderOpensInTheDesktop) {
    ed->openLogFolder();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], applog::dir());
    EXPECT_EQ(ed->statusText, "Log: " + applog::logPath());
}

TEST_F(FoldersTest, WindowsOffTheScreenComeBack) {
    // Three floating windows wholly off the 800x600 screen and one 60 % on it (a wide one among
    // them).
    const char* names[] = {"A", "B", "C", "Partly"};
    const ImVec2 pos[] = {{3000, 3000}, {-900, 50}, {50, 2000}, {560, 100}};
    ui.frame([&] {
        for (int i = 0; i < 4; ++i) {
            ImGui::SetNextWindowPos(pos[i]);
            ImGui::SetNextWindowSize(ImVec2(i == 2 ? 2000.0f : 400.0f, 300));
            ImGui::Begin(names[i]);
            ImGui::End();
        }
    });
    int lost = 0, all = 0;
    ui.frame([&] {
        // Placed again this frame: the GUI library would otherwise pull them partly back itself.
        for (int i = 0; i < 4; ++i) {
            ImGui::SetNextWindowPos(pos[i]);
            ImGui::Begin(names[i]);
            ImGui::End();
        }
        lost = ed->bringWindowsOnScreen(true);
    });
    EXPECT_EQ(lost, 3);
    ImGuiWindow* a = ImGui::FindWindowByName("A");
    ImGuiWindow* b = ImGui::FindWindowByName("B");
    ImGuiWindow* c = ImGui::FindWindowByName("C");
    EXPECT_FLOAT_EQ(a->Pos.x, 40);
    EXPECT_FLOAT_EQ(a->Pos.y, 40);
    EXPECT_FLOAT_EQ(b->Pos.x, 70);  // 30 pixels apart diagonally
    EXPECT_FLOAT_EQ(b->Pos.y, 70);
    EXPECT_FLOAT_EQ(c->SizeFull.x, 760);  // larger than the screen: shrunk to it less 40
    EXPECT_FLOAT_EQ(c->Pos.x, 40);
    ui.frame([&] {
        for (int i = 0; i < 4; ++i) {
            ImGui::Begin(names[i]);
            ImGui::End();
        }
        all = ed->bringWindowsOnScreen(false);
    });
    EXPECT_EQ(all, 1);  // only the one 60 % on screen, with the menu's stricter rule
}

}  // namespace
