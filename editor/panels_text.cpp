// Typed text: tiles typed onto the nametable at a caret, and the frame's keyboard router that
// hands the typed characters and editing keys to the one text entry that is active (tile typing,
// nametable pixel text, canvas pixel text), away from the shortcuts and the GUI. Pixel text itself
// lives in editor/pixel_text.cpp, the Text Font window in editor/panels_textfont.cpp.
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/editor.h"

// =============================================================================================
// [Tile typing]

void Editor::startNtText(int x, int y) {
    if (ntTextActive) endNtText();
    if (canvasTextActive) endPixelText(true);
    TextState& t = textUi;
    t.ntTextStartX = t.ntTextStartY = 0;
    ntTextX = ntTextY = 0;
    t.ntTextEditOpened = false;
    t.ntTextTyped.clear();
    ntTextActive = true;
    t.ntTextStartX = ntTextX = std::clamp(x, 0, 31);
    t.ntTextStartY = ntTextY = std::clamp(y, 0, 29);
    const nes::DocState& s = doc.state;
    if (s.bgBank == s.textMap.bank)
        setStatus("Type on the nametable. Enter: new line, Backspace: undo a letter, arrows: move, Esc or click: done.");
    else
        setStatus("Typing tiles from the font mapping (bank " + std::to_string(s.textMap.bank) +
                  "); the nametable shows bank " + std::to_string(s.bgBank) + ". Text > Text Font sets the mapping.");
}

void Editor::ntTextType(int code) {
    if (ntTextY >= 30 || ntTextX < 0 || ntTextX > 31 || ntTextY < 0) return;
    const int tile = doc.state.textMap.tileFor(code);
    if (tile < 0) {
        char msg[96];
        std::snprintf(msg, sizeof msg, "No tile is mapped for '%c'. Set one in the Text Font window.", (char)code);
        setStatus(msg);
        return;
    }
    TextState& t = textUi;
    // One typing is one undo step, however many letters and Backspaces it holds.
    if (!t.ntTextEditOpened) {
        doc.beginEdit(nes::EditNametable);
        t.ntTextEditOpened = true;
    }
    uint8_t& cell = doc.state.nametable.tiles[ntTextY * 32 + ntTextX];
    t.ntTextTyped.push_back({ntTextX, ntTextY, cell});
    cell = (uint8_t)tile;
    ++doc.revision;
    if (++ntTextX > 31) {
        ntTextX = t.ntTextStartX;
        ++ntTextY;
    }
}

void Editor::endNtText() {
    if (!ntTextActive) return;
    ntTextActive = false;
    const size_t n = textUi.ntTextTyped.size();
    if (n > 0) setStatus("Placed " + std::to_string(n) + " text tiles.");
}

// =============================================================================================
// [Key router]

namespace {

bool enterPressed() {
    return ImGui::IsKeyPressed(ImGuiKey_Enter, false) || ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false);
}

// Appends the frame's typed characters 32..126 while the text is below its limit.
bool typeInto(std::string& text) {
    bool changed = false;
    for (ImWchar c : ImGui::GetIO().InputQueueCharacters) {
        if (c < 32 || c > 126 || text.size() >= kMaxTextBytes) continue;
        text += (char)c;
        changed = true;
    }
    return changed;
}

}  // namespace

void Editor::handleTextInput() {
    TextState& t = textUi;
    t.textOwnsKeys = false;
    auto anyActive = [this] { return ntTextActive || ntPixelText.active || canvasTextActive; };
    if (!anyActive()) return;

    // A click into the other view ends the text there; clicks in the text's own view are that
    // view's business.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) || ImGui::IsMouseClicked(ImGuiMouseButton_Right)) {
        if (ntTextActive && canvasHovered) endNtText();
        if (canvasTextActive && ntHovered) endPixelText(true);
        if (ntPixelText.active && canvasHovered) cancelNtPixelText();
        if (!anyActive()) return;
    }
    // A focused text field or an open popup keeps its keys.
    ImGuiIO& io = ImGui::GetIO();
    if (io.WantTextInput || ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return;
    t.textOwnsKeys = true;
    const bool enter = enterPressed();

    if (ntTextActive) {
        for (ImWchar c : io.InputQueueCharacters)
            if (c >= 32 && c <= 126) ntTextType((int)c);
        if (enter) {
            ntTextX = t.ntTextStartX;
            ntTextY = std::min(ntTextY + 1, 29);
        }
        if (ImGui::IsKeyPressed(ImGuiKey_Backspace, true) && !t.ntTextTyped.empty()) {
            const NtTypedCell last = t.ntTextTyped.back();
            t.ntTextTyped.pop_back();
            doc.state.nametable.tiles[last.y * 32 + last.x] = last.oldTile;
            ++doc.revision;
            ntTextX = last.x;
            ntTextY = last.y;
        }
        if (ImGui::IsKeyPressed(ImGuiKey_LeftArrow, true)) ntTextX = std::max(ntTextX - 1, 0);
        if (ImGui::IsKeyPressed(ImGuiKey_RightArrow, true)) ntTextX = std::min(ntTextX + 1, 31);
        if (ImGui::IsKeyPressed(ImGuiKey_UpArrow, true)) ntTextY = std::clamp(ntTextY - 1, 0, 29);
        if (ImGui::IsKeyPressed(ImGuiKey_DownArrow, true)) ntTextY = std::min(ntTextY + 1, 29);
        if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) endNtText();
    } else if (ntPixelText.active) {
        NtPixelTextSession& p = ntPixelText;
        const int x0 = p.x, y0 = p.y;
        bool changed = typeInto(p.text);
        if (ImGui::IsKeyPressed(ImGuiKey_Backspace, true) && !p.text.empty()) {
            p.text.pop_back();
            changed = true;
        }
        const int step = t.ntTextSnap ? 8 : 1;
        if (ImGui::IsKeyPressed(ImGuiKey_LeftArrow, true)) p.x -= step;
        if (ImGui::IsKeyPressed(ImGuiKey_RightArrow, true)) p.x += step;
        if (ImGui::IsKeyPressed(ImGuiKey_UpArrow, true)) p.y -= step;
        if (ImGui::IsKeyPressed(ImGuiKey_DownArrow, true)) p.y += step;
        const bool escape = ImGui::IsKeyPressed(ImGuiKey_Escape, false);
        bool done = escape;
        if (enter && io.KeyShift) {
            p.text += '\n';
            changed = true;
        } else if (enter) {
            commitNtPixelText();
            done = true;
        }
        if (escape) cancelNtPixelText();
        if (!done && ntPixelText.active && (changed || p.x != x0 || p.y != y0)) rebuildNtPixelText();
    } else {
        std::string& text = t.canvasText;
        bool changed = typeInto(text);
        if (ImGui::IsKeyPressed(ImGuiKey_Backspace, true) && !text.empty()) {
            text.pop_back();
            changed = true;
        }
        if (enter && io.KeyShift) {
            text += '\n';
            changed = true;
        } else if (enter) {
            endPixelText(true);
        }
        if (ImGui::IsKeyPressed(ImGuiKey_Escape, false)) endPixelText(false);
        if (changed && canvasTextActive) renderPixelText();
    }
    // Characters no text entry used reach no widget either.
    io.InputQueueCharacters.resize(0);
}
