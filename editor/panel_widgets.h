// Controls the Text Font and Tile Cleanup windows share: the bank chooser of a window that works
// on one CHR bank, and the answer row of a yes-or-no question.
#pragma once
#include <imgui.h>

#include <cstdio>

// "Bank" and a combo 2.8 frame heights wide showing the bank number; each item is the number and
// the suffix given for it. True when an item was chosen (written to `bank`).
inline bool bankCombo(const char* id, int& bank, int banks, const char* (*suffix)(int bank, const void* ctx),
                      const void* ctx) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Bank");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(2.8f * ImGui::GetFrameHeight());
    char preview[16];
    std::snprintf(preview, sizeof preview, "%d", bank);
    bool chosen = false;
    if (ImGui::BeginCombo(id, preview)) {
        for (int b = 0; b < banks; ++b) {
            char item[48];
            std::snprintf(item, sizeof item, "%d%s", b, suffix ? suffix(b, ctx) : "");
            if (ImGui::Selectable(item, b == bank)) {
                bank = b;
                chosen = true;
            }
        }
        ImGui::EndCombo();
    }
    return chosen;
}

// The two 110-pixel buttons of a modal question. 1 for yes, -1 for no or Escape (the popup is
// closed then), 0 while unanswered. `logYes` runs right after the first button (the test hook).
template <class Log>
int answerRow(const char* yes, const char* no, Log&& logYes) {
    const bool y = ImGui::Button(yes, ImVec2(110, 0));
    logYes();
    ImGui::SameLine();
    const bool n = ImGui::Button(no, ImVec2(110, 0));
    if (y || n || ImGui::IsKeyPressed(ImGuiKey_Escape)) ImGui::CloseCurrentPopup();
    return y ? 1 : (n || ImGui::IsKeyPressed(ImGuiKey_Escape)) ? -1 : 0;
}
