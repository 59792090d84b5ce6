// The look-and-input windows in the real editor: capturing keys in the Keyboard Shortcuts window
// (free chord, clash with Swap, shortcut file round trip), the Themes menu and the Theme Settings
// window, the theme fallback, and the before-frame theme and icon steps.
#include <cmath>
#include <cstring>

#include <cstdlib>
#include <functional>
#include <thread>

#include "app/dialogs.h"
#include "nes/image.h"
#include "gui_fixture.h"
#include "ui/coloredit.h"
#include "ui/icons.h"
#include "ui/look_io.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"
#include "ui/themes.h"

// Last: the X headers define short macros (None, Bool, Status) that clash with names above.
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace {

bool sameColor(const ImVec4& a, const ImVec4& b) {
    return std::fabs(a.x - b.x) < 1e-4f && std::fabs(a.y - b.y) < 1e-4f && std::fabs(a.z - b.z) < 1e-4f &&
           std::fabs(a.w - b.w) < 1e-4f;
}

ImVec4 builtinColor(const char* theme, int col) {
    for (const ui::Theme& t : ui::builtinThemes())
        if (t.name == theme) return t.colors[col];
    ADD_FAILURE() << "no built-in theme " << theme;
    return ImVec4();
}

const ui::Theme& builtin(const char* theme) {
    static const std::vector<ui::Theme> all = ui::builtinThemes();
    for (const ui::Theme& t : all)
        if (t.name == theme) return t;
    ADD_FAILURE() << "no built-in theme " << theme;
    return all[0];
}

// Every colour the panels draw with: the GUI style's, the program's own and the disabled opacity.
void expectLiveTheme(const ui::Theme& t) {
    const ImGuiStyle& st = ImGui::GetStyle();
    for (int i = 0; i < ImGuiCol_COUNT; ++i)
        EXPECT_TRUE(sameColor(st.Colors[i], t.colors[i])) << t.name << ": " << ImGui::GetStyleColorName(i);
    for (int k = 0; k < ui::kCustomCount; ++k)
        EXPECT_EQ(*ui::customColor(k), t.custom[k]) << t.name << ": " << ui::customColorName(k);
    EXPECT_FLOAT_EQ(st.DisabledAlpha, t.disabledAlpha);
}

bool haveCommand(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0; }
bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

// Runs its command when the test leaves, passed or failed: a key or button left down on the
// display would reach every test that runs after.
struct Finally {
    std::function<void()> fn;
    ~Finally() { fn(); }
};

}  // namespace

class LookWindows : public GuiFixture {
protected:
    // Chords are process-wide: every test starts and ends with the defaults.
    void SetUp() override {
        keys::resetAll();
        GuiFixture::SetUp();
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
        keys::resetAll();
    }

    static ImGuiContext& g() { return *ImGui::GetCurrentContext(); }

    // Clicks the item with this id once the mouse, moved along the line, hovers it. Finding items
    // by what the mouse hovers keeps the test free of layout sums.
    bool clickAlong(ImGuiID id, ImVec2 from, ImVec2 to) {
        if (!hoverAlong(id, from, to)) return false;
        mouseButton(true);
        mouseButton(false);
        return true;
    }
    // Down a menu or popup window, a little in from its left edge.
    bool clickInColumn(ImGuiWindow* w, const char* label, float inset = 24.0f) {
        const ImGuiID id = ImHashStr(label, 0, w->ID);
        return clickAlong(id, ImVec2(w->Pos.x + inset, w->Pos.y + 2), ImVec2(w->Pos.x + inset, w->Pos.y + w->Size.y - 2));
    }
    // A button on the same row as `first`, the row's first button.
    bool clickInRow(ImGuiWindow* w, const char* first, const char* label) {
        const float x = w->Pos.x + 16.0f;
        if (!hoverAlong(ImHashStr(first, 0, w->ID), ImVec2(x, w->Pos.y + 2), ImVec2(x, w->Pos.y + w->Size.y - 2))) return false;
        const float y = ImGui::GetIO().MousePos.y;
        return clickAlong(ImHashStr(label, 0, w->ID), ImVec2(x, y), ImVec2(w->Pos.x + w->Size.x - 2, y));
    }
    ImGuiWindow* openMenu(int level) { return g().OpenPopupStack.Size > level ? g().OpenPopupStack[level].Window : nullptr; }

    // Workspaces > Themes, leaving the Themes submenu open; returns its window.
    ImGuiWindow* openThemesMenu() {
        ImGuiWindow* bar = window("##MainMenuBar");
        if (!bar) return nullptr;
        const ImGuiID ws = ImHashStr("Workspaces", 0, ImHashStr("##menubar", 0, bar->ID));
        const float y = bar->Pos.y + bar->Size.y * 0.5f;
        if (!clickAlong(ws, ImVec2(bar->Pos.x + 2, y), ImVec2(bar->Pos.x + 900, y))) return nullptr;
        ImGuiWindow* menu = openMenu(0);
        if (!menu) return nullptr;
        if (!hoverAlong(ImHashStr("Themes", 0, menu->ID), ImVec2(menu->Pos.x + 24, menu->Pos.y + 2),
                        ImVec2(menu->Pos.x + 24, menu->Pos.y + menu->Size.y - 2)))
            return nullptr;
        frames(1);
        return openMenu(1);
    }

