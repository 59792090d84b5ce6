// The derived sprite data the editor keeps: the metasprite build of every sprite and the hardware
// cut of the current frame, each rebuilt when its key changes; and the request of the tile write
// for the Sprites manager's "Overwrite tiles?" question.
#pragma once
#include "nes/hwcut.h"
#include "nes/metasprite.h"

struct SpriteBuildState {
    nes::MetaBuild metaBuild;
    int metaBuildRevision = 0;  // document revision of metaBuild; 0: never built

    nes::FrameCut frameCut;
    int cutKeyRevision = 0;
    int cutKeySprite = -1;
    int cutKeyFrame = -1;
    int cutKeyTall = 0;

    int pendingOverwrites = 0;     // tiles of other art the write would replace
    bool overwritePrompt = false;  // set by the write; the Sprites manager asks and clears it
};
