// The colour edit widget (the library's editor plus copy, paste and pick-from-screen) and the
// screen-wide eyedropper behind it.
#pragma once

#include <cstdint>
#include <string>

#include "imgui.h"

namespace ui {

bool isHex(char ch);
std::string colorHex(const float* col, bool withAlpha);
// Reads "#RRGGBB[AA]", bare or 0x hex, and lists of 3 or 4 numbers (0..1 with a point, else 0..255).
// Alpha is written only when the text gives one; nothing is written on failure.
bool parseColor(const char* text, float* col);

// Drop-in for ImGui::ColorEdit4; true when the colour changed this frame.
bool colorEdit4(const char* label, float* col, int flags = 0);

// ---- Screen eyedropper

// What the eyedropper needs of the platform; a test or another platform may install its own.
struct ScreenAccess {
    // Cursor in desktop coordinates (for the grab) and in the program window's coordinates
    // (for drawing the loupe). False when it cannot be read.
    bool (*cursor)(int& desktopX, int& desktopY, float& windowX, float& windowY);
    // The 11x11 screen pixels whose top-left is (x, y), packed with red in the low byte and
    // alpha 255; false leaves the previous grab in place.
    bool (*grab)(int x, int y, uint32_t* out121);
    // Buttons and keys down right now, whichever window has the focus.
    bool (*input)(bool& left, bool& right, bool& space, bool& enter, bool& escape);
};
// Null means no screen access (the "Pick from screen" button is then disabled).
void setScreenAccess(const ScreenAccess* access);
bool screenAccessAvailable();
// Why picking is unavailable, for the disabled button's tooltip.
extern const char* const kNoScreenAccessReason;

struct EyedropperState {
    ImGuiID id = 0;
    bool active = false;
    bool armed = false;
    bool picked = false;
    float hover[4] = {0, 0, 0, 1};
    float pickedColor[4] = {0, 0, 0, 1};
    uint32_t pixels[121] = {};
};
const EyedropperState& eyedropper();

void eyedropperStart(ImGuiID pickId);
void eyedropperCancel();
bool eyedropperActive();
// Per-frame step: grab, arm, pick or cancel, and draw the loupe. Once per frame after the panels.
void eyedropperFrame();
// The button and key rule alone (used by eyedropperFrame).
void eyedropperInput(bool left, bool right, bool space, bool enter, bool escape);

}  // namespace ui
