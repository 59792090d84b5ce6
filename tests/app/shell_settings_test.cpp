// The program's sections of the layout file: written and read back through the GUI library's own
// settings machinery, with the path test, the clamps and the name rule.
#include <imgui_internal.h>

#include <sys/stat.h>

#include "app/settings.h"
#include "tests/app/shell_test_fixture.h"
#include "ui/shortcuts.h"

namespace {

// Layout text goes in through the GUI library's ini reader and comes back out of its writer, so
// the tests run the real section handlers and then look at the Editor they fill. A load is not a
// full reset: a field the text doesn't name can keep the value of an earlier load.
struct SettingsTest : ShellTest {
    void load(const std::string& text) { ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size()); }
    std::string saved() {
        size_t n = 0;
        const char* t = ImGui::SaveIniSettingsToMemory(&n);
        // The returned buffer belongs to the library and lasts only until its next save, so the
        // text is copied out by its length.
        return std::string(t, n);
    }
};

// A path passes when it starts with a slash, two backslashes, or a drive letter with its
// separator, which is why a bare "C:" fails. The byte cases cover a control character, DEL, a
// continuation byte with no lead, two-, three- and four-byte characters, one cut after two of its
// three bytes, and a lead byte followed by "(".
TEST(SettingsRules, PlausiblePath) {
    struct Case {
        const char* text;
        bool ok;
    } cases[] = {
        {"C:/Games", true},
        {"/home/me", true},
        {"\\\\server\\share", true},
        {"d:\\nes", true},
        {"projects", false},
        {"C:", false},
        {"", false},
        {"/home/a\tb", false},
        {"/home/\x7f", false},
        {"/home/\x80x", false},
        {"/home/caf\xc3\xa9/\xe2\x82\xac/\xf0\x9f\x8e\xae", true},
        {"/cut\xe2\x82", false},
        {"/bad\xc3(", false},
    };
    for (const Case& c : cases) EXPECT_EQ(plausiblePath(c.text), c.ok) << c.text;
}

