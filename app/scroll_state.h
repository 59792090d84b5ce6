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
    // The 512x480 field of the four slots, top left, top right, bottom left, bottom right: each
    // quadrant shows the picture of quadrantShows[q], the first quadrant with the same screen.
    Texture quadrantTextures[4];
    int quadrantShows[4] = {0, 1, 2, 3};
    uint64_t quadrantKeys[4] = {};           // what each picture was drawn from; 0 not kept
    std::vector<unsigned int> screenPixels;  // one slot's screen, reused
    // The control whose drag or typing opened the current undo step of the split list; 0 none.
    // Another control, or the same one pressed again, opens a new step.
    unsigned int splitEditItem = 0;
};

// True before a window of this full name ("Title###id") has ever been shown or saved: the dock
// gives new floating windows one default size, and a window that wants its own sets it then.
bool windowFirstUse(const char* fullName);
