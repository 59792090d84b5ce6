// Where the file dialogs start when the document has no folder of its own: never in the folder the
// program was started from (for a newcomer, wherever the source was checked out), but in the last
// folder the user went to, else the user's documents folder.
#include <glib.h>

#include <cstdlib>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "nes/nexxt.h"

namespace fs = std::filesystem;

namespace {

class DialogFolders : public GuiFixture {
protected:
    std::vector<dialogs::Request> asked;
    std::vector<std::string> answer;
    std::string savedConfig;
    bool hadConfig = false;
    fs::path documents;

    void SetUp() override {
        // The user's folders settings, as the desktop writes them, name a documents folder.
        documents = fs::path(dir) / "My Documents";
        fs::create_directories(documents);
        fs::create_directories(fs::path(dir) / "config");
        putText(fs::path(dir) / "config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"" + documents.string() + "\"\n");
        const char* config = std::getenv("XDG_CONFIG_HOME");
        hadConfig = config != nullptr;
        savedConfig = config ? config : "";
        ::setenv("XDG_CONFIG_HOME", (fs::path(dir) / "config").c_str(), 1);
        g_reload_user_special_dirs_cache();
        GuiFixture::SetUp();
        dialogs::setResponderForTests([this](const dialogs::Request& r) {
            asked.push_back(r);
            return answer;
        });
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
        if (hadConfig) ::setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
        else ::unsetenv("XDG_CONFIG_HOME");
        g_reload_user_special_dirs_cache();
    }
    // An edit only a project file holds, then Save All: the untitled project's Save As.
    void editAndSaveAll() {
        editor->doc.beginEdit(nes::EditSprite);
        editor->doc.state.sprites.push_back(nes::Sprite::make("Hero", 8, 8));
        ++editor->doc.revision;
        editor->actionSaveAll();
        frames(2);
    }
};

TEST_F(DialogFolders, FirstSaveDialogsStartInTheDocumentsFolderThenWhereTheUserWent) {
    frames(2);
    // An untitled project: the documents folder.
    editAndSaveAll();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Project As");
    EXPECT_EQ(asked[0].defaultName, "untitled.pxp");
    EXPECT_EQ(asked[0].defaultFolder, documents.string());

    // Saved elsewhere, then a new project: the folder the user chose last.
    const fs::path work = fs::path(dir) / "work";
    fs::create_directories(work);
    answer = {(work / "game.pxp").string()};
    editor->actionSaveAll();
    frames(2);
    ASSERT_TRUE(fs::exists(work / "game.pxp"));
    answer.clear();
    editor->actionNew();
    frames(2);
    ASSERT_TRUE(editor->doc.projectPath.empty());
    editAndSaveAll();
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].defaultFolder, work.string());

    // A NEXXT session opened from its folder (dropped or named on the command line): Save All
    // starts beside it.
    const fs::path sessions = fs::path(dir) / "sessions";
    fs::create_directories(sessions);
    const std::string text = nes::exportNss(nes::DocState(), nullptr);
    putText(sessions / "level.nss", text);
    editor->openPaths({(sessions / "level.nss").string()});
    editor->nexxtPoll(true);  // the session is read on a worker
    frames(1);
    ASSERT_TRUE(editor->doc.projectPath.empty());
    editor->actionSaveAll();
    frames(2);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[3].title, "Save Project As");
    EXPECT_EQ(asked[3].defaultFolder, sessions.string());
}

}  // namespace
