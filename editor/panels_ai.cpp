// AI Helper window: writes the request an outside AI chat needs (nes/ai_request.h) and adds the
// module files of its pasted answer to the game folder (nes/ai_reply.h). The program itself sends
// nothing and reads no key: "Send to the AI" only names the provider chosen in the settings.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "app/editor.h"
#include "app/settings.h"
#include "nes/ai_request.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/tooltip.h"

namespace fs = std::filesystem;

// Builds the request anew on each call from the live document, the current template and the
// window's fields, so the copied, saved and previewed texts come from one path. `ask` stays an
// empty vector until the window is first drawn, and data() of an empty vector must not be read as
// a string, hence the test. Otherwise the text ends at its first zero byte.
std::string Editor::aiRequest() const {
    const nes::GameTemplate t = currentTemplate();
    const std::string templateDir = (fs::u8path(exeDir) / "templates" / fs::u8path(t.folder)).u8string();
    const std::string ask = ai.ask.empty() ? std::string() : std::string(ai.ask.data());
    return nes::aiGatherRequest(doc.state, t, templateDir, gameFolder(), ai.kind, ai.module, ask);
}

// Draws one frame of the window: the request on top, the answer below. Each path after
// beginFloating has to reach ImGui::End, also when beginFloating returned false, so every early
// return calls it first.
void Editor::drawAiHelper() {
    if (!showAiHelper) return;
    gameTemplates(false);
    const float fs = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(40 * fs, 38 * fs), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating(ICON_TOOLS "  AI Helper###AiHelper", &showAiHelper)) {
        ImGui::End();
        return;
    }
    // ImGui edits these buffers in place and can't grow them, so their size is the limit: 8192
    // bytes hold 8191 characters and the closing zero. The zero fill makes them valid empty
    // strings from the start.
    if (ai.ask.empty()) ai.ask.assign(8192, 0);
    if (ai.reply.empty()) ai.reply.assign(65536, 0);
    ImGui::TextWrapped(
        "Describe what you want; Pixaroon writes a request with everything an AI needs (the module rules, your "
        "objects, HUD, tiles). Give it to Claude or another AI, then paste its answer below to add the files to "
        "your game.");
    ImGui::SeparatorText("1. Ask");
    ImGui::SetNextItemWidth(14 * fs);
    ImGui::Combo("##aikind", &ai.kind, nes::kAiKindNames, 3);
    logItem(*this, "kind");
    // Kind 2 has no name field, but a name typed for another kind stays in ai.module and is still
    // passed on.
    if (ai.kind != 2) {
        ImGui::SameLine();
        ImGui::InputTextWithHint(ui::labelFirst("Module name", 10 * fs).c_str(), "e.g. jetpack", ai.module,
                                 sizeof ai.module);
        logItem(*this, "module");
        if (ai.kind == 1) ui::hoverTip("A folder in the game folder's modules/ (its module.s goes into the request).");
    }
    ImGui::InputTextMultiline("##aiask", ai.ask.data(), ai.ask.size(), ImVec2(-1, 6 * fs));
    const bool saved = !doc.projectPath.empty();
    const bool copy = ImGui::Button(ICON_COPY "  Copy request");
    logItem(*this, "copy");
    if (copy) {
        ImGui::SetClipboardText(aiRequest().c_str());
        setStatus("The AI request is on the clipboard: paste it into Claude (or another AI).");
    }
    ImGui::SameLine();
    // A disabled button never reports a click, so aiSaveRequest runs only when the project has a
    // path.
    ImGui::BeginDisabled(!saved);
    const bool save = ImGui::Button("Save request file");
    logItem(*this, "save");
    if (save) {
        std::string path, error;
        if (nes::aiSaveRequest(gameFolder(), nes::aiRequestFileName(ai.kind, ai.module), aiRequest(), path, error))
            setStatus("Saved " + path);
        else
            showError(error);
    }
    ImGui::EndDisabled();
    if (!saved) ui::hoverTip("Save the project first (the file goes in its game folder, under ai/).");
    ImGui::SameLine();
    ImGui::BeginDisabled();
    ImGui::Button("Send to the AI");
    logItem(*this, "send");
    ImGui::EndDisabled();
    const std::string sendTip = std::string("Coming later: sending straight to ") +
                                kAiProviderNames[std::clamp(aiProvider, 0, 2)] + " (Workspaces > Settings > AI).";
    ui::hoverTip(sendTip.c_str());
    if (ImGui::TreeNode("Preview the request")) {
        // Rebuilt every frame while the node is open, so the preview follows the typing; a closed
        // node costs nothing.
        const std::string request = aiRequest();
        ImGui::BeginChild("##aiprev", ImVec2(-1, 10 * fs), true);
        // Passing both ends prints the text as it is, so percent signs in it aren't taken for
        // format codes.
        ImGui::TextUnformatted(request.c_str(), request.c_str() + request.size());
        ImGui::EndChild();
        ImGui::TreePop();
    }

    ImGui::SeparatorText("2. The AI's answer");
    ImGui::InputTextMultiline("##aireply", ai.reply.data(), ai.reply.size(), ImVec2(-1, 8 * fs));
    const bool paste = ImGui::Button("Paste from clipboard");
    logItem(*this, "paste");
    if (paste) {
        if (const char* text = ImGui::GetClipboardText()) {
            // Leaves one byte for the closing zero: of 70000 clipboard bytes the 65536-byte buffer
            // keeps the first 65535. Only that kept part is parsed, so the file list matches what
            // the box shows.
            const size_t n = std::min(std::strlen(text), ai.reply.size() - 1);
            std::memcpy(ai.reply.data(), text, n);
            ai.reply[n] = 0;
            ai.files = nes::aiParseReply(std::string(ai.reply.data(), n));
        }
    }
    ImGui::SameLine();
    const bool find = ImGui::Button("Find the files");
    logItem(*this, "find");
    // Typing in the box doesn't parse by itself; ai.files keeps the earlier result until this
    // button or a paste.
    if (find) ai.files = nes::aiParseReply(std::string(ai.reply.data()));

    if (ai.files.empty()) {
        if (ai.reply[0] != 0)
            ImGui::TextDisabled("No files found yet: each file needs its path (modules/<name>/module.s) on the line "
                                "before its code block.");
        ImGui::End();
        return;
    }
    const std::string game = gameFolder();
    bool anyAddable = false;
    for (const nes::AiFile& f : ai.files) {
        std::string problem = f.problem;
        // A problem found while parsing comes first. The check against the game folder needs a
        // saved project.
        if (problem.empty() && saved) problem = nes::aiTargetProblem(game, f.path);
        const ImVec4 red(1.0f, 0.5f, 0.4f, 1.0f);
        if (!problem.empty()) {
            ImGui::TextColored(red, "%s  %s: %s", ICON_WARNING, f.path.c_str(), problem.c_str());
            continue;
        }
        anyAddable = true;
        std::error_code ec;
        // With an error code, exists answers false on a failure instead of throwing in the middle
        // of a frame.
        const bool replaces = saved && fs::exists(fs::u8path(game) / fs::u8path(f.path), ec);
        const int lines = int(std::count(f.text.begin(), f.text.end(), '\n'));
        ImGui::Text("%s  %s  (%d lines)%s", ICON_NEW, f.path.c_str(), lines, replaces ? "  - replaces the one there" : "");
        if (!f.note.empty()) ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.3f, 1.0f), "      %s", f.note.c_str());
    }
    // One addable file is enough to enable the button. The whole list then goes to aiAddFiles, so
    // a status and an error can both come from one click.
    ImGui::BeginDisabled(!anyAddable || !saved);
    const bool add = ImGui::Button("Add to the game");
    logItem(*this, "add");
    if (add) {
        const nes::AiAddResult r = nes::aiAddFiles(ai.files, game);
        setStatus(nes::aiAddStatus(r, game));
        if (!r.failures.empty()) showError(nes::aiAddError(r));
        // The next frame shows no list, but the answer stays in its box, so "Find the files" can
        // list it again.
        ai.files.clear();
    }
    ImGui::EndDisabled();
    if (!saved)
        ui::hoverTip("Save the project first (the files go in its game folder).");
    else if (!anyAddable)
        ui::hoverTip("None of these files can be added: see the reason after each.");
    ImGui::End();
}
