// Small helpers the Particles window's files share.
#pragma once
#include <imgui.h>

// The control just drawn shows `text` as its tooltip when hovered (after the usual delay).
inline void pfxTip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", text);
}
