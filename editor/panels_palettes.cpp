// Palettes window, palette clipboard and palette presets.
//
// Sections:
//   [Widgets]     tooltip helper, names and the emphasis buttons
//   [Window]      drawPalettes: top row, sub-palettes, master grid, palette-set list
//   [Clipboard]   copy and paste of sub-palettes as text
//   [Presets]     Presets menu, the Save Palette Preset dialog, loading, import and export
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "ui/field_label.h"
#include "ui/tooltip.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/palette.h"
#include "nes/palette_text.h"
#include "nes/presets.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"

// =============================================================================================
// [Widgets]

namespace {

// Takes the full index: 0-3 are the background palettes and 4-7 the sprite palettes. Callers print
// the number within the half themselves as sub & 3, so index 6 reads "SPR 2".
const char* lineName(int sub) { return sub < 4 ? "BG" : "SPR"; }

struct EmphasisRow {
    const char* label;
    // Mask XORed into ppuMask on a click and tested to light the button, so each row must own
    // exactly one bit.
    uint8_t bit;
    const char* tip;
};
const EmphasisRow kEmphasis[4] = {
    {"R", 0x20, "Red emphasis (PPUMASK bit 5)"},
    {"G", 0x40, "Green emphasis (PPUMASK bit 6)"},
    {"B", 0x80, "Blue emphasis (PPUMASK bit 7)"},
    {"Grey", 0x01, "Greyscale (PPUMASK bit 0)"},
};

// Goes through u8path and u8string so that a UTF-8 path keeps its non-ASCII characters on Windows.
// Returning u8string() as std::string works up to C++17; in C++20 it has another type.
std::string fileNameOf(const std::string& path) { return std::filesystem::u8path(path).filename().u8string(); }

}  // namespace

// =============================================================================================
// [Window]