    // A child window by its parent's identity and the child's own name.
    static ImGuiWindow* childOf(const std::string& parentId, const char* childName) {
        ImGuiWindow* parent = window(parentId);
        for (ImGuiWindow* w : g().Windows)
            if (w->ParentWindow == parent && std::strstr(w->Name, childName)) return w;
        return nullptr;
    }

    // The screenshot of the last frame, read back from the file the fixture wrote.
    bool shot(const std::string& name, int& w, int& h, std::vector<uint32_t>& px) {
        screenshot(name);
        const char* out = std::getenv("PIXAROON_SHOTS");
        std::string error;
        nes::Image image;
        if (!nes::loadImageFile((std::filesystem::path(out ? out : dir) / (name + ".png")).string(), image, error))
            return false;
        w = image.width;
        h = image.height;
        px = std::move(image.pixels);
        return true;
    }

    // ---- Keyboard Shortcuts window.
    ImGuiWindow* keyEditor() { return window("KeyEditor"); }
    // The first or second key button of an action's row in the key table.
    bool clickSlot(const char* action, int slot) {
        ImGuiWindow* w = keyEditor();
        if (!w) return false;
        const ImGuiID tableId = ImHashStr("##keys", 0, w->ID);
        ImGuiTable* table = ImGui::TableFindByID(tableId);
        if (!table) return false;
        const int row = keys::indexOf(action);
        ImGuiID id = ImHashData(&row, sizeof row, tableId);
        id = ImHashData(&slot, sizeof slot, id);
        id = ImHashStr("###slot", 0, id);
        const ImGuiTableColumn& col = table->Columns[1 + slot];
        const float x = (col.MinX + col.MaxX) * 0.5f;
        return clickAlong(id, ImVec2(x, table->OuterRect.Min.y + 2), ImVec2(x, table->OuterRect.Max.y - 2));
    }
    bool capturePopupOpen() {
        ImGuiWindow* w = keyEditor();
        return w && g().OpenPopupStack.Size > 0 && g().OpenPopupStack.back().PopupId == ImHashStr("Press a key", 0, w->ID);
    }
    static keys::ChordPair chords(const char* action) { return keys::current()[keys::indexOf(action)]; }

    // A button on the toolbar row of the key editor.
    bool clickToolbar(const char* label) {
        ImGuiWindow* w = keyEditor();
        const float y = w->Pos.y + w->TitleBarHeight() + ImGui::GetStyle().WindowPadding.y + ImGui::GetFrameHeight() * 0.5f;
        return clickAlong(ImHashStr(label, 0, w->ID), ImVec2(w->Pos.x + 2, y), ImVec2(w->Pos.x + w->Size.x - 2, y));
    }
};

TEST_F(LookWindows, KeyEditorCapturesChordsAndSwapsOnAClash) {
    editor->showKeyEditor = true;
    std::strcpy(editor->look.keySearch, "ctrl");  // keeps the rows we click near the top
    frames(3);
    ASSERT_TRUE(shown("KeyEditor"));

    // A chord Undo holds: the capture turns into the clash choice.
    ASSERT_TRUE(clickSlot("file.save", 0));
    EXPECT_EQ(editor->look.keyCaptureAction, keys::indexOf("file.save"));
    frames(1);
    ASSERT_TRUE(capturePopupOpen());
    chord(ImGuiMod_Ctrl | ImGuiKey_Z);
    EXPECT_EQ(editor->look.keyConflictAction, keys::indexOf("edit.undo"));
    EXPECT_EQ(editor->look.keyConflictSlot, 0);
    EXPECT_EQ(keys::label("file.save", false), "Ctrl+S");  // nothing changes before the choice
    frames(1);
    screenshot("key_clash");
    ASSERT_TRUE(clickInColumn(openMenu(g().OpenPopupStack.Size - 1), "Swap", 16.0f));
    frames(1);
    EXPECT_EQ(chords("file.save"), keys::ChordPair(ImGuiMod_Ctrl | ImGuiKey_Z, 0));
    EXPECT_EQ(chords("edit.undo"), keys::ChordPair(ImGuiMod_Ctrl | ImGuiKey_S, 0));
    EXPECT_EQ(keys::label("file.save", false), "Ctrl+Z");
    EXPECT_EQ(keys::label("edit.undo", false), "Ctrl+S");
    EXPECT_EQ(editor->look.keyCaptureAction, -1);
    EXPECT_FALSE(capturePopupOpen());

    // A free chord into the second slot; the menus' label text follows.
    ASSERT_TRUE(clickSlot("file.save", 1));
    frames(1);
    ASSERT_TRUE(capturePopupOpen());
    chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_K);
    EXPECT_FALSE(capturePopupOpen());
    EXPECT_EQ(keys::label("file.save", true), "Ctrl+Z / Ctrl+Shift+K");

    // Escape cancels, Backspace empties the slot.
    ASSERT_TRUE(clickSlot("file.save", 1));
    frames(1);
    chord(ImGuiKey_Escape);
    EXPECT_EQ(keys::label("file.save", true), "Ctrl+Z / Ctrl+Shift+K");
    ASSERT_TRUE(clickSlot("file.save", 1));
    frames(1);
    chord(ImGuiKey_Backspace);
    EXPECT_EQ(keys::label("file.save", true), "Ctrl+Z");
    EXPECT_EQ(editor->look.keyCaptureAction, -1);
}

