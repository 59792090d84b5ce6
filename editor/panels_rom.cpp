// ROM / binary view, emulator dumps and NEXXT files.
//
// The rom panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

void Editor::drawRomView() {}
void Editor::drawDumpWindow() {}
void Editor::actionOpenRom() {}
void Editor::actionImportDump() {}
void Editor::actionImportMsb() {}
void Editor::actionExportNss() {}
void Editor::actionExportMsb() {}
bool Editor::romHasChrArea() const {
    return false;
}

void Editor::saveChrIntoRom() {}
