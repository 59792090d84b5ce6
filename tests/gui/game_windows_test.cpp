// The Game menu and the Game Options and Music Files windows in a real window: menu items enabled
// by the project's state, the Game Type choice as one undo step, slider drags, numbers and lists,
// the music dialog.
#include <sys/stat.h>

#include <thread>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "tests/nes/gamedata_fixtures.h"
#include "tests/temp_dir.h"
#include "tests/waits.h"

namespace fs = std::filesystem;

namespace {

ImGuiID idIn(ImGuiID seed, const char* label) { return ImHashStr(label, 0, seed); }

class GameWindows : public GuiFixture {
protected:
    std::vector<dialogs::Request> asked;

    void SetUp() override {
        putText(fs::path(dir) / "templates" / "platformer" / "main.s", "; main\n");
        putText(fs::path(dir) / "templates" / "platformer" / "template.ini",
            "[template]\nname = Platformer\ngamefolder = _game\n[option MAPPER]\nlabel = Mapper\ntype = list\n"
            "items = NROM=0, MMC3=4\n");
        putText(fs::path(dir) / "templates" / "topdown" / "main.s", "; main\n");
        putText(fs::path(dir) / "templates" / "topdown" / "template.ini",
            "[template]\nname = Top-down\ndata = topdown\n[group Player]\n[option SPEED]\nlabel = Speed\n"
            "type = slider\nmin = 0\nmax = 20\nzerotext = Off\nformat = %d px\n[option LIVES]\nlabel = Lives\n"
            "type = number\nmin = 1\nmax = 9\ndefault = 3\n[option SHOT]\nlabel = Shots\n");
        putText(fs::path(dir) / "templates" / "plain" / "main.s", "; main\n");
        GuiFixture::SetUp();
        dialogs::setResponderForTests([this](const dialogs::Request& r) {
            asked.push_back(r);
            return std::vector<std::string>();
        });
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }

