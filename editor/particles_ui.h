// Small helpers the Particles window's files share.
#pragma once
#include <imgui.h>

// The control just drawn shows `text` as its tooltip when hovered (after the usual delay).
inline void pfxTip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", text);
}

// A button that keeps the fill `face` hovered and held too (the colour swatches); true when clicked.
inline bool pfxColourButton(const char* label, ImU32 face, float width) {
    ImGui::PushStyleColor(ImGuiCol_Button, face);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, face);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, face);
    const bool clicked = ImGui::Button(label, ImVec2(width, 0));
    ImGui::PopStyleColor(3);
    return clicked;
}
