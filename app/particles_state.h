// State of the Particles window (editor/particles_*.cpp). None of it is saved: every index is
// clamped where it is used, since undo and project loads may shrink the lists under it.
#pragma once
#include <optional>
#include <vector>

#include <imgui.h>

#include "nes/particle_fx.h"

struct ParticlesState {
    bool playing = true;     // the preview plays
    bool guides = true;      // emitter shapes and forces drawn over the preview
    bool tabSwitch = false;  // bring the tab numbered `tab` to the front on the next frame
    bool hwTall = false;     // 8x16 mode the hardware check was computed for
    int effect = 0;
    int emitter = 0;
    int force = 0;
    int frame = 0;           // shown in the preview, 0-based
    int tab = 0;             // 0 Emitters, 1 Forces, 2 Shapes
    int drag = -1;           // grabbed handle: kind * 1000 + index; -1 none
    int bakeSprite = 0;
    float clock = 0;         // playback clock in 60 Hz ticks
    // The effect the hardware check was computed for; empty until the first check.
    std::optional<nes::ParticleEffect> hwEffect;
    std::vector<int> hwCount;  // hardware sprites per frame; -1 not checked yet
    std::vector<int> hwRow;    // most hardware sprites on one row, per frame; -1 not checked yet
    int hwChecked = 0;         // frames from 0 the check has passed in order
    nes::ParticleRun hwRun;    // carries the particles through the check
    nes::ParticleRun showRun;  // carries them through frames shown before the check reaches them
    // Pictures of `hwEffect`'s frames, kept for the canvas and the bakes; hwRendered[i] when
    // hwFrames[i] holds frame i.
    std::vector<nes::ParticleFrame> hwFrames;
    std::vector<uint8_t> hwRendered;
    int shape = 0;             // shape selected in the Shapes tab
    int shapeColor = 3;        // colour 1-3 painted in the Shapes tab
    bool frameOnly = false;    // "This frame only"
    bool underArt = true;      // "Under the art"
    bool loopFrames = true;    // "Loop over its frames"
    int bakeMode = 1;          // 0 replace, 1 add frames, 2 write over, 3 add a layer
    int bakeFrame = 0;         // "after frame" / "from frame", 0-based; -1 before the first
    int bakeOffset[2] = {0, 0};

    // The "Size" fields' own values while they are dragged: the effect takes them snapped to
    // steps of 8, and the drag goes on from where the mouse is rather than from the snapped size.
    int sizeRaw[2] = {32, 32};
    bool sizeActive = false;
    // Per frame: the effect as the frame began, and whether this frame's undo step is recorded.
    nes::ParticleEffect snapshot;
    bool opened = false;
    // The preview's picture of frame `shownFrame` of `hwEffect`, kept until either changes.
    nes::ParticleFrame shown;
    int shownFrame = -1;
    // Tests read the last "Rotation" value shown while an aim knob is dragged.
    float lastAim = 0;
};