    bool hover(ImGuiWindow* w, ImGuiID id, bool horizontal, float at) {
        if (!w) return false;
        const ImVec2 from = horizontal ? ImVec2(w->Pos.x + 2, at) : ImVec2(at, w->Pos.y + 2);
        const ImVec2 to = horizontal ? ImVec2(w->Pos.x + w->Size.x, at) : ImVec2(at, w->Pos.y + w->Size.y);
        return hoverAlong(id, from, to, 3.0f);
    }
    void clickHere() {
        mouseButton(true);
        mouseButton(false);
    }
    ImGuiWindow* topMenu() {
        ImGuiWindow* menu = nullptr;
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (w->Active && (w->Flags & ImGuiWindowFlags_ChildMenu) && std::string(w->Name).rfind("##Menu_", 0) == 0)
                menu = w;
        return menu;
    }
    // Opens the Game menu; the menu window, or null.
    ImGuiWindow* openGame() {
        ImGuiWindow* bar = window("##MainMenuBar");
        if (!bar) return nullptr;
        if (!hover(bar, idIn(idIn(bar->ID, "##menubar"), "Game"), true, bar->Pos.y + bar->Size.y * 0.5f)) return nullptr;
        clickHere();
        frames(1);
        return topMenu();
    }
    // Whether an item of the open menu is drawn disabled (hovering finds no enabled item).
    bool itemEnabled(ImGuiWindow* menu, const char* label) {
        return hover(menu, idIn(menu->ID, label), false, menu->Pos.x + 30.0f) &&
               !ImGui::GetCurrentContext()->HoveredIdDisabled;
    }
    // Opens the Game menu, then the Game Type submenu, and clicks the Game Type with this folder.
    bool chooseGameType(const std::string& label) {
        ImGuiWindow* menu = openGame();
        if (!menu || !hover(menu, idIn(menu->ID, "Game Type"), false, menu->Pos.x + 30.0f)) return false;
        frames(3);
        ImGuiWindow* sub = topMenu();
        if (!sub || sub == menu) return false;
        mouseTo(sub->Pos.x + 20, menu->Pos.y + 1);  // keep inside the submenu's path
        if (!hover(sub, idIn(sub->ID, label.c_str()), false, sub->Pos.x + 30.0f)) return false;
        clickHere();
        frames(2);
        return true;
    }
    void closeMenus() {
        key(ImGuiKey_Escape);
        frames(2);
    }
    ImGuiID optionId(const char* option) {
        ImGuiWindow* w = window("GameOptions");
        return w ? idIn(idIn(w->ID, option), "##v") : 0;
    }
};

// The Game Options item names the Game Type as the Game Type submenu does, by its shown name, from
// the first time the menu opens.
TEST_F(GameWindows, GameOptionsItemNamesTheGameTypeByItsShownName) {
    if (!startLogged()) return;
    ImGuiWindow* menu = openGame();
    ASSERT_NE(menu, nullptr);
    std::string text = drawnText(menu);
    EXPECT_NE(text.find("GameOptions(Platformer)..."), std::string::npos) << text;
    closeMenus();
    ASSERT_TRUE(chooseGameType("Top-down##topdown"));
    closeMenus();
    menu = openGame();
    ASSERT_NE(menu, nullptr);
    text = drawnText(menu);
    EXPECT_NE(text.find("GameOptions(Top-down)..."), std::string::npos) << text;
    closeMenus();
}

TEST_F(GameWindows, ProjectItemsWaitForASavedProjectAndBuildItemsForTheBuild) {
    if (!startLogged()) return;
    ImGuiWindow* menu = openGame();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(itemEnabled(menu, "Open Game Folder"));
    EXPECT_FALSE(itemEnabled(menu, "Show the Last Build Log"));
    EXPECT_TRUE(itemEnabled(menu, "Game Type"));
    EXPECT_TRUE(itemEnabled(menu, "Music Files..."));
    closeMenus();

    editor->doc.projectPath = (fs::path(dir) / "hero.pxp").string();
    // A build in progress (a task that waits for the test): build items and Game Type are off while
    // frames keep coming.
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    editor->game.future = std::async(std::launch::async, [gate] {
        gate.wait();
        GameBuildResult built;
        built.romBytes = 40976;
        return built;
    });
    editor->game.rom = (fs::path(dir) / "hero.nes").string();
    editor->game.builtFor = editor->doc.identity;  // started for the open project, as gameBuild does
    menu = openGame();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(itemEnabled(menu, "Open Game Folder"));
    EXPECT_FALSE(itemEnabled(menu, "Game Type"));
    EXPECT_TRUE(itemEnabled(menu, "Music Files..."));
    const int before = ImGui::GetFrameCount();
    frames(5);
    EXPECT_EQ(ImGui::GetFrameCount(), before + 5);
    release.set_value();
    framesUntilBuilt();
    EXPECT_FALSE(editor->game.future.valid());
    EXPECT_EQ(editor->statusText, "Built hero.nes (40976 bytes).");
    closeMenus();
    menu = openGame();
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(itemEnabled(menu, "Game Type"));
    EXPECT_TRUE(saveWindowShot(menu->Name, "game_menu.png"));
    closeMenus();
}

// Long build notes wrap within the width the items give the menu: the menu keeps its width, so the
// Game Type submenu stays beside it, and every word of the notes is still shown.
TEST_F(GameWindows, LongBuildNotesWrapInsteadOfWideningTheMenu) {
    if (!startLogged()) return;
    ImGuiWindow* menu = openGame();
    ASSERT_NE(menu, nullptr);
    frames(2);
    const float width = menu->Size.x;
    closeMenus();
    const std::string note =
        "\"Player\" is drawn below its body: the origin of its sprite \"Hero walking right\" is at (0, 0) and the body "
        "is measured from it, up from the feet. Set the origin at the sprite's bottom middle (Sprite > Set Origin...).";
    editor->game.notes = {note, "Short note."};
    menu = openGame();
    ASSERT_NE(menu, nullptr);
    frames(2);
    EXPECT_LE(menu->Size.x, width + 1.0f);
    const std::string drawn = drawnText(menu->Name);
    EXPECT_NE(drawn.find(withoutSpaces(note)), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("Shortnote."), std::string::npos) << drawn;
    EXPECT_TRUE(saveWindowShot(menu->Name, "game_menu_notes.png"));
    closeMenus();
}

TEST_F(GameWindows, GameTypeChoiceIsOneStepAndOpensItsOptions) {
    if (!startLogged()) return;
    ASSERT_EQ(editor->doc.state.templateId, "platformer");
    const size_t steps = editor->doc.undoStack.size();
    ASSERT_TRUE(chooseGameType("Top-down##topdown"));
    EXPECT_EQ(editor->doc.state.templateId, "topdown");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_TRUE(editor->game.showGameOptions);
    frames(2);
    EXPECT_TRUE(shown("GameOptions"));

    // A Game Type without options leaves the window as it was.
    editor->game.showGameOptions = false;
    ASSERT_TRUE(chooseGameType("plain##plain"));
    EXPECT_EQ(editor->doc.state.templateId, "plain");
    EXPECT_FALSE(editor->game.showGameOptions);
    editor->doc.undo();
    EXPECT_EQ(editor->doc.state.templateId, "topdown");
}

// Each option reads with its label before its field: "Lives 3", never "3 Lives".
TEST_F(GameWindows, OptionLabelsComeBeforeTheirFields) {
    if (!startLogged()) return;
    editor->doc.state.templateId = "topdown";
    editor->game.showGameOptions = true;
    frames(3);
    const std::string text = drawnText("GameOptions");
    for (const char* pair : {"SpeedOff", "Lives3"}) EXPECT_NE(text.find(pair), std::string::npos) << pair << " in " << text;
    editor->doc.state.templateId = "platformer";
    frames(2);
    EXPECT_NE(drawnText("GameOptions").find("MapperNROM"), std::string::npos) << drawnText("GameOptions");
}

TEST_F(GameWindows, OptionsSliderNumberAndDefaults) {
    if (!startLogged()) return;
    editor->doc.state.templateId = "topdown";
    editor->game.showGameOptions = true;
    frames(3);
    ImGuiWindow* w = window("GameOptions");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::string(w->Name), "Game Options: Top-down###GameOptions");
    EXPECT_NE(drawnText("GameOptions").find("Off"), std::string::npos);

