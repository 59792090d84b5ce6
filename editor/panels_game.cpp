// Game menu, the Game Options window and the Music Files window. The build itself is in
// app/game_build.cpp; the state of all three in app/game_state.h.
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/dialogs.h"
#include "app/editor.h"
#include "app/game_build.h"
#include "app/platform.h"
#include "nes/gamedata.h"
#include "nes/gamefolder.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/tooltip.h"
#include "ui/wrapped_text.h"

namespace fs = std::filesystem;

namespace {

// A slider's display text as a format: one holding %d is used as it is, anything else is shown
// literally (every "%" doubled), so a zero text such as "Off" shows no number.
std::string sliderFormat(const nes::TemplateOption& o, int v) {
    // The zero text applies when the value sits at the option's minimum, even if that minimum
    // isn't 0. With min 0 and zero text "Off", value 0 gives "Off" and value 3 falls through to
    // the option's own format, or to "%d" when it has none.
    std::string text = (v == o.min && !o.zeroText.empty()) ? o.zeroText : !o.format.empty() ? o.format : "%d";
    if (text.find("%d") != std::string::npos) return text;
    std::string out;
    // The result goes to ImGui::SliderInt as a printf format, so a lone "%" would be read as the
    // start of a conversion. "50%" becomes "50%%", which is displayed as "50%".
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

}  // namespace

// Rebuilt on every frame the menu is open. A valid game.future means a build has been started and
// its result is still to be collected: until then the run, build and Game Type entries are
// disabled, so neither a second build nor a change of type can cut in. Choices made here go into
// the document or flip the show flags that drawGameOptions and drawMusicFiles test.
void Editor::menuGame() {
    const bool idle = !game.future.valid();
    std::string why;
    // When the action isn't available, its reason lands in why, which then replaces the usual
    // tooltip of both build items.
    const bool built = actionAvailable("game.run", &why);
    const std::string key = keys::label("game.run", false);
    // Named after the emulator that will run; the id stays one item whichever that is.
    const std::string emulator = emulatorName(mesenPath.empty() ? foundEmulator() : mesenPath);
    // ImGui takes the item's id from the part after "###" alone, so the visible text may change
    // when another emulator is found without the item becoming a different one.
    const std::string runLabel = (emulator.empty() ? std::string("Build and Run") : "Build and Run in " + emulator) +
                                 "###gameRun";
    if (ImGui::MenuItem(runLabel.c_str(), key.empty() ? nullptr : key.c_str(), false, idle && built)) gameBuild(true);
    const std::string runTip =
        "Puts the project into its Game Type (below) (a folder next to the project),\nbuilds the ROM with cc65 and " +
        (emulator.empty() ? std::string("would open it in an emulator: none found (install Mesen or FCEUX,\nor set one "
                                        "in Workspaces > Settings).")
                          : "opens it in " + emulator + " (paths in Workspaces > Settings).");
    ui::hoverTip(built ? runTip.c_str() : why.c_str());
    if (ImGui::MenuItem("Build ROM", nullptr, false, idle && built)) gameBuild(false);
    if (!built) ui::hoverTip(why.c_str());

    // A project that was never saved has no path, and the items down to EndDisabled work on a game
    // folder placed next to the project, so they are greyed out together until there is one.
    const bool saved = !doc.projectPath.empty();
    ImGui::BeginDisabled(!saved);
    if (ImGui::MenuItem("Open Game Folder")) {
        const std::string g = gameFolder();
        std::error_code ec;
        // The folder may not exist before the first build, so it's created before the shell is
        // asked to open it. The overload taking an error_code reports a failure there instead of
        // throwing a filesystem error through the half-drawn menu.
        fs::create_directories(fs::u8path(g), ec);
        platform::openInShell(g);
        setStatus("Game folder: " + g);
    }
    std::string aiWhy;
    const bool aiBuilt = actionAvailable("window.aiHelper", &aiWhy);
    // Given a pointer to the flag, MenuItem toggles it by itself and shows a check mark while the
    // window is open, so there is no click to handle here.
    ImGui::MenuItem("AI Helper...", nullptr, &showAiHelper, aiBuilt);
    ui::hoverTip(aiBuilt ? "Ask an AI (Claude or another) for a new game module: Pixaroon writes the request,\nthen "
                           "adds the files from its answer."
                         : aiWhy.c_str());
    if (ImGui::MenuItem("Show the Last Build Log")) {
        const std::string log = readBuildLog(gameFolder());
        showError(log.empty() ? "No build log yet (it's empty when a build goes well)." : log);
    }
    ImGui::EndDisabled();
    ImGui::Separator();

    if (ImGui::BeginMenu("Game Type", idle)) {
        const std::vector<nes::GameTemplate>& list = gameTemplates(false);
        if (list.empty()) ImGui::TextDisabled("No templates in the templates folder");
        for (const std::string& p : game.templateProblems) ImGui::TextDisabled("%s %s", ICON_WARNING, p.c_str());
        // A copy: choosing may rescan nothing, but keep the loop safe from any change of the cache.
        const std::vector<nes::GameTemplate> types = list;
        for (const nes::GameTemplate& t : types) {
            // The folder goes into the id behind "##", which hides it from the label: two
            // templates with the same name in their template.ini still get separate menu items.
            const std::string id = t.name + "##" + t.folder;
            const bool current = t.folder == doc.state.templateId;
            // Picking the type that is already set does nothing, so it leaves no empty undo step
            // and doesn't raise the revision.
            if (ImGui::MenuItem(id.c_str(), nullptr, current) && !current) {
                doc.editContext = "Game Type";
                // The edit has to begin before templateId is written, since the undo step must
                // hold the state as it was. The revision goes up after the write, to mark the
                // document as changed.
                doc.beginEdit(nes::EditProject);
                doc.state.templateId = t.folder;
                doc.revision++;
                // A type that has options brings up their window at once; one without any leaves
                // the window as it was, open or closed.
                if (!t.options.empty()) game.showGameOptions = true;
            }
            // snprintf cuts a long description to fit the buffer, so a tip holds at most 2047
            // bytes and is still terminated.
            char tip[2048];
            std::snprintf(tip, sizeof tip, "%s\n\nFolder: templates/%s   Game folder: <project>%s",
                          (t.description.empty() ? t.name : t.description).c_str(), t.folder.c_str(),
                          t.gameFolderSuffix.c_str());
            ui::hoverTipWrapped(tip);
        }
        ImGui::Separator();
        if (ImGui::MenuItem("Open the Templates Folder")) {
            const std::string dir = (fs::u8path(exeDir) / "templates").u8string();
            std::error_code ec;
            fs::create_directories(fs::u8path(dir), ec);
            platform::openInShell(dir);
            setStatus("Templates: " + dir);
        }
        ui::hoverTip("Each folder with a main.s is a Game Type; copy one to make your own\n(its template.ini sets the "
                     "name and the Game Options).");
        ImGui::EndMenu();
    }
    // The Game Type by its shown name, as the Game Type submenu and the window name it: the folder
    // name stands in for it only until the templates folder has been read.
    gameTemplates(false);
    const std::string optionsLabel = "Game Options (" + currentTemplate().name + ")...";
    ImGui::MenuItem(optionsLabel.c_str(), nullptr, &game.showGameOptions);
    ImGui::MenuItem("Music Files...", nullptr, &game.showMusicFiles);
    ui::hoverTip("Songs and sound effects made in FamiStudio, played by the game (the FamiStudio sound engine).");
    if (!game.notes.empty()) {
        ImGui::Separator();
        // A note is a sentence or two: wrapped at the width the items above gave the menu, so a
        // long one neither widens the menu nor pushes the Game Type submenu away from it.
        // A wrapped line may measure up to a space wider than the wrap width (the space where it
        // broke), so the wrap keeps that much in hand.
        const float left = ImGui::GetCursorScreenPos().x;
        // CursorMaxPos is the furthest point the items have reached so far, in screen coordinates,
        // hence the subtraction of left. The floor of 16 font sizes (256 pixels with a 16 pixel
        // font) keeps the notes readable below very short items.
        const float width = std::max(ImGui::GetCurrentWindow()->DC.CursorMaxPos.x - left, 16 * ImGui::GetFontSize());
        // The wrap position is measured from the window's own edge, unlike left above, so it
        // starts from GetCursorPosX and not from the screen position.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width - ImGui::CalcTextSize(" ").x);
        for (const std::string& n : game.notes) ImGui::TextDisabled("%s", n.c_str());
        ImGui::PopTextWrapPos();
    }
}

void Editor::drawGameOptions() {
    if (!game.showGameOptions) return;
    gameTemplates(false);
    // The template is copied, so its options, folder and name stay the same for the whole frame,
    // whatever happens to the template list while the controls below change the document.
    const nes::GameTemplate t = currentTemplate();
    const float fs = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(26 * fs, 0), ImGuiCond_FirstUseEver);
    const std::string title = "Game Options: " + t.name + "###GameOptions";
    // ImGui wants End after a begin that returned false too, as for a collapsed window, so the
    // early returns in this function call it first.
    if (!dock.beginFloating(title.c_str(), &game.showGameOptions)) {
        ImGui::End();
        return;
    }
    if (!t.description.empty()) ImGui::TextWrapped("%s", t.description.c_str());
    // Problems are listed for this type alone: rfind with position 0 tests whether the text starts
    // with the folder. The closing slash matters, as without it a folder "rpg" would also pick up
    // the messages of "rpg2".
    for (const std::string& p : game.templateProblems)
        if (p.rfind("templates/" + t.folder + "/", 0) == 0) ImGui::TextWrapped("%s %s", ICON_WARNING, p.c_str());
    if (t.options.empty()) {
        ImGui::TextDisabled("This Game Type has no options (templates/%s/template.ini).", t.folder.c_str());
        ImGui::End();
        return;
    }
    // Writes one option and decides whether that is a new undo step. A slider reports a change on
    // many frames of one drag: the first opens the step and sets optionDragging, the later ones
    // just write. Dragging from 3 to 7 through each value makes one beginEdit and four revisions.
    // The other controls open a step per change.
    auto set = [&](const nes::TemplateOption& o, int value, bool slider) {
        if (!slider || !game.optionDragging) {
            doc.editContext = "Game Options";
            doc.beginEdit(nes::EditProject);
        }
        if (slider) game.optionDragging = true;
        // Values are kept per template folder and option id, and the maps gain an entry at the
        // first write. Switching to another Game Type therefore leaves the values chosen for this
        // one in the project.
        doc.state.templateOptions[t.folder][o.id] = value;
        doc.revision++;
    };
    bool sliderActive = false;
    std::string lastGroup;
    // The labels in a column before their fields, the fields lined up after the widest label.
    float labelsWide = 0;
    for (const nes::TemplateOption& o : t.options)
        if (o.type != 0) labelsWide = std::max(labelsWide, ImGui::CalcTextSize(o.label.c_str()).x);
    const float fieldX = ImGui::GetCursorPosX() + labelsWide + ImGui::GetStyle().ItemSpacing.x;
    for (const nes::TemplateOption& o : t.options) {
        // The fields below share the id "##v", so the option's id on the stack is what tells them
        // apart; two options with the same id in one template would clash.
        ImGui::PushID(o.id.c_str());
        // A heading appears when the group differs from the previous option's. An option without a
        // group resets lastGroup, so the order A, none, A shows the heading A twice: options of
        // one group belong next to each other in the template.
        if (!o.group.empty() && o.group != lastGroup) ImGui::SeparatorText(o.group.c_str());
        lastGroup = o.group;
        const int v = nes::templateValue(o, nes::storedOptionValues(doc.state, t.folder));
        const std::string tip = o.tip + (o.tip.empty() ? "" : "\n\n") + "game_data.inc: " + o.id;
        if (o.type == 0) {
            bool on = v != 0;
            if (ImGui::Checkbox(o.label.c_str(), &on)) set(o, on ? 1 : 0, false);
            ui::hoverTip(tip.c_str());
        } else {
            // The label's text, not its id: a Game Type's label may hold "##".
            ImGui::AlignTextToFramePadding();
            ImGui::TextUnformatted(o.label.c_str());
            ui::hoverTip(tip.c_str());
            ImGui::SameLine(fieldX);
            ImGui::SetNextItemWidth(13 * fs);
            if (o.type == 1) {
                int x = v;
                const std::string format = sliderFormat(o, v);
                if (ImGui::SliderInt("##v", &x, o.min, o.max, format.c_str())) set(o, x, true);
                // IsItemActive asks about the last item submitted, so it must come right after the
                // slider. It stays true while the mouse is held still, which keeps a paused drag
                // in the same undo step.
                sliderActive |= ImGui::IsItemActive();
            } else if (o.type == 3) {
                int x = v;
                // The steps are 1 and, with Ctrl held, 100. InputInt has no range of its own, so
                // the result is clamped here: with a maximum of 50, typing 120 stores 50.
                if (ImGui::InputInt("##v", &x, 1, 100))
                    set(o, std::max(o.min, std::min(o.max, x)), false);
            } else {
                int shown = -1;
                for (size_t k = 0; k < o.items.size(); ++k)
                    if (o.items[k].second == v) shown = (int)k;
                // A stored value that matches no item is shown as the first one, without changing
                // the document. With no items at all shown stays -1 and the preview is empty,
                // which also avoids indexing an empty list.
                if (shown < 0 && !o.items.empty()) shown = 0;
                const char* preview = shown >= 0 ? o.items[(size_t)shown].first.c_str() : "";
                if (ImGui::BeginCombo("##v", preview)) {
                    for (size_t k = 0; k < o.items.size(); ++k) {
                        ImGui::PushID((int)k);
                        if (ImGui::Selectable(o.items[k].first.c_str(), (int)k == shown) && (int)k != shown)
                            set(o, o.items[k].second, false);
                        ImGui::PopID();
                    }
                    ImGui::EndCombo();
                }
            }
            ui::hoverTip(tip.c_str());
        }
        ImGui::PopID();
    }
    // Cleared once no slider in the window is held, after all of them have been drawn. Clearing it
    // inside the loop would end a drag whenever another slider came later in the list, and each
    // frame of it would become its own undo step.
    if (!sliderActive) game.optionDragging = false;
    ImGui::Separator();
    if (ImGui::Button("Defaults")) {
        doc.editContext = "Game Options";
        doc.beginEdit(nes::EditProject);
        // Removes this type's stored values as a whole rather than writing the defaults, so
        // templateValue finds nothing stored for it on the next frame. The values of other Game
        // Types stay.
        doc.state.templateOptions.erase(t.folder);
        doc.revision++;
    }
    ImGui::SameLine();
    ImGui::TextDisabled("Saved in the project; used on the next build.");
    ImGui::End();
}

