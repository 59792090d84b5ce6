// Nametable layers and auto-tile terrains.
//
// The ntlayers panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

void Editor::drawNtLayers() {}
void Editor::drawTerrain() {}
