// Layers windows of the canvas; the Edit menu's canvas operations live in editor/canvas_editor.cpp.
//
// The canvas panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

void Editor::addLayersWindow() {}