void Editor::drawPalettes() {
    PalettesState& ps = palettesUi;
    // Cleared before both early returns, so a hidden or collapsed window can't leave last frame's
    // focus standing.
    ps.palettesFocused = false;
    if (!showPalettes) return;
    if (!dock.begin("Palettes", ICON_PALETTE "  Palettes", &showPalettes)) {
        // ImGui wants End for every Begin, even one that returned false.
        ImGui::End();
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    nes::Palettes& pal = doc.state.palettes;
    const float a0 = ImGui::GetContentRegionAvail().x;
    const bool wide = a0 >= 560.0f;
    // The stored width is only limited for this frame, not overwritten, so squeezing the window
    // and widening it again brings back the width the user dragged to.
    const float listW = ps.paletteListWidth < 150.0f ? 150.0f : std::min(ps.paletteListWidth, a0 / 2);
    // The 8 pixels are the splitter: with a0 = 800 and listW = 200 the main child gets 592. wide
    // is measured once, before the child exists, so this BeginChild and the EndChild further down
    // agree.
    if (wide) ImGui::BeginChild("##palmain", ImVec2(a0 - listW - 8, 0), false);

    // Top row.
    drawPalettePresets();
    ImGui::SameLine();
    // Buttons of windows whose panels may not be built yet: disabled then, and their tooltip says so.
    auto windowButton = [&](const char* label, const char* action, bool& shown, const char* tip) {
        std::string why;
        const bool built = actionAvailable(action, &why);
        ImGui::BeginDisabled(!built);
        if (ImGui::Button(label)) shown = !shown;
        ImGui::EndDisabled();
        // The tooltip comes after EndDisabled so that it isn't drawn in the disabled style. The
        // joined string is a temporary that lives until the end of this statement, so its c_str()
        // is valid for the call.
        ui::hoverTip(built ? tip : (std::string(tip) + "\n" + why).c_str());
    };
    windowButton(ICON_SUN "  Fades", "window.paletteFades", showPaletteFades, "Fade the palettes to black or white, in NES steps");
    ImGui::SameLine();
    // The colour-cycle preview belongs to the Color Cycling window; the button shows Play here.
    windowButton(ICON_PLAY "  Cycles", "window.colorCycles", showColorCycles, "Color cycling and palette swaps (with a live preview)");
    ImGui::SameLine();
    ImGui::TextDisabled("|");
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Emphasis");
    for (const EmphasisRow& e : kEmphasis) {
        ImGui::SameLine(0, 3);
        // Read once before the button: a click flips the bit, and testing the mask again
        // afterwards would unbalance PushStyleColor and PopStyleColor.
        const bool on = (doc.state.ppuMask & e.bit) != 0;
        if (on) {
            ImVec4 c = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
            c.w = 0.55f;
            ImGui::PushStyleColor(ImGuiCol_Button, c);
        }
        if (ImGui::SmallButton(e.label)) {
            // A display setting, not palette data, but the project keeps it.
            const uint8_t before = doc.state.ppuMask;
            // XOR flips this one bit and leaves the others, so clicking R with the mask at 0x21
            // gives 0x01.
            doc.state.ppuMask ^= e.bit;
            settingEdited(doc.state.ppuMask, before);
            nes::setDisplayMask(doc.state.ppuMask);
        }
        if (on) ImGui::PopStyleColor();
        char tip[160];
        std::snprintf(tip, sizeof tip, "%s\nPreview only: changes how colors look in Pixaroon, not the palette data.", e.tip);
        ui::hoverTip(tip);
    }

    // Sizes follow the width below the top row.
    const float aw = ImGui::GetContentRegionAvail().x;
    // A row holds 16 swatches in four groups: three 10-pixel gaps between groups make 30, and
    // three 2-pixel gaps inside each of the four groups make 24. With aw = 560 that is 506 / 16,
    // so 31 pixels. Changing a SameLine spacing below means changing these numbers too.
    const float s = std::clamp(std::floor((aw - 30 - 24) / 16), 12.0f, 34.0f);
    // The master grid has 16 columns with 15 gaps of 2 pixels, hence 30. With aw = 400 a cell is
    // 23 pixels.
    const float c = std::clamp(std::floor((aw - 30) / 16), 12.0f, 30.0f);

    // Sub-palettes.
    for (int line = 0; line < 2; ++line) {
        ImGui::TextDisabled(line == 0 ? "Background" : "Sprites");
        for (int g = 0; g < 4; ++g) {
            // Background palettes are 0-3 and sprite palettes 4-7, so the third sprite group is 1
            // * 4 + 2 = 6.
            const int sub = line * 4 + g;
            if (g > 0) ImGui::SameLine(0, 10);
            // Grouping turns the four swatches into one item, which lets the hover test after
            // EndGroup cover the whole sub-palette.
            ImGui::BeginGroup();
            ImVec2 first, last;
            for (int e = 0; e < 4; ++e) {
                if (e > 0) ImGui::SameLine(0, 2);
                char id[24];
                std::snprintf(id, sizeof id, "##sub%d_%d", sub, e);
                if (e == 0) first = ps.groupPos[sub] = ImGui::GetCursorScreenPos();
                bool l = false, r = false;
                const uint8_t col = pal.get(sub, e);
                paletteSwatch(id, col, s, sub == subPalette && e == primaryColor, &l, sub == subPalette && e == secondaryColor, &r);
                // Overwritten by each swatch, so after the loop it is the lower right corner of
                // the fourth one; with first it spans the group for the outline.
                last = ImGui::GetItemRectMax();
                if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort))
                    ImGui::SetTooltip("%s %d, color %d = $%02X\nLeft-click: primary   Right-click: secondary", lineName(sub), g, e, col);
                // Primary and secondary share one subPalette. A pick with either button in another
                // sub-palette therefore moves both there, and the color not picked keeps its
                // index.
                if (l) {
                    subPalette = sub;
                    primaryColor = e;
                }
                if (r) {
                    secondaryColor = e;
                    subPalette = sub;
                }
            }
            ImGui::EndGroup();
            // Ctrl + right click opens the sub-palette's menu; a plain right click stays a colour pick.
            if (ImGui::IsItemHovered() && ImGui::IsMouseClicked(ImGuiMouseButton_Right) && io.KeyCtrl) {
                // The popup outlives this click, and all eight groups share it, so the sub-palette
                // it acts on has to be remembered.
                ps.subPaletteMenuTarget = sub;
                ImGui::OpenPopup("##subpal");
            }
            // The outline sits 3 pixels outside the swatches, which fits in the 10-pixel gap
            // between groups.
            if (sub == subPalette)
                ImGui::GetWindowDrawList()->AddRect(ImVec2(first.x - 3, first.y - 3), ImVec2(last.x + 3, last.y + 3), ui::kAccent, 4.0f, 0, 1.5f);
        }
        ImGui::Dummy(ImVec2(0, 2));
    }
    // Stands outside the loops so that it is submitted once per frame. The loops push no ID, so
    // the name still matches the one given to OpenPopup.
    if (ImGui::BeginPopup("##subpal")) {
        const int t = ps.subPaletteMenuTarget;
        ImGui::TextDisabled("%s %d", t < 4 ? "BG" : "Sprite", t & 3);
        subPaletteMenu(t);
        ImGui::EndPopup();
    }

    // Keyboard: copy and paste act on the current sub-palette while the window has the focus.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows) && !io.WantTextInput && !textUi.textOwnsKeys) {
        ps.palettesFocused = true;
        // An open popup blocks only the shortcuts; palettesFocused stays true.
        if (!ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) {
            const bool copy = keys::pressed("edit.copy");
            const bool paste = keys::pressed("edit.paste");
            if (copy) copySubPalette(subPalette);
            if (paste) pasteSubPalette(subPalette, false);
        }
    }

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    // Read after the swatches and shortcuts above, so the text and the grid mark show a pick or
    // paste made in this same frame.
    const uint8_t current = pal.get(subPalette, primaryColor);
    ImGui::Text("%s %d, color %d = $%02X", lineName(subPalette), subPalette & 3, primaryColor, current);
    ImGui::TextDisabled("Click a color below to assign it.");

    // Master grid.
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    // The layout of this frame, in screen coordinates and pixels, is kept in the window state.
    ps.swatchSide = s;
    ps.masterPos = origin;
    ps.masterCell = c;
    for (int i = 0; i < 64; ++i) {
        // Cells are placed by absolute position, 16 to a row: $2A is 42, so column 10 of row 2.
        ImGui::SetCursorScreenPos(ImVec2(origin.x + (i % 16) * (c + 2), origin.y + (i / 16) * (c + 2)));
        char id[8];
        std::snprintf(id, sizeof id, "##m%02X", i);
        bool clicked = false;
        paletteSwatch(id, (uint8_t)i, c, i == current, &clicked, false, nullptr);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort)) ImGui::SetTooltip("$%02X", i);
        // Clicking the color already assigned starts no edit and leaves the revision alone.
        if (clicked && i != current) {
            // Edits of palette data in these methods keep one order: beginEdit, then the change,
            // then the revision.
            doc.beginEdit(nes::EditPalette);
            doc.state.palettes.set(subPalette, primaryColor, (uint8_t)i);
            ++doc.revision;
        }
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + 4 * (c + 2)));
    // An item has to follow the cursor move for ImGui to count the grid in the window's content
    // size.
    ImGui::Dummy(ImVec2(16 * (c + 2), 0));

    // Palette-set list: beside the palettes in a wide window, below them in a narrow one.
    if (wide) {
        ImGui::EndChild();
        ImGui::SameLine(0, 0);
        // The minimum keeps the height positive, as InvisibleButton doesn't accept a zero size.
        const float h = std::max(ImGui::GetContentRegionAvail().y, 40.0f);
        const ImVec2 sp = ImGui::GetCursorScreenPos();
        ImGui::InvisibleButton("##palsplit", ImVec2(8, h));
        const bool active = ImGui::IsItemActive();
        // The list is to the right of the splitter, so dragging left widens it: 200 with a move of
        // -10 gives 210. This branch needs a0 of at least 560, so the upper limit is at least 280
        // and never falls below the 150 that std::clamp takes as its lower one. listW picks the
        // new width up next frame.
        if (active) ps.paletteListWidth = std::clamp(ps.paletteListWidth - io.MouseDelta.x, 150.0f, a0 / 2);
        if (active || ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeEW);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(sp.x + 4, sp.y), ImVec2(sp.x + 4, sp.y + h),
                                            ImGui::GetColorU32(active ? ImGuiCol_SeparatorActive : ImGuiCol_Separator), 1.0f);
        ImGui::SameLine(0, 0);
        ImGui::BeginChild("##pallist", ImVec2(0, 0), false);
        drawPaletteList();
        ImGui::EndChild();
    } else {
        ImGui::SeparatorText("Palette list");
        // When little height is left, the list still gets 140 pixels.
        ImGui::BeginChild("##pallist", ImVec2(0, std::max(ImGui::GetContentRegionAvail().y, 140.0f)), false);
        drawPaletteList();
        ImGui::EndChild();
    }
    ImGui::End();
}

