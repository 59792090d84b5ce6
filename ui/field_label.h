// Labels before their fields, in every window. The GUI library draws a field's label after it, so
// a row of fields reads "[10] Damage [250] Points", each number seeming to belong to the word
// before it; the program's fields put their label first instead.
#pragma once
#include <imgui.h>
#include <imgui_internal.h>

#include <string>

namespace ui {

// Draws the label (the text before any "##") and returns the id for the field that follows on the
// same line: the label behind "##", so the field draws no label of its own. The field starts right
// after the label, or at fieldX (from the window's left) for fields stacked in a column, and is
// `width` wide (as SetNextItemWidth takes it; 0 the usual width). The label is drawn first, so
// that it comes before the field even when the call is the field's argument.
// A label with no text before its "##" is the field's id as it is.
inline std::string labelFirst(const char* label, float width = 0, float fieldX = 0) {
    const char* end = ImGui::FindRenderedTextEnd(label);
    if (end == label) {
        if (width != 0) ImGui::SetNextItemWidth(width);
        return label;
    }
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label, end);
    if (fieldX > 0) ImGui::SameLine(fieldX);
    else ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    // After the text, which would use it up.
    if (width != 0) ImGui::SetNextItemWidth(width);
    return std::string("##") + label;
}

// Where the fields of a column start whose widest label is `widest`.
inline float labelColumn(const char* widest) {
    return ImGui::GetCursorPosX() + ImGui::CalcTextSize(widest, nullptr, true).x + ImGui::GetStyle().ItemSpacing.x;
}

}  // namespace ui
