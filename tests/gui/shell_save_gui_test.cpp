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

// A Save that a 960-byte nametable file can't take (the screen has palettes no file holds): the
// error says so, and its Save As button opens the dialog on the same name with the 1024-byte form
// first, so taking the dialog's defaults keeps the palettes and the nametable is saved.
TEST_F(GuiFixture, TilesOnlyNametableErrorOffersAFormThatHoldsThePalettes) {
    frames(2);
    const std::string nam = (std::filesystem::path(dir) / "hud.nam").string();
    ASSERT_TRUE(nes::writeFile(nam, std::vector<unsigned char>(960, 3)));
    editor->openPaths({nam});
    ASSERT_EQ(editor->doc.namPath, nam);
    editor->doc.beginEdit(nes::EditNametable);
    editor->doc.state.nametable.attributes[0] = 1;
    std::vector<dialogs::Request> asked;
    dialogs::setResponderForTests([&](dialogs::Request& r) {
        asked.push_back(r);  // the defaults: the first filter and the proposed file
        return std::vector<std::string>{(std::filesystem::path(r.defaultFolder) / r.defaultName).string()};
    });
    editor->actionSaveAll();
    frames(2);
    ASSERT_TRUE(shown("Error##pixaroo"));
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(editor->statusText, "hud.nam not saved: it can't hold the screen's palettes.");
    ImGuiWindow* w = window("Error##pixaroo");
    click(w->Pos.x + w->WindowPadding.x + 150 + ImGui::GetStyle().ItemSpacing.x, w->Pos.y + w->Size.y - w->WindowPadding.y - 8);
    frames(2);
    dialogs::setResponderForTests({});
    EXPECT_FALSE(shown("Error##pixaroo"));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Nametable As");
    EXPECT_EQ(asked[0].defaultName, "hud.nam");
    ASSERT_FALSE(asked[0].filters.empty());
    EXPECT_STREQ(asked[0].filters[0].name, "Nametable");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(nam, bytes));
    EXPECT_EQ(bytes, editor->doc.state.nametable.encode(true));
    EXPECT_FALSE(editor->hasUnsavedChanges());
    EXPECT_EQ(editor->windowTitle(), "Pixaroon - hud.nam");
}

// The same refusal for a 16-byte palette and an edited sprite colour offers a project too: its
// button saves one, which holds the sprite colours, and Save All then writes the palette file in
// its own 16 bytes.
TEST_F(GuiFixture, BackgroundOnlyPaletteErrorOffersAProject) {
    frames(2);
    const std::filesystem::path folder = dir;
    const std::string pal = (folder / "bg.pal").string();
    ASSERT_TRUE(nes::writeFile(pal, std::vector<unsigned char>(16, 0x0F)));
    editor->openPaths({pal});
    editor->doc.beginEdit(nes::EditPalette);
    editor->doc.state.palettes.set(4, 1, 0x27);
    std::vector<std::string> titles;
    dialogs::setResponderForTests([&](dialogs::Request& r) {
        titles.push_back(r.title);
        return std::vector<std::string>{(folder / "colours.pxp").string()};
    });
    editor->actionSaveAll();
    frames(2);
    ASSERT_TRUE(shown("Error##pixaroo"));
    EXPECT_TRUE(editor->hasUnsavedChanges());
    ImGuiWindow* w = window("Error##pixaroo");
    const float spacing = ImGui::GetStyle().ItemSpacing.x;
    click(w->Pos.x + w->WindowPadding.x + 100 + spacing + 100 + spacing + 75, w->Pos.y + w->Size.y - w->WindowPadding.y - 8);
    frames(2);
    EXPECT_FALSE(shown("Error##pixaroo"));
    ASSERT_EQ(titles, std::vector<std::string>{"Save Project As"});
    editor->actionSaveAll();
    frames(2);
    dialogs::setResponderForTests({});
    EXPECT_FALSE(shown("Error##pixaroo"));
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(pal, bytes));
    EXPECT_EQ(bytes.size(), 16u);
    EXPECT_FALSE(editor->hasUnsavedChanges());
    nes::Document back;
    std::string msg;
    ASSERT_TRUE(nes::loadProject(back, (folder / "colours.pxp").string(), msg)) << msg;
    EXPECT_EQ(back.state.palettes.get(4, 1), 0x27);
}

}  // namespace

// Both questions that offer "Take the file's content" say what it costs: the unsaved changes to
// the file (the save's question), the project's copy of it (the reopen's offer); Undo brings
// either back.
TEST_F(GuiFixture, TakeTheFilesContentSaysItReplacesTheEdits) {
    frames(2);
    const std::filesystem::path folder(dir);
    const std::string chr = (folder / "art.chr").string(), project = (folder / "p.pxp").string();
    ASSERT_TRUE(nes::writeFile(chr, std::vector<unsigned char>(4096, 0)));
    editor->openPaths({chr});
    ASSERT_TRUE(editor->saveTarget(SaveProject, project));
    std::vector<unsigned char> outside(4096, 0);
    outside[5 * 16] = 0x7E;  // another program draws tile 5
    ASSERT_TRUE(nes::writeFile(chr, outside));

    // The reopen's offer.
    editor->openPaths({project});
    frames(2);
    ASSERT_TRUE(shown("Side file differs##pixaroo"));
    EXPECT_NE(drawnText("Side file differs##pixaroo").find("\"Takethefile'scontent\"replacestheproject'scopyofit"),
              std::string::npos)
        << drawnText("Side file differs##pixaroo");
    key(ImGuiKey_Escape);  // decided later
    frames(2);

    // The save's question, with a tile painted and the file changed again meanwhile.
    editor->doc.beginEdit(nes::EditTiles);
    editor->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
    editor->doc.state.chr.recomposite(0);
    outside[5 * 16 + 1] = 0x3C;
    ASSERT_TRUE(nes::writeFile(chr, outside));
    const char* question = "File changed outside Pixaroon##pixaroo";
    editor->actionSaveAll();
    frames(2);
    ASSERT_TRUE(shown(question)) << editor->statusText;
    EXPECT_NE(drawnText(question).find("\"Takethefile'scontent\"replacesyourunsavedchangestoart.chrwithwhatitholdsnow;"
                                       "Edit>Undobringsthemback."),
              std::string::npos)
        << drawnText(question);
    key(ImGuiKey_Escape);  // Cancel
    frames(2);
    EXPECT_FALSE(shown(question));
}
