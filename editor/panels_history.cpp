// The Undo History window (jump to any undo or redo step with one click) and checkpoints: whole
// copies of the document kept in memory, put back as one undoable step.
#include <imgui.h>

#include <ctime>

#include "app/editor.h"
#include "ui/icons.h"

void Editor::actionSaveCheckpoint() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    Checkpoint c;
    c.name = nes::checkpointName(local);
    c.state = doc.state;
    c.files = doc.files();
    c.project = doc.identity;
    // A palette preview's animated colours are never kept.
    if (doc.previewBackup) c.state.palettes = *doc.previewBackup;
    const std::string time = c.name.substr(c.name.find(' ') + 1);
    nes::addCheckpoint(checkpoints, std::move(c));
    setStatus("Saved a checkpoint (" + time + "). Edit > Restore Checkpoint brings it back.");
}

// The menus and F9 count and index only the open project's checkpoints: another project's stay
// in the list, for undo or redo may bring that project back.
const Editor::Checkpoint* Editor::checkpointAt(int index) const {
    const std::vector<size_t> own = nes::checkpointsOf(checkpoints, doc.identity);
    return index >= 0 && index < (int)own.size() ? &checkpoints[own[(size_t)index]] : nullptr;
}

int Editor::checkpointCount() const { return (int)nes::checkpointsOf(checkpoints, doc.identity).size(); }

std::string Editor::checkpointName(int index) const {
    const Checkpoint* c = checkpointAt(index);
    return c ? c->name : std::string();
}

void Editor::actionRestoreCheckpoint(int index) {
    const Checkpoint* checkpoint = checkpointAt(index);
    if (!checkpoint) return;
    endPixelText(false);
    if (ntTextActive) endNtText();
    commitFloating(currentGrid());
    clearSelection();
    // One step that takes the files with it: the side files bound when the checkpoint was taken
    // come back with its content (a file opened since holds none of it), and undo brings back the
    // ones in use now. The project file stays the one in use, as the checkpoint is this project's.
    // No file is known to hold the content put back: every one is unsaved.
    const uint8_t sideFiles = (1u << nes::FileChr) | (1u << nes::FilePalette) | (1u << nes::FileNametable);
    doc.beginRebind(nes::EditTiles, sideFiles);
    nes::DocFiles files = nes::takeFiles(doc.files(), checkpoint->files, sideFiles);
    files.chrDirty = files.palDirty = files.namDirty = files.projectDirty = 1;
    for (uint64_t& st : files.savedState) st = 0;
    doc.replace(checkpoint->state, files);
    clampState();
    setStatus("Restored " + checkpoint->name + " (Ctrl+Z goes back).");
}

void Editor::forgetCheckpoints() { checkpoints.clear(); }

void Editor::historyJump(int target) {
    for (int i = 0; i < 512 && (int)doc.undoStack.size() > target; ++i) undo();
    for (int i = 0; i < 512 && (int)doc.undoStack.size() < target && !doc.redoStack.empty(); ++i) redo();
}

void Editor::drawHistory() {
    if (!showUndoHistory) {
        historyWasShown = false;
        return;
    }
    const bool opening = !historyWasShown;
    historyWasShown = true;
    const std::string title = std::string(ICON_UNDO) + "  Undo History";
    int target = -1;
    if (dock.begin("History", title.c_str(), &showUndoHistory)) {
        if (opening && !dock.isDocked("History")) ImGui::SetWindowSize(ImVec2(260, 360), ImGuiCond_FirstUseEver);
        const int u = (int)doc.undoStack.size(), r = (int)doc.redoStack.size();
        ImGui::TextDisabled("%s", nes::historyCountsLine(u, r).c_str());
        if (ImGui::BeginChild("##hist", ImVec2(0, 0), ImGuiChildFlags_Border)) {
            if (ImGui::Selectable("Start", u == 0)) target = 0;
            logItem(*this, "row0");
            for (int k = 1; k <= u; ++k) {
                ImGui::PushID(k - 1);
                const std::string text = nes::historyRowText(k, doc.undoLabels[(size_t)(k - 1)]);
                if (ImGui::Selectable(text.c_str(), k == u)) target = k;
                logItem(*this, "row" + std::to_string(k));
                if (k == u && opening) ImGui::SetScrollHereY(1.0f);
                ImGui::PopID();
            }
            const std::vector<std::string> ahead = nes::redoRowLabels(doc);
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            for (int j = 0; j < (int)ahead.size(); ++j) {
                ImGui::PushID(999 + r - j);
                const int k = u + 1 + j;
                if (ImGui::Selectable(nes::historyRowText(k, ahead[(size_t)j]).c_str(), false)) target = k;
                logItem(*this, "row" + std::to_string(k));
                ImGui::PopID();
            }
            ImGui::PopStyleColor();
        }
        ImGui::EndChild();
    }
    ImGui::End();
    if (target >= 0) historyJump(target);
}
