// The look-and-input windows in the real editor: capturing keys in the Keyboard Shortcuts window
// (free chord, clash with Swap, shortcut file round trip), the Themes menu and the Theme Settings
// window, the theme fallback, and the before-frame theme and icon steps.
#include <cmath>
#include <cstring>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "ui/coloredit.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"
#include "ui/themes.h"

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

    // Moves the mouse from `from` to `to` in small steps, one frame each, until the item with this
    // id is under it. Finding items by what the mouse hovers keeps the test free of layout sums.
    bool hoverAlong(ImGuiID id, ImVec2 from, ImVec2 to, float step = 4.0f) {
        const float len = std::max(std::fabs(to.x - from.x), std::fabs(to.y - from.y));
        const int n = std::max(1, (int)(len / step));
        for (int i = 0; i <= n; ++i) {
            mouseTo(from.x + (to.x - from.x) * i / n, from.y + (to.y - from.y) * i / n);
            if (g().HoveredId == id) return true;
        }
        return false;
    }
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
    EXPECT_EQ(editor->errorText, "Could not read " + dir + "/missing.pxkeys.");
    EXPECT_EQ(keys::label("file.new", true), "Ctrl+N / Alt+N");
}

TEST_F(LookWindows, ThemesMenuSwitchesTheLiveColoursAndOpensThemeSettings) {
    frames(2);
    // The constructor's pending theme is applied before the first frame.
    EXPECT_EQ(editor->themeName, "Grey");
    EXPECT_TRUE(editor->pendingTheme.empty());
    EXPECT_TRUE(sameColor(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], builtinColor("Grey", ImGuiCol_WindowBg)));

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
    EXPECT_TRUE(sameColor(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], builtinColor("NES Blue", ImGuiCol_WindowBg)));
    EXPECT_FALSE(sameColor(builtinColor("NES Blue", ImGuiCol_WindowBg), builtinColor("Grey", ImGuiCol_WindowBg)));

    themes = openThemesMenu();
    ASSERT_NE(themes, nullptr);
    // Saved themes sit in an id scope of their own, apart from a built-in of the same name.
    ASSERT_TRUE(clickAlong(ImHashStr("Mine", 0, ImHashStr("saved", 0, themes->ID)), ImVec2(themes->Pos.x + 24, themes->Pos.y + 2),
                           ImVec2(themes->Pos.x + 24, themes->Pos.y + themes->Size.y - 2)));
    frames(1);
    EXPECT_EQ(editor->themeName, "Mine");
    EXPECT_TRUE(sameColor(ImGui::GetStyle().Colors[ImGuiCol_WindowBg], mine.colors[ImGuiCol_WindowBg]));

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

    // A saved theme can be deleted; Grey takes over.
    ASSERT_TRUE(clickAlong(ImHashStr("Delete", 0, w->ID), ImVec2(w->Pos.x + 2, rowY), ImVec2(w->Pos.x + w->Size.x - 2, rowY)));
    frames(1);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_EQ(editor->statusText, "Theme \"My theme\" deleted.");
    EXPECT_EQ(editor->themeName, "Grey");
}

TEST_F(LookWindows, ScreenEyedropperFollowsTheDisplayAcrossARestart) {
    restart();  // GLFW closes its X display and opens a new one
    ASSERT_TRUE(ui::screenAccessAvailable());
    ui::eyedropperStart(1);
    frames(1);  // the frame's eyedropper step grabs the screen under the pointer
    EXPECT_TRUE(ui::eyedropperActive());
    EXPECT_EQ(ui::eyedropper().hover[3], 1.0f);
    ui::eyedropperCancel();
}