// =============================================================================================
// [Clipboard]

bool Editor::canPastePalette(int* count) const {
    const std::vector<uint8_t> v = nes::parseNesColors(ImGui::GetClipboardText());
    const int n = (int)v.size();
    const bool ok = n == 3 || n == 4 || n == 32;
    // An unsupported number of colors is reported as 0: five parsed colors give 0, which matches
    // none of the paste items in the menu. count may be null when only the answer matters.
    if (count) *count = ok ? n : 0;
    return ok;
}

// Reads realPalette(), as copying all and saving a preset do, while pasting writes to
// doc.state.palettes.
void Editor::copySubPalette(int sub) {
    const std::string text = nes::subPaletteText(realPalette(), sub);
    ImGui::SetClipboardText(text.c_str());
    setStatus(std::string("Copied ") + (sub < 4 ? "BG " : "Sprite ") + std::to_string(sub & 3) + ": " + text);
}

void Editor::copyAllPalettes() {
    ImGui::SetClipboardText(nes::allPalettesText(realPalette()).c_str());
    setStatus("Copied all 8 palettes (32 colors).");
}

// Parses the clipboard again instead of relying on canPastePalette, because the keyboard shortcut
// arrives here without that check. includeShared says whether color 0 may be written too.
void Editor::pasteSubPalette(int sub, bool includeShared) {
    const std::vector<uint8_t> v = nes::parseNesColors(ImGui::GetClipboardText());
    const size_t n = v.size();
    // Leaves before beginEdit, so a clipboard that can't be used doesn't touch the document.
    if (n != 3 && n != 4 && n != 32) {
        setStatus("The clipboard doesn't hold NES colors (like 0F 01 21 30).");
        return;
    }
    // Set ahead of beginEdit so that the label is in place when the edit starts.
    doc.editContext = "Paste palette";
    doc.beginEdit(nes::EditPalette);
    nes::pastePaletteColors(doc.state.palettes, v, sub, includeShared);
    ++doc.revision;
    if (n == 32) setStatus("Pasted all 8 palettes.");
    else
        setStatus(std::string("Pasted into ") + (sub < 4 ? "BG " : "Sprite ") + std::to_string(sub & 3) +
                  (includeShared ? " (and the shared color 0)." : " (colors 1-3)."));
}

