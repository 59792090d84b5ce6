// The shell's modal popups (Error, Unsaved changes, About, crash report) and the pass that draws
// them with the other popup-like windows once per frame. Popups open only through their request
// flags, which this pass consumes.
#include <imgui_internal.h>

#include <filesystem>

#include "app/applog.h"
#include "app/editor.h"
#include "app/settings.h"
#include "nes/fileio.h"
#include "nes/names.h"
#include "nes/project.h"
#include "ui/icons.h"

namespace {

bool escapePressed() { return ImGui::IsKeyPressed(ImGuiKey_Escape, false); }

}  // namespace

void Editor::drawPopups() {
    // 1. Error, or a note in the same popup under its own title.
    const char* errorTitle = errorIsNote ? "Note##pixaroo" : "Error##pixaroo";
    if (errorPending) {
        ImGui::OpenPopup(errorTitle);
        errorPending = false;
    }
    if (ImGui::BeginPopupModal(errorTitle, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::PushTextWrapPos(30.0f * ImGui::GetFontSize());
        ImGui::TextUnformatted(errorText.c_str());
        ImGui::PopTextWrapPos();
        if (ImGui::Button("OK", ImVec2(100, 0)) || ImGui::IsKeyPressed(ImGuiKey_Enter, false) ||
            ImGui::IsKeyPressed(ImGuiKey_KeypadEnter, false) || escapePressed()) {
            ImGui::CloseCurrentPopup();
            errorSaveAs = -1;
            errorSaveProject = false;
        }
        // A save the file's form could not take offers another file, or a project that holds all.
        if (errorSaveAs >= 0) {
            ImGui::SameLine();
            if (ImGui::Button("Save As...", ImVec2(100, 0))) {
                const SaveTarget target = SaveTarget(errorSaveAs);
                errorSaveAs = -1;
                errorSaveProject = false;
                ImGui::CloseCurrentPopup();
                actionSaveAs(target);
            }
        }
        if (errorSaveProject) {
            ImGui::SameLine();
            if (ImGui::Button("Save Project As...", ImVec2(150, 0))) {
                errorSaveAs = -1;
                errorSaveProject = false;
                ImGui::CloseCurrentPopup();
                actionSaveAs(SaveProject);
            }
        }
        ImGui::EndPopup();
    }
    // 2. Unsaved changes.
    if (unsavedPending) {
        ImGui::OpenPopup("Unsaved changes##pixaroo");
        unsavedPending = false;
        // Taken once: finding project-only work encodes the whole project, and nothing can be
        // edited while the modal popup is open.
        unsavedShown = unsavedItems();
    }
    if (ImGui::BeginPopupModal("Unsaved changes##pixaroo", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted("You have unsaved changes:");
        // Exactly the items the unsaved-changes rule counts (shell_save.cpp).
        for (const std::string& item : unsavedShown) ImGui::BulletText("%s", item.c_str());
        ImGui::Spacing();
        int answer = -1;
        if (ImGui::Button("Save All", ImVec2(110, 0))) answer = 0;
        ImGui::SameLine();
        if (ImGui::Button("Discard", ImVec2(110, 0))) answer = 1;
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(110, 0)) || escapePressed()) answer = 2;
        if (answer >= 0) {
            ImGui::CloseCurrentPopup();
            answerUnsaved(answer);
        }
        ImGui::EndPopup();
    }
    drawFileChangePopups();
    drawMsbExportQuestion();
    // 3. About. It names the GUI library this build was compiled with.
    if (showAbout) {
        ImGui::OpenPopup("About Pixaroon");
        showAbout = false;
    }
    if (ImGui::BeginPopupModal("About Pixaroon", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGui::TextUnformatted(ICON_GLIMMET "  Pixaroon 0.52");
        ImGui::TextUnformatted("By Corvane");
        ImGui::TextDisabled("Coded with AI assistance.");
        ImGui::Spacing();
        ImGui::Text("Dear ImGui %s, GLFW, stb, miniaudio, Lucide icons (ISC).", IMGUI_VERSION);
        if (ImGui::Button("Close", ImVec2(100, 0)) || escapePressed()) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    // 4-5.
    drawCrashReport();
    drawSettings();
    drawRefWindow();
    drawTornMenus();
    // 6. Another screens-list entry: the nametable itself becomes the current layer again.
    if (doc.state.curScreenItem != lastScreenItem) {
        if (lastScreenItem != -1) curNtLayer = -1;
        lastScreenItem = doc.state.curScreenItem;
    }
    // 7.
    drawAiHelper();
    drawGameOptions();
    drawMusicFiles();
    gamePoll();
    // 8. The Tile Editor shows the nametable selection's box only while there is a selection.
    if (ntWin.editSourceLinked && !ntWin.ntSel.has()) {
        ntWin.editSourceLinked = false;
        if (ntWin.editSourceBefore == 0) editFromNametable = 0;
    }
    // 9.
    drawShortcutList();
    drawKeyEditor();
    updateToolAvailability();
}

void Editor::drawFileChangePopups() {
    static const char* const kKinds[3] = {"CHR", "palette", "nametable"};
    // A save found its file changed outside the editor, or a file with other names (hard links): the
    // same question, under its own title.
    const char* changed = "File changed outside Pixaroon##pixaroo";
    const char* shared = "File shares its data with other names##pixaroo";
    const bool names = outsideChange && outsideChange->check.risk == nes::WriteRisk::HardLinked;
    if (outsideChangePending) {
        ImGui::OpenPopup(names ? shared : changed);
        outsideChangePending = false;
    }
    for (const char* title : {changed, shared}) {
        if (!ImGui::BeginPopupModal(title, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) continue;
        if (!outsideChange || names != (title == shared)) {
            ImGui::CloseCurrentPopup();
        } else {
            ImGui::PushTextWrapPos(30.0f * ImGui::GetFontSize());
            ImGui::TextWrapped("%s", outsideChange->question.c_str());
            // Taking the file drops the edits the save was for: say so before the choice.
            if (outsideChange->canTake && outsideChange->target != SaveProject && doc.dirty(nes::DocFile(outsideChange->target)))
                ImGui::TextWrapped("\"Take the file's content\" replaces your unsaved changes to %s with what it holds now; "
                                   "Edit > Undo brings them back.",
                                   nes::shortText(fileName(outsideChange->path)).c_str());
            ImGui::PopTextWrapPos();
            int answer = -1;
            bool first = true;
            if (outsideChange->canWrite) {
                if (ImGui::Button(names ? "Write into every name" : "Write over it", ImVec2(names ? 180.0f : 130.0f, 0))) answer = 0;
                first = false;
            }
            if (names) {
                if (!first) ImGui::SameLine();
                if (ImGui::Button("Save as a file of its own", ImVec2(200, 0))) answer = 3;
                first = false;
            }
            if (outsideChange->canTake) {
                if (!first) ImGui::SameLine();
                if (ImGui::Button("Take the file's content", ImVec2(190, 0))) answer = 1;
                first = false;
            }
            if (!first) ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(100, 0)) || escapePressed()) answer = 2;
            if (answer >= 0) {
                ImGui::CloseCurrentPopup();
                answerOutsideChange(answer);
            }
        }
        ImGui::EndPopup();
    }
    drawRomSaveQuestion();
    // A project opened with side files that hold other work than its copy: one question per file.
    const char* differs = "Side file differs##pixaroo";
    int file = -1;
    for (int i = 0; i < 3 && file < 0; ++i)
        if (doc.sideDiffersOnOpen[i]) file = i;
    if (sideDiffPending && file >= 0 && !ImGui::IsPopupOpen(differs)) {
        ImGui::OpenPopup(differs);
        // Read once: the file is read and compared with what a save would write.
        sideDiffWords = nes::sideFileDifference(doc, nes::DocFile(file), doc.path(nes::DocFile(file)));
        sideLinkWords = sideOfferLinkWords(nes::DocFile(file));
        sideDiffAskedIn = AskedIn::now(doc);
    }
    sideDiffPending = file >= 0;
    if (ImGui::BeginPopupModal(differs, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
        if (file < 0) {
            ImGui::CloseCurrentPopup();
        } else {
            const nes::DocFile kind = nes::DocFile(file);
            const std::string name = nes::shortText(fileName(doc.path(kind)));
            const int why = doc.sideDiffersOnOpen[file];
            ImGui::PushTextWrapPos(30.0f * ImGui::GetFontSize());
            const std::string differing = sideDiffWords.empty() ? "" : " (" + sideDiffWords + ")";
            ImGui::TextWrapped("%s, the project's %s file, holds other work than the project's copy%s: %s", name.c_str(),
                               kKinds[file], differing.c_str(),
                               why == 1   ? "it was changed outside Pixaroon since the project was saved."
                               : why == 2 ? "the project holds work that was never saved to it."
                                          : "the project keeps no record of what the file held.");
            if (!sideLinkWords.empty()) ImGui::TextWrapped("%s", sideLinkWords.c_str());
            ImGui::TextWrapped("Nothing is written to it until you choose. \"Take the file's content\" replaces the project's "
                               "copy of it, with any work in that copy the file lacks; Edit > Undo brings it back.");
            ImGui::PopTextWrapPos();
            int answer = -1;
            if (ImGui::Button("Take the file's content", ImVec2(190, 0))) answer = 0;
            ImGui::SameLine();
            if (ImGui::Button("Keep the project's copy", ImVec2(190, 0))) answer = 1;
            // Decided later: the file stays as it is, and a save over a changed one asks first.
            if (escapePressed()) answer = 2;
            // The answer is about the document the offer showed: over another one, or this one
            // changed since, it does nothing; an offer of the document on show comes up anew.
            const std::string changed = sideDiffAskedIn.changedSince(doc);
            if (answer >= 0 && answer < 2 && !changed.empty()) {
                const std::string asked = nes::shortText(fileName(sideDiffAskedIn.files[file]));
                setStatus("Nothing taken from or kept for " + (asked.empty() ? name : asked) + ": " + changed + ".");
                ImGui::CloseCurrentPopup();
            } else if (answer >= 0) {
                if (answer == 0 && takeFileContent(kind)) setStatus("Took " + name + "'s content.");
                if (answer == 1) {
                    nes::keepProjectCopy(doc, kind);
                    setStatus(name + " will get the project's copy at the next save.");
                }
                if (answer == 2) nes::putOffSideOffer(doc, kind);
                doc.sideDiffersOnOpen[file] = 0;
                ImGui::CloseCurrentPopup();
            }
        }
        ImGui::EndPopup();
    }
}

void Editor::drawCrashReport() {
    const char* title = "Pixaroon closed unexpectedly";
    if (showCrashReport) {
        ImGui::OpenPopup(title);
        showCrashReport = false;
    }
    ImGui::SetNextWindowSize(ImVec2(620, 0), ImGuiCond_Appearing);
    if (!ImGui::BeginPopupModal(title, nullptr)) return;
    // The log folder is the program's own folder only when that can be written; otherwise the
    // report went to the settings folder, so name the folder it is really in.
    ImGui::TextWrapped("Pixaroon crashed the last time it ran. The crash report was saved as pixaroon_crash_last.txt in %s "
                       "(with pixaroon_log_prev.txt, that run's log). Sending those helps find the cause.",
                       applog::dir().c_str());
    ImGui::Spacing();
    ImGui::BeginChild("##crash", ImVec2(-1, 260), ImGuiChildFlags_Border, ImGuiWindowFlags_HorizontalScrollbar);
    ImGui::TextUnformatted(crashReport.c_str(), crashReport.c_str() + crashReport.size());
    ImGui::EndChild();
    if (ImGui::Button("Open Log Folder", ImVec2(150, 0))) openLogFolder();
    ImGui::SameLine();
    if (ImGui::Button("Copy Report", ImVec2(120, 0))) {
        ImGui::SetClipboardText(crashReport.c_str());
        setStatus("Crash report copied.");
    }
    ImGui::SameLine();
    if (ImGui::Button("Close", ImVec2(100, 0)) || escapePressed()) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