TEST_F(LookWindows, KeyEditorReplaceTakesTheKeyFromTheOtherAction) {
    editor->showKeyEditor = true;
    std::strcpy(editor->look.keySearch, "ctrl");
    frames(3);
    ASSERT_TRUE(shown("KeyEditor"));
    // Undo's only key into Save All's first slot: Save All's Ctrl+S is dropped, not handed over.
    const keys::ChordPair redo = chords("edit.redo");
    ASSERT_NE(redo.second, 0);
    ASSERT_TRUE(clickSlot("file.save", 0));
    frames(1);
    ASSERT_TRUE(capturePopupOpen());
    chord(ImGuiMod_Ctrl | ImGuiKey_Z);
    ASSERT_EQ(editor->look.keyConflictAction, keys::indexOf("edit.undo"));
    frames(1);
    ASSERT_TRUE(clickInRow(openMenu(g().OpenPopupStack.Size - 1), "Swap", "Replace"));
    frames(1);
    EXPECT_EQ(chords("file.save"), keys::ChordPair(ImGuiMod_Ctrl | ImGuiKey_Z, 0));
    EXPECT_EQ(chords("edit.undo"), keys::ChordPair(0, 0));  // Undo lost its only key
    EXPECT_EQ(keys::label("edit.undo", true), "");
    EXPECT_EQ(editor->look.keyCaptureAction, -1);
    EXPECT_EQ(editor->look.keyConflictAction, -1);
    EXPECT_FALSE(capturePopupOpen());

    // Redo's second key into Save All's empty second slot (Swap is disabled there): Redo keeps
    // its first key.
    ASSERT_TRUE(clickSlot("file.save", 1));
    frames(1);
    ASSERT_TRUE(capturePopupOpen());
    chord((ImGuiKeyChord)redo.second);
    ASSERT_EQ(editor->look.keyConflictAction, keys::indexOf("edit.redo"));
    EXPECT_EQ(editor->look.keyConflictSlot, 1);
    frames(1);
    ASSERT_TRUE(clickInRow(openMenu(g().OpenPopupStack.Size - 1), "Swap", "Replace"));
    frames(1);
    EXPECT_EQ(chords("file.save"), keys::ChordPair(ImGuiMod_Ctrl | ImGuiKey_Z, redo.second));
    EXPECT_EQ(chords("edit.redo"), keys::ChordPair(redo.first, 0));
    EXPECT_FALSE(capturePopupOpen());
}

TEST_F(LookWindows, KeyEditorRowsScrolledToOrSearchedTakeClicksAndNameTheCurrentKeys) {
    editor->showKeyEditor = true;
    frames(3);
    ASSERT_TRUE(shown("KeyEditor"));
    struct Case {
        const char* search;
        const char* action;
        int slot;
    };
    // The last row, reached by scrolling the whole list; a row the search finds by its key.
    const Case cases[] = {{"", keys::actions().back().id, 1}, {"SPACE", "sprite.play", 0}};
    for (const Case& c : cases) {
        std::strcpy(editor->look.keySearch, c.search);
        frames(2);
        if (!*c.search) ASSERT_TRUE(wheelToEnd(tableWindow("KeyEditor", "##keys")));
        ASSERT_TRUE(clickSlot(c.action, c.slot)) << c.action;
        EXPECT_EQ(editor->look.keyCaptureAction, keys::indexOf(c.action));
        EXPECT_EQ(editor->look.keyCaptureSlot, c.slot);
        frames(1);
        ASSERT_TRUE(capturePopupOpen());
        chord(ImGuiKey_Escape);
        EXPECT_FALSE(capturePopupOpen());
    }
    // The buttons name the keys of this frame, also after a change made elsewhere.
    keys::current()[(size_t)keys::indexOf("sprite.play")].second = ImGuiKey_F7;
    frames(1);
    EXPECT_NE(drawnText(tableWindow("KeyEditor", "##keys")).find("SpaceF7"), std::string::npos);
}

