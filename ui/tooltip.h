// The program's one tooltip rule: shown after the GUI library's short hover delay, also over
// disabled items (a disabled button's tooltip is where the user learns why it is disabled).
#pragma once
#include <imgui.h>

namespace ui {

inline void hoverTip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort | ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", text);  // user text is never a format string
}

// The same for text with long lines (a Game Type's description, a line a paragraph): wrapped so
// that the tooltip stays a readable width.
inline void hoverTipWrapped(const char* text) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort | ImGuiHoveredFlags_AllowWhenDisabled)) return;
    ImGui::BeginTooltip();
    ImGui::PushTextWrapPos(32.0f * ImGui::GetFontSize());
    ImGui::TextUnformatted(text);
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

}  // namespace ui
