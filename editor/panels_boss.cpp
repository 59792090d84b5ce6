// Boss setup window.
//
// The boss panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

void Editor::drawBoss() {}
