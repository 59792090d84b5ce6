// View state of the Scroll Preview window: the mirroring and the Screens entry in each nametable
// slot, the scroll and the camera, auto-scroll, the cached picture of the four slots, and the
// split edit in progress. Lives as long as the Editor; nothing here is saved (the split list and
// the top band's speed are the document's).
#pragma once
#include <cstdint>
#include <vector>

#include "app/textures.h"

struct ScrollPreviewState {
    int scrollMirroring = 1;            // 0 Horizontal, 1 Vertical, 2 Four-screen, 3 Single screen
    int scrollSlots[4] = {0, 0, 0, 0};  // Screens entry shown in each slot
    float scrollPosX = 0, scrollPosY = 0;    // 0-511, 0-479
    float autoScrollX = 0, autoScrollY = 0;  // pixels per 60 Hz frame, -4 to 4
    double scrollCameraX = 0, scrollCameraY = 0;
    Texture scrollTexture;              // the 512x480 field of the four slots
    uint64_t quadrantKeys[4] = {};      // what each quadrant of the picture was drawn from
    std::vector<uint32_t> pixels;       // the field before upload
    std::vector<unsigned int> screenPixels;  // one slot's screen, reused
    // The control whose drag or typing opened the current undo step of the split list; 0 none.
    // Another control, or the same one pressed again, opens a new step.
    unsigned int splitEditItem = 0;
};

// True before a window of this full name ("Title###id") has ever been shown or saved: the dock
// gives new floating windows one default size, and a window that wants its own sets it then.
bool windowFirstUse(const char* fullName);
