// The Keyboard Shortcuts window (a first and a second key per action, capture with Swap / Replace
// on a clash, reset, shortcut files) and the read-only shortcut list.
//
// These are Editor methods kept with the shortcut code they drive; they use only the Editor's own
// members, its status and error reports and the native dialogs, all already part of every program
// that draws the Editor's popups.
//
// Sections:
//   [Helpers]
//   [Key editor]     window, toolbar, reset popup, key table
//   [Capture]        the "Press a key" popup: capturing, then the clash choice
//   [Files]          export and import of shortcut files
//   [Shortcut list]
#include <imgui.h>
#include <imgui_internal.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "ui/tooltip.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/fileio.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"

// =============================================================================================
// [Helpers]

namespace {

// Edits and lists the program's key bindings, working directly on the shared table behind
// keys::current(), so a change counts as soon as it is written. What lasts between frames sits in
// look: the slot being captured, a pending clash, the search text and the cached labels. In the
// key editor, a click in the table only records a row and slot; the next frame opens the popup,
// which writes the new chord or first asks about a clash. Both windows compare a saved copy of the
// table with the live one and rebuild their texts only when these differ.
const char* const kKeysHeader = "; Pixaroon keyboard shortcuts: action=key|second key";
const std::vector<dialogs::Filter> kKeysSaveFilter = {{"Pixaroon keys", "pxkeys"}};
// Opening also accepts txt files, while saving offers pxkeys alone.
const std::vector<dialogs::Filter> kKeysOpenFilter = {{"Pixaroon keys", "pxkeys,txt"}};

// Takes the text as UTF-8 on every platform. A path built from a plain string would go through the
// system's code page on Windows and could garble names outside ASCII.
std::filesystem::path pathU8(const std::string& text) { return std::filesystem::u8path(text); }

// Works byte by byte, for searches that ignore case. The cast to unsigned char is needed because
// std::tolower is undefined for negative values, which the bytes of UTF-8 text can be where char
// is signed.
std::string lowered(const std::string& s) {
    std::string out = s;
    for (char& c : out) c = (char)std::tolower((unsigned char)c);
    return out;
}

// An empty needle is found in every string.
bool has(const std::string& haystack, const std::string& needle) { return haystack.find(needle) != std::string::npos; }

// The accent as this window draws it: always fully opaque, whatever the theme's alpha.
ImVec4 accentOpaque() {
    ImVec4 c = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
    c.w = 1.0f;
    return c;
}

// Returns a reference into the live table, so assigning to it rebinds the key at once, and 0 means
// no key. Slot 0 is the first key and any other value the second. The row must be a valid action
// index, as nothing is checked here, and the caller has to mark the settings dirty after a write.
ImGuiKeyChord& slotRef(int row, int slot) {
    keys::ChordPair& c = keys::current()[row];
    return slot == 0 ? c.first : c.second;
}

// Follows the same slot numbering as slotRef, so the two results can be compared directly. It
// returns a copy, which leaves the defaults untouched.
ImGuiKeyChord defaultSlot(int row, int slot) {
    const keys::Action& a = keys::actions()[row];
    return slot == 0 ? a.chord : a.chord2;
}

}  // namespace

// =============================================================================================
// [Key editor]