TEST_F(LookWindows, ShortcutListShowsItsLastRowsAndFollowsAChangedKey) {
    editor->showShortcutList = true;
    frames(3);
    ASSERT_TRUE(shown("ShortcutList"));
    ImGuiWindow* table = tableWindow("ShortcutList", "##keyref");
    ASSERT_TRUE(wheelToEnd(table));
    const std::string text = drawnText(table);
    EXPECT_NE(text.find(withoutSpaces("Drag files onto window")), std::string::npos) << text;
    EXPECT_NE(text.find(withoutSpaces("SpacePlay / stop")), std::string::npos) << text;
    // The rows are kept between frames: a new key shows at once.
    keys::current()[(size_t)keys::indexOf("sprite.play")].second = ImGuiKey_P;
    frames(1);
    EXPECT_NE(drawnText(table).find(withoutSpaces("Space / PPlay / stop")), std::string::npos);
}

TEST_F(LookWindows, ShortcutFileExportsAndImportsBack) {
    editor->showKeyEditor = true;
    frames(3);
    const std::string path = dir + "/mine";  // no extension: ".pxkeys" is added
    dialogs::setResponderForTests([&](const dialogs::Request& r) {
        return std::vector<std::string>{r.kind == dialogs::Kind::Save ? path : path + ".pxkeys"};
    });
    keys::current()[keys::indexOf("file.new")].second = ImGuiMod_Alt | ImGuiKey_N;
    ASSERT_TRUE(clickToolbar(ICON_EXPORT_IMAGE "  Export..."));
    EXPECT_EQ(editor->statusText, "Exported shortcuts to " + path + ".pxkeys");
    const std::string text = readText("mine.pxkeys");
    EXPECT_EQ(text.rfind("; Pixaroon keyboard shortcuts: action=key|second key\nfile.new=Ctrl+N|Alt+N\n", 0), 0u);

    keys::resetAll();
    ASSERT_TRUE(clickToolbar(ICON_OPEN "  Import..."));
    EXPECT_EQ(editor->statusText, "Imported " + std::to_string(keys::actions().size()) + " shortcuts.");
    EXPECT_EQ(keys::label("file.new", true), "Ctrl+N / Alt+N");

    // An unreadable file changes nothing and says so in the error popup.
    dialogs::setResponderForTests([&](const dialogs::Request&) { return std::vector<std::string>{dir + "/missing.pxkeys"}; });
    ASSERT_TRUE(clickToolbar(ICON_OPEN "  Import..."));
    EXPECT_EQ(editor->errorText, "Could not read " + dir + "/missing.pxkeys: No such file or directory");
    EXPECT_EQ(keys::label("file.new", true), "Ctrl+N / Alt+N");
}

TEST_F(LookWindows, ThemesMenuSwitchesTheLiveColoursAndOpensThemeSettings) {
    frames(2);
    // The constructor's pending theme is applied before the first frame.
    EXPECT_EQ(editor->themeName, "Grey");
    EXPECT_TRUE(editor->pendingTheme.empty());
    expectLiveTheme(builtin("Grey"));

    // A saved theme whose own name line says otherwise is listed and chosen under its file name.
    ui::Theme mine = ui::builtinThemes()[2];  // Light's colours
    mine.name = "Other";
    std::error_code ec;
    std::filesystem::create_directories(editor->themeDir(), ec);
    std::string error;
    ASSERT_TRUE(ui::saveThemeFile(editor->themeDir() + "/Mine.pxtheme", mine, error)) << error;

    ImGuiWindow* themes = openThemesMenu();
    ASSERT_NE(themes, nullptr);
    ASSERT_TRUE(clickInColumn(themes, "NES Blue"));
    frames(1);
    EXPECT_EQ(editor->themeName, "NES Blue");
    expectLiveTheme(builtin("NES Blue"));
    // The switch is visible: the two themes differ in the colours the panels use most.
    EXPECT_FALSE(sameColor(builtinColor("NES Blue", ImGuiCol_WindowBg), builtinColor("Grey", ImGuiCol_WindowBg)));
    EXPECT_NE(builtin("NES Blue").custom, builtin("Grey").custom);
    EXPECT_EQ(ui::kAccent, builtin("NES Blue").custom[0]);

    themes = openThemesMenu();
    ASSERT_NE(themes, nullptr);
    // Saved themes sit in an id scope of their own, apart from a built-in of the same name.
    ASSERT_TRUE(clickAlong(ImHashStr("Mine", 0, ImHashStr("saved", 0, themes->ID)), ImVec2(themes->Pos.x + 24, themes->Pos.y + 2),
                           ImVec2(themes->Pos.x + 24, themes->Pos.y + themes->Size.y - 2)));
    frames(1);
    EXPECT_EQ(editor->themeName, "Mine");
    ui::Theme mineSaved;  // as the file holds it (colours at the file's precision)
    ASSERT_TRUE(ui::loadThemeFile(editor->themeDir() + "/Mine.pxtheme", mineSaved, error)) << error;
    expectLiveTheme(mineSaved);

    themes = openThemesMenu();
    ASSERT_NE(themes, nullptr);
    ASSERT_TRUE(clickInColumn(themes, "Theme Settings..."));
    frames(2);
    EXPECT_TRUE(editor->showThemeSettings);
    EXPECT_TRUE(shown("ThemeSettings"));
    screenshot("theme_settings");

    // An edit marks the theme dirty; a pending name equal to the current theme then re-applies it.
    ImGui::GetStyle().Colors[ImGuiCol_WindowBg] = ImVec4(1, 0, 0, 1);
    editor->themeDirty = true;
    editor->pendingTheme = "Mine";
    frames(1);
    EXPECT_FALSE(editor->themeDirty);
    EXPECT_TRUE(sameColor(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], mine.colors[ImGuiCol_WindowBg]));
}