void Editor::subPaletteMenu(int t) {
    int n = 0;
    // Runs in every frame the menu is open, so the items follow a clipboard that changes
    // meanwhile. n ends up as 0, 3, 4 or 32, and each paste item is enabled by its own counts.
    const bool valid = canPastePalette(&n);
    if (ImGui::MenuItem(ICON_COPY "  Copy", keys::label("edit.copy", false).c_str())) copySubPalette(t);
    if (ImGui::MenuItem(ICON_PASTE "  Paste (colors 1-3)", keys::label("edit.paste", false).c_str(), false, n == 3 || n == 4))
        pasteSubPalette(t, false);
    // Needs exactly four colors, since three carry no color 0.
    if (ImGui::MenuItem("      Paste all 4 (also sets the shared color 0)", nullptr, false, n == 4)) pasteSubPalette(t, true);
    ui::hoverTip("Color 0 is the same in every palette on the NES, so this changes it everywhere.");
    ImGui::Separator();
    if (ImGui::MenuItem("      Copy all palettes")) copyAllPalettes();
    if (ImGui::MenuItem("      Paste all palettes", nullptr, false, n == 32)) pasteSubPalette(t, true);
    if (!valid) ImGui::TextDisabled("Clipboard: no NES colors (like 0F 01 21 30)");
}