void Editor::drawKeyEditor() {
    // Draws in a fixed order: capture popup, toolbar, reset popup, table. Since the popups and the
    // toolbar come before the table, a key they change shows in the table within the same frame.
    // The popups are also opened and begun at window level, because ImGui derives a popup's ID
    // from the current ID stack and the two calls must agree.
    if (!showKeyEditor) return;
    const float fs = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(36 * fs, 40 * fs), ImGuiCond_FirstUseEver);
    const bool visible = dock.beginFloating(ICON_TOOLS "  Keyboard Shortcuts###KeyEditor", &showKeyEditor);
    if (!visible) {
        // ImGui wants End for each begun window, even when it is collapsed or hidden and nothing
        // is drawn in it.
        ImGui::End();
        return;
    }
    const int actionCount = (int)keys::actions().size();
    // These indices outlive the frame, so they are checked against the list before use. With 50
    // actions, 0 to 49 are valid and 50 becomes -1, which means no capture or no clash.
    if (look.keyCaptureAction >= actionCount) look.keyCaptureAction = -1;
    if (look.keyConflictAction >= actionCount) look.keyConflictAction = -1;

    // 1. The capture popup opens at the start of the frame after a slot was clicked.
    if (look.keyCaptureAction >= 0 && !ImGui::IsPopupOpen("Press a key")) ImGui::OpenPopup("Press a key");
    if (ImGui::BeginPopupModal("Press a key", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        // Reached when the popup is still open but its capture is gone, for example after the
        // range check above dropped the index.
        if (look.keyCaptureAction < 0) ImGui::CloseCurrentPopup();
        else if (look.keyConflictAction < 0) {
            // ------------------------------------------------------------ [Capture]
            const keys::Action& a = keys::actions()[look.keyCaptureAction];
            ImGui::Text("New key for: %s", a.label);
            ImGui::TextDisabled("Press the key (with Ctrl / Shift / Alt if you like).");
            ImGui::TextDisabled("Esc cancels, Backspace clears this key.");
            // 0 means that nothing was pressed in this frame, so the popup simply stays open.
            // Escape and Backspace are tested before the general case and therefore can't be bound
            // on their own here.
            const ImGuiKeyChord c = keys::chordPressedNow();
            if (c == ImGuiKey_Escape) {
                look.keyCaptureAction = -1;
                ImGui::CloseCurrentPopup();
            } else if (c == ImGuiKey_Backspace) {
                // 0 empties only the clicked slot; the action's other key stays.
                slotRef(look.keyCaptureAction, look.keyCaptureSlot) = 0;
                look.keyCaptureAction = -1;
                ImGui::MarkIniSettingsDirty();
                ImGui::CloseCurrentPopup();
            } else if (c != 0) {
                int otherSlot = 0;
                // Looks for another action that holds this chord. A negative result means the
                // chord is free and can be stored right away; otherwise otherSlot tells which of
                // the other action's two keys it is.
                const int other = keys::findChord(c, look.keyCaptureAction, &otherSlot);
                if (other < 0) {
                    slotRef(look.keyCaptureAction, look.keyCaptureSlot) = c;
                    look.keyCaptureAction = -1;
                    ImGui::MarkIniSettingsDirty();
                    ImGui::CloseCurrentPopup();
                } else {
                    // Nothing is bound yet. The chord and its present owner are only remembered,
                    // and from the next frame the popup shows the clash choice because
                    // keyConflictAction is no longer negative.
                    look.keyPendingChord = c;
                    look.keyConflictAction = other;
                    look.keyConflictSlot = otherSlot;
                }
            }
            // The state is tested again because the code above may have just ended the capture or
            // found a clash. In both cases the button is left out for this frame.
            if (look.keyCaptureAction >= 0 && look.keyConflictAction < 0 && ImGui::Button("Cancel", ImVec2(6 * fs, 0))) {
                look.keyCaptureAction = -1;
                ImGui::CloseCurrentPopup();
            }
        } else {
            // The clash: the captured chord belongs to another action.
            const keys::Action& other = keys::actions()[look.keyConflictAction];
            // Copied before anything is written, since Swap overwrites this slot. If the slot
            // holds Ctrl+A and the user pressed Ctrl+B, the other action ends up with Ctrl+A and
            // this one with Ctrl+B.
            const ImGuiKeyChord old = slotRef(look.keyCaptureAction, look.keyCaptureSlot);
            const std::string pending = keys::chordPretty(look.keyPendingChord);
            ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::kWarning), "%s is already used by \"%s\".", pending.c_str(),
                               other.label);
            // done closes the popup and changed asks for a save. Cancel sets done alone, so both
            // actions keep their keys.
            bool done = false, changed = false;
            // With an empty slot there is no key to hand over, and a swap would do the same as
            // Replace.
            ImGui::BeginDisabled(old == 0);
            if (ImGui::Button("Swap")) {
                slotRef(look.keyConflictAction, look.keyConflictSlot) = old;
                slotRef(look.keyCaptureAction, look.keyCaptureSlot) = look.keyPendingChord;
                done = changed = true;
            }
            ImGui::EndDisabled();
            // ImGui reports a disabled item as not hovered unless told otherwise, and the disabled
            // button is the one that needs the explanation.
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort | ImGuiHoveredFlags_AllowWhenDisabled)) {
                if (old == 0) ImGui::SetTooltip("Nothing to swap: this slot had no key.");
                else ImGui::SetTooltip("\"%s\" gets %s.", other.label, keys::chordPretty(old).c_str());
            }
            ImGui::SameLine();
            if (ImGui::Button("Replace")) {
                // The other action loses just the slot that clashed; its second binding, if it has
                // one, remains.
                slotRef(look.keyConflictAction, look.keyConflictSlot) = 0;
                slotRef(look.keyCaptureAction, look.keyCaptureSlot) = look.keyPendingChord;
                done = changed = true;
            }
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort)) ImGui::SetTooltip("\"%s\" loses the key.", other.label);
            ImGui::SameLine();
            if (ImGui::Button("Cancel")) done = true;
            if (done) {
                // Both indices go back to -1 together, so the next capture starts by waiting for a
                // key and not with an old clash.
                look.keyConflictAction = -1;
                look.keyCaptureAction = -1;
                if (changed) ImGui::MarkIniSettingsDirty();
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
    }

    // 2. Toolbar.
    ImGui::SetNextItemWidth(14 * fs);
    ImGui::InputTextWithHint("##kf", "Search actions or keys...", look.keySearch, sizeof look.keySearch);
    ImGui::SameLine();
    // The name must match the one given to BeginPopupModal below, since ImGui finds the popup by
    // it.
    if (ImGui::Button("Reset All")) ImGui::OpenPopup("Reset all keys?");
    ImGui::SameLine();
    if (ImGui::Button(ICON_EXPORT_IMAGE "  Export...")) {
        const std::string suggested = (pathU8(defaultDir()) / pathU8("Pixaroon.pxkeys")).u8string();
        // The callback captures this, so the Editor must still exist when it runs. The shortcuts
        // are turned into text inside it, so the file gets the keys as they are at that moment. An
        // empty path ends it without a message.
        dialogs::requestSave("Export Keyboard Shortcuts", kKeysSaveFilter, suggested, [this](const std::string& chosen) {
            // ------------------------------------------------------------ [Files]
            if (chosen.empty()) return;
            std::string path = chosen;
            // Only a name without any extension gets one: "mykeys" becomes "mykeys.pxkeys", while
            // "mykeys.txt" stays as typed.
            if (!pathU8(path).has_extension()) path += ".pxkeys";
            const std::string text = std::string(kKeysHeader) + "\n" + keys::serialize(false);
            std::string message;
            if (nes::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()), message))
                setStatus("Exported shortcuts to " + path);
            else
                showError(message);
        });
    }
    ImGui::SameLine();
    if (ImGui::Button(ICON_OPEN "  Import...")) {
        dialogs::requestOpen("Import Keyboard Shortcuts", kKeysOpenFilter, false, defaultDir(),
                             [this](const std::vector<std::string>& paths) {
                                 // No choice leaves the shortcuts alone. Otherwise the first path
                                 // is the one that is read.
                                 if (paths.empty() || paths[0].empty()) return;
                                 std::vector<unsigned char> bytes;
                                 std::string message;
                                 // A failed read returns before applyText, so the present keys
                                 // survive it.
                                 if (!nes::readFile(paths[0], bytes, nes::kReadFileLimit, &message)) {
                                     showError(message);
                                     return;
                                 }
                                 // Writes to the live shortcuts; the returned number is used only
                                 // for the status message.
                                 const int n = keys::applyText(std::string(bytes.begin(), bytes.end()));
                                 ImGui::MarkIniSettingsDirty();
                                 setStatus("Imported " + std::to_string(n) + " shortcuts.");
                             });
    }

    // 3. Reset all.
    if (ImGui::BeginPopupModal("Reset all keys?", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("Put every shortcut back to Pixaroon's defaults?");
        if (ImGui::Button("Reset All", ImVec2(7 * fs, 0))) {
            keys::resetAll();
            ImGui::MarkIniSettingsDirty();
            ImGui::CloseCurrentPopup();
        }
        ImGui::SameLine();
        // A modal popup doesn't close on Escape by itself, so the key is checked here. The false
        // turns off key repeat, so a held key counts once.
        if (ImGui::Button("Cancel", ImVec2(7 * fs, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false)) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }

    ImGui::TextDisabled("Click a key to change it. Menus and tooltips show your keys.");

    // 4. The key table.
    const ImGuiTableFlags flags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                                  ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("##keys", 4, flags)) {
        // Keeps the header row in place while the rest scrolls.
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Action", ImGuiTableColumnFlags_WidthStretch, 3.0f);
        ImGui::TableSetupColumn("Key", ImGuiTableColumnFlags_WidthStretch, 1.5f);
        ImGui::TableSetupColumn("Second key", ImGuiTableColumnFlags_WidthStretch, 1.5f);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, ImGui::GetFrameHeight());
        ImGui::TableHeadersRow();

        // The rows the search lets through, category headers included; only those in view are
        // drawn. Every row is one frame high (the headers too), so the clipper's measure holds.
        const std::string filter = lowered(look.keySearch);
        std::vector<int> rows;  // an action's index, or -1 - index for the header above it
        const char* lastCategory = nullptr;
        for (int row = 0; row < actionCount; ++row) {
            const keys::Action& a = keys::actions()[row];
            const keys::ChordPair now = keys::current()[row];
            if (!filter.empty() && !has(lowered(a.label), filter) && !has(lowered(a.category), filter) &&
                !has(lowered(keys::chordPretty(now.first)), filter) && !has(lowered(keys::chordPretty(now.second)), filter))
                continue;
            // A header is added only ahead of a row that passed the search, so a category without
            // matches shows none. The comparison is with the last row shown, which means the
            // actions of a category must stand together in the list to share one header.
            if (!lastCategory || std::strcmp(lastCategory, a.category) != 0) {
                // The shift by one keeps the header of row 0 apart from row 0 itself: it is stored
                // as -1. Row 5 gives -6, and -1 - (-6) leads back to 5.
                rows.push_back(-1 - row);
                lastCategory = a.category;
            }
            rows.push_back(row);
        }
        // The size test fills the cache on the first draw and again if the number of actions
        // changes; the comparison catches every changed key.
        if (look.keyTableChords != keys::current() || look.keyTableLabels.size() != 2 * (size_t)actionCount) {
            look.keyTableChords = keys::current();
            look.keyTableLabels.assign(2 * (size_t)actionCount, std::string());
            for (int row = 0; row < actionCount; ++row)
                for (int slot = 0; slot < 2; ++slot) {
                    const ImGuiKeyChord chord = slot == 0 ? look.keyTableChords[(size_t)row].first : look.keyTableChords[(size_t)row].second;
                    // Two labels per action lie side by side, so the second key of row 3 is at 2 *
                    // 3 + 1 = 7. ImGui takes the ID only from "###" onward, so a button keeps its
                    // identity when its key text changes; the row and slot pushed below keep the
                    // IDs apart.
                    look.keyTableLabels[2 * (size_t)row + (size_t)slot] = (chord ? keys::chordPretty(chord) : std::string("-")) + "###slot";
                }
        }
        const ImVec4 accent = accentOpaque();
        ImGuiListClipper clipper;
        clipper.Begin((int)rows.size());
        while (clipper.Step())
            for (int at = clipper.DisplayStart; at < clipper.DisplayEnd; ++at) {
                const int row = rows[(size_t)at] < 0 ? -1 - rows[(size_t)at] : rows[(size_t)at];
                const keys::Action& a = keys::actions()[row];
                if (rows[(size_t)at] < 0) {
                    ImGui::TableNextRow();
                    ImGui::TableSetColumnIndex(0);
                    ImGui::AlignTextToFramePadding();
                    // Passed through "%s" so that a percent sign in the text is not read as a
                    // format.
                    ImGui::TextColored(accent, "%s", a.category);
                    continue;
                }
                const keys::ChordPair now = keys::current()[row];
                ImGui::TableNextRow();
                ImGui::PushID(row);
                ImGui::TableSetColumnIndex(0);
                ImGui::AlignTextToFramePadding();
                ImGui::TextUnformatted(a.label);
                for (int slot = 0; slot < 2; ++slot) {
                    ImGui::TableSetColumnIndex(1 + slot);
                    ImGui::PushID(slot);
                    const ImGuiKeyChord chord = slot == 0 ? now.first : now.second;
                    const ImGuiKeyChord def = defaultSlot(row, slot);
                    // A key that differs from its default is shown in the accent color. The push
                    // and the pop test the same two local copies, which can't change in between,
                    // so ImGui's style stack stays balanced.
                    if (chord != def) ImGui::PushStyleColor(ImGuiCol_Text, accent);
                    // A width of -FLT_MIN stretches the button to the right edge of its cell.
                    if (ImGui::Button(look.keyTableLabels[2 * (size_t)row + (size_t)slot].c_str(), ImVec2(-FLT_MIN, 0))) {
                        // Only records the slot. Opening the popup here would tie its ID to the
                        // pushed row and slot, and the BeginPopupModal call at window level would
                        // not find it.
                        look.keyCaptureAction = row;
                        look.keyCaptureSlot = slot;
                        look.keyConflictAction = -1;
                    }
                    if (chord != def) ImGui::PopStyleColor();
                    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort)) {
                        if (chord == def)
                            ImGui::SetTooltip("Click, then press the new key.%s%s", "", "");
                        else
                            ImGui::SetTooltip("Click, then press the new key.%s%s", "\nDefault: ",
                                              def ? keys::chordPretty(def).c_str() : "none");
                    }
                    ImGui::PopID();
                }
                ImGui::TableSetColumnIndex(3);
                // One button serves the whole row and can be clicked only when the action differs
                // from its defaults. The labels above it were already drawn, so they follow in the
                // next frame.
                ImGui::BeginDisabled(keys::isDefault(row));
                if (ImGui::SmallButton("x")) {
                    keys::reset(row);
                    ImGui::MarkIniSettingsDirty();
                }
                ImGui::EndDisabled();
                ui::hoverTip("Back to the default");
                ImGui::PopID();
            }
        ImGui::EndTable();
    }
    ImGui::End();
}

