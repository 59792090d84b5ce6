// The Sprites manager's window state (the preview's zoom and pan and its hardware-sprite outlines)
// and the small rules of its list and preview, kept apart from drawing so they are tested headless.
#pragma once

struct SpriteMgrState {
    bool previewShowHw = true;       // outline the hardware sprites and show the origin
    float previewZoom = 0;           // screen pixels per sprite pixel; 0 or less: fit
    float previewPan[2] = {0, 0};    // screen pixels; used only while zoomed
    int redrawList = 0;              // a context-menu edit ended the list early: draw it next frame
    bool rowDragged = false;         // the last left press in the list dragged a row away
};

namespace spritemgr {

// The next zoom of the preview ladder (1 .. 64) in or out from `scale`; `scale` itself when the
// ladder ends there.
float zoomStep(float scale, bool in);
// Pixel size of a list thumbnail: multiples of 0.5 that fit `box`, never below 0.5.
float thumbScale(float box, int width, int height);
// The first sprite tile as stored from an entered value: 0..255, even in 8x16 mode.
int firstTile(int entered, bool tall);
// The current index after a context-menu delete of `erased` leaves `count` sprites: one back when
// the current one was the deleted one or after it.
int currentAfterMenuDelete(int current, int erased, int count);

}  // namespace spritemgr