// =============================================================================================
// [Presets]

std::string Editor::presetDir() { return nes::presetFolder(exeDir); }

// mode selects which palettes are replaced: all, background or sprites. Bytes of any size but 16
// or 32 are ignored without starting an edit.
void Editor::applyPreset(const std::vector<uint8_t>& bytes, int mode) {
    if (bytes.size() != 16 && bytes.size() != 32) return;
    doc.beginEdit(nes::EditPalette);
    nes::applyPresetBytes(doc.state.palettes, bytes, mode);
    ++doc.revision;
}

// index refers to the list read when the Presets menu opened. Entries after it move down by one,
// so a caller looping over the list must stop or adjust its index.
void Editor::deletePresetAt(int index) {
    std::vector<nes::PalettePreset>& list = palettesUi.palettePresets;
    if (index < 0 || index >= (int)list.size()) return;
    std::string message;
    // A file that is still there after the delete stays listed, and the user hears why.
    if (!nes::deletePreset(list[index].path, message)) {
        showError(message);
        return;
    }
    // The name has to be read before the erase removes the entry.
    setStatus("Deleted preset " + list[index].name + ".");
    list.erase(list.begin() + index);
}

// Success and failure are reported separately, so a mixed selection gives both: two good files and
// one bad one set the status "Imported 2 palette presets." and show an error for the third.
void Editor::importPresetFiles(const std::vector<std::string>& files) {
    if (files.empty()) return;
    const nes::PresetImport r = nes::importPresets(presetDir(), files);
    if (r.imported > 0)
        setStatus("Imported " + std::to_string(r.imported) + " palette preset" + (r.imported == 1 ? "." : "s."));
    std::string error;
    if (!r.rejected.empty()) error = "Not a 16- or 32-byte NES palette: " + r.rejected;
    // The line break is added only when there is text before it, so the message never starts with
    // an empty line.
    for (const std::string& m : r.failedWrites) error += (error.empty() ? "" : "\n") + m;
    if (!error.empty()) showError(error);
}

// The folder file dialogs start in: the project's, else a data file's, else the projects folder.
static std::string dialogStartDir(const Editor& e) {
    for (const std::string* p : {&e.doc.projectPath, &e.doc.chrPath, &e.doc.namPath, &e.doc.palPath})
        if (!p->empty()) return std::filesystem::u8path(*p).parent_path().u8string();
    return e.projectsFolder;
}

