// Screens, metatiles, properties, undo history, tile clean-up and colour swaps.
//
// The extras panels come with their own subsystem; until then each method keeps its place in the
// frame, and the docked ones show their empty window at their place in the layout.
#include "app/editor.h"

void Editor::drawProperties() {
    panelWindow("Props", "Properties", &showProperties);
}

void Editor::drawMetatiles() {
    panelWindow("Metatiles", "Metatiles", &showMetatiles);
}

void Editor::drawScreens() {
    panelWindow("Screens", "Screens", &showScreens);
}

void Editor::drawHistory() {
    panelWindow("History", "Undo History", &showUndoHistory);
}

void Editor::drawCleanup() {}
void Editor::drawSwapColors() {}
