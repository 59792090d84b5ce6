// Tileset, Tile Editor, Layers, Palettes and Nametable views.
//
// The views panels come with their own subsystem; until then each method keeps its place in the
// frame, and the docked ones show their empty window at their place in the layout.
#include "app/editor.h"

void Editor::drawNametable() {
    panelWindow("Nametable", "Nametable", &showNametable);
}

void Editor::drawTileset() {
    panelWindow("Tileset", "Tileset", &showTileset);
}

void Editor::drawTileEditor() {
    panelWindow("TileEditor", "Tile Editor", &showTileEditor);
}

void Editor::drawLayers() {
    panelWindow("Layers", "Layers", &showLayers);
}

void Editor::drawPalettes() {
    panelWindow("Palettes", "Palettes", &showPalettes);
}
