// The theme screens: switching themes by name, the Themes submenu, the Theme Settings window and
// its "Similar colors" section.
//
// Themes change only colours and the disabled opacity, never sizes or fonts, so a switch may
// happen between widgets of a frame: everything drawn after it uses the new colours.
//
// Sections:
//   [Helpers]          theme names, folders, the colour groups
//   [Switching]        setTheme, themeDir, the Themes submenu
//   [Theme Settings]   the window, its buttons and the "Theme name" popup
//   [Similar colours]
#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "ui/field_label.h"
#include "ui/tooltip.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "app/settings.h"
#include "ui/coloredit.h"
#include "ui/icons.h"
#include "ui/look_io.h"
#include "ui/similar_colors.h"
#include "ui/theme.h"
#include "ui/themes.h"

namespace fs = std::filesystem;

// =============================================================================================
// [Helpers]

namespace {

// Shared by the export and import dialogs, so both offer the same extension that themeFile
// appends.
const std::vector<dialogs::Filter> kThemeFilter = {{"Pixaroon theme", "pxtheme"}};

// Compares exactly, case included: "grey" does not count as the built-in "Grey". The result
// decides which buttons of the settings window are enabled and which names its popup refuses.
bool isBuiltinName(const std::vector<ui::Theme>& builtins, const std::string& name) {
    for (const ui::Theme& t : builtins)
        if (t.name == name) return true;
    return false;
}

// Paths are kept as UTF-8 strings and turned into fs::path only through ui::fsPathU8. The
// extension is appended to the name rather than replaced, so "v1.2" gives "v1.2.pxtheme" and keeps
// its dot. The name is not checked here: it has to pass validWorkspaceName before it gets this
// far.
std::string themeFile(const std::string& dir, const std::string& name) {
    return ui::u8(ui::fsPathU8(dir) / ui::fsPathU8(name + ".pxtheme"));
}

// A longer text is cut to size - 1 bytes, and the buffer ends in a zero either way, as
// ImGui::InputText needs.
void copyName(char* buf, size_t size, const std::string& text) { std::snprintf(buf, size, "%s", text.c_str()); }

// Changes the ASCII letters A-Z only and leaves all other bytes alone, so UTF-8 sequences stay
// whole and the locale plays no part.
std::string lowered(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

// Case-sensitive, so callers lower both sides first. An empty needle is found in any text.
bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// The style colours by group; each colour joins the group holding the longest prefix of its name.
struct ColorGroup {
    // Also the ImGui ID of the group's header, so two groups must not share a title.
    const char* title;
    // Matched with their case against the names ImGui::GetStyleColorName returns.
    std::vector<const char*> prefixes;
};
// The order here is the order of the headers in the window. "Other" has no prefixes and must stay
// last, at index 12, because groupOfName falls back to that index. Adding a group means changing
// the 13 here and in the loops, and the 12 there.
const ColorGroup kGroups[13] = {
    {"Text", {"Text", "TextDisabled", "TextSelectedBg", "TextLink", "InputTextCursor"}},
    {"Windows and popups", {"WindowBg", "ChildBg", "PopupBg", "Border", "BorderShadow", "ModalWindowDimBg"}},
    {"Fields", {"FrameBg"}},
    {"Title and menu bars", {"TitleBg", "MenuBarBg"}},
    {"Scrollbars", {"Scrollbar"}},
    {"Checkmarks and sliders", {"CheckMark", "SliderGrab"}},
    {"Buttons", {"Button"}},
    {"Headers and selection", {"Header", "TreeLines"}},
    {"Separators and resize grips", {"Separator", "ResizeGrip"}},
    {"Tabs", {"Tab"}},
    {"Docking", {"Docking"}},
    {"Tables and plots", {"Table", "Plot"}},
    {"Other", {}},
};

// Tries every prefix of every group and keeps the longest match, so the order of the groups
// doesn't decide between overlapping prefixes. "TableHeaderBg" first matches "Tab" (3 letters,
// group 9), then "Table" (5 letters, group 11) replaces it.
int groupOfName(const char* name) {
    // The index of "Other", returned when no prefix matches.
    int best = 12;
    size_t bestLen = 0;
    for (int g = 0; g < 13; ++g) {
        for (const char* p : kGroups[g].prefixes) {
            const size_t n = std::strlen(p);
            // Strictly longer: on a tie the earlier group keeps the colour.
            if (n > bestLen && std::strncmp(name, p, n) == 0) {
                best = g;
                bestLen = n;
            }
        }
    }
    return best;
}

// The group of every style colour, worked out once: names and groups are constants.
int groupOf(int color) {
    // A function-local static, filled on the first call and only read after that.
    static const std::vector<int> groups = [] {
        std::vector<int> g((size_t)ImGuiCol_COUNT);
        for (int i = 0; i < ImGuiCol_COUNT; ++i) g[(size_t)i] = groupOfName(ImGui::GetStyleColorName(i));
        return g;
    }();
    // The index is not checked: color must lie in 0..ImGuiCol_COUNT - 1.
    return groups[(size_t)color];
}

// The saved themes of `dir`, listed again only when LookState says the list may be out of date.
const std::vector<std::string>& savedThemes(ui::LookState& look, const std::string& dir) {
    const double now = ImGui::GetTime();
    // A changed folder forces a new listing whatever the time. Code that writes, renames or
    // deletes a theme file sets themeFilesTime to -100 to get one at the next call.
    if (dir != look.themeFilesDir || timeToLookAgain(look.themeFilesTime, now)) {
        look.themeFiles = ui::listThemeFiles(dir);
        look.themeFilesDir = dir;
        look.themeFilesTime = now;
    }
    // A reference to the cache in LookState, not a copy: a later call that lists the folder again
    // changes what the caller sees.
    return look.themeFiles;
}

}  // namespace

// =============================================================================================
// [Switching]

std::string Editor::themeDir() const { return ui::u8(ui::fsPathU8(exeDir) / "themes"); }

// Switches to a theme by name alone, so a theme must be in the themes folder or built in before
// this is called. A name that fails the rule leads to Grey with a message, and the result is true
// in either case.
bool Editor::setTheme(const std::string& name) {
    // The name becomes a file name in the themes folder, so it passes the name rule first (every
    // built-in name does); a name that fails is treated as not found.
    std::string status, why;
    const bool usable = validWorkspaceName(name, why);
    const std::string now = ui::switchTheme(usable ? name : std::string("Grey"), themeDir(), status);
    // Replaces whatever the switch to Grey reported, so the message quotes the name that was asked
    // for. The rule's own reason in `why` is not shown.
    if (!usable) status = "Theme \"" + name + "\" not found; using Grey.";
    // An empty status leaves the status line as it was.
    if (!status.empty()) setStatus(status);
    // Takes the name switchTheme returns, which may differ from the one asked for.
    themeName = now;
    // Edits not yet saved are dropped without a question. The Revert button relies on this when it
    // sets the current theme again.
    themeDirty = false;
    return true;
}

void Editor::drawThemesMenu() {
    if (!ImGui::BeginMenu("Themes")) return;
    // The pick is only noted while the entries are drawn and applied after EndMenu, so the whole
    // submenu is drawn in one set of colours.
    std::string chosen;
    for (const ui::Theme& t : ui::builtinThemes())
        if (ImGui::MenuItem(t.name.c_str(), nullptr, themeName == t.name)) chosen = t.name;
    const std::vector<std::string>& saved = savedThemes(look, themeDir());
    if (!saved.empty()) {
        ImGui::Separator();
        ImGui::PushID("saved");  // a saved theme may share a built-in's name
        for (const std::string& name : saved)
            if (ImGui::MenuItem(name.c_str(), nullptr, themeName == name)) chosen = name;
        ImGui::PopID();
    }
    ImGui::Separator();
    if (ImGui::MenuItem("Theme Settings...")) showThemeSettings = true;
    ImGui::EndMenu();
    if (!chosen.empty()) {
        setTheme(chosen);
        ImGui::MarkIniSettingsDirty();  // the layout file remembers the theme
    }
}

// =============================================================================================
// [Theme Settings]

void Editor::drawThemeSettings() {
    if (!showThemeSettings) return;
    const float fs = ImGui::GetFontSize();
    // Sized in font heights, so it follows the font: 16 pixels give 480 x 640. It applies only
    // while no size is remembered for the window.
    ImGui::SetNextWindowSize(ImVec2(30 * fs, 40 * fs), ImGuiCond_FirstUseEver);
    // The ID is the part after "###", so the visible title can change without the window losing
    // its remembered place. End is due even when this returns false.
    if (!dock.beginFloating("Theme Settings###ThemeSettings", &showThemeSettings)) {
        ImGui::End();
        return;
    }
    const std::vector<ui::Theme>& builtins = ui::builtinThemes();
    const std::vector<std::string>& saved = savedThemes(look, themeDir());
    // Worked out before the combo below can switch themes, so after a switch the buttons follow
    // one frame later.
    const bool builtin = isBuiltinName(builtins, themeName);
    const ImVec4 warning = ImGui::ColorConvertU32ToFloat4(ui::kWarning);

    // Saves the live look as theme `name` and makes it current.
    auto saveAs = [&](const std::string& name) {
        std::error_code ec;
        // The error is not looked at: a folder that already exists is no error, and if it can't be
        // made, saving the file fails and reports that.
        fs::create_directories(ui::fsPathU8(themeDir()), ec);
        std::string error;
        const bool wrote = ui::saveThemeFile(themeFile(themeDir(), name), ui::captureTheme(name), error);
        look.themeFilesTime = -100.0;  // the lists show the new file at once
        // The name and the dirty flag change only after a successful write, so after a failure the
        // edits still count as unsaved and Save stays available.
        if (wrote) {
            themeName = name;
            themeDirty = false;
            setStatus("Theme \"" + name + "\" saved.");
        } else {
            showError(error);
        }
    };

    // 1. The theme in use.
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Theme");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(12 * fs);
    const std::string face = themeName + (themeDirty ? " *" : "");
    std::string chosen;
    if (ImGui::BeginCombo("##theme", face.c_str())) {
        // The "(built-in)" suffix is only in the label; `chosen` gets the bare name that setTheme
        // expects.
        for (const ui::Theme& t : builtins)
            if (ImGui::Selectable((t.name + "  (built-in)").c_str(), themeName == t.name)) chosen = t.name;
        if (!saved.empty()) {
            ImGui::Separator();
            ImGui::PushID("saved");
            for (const std::string& name : saved)
                if (ImGui::Selectable(name.c_str(), themeName == name)) chosen = name;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    if (!chosen.empty()) {
        setTheme(chosen);
        ImGui::MarkIniSettingsDirty();
    }
    if (themeDirty) {
        ImGui::SameLine();
        ImGui::TextColored(warning, "unsaved changes");
    }

    // 2. Save, Save As, Rename, Delete, Revert.
    bool openNamePopup = false;
    ImGui::BeginDisabled(builtin || !themeDirty);
    if (ImGui::Button(ICON_SAVE "  Save")) saveAs(themeName);
    ImGui::EndDisabled();
    if (builtin) ui::hoverTip("Built-in themes can't be changed: use Save As.");
    ImGui::SameLine();
    if (ImGui::Button("Save As...")) {
        // 1 is Save As, 2 is Rename. It is kept in LookState because the popup reads it in later
        // frames, when the button is no longer pressed.
        look.themeNameMode = 1;
        // The popup refuses built-in names, so "Grey" is offered as "Grey (mine)". A saved theme
        // keeps its own name, which saves over its file.
        copyName(look.themeNameBuf, sizeof look.themeNameBuf, builtin ? themeName + " (mine)" : themeName);
        openNamePopup = true;
    }
    ImGui::SameLine();
    // Covers both Rename and Delete: each works on the theme's file, and a built-in theme can't be
    // changed.
    ImGui::BeginDisabled(builtin);
    if (ImGui::Button("Rename...")) {
        look.themeNameMode = 2;
        copyName(look.themeNameBuf, sizeof look.themeNameBuf, themeName);
        openNamePopup = true;
    }
    ImGui::SameLine();
    if (ImGui::Button("Delete")) {
        // A missing file is not worth a word (the theme is gone either way), but a file that stays
        // must not be reported as deleted: the theme would come back in the lists next frame.
        const std::string path = themeFile(themeDir(), themeName);
        std::error_code ec;
        // With an error code, removing a missing file is no error and leaves ec clear, so that
        // case takes the success branch below.
        fs::remove(ui::fsPathU8(path), ec);
        look.themeFilesTime = -100.0;
        if (ec) {
            showError("Could not delete " + path + ": " + ec.message() + ".");
        } else {
            // Set before the switch, because setTheme replaces the themeName that this text
            // quotes.
            setStatus("Theme \"" + themeName + "\" deleted.");
            setTheme("Grey");
        }
    }
    ImGui::EndDisabled();
    ImGui::SameLine();
    ImGui::BeginDisabled(!themeDirty);
    // Setting the current name again brings back the stored colours and clears the dirty flag.
    if (ImGui::Button("Revert")) setTheme(themeName);
    ImGui::EndDisabled();
    // One call serves both buttons. It must run at the same ID level as BeginPopupModal below, or
    // the popup would not be found.
    if (openNamePopup) ImGui::OpenPopup("Theme name");

    // 3. Export and import.
    if (ImGui::Button(ICON_EXPORT_IMAGE "  Export...")) {
        // The callback keeps its own copy of the name, whatever themeName has become when it runs.
        // The colours are not copied here: captureTheme takes the look as it is at that moment.
        const std::string name = themeName;
        const std::string suggested = themeFile(defaultDir(), name);
        dialogs::requestSave("Export Theme", kThemeFilter, suggested, [this, name](const std::string& chosenPath) {
            if (chosenPath.empty()) return;
            std::string path = chosenPath;
            // Only a name without an extension gets one: "mine" becomes "mine.pxtheme", while
            // "mine.txt" is kept as typed.
            if (!ui::fsPathU8(path).has_extension()) path += ".pxtheme";
            std::string error;
            const bool wrote = ui::saveThemeFile(path, ui::captureTheme(name), error);
            look.themeFilesTime = -100.0;  // the chosen folder may be the themes folder
            if (wrote) setStatus("Exported theme to " + path);
            else showError(error);
        });
    }
    ImGui::SameLine();
    if (ImGui::Button(ICON_OPEN "  Import...")) {
        // Loads the chosen file, settles on a usable name, writes a copy into the themes folder
        // and then switches to it. The copy has to come before the switch, because setTheme gets
        // only a name. Each failure shows its error and returns with the current theme still in
        // use.
        dialogs::requestOpen("Import Theme", kThemeFilter, false, defaultDir(), [this](const std::vector<std::string>& paths) {
            if (paths.empty() || paths[0].empty()) return;
            ui::Theme t;
            std::string error;
            if (!ui::loadThemeFile(paths[0], t, error)) {
                showError(error);
                return;
            }
            std::error_code ec;
            fs::create_directories(ui::fsPathU8(themeDir()), ec);
            // The name rule trims the name: the file must carry the trimmed name too, the one the
            // layout file remembers and the Themes menu looks for.
            std::string name = trimmed(t.name.c_str());
            // A built-in's name can't be taken, so an imported "Grey" becomes "Grey (imported)".
            for (const ui::Theme& b : ui::builtinThemes())
                if (b.name == name) name += " (imported)";
            std::string reason;
            // Checked after the suffix is added, so the rule sees the name that will really be
            // used for the file.
            if (!validWorkspaceName(name, reason)) {
                showError(reason);
                return;
            }
            t.name = name;
            t.builtin = false;
            const bool wrote = ui::saveThemeFile(themeFile(themeDir(), name), t, error);
            look.themeFilesTime = -100.0;
            if (!wrote) {
                showError(error);
                return;
            }
            setTheme(name);
            // Comes after setTheme, which may set a status of its own; this one is left showing.
            setStatus("Imported theme \"" + name + "\".");
        });
    }

    // 4. The "Theme name" popup of Save As and Rename.
    if (ImGui::BeginPopupModal("Theme name", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Gives the focus to the next widget, so it must come before the InputText. Doing it only
        // in the popup's first frame leaves the user free to move the focus later.
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        ImGui::SetNextItemWidth(16 * fs);
        const bool enter = ImGui::InputText("##tn", look.themeNameBuf, sizeof look.themeNameBuf,
                                            ImGuiInputTextFlags_EnterReturnsTrue);
        // From here on only the trimmed name is checked, shown and saved; the buffer keeps what
        // was typed.
        const std::string name = trimmed(look.themeNameBuf);
        std::string reason;
        bool valid = validWorkspaceName(name, reason);
        // A saved theme under such a name would count as built-in in this window, and Save, Rename
        // and Delete would be greyed out for it.
        if (valid && isBuiltinName(builtins, name)) {
            valid = false;
            reason = "That's a built-in theme's name.";
        }
        // An empty field gets no complaint, only a disabled button.
        if (!valid && !name.empty()) ImGui::TextColored(warning, "%s", reason.c_str());
        ImGui::BeginDisabled(!valid);
        // The button stands first in the "or" so that it is also drawn in the frame Enter is
        // pressed. Enter gets round the disabled button, hence its own check of `valid`.
        const bool confirm = ImGui::Button(look.themeNameMode == 2 ? "Rename" : "Save") || (enter && valid);
        ImGui::EndDisabled();
        if (confirm && valid) {
            if (look.themeNameMode == 2) {
                std::error_code ec;
                // Only the file moves: the live colours and the dirty flag are left alone, so
                // unsaved edits survive a rename.
                fs::rename(ui::fsPathU8(themeFile(themeDir(), themeName)), ui::fsPathU8(themeFile(themeDir(), name)), ec);
                look.themeFilesTime = -100.0;
                // After a failure the theme keeps its old name, which is still the name of its
                // file.
                if (ec) showError("Could not rename: " + ec.message());
                else themeName = name;
            } else {
                saveAs(name);
            }
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        if (ImGui::Button("Cancel") || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    // 5. The colour filter.
    ImGui::Separator();
    // A tiny negative width makes the field reach the right edge of the window.
    ImGui::SetNextItemWidth(-FLT_MIN);
    ImGui::InputTextWithHint("##tfilter", "Filter colors...", look.themeFilter, sizeof look.themeFilter);
    const std::string filter = lowered(look.themeFilter);
    const int colorFlags = ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf;

    // 6. The colours.
    ImGui::BeginChild("##tcolors", ImVec2(0, 0));
    // A reference to the live style: edits below show at once in everything drawn afterwards, and
    // reach a file only through Save, Save As or Export.
    ImGuiStyle& style = ImGui::GetStyle();
    float opacity = style.DisabledAlpha * 100.0f;
    // The slider works in percent, so a DisabledAlpha of 0.6 shows as 60. The lower end of 10
    // keeps greyed-out controls visible, and AlwaysClamp holds typed values to the range too.
    if (ImGui::SliderFloat(ui::labelFirst("Disabled opacity", 10 * fs).c_str(), &opacity, 10.0f, 100.0f, "%.0f%%",
                           ImGuiSliderFlags_AlwaysClamp)) {
        style.DisabledAlpha = opacity / 100.0f;
        themeDirty = true;
    }
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort))
        ImGui::SetTooltip("How faded greyed-out buttons and controls are (100%% = not faded).\n"
                          "Their icon color is \"Disabled icon\" under Pixaroon colors.");
    ImGui::SameLine();
    // Opened after the slider has written DisabledAlpha, so the sample button follows a drag in
    // the same frame.
    ImGui::BeginDisabled();
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ui::kDisabledIcon));
    ImGui::Button(ICON_PENCIL);
    ImGui::PopStyleColor();
    ImGui::EndDisabled();
    ui::hoverTip("Preview of a greyed-out button");

    drawSimilarColors(filter.c_str(), colorFlags);

    if (ImGui::CollapsingHeader("Pixaroon colors", ImGuiTreeNodeFlags_DefaultOpen)) {
        for (int k = 0; k < ui::kCustomCount; ++k) {
            if (!filter.empty() && !has(lowered(ui::customColorName(k)), filter)) continue;
            // These colours are stored packed, so they are unpacked for the widget and packed
            // again only when it reports an edit; merely drawing them changes nothing.
            ImVec4 c = ImGui::ColorConvertU32ToFloat4(*ui::customColor(k));
            ImGui::PushID(k);
            if (ui::colorEdit4(ui::customColorName(k), &c.x, colorFlags)) {
                *ui::customColor(k) = ImGui::ColorConvertFloat4ToU32(c);
                themeDirty = true;
            }
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort)) ImGui::SetTooltip("%s", ui::customColorHelp(k));
            ImGui::PopID();
        }
    }

    // The flag counts only for headers nobody has opened or closed yet: a filter unfolds those so
    // matches are visible, and they fold again when it is cleared.
    const ImGuiTreeNodeFlags groupFlags = filter.empty() ? 0 : ImGuiTreeNodeFlags_DefaultOpen;
    for (int g = 0; g < 13; ++g) {
        std::vector<int> members;
        for (int i = 0; i < ImGuiCol_COUNT; ++i) {
            const char* name = ImGui::GetStyleColorName(i);
            // A colour is listed when it belongs to this group and its name contains the filter
            // text.
            if (groupOf(i) == g && (filter.empty() || has(lowered(name), filter))) members.push_back(i);
        }
        // A group with nothing to show gets no header, which also hides "Other" when each colour
        // has found a group.
        if (members.empty()) continue;
        if (!ImGui::CollapsingHeader(kGroups[g].title, groupFlags)) continue;
        for (int i : members) {
            ImGui::PushID(i);
            if (ui::colorEdit4(ImGui::GetStyleColorName(i), &style.Colors[i].x, colorFlags)) themeDirty = true;
            ImGui::PopID();
        }
    }
    ImGui::EndChild();
    ImGui::End();
}

// =============================================================================================
// [Similar colours]

void Editor::drawSimilarColors(const char* filterText, int colorFlags) {
    const std::string filter = filterText ? filterText : "";
    if (!ImGui::CollapsingHeader("Similar colors", filter.empty() ? 0 : ImGuiTreeNodeFlags_DefaultOpen)) return;
    // Grouped only while the section is open: the window is often open all session with it folded.
    std::vector<ui::SimilarEntry> entries = ui::similarEntries();
    // An entry points either to a style colour or, when `color` is null, to one of the custom
    // colours by index. Reading through this each time gives the current value even after an edit
    // in the same frame.
    auto rgbaOf = [&](const ui::SimilarEntry& e) {
        return e.color ? *e.color : ImGui::ColorConvertU32ToFloat4(*ui::customColor(e.customIndex));
    };
    // Runs parallel to `entries`: key i belongs to entry i, and the members of the groups are
    // indices into both.
    std::vector<uint32_t> keysOf;
    keysOf.reserve(entries.size());
    for (const ui::SimilarEntry& e : entries) {
        const ImVec4 c = rgbaOf(e);
        keysOf.push_back(ui::shadeKey(&c.x));
    }
    // Uses the tolerance from before the slider below, so a change regroups the colours in the
    // next frame. Edits further down don't disturb this frame's groups either.
    const std::vector<ui::SimilarGroup> groups = ui::groupSimilar(keysOf, look.similarTolerance);

    const float fs = ImGui::GetFontSize();
    const float indent = ImGui::GetStyle().IndentSpacing * 0.5f;
    ImGui::Indent(indent);
    // At 0 the format string is the plain word "exact", which the slider shows in place of the
    // number.
    ImGui::SliderInt(ui::labelFirst("Tolerance", 10 * fs).c_str(), &look.similarTolerance, 0, 48,
                     look.similarTolerance == 0 ? "exact" : "%d", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort))
        ImGui::SetTooltip("0 groups only identical colors. Higher also pulls in near shades (difference per channel, 0-255).");
    ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
    ImGui::TextWrapped("Editing a group changes every color in it (each keeps its own alpha).");
    ImGui::PopStyleColor();

