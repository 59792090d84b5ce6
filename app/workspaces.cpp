// Workspaces: named, saved arrangements of the windows (the layout text without the program's
// Settings section), the Workspaces menu and its name popups, the work done before each GUI
// frame (theme, workspace and icon reloads that must not happen inside a frame), and the rescue
// of windows that lie off the screen.
//
// Sections:
//   [Files]       listing, saving, applying
//   [BeforeFrame] theme, workspace, icons
//   [Menu]        the Workspaces menu
//   [Popups]      Save / Rename name popups and the icon help window
//   [Rescue]      windows back on screen
#include <imgui.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>

#include "ui/tooltip.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "app/platform.h"
#include "app/settings.h"
#include "nes/fileio.h"
#include "ui/fonts.h"
#include "ui/icon_overrides.h"
#include "ui/theme.h"
#include "ui/themes.h"

namespace {

std::string workspaceFile(const std::string& settingsDir, const std::string& name) {
    return toUtf8(fsPath(workspacesFolder(settingsDir)) / fsPath(name + ".ini"));
}

void copyName(char* buf, size_t size, const std::string& name) {
    const size_t n = std::min(name.size(), size - 1);
    std::memcpy(buf, name.data(), n);
    buf[n] = 0;
}

}  // namespace

// =============================================================================================
// [Files]

std::string Editor::settingsDir() const {
    return layoutFile.empty() ? exeDir : toUtf8(fsPath(layoutFile).parent_path());
}

void Editor::refreshWorkspaces() { workspaceNames = listWorkspaceNames(workspacesFolder(settingsDir())); }

bool Editor::saveWorkspace(const std::string& name, std::string& error) {
    std::string reason;
    if (!validWorkspaceName(name, reason)) {
        error = reason;
        return false;
    }
    const std::string clean = trimmed(name.c_str());
    size_t len = 0;
    const char* ini = ImGui::SaveIniSettingsToMemory(&len);
    const std::string text = stripSettingsSection(std::string(ini ? ini : "", len));
    std::error_code ec;
    std::filesystem::create_directories(fsPath(workspacesFolder(settingsDir())), ec);
    const std::string path = workspaceFile(settingsDir(), clean);
    if (!nes::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()), error)) return false;
    currentWorkspace = clean;
    refreshWorkspaces();
    return true;
}

void Editor::loadWorkspace(const std::string& name) {
    std::vector<unsigned char> bytes;
    std::string reason;
    // The name becomes a path: one that breaks the name rule never reaches the file system.
    std::string error;
    const bool read = validWorkspaceName(name, reason) &&
                      nes::readFile(workspaceFile(settingsDir(), name), bytes, kLayoutFileLimit, &error);
    if (!read || bytes.empty()) {
        // A file that cannot be read says why; a bad name or an empty file is named as a workspace.
        showError(error.empty() ? "Could not read the workspace \"" + name + "\"." : error);
        return;
    }
    pendingWorkspace.assign(bytes.begin(), bytes.end());
    currentWorkspace = name;
    setStatus("Workspace: " + name);
}

bool Editor::renameWorkspace(const std::string& from, const std::string& to, std::string& error) {
    std::string reason;
    if (!validWorkspaceName(from, reason) || !validWorkspaceName(to, reason)) {
        error = reason;
        return false;
    }
    const std::string clean = trimmed(to.c_str());
    if (clean != from) {
        std::error_code ec;
        std::filesystem::rename(fsPath(workspaceFile(settingsDir(), from)), fsPath(workspaceFile(settingsDir(), clean)), ec);
        if (ec) {
            error = "Could not rename the workspace: " + ec.message();
            refreshWorkspaces();
            return false;
        }
    }
    if (currentWorkspace == from) currentWorkspace = clean;
    refreshWorkspaces();
    return true;
}