// =============================================================================================
// [Shortcut list]

void Editor::drawShortcutList() {
    // Shows the actions that have a key, then a fixed list of mouse gestures, as one continuous
    // run of table rows. Nothing here changes a binding.
    if (!showShortcutList) return;
    // The size must grow with the list. If it were larger than the number of entries, the spare
    // ones would hold null pointers, and the table below would pass them on as text.
    static const char* const mouse[14][2] = {
        {"Shift / Ctrl + select", "Add to / subtract from selection"},
        {"Selection handles", "Drag corners/edges to scale (Shift: keep shape)"},
        {"Just outside a corner", "Drag to rotate (Shift: 15\xc2\xb0 steps)"},
        {"Ctrl + wheel", "Brush size"},
        {"Alt (hold)", "Temporary picker"},
        {"Shift (shapes, line)", "Square / circle / 45\xc2\xb0 snap"},
        {"Right mouse", "Draw with the secondary color. Nametable: pick"},
        {"Right-click a swatch", "Set the secondary color"},
        {"Ctrl+right-click a palette", "Copy / paste the 4 colors (Ctrl+C / V in the Palettes panel)"},
        {"Mouse wheel, middle drag", "Zoom and pan (Nametable, Tile Editor, Tileset, Sprite)"},
        {"Ctrl+middle drag (Tileset)", "Swap tiles (screen stays the same)"},
        {"Ctrl+Shift+middle drag", "Copy tiles"},
        {"Text tool", "Shift+Enter new line, Enter done"},
        {"Drag files onto window", "Open .chr .pal .nam .rle .pxp .nss .msb .nes .dmp, import images (incl. .aseprite)"},
    };
    const float fs = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(34 * fs, 38 * fs), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating("Keyboard Shortcuts###ShortcutList", &showShortcutList)) {
        ImGui::End();
        return;
    }
    // Only sets the flag that drawKeyEditor tests, so that window appears the next time it is
    // drawn.
    if (ImGui::Button("Customize...")) showKeyEditor = true;
    ImGui::SameLine();
    ImGui::TextDisabled("(also Workspaces > Keyboard Shortcuts)");
    const ImGuiTableFlags flags = ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
    // The rows follow the keys: made again only when one changed, not every frame.
    const std::vector<keys::ChordPair>& chords = keys::current();
    // The size test makes sure the lists are built on the first draw, even if the saved chords
    // happen to match.
    if (look.shortcutListChords != chords || look.shortcutListKeys.size() != keys::actions().size()) {
        look.shortcutListChords = chords;
        look.shortcutListRows.clear();
        look.shortcutListKeys.assign(keys::actions().size(), std::string());
        const char* lastCategory = nullptr;
        for (int i = 0; i < (int)keys::actions().size(); ++i) {
            const keys::Action& a = keys::actions()[(size_t)i];
            std::string text = keys::label(a.id, true);
            // An action without key text is skipped before its header is considered, so a category
            // with no keys at all doesn't appear.
            if (text.empty()) continue;
            if (!lastCategory || std::strcmp(lastCategory, a.category) != 0) {
                look.shortcutListRows.push_back(-1 - i);
                lastCategory = a.category;
            }
            look.shortcutListRows.push_back(i);
            // Stored by action index, not by row position, so skipped actions leave empty strings
            // and the drawing code can use the number from the row list for both key and label.
            look.shortcutListKeys[(size_t)i] = std::move(text);
        }
    }
    if (ImGui::BeginTable("##keyref", 2, flags)) {
        // Only the rows in view are drawn; every row is one line of text high.
        const ImVec4 accent = accentOpaque();
        const std::vector<int>& rows = look.shortcutListRows;
        // The mouse part follows the actions without being stored in the row list. With 20 action
        // rows, index 20 is its heading, 21 to 34 map to mouse[0] to mouse[13], and count is 20 +
        // 1 + 14 = 35.
        const int mouseHeader = (int)rows.size(), count = mouseHeader + 1 + IM_ARRAYSIZE(mouse);
        ImGuiListClipper clipper;
        clipper.Begin(count);
        while (clipper.Step())
            for (int at = clipper.DisplayStart; at < clipper.DisplayEnd; ++at) {
                ImGui::TableNextRow();
                ImGui::TableSetColumnIndex(0);
                // Both mouse cases must be handled before rows is read, because from mouseHeader
                // on the index lies past its end.
                if (at == mouseHeader) {
                    ImGui::TextDisabled("Mouse and modifiers");
                } else if (at > mouseHeader) {
                    ImGui::TextColored(accent, "%s", mouse[at - mouseHeader - 1][0]);
                    ImGui::TableSetColumnIndex(1);
                    ImGui::TextUnformatted(mouse[at - mouseHeader - 1][1]);
                } else if (rows[(size_t)at] < 0) {
                    ImGui::TextDisabled("%s", keys::actions()[(size_t)(-1 - rows[(size_t)at])].category);
                } else {
                    const int i = rows[(size_t)at];
                    ImGui::TextColored(accent, "%s", look.shortcutListKeys[(size_t)i].c_str());
                    ImGui::TableSetColumnIndex(1);
                    ImGui::TextUnformatted(keys::actions()[(size_t)i].label);
                }
            }
        ImGui::EndTable();
    }
    ImGui::End();
}
