// The derived sprite data the editor keeps: the metasprite build of every sprite and the hardware
// cut of the current frame, each rebuilt when its key changes; and the request of the tile write
// for the Sprites manager's "Overwrite tiles?" question.
#pragma once
#include "nes/hwcut.h"
#include "nes/metasprite.h"

struct SpriteBuildState {
    nes::MetaBuild metaBuild;
    int metaBuildRevision = 0;  // document revision metaBuild was last checked at; 0: never built
    // The sprites and settings metaBuild was built from. Frames share their pixels with the
    // document's, so comparing them is cheap while they are unchanged, and an edit of anything
    // else (a CHR pixel, a screen) keeps the build instead of cutting every frame again.
    std::vector<nes::Sprite> metaBuildSprites;
    nes::SpriteHwSettings metaBuildHw;
    bool metaBuilt = false;

    nes::FrameCut frameCut;
    int cutKeyRevision = 0;
    int cutKeySprite = -1;
    int cutKeyFrame = -1;
    int cutKeyTall = 0;

    int pendingOverwrites = 0;     // tiles of other art the write would replace
    bool overwritePrompt = false;  // set by the write; the Sprites manager asks and clears it
};
