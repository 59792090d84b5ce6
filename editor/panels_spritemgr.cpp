// Sprite manager and the sprite build and export actions.
//
// The spritemgr panels come with their own subsystem; until then each method keeps its place in the
// frame, and the docked ones show their empty window at their place in the layout.
#include "app/editor.h"

void Editor::drawSpriteManager() {
    panelWindow("SpriteMgr", "Sprite Manager", &showSpriteManager);
}

void Editor::actionBuildSpriteTiles(bool) {}
void Editor::actionExportSprites() {}
