// The AI Helper window in a real window: the module field hidden for a question, the request on
// the clipboard, an answer pasted from it and its files listed, the request file and the files
// added to the game folder only for a saved project, unsafe paths never added. A picture of the
// window is kept for review.
#include <cstring>

#include "gui_fixture.h"

namespace fs = std::filesystem;

namespace {

// Drives the AI Helper window as a user would, clicking its items by key and then checking the
// editor's state, the clipboard, the drawn text and the disk. The set-up writes a small template
// with recognisable texts before the editor starts, so a copied request can be traced back to
// those files. An unsaved project must leave the disk alone, and giving the document a project
// path is what opens up saving and adding. Both tests paste the same sample answer, so the first
// shows what is listed from it and the second what is written.
class AiHelper : public GuiFixture {
protected:
    void SetUp() override {
        putText(fs::path(dir) / "templates" / "platformer" / "main.s", "; main\n");
        putText(fs::path(dir) / "templates" / "platformer" / "MODULES.txt", "RULES FROM THE TEMPLATE\n");
        putText(fs::path(dir) / "templates" / "platformer" / "modules" / "pause" / "module.s", "; the pause example\n");
        GuiFixture::SetUp();
        if (!startLogged()) return;
        editor->showAiHelper = true;
        frames(3);
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        // Without the window this is skipped, and the first test then stops at its own check that
        // the window is shown.
        if (ImGuiWindow* w = window("AiHelper")) {
            ImGui::SetWindowPos(w, ImVec2(20, 30));
            // On a display 600 high the window gets 560, so from y = 30 it ends at 590 and its
            // lower items can still be clicked.
            ImGui::SetWindowSize(w, ImVec2(std::min(display.x, 900.0f), std::min(display.y - 40, 900.0f)));
        }
        frames(3);
    }
    void clickItem(const std::string& key) {
        const ImVec2 c = centre("AiHelper/" + key);
        click(c.x, c.y);
        frames(2);
    }
    // Empties the record of drawn items and draws one frame, so an item left over from an earlier
    // frame can't count as present.
    bool drawn(const std::string& key) {
        editor->tileWin.items.clear();
        frames(1);
        return editor->tileWin.items.count("AiHelper/" + key) > 0;
    }
    // Only sets the path in memory; no project file is written, and the window needs no more to
    // treat the project as saved.
    void saveProject() {
        editor->doc.projectPath = (fs::path(dir) / "hero.pxp").string();
        frames(1);
    }
    fs::path game() const { return fs::u8path(editor->gameFolder()); }
};

// Three blocks with the path given in different ways: alone on a line, at the end of a sentence,
// and one that climbs out of the folder. Only the first two may be listed.
const char* kAnswer =
    "Here you go.\n\nmodules/jetpack/module.s\n```asm\njetpack_frame:\n  rts\n```\n"
    "And a note file, modules/jetpack/notes.txt:\n```\nhello\n```\n"
    "../main.s\n```\nnever\n```\n";

TEST_F(AiHelper, CopyPasteAndTheModuleField) {
    if (HasFatalFailure()) return;
    ASSERT_TRUE(shown("AiHelper"));
    EXPECT_TRUE(drawn("module"));
    // Kind 2 is the question, which belongs to no module; the second test sees it saved as
    // request_question.md.
    editor->ai.kind = 2;
    EXPECT_FALSE(drawn("module"));
    editor->ai.kind = 0;
    EXPECT_TRUE(drawn("module"));

    std::strcpy(editor->ai.module, "Jet Pack");
    clickItem("copy");
    // The clipboard call can return null, which a std::string must not be built from.
    const std::string copied = ImGui::GetClipboardText() ? ImGui::GetClipboardText() : "";
    EXPECT_NE(copied.find("# Pixaroon game: request for an AI helper"), std::string::npos);
    EXPECT_NE(copied.find("Module: `jet_pack`"), std::string::npos);
    EXPECT_NE(copied.find("RULES FROM THE TEMPLATE"), std::string::npos);
    EXPECT_NE(copied.find("; the pause example"), std::string::npos);
    EXPECT_EQ(editor->statusText, "The AI request is on the clipboard: paste it into Claude (or another AI).");

    ImGui::SetClipboardText(kAnswer);
    clickItem("paste");
    EXPECT_EQ(std::string(editor->ai.reply.data()), kAnswer);
    // Has to stop the test on a wrong count, since the next lines index both entries.
    ASSERT_EQ(editor->ai.files.size(), 2u);
    EXPECT_EQ(editor->ai.files[0].path, "modules/jetpack/module.s");
    EXPECT_EQ(editor->ai.files[1].path, "modules/jetpack/notes.txt");
    frames(1);
    const std::string text = drawnText("AiHelper");
    // Drawn text is compared with its spaces taken out, so the expected text goes through
    // withoutSpaces as well.
    EXPECT_NE(text.find(withoutSpaces("modules/jetpack/module.s  (2 lines)")), std::string::npos) << text;

    // Never saved: neither the request file nor the files can be written.
    clickItem("save");
    // A successful add empties the list, so two files still listed, and no game folder, show that
    // nothing was done.
    clickItem("add");
    EXPECT_EQ(editor->ai.files.size(), 2u);
    EXPECT_FALSE(fs::exists(game()));
    const ImVec2 save = centre("AiHelper/save");
    mouseTo(save.x, save.y);
    tooltipText();
    frames(2);  // a tooltip's first frame is clipped to last frame's size
    EXPECT_EQ(drawnText("##Tooltip_00"), withoutSpaces("Save the project first (the file goes in its game folder, under ai/)."));
    const ImVec2 send = centre("AiHelper/send");
    mouseTo(send.x, send.y);
    EXPECT_NE(tooltipText().find(withoutSpaces("Coming later: sending straight to")), std::string::npos);
    EXPECT_TRUE(saveWindowShot("AiHelper", "ai_helper.png"));
}

TEST_F(AiHelper, SavedProjectSavesRequestsAndAddsFiles) {
    if (HasFatalFailure()) return;
    saveProject();
    std::strcpy(editor->ai.module, "Jet Pack");
    clickItem("save");
    EXPECT_TRUE(fs::exists(game() / "ai" / "request_jet_pack.md"));
    EXPECT_EQ(editor->statusText, "Saved " + (game() / "ai" / "request_jet_pack.md").string());
    editor->ai.kind = 2;
    frames(1);
    clickItem("save");
    EXPECT_TRUE(fs::exists(game() / "ai" / "request_question.md"));

    // Only unsafe paths: red rows, Add does nothing.
    ImGui::SetClipboardText("modules/../evil.s\n```\nx\n```\nmodules/_off/module.s\n```\ny\n```\n");
    clickItem("paste");
    ASSERT_EQ(editor->ai.files.size(), 2u);
    // Kept to show that Add leaves the status line untouched when no listed file may be written.
    const std::string status = editor->statusText;
    clickItem("add");
    EXPECT_EQ(editor->ai.files.size(), 2u);
    EXPECT_EQ(editor->statusText, status);
    EXPECT_FALSE(fs::exists(game() / "modules" / "_off"));

    // An older file at one of the two paths makes the add replace it, which the row must announce
    // and the .old copy must preserve.
    putText(game() / "modules" / "jetpack" / "module.s", "old\n");
    ImGui::SetClipboardText(kAnswer);
    clickItem("paste");
    frames(1);
    EXPECT_NE(drawnText("AiHelper").find(withoutSpaces("- replaces the one there")), std::string::npos);
    clickItem("add");
    EXPECT_TRUE(editor->ai.files.empty());
    EXPECT_EQ(editor->statusText, "Added 2 file(s) to " + (game() / "modules").string() +
                                      " (old versions kept as .old). Build and Run (F6) to try it.");
    // Exactly the text between the fences: the indent and the last line break stay, the fence
    // lines and the asm tag don't.
    EXPECT_EQ(readAll(game() / "modules" / "jetpack" / "module.s"), "jetpack_frame:\n  rts\n");
    EXPECT_EQ(readAll(game() / "modules" / "jetpack" / "module.s.old"), "old\n");
    frames(1);
    EXPECT_NE(drawnText("AiHelper").find(withoutSpaces("No files found yet")), std::string::npos);
}

}  // namespace