TEST_F(LookWindows, UnknownThemeFallsBackToGrey) {
    frames(1);
    ASSERT_TRUE(editor->setTheme("Light"));
    editor->themeDirty = true;
    EXPECT_TRUE(editor->setTheme("X"));
    EXPECT_EQ(editor->statusText, "Theme \"X\" not found; using Grey.");
    EXPECT_EQ(editor->themeName, "Grey");
    EXPECT_FALSE(editor->themeDirty);
    EXPECT_TRUE(sameColor(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], builtinColor("Grey", ImGuiCol_WindowBg)));
    // Names match case-sensitively: "dark" is no built-in.
    editor->setTheme("dark");
    EXPECT_EQ(editor->statusText, "Theme \"dark\" not found; using Grey.");
    // A remembered theme that no longer exists, before the next frame.
    editor->setTheme("Dark");
    editor->pendingTheme = "Gone";
    frames(1);
    EXPECT_EQ(editor->themeName, "Grey");
    EXPECT_EQ(editor->statusText, "Theme \"Gone\" not found; using Grey.");
}

TEST_F(LookWindows, ReloadIconsRebuildsTheFontsBeforeTheFrame) {
    frames(1);
    EXPECT_TRUE(app.iconFont);
    editor->reloadIcons = true;
    frames(1);
    EXPECT_FALSE(editor->reloadIcons);
    EXPECT_EQ(editor->statusText, "No replaced icons: using the built-in icons.");
    EXPECT_NE(ImGui::GetIO().Fonts->TexID, (ImTextureID)0);
    // The icon glyphs survive the rebuild.
    EXPECT_NE(ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback((ImWchar)0xE14D), nullptr);
}

