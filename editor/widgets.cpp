// Small widgets every panel shares: an icon button, a swatch of one NES colour, and a pixel
// picture drawn with crisp nearest-neighbour pixels. They hold no state and behave like the GUI
// library's own: a result of true means "clicked".
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/editor.h"
#include "nes/palette.h"
#include "ui/theme.h"

namespace {

// The id of the current panel (the root of child regions): the part after "###" when the name has one.
std::string windowKey() {
    const char* name = ImGui::GetCurrentWindow()->RootWindow->Name;
    const char* id = std::strstr(name, "###");
    return id ? std::string(id + 3) : std::string(name);
}

// The draw callbacks that switch the renderer's sampler. The OpenGL 3 back end of the GUI library
// in use offers none, so both stay empty and our textures' own nearest filtering applies; a back
// end that has them sets them here.
ImDrawCallback g_samplerNearest = nullptr;
ImDrawCallback g_samplerLinear = nullptr;

}  // namespace

void logItem(Editor& e, const std::string& name) {
    if (!e.tileWin.logItems) return;
    const ImVec2 a = ImGui::GetItemRectMin(), b = ImGui::GetItemRectMax();
    e.tileWin.items[windowKey() + "/" + name] = ImVec4(a.x, a.y, b.x, b.y);
}

void logItem(Editor& e, const char* name) {
    if (e.tileWin.logItems) logItem(e, std::string(name));
}

bool Editor::iconButton(const char* icon, const char* tooltip, bool selected, bool enabled) {
    ImGui::PushID(tooltip);
    const float side = ImGui::GetFrameHeight();
    int colours = 0;
    if (selected) {
        const ImVec4 accent = ImGui::ColorConvertU32ToFloat4(ui::kAccent);
        ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(accent.x, accent.y, accent.z, 0.85f));
        ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(1.0f, 0.62f, 0.32f, 0.95f));
        ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.08f, 0.08f, 0.10f, 1.0f));
        colours = 3;
    }
    if (!enabled) {
        ImGui::BeginDisabled();
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ui::kDisabledIcon));
        ++colours;
    }
    const bool clicked = ImGui::Button(icon, ImVec2(side, side));
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopStyleColor(colours);
    logItem(*this, tooltip);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip | ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", tooltip);
    ImGui::PopID();
    return clicked && enabled;
}

void Editor::paletteSwatch(const char* id, uint8_t nesColour, float size, bool selected, bool* leftClicked,
                           bool marked, bool* rightClicked) {
    const ImVec2 a = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton(id, ImVec2(size, size), ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered();
    if (leftClicked) *leftClicked = ImGui::IsItemClicked(ImGuiMouseButton_Left);
    if (rightClicked) *rightClicked = ImGui::IsItemClicked(ImGuiMouseButton_Right);
    logItem(*this, id);
    const ImVec2 b(a.x + size, a.y + size);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(a, b, nes::masterColorU32(nesColour), 2.0f);
    if (selected) {
        dl->AddRect(ImVec2(a.x - 1, a.y - 1), ImVec2(b.x + 1, b.y + 1), IM_COL32(255, 255, 255, 255), 3.0f, 0, 2.0f);
        dl->AddRect(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), IM_COL32(0, 0, 0, 0xC8), 2.0f);
    } else {
        dl->AddRect(a, b, hovered ? (ImU32)ui::kHover : IM_COL32(0, 0, 0, 0x78), 2.0f);
    }
    if (marked) {
        const float m = std::max(5.0f, std::floor(0.32f * size));
        dl->AddTriangleFilled(ImVec2(b.x - m, b.y), ImVec2(b.x, b.y - m), b, IM_COL32(255, 255, 255, 0xEB));
        dl->AddTriangle(ImVec2(b.x - m, b.y), ImVec2(b.x, b.y - m), b, IM_COL32(0, 0, 0, 0xC8));
    }
}

void Editor::addPixelImage(ImDrawList* list, uint64_t textureId, ImVec2 min, ImVec2 max, bool smooth, uint32_t tint,
                           ImVec2 uv0, ImVec2 uv1) {
    const ImDrawCallback sampler = smooth ? g_samplerLinear : g_samplerNearest;
    ImTextureID tex = (ImTextureID)(uintptr_t)textureId;
    if (!sampler) {
        list->AddImage(tex, min, max, uv0, uv1, tint);
        return;
    }
    list->AddCallback(sampler, nullptr);
    list->AddImage(tex, min, max, uv0, uv1, tint);
    if (g_samplerLinear) list->AddCallback(g_samplerLinear, nullptr);
}

// Grid lines inside a rectangle, one screen pixel thick on pixel centres so they stay crisp.
void drawGrid(ImDrawList* list, ImVec2 origin, float width, float height, float step, uint32_t colour) {
    if (step < 3) return;
    for (int k = 1; k * step < width - 0.5f; ++k) {
        const float x = std::floor(origin.x + k * step) + 0.5f;
        list->AddLine(ImVec2(x, origin.y), ImVec2(x, origin.y + height), colour);
    }
    for (int k = 1; k * step < height - 0.5f; ++k) {
        const float y = std::floor(origin.y + k * step) + 0.5f;
        list->AddLine(ImVec2(origin.x, y), ImVec2(origin.x + width, y), colour);
    }
}

void Editor::drawTileNumbers(ImDrawList* list, ImVec2 topLeft, float cellSize, int cols, int rows,
                             const std::function<int(int, int)>& numberAt) {
    if (cellSize < 14 || cols <= 0 || rows <= 0) return;
    const float size = std::min(std::floor(0.48f * cellSize), ImGui::GetFontSize());
    ImFont* font = ImGui::GetFont();
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) {
            const int n = numberAt(c, r);
            if (n < 0) continue;
            char label[4];
            std::snprintf(label, sizeof label, "%02X", n & 0xFF);
            const ImVec2 p(topLeft.x + c * cellSize + 1, topLeft.y + r * cellSize);
            list->AddRectFilled(p, ImVec2(p.x + 1.15f * size, p.y + size), IM_COL32(0, 0, 0, 150));
            list->AddText(font, size, p, IM_COL32(255, 255, 255, 235), label);
        }
}
