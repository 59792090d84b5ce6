/*
 * Converts colours to hex text and back, runs a pick of one pixel from the screen, and wraps the
 * ImGui colour editor with copy, paste and pick. A pick lives in one shared state, g_ed: the
 * widget's button starts it under the widget's ID, and the per-frame step refreshes the hovered
 * colour and then applies the input rules. A confirmed colour waits there until the widget with
 * that ID is drawn again and takes it. The per-frame step must run on while a pick is active, and
 * screen access must be set before the button can start one.
 */
#include "ui/coloredit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "imgui_internal.h"
#include "ui/icons.h"

namespace ui {

// ---- Colour text

bool isHex(char ch) {
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Clamps to 0..1 before scaling, then rounds to nearest: 0.5 gives 127.5 and so 128.
static int toByte(float v) {
    if (!(v >= 0)) return 0;  // also NaN
    if (v > 1) return 255;
    return (int)std::lround(v * 255.0f);
}

// Reads c[3] only when withAlpha is set, so three floats are enough without it.
std::string colorHex(const float* c, bool withAlpha) {
    char buf[16];
    if (withAlpha)
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X%02X", toByte(c[0]), toByte(c[1]), toByte(c[2]), toByte(c[3]));
    else
        std::snprintf(buf, sizeof buf, "#%02X%02X%02X", toByte(c[0]), toByte(c[1]), toByte(c[2]));
    return buf;
}

// A fixed list, so trimming does not depend on the locale as std::isspace would.
static bool isSpace(char ch) {
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\v' || ch == '\f' || ch == '\r';
}

// Needs a character isHex accepts. Digits sort below letters in ASCII, and setting bit 0x20 folds
// upper case to lower: 'F' becomes 'f', giving 15.
static int hexValue(char ch) {
    return ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10;
}

// Reads hex first, then a list of three or four numbers. On false, col is untouched; on true,
// col[3] changes only if the text held an alpha, so callers fill it with a default beforehand.
bool parseColor(const char* text, float* col) {
    if (!text) return false;
    std::string s(text);
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    s = s.substr(b, e - b);
    // Measured after trimming; the cap turns away long clipboard text before any further parsing.
    if (s.empty() || s.size() > 96) return false;

    bool hash = s[0] == '#';
    std::string h = hash ? s.substr(1) : s;
    if (h.size() >= 4 && h[0] == '0' && (h[1] == 'x' || h[1] == 'X')) h = h.substr(2);
    if (h.size() == 6 || h.size() == 8) {
        bool allHex = std::all_of(h.begin(), h.end(), isHex);
        bool letter = std::any_of(h.begin(), h.end(), [](char ch) { return isHex(ch) && !(ch >= '0' && ch <= '9'); });
        // Eight plain decimal digits without '#' are not taken as hex: "12345678" goes on to the
        // number list, where it is a single number and is refused. Six digits are taken as hex
        // even without a letter or '#'.
        if (allHex && (hash || h.size() == 6 || letter)) {
            float v[4];
            for (size_t i = 0; i < h.size() / 2; ++i) v[i] = (hexValue(h[2 * i]) * 16 + hexValue(h[2 * i + 1])) / 255.0f;
            col[0] = v[0];
            col[1] = v[1];
            col[2] = v[2];
            if (h.size() == 8) col[3] = v[3];
            return true;
        }
    }
    // A '#' promises hex, so what failed above must not be tried as numbers.
    if (hash) return false;

    std::vector<double> nums;
    bool point = false;
    const char* p = s.c_str();
    const char* end = p + s.size();
    while (p < end) {
        char ch = *p;
        bool digit = ch >= '0' && ch <= '9';
        if (digit || (ch == '.' && p + 1 < end && p[1] >= '0' && p[1] <= '9')) {
            char* stop = nullptr;
            double v = std::strtod(p, &stop);
            if (!stop || stop == p) return false;
            // A decimal point in at least one number is what allows the 0..1 scale further down.
            if (std::memchr(p, '.', (size_t)(stop - p))) point = true;
            nums.push_back(v);
            p = stop;
            // Skips the suffix of a C float literal, as in "0.5f".
            if (p < end && (*p == 'f' || *p == 'F')) ++p;
            if (nums.size() > 4) return false;
            continue;
        }
        // strchr also matches the string's own terminator, hence the test for a zero character.
        if (std::strchr(" \t,;()[]{}", ch) && ch != '\0') {
            ++p;
            continue;
        }
        // Must be tried before "rgb", which would match too and leave an 'a' that is refused
        // below.
        if (end - p >= 4 && std::strncmp(p, "rgba", 4) == 0) {
            p += 4;
            continue;
        }
        if (end - p >= 3 && std::strncmp(p, "rgb", 3) == 0) {
            p += 3;
            continue;
        }
        return false;
    }
    if (nums.size() != 3 && nums.size() != 4) return false;
    // One scale holds for the whole list. "1.0, 0.5, 0" has a point and nothing above 1, so it is
    // read as 0..1; "1, 1, 1" has no point, so each value is 1/255.
    bool unit = point && std::all_of(nums.begin(), nums.end(), [](double v) { return v <= 1.0; });
    double top = unit ? 1.0 : 255.0;
    // Every number is checked before the first is stored, so a value out of range leaves col as it
    // was.
    for (double v : nums)
        if (!(v >= 0.0 && v <= top)) return false;
    for (size_t i = 0; i < nums.size(); ++i) col[i] = (float)(unit ? nums[i] : nums[i] / 255.0);
    return true;
}

// ---- Screen eyedropper

const char* const kNoScreenAccessReason =
    "Picking from the screen needs an X11 display; this session has none (for example under Wayland).";

// One state for the whole program, so starting a pick in one widget replaces a pick begun in
// another.
static EyedropperState g_ed;
static const ScreenAccess* g_screen = nullptr;

// Keeps the pointer, not a copy: what it points to must outlive its use here. Null means no screen
// access.
void setScreenAccess(const ScreenAccess* access) { g_screen = access; }
bool screenAccessAvailable() { return g_screen != nullptr; }
const EyedropperState& eyedropper() { return g_ed; }

// Resets everything, including a picked colour not yet collected, and leaves the pick unarmed.
void eyedropperStart(ImGuiID pickId) {
    g_ed = EyedropperState();
    g_ed.id = pickId;
    g_ed.active = true;
}

// Leaves picked alone, so a cancelled pick delivers no colour to its widget.
void eyedropperCancel() { g_ed.active = false; }
bool eyedropperActive() { return g_ed.active; }

// Takes buttons and keys as held states, not as presses. Started by a click, a pick sees left
// still down and does nothing; the first call with it released arms the pick; the next left, Space
// or Enter copies the hover colour and ends it. Cancelling is tested first, so Escape or a right
// click wins over a click in the same call.
void eyedropperInput(bool left, bool right, bool space, bool enter, bool escape) {
    if (!g_ed.active) return;
    bool confirm = space || enter;
    if (escape || right) {
        // An Escape already down when the pick started only arms it; the next frame ends it.
        if (g_ed.armed) {
            g_ed.active = false;
            return;
        }
    } else if (g_ed.armed && (left || confirm)) {
        std::memcpy(g_ed.pickedColor, g_ed.hover, sizeof g_ed.hover);
        g_ed.picked = true;
        g_ed.active = false;
        return;
    }
    // The click or key that started the pick must be released before anything is picked.
    if (!g_ed.armed && !left && !confirm) g_ed.armed = true;
}

static void drawLoupe(float cx, float cy) {
    ImGuiViewport* vp = ImGui::GetMainViewport();
    ImDrawList* dl = ImGui::GetForegroundDrawList(vp);
    const float L = ImGui::GetTextLineHeight();
    // The panel reaches from left - 4 to left + 103, so the limit of 107 keeps its right edge 4
    // inside the viewport; the vertical limit does the same with the text row added. The panel
    // sits 22 away from the cursor until a limit moves it.
    float left = std::min(vp->Pos.x + vp->Size.x - 107, std::max(vp->Pos.x + 4, cx + 22));
    float top = std::min(vp->Pos.y + vp->Size.y - 99 - L - 14, std::max(vp->Pos.y + 4, cy + 22));
    dl->AddRectFilled(ImVec2(left - 4, top - 4), ImVec2(left + 103, top + 99 + L + 10), IM_COL32(20, 20, 24, 240), 4);
    // Each grabbed pixel is a 9x9 block.
    for (int y = 0; y < 11; ++y)
        for (int x = 0; x < 11; ++x)
            dl->AddRectFilled(ImVec2(left + x * 9, top + y * 9), ImVec2(left + x * 9 + 9, top + y * 9 + 9),
                              g_ed.pixels[y * 11 + x] | IM_COL32_A_MASK);
    // Frames the middle block, column and row 5, which starts at 5 * 9 = 45: dark outside and
    // white inside, to show on light and dark pixels alike.
    dl->AddRect(ImVec2(left + 44, top + 44), ImVec2(left + 55, top + 55), IM_COL32(0, 0, 0, 255), 0, 0, 2);
    dl->AddRect(ImVec2(left + 45, top + 45), ImVec2(left + 54, top + 54), IM_COL32(255, 255, 255, 255), 0, 0, 1);
    ImVec4 hv(g_ed.hover[0], g_ed.hover[1], g_ed.hover[2], 1);
    dl->AddRectFilled(ImVec2(left, top + 103), ImVec2(left + L, top + 103 + L), ImGui::ColorConvertFloat4ToU32(hv));
    dl->AddText(ImVec2(left + L + 6, top + 103), IM_COL32(230, 230, 230, 255), colorHex(g_ed.hover, false).c_str());
}

// One step of an active pick. Hover is refreshed before the input is read, so a click takes the
// pixel found in this same step.
void eyedropperFrame() {
    if (!g_ed.active) return;
    if (!g_screen) {
        g_ed.active = false;
        return;
    }
    int dx = 0, dy = 0;
    float wx = 0, wy = 0;
    // Without a cursor position this step is skipped, input included, but the pick stays active.
    if (!g_screen->cursor || !g_screen->cursor(dx, dy, wx, wy)) return;
    uint32_t grab[121];
    // Grabs 11x11 pixels with the cursor's in the middle. The local buffer is copied only on
    // success, so a failed grab keeps the previous pixels.
    if (g_screen->grab && g_screen->grab(dx - 5, dy - 5, grab)) std::memcpy(g_ed.pixels, grab, sizeof grab);
    // The middle pixel, 5 * 11 + 5 = 60, with red in its lowest byte.
    uint32_t c = g_ed.pixels[60];
    g_ed.hover[0] = (c & 0xFF) / 255.0f;
    g_ed.hover[1] = ((c >> 8) & 0xFF) / 255.0f;
    g_ed.hover[2] = ((c >> 16) & 0xFF) / 255.0f;
    g_ed.hover[3] = 1;
    bool left = false, right = false, space = false, enter = false, escape = false;
    if (g_screen->input && g_screen->input(left, right, space, enter, escape))
        eyedropperInput(left, right, space, enter, escape);
    // The foreground draw list can be drawn to only inside an ImGui frame, while the pick itself
    // also works outside one.
    if (ImGui::GetCurrentContext() && ImGui::GetCurrentContext()->WithinFrameScope) drawLoupe(wx, wy);
}

// ---- The widget

static void tooltip(const char* text, bool whenDisabled = false) {
    // ImGui reports a disabled item as not hovered unless asked, and a disabled button is where
    // the reason is needed most.
    ImGuiHoveredFlags f = ImGuiHoveredFlags_DelayShort | (whenDisabled ? ImGuiHoveredFlags_AllowWhenDisabled : 0);
    if (ImGui::IsItemHovered(f)) ImGui::SetTooltip("%s", text);
}

static bool clipboardColor(float* col) {
    const char* clip = ImGui::GetClipboardText();
    return parseColor(clip, col);
}

// Pastes into col (three channels without alpha); true when the clipboard held a colour.
static bool pasteInto(float* col, bool withAlpha) {
    // Starts from the current colour, so text without alpha, such as "#482912", keeps the alpha in
    // col.
    float tmp[4] = {col[0], col[1], col[2], col[3]};
    if (!clipboardColor(tmp)) return false;
    col[0] = tmp[0];
    col[1] = tmp[1];
    col[2] = tmp[2];
    if (withAlpha) col[3] = tmp[3];
    return true;
}

bool colorEdit4(const char* label, float* col, int flags) {
    bool changed = false;
    const bool withAlpha = !(flags & ImGuiColorEditFlags_NoAlpha);
    ImGui::PushID(label);
    // Taken here, in the caller's ID scope; inside the popups the same text would hash to another
    // ID, so this value is passed on to eyedropperStart.
    const ImGuiID pickId = ImGui::GetID("##eyedrop");
    // Collects a finished pick once. Alpha stays as it is, since a screen pixel has none.
    if (g_ed.picked && g_ed.id == pickId) {
        col[0] = g_ed.pickedColor[0];
        col[1] = g_ed.pickedColor[1];
        col[2] = g_ed.pickedColor[2];
        g_ed.picked = false;
        changed = true;
    }
    // Our items come first in the library's options menu: the popup is drawn here before the
    // library appends its own items to the same window.
    if (!(flags & ImGuiColorEditFlags_NoOptions) && ImGui::BeginPopup("context")) {
        std::string hex = colorHex(col, withAlpha);
        if (ImGui::MenuItem(ICON_COPY "  Copy", hex.c_str())) ImGui::SetClipboardText(hex.c_str());
        // A scratch copy: testing the clipboard to enable the item must not change col.
        float probe[4] = {col[0], col[1], col[2], col[3]};
        if (ImGui::MenuItem(ICON_PASTE "  Paste", nullptr, false, clipboardColor(probe)))
            changed |= pasteInto(col, withAlpha);
        ImGui::Separator();
        ImGui::EndPopup();
    }
    ImGui::PopID();

    changed |= ImGui::ColorEdit4(label, col, flags);

    // ColorEdit4 opens its "picker" popup under the label's ID, so the same scope is needed to
    // append to that window.
    ImGui::PushID(label);
    if (!(flags & ImGuiColorEditFlags_NoPicker) && ImGui::BeginPopup("picker")) {
        ImGui::Separator();
        // Read once, so pressing Cancel does not switch branches halfway through the frame.
        bool mine = g_ed.active && g_ed.id == pickId;
        if (mine) {
            if (ImGui::Button(ICON_PICKER "  Cancel")) eyedropperCancel();
            ImGui::SameLine();
            ImVec4 hv(g_ed.hover[0], g_ed.hover[1], g_ed.hover[2], 1);
            ImGui::ColorButton("##hover", hv, ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoTooltip);
            ImGui::SameLine();
            ImGui::TextDisabled("Click anywhere (any monitor) or press Space. Esc / right-click cancels.");
            // Cover the program's window so the click that picks does not reach the widgets
            // under it.
            ImGuiViewport* vp = ImGui::GetMainViewport();  // one viewport in this library version
            // Opened only when not already open, and again if something closed it while the pick
            // goes on.
            if (!ImGui::IsPopupOpen("##eyeblock")) ImGui::OpenPopup("##eyeblock");
            ImGui::SetNextWindowPos(vp->Pos);
            ImGui::SetNextWindowSize(vp->Size);
            if (ImGui::BeginPopup("##eyeblock", ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBackground |
                                                     ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNav)) {
                ImGui::InvisibleButton("##block", ImGui::GetContentRegionAvail());
                ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                // Cancel above may have ended the pick in this very frame.
                if (!g_ed.active) ImGui::CloseCurrentPopup();
                ImGui::EndPopup();
            }
        } else {
            bool canPick = screenAccessAvailable();
            ImGui::BeginDisabled(!canPick);
            if (ImGui::Button(ICON_PICKER "  Pick from screen")) eyedropperStart(pickId);
            ImGui::EndDisabled();
            // Must directly follow the button, as tooltip looks at the last item drawn.
            tooltip(canPick ? "Pick a color from anywhere on any monitor, even outside Pixaroon."
                            : kNoScreenAccessReason,
                    true);
            ImGui::SameLine();
            std::string hex = colorHex(col, withAlpha);
            if (ImGui::Button(ICON_COPY "  Copy")) ImGui::SetClipboardText(hex.c_str());
            char tip[64];
            std::snprintf(tip, sizeof tip, "Copies %s (Ctrl+C)", hex.c_str());
            tooltip(tip);
            ImGui::SameLine();
            float probe[4] = {col[0], col[1], col[2], col[3]};
            bool canPaste = clipboardColor(probe);
            ImGui::BeginDisabled(!canPaste);
            if (ImGui::Button(ICON_PASTE "  Paste")) changed |= pasteInto(col, withAlpha);
            ImGui::EndDisabled();
            tooltip(canPaste ? "Pastes the color on the clipboard (Ctrl+V)"
                             : "The clipboard doesn't hold a color (hex like #4829125A, or 72, 41, 18).",
                    true);
            // Keys only while no text field of the editor is being typed in.
            if (!ImGui::GetIO().WantTextInput) {
                if (ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_C)) ImGui::SetClipboardText(hex.c_str());
                if (canPaste && ImGui::IsKeyChordPressed(ImGuiMod_Ctrl | ImGuiKey_V)) changed |= pasteInto(col, withAlpha);
            }
        }
        ImGui::EndPopup();
    }
    ImGui::PopID();
    return changed;
}

}  // namespace ui