TEST_F(LookWindows, SaveAsThenDeleteInThemeSettings) {
    editor->showThemeSettings = true;
    frames(3);
    ImGuiWindow* w = window("ThemeSettings");
    ASSERT_TRUE(w && shown("ThemeSettings"));
    ASSERT_EQ(editor->themeName, "Grey");
    const ImGuiStyle& st = ImGui::GetStyle();
    // "Save As..." stands second on the button row, after the (disabled) Save.
    const float x = w->Pos.x + st.WindowPadding.x + ImGui::CalcTextSize(ICON_SAVE "  Save").x + 2 * st.FramePadding.x +
                    st.ItemSpacing.x + 12.0f;
    ASSERT_TRUE(clickAlong(ImHashStr("Save As...", 0, w->ID), ImVec2(x, w->Pos.y + 2), ImVec2(x, w->Pos.y + 200)));
    const float rowY = ImGui::GetIO().MousePos.y;
    frames(1);
    EXPECT_STREQ(editor->look.themeNameBuf, "Grey (mine)");  // a built-in's name is offered with " (mine)"
    // The field has the focus with its text selected: typing replaces it. Blanks around are trimmed.
    ImGui::GetIO().AddInputCharactersUTF8("  My theme ");
    frames(1);
    key(ImGuiKey_Enter);
    frames(1);
    EXPECT_EQ(editor->themeName, "My theme");
    EXPECT_EQ(editor->statusText, "Theme \"My theme\" saved.");
    const std::string file = editor->themeDir() + "/My theme.pxtheme";
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(editor->look.themeFiles, std::vector<std::string>{"My theme"});  // listed at once

    // A saved theme can be deleted; Grey takes over.
    ASSERT_TRUE(clickAlong(ImHashStr("Delete", 0, w->ID), ImVec2(w->Pos.x + 2, rowY), ImVec2(w->Pos.x + w->Size.x - 2, rowY)));
    frames(1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(editor->statusText, "Theme \"My theme\" deleted.");
    EXPECT_EQ(editor->themeName, "Grey");
}

// The window lists the themes folder again a second after the last listing, not every frame: a
// theme file copied in from outside shows up, one removed outside goes.
TEST_F(LookWindows, ThemeSettingsFollowsThemeFilesChangedOutside) {
    driveClock();
    editor->showThemeSettings = true;
    frames(2);
    EXPECT_TRUE(editor->look.themeFiles.empty());
    ui::Theme t = builtin("Light");
    t.name = "Outside";
    std::string error;
    std::filesystem::create_directories(editor->themeDir());
    const std::string file = editor->themeDir() + "/Outside.pxtheme";
    ASSERT_TRUE(ui::saveThemeFile(file, t, error)) << error;
    advanceClock(1.0);
    frames(1);
    EXPECT_EQ(editor->look.themeFiles, std::vector<std::string>{"Outside"});
    std::filesystem::remove(file);
    advanceClock(1.0);
    frames(1);
    EXPECT_TRUE(editor->look.themeFiles.empty());
}

// An imported theme is stored under the name that passed the name rule, the one the layout file
// remembers: after a restart it is found again.
TEST_F(LookWindows, ImportedThemeIsStoredUnderItsTrimmedName) {
    ui::Theme t = builtin("Light");
    t.name = "\tMine";
    std::string error;
    const std::string file = dir + "/shared.pxtheme";
    ASSERT_TRUE(ui::saveThemeFile(file, t, error)) << error;
    dialogs::setResponderForTests([&](const dialogs::Request&) { return std::vector<std::string>{file}; });
    editor->showThemeSettings = true;
    frames(3);
    ImGuiWindow* w = window("ThemeSettings");
    ASSERT_TRUE(w && shown("ThemeSettings"));
    ASSERT_TRUE(clickInRow(w, ICON_EXPORT_IMAGE "  Export...", ICON_OPEN "  Import..."));
    frames(1);
    EXPECT_EQ(editor->themeName, "Mine");
    EXPECT_EQ(editor->statusText, "Imported theme \"Mine\".");
    EXPECT_TRUE(std::filesystem::exists(editor->themeDir() + "/Mine.pxtheme"));
    ASSERT_NO_FATAL_FAILURE(restart());
    frames(2);
    EXPECT_EQ(editor->themeName, "Mine");
    EXPECT_EQ(ui::kAccent, t.custom[0]);
}

TEST_F(LookWindows, DeleteKeepsAThemeWhoseFileCannotBeRemoved) {
    std::error_code ec;
    std::filesystem::create_directories(editor->themeDir(), ec);
    const std::string path = editor->themeDir() + "/Stuck.pxtheme";
    std::string error;
    ASSERT_TRUE(ui::saveThemeFile(path, ui::builtinThemes()[3], error)) << error;
    frames(1);
    ASSERT_TRUE(editor->setTheme("Stuck"));
    ASSERT_EQ(editor->themeName, "Stuck");
    // The file is now a folder that is not empty: no removal succeeds, whatever the user's rights.
    std::filesystem::remove(path, ec);
    std::filesystem::create_directories(path + "/inside", ec);
    editor->statusText.clear();

    editor->showThemeSettings = true;
    frames(3);
    ImGuiWindow* w = window("ThemeSettings");
    ASSERT_TRUE(w && shown("ThemeSettings"));
    const ImGuiStyle& st = ImGui::GetStyle();
    const float fh = ImGui::GetFrameHeight();
    const float rowY = w->Pos.y + w->TitleBarHeight() + st.WindowPadding.y + fh + st.ItemSpacing.y + fh * 0.5f;
    ASSERT_TRUE(clickAlong(ImHashStr("Delete", 0, w->ID), ImVec2(w->Pos.x + 2, rowY), ImVec2(w->Pos.x + w->Size.x - 2, rowY)));
    frames(1);
    EXPECT_EQ(editor->errorText.rfind("Could not delete " + path, 0), 0u) << editor->errorText;
    EXPECT_EQ(editor->themeName, "Stuck");  // still listed, still current
    EXPECT_EQ(editor->statusText.find("deleted"), std::string::npos) << editor->statusText;
    EXPECT_TRUE(std::filesystem::exists(path + "/inside"));
}

TEST_F(LookWindows, EyedropperPicksTheRootWindowColourIntoTheWidget) {
    ASSERT_TRUE(haveCommand("xsetroot") && haveCommand("xdotool"))
        << "xsetroot or xdotool is not installed (scripts/setup.sh installs them)";
    // It paints the root window and moves the pointer: only on the private server of the test run.
    if (!std::getenv("PIXAROON_PRIVATE_DISPLAY")) GTEST_SKIP() << "needs the private X server of scripts/test.sh";
    ASSERT_TRUE(ui::screenAccessAvailable());
    Display* d = glfwGetX11Display();
    ASSERT_NE(d, nullptr);
    // A point on the bare root: a corner away from the program's window (hidden here, but the
    // test should not depend on it) and from everything else mapped on the display.
    XWindowAttributes rootAttr;
    ASSERT_TRUE(XGetWindowAttributes(d, DefaultRootWindow(d), &rootAttr));
    int wx = 0, wy = 0, ww = 0, wh = 0;
    glfwGetWindowPos(app.window, &wx, &wy);
    glfwGetWindowSize(app.window, &ww, &wh);
    int px = -1, py = -1;
    for (auto [cx, cy] : {std::pair{rootAttr.width - 40, rootAttr.height - 40}, {40, rootAttr.height - 40}, {rootAttr.width - 40, 40}}) {
        if (cx >= wx && cx < wx + ww && cy >= wy && cy < wy + wh) continue;
        px = cx;
        py = cy;
        break;
    }
    ASSERT_GE(px, 0);
    Finally release{[] { run("xdotool keyup Return mouseup 1 >/dev/null 2>&1"); }};
    ASSERT_TRUE(run("xsetroot -solid '#12ab34'"));
    ASSERT_TRUE(run("xdotool mousemove " + std::to_string(px) + " " + std::to_string(py)));
    Window rootRet = 0, child = 0;
    int rx = 0, ry = 0, cx = 0, cy = 0;
    unsigned int mask = 0;
    ASSERT_TRUE(XQueryPointer(d, DefaultRootWindow(d), &rootRet, &child, &rx, &ry, &cx, &cy, &mask));
    ASSERT_EQ(child, (Window)None) << "a window covers the point";
    EXPECT_EQ(rx, px);
    EXPECT_EQ(ry, py);

    // The Accent editor of Theme Settings, found through the filter.
    editor->showThemeSettings = true;
    std::strcpy(editor->look.themeFilter, "accent");
    frames(3);
    ImGuiWindow* colors = childOf("ThemeSettings", "##tcolors");
    ASSERT_NE(colors, nullptr);
    int accent = 0;
    while (accent < ui::kCustomCount && std::string(ui::customColorName(accent)) != "Accent") ++accent;
    ASSERT_LT(accent, ui::kCustomCount);
    const ImGuiID scope = ImHashStr("Accent", 0, ImHashData(&accent, sizeof accent, colors->ID));
    const uint32_t accentAlpha = ui::kAccent & IM_COL32_A_MASK;

    // Its swatch opens the picker; "Pick from screen" in there starts the eyedropper.
    auto startPick = [&]() {
        // The picker stays open after a pick, and its button starts the next one.
        if (g().OpenPopupStack.Size > 0) return clickInColumn(openMenu(g().OpenPopupStack.Size - 1), ICON_PICKER "  Pick from screen");
        const float x = colors->Pos.x + 6;
        if (!hoverAlong(ImHashStr("##X", 0, scope), ImVec2(x, colors->Pos.y + 2), ImVec2(x, colors->Pos.y + colors->Size.y - 2), 3.0f))
            return false;
        const float y = ImGui::GetIO().MousePos.y;
        if (!clickAlong(ImHashStr("##ColorButton", 0, scope), ImVec2(x, y), ImVec2(colors->Pos.x + colors->Size.x - 2, y)))
            return false;
        frames(1);
        ImGuiWindow* picker = openMenu(g().OpenPopupStack.Size - 1);
        return picker && clickInColumn(picker, ICON_PICKER "  Pick from screen");
    };
    ASSERT_TRUE(startPick());
    EXPECT_TRUE(ui::eyedropperActive());
    EXPECT_EQ(ui::eyedropper().id, ImHashStr("##eyedrop", 0, scope));
    frames(3);  // no button or key is down on the display: the pick arms
    EXPECT_TRUE(ui::eyedropper().armed);
    EXPECT_EQ(ui::colorHex(ui::eyedropper().hover, false), "#12AB34");
    EXPECT_NE(ui::kAccent & ~IM_COL32_A_MASK, IM_COL32(0x12, 0xab, 0x34, 0));

    // Enter picks the colour under the pointer; the widget takes it in the same frame.
    ASSERT_TRUE(run("xdotool keydown Return"));
    frames(2);
    ASSERT_TRUE(run("xdotool keyup Return"));
    frames(2);
    EXPECT_FALSE(ui::eyedropperActive());
    EXPECT_EQ(ui::kAccent, IM_COL32(0x12, 0xab, 0x34, 0) | accentAlpha);  // red, green and blue only
    EXPECT_TRUE(editor->themeDirty);

    // Again with a click of the left button on a new root colour.
    ASSERT_TRUE(run("xsetroot -solid '#c0ffee'"));
    ASSERT_TRUE(startPick());
    frames(3);
    EXPECT_EQ(ui::colorHex(ui::eyedropper().hover, false), "#C0FFEE");
    ASSERT_TRUE(run("xdotool mousedown 1"));
    frames(2);
    ASSERT_TRUE(run("xdotool mouseup 1"));
    frames(2);
    EXPECT_FALSE(ui::eyedropperActive());
    EXPECT_EQ(ui::kAccent, IM_COL32(0xc0, 0xff, 0xee, 0) | accentAlpha);
}

TEST_F(LookWindows, UserPictureReplacesAnIconAfterReloadIcons) {
    frames(2);
    ImGuiWindow* toolbar = window("Toolbar");
    ASSERT_TRUE(toolbar && shown("Toolbar"));
    // A colour no theme uses; a picture with colour keeps it (grey ones would take the text colour).
    const uint32_t mark = IM_COL32(250, 20, 200, 255);
    auto near = [](uint32_t a, uint32_t b) {
        for (int sh = 0; sh < 24; sh += 8)
            if (std::abs((int)((a >> sh) & 0xFF) - (int)((b >> sh) & 0xFF)) > 6) return false;
        return true;
    };
    struct Found {
        int count = 0;
        ImVec2 min{1e9f, 1e9f}, max{-1e9f, -1e9f};
    };
    auto find = [&](const std::string& name) {
        Found f;
        int w = 0, h = 0;
        std::vector<uint32_t> px;
        EXPECT_TRUE(shot(name, w, h, px));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (near(px[(size_t)y * w + x], mark)) {
                    ++f.count;
                    f.min = ImVec2(std::min(f.min.x, (float)x), std::min(f.min.y, (float)y));
                    f.max = ImVec2(std::max(f.max.x, (float)x), std::max(f.max.y, (float)y));
                }
        return f;
    };
    ASSERT_EQ(find("icons_builtin").count, 0);

    // The first button of the toolbar is New.
    const std::filesystem::path icons = std::filesystem::path(dir) / "icons";
    std::filesystem::create_directories(icons);
    std::string error;
    ASSERT_TRUE(ui::savePngFile((icons / "new.png").string(), 64, 64, std::vector<uint32_t>(64 * 64, mark), error)) << error;
    editor->reloadIcons = true;
    frames(3);
    EXPECT_EQ(editor->statusText, "Loaded 1 replaced icon.");
    const Found f = find("icons_replaced");
    const float fh = ImGui::GetFrameHeight();
    EXPECT_GE(f.count, 40);  // a solid square of the icon's size, not a stray pixel
    EXPECT_GE(f.min.x, toolbar->InnerRect.Min.x);
    EXPECT_GE(f.min.y, toolbar->InnerRect.Min.y);
    EXPECT_LE(f.max.x, toolbar->InnerRect.Max.x);
    EXPECT_LE(f.max.y, toolbar->InnerRect.Max.y);
    EXPECT_LE(f.max.x - f.min.x, fh);  // one icon, drawn once
    EXPECT_LE(f.max.y - f.min.y, fh);

    // Without the file the next reload brings the built-in icon back.
    std::filesystem::remove(icons / "new.png");
    editor->reloadIcons = true;
    frames(3);
    EXPECT_EQ(editor->statusText, "No replaced icons: using the built-in icons.");
    EXPECT_EQ(find("icons_back").count, 0);
}

// The filled-shape tools' icons are drawn by the program; a user picture replaces one, and the
// next Reload Icons shows the next picture the user made, not the first one again.
TEST_F(LookWindows, ADrawnToolIconShowsEachNewUserPictureAfterReloadIcons) {
    editor->tool = ToolRectFilled;  // its group's button now shows the drawn "rect_fill" icon
    const std::filesystem::path icons = std::filesystem::path(dir) / "icons";
    std::filesystem::create_directories(icons);
    for (uint32_t colour : {IM_COL32(250, 20, 200, 255), IM_COL32(20, 200, 250, 255)}) {
        const std::vector<uint32_t> picture(64 * 64, colour);
        std::string error;
        ASSERT_TRUE(ui::savePngFile((icons / "rect_fill.png").string(), 64, 64, picture, error)) << error;
        editor->reloadIcons = true;
        frames(3);
        EXPECT_EQ(editor->statusText, "Loaded 1 replaced icon.");
        EXPECT_TRUE(texturePixels(editor->toolsWin.drawnIconTextures[0]) == picture) << std::hex << colour;
    }
}

TEST_F(LookWindows, ScreenEyedropperFollowsTheDisplayAcrossARestart) {
    ASSERT_NO_FATAL_FAILURE(restart());  // GLFW closes its X display and opens a new one
    ASSERT_TRUE(ui::screenAccessAvailable());
    ui::eyedropperStart(1);
    frames(1);  // the frame's eyedropper step grabs the screen under the pointer
    EXPECT_TRUE(ui::eyedropperActive());
    EXPECT_EQ(ui::eyedropper().hover[3], 1.0f);
    ui::eyedropperCancel();
}