void Editor::drawMusicFiles() {
    if (!game.showMusicFiles) return;
    const float fs = ImGui::GetFontSize();
    ImGui::SetNextWindowSize(ImVec2(30 * fs, 0), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating("Music Files###MusicFiles", &game.showMusicFiles)) {
        ImGui::End();
        return;
    }
    ImGui::TextWrapped(
        "The game plays music with the FamiStudio sound engine. In FamiStudio: File > Export > FamiStudio Sound "
        "Engine Assembly, format CA65 (songs: \"Music\"; sound effects: \"Sound Effects\"). Pick the .s files here; "
        "a .dmc file next to the music file brings its DPCM samples.");
    ImGui::Spacing();
    // One row for either file: the member pointer says which path of the document is shown,
    // replaced and cleared, and the id keeps the equal widget names of the two rows apart.
    auto row = [&](const char* label, std::string nes::DocState::*member, const char* id) {
        ImGui::PushID(id);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(label);
        ImGui::SameLine(8 * fs);
        const std::string path = doc.state.*member;
        // InputText wants a writable buffer with room for the terminator, hence the local copy and
        // size() + 1. The read-only flag keeps the widget from writing to it.
        std::string shown = path.empty() ? "(none)" : path;
        // Leaves 7.5 font sizes at the right of the path for the Browse and trash buttons.
        ImGui::SetNextItemWidth(ImGui::GetContentRegionAvail().x - 7.5f * fs + ImGui::GetStyle().WindowPadding.x);
        ImGui::BeginDisabled();
        ImGui::InputText("##path", shown.data(), shown.size() + 1, ImGuiInputTextFlags_ReadOnly);
        ImGui::EndDisabled();
        if (!path.empty()) ui::hoverTip(path.c_str());
        ImGui::SameLine();
        if (ImGui::Button("Browse...")) {
            const std::string start =
                doc.projectPath.empty() ? std::string() : fs::u8path(doc.projectPath).parent_path().u8string();
            // The lambda runs when the dialog delivers its answer, which may be after row has
            // returned, so it captures this and the member pointer by value and none of row's
            // locals. The undo step opens in there as well: an empty answer returns early and
            // leaves the document alone.
            dialogs::requestOpen(label, {{"FamiStudio export (ca65)", "s,asm"}}, false, start,
                                 [this, member](const std::vector<std::string>& picked) {
                                     if (picked.empty()) return;
                                     doc.editContext = "Music Files";
                                     doc.beginEdit(nes::EditProject);
                                     doc.state.*member = picked.front();
                                     doc.revision++;
                                 });
        }
        ImGui::SameLine();
        ImGui::BeginDisabled(path.empty());
        if (ImGui::Button(ICON_TRASH)) {
            doc.editContext = "Music Files";
            doc.beginEdit(nes::EditProject);
            (doc.state.*member).clear();
            doc.revision++;
        }
        ImGui::EndDisabled();
        ImGui::PopID();
    };
    row("Music", &nes::DocState::musicFile, "m");
    // An empty music path is tested first, so the engine lookup and its note are skipped when
    // there is no music to play.
    if (!doc.state.musicFile.empty() &&
        nes::musicEngineBeside(fs::u8path(doc.projectPath).parent_path().u8string(), doc.state.musicFile).empty())
        ImGui::TextWrapped("%s", nes::kMusicOffNote);
    row("Sound effects", &nes::DocState::sfxFile, "s");
    ImGui::Spacing();
    ui::textDisabledWrapped(
        "Which song plays where: the Sounds panel (View > Sounds). Give each song its number from the export (the "
        "order of the songs in FamiStudio, from 0) and pick a song for each screen (Map screens: their level music; "
        "the Title / Game Over / Ending entries: theirs). Sound effects named Jump, Hurt, Stomp, Pickup, Die, Level "
        "(or Door), Shoot play for those game events; the others use the sfx module.");
    ImGui::End();
}
