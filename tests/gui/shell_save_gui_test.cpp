// The unsaved-changes question in a real window: files dropped while a Quit waits for it queue
// behind the Quit and go ahead only once it is given up and no other popup is in the way.
#include "gui_fixture.h"
#include "app/dialogs.h"
#include "nes/fileio.h"
#include "nes/project.h"

namespace {

struct QuitQuestion : GuiFixture {
    std::string project;

    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;  // no window: the test body is skipped
        frames(2);
        nes::Document d;
        d.state.sprites.push_back(nes::Sprite::make("Hero", 16, 16));
        project = (std::filesystem::path(dir) / "b.pxp").string();
        std::string msg;
        ASSERT_TRUE(nes::saveProject(d, project, msg)) << msg;
    }
    // The window's close button with unsaved CHR: refused, the question opens.
    void closeWindow() {
        editor->doc.chrDirty = 1;
        glfwSetWindowShouldClose(app.window, GLFW_TRUE);
        ASSERT_TRUE(shell::runPass(app, *editor));
        frames(1);
        ASSERT_TRUE(shown("Unsaved changes##pixaroo"));
        ASSERT_EQ(editor->pendingAction, 2);
    }
    // A button of the bottom row of a popup, by its order (each is 110 wide).
    void clickPopupButton(const char* popup, int index) {
        ImGuiWindow* w = window(popup);
        ASSERT_NE(w, nullptr);
        const float x = w->Pos.x + w->WindowPadding.x + 55 + index * (110 + ImGui::GetStyle().ItemSpacing.x);
        click(x, w->Pos.y + w->Size.y - w->WindowPadding.y - 8);
    }
};

TEST_F(QuitQuestion, DropWaitsBehindTheQuitAndAsksForItselfAfterCancel) {
    closeWindow();
    editor->queueDrop({project});
    frames(2);
    EXPECT_TRUE(shown("Unsaved changes##pixaroo"));
    EXPECT_EQ(editor->pendingAction, 2);  // still the Quit
    EXPECT_TRUE(editor->doc.projectPath.empty());
    key(ImGuiKey_Escape);  // "Cancel"
    frames(2);
    // The dropped project now asks about the unsaved work on its own account.
    EXPECT_FALSE(editor->quitRequested);
    EXPECT_EQ(editor->pendingAction, 3);
    EXPECT_TRUE(shown("Unsaved changes##pixaroo"));
    EXPECT_TRUE(editor->doc.projectPath.empty());
    clickPopupButton("Unsaved changes##pixaroo", 1);  // "Discard"
    frames(1);
    EXPECT_EQ(editor->doc.projectPath, project);
    EXPECT_EQ(editor->doc.state.sprites.size(), 1u);
}

TEST_F(QuitQuestion, DropWaitsForTheErrorOfAFailedSave) {
    editor->doc.chrPath = (std::filesystem::path(dir) / "missing" / "a.chr").string();
    closeWindow();
    editor->queueDrop({project});
    frames(1);
    clickPopupButton("Unsaved changes##pixaroo", 0);  // "Save All": the CHR cannot be written
    frames(2);
    EXPECT_FALSE(editor->quitRequested);
    EXPECT_EQ(editor->pendingAction, 0);
    EXPECT_TRUE(shown("Error##pixaroo"));
    EXPECT_FALSE(shown("Unsaved changes##pixaroo"));
    EXPECT_TRUE(editor->doc.projectPath.empty());
    key(ImGuiKey_Escape);  // the error read
    frames(2);
    EXPECT_TRUE(shown("Unsaved changes##pixaroo"));
    EXPECT_EQ(editor->pendingAction, 3);
}

// A Save that a 960-byte nametable file can't take (the screen has palettes): the error says so,
// and its Save As button opens the dialog, where a 1024-byte nametable keeps them.
TEST_F(GuiFixture, TilesOnlyNametableErrorOffersSaveAs) {
    frames(2);
    const std::string nam = (std::filesystem::path(dir) / "hud.nam").string();
    const std::string full = (std::filesystem::path(dir) / "hud_full.nam").string();
    ASSERT_TRUE(nes::writeFile(nam, std::vector<unsigned char>(960, 3)));
    editor->openPaths({nam});
    ASSERT_EQ(editor->doc.namPath, nam);
    editor->doc.beginEdit(nes::EditNametable);
    editor->doc.state.nametable.attributes[0] = 1;
    std::vector<std::string> titles;
    dialogs::setResponderForTests([&](dialogs::Request& r) {
        titles.push_back(r.title);
        r.chosenFilter = 1;  // "Nametable", 1024 bytes
        return std::vector<std::string>{full};
    });
    editor->actionSaveAll();
    frames(2);
    ASSERT_TRUE(shown("Error##pixaroo"));
    EXPECT_TRUE(titles.empty());
    ImGuiWindow* w = window("Error##pixaroo");
    click(w->Pos.x + w->WindowPadding.x + 150 + ImGui::GetStyle().ItemSpacing.x, w->Pos.y + w->Size.y - w->WindowPadding.y - 8);
    frames(2);
    dialogs::setResponderForTests({});
    EXPECT_FALSE(shown("Error##pixaroo"));
    ASSERT_EQ(titles, std::vector<std::string>{"Save Nametable As"});
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(full, bytes));
    EXPECT_EQ(bytes, editor->doc.state.nametable.encode(true));
    EXPECT_EQ(editor->doc.namPath, full);
}

}  // namespace
