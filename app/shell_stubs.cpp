// Shell operations whose full form comes with the file, save, workspace, settings and shortcut
// code. Each keeps its place in the frame and the menus; the simple ones already do their job.
#include <imgui.h>

#include "app/applog.h"
#include "app/editor.h"
#include "app/platform.h"

// ---- Opening and saving.
void Editor::openPaths(const std::vector<std::string>& paths) {
    for (const std::string& p : paths) applog::line("Open " + p);
}
void Editor::actionNew() {
    pendingAction = 1;
    if (hasUnsavedChanges()) unsavedPending = true;
    else runPending();
}
void Editor::actionOpen() {}
void Editor::actionSaveAll() {}
void Editor::actionSaveAs(SaveTarget) {}
void Editor::processSaveQueue() {}
void Editor::actionExportNametablePng() {}
void Editor::actionExportImage(int) {}
void Editor::actionExportChrPng() {}

// ---- Settings window and shell folders.
void Editor::actionSetProjectsFolder() {}
void Editor::openLogFolder() { platform::openInShell(applog::dir()); }
void Editor::actionExportIcons() {}
void Editor::drawSettings() {}

// ---- Workspaces, front tabs, themes before the frame.
void Editor::beforeNewFrame() {}
void Editor::menuWorkspaces() {
    if (ImGui::MenuItem("Default Layout")) resetLayout = true;
}
void Editor::drawWorkspacePopups() {}
int Editor::bringWindowsOnScreen(bool) { return 0; }
void Editor::applyFrontTabs() {}

// ---- Look and input.
void Editor::handleShortcuts() {}
void Editor::drawToolbar() { panelWindow("Toolbar", "Tools", &showTools); }
void Editor::drawFloatingTools() {}
void Editor::drawThemeSettings() {}
void Editor::drawShortcutList() {}
void Editor::drawKeyEditor() {}
