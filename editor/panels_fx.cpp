// Palette fades, colour cycles, palette preview, MMC5, scroll preview and checkpoints.
//
// The fx panels come with their own subsystem; until then each method keeps its place in the
// frame.
#include "app/editor.h"

void Editor::drawFades() {}
void Editor::drawColorCycles() {}
void Editor::palPreviewBegin() {
    // The texture keys need the palette hash every frame, preview or not.
    uint64_t h = 1469598103934665603ull;
    for (int p = 0; p < 8; ++p)
        for (int e = 0; e < 4; ++e) h = (h ^ doc.state.palettes.get(p, e)) * 1099511628211ull;
    paletteHash = h;
}

void Editor::palPreviewEnd() {}
