// State of the look-and-input windows (Keyboard Shortcuts, Theme Settings and its similar-colours
// section) that lives as long as the Editor: plain data, held by value in Editor::look.
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "imgui.h"

namespace ui {

struct LookState {
    // ---- Keyboard Shortcuts window: idle (keyCaptureAction -1), capturing a slot, or a conflict
    // waiting for Swap / Replace / Cancel (keyConflictAction >= 0).
    int keyCaptureAction = -1;         // action row being captured
    int keyCaptureSlot = 0;            // 0 first key, 1 second key
    int keyConflictAction = -1;        // action row that already holds keyPendingChord
    int keyConflictSlot = 0;           // its slot holding it
    ImGuiKeyChord keyPendingChord = 0; // the captured chord waiting for the choice
    char keySearch[64] = {};           // kept while the window is closed
    // The read-only shortcut list's rows, made again only when a key changes (they are made from
    // `shortcutListChords`): an action's index, or -1 - index for the category header above it.
    // The mouse rows follow them. `shortcutListKeys` holds each action's keys as the list shows them.
    std::vector<std::pair<ImGuiKeyChord, ImGuiKeyChord>> shortcutListChords;
    std::vector<int> shortcutListRows;
    std::vector<std::string> shortcutListKeys;
    // The key table's button labels ("key###slot", two an action), made again only when a key
    // changes (they are made from `keyTableChords`).
    std::vector<std::pair<ImGuiKeyChord, ImGuiKeyChord>> keyTableChords;
    std::vector<std::string> keyTableLabels;

    // ---- Theme Settings window.
    int themeNameMode = 1;       // "Theme name" popup: 1 save under the typed name, 2 rename
    char themeNameBuf[64] = {};
    char themeFilter[64] = {};
    // The saved themes the window and the Themes menu list: the themes folder is listed again when
    // it is another folder, a second after the last listing (files copied in or removed outside
    // the program show up), and at once after this program saved, renamed or deleted one.
    std::vector<std::string> themeFiles;
    std::string themeFilesDir;
    double themeFilesTime = -100.0;  // ImGui::GetTime() of the last listing

    // ---- Similar colours: not saved, not reset by theme switches.
    int similarTolerance = 0;               // 0..48, per channel in 8-bit steps
    std::set<std::string> similarExcluded;  // colour names left out of group edits
};

}  // namespace ui
