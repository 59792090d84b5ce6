// Shell operations whose full form comes with the file, save, workspace, settings and shortcut
// code. Each keeps its place in the frame and the menus; the simple ones already do their job.
#include <imgui.h>

#include "app/applog.h"
#include "app/editor.h"
#include "app/platform.h"

// ---- Look and input.
void Editor::drawToolbar() { panelWindow("Toolbar", "Tools", &showTools); }
void Editor::drawFloatingTools() {}
void Editor::drawThemeSettings() {}
void Editor::drawShortcutList() {}
void Editor::drawKeyEditor() {}
