// State of text entry: tiles typed onto the nametable, pixel text on the pixel canvas and pixel
// text laid over the nametable, with the maths of the nametable text's handles.
//
// The flags other panels read (typing active, the caret cell, the nametable text, the text mode
// and the style) are Editor members; the rest of the typing state lives here. The handle maths is
// free functions without the GUI library's context, so the snap, the move clamp and the scale drags
// are tested headless; the methods live in editor/panels_text.cpp and editor/pixel_text.cpp.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "app/textures.h"
#include "nes/textfont.h"
#include "nes/tileplan.h"

// One letter typed onto the nametable: its cell and the tile the cell held before.
struct NtTypedCell {
    int x = 0, y = 0;
    uint8_t oldTile = 0;
};

// Pixel text lying over the nametable until it is added to the screen or dropped.
struct NtPixelTextSession {
    bool active = false;
    std::string text;  // characters 32..126 and newlines
    int x = 0, y = 0;  // screen pixel of the picture's top-left corner; may lie off the screen
    int drag = 0;      // 0 none, 1 move, 2 corner (both scales), 3 right edge (width), 4 bottom edge (height)
    float pressMouseX = 0, pressMouseY = 0;  // pointer at the drag's start, in screen pixels
    int pressX = 0, pressY = 0;              // x and y at the drag's start
    int width = 0, height = 0;               // the rendered picture
    std::vector<uint8_t> pixels;             // width x height: 0 untouched, else colour + 1
    nes::TextTilePlan plan;
};

struct TextState {
    // Tile typing: where it started (Enter and wrapping go back to its column), whether it has
    // opened its undo step, and every letter placed since it started.
    int ntTextStartX = 0, ntTextStartY = 0;
    bool ntTextEditOpened = false;
    std::vector<NtTypedCell> ntTextTyped;
    // Set in a frame in which a text entry took the keyboard; the shortcut dispatch stays quiet.
    bool textOwnsKeys = false;

    // Canvas text: the canvas kind it belongs to, its top-left grid pixel, the text, the caret.
    int canvasTextKind = 0;
    int canvasTextX = 0, canvasTextY = 0;
    std::string canvasText;
    int canvasTextCaretX = 0, canvasTextCaretY = 0;
    int canvasTextCaretH = 5;

    // Nametable text options.
    bool ntTextSnap = false;   // keep the nametable text on the tile grid
    bool ntTextBoxes = true;   // outline every cell the text touches

    // The nametable text's plan was made for this revision and these two colours; an undo, an
    // edit elsewhere or a new colour plans it again. Each plan counts up planSerial.
    int planRev = INT_MIN, planC1 = -1, planC2 = -1;
    int planSerial = 0;
    // The planned cells as drawn over the screen, and the key they were drawn for.
    Texture previewTexture;
    uint64_t previewKey = ~0ull;
    std::vector<uint32_t> previewPixels;
};

// The look pixel text starts with: the small font at scale 1, one font pixel between lines.
inline nes::TextStyle pixelTextStyle() {
    nes::TextStyle s;
    s.lineGap = 1;
    return s;
}

// A text entry holds at most this many bytes; newlines are let in past it.
constexpr size_t kMaxTextBytes = 400;

namespace textview {

// v to the nearest integer, halves away from zero.
int roundAway(double v);
// v to the nearest multiple of 8, halves away from zero.
int snap8(double v);

// The caret relative to the text's top-left corner, in picture pixels, and its height.
struct Caret {
    int x = 0, y = 0, h = 5;
};
Caret caretOf(const std::string& text, const nes::TextStyle& style, const nes::Chr* chr, const nes::TextMap* map);

// The handle under the pointer (screen pixels), given the box corners: 2 the corner, 3 the right
// handle, 4 the bottom handle, 0 none. Each catches the pointer up to 8 screen pixels away.
int hitHandle(float tlX, float tlY, float brX, float brY, float mouseX, float mouseY);

// Where a move drag puts the text with the pointer at (px, py) in screen pixels: the offset
// rounded, snapped when asked, clamped so one column and one row of the picture stay on screen.
void moveDrag(const NtPixelTextSession& t, float px, float py, bool snap, int& nx, int& ny);

// The style after a scale drag (drag 2, 3 or 4) with the pointer at (px, py) in screen pixels;
// false when the scales stay as they are.
bool scaleDrag(const NtPixelTextSession& t, int drag, float px, float py, bool shift, nes::TextStyle& style);

}  // namespace textview
