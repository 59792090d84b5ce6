// Rows of buttons that flow like words: an item stays on the line while it still fits the window,
// else it starts the next one, so narrow docked panels never hide their last buttons.
#pragma once
#include <imgui.h>

#include <algorithm>

#include "ui/theme.h"
#include "ui/tooltip.h"

struct FlowLayout {
    bool first = true;
    // Call before an item of the given width; `spacing` is the gap to the item before it on the
    // same line (negative: the style's).
    void next(float width, float spacing = -1.0f) {
        if (first) {
            first = false;
            return;
        }
        const float gap = spacing < 0 ? ImGui::GetStyle().ItemSpacing.x : spacing;
        const float right = ImGui::GetItemRectMax().x + gap + width;
        const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        if (right <= limit) ImGui::SameLine(0.0f, spacing);
    }
    // A text button at least a square wide, tinted with the accent while `on`.
    bool textButton(const char* label, bool on, const char* tip) {
        const float w = std::max(ImGui::CalcTextSize(label, nullptr, true).x + 2 * ImGui::GetStyle().FramePadding.x,
                                 1.3f * ImGui::GetFrameHeight());
        next(w);
        if (on) {
            ImVec4 c = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
            c.w = 0.55f;
            ImGui::PushStyleColor(ImGuiCol_Button, c);
        }
        const bool pressed = ImGui::Button(label, ImVec2(w, 0));
        if (on) ImGui::PopStyleColor();
        ui::hoverTip(tip);
        return pressed;
    }
};
