// The Sprite window, the Timeline, the sprite layers and the markers: the window state they keep
// beside the Editor's shared sprite picks, and the arithmetic of their controls, kept free of the
// GUI so it can be checked on its own.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "app/textures.h"

namespace spritewin {

constexpr int kMaxDuration = 600;  // ten seconds at 60 Hz
constexpr int kMaxBeat = 60;

// A packed colour (red in the low byte) with another alpha.
inline uint32_t withAlpha(uint32_t packed, uint32_t alpha) { return (packed & 0x00FFFFFFu) | (alpha << 24); }

inline int clampDuration(int d) { return std::clamp(d, 1, kMaxDuration); }

// "Hold one beat less": one beat off, or a single tick when the hold is not longer than a beat.
inline int holdLess(int d, int beat) {
    const int b = std::max(beat, 1);
    return d > b ? std::min(d - b, kMaxDuration) : 1;
}
// "Hold one beat more": up to the next whole beat after the current hold.
inline int holdMore(int d, int beat) {
    const int b = std::max(beat, 1);
    return clampDuration(b * (d / b + 1));
}
// "Hold ×2" on whole beats, "Hold 1.7" between them.
inline std::string holdText(int d, int beat) {
    const int b = std::max(beat, 1);
    char buf[48];
    if (d % b == 0)
        std::snprintf(buf, sizeof buf, "Hold \xC3\x97%d", d / b);
    else
        std::snprintf(buf, sizeof buf, "Hold %.1f", (double)d / b);
    return buf;
}
// A new beat rescales the holds that were whole beats of the old one; others stay.
inline int rescaleForBeat(int d, int oldBeat, int newBeat) {
    const int b = std::max(oldBeat, 1);
    return d % b == 0 ? clampDuration(newBeat * (d / b)) : d;
}
// The hold of a frame cell in whole beats (rounded), at least 1.
inline int holdBeats(int d, int beat) { return std::max(1, (d + beat / 2) / std::max(beat, 1)); }
// The strip's cell label: "3  ·  ×2" on whole beats, "3  ·  10f" otherwise.
inline std::string cellLabel(int number, int d, int beat) {
    const int hb = holdBeats(d, beat);
    char buf[48];
    if (hb == 1 || (beat > 1 && d % beat != 0))
        std::snprintf(buf, sizeof buf, "%d  \xC2\xB7  %df", number, d);
    else
        std::snprintf(buf, sizeof buf, "%d  \xC2\xB7  \xC3\x97%d", number, hb);
    return buf;
}

inline int floorMod(int a, int m) { return ((a % m) + m) % m; }

// Where a click at canvas position (x, y) puts a new hand-placed piece: snapped to the 8 x M grid
// with Shift, else centred on the mouse. M is 16 in 8x16 mode, else 8.
inline void newPiecePos(float x, float y, bool snap, bool tall, int& outX, int& outY) {
    const int fx = (int)std::floor(x), fy = (int)std::floor(y), m = tall ? 16 : 8;
    if (snap) {
        outX = fx - floorMod(fx, 8);
        outY = fy - floorMod(fy, m);
    } else {
        outX = fx - 4;
        outY = fy - (tall ? 8 : 4);
    }
}
// Where a dragged piece goes: the mouse less the grab offset, rounded (to the 8 x M grid with
// Shift), kept at least one pixel row and column over a w x h canvas.
inline void dragPiecePos(float x, float y, float grabX, float grabY, bool snap, bool tall, int w, int h, int& outX,
                         int& outY) {
    const int m = tall ? 16 : 8;
    float tx = std::round(x - grabX), ty = std::round(y - grabY);
    if (snap) {
        tx = std::round(tx / 8.0f) * 8.0f;
        ty = std::round(ty / (float)m) * (float)m;
    }
    outX = std::clamp((int)tx, -7, std::max(-7, w - 1));
    outY = std::clamp((int)ty, tall ? -15 : -7, std::max(tall ? -15 : -7, h - 1));
}

struct Box {
    int x = 0, y = 0, w = 1, h = 1;
};
// A box marker dragged from (sx, sy) to (px, py): spans both, at least 1 x 1.
inline Box dragBox(int sx, int sy, int px, int py) {
    return Box{std::min(px, sx), std::min(py, sy), std::max(std::abs(px - sx), 1), std::max(std::abs(py - sy), 1)};
}

// The sprite that is current after deleting `index` from a list that now has `countAfter`
// sprites: the one that followed, or the new last one; -1 when the list is empty.
inline int afterDelete(int index, int countAfter) { return std::min(index, countAfter - 1); }

}  // namespace spritewin

// Window state of the sprite windows that is not shared with other panels (the current sprite,
// frame, layer and playback live with the Editor's picks).
struct SpriteWindowsState {
    // Hand-placed hardware sprites.
    int handSel = -1;  // selected piece of the current frame
    bool handDragging = false;
    float handGrabX = 0, handGrabY = 0;  // mouse minus the grabbed piece's top-left
    // Markers.
    int markerSel = -1;
    bool showMarkers = true;
    bool markerDragging = false;
    int markerDragX = 0, markerDragY = 0;  // where the drag began
    int markerRenaming = -1;
    char markerRenameBuf[64] = {};
    // The mouse cursor the canvas asked for in the last frame, and where the sprite canvas was last
    // drawn: the screen position of pixel (0, 0) and screen pixels per canvas pixel (for tests).
    int cursorAsked = -1;
    float canvasX = 0, canvasY = 0, canvasZoom = 0;
    // The Timeline's thumbnails, one picture per frame cell, made again only when what it shows
    // changed: the frame's pixels (their stamp), the sprite's size, its shown layers and their colours.
    std::vector<Texture> thumbs;
    std::vector<std::vector<uint32_t>> thumbKeys;
    std::vector<uint32_t> thumbRgba;
};
