// Sprite window and timeline.
//
// The sprite panels come with their own subsystem; until then each method keeps its place in the
// frame, and the docked ones show their empty window at their place in the layout.
#include "app/editor.h"

void Editor::drawSpriteEditor() {
    panelWindow("Sprite", "Sprite", &showSprite);
}

void Editor::drawTimeline() {
    panelWindow("Timeline", "Timeline", &showTimeline);
}
