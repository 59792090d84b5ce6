// Rows of buttons that flow like words: an item stays on the line while it still fits the window,
// else it starts the next one, so narrow docked panels never hide their last buttons.
#pragma once
#include <imgui.h>

struct FlowLayout {
    bool first = true;
    // Call before an item of the given width.
    void next(float width) {
        if (first) {
            first = false;
            return;
        }
        const float right = ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + width;
        const float limit = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
        if (right <= limit) ImGui::SameLine();
    }
};