// Outer blanks don't count towards the name, and 60 characters is the longest accepted. The order
// of the checks shows in the reasons: "../../etc" is refused for its slash, while "..", which has
// none, falls to the rule about a final dot.
TEST(SettingsRules, NameRule) {
    struct Case {
        std::string name;
        bool ok;
        const char* reason;
    } cases[] = {
        {"  Art corner  ", true, ""},
        {std::string(60, 'a'), true, ""},
        {std::string(61, 'a'), false, "That name is too long."},
        {"a/b", false, "Names can't contain /."},
        {"a:b", false, "Names can't contain :."},
        {"tab\there", false, "Names can't contain \t."},
        {"end.", false, "Names can't end with a dot."},
        {"   ", false, "Type a name."},
        {"\xc3\xa9", true, ""},
        {"../../etc", false, "Names can't contain /."},
        {"..", false, "Names can't end with a dot."},
    };
    for (const Case& c : cases) {
        // A fresh string for each case, so an accepted name must leave the reason empty and no
        // text carries over from the case before.
        std::string reason;
        EXPECT_EQ(validWorkspaceName(c.name, reason), c.ok) << c.name;
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    EXPECT_EQ(trimmed("  x y \n"), "x y");
}

TEST_F(SettingsTest, SettingsSectionRoundTrip) {
    // The Key line holds two equals signs: the first ends the word Key, the second parts the
    // command edit.undo from its chord. The unknown last line must not disturb the rest.
    load("[Pixaroo][Settings]\n"
         "ProjectsFolder=projects\n"
         "MesenPath=/opt/mesen/Mesen\n"
         "Cc65Path=C:\n"
         "AiProvider=7\n"
         "AiModel=claude-model\n"
         "AiKeyEnv=MY_KEY\n"
         "SmudgeStrength=0\n"
         "BlurStrength=250\n"
         "Key=edit.undo=Ctrl+Alt+Z\n"
         "Unknown=1\n");
    EXPECT_EQ(ed->projectsFolder, "");  // relative: refused
    EXPECT_EQ(ed->mesenPath, "/opt/mesen/Mesen");
    EXPECT_EQ(ed->cc65Path, "");
    // Numbers out of range are pulled to the nearest end, not refused: 7 becomes 2 here, -1
    // becomes 0 in the second load, and the strengths 0 and 250 become 1 and 100.
    EXPECT_EQ(ed->aiProvider, 2);
    EXPECT_EQ(ed->aiModel, "claude-model");
    EXPECT_EQ(ed->aiKeyEnv, "MY_KEY");
    EXPECT_EQ(ed->smudgeStrength, 1);
    EXPECT_EQ(ed->blurStrength, 100);
    EXPECT_EQ(keys::label("edit.undo", false).find("Alt") != std::string::npos, true);

    load("[Pixaroo][Settings]\nAiProvider=-1\n");
    EXPECT_EQ(ed->aiProvider, 0);

    const std::string text = saved();
    // MesenPath comes from the first load, since the second named only AiProvider. An empty
    // ProjectsFolder still gets its line, but an empty Cc65Path gets none.
    EXPECT_NE(text.find("[Pixaroo][Settings]\nProjectsFolder=\nMesenPath=/opt/mesen/Mesen\nAiProvider=0\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("Cc65Path="), std::string::npos);
    EXPECT_NE(text.find("\nKey=edit.undo="), std::string::npos);
    EXPECT_NE(text.find("[Pixaroo][Panels]\nTools=1\n"), std::string::npos);
}

TEST_F(SettingsTest, RecentListKeepsTwelveInFileOrder) {
    std::string text = "[Pixaroo][Settings]\n";
    // Thirteen absolute paths, r0 to r12, against a limit of twelve: the earliest lines win, so
    // r12 is dropped and r0 stays in front. Saving keeps that order, so it doesn't flip from run
    // to run.
    for (int i = 0; i < 13; ++i) text += "Recent=/p/r" + std::to_string(i) + ".pxp\n";
    text += "Recent=relative.pxp\n";
    load(text);
    ASSERT_EQ(ed->recentProjects.size(), 12u);
    EXPECT_EQ(ed->recentProjects.front(), "/p/r0.pxp");
    EXPECT_EQ(ed->recentProjects.back(), "/p/r11.pxp");
    const std::string out = saved();
    EXPECT_NE(out.find("Recent=/p/r0.pxp\nRecent=/p/r1.pxp\n"), std::string::npos);
}

TEST_F(SettingsTest, PanelsValuesClampAndRoundTrip) {
    load("[Pixaroo][Panels]\n"
         "UndoHistory=1\nTools=0\nTornFile=1\nNtMoveBy16=5\n"
         "OnionOpacity=2\nTiledDim=99\nOnionBefore=9\nPaintSnap=-3\nGradRamp=9\n"
         "LayerWins=1:5;x;4:1\nFrontTabs=###Map;;###Sprite\nnonsense line\n");
    EXPECT_TRUE(ed->showUndoHistory);
    EXPECT_FALSE(ed->showTools);
    EXPECT_TRUE(ed->menuTorn[0]);
    EXPECT_TRUE(ed->ntMoveBy16);
    // Opacity and dimming are stored as whole percents: 2 means 0.02 and is raised to 0.05, and 99
    // means 0.99 and is lowered to 0.8.
    EXPECT_FLOAT_EQ(ed->onionOpacity, 0.05f);
    EXPECT_FLOAT_EQ(ed->tileWin.tiledDim, 0.8f);
    EXPECT_EQ(ed->onionBefore, 3);
    EXPECT_EQ(ed->paintSnap, 0);
    EXPECT_EQ(ed->canvas.gradRamp, 4);
    // Entries are split at semicolons and "x" is skipped without ending the list. In "1:5" both
    // numbers are clamped to 2, and "4:1" passes as it is.
    ASSERT_EQ(ed->tileWin.layerWins.size(), 2u);
    EXPECT_EQ(ed->tileWin.layerWins[0], std::make_pair(2, 2));
    EXPECT_EQ(ed->tileWin.layerWins[1], std::make_pair(4, 1));
    // The empty piece between the two semicolons is dropped.
    EXPECT_EQ(ed->frontTabs, (std::vector<std::string>{"###Map", "###Sprite"}));
    EXPECT_EQ(ed->frontTabsCountdown, 30);

    load("[Pixaroo][Panels]\nOnionOpacity=95\nLayers=1\n");
    EXPECT_FLOAT_EQ(ed->onionOpacity, 0.9f);
    EXPECT_TRUE(ed->tileWin.layerWins.empty());  // no LayerWins line: no extra Layers windows

    // The float nearest 0.32 lies slightly below it, and the percent must still be written as 32,
    // not cut to 31.
    ed->onionOpacity = 0.32f;
    const std::string out = saved();
    EXPECT_NE(out.find("\nOnionOpacity=32\n"), std::string::npos);
    // An empty list writes no line, which matches the reading rule above that a missing line means
    // no extra windows.
    EXPECT_EQ(out.find("LayerWins="), std::string::npos);
    EXPECT_NE(out.find("\nTheme=" + ed->themeName + "\n"), std::string::npos);
}

// Every number opens a window: a hand-made line gets no more than the user can open, and the
// user no more than that either. The front tabs, walked every frame at start, are capped too.
TEST_F(SettingsTest, ExtraLayersWindowsAndFrontTabsAreCapped) {
    std::string line = "[Pixaroo][Panels]\nLayerWins=3:1";
    for (int i = 0; i < 3000; ++i) line += ";" + std::to_string(i + 4) + ":0";
    load(line + "\n");
    ASSERT_EQ((int)ed->tileWin.layerWins.size(), kMaxLayerWins);
    EXPECT_EQ(ed->tileWin.layerWins[0], std::make_pair(3, 1));
    // Ids count up from 3, so the last one kept is 3 + kMaxLayerWins - 1; with the eight named in
    // the status text that is 10.
    EXPECT_EQ(ed->tileWin.layerWins.back(), std::make_pair(kMaxLayerWins + 2, 0));

    line = "[Pixaroo][Panels]\nFrontTabs=###Map";
    for (int i = 0; i < 3000; ++i) line += ";###T" + std::to_string(i);
    load(line + "\n");
    EXPECT_EQ(ed->frontTabs.size(), 64u);
    EXPECT_EQ(ed->frontTabs[0], "###Map");

    ed->addLayersWindow();
    EXPECT_EQ((int)ed->tileWin.layerWins.size(), kMaxLayerWins);
    EXPECT_EQ(ed->statusText, "At most 8 extra Layers windows: close one to open another.");
    // Closing one window makes room for exactly one more, which brings the count back to the
    // limit.
    ed->tileWin.layerWins.pop_back();
    ed->addLayersWindow();
    EXPECT_EQ((int)ed->tileWin.layerWins.size(), kMaxLayerWins);
}

// The layout file goes through the checks on its way in; a file that cannot be read or written
// leaves a line in the run log.
TEST_F(SettingsTest, LayoutFileIsCheckedOnReadingAndFailuresAreLogged) {
    std::ofstream(dir / "pixaroon_layout.ini") << "[Table][0x00000001,-4]\nColumn 0 Width=50\n"
                                                  "[Pixaroo][Panels]\nUndoHistory=1\n";
    loadLayoutFile(path("pixaroon_layout.ini"));
    EXPECT_TRUE(ed->showUndoHistory);
    // The table header asks for -4 columns, so its section must be dropped before the library sees
    // it, while the Panels section after it is still read.
    EXPECT_EQ(ImGui::TableSettingsFindByID(1), nullptr);

    // The GUI library asks for a save; the answer clears the request.
    ImGui::GetIO().WantSaveIniSettings = true;
    autosaveLayoutFile(path("pixaroon_layout.ini"));
    EXPECT_FALSE(ImGui::GetIO().WantSaveIniSettings);
    EXPECT_NE(readText("pixaroon_layout.ini").find("[Pixaroo][Settings]\n"), std::string::npos);

    loadLayoutFile(path("missing.ini"));  // a first start: nothing to say
    EXPECT_TRUE(logLines("Could not").empty());
    // A folder standing at the file's path makes both the read and the write fail, without relying
    // on file permissions.
    std::filesystem::create_directories(dir / "folder.ini" / "inside");
    loadLayoutFile(path("folder.ini"));
    EXPECT_FALSE(saveLayoutFile(path("folder.ini")));
    // The whole list is compared, so each failure must log exactly one line, in this order.
    EXPECT_EQ(logLines("Could not"),
              (std::vector<std::string>{"Could not read " + path("folder.ini") + ": it is a folder, not a regular file. Starting with the default layout and settings.",
                                        "Could not write " + path("folder.ini") + ": Is a directory. The window layout, shortcuts and settings were not saved."}));
}

// A save that would write what the file holds already writes nothing (a write is flushed to the
// disk twice, and the quit saves last): the file is the same one, not a new one renamed over it.
TEST_F(SettingsTest, AnUnchangedLayoutIsNotWrittenAgain) {
    const std::string file = path("pixaroon_layout.ini");
    ASSERT_TRUE(saveLayoutFile(file));
    struct stat first {}, again {};
    ASSERT_EQ(::stat(file.c_str(), &first), 0);
    ASSERT_TRUE(saveLayoutFile(file));
    ASSERT_EQ(::stat(file.c_str(), &again), 0);
    // A real save renames a new file into place, which changes the inode; the same inode therefore
    // proves that the second save, though it returned true, wrote nothing.
    EXPECT_EQ(again.st_ino, first.st_ino);
    // A change is written.
    ed->showUndoHistory = !ed->showUndoHistory;
    ASSERT_TRUE(saveLayoutFile(file));
    ASSERT_EQ(::stat(file.c_str(), &again), 0);
    EXPECT_NE(again.st_ino, first.st_ino);
}

TEST_F(SettingsTest, ThemeNamesPassTheNameRuleBeforeBecomingPaths) {
    // Emptied first, so that the check below can only fail through the load. Loading merely leaves
    // a name here as pending; the theme itself is not applied in this test.
    ed->pendingTheme.clear();
    load("[Pixaroo][Panels]\nTheme=../../secret\n");
    EXPECT_EQ(ed->pendingTheme, "");
    load("[Pixaroo][Panels]\nTheme=My Theme\n");
    EXPECT_EQ(ed->pendingTheme, "My Theme");
}

TEST_F(SettingsTest, OtherSectionsOfOurTypeAreSkipped) {
    // Both keys are known ones in the Settings and Panels sections, so only the section's name can
    // keep them from taking effect.
    load("[Pixaroo][Other]\nProjectsFolder=/x/y\nTools=0\n");
    EXPECT_EQ(ed->projectsFolder, "");
    EXPECT_TRUE(ed->showTools);
}

}  // namespace
