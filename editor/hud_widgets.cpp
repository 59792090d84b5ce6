#include "editor/hud_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

#include "nes/hud_render.h"

#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

namespace hudui {

void nameField(const char* id, std::string& name, float width, int maxBytes) {
    std::vector<char> buf((size_t)std::max(maxBytes, 0) + 1);
    std::snprintf(buf.data(), buf.size(), "%s", name.c_str());
    ImGui::SetNextItemWidth(width);
    if (ImGui::InputText(id, buf.data(), buf.size())) name = buf.data();
}

bool hexTile(const char* id, int& value, float width) {
    int v = value & 0xFF;
    ImGui::SetNextItemWidth(width);
    if (!ImGui::InputScalar(id, ImGuiDataType_S32, &v, nullptr, nullptr, "%02X", ImGuiInputTextFlags_CharsHexadecimal))
        return false;
    value = std::clamp(v, 0, 255);
    return true;
}

void tileField(const char* label, int& value, int current, bool allowNone) {
    const float f = ImGui::GetFontSize();
    const int c = current & 0xFF;
    ImGui::PushID(label);
    ImGui::BeginGroup();
    ui::labelFirst(label);
    if (allowNone && value < 0) {
        if (ImGui::Button("none", ImVec2(3.2f * f, 0))) value = c;
        ui::hoverTip("Click to use the Tileset's current tile");
    } else {
        hexTile("##t", value, 3.2f * f);
    }
    ImGui::SameLine(0, 2);
    if (ImGui::SmallButton(ICON_ARROW_LEFT)) value = c;
    char tip[64];
    std::snprintf(tip, sizeof tip, "Use the Tileset's current tile ($%02X)", c);
    ui::hoverTip(tip);
    if (allowNone && value >= 0) {
        ImGui::SameLine(0, 2);
        if (ImGui::SmallButton("x")) value = -1;
        ui::hoverTip("None");
    }
    ImGui::EndGroup();
    ImGui::PopID();
}

void unseenWarnings(const nes::DocState& doc, const nes::Hud& hud, int hudMode) {
    for (std::string unseen : {nes::hudBlankDigits(doc, hud), nes::hudHiddenEdgeParts(hud, hudMode)}) {
        if (unseen.empty()) continue;
        unseen[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(unseen[0])));
        ImGui::PushStyleColor(ImGuiCol_Text, ImGui::ColorConvertU32ToFloat4(ui::kWarning));
        ImGui::TextWrapped(ICON_WARNING " %s.", unseen.c_str());
        ImGui::PopStyleColor();
    }
}

}  // namespace hudui
