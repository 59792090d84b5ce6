// Canvas operations the Edit menu calls.
//
// The canvas panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

bool Editor::canvasHasFloating() const {
    return false;
}

bool Editor::canvasHasSelection() const {
    return false;
}

bool Editor::canvasClipboardFull() const {
    return false;
}

void Editor::canvasCopy(bool) {}
void Editor::canvasPaste() {}
void Editor::canvasClear() {}
void Editor::canvasSelectAll() {}
void Editor::canvasDeselect() {}
void Editor::canvasFlip(bool) {}
void Editor::canvasRotate() {}
void Editor::addLayersWindow() {}
void Editor::updateToolAvailability() {}