void Editor::deleteWorkspace(const std::string& name) {
    std::string reason;
    if (validWorkspaceName(name, reason)) {
        std::error_code ec;
        std::filesystem::remove(fsPath(workspaceFile(settingsDir(), name)), ec);
    }
    if (currentWorkspace == name) currentWorkspace.clear();
    setStatus("Workspace \"" + name + "\" deleted.");
    refreshWorkspaces();
}

// =============================================================================================
// [BeforeFrame]

void Editor::beforeNewFrame() {
    // 0. Keys typed while a file dialog was open: its run blocks the frame loop, so they wait for
    // the window and would reach the document once it closed, as edits the user never saw made.
    // Key releases stay, or a key held over the dialog would stay down.
    if (dialogs::answered() != dialogsAnswered) {
        dialogsAnswered = dialogs::answered();
        ImVector<ImGuiInputEvent>& queue = ImGui::GetCurrentContext()->InputEventsQueue;
        for (int i = 0; i < queue.Size;) {
            const ImGuiInputEvent& e = queue[i];
            if (e.Type == ImGuiInputEventType_Text || (e.Type == ImGuiInputEventType_Key && e.Key.Down))
                queue.erase(queue.Data + i);
            else
                ++i;
        }
    }
    // 1. Theme.
    if (!pendingTheme.empty()) {
        const std::string t = std::move(pendingTheme);
        pendingTheme.clear();
        if (t != themeName || themeDirty) setTheme(t);
    }
    // 2. Workspace: the GUI library rebuilds its windows from the text, our dock reads its tree,
    // and the Panels lines come back through readPanelLine. Only the sections a workspace holds
    // reach the library (never a Settings section, nor a table it cannot hold), and the
    // workspace's theme line is dropped: a workspace never changes the theme.
    if (!pendingWorkspace.empty()) {
        const std::string text = checkedLayoutText(pendingWorkspace, true);
        if (!text.empty()) ImGui::LoadIniSettingsFromMemory(text.c_str(), text.size());
        pendingTheme.clear();
        ImGui::MarkIniSettingsDirty();
        pendingWorkspace.clear();
        frameCount = 1;
    }
    // 3. Icons.
    if (reloadIcons) {
        reloadIcons = false;
        const int n = ui::loadIconOverrides(exeDir);
        // The atlas is rebuilt with the new pictures; the renderer's copy only exists in a window.
        if (ImGui::GetIO().BackendRendererUserData) {
            ui::rebuildFontAtlas();
            ImGui_ImplOpenGL3_DestroyFontsTexture();
            ImGui_ImplOpenGL3_CreateFontsTexture();
        }
        if (n > 0) setStatus("Loaded " + std::to_string(n) + " replaced icon" + (n == 1 ? "" : "s") + ".");
        else setStatus("No replaced icons: using the built-in icons.");
    }
}

// =============================================================================================
// [Menu]