    // Drops the caller's alpha options and turns alpha off, since the members may differ in alpha
    // and one value could not stand for them all.
    const int groupFlags = (colorFlags & ~(ImGuiColorEditFlags_AlphaBar | ImGuiColorEditFlags_AlphaPreviewHalf |
                                           ImGuiColorEditFlags_NoAlpha)) |
                           ImGuiColorEditFlags_NoAlpha;
    bool anyShown = false;
    for (const ui::SimilarGroup& g : groups) {
        // A colour alone in its group has nothing to share an edit with.
        if (g.members.size() < 2) continue;
        if (!filter.empty()) {
            char hex[16];
            // Lets the filter find a group by its shade: the key 0x1E1E1E gives "#1E1E1E", lowered
            // below to match the lowered filter.
            std::snprintf(hex, sizeof hex, "#%06X", (unsigned)g.key);
            bool pass = has(lowered(hex), filter);
            // One matching member is enough to show the whole group, with its other members too.
            for (int m : g.members) pass = pass || has(lowered(entries[m].name), filter);
            if (!pass) continue;
        }
        anyShown = true;
        const ui::SimilarEntry& first = entries[g.members[0]];
        // The ID comes from the first member's name, not from the shade, because the shade changes
        // while it is being dragged and the widget would lose the drag.
        ImGui::PushID(first.name.c_str());
        int count = 0;
        // Counts only the members an edit will reach, without those unticked below.
        for (int m : g.members) count += look.similarExcluded.count(entries[m].name) ? 0 : 1;
        const ImVec4 base = rgbaOf(first);
        float col[4] = {base.x, base.y, base.z, 1.0f};
        char label[32];
        // The part after "###" is the ID, so the widget stays the same when the count in front of
        // it changes.
        std::snprintf(label, sizeof label, "x%d###grp", count);
        ImGui::SetNextItemWidth(13 * fs);
        if (ui::colorEdit4(label, col, groupFlags)) {
            // The edit is applied as a shift from the first member's colour, so near shades keep
            // their distance. With the base red going from 0.50 to 0.60, a member at 0.45 goes to
            // 0.55.
            const float d[3] = {col[0] - base.x, col[1] - base.y, col[2] - base.z};
            // Near the ends of the range the distance can shrink: a shift of 0.20 takes 0.85 to
            // 1.05, which is held at 1.00.
            auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : v > 1.0f ? 1.0f : v; };
            for (int m : g.members) {
                const ui::SimilarEntry& e = entries[m];
                if (look.similarExcluded.count(e.name)) continue;
                // Starts from the member's own colour and changes only x, y and z, which is how
                // each keeps its alpha.
                ImVec4 c = rgbaOf(e);
                c.x = clamp01(c.x + d[0]);
                c.y = clamp01(c.y + d[1]);
                c.z = clamp01(c.z + d[2]);
                if (e.color) *e.color = c;
                else *ui::customColor(e.customIndex) = ImGui::ColorConvertFloat4ToU32(c);
            }
            themeDirty = true;
        }
        ImGui::SameLine();
        std::string names;
        // Up to three names are listed; a larger group gets "..." after them.
        for (size_t i = 0; i < g.members.size() && i < 3; ++i) names += (i ? ", " : "") + entries[g.members[i]].name;
        if (g.members.size() > 3) names += "...";
        // The ID is fixed and the names are passed as text, so the node stays open when the list
        // of names changes.
        const bool open = ImGui::TreeNodeEx("##members", ImGuiTreeNodeFlags_SpanAvailWidth, "%s", names.c_str());
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort))
            ImGui::SetTooltip("Expand to see the colors in this group and leave some out.");
        if (open) {
            const float h = ImGui::GetFrameHeight();
            for (int m : g.members) {
                const ui::SimilarEntry& e = entries[m];
                ImGui::PushID(m);
                ImGui::ColorButton("##sw", rgbaOf(e), ImGuiColorEditFlags_AlphaPreviewHalf, ImVec2(h, h));
                ImGui::SameLine();
                // Exclusions are kept by colour name, not by group, so they hold when another
                // tolerance regroups the colours.
                bool included = look.similarExcluded.count(e.name) == 0;
                if (ImGui::Checkbox(e.name.c_str(), &included)) {
                    if (included) look.similarExcluded.erase(e.name);
                    else look.similarExcluded.insert(e.name);
                }
                ImGui::PopID();
            }
            // Due only when the node was open, to match TreeNodeEx.
            ImGui::TreePop();
        }
        ImGui::PopID();
    }
    if (!anyShown)
        ImGui::TextDisabled(look.similarTolerance == 0 ? "No two colors are identical; raise the tolerance."
                                                       : "No colors share a shade.");
    ImGui::Unindent(indent);
    ImGui::Spacing();
}