    // The fields start after the column of labels.
    const float fieldLeft = w->Pos.x + w->WindowPadding.x +
                            std::max(ImGui::CalcTextSize("Speed").x, ImGui::CalcTextSize("Lives").x) +
                            ImGui::GetStyle().ItemSpacing.x;

    // One drag across many values: one undo step.
    const ImGuiID slider = optionId("SPEED");
    ASSERT_TRUE(hover(w, slider, false, fieldLeft + 12.0f));
    const ImVec2 at = ImGui::GetIO().MousePos;
    const size_t steps = editor->doc.undoStack.size();
    drag(at, ImVec2(at.x + 60, at.y), 10);
    const int dragged = editor->doc.state.templateOptions["topdown"]["SPEED"];
    EXPECT_GT(dragged, 2);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    drag(ImVec2(at.x + 60, at.y), ImVec2(at.x + 20, at.y), 6);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    editor->doc.state.templateOptions["topdown"]["SPEED"] = 5;
    frames(2);
    EXPECT_NE(drawnText("GameOptions").find("5px"), std::string::npos);
    EXPECT_TRUE(saveWindowShot("GameOptions", "game_options.png"));

    // A number typed above the maximum stores the maximum.
    const ImGuiID number = optionId("LIVES");
    ASSERT_TRUE(hover(w, number, false, fieldLeft + 12.0f));
    clickHere();
    chord(ImGuiMod_Ctrl | ImGuiKey_A);
    ImGui::GetIO().AddInputCharactersUTF8("50");
    frames(1);
    key(ImGuiKey_Enter);
    EXPECT_EQ(editor->doc.state.templateOptions["topdown"]["LIVES"], 9);

    // Defaults: one step, every stored value of this Game Type gone, others kept.
    editor->doc.state.templateOptions["platformer"]["MAPPER"] = 4;
    ASSERT_TRUE(hover(w, idIn(w->ID, "Defaults"), false, w->Pos.x + 30.0f));
    const size_t beforeDefaults = editor->doc.undoStack.size();
    clickHere();
    EXPECT_EQ(editor->doc.undoStack.size(), beforeDefaults + 1);
    EXPECT_EQ(editor->doc.state.templateOptions.count("topdown"), 0u);
    EXPECT_EQ(editor->doc.state.templateOptions["platformer"]["MAPPER"], 4);
}