void Editor::menuWorkspaces() {
    refreshWorkspaces();
    if (ImGui::MenuItem("Save Workspace...")) {
        copyName(workspaceNameBuf, sizeof workspaceNameBuf, currentWorkspace);
        openSaveWorkspace = true;
    }
    if (ImGui::MenuItem("Default", nullptr, currentWorkspace.empty())) {
        currentWorkspace.clear();
        resetLayout = true;
        showDrawingToolbar = true;
        setStatus("Workspace: Default");
    }
    ui::hoverTip("The built-in layout (was Reset Layout).");
    ImGui::Separator();
    if (ImGui::MenuItem("Bring Windows Onto Screen")) {
        const int n = bringWindowsOnScreen(false);
        if (n > 0) setStatus("Moved " + std::to_string(n) + " window" + (n == 1 ? "" : "s") + " onto this screen.");
        else setStatus("All windows are already on screen.");
    }
    ui::hoverTip("Floating windows that are off the screen (or mostly off it) move onto the monitor Pixaroon is on.");
    ImGui::Separator();
    std::string chosen;
    if (workspaceNames.empty()) {
        ImGui::TextDisabled("No saved workspaces yet");
    } else {
        for (const std::string& name : workspaceNames) {
            ImGui::PushID(name.c_str());
            if (ImGui::MenuItem(name.c_str(), nullptr, name == currentWorkspace)) chosen = name;
            ImGui::PopID();
        }
    }
    if (!chosen.empty()) loadWorkspace(chosen);
    if (!workspaceNames.empty()) {
        ImGui::Separator();
        if (ImGui::BeginMenu("Manage")) {
            std::string update, rename, remove;
            for (const std::string& name : workspaceNames) {
                ImGui::PushID(name.c_str());
                if (ImGui::BeginMenu(name.c_str())) {
                    if (ImGui::MenuItem("Update with Current Layout")) update = name;
                    if (ImGui::MenuItem("Rename...")) rename = name;
                    if (ImGui::MenuItem("Delete")) remove = name;
                    ImGui::EndMenu();
                }
                ImGui::PopID();
            }
            ImGui::EndMenu();
            if (!update.empty()) {
                std::string error;
                if (saveWorkspace(update, error)) setStatus("Workspace \"" + update + "\" updated.");
                else showError(error);
            }
            if (!rename.empty()) {
                workspaceRenameFrom = rename;
                copyName(workspaceNameBuf, sizeof workspaceNameBuf, rename);
                openRenameWorkspace = true;
            }
            if (!remove.empty()) deleteWorkspace(remove);
        }
    }
    ImGui::Separator();
    drawThemesMenu();
    if (ImGui::MenuItem("Keyboard Shortcuts...")) showKeyEditor = true;
    if (ImGui::MenuItem("Settings...")) showSettings = true;
    ui::hoverTip("Paths to Mesen and the cc65 tools, the projects folder...");
}

// =============================================================================================
// [Popups]

