// Text that wraps at the window's edge in a colour of its own: the hints and warnings that run
// longer than a narrow window is wide. Like ImGui::TextColored and ImGui::TextDisabled, wrapped.
#pragma once
#include <imgui.h>

#include <cstdarg>

namespace ui {

inline void textWrappedColoredV(const ImVec4& colour, const char* fmt, va_list args) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextWrappedV(fmt, args);
    ImGui::PopStyleColor();
}

void textWrappedColored(const ImVec4& colour, const char* fmt, ...) IM_FMTARGS(2);
inline void textWrappedColored(const ImVec4& colour, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    textWrappedColoredV(colour, fmt, args);
    va_end(args);
}

void textDisabledWrapped(const char* fmt, ...) IM_FMTARGS(1);
inline void textDisabledWrapped(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    textWrappedColoredV(ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled), fmt, args);
    va_end(args);
}

}  // namespace ui
