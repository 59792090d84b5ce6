// State of the Swap Colors dialog and the swap it runs.
//
// The swap itself is a free function over the canvas context, so every scope runs and is tested
// without a window; the dialog lives in editor/panels_swap.cpp.
#pragma once

#include <string>

#include "app/canvas_state.h"

struct SwapColorsState {
    int colorA = 1;  // "Swap color"
    int colorB = 2;  // "with"
    int scope = 0;   // 0 the selection or the edited tiles / frame and layer; 1 the whole bank / sprite
    bool palette = false;  // also exchange the two entries of the sub-palette
};

struct SwapRequest {
    int a = 1, b = 2;
    bool whole = false;        // the whole bank or the whole sprite, else what the canvas edits
    bool spriteMode = false;   // the Sprite editor is active and has a current sprite
    int bank = 0;              // the bank a whole-bank swap works on
    int subPalette = 0;        // 0-7: the sub-palette whose entries the palette step exchanges
    bool palette = false;
};

struct SwapResult {
    int pixels = 0;
    bool paletteChanged = false;
};

namespace canvas {

// The sub-palette the swap's palette step works on: the current sprite layer's (4-7) while the
// Sprite editor is active with a current sprite, else `subPalette`.
int swapSubPalette(const CanvasCtx& c, int subPalette);
// Whether the dialog works on the current sprite rather than on tiles.
bool swapSpriteMode(const CanvasCtx& c);

// One swap, as one undo step (the pixels' own step, or a Palette step when only the palette
// changes); raises the revision and reports on the status line.
SwapResult swapColors(CanvasCtx& c, const SwapRequest& r);

// The status line after a swap.
std::string swapStatus(int a, int b, int pixels, bool paletteToo);

}  // namespace canvas
