// The Boss Setup window's state: selection, preview options, playback and the drag on the preview.
// Not document data, never saved or undone.
#pragma once
#include <cstdint>
#include <vector>

#include "app/textures.h"
#include "nes/boss_hw.h"

struct BossState {
    int sel = 0;          // index into DocState::bossSetups
    int partSel = -1;     // selected part; -1 none
    int frame = 0;        // boss frame shown and edited
    int exportMode = 0;   // 0 baked frames, 1 by parts
    bool limit8 = true;   // "NES limits (8 per row)"
    bool overNametable = true;
    bool boxes = true;
    bool playing = false;
    double playClock = 0;  // seconds since playback (re)started
    int playTick = 0;      // whole 60 Hz ticks since then: the flicker tick
    bool renaming = false;
    bool renameFocus = false;  // the name field takes the keyboard on its first frame
    char renameBuf[48] = {};
    bool dragging = false;
    bool dragRecorded = false;  // the running drag has taken its undo step
    bool pivotDrag = false;
    float dragStartX = 0, dragStartY = 0;  // boss-screen point of the last applied step
    char nameBuf[48] = {};
    int nameBufFor = -1;  // the boss the name field was filled from
    Texture texture;      // the 256 x 240 preview
    std::vector<uint32_t> pixels;  // the preview before upload, kept: a fresh one costs its page faults
    std::vector<uint8_t> colourIndices, paletteIndices;  // the render it is coloured from, kept too
    uint64_t textureKey = 0;  // the inputs the preview was last rendered for
    // The hardware checks and hardware sprites of the shown frame, and copies of what they were
    // worked out from: the boss, the sprite of each part (no frames: no sprite), the frame and
    // the sprite height.
    nes::BossStats stats;
    nes::BossBgReport bgReport;
    std::vector<nes::BossHw> hardware;
    bool checked = false;
    nes::BossSetup checkedBoss;
    std::vector<nes::Sprite> checkedSprites;
    int checkedFrame = 0;
    bool checkedTall = false;
};