// The shipped Platformer's options for smooth up / down scrolling show in the window, and the
// label the build's note sends the user to is one of them.
TEST_F(GameWindows, ShippedPlatformerShowsTheSmoothScrollingOptionsTheNotesName) {
    if (!startLogged()) return;
    std::error_code ec;
    fs::copy_file(fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "templates" / "platformer" / "template.ini",
                  fs::path(dir) / "templates" / "platformer" / "template.ini", fs::copy_options::overwrite_existing, ec);
    ASSERT_FALSE(ec) << ec.message();
    editor->gameTemplates(true);
    editor->doc.state.templateId = "platformer";
    editor->game.showGameOptions = true;
    frames(3);

    fixtures::GameInput smooth = fixtures::smoothGame(0);
    smooth.doc.huds.resize(1);
    std::string pointed;
    for (const std::string& n : smooth.make().notes)
        if (n.find("(Game Options: ") != std::string::npos)
            pointed = n.substr(n.find("(Game Options: ") + 15, n.find(')') - n.find("(Game Options: ") - 15);
    ASSERT_EQ(pointed, "HUD with smooth scrolling");

    const std::string drawn = drawnText("GameOptions");
    auto noSpaces = [](std::string t) {
        t.erase(std::remove(t.begin(), t.end(), ' '), t.end());
        return t;
    };
    for (const char* shown : {"Scrolling", "Upanddown", "Each row a level"})
        EXPECT_NE(drawn.find(noSpaces(shown)), std::string::npos) << shown << " in " << drawn;
    EXPECT_NE(drawn.find(noSpaces(pointed)), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("None"), std::string::npos) << drawn;
    EXPECT_TRUE(saveWindowShot("GameOptions", "game_options_platformer.png"));

    bool listed = false;
    for (const nes::GameTemplate& t : editor->gameTemplates(false))
        for (const nes::TemplateOption& o : t.options)
            if (t.folder == "platformer" && o.id == "SMOOTH_HUD") {
                listed = o.label == pointed && o.type == 2 && o.group == "Scrolling";
                EXPECT_EQ(o.items.size(), 3u);
            }
    EXPECT_TRUE(listed);
}

TEST_F(GameWindows, MusicDialogCancelledLeavesNoStep) {
    if (!startLogged()) return;
    editor->game.showMusicFiles = true;
    frames(3);
    ImGuiWindow* w = window("MusicFiles");
    ASSERT_NE(w, nullptr);
    EXPECT_NE(drawnText("MusicFiles").find("(none)"), std::string::npos);
    const ImGuiID browse = idIn(idIn(w->ID, "m"), "Browse...");
    // "Browse..." stands between the path field (ending 7.5 font sizes short of the right edge)
    // and the trash button.
    ASSERT_TRUE(hover(w, browse, false, w->Pos.x + w->Size.x - 5.0f * ImGui::GetFontSize()));
    const size_t steps = editor->doc.undoStack.size();
    clickHere();
    frames(1);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Music");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_STREQ(asked[0].filters[0].name, "FamiStudio export (ca65)");
    EXPECT_STREQ(asked[0].filters[0].extensions, "s,asm");
    // No file of the project's own and no folder used yet: the user's documents folder or home.
    EXPECT_EQ(asked[0].defaultFolder, platform::documentsFolder());
    EXPECT_EQ(editor->doc.undoStack.size(), steps);
    EXPECT_TRUE(editor->doc.state.musicFile.empty());
    EXPECT_TRUE(saveWindowShot("MusicFiles", "music_files.png"));
}