void Editor::drawWorkspacePopups() {
    if (openSaveWorkspace) {
        ImGui::OpenPopup("Save Workspace");
        openSaveWorkspace = false;
    }
    if (openRenameWorkspace) {
        ImGui::OpenPopup("Rename Workspace");
        openRenameWorkspace = false;
    }
    const ImVec4 bad(1.0f, 0.5f, 0.4f, 1.0f);
    for (int which = 0; which < 2; ++which) {
        const bool isSave = which == 0;
        if (!ImGui::BeginPopupModal(isSave ? "Save Workspace" : "Rename Workspace", nullptr,
                                    ImGuiWindowFlags_AlwaysAutoResize))
            continue;
        if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
        const float fs = ImGui::GetFontSize();
        ImGui::SetNextItemWidth(18 * fs);
        const bool enter = ImGui::InputText("##wsname", workspaceNameBuf, sizeof workspaceNameBuf,
                                            ImGuiInputTextFlags_EnterReturnsTrue);
        const std::string name = trimmed(workspaceNameBuf);
        std::string reason;
        const bool ok = validWorkspaceName(name, reason);
        const bool exists = std::find(workspaceNames.begin(), workspaceNames.end(), name) != workspaceNames.end();
        const char* button = isSave ? "Save" : "Rename";
        bool enabled = ok;
        if (isSave) {
            if (exists) button = "Replace";
            if (name.empty()) ImGui::TextDisabled("Saves the panels, their places and sizes.");
            else if (!ok) ImGui::TextColored(bad, "%s", reason.c_str());
            else if (exists) ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::kWarning), "Replaces the saved workspace with this name.");
            else ImGui::TextDisabled("Saves the panels, their places and sizes.");
        } else {
            if (name.empty()) ImGui::TextDisabled("New name");
            else if (!ok) ImGui::TextColored(bad, "%s", reason.c_str());
            else if (name != workspaceRenameFrom && exists) {
                ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::kWarning), "A workspace with that name exists.");
                enabled = false;
            } else ImGui::TextDisabled("New name");
        }
        ImGui::BeginDisabled(!enabled);
        const bool pressed = ImGui::Button(button, ImVec2(6 * fs, 0)) || (enter && enabled);
        ImGui::EndDisabled();
        ImGui::SameLine();
        const bool cancel = ImGui::Button("Cancel", ImVec2(6 * fs, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
        if (pressed && enabled) {
            std::string error;
            if (isSave) {
                if (saveWorkspace(name, error)) setStatus("Workspace \"" + name + "\" saved.");
                else showError(error);
            } else {
                if (renameWorkspace(workspaceRenameFrom, name, error))
                    setStatus("Workspace renamed to \"" + name + "\".");
                else showError(error);
            }
            ImGui::CloseCurrentPopup();
        } else if (cancel) {
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndPopup();
    }

    if (showIconHelp) {
        const float fs = ImGui::GetFontSize();
        ImGui::SetNextWindowSize(ImVec2(30 * fs, 0), ImGuiCond_Appearing);
        if (dock.beginFloating("Replacing Icons###IconHelp", &showIconHelp, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::TextWrapped("1. View > Icons > Export Icons writes every icon Pixaroon uses as a 64x64 PNG into the icons "
                               "folder next to the pixaroon program, with icons.txt listing which button each file belongs to.");
            ImGui::TextWrapped("2. Edit or replace any PNG, keeping its file name.");
            ImGui::TextWrapped("3. View > Icons > Reload Icons (or restart Pixaroon).");
            ImGui::Spacing();
            ImGui::TextWrapped("Black, white and grey pictures are tinted like text: white (or opaque) is the icon. Pictures "
                               "with any color keep their own colors. Unedited exported pictures are ignored; delete a file "
                               "to get the built-in icon back.");
            ImGui::Spacing();
            const std::string icons = toUtf8(fsPath(exeDir) / "icons");
            ImGui::TextDisabled("%s", icons.c_str());
            if (ImGui::Button("Open Icons Folder")) {
                std::error_code ec;
                std::filesystem::create_directories(fsPath(icons), ec);
                openFolderInShell(icons);
            }
        }
        ImGui::End();
    }
}

// =============================================================================================
// [Rescue]

int Editor::bringWindowsOnScreen(bool onlyLost) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const ImVec2 tMin = vp->WorkPos, tSize = vp->WorkSize;
    const ImRect screen(vp->Pos, ImVec2(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y));
    int moved = 0;
    for (ImGuiWindow* w : g.Windows) {
        if (!w->WasActive || w->Hidden || w->RootWindow != w) continue;
        if (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup |
                        ImGuiWindowFlags_NoMove))
            continue;
        // Windows placed by our dock are tiles of the main window, never lost.
        const char* id = std::strstr(w->Name, "###");
        if (id && dock.isDocked(id + 3)) continue;
        const ImRect r(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
        ImRect shared = r;
        shared.ClipWithFull(screen);
        const float visible = std::max(0.0f, shared.GetWidth()) * std::max(0.0f, shared.GetHeight());
        const float area = std::max(1.0f, w->Size.x * w->Size.y);
        const bool move = onlyLost ? visible <= 0.0f : visible < 0.75f * area;
        if (!move) continue;
        const float nw = std::min(tSize.x - 40.0f, w->Size.x), nh = std::min(tSize.y - 40.0f, w->Size.y);
        const float offset = (float)(moved % 8) * 30.0f;
        const float nx = std::min(tMin.x + tSize.x - nw, tMin.x + 40.0f + offset);
        const float ny = std::min(tMin.y + tSize.y - nh, tMin.y + 40.0f + offset);
        if (nw != w->Size.x || nh != w->Size.y) ImGui::SetWindowSize(w, ImVec2(nw, nh));
        ImGui::SetWindowPos(w, ImVec2(nx, ny));
        ++moved;
    }
    return moved;
}
