// State of the palette effects: the live preview of colour cycles and palette swaps, and the
// Palette Fades window's settings. None of it is saved; the cycles, swaps and palettes themselves
// are document data. The windows and the preview live in editor/panels_fx.cpp.
#pragma once
#include "nes/palette.h"

struct PalAnimState {
    bool palAnimPlay = false;       // the preview plays
    double palAnimTime = 0;         // the preview's clock in seconds
    float palAnimSpeed = 1.0f;      // speed factor of the clock
    nes::Palettes palPreviewReal;   // the true palettes while this frame's preview runs
    nes::Palettes palPreviewShown;  // what this frame's preview wrote into the document
    // The Palette Fades window.
    int fadeToBlack = 4;            // 1-4 rows darker
    int fadeToWhite = 4;            // 1-4 rows brighter
    int fadeRow = 0;                // the picked row, -fadeToBlack..fadeToWhite; 0 the palettes as they are
};
