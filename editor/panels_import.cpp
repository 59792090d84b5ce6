// Image import window and its actions.
//
// The import panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

void Editor::drawImport() {}
void Editor::actionImportImage() {}
void Editor::importFromClipboard() {}
