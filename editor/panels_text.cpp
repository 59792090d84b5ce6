// Text font window and typed text.
//
// The text panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

void Editor::handleTextInput() {}
void Editor::endNtText() {
    ntTextActive = false;
}