// A music export without the FamiStudio sound engine beside it: one line under the path says
// music is off, and it goes as soon as the engine's source is there.
TEST_F(GameWindows, MusicFilesSaysWhenTheSoundEngineIsMissing) {
    if (!startLogged()) return;
    TempDir music;
    ASSERT_TRUE(music.ok());
    std::ofstream(music / "song.s") << "music_data:\n";
    editor->game.showMusicFiles = true;
    frames(3);
    EXPECT_EQ(drawnText("MusicFiles").find("Musicisoff"), std::string::npos);  // no music picked
    editor->doc.state.musicFile = music / "song.s";
    frames(2);
    EXPECT_NE(drawnText("MusicFiles").find("Musicisoff:putfamistudio_ca65.s"), std::string::npos);
    std::ofstream(music / "famistudio_ca65.s") << "; the engine\n";
    frames(2);
    EXPECT_EQ(drawnText("MusicFiles").find("Musicisoff"), std::string::npos);
}

}  // namespace

namespace {

TEST_F(GameWindows, BuildAndRunWithTheRealToolsEndsOnBuilt) {
    if (!startLogged()) return;
    ASSERT_EQ(std::system("ca65 --version >/dev/null 2>&1 && ld65 --version >/dev/null 2>&1"), 0)
        << "cc65 is not installed (scripts/setup.sh installs it)";
    installShippedGameType(dir, "platformer");
    editor->game.templateTime = -100.0;  // rescan on the next look
    editor->doc.projectPath = (fs::path(dir) / "hero.pxp").string();
    const fs::path emulator = fs::path(dir) / "emu" / "Mesen";
    putText(emulator, "#!/bin/sh\necho \"$PWD|$1\" > started.txt\n");
    ::chmod(emulator.c_str(), 0755);
    editor->mesenPath = emulator.string();
    key(ImGuiKey_F6);
    framesUntilBuilt();
    EXPECT_EQ(editor->statusText.rfind("Built hero.nes (", 0), 0u) << editor->statusText << editor->errorText;
    // The emulator writes it and ends.
    waitUntil([&] { return fs::exists(fs::path(dir) / "emu" / "started.txt"); }, editor->game.emulatorProcess);
    EXPECT_EQ(readAll(fs::path(dir) / "emu" / "started.txt"),
              (fs::path(dir) / "emu").string() + "|" + (fs::path(dir) / "hero_game" / "hero.nes").string() + "\n");
}

// The Settings window and the Game menu name the emulator, and the Settings window checks its
// paths, every frame they are open, without searching PATH or asking the disk every frame: an
// emulator or cc65 tools installed while the window is open are found a second later, and another
// PATH is searched at once.
TEST_F(GameWindows, SettingsWindowFindsProgramsInstalledWhileItIsOpen) {
    const fs::path bin = fs::path(dir) / "bin", other = fs::path(dir) / "other", cc65 = fs::path(dir) / "cc65";
    for (const fs::path& p : {bin, other, cc65}) fs::create_directories(p);
    const char* pathVar = std::getenv("PATH");
    const std::string savedPath = pathVar ? pathVar : "";
    ::setenv("PATH", bin.c_str(), 1);
    editor->game.emulatorFallback = (fs::path(dir) / "no games").string();
    editor->mesenPath.clear();
    editor->cc65Path = cc65.string();
    editor->showSettings = true;
    driveClock();
    frames(3);
    const auto toolWarning = [&] { return editor->settingsWin.seen[cc65.string()].toolWarning; };
    EXPECT_EQ(editor->game.emulatorFound, "");
    EXPECT_EQ(toolWarning(), "That folder doesn't have ca65 or ld65.");
    const auto install = [](const fs::path& file) {
        putText(file, "#!/bin/sh\n");
        ::chmod(file.c_str(), 0755);
        return file.string();
    };
    const std::string fceux = install(bin / "fceux");
    install(cc65 / "ca65");
    install(cc65 / "ld65");
    // A machine that stalls for a second between frames changes nothing: the window counts
    // by the frame clock, which the test drives.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    frames(2);
    EXPECT_EQ(editor->game.emulatorFound, "");  // not looked for again within the second
    EXPECT_EQ(toolWarning(), "That folder doesn't have ca65 or ld65.");
    advanceClock(1.0);
    frames(1);
    EXPECT_EQ(editor->game.emulatorFound, fceux);
    EXPECT_EQ(toolWarning(), "");
    const std::string otherFceux = install(other / "fceux");
    ::setenv("PATH", other.c_str(), 1);
    frames(1);
    EXPECT_EQ(editor->game.emulatorFound, otherFceux);
    ::setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