void Editor::drawPalettePresets() {
    PalettesState& ps = palettesUi;
    if (ImGui::Button(ICON_PALETTE "  Presets")) ImGui::OpenPopup("##presets");
    ui::hoverTip("Save, load, import and export palette presets (.pal files)");
    if (ImGui::BeginPopup("##presets")) {
        // True only in the popup's first frame, so the folder is read once per opening and the
        // indices stay put while the menu is up.
        if (ImGui::IsWindowAppearing()) ps.palettePresets = nes::listPresets(presetDir());
        ImGui::TextDisabled("Presets");
        if (ps.palettePresets.empty()) ImGui::TextDisabled("  (none yet)");
        // Half a text line, so two rows of colors fit the height of one menu row.
        const float q = std::floor(ImGui::GetTextLineHeight() / 2);
        for (int i = 0; i < (int)ps.palettePresets.size(); ++i) {
            const nes::PalettePreset& p = ps.palettePresets[i];
            ImGui::PushID(i);
            const ImVec2 row = ImGui::GetCursorScreenPos();
            // The leading spaces keep the name clear of the color strip, which starts at the row's
            // left edge.
            const bool open = ImGui::BeginMenu((std::string(30, ' ') + p.name).c_str());
            ImDrawList* dl = ImGui::GetWindowDrawList();
            // Sixteen colors to a row, at most two rows: entry 21 lands in column 5 of the second
            // row, and a 16-byte preset fills only the first.
            for (int j = 0; j < (int)std::min<size_t>(p.colors.size(), 32); ++j) {
                const ImVec2 a(row.x + (j % 16) * q, row.y + 1 + (j / 16) * q);
                dl->AddRectFilled(a, ImVec2(a.x + q, a.y + q), nes::masterColorU32(p.colors[j]));
            }
            bool stop = false;
            if (open) {
                if (ImGui::MenuItem("Load all palettes")) applyPreset(p.colors, nes::PresetAll);
                if (ImGui::MenuItem("Load background palettes only")) applyPreset(p.colors, nes::PresetBackground);
                if (ImGui::MenuItem("Load sprite palettes only")) applyPreset(p.colors, nes::PresetSprites);
                ImGui::Separator();
                if (ImGui::MenuItem("Export as .pal...")) {
                    // The callback takes its own copy of the bytes, so it doesn't depend on a list
                    // entry that a delete or a new listing can remove.
                    const std::vector<uint8_t> bytes = p.colors;
                    dialogs::requestSave("Export Palette Preset", {{"NES palette", "pal"}}, p.name + ".pal",
                                         [this, bytes](const std::string& path) {
                                             if (path.empty()) return;
                                             std::string written, message;
                                             // The status names the file that exportPreset reports
                                             // back in written, not the path passed in.
                                             if (nes::exportPreset(path, bytes, written, message)) setStatus("Exported " + fileNameOf(written));
                                             else showError(message);
                                         });
                }
                if (ImGui::MenuItem(ICON_TRASH "  Delete preset")) {
                    deletePresetAt(i);
                    // p now refers to an erased entry. The flag lets EndMenu and PopID run first,
                    // and only then leaves the loop; a break here would leave ImGui's stacks
                    // unbalanced.
                    stop = true;
                }
                ImGui::EndMenu();
            }
            ImGui::PopID();
            if (stop) break;
        }
        ImGui::Separator();
        if (ImGui::MenuItem(ICON_SAVE "  Save current palettes as preset...")) ps.savePresetRequested = true;
        if (ImGui::MenuItem(ICON_OPEN "  Import .pal into presets...")) {
            dialogs::requestOpen("Import Palette Presets", {{"NES palette (16 or 32 bytes)", "pal"}}, true, dialogStartDir(*this),
                                 [this](const std::vector<std::string>& files) { importPresetFiles(files); });
        }
        if (ImGui::MenuItem(ICON_EXPORT_IMAGE "  Export current palettes (.pal)...")) actionSaveAs(SavePalette);
        ImGui::EndPopup();
    }
    // The menu item only sets a flag, because popup IDs depend on the window that is current.
    // Opening the dialog here, after EndPopup, gives it the same ID as the BeginPopupModal below.
    if (ps.savePresetRequested) {
        ImGui::OpenPopup("Save Palette Preset");
        ps.savePresetRequested = false;
        ps.savePresetFocus = true;
    }
    if (ImGui::BeginPopupModal("Save Palette Preset", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Focus is requested in the first frame only; asking every frame would keep pulling it
        // back to the name field.
        if (ps.savePresetFocus) {
            ImGui::SetKeyboardFocusHere();
            ps.savePresetFocus = false;
        }
        bool save = ImGui::InputText(ui::labelFirst("Name", 16 * ImGui::GetFontSize()).c_str(), ps.presetName,
                                     sizeof ps.presetName, ImGuiInputTextFlags_EnterReturnsTrue);
        ImGui::TextDisabled("Saves all 8 palettes (32 bytes) to the presets folder.");
        // |= always evaluates the button, whereas a short-circuiting || would skip drawing it in
        // the frame where Enter was pressed.
        save |= ImGui::Button("Save", ImVec2(110, 0));
        ImGui::SameLine();
        // Here || is fine because the button comes first and only the key test can be skipped.
        const bool cancel = ImGui::Button("Cancel", ImVec2(110, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
        if (save) {
            std::string path, message;
            // The status shows the file-safe form of the name, while savePreset is given the text
            // as typed.
            const std::string name = nes::presetSafeFileName(ps.presetName);
            if (nes::savePreset(presetDir(), ps.presetName, realPalette(), path, message))
                setStatus("Saved palette preset \"" + name + "\".");
            else
                showError(message);
            // Closes after a failed save too; the error message is shown separately.
            ImGui::CloseCurrentPopup();
        } else if (cancel) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }
}
