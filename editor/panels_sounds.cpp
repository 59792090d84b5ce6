// Sounds window: the list of music tracks and sound effects with their numbers and preview files,
// and the tabs that say where each one plays.
#include <imgui.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

#include "app/audio.h"
#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/codegen.h"
#include "nes/fileio.h"
#include "nes/sound_list.h"
#include "ui/field_label.h"
#include "ui/icons.h"

namespace {

namespace fs = std::filesystem;

// Draws the window for the document's sound list, and the tabs that assign those sounds to
// screens, game states, object events and animation frames. An assignment is an index into the
// sound list, with -1 for none. Widgets mostly edit a copy of a record, and a change is written
// back through soundStep, which makes it one undo step. Deletions are noted while a list is drawn
// and done after it. Previews go through playSound, which remembers the playing row so that the
// table can mark it.
#define ICON_SOUNDS "\xee\x8b\xa0"

// Names for the first game states added. The check n < 5 in soundTabs depends on this length.
const char* const kNames[] = {"Title", "Pause", "Game Over", "Ending", "Boss"};
// Names for the first events of an object type, paired with the check n < 6 in soundTabs.
const char* const kEv[] = {"spawn", "hit", "die", "jump", "collect", "attack"};

// The document and the file dialogs handle paths as UTF-8 text. Building a path from a plain
// string would use the system's code page on Windows and break names with other letters.
fs::path u8p(const std::string& text) { return fs::u8path(text); }
// The way back to UTF-8. u8string() gives a std::string up to C++17; from C++20 on it has another
// type and this line would not compile.
std::string fromP(const fs::path& p) { return p.u8string(); }

// Every change of this window is one undo step, under the target that holds the sound records.
void soundStep(nes::Document& doc, const char* label, const std::function<void()>& apply) {
    doc.editContext = label;
    // Opened before apply runs, so the step starts from the state without the change. Callers must
    // therefore change the document inside apply and not before.
    doc.beginEdit(nes::EditSprite);
    apply();
    // Raised after the change, so code that compares revisions notices it.
    ++doc.revision;
}

// Belongs to the item drawn just before the call. The text goes through "%s" because a file path
// may contain percent signs.
void hoverTip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("%s", text);
}

// A text field that reports only on Enter and only with some text: true then, with `text` set.
bool enterField(const char* id, std::string& text, size_t size, float width) {
    char buf[64];  // every field of the window is this short or shorter
    size = std::min(size, sizeof buf);
    // Filled again from the stored text on every frame. ImGui keeps its own copy while the field
    // is being typed in, so the typing is not lost, and leaving without Enter brings the old text
    // back. One byte is for the terminator: size 32 holds 31 bytes.
    std::snprintf(buf, size, "%s", text.c_str());
    ImGui::SetNextItemWidth(width);
    // An empty field counts as no change even on Enter, so a name can't be cleared here.
    if (!ImGui::InputText(id, buf, size, ImGuiInputTextFlags_EnterReturnsTrue) || !buf[0]) return false;
    text = buf;
    return true;
}

// Audio files below `folder`, depth first, directory links not followed; the walk stops at its
// first error with what it found so far.
std::vector<fs::path> audioFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code ec;
    // The error code versions are used so that a missing or unreadable folder ends the walk
    // instead of throwing. If the folder itself can't be opened, the list is empty.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Compared in lower case, so files ending in .WAV or .Ogg are found too.
        const std::string ext = nes::lowerExt(it->path().string());
        if (ext == ".wav" || ext == ".ogg" || ext == ".mp3" || ext == ".flac") found.push_back(it->path());
    }
    return found;
}

}  // namespace

void Editor::playSound(int index) {
    // Callers may pass an index stored in the document, which can be -1 or past the end. Such a
    // call does nothing.
    if (index < 0 || index >= (int)doc.state.soundDefs.size()) return;
    const nes::SoundDef& d = doc.state.soundDefs[(size_t)index];
    if (d.previewPath.empty()) {
        setStatus("\"" + d.name + "\" has no preview file: pick one with the folder button, or Find previews.");
        return;
    }
    std::string error;
    // Effects do not loop, whatever the checkbox says. The loop choice is read at the start, so
    // changing it later affects the next sound played. The row is marked as playing only if the
    // start succeeded; otherwise the error goes to the status line.
    if (audio::play(d.previewPath, d.isMusic && sounds.loopMusic, sounds.soundVolume, error)) sounds.playingSound = index;
    else setStatus(error);
}

// Kind 1 offers music only, kind 2 effects only, any other value both. It returns true when an
// entry is clicked, also if it was already the chosen one, and leaves storing the value to the
// caller.
bool Editor::soundCombo(const char* label, float width, int& value, int kind) {
    const std::vector<nes::SoundDef>& defs = doc.state.soundDefs;
    // An index outside the list is shown as "(none)" but is left as it is until the user picks
    // something.
    const bool valid = value >= 0 && value < (int)defs.size();
    bool chosen = false;
    if (ImGui::BeginCombo(ui::labelFirst(label, width).c_str(), valid ? defs[(size_t)value].name.c_str() : "(none)")) {
        if (ImGui::Selectable("(none)", value < 0)) {
            value = -1;
            chosen = true;
        }
        // The filter skips entries but keeps their index in the whole list. With music, effect,
        // music and kind 1, the combo offers indices 0 and 2.
        for (int i = 0; i < (int)defs.size(); ++i) {
            if ((kind == 1 && !defs[(size_t)i].isMusic) || (kind == 2 && defs[(size_t)i].isMusic)) continue;
            // Two sounds may have the same name, so the index makes their ids differ.
            ImGui::PushID(i);
            if (ImGui::Selectable(defs[(size_t)i].name.c_str(), i == value)) {
                value = i;
                chosen = true;
            }
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    return chosen;
}

// Handles the toolbar, playback and the sound table, then hands the lower part to soundTabs. The
// table is drawn before the tabs, so a sound deleted in it is already gone when they list their
// choices.
void Editor::drawSounds() {
    if (!showSounds) return;
    ImGui::SetNextWindowSize(ImVec2(640, 600), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating(ICON_SOUNDS "  Sounds###Sounds", &showSounds)) {
        ImGui::End();
        return;
    }
    // A sound can end by itself, so the mark is cleared here each frame, before the table chooses
    // between its play and stop icons.
    if (!audio::playing()) sounds.playingSound = -1;
    nes::DocState& s = doc.state;
    const float h = ImGui::GetFrameHeight();
    auto step = [this](const char* label, const std::function<void()>& apply) { soundStep(doc, label, apply); };

    // Toolbar.
    if (ImGui::Button(ICON_PLUS "  Music")) step("Add sound", [&] { s.soundDefs.push_back(nes::newSound(s, true)); });
    logItem(*this, "addMusic");
    ImGui::SameLine();
    if (ImGui::Button(ICON_PLUS "  Sound effect")) step("Add sound", [&] { s.soundDefs.push_back(nes::newSound(s, false)); });
    logItem(*this, "addSfx");
    ImGui::SameLine();
    if (ImGui::Button(ICON_IMPORT "  Import names...")) {
        dialogs::requestOpen("Import Sound Names", {{"Constants (ca65 / C / text)", "s,asm,inc,h,txt"}}, false, defaultDir(),
                             [&](const std::vector<std::string>& paths) {
                                 // An empty list means that no file was chosen.
                                 if (paths.empty()) return;
                                 std::vector<unsigned char> bytes;
                                 if (!nes::readFile(paths[0], bytes)) {
                                     showError("Could not read " + paths[0]);
                                     return;
                                 }
                                 // Set by reference inside the step's function and read
                                 // afterwards, which works because soundStep calls that function
                                 // before it returns.
                                 int n = 0;
                                 step("Import sounds", [&] { n = nes::importSoundConstants(s, std::string(bytes.begin(), bytes.end())); });
                                 setStatus(n == 0 ? "No NAME = number lines found (also reads #define NAME number and NAME .equ number)."
                                                  : "Read " + std::to_string(n) + " sound names and numbers.");
                             });
    }
    logItem(*this, "import");
    hoverTip("Reads NAME = number, #define NAME number or NAME .equ number lines: a sound engine's constants\n"
             "(FamiStudio / FamiTone exports) or your own list. Names with music / song / mus_ count as music.");
    ImGui::SameLine();
    if (ImGui::Button(ICON_FOLDER "  Find previews...")) {
        dialogs::requestFolder("Folder with the exported sound files", defaultDir(), [&](const std::string& folder) {
            if (folder.empty()) return;
            // The folder is walked once, before the step opens, and the result serves all sounds.
            const std::vector<fs::path> files = audioFiles(u8p(folder));
            int matched = 0;
            step("Find sound previews", [&] {
                for (nes::SoundDef& d : s.soundDefs) {
                    // Both names are reduced the same way before they are compared, so "Boss
                    // Theme" finds boss_theme.ogg.
                    const std::string key = nes::squash(d.name);
                    for (const fs::path& f : files)
                        if (nes::squash(fromP(f.stem())) == key) {
                            // The first match in walk order wins, which matters when a folder
                            // holds the same name as WAV and OGG. It replaces an earlier preview
                            // path, and a sound without a match keeps the one it had.
                            d.previewPath = fromP(f);
                            ++matched;
                            break;
                        }
                }
            });
            setStatus("Matched " + std::to_string(matched) + " of " + std::to_string(s.soundDefs.size()) +
                      " sounds to files (by name).");
        });
    }
    logItem(*this, "find");
    hoverTip("Pick the folder you exported WAV / OGG / MP3 files to: each sound gets the file with the same\n"
             "name (ignoring case, spaces and symbols), in that folder or below it.");
    ImGui::SameLine();
    if (ImGui::Button(ICON_EXPORT_CODE "  Export...")) {
        dialogs::requestSave("Export Sounds", {{"ca65 source", "s"}}, "sounds.s", [&](const std::string& path) {
            if (path.empty()) return;
            const std::string source = nes::soundsAsm(s), header = nes::soundsHeader(s);
            // The header goes next to the source under the same name: sounds.s gives sounds.h.
            const std::string headerPath = nes::withoutExtension(path) + ".h";
            std::string message;
            if (!nes::writeFile(path, std::vector<unsigned char>(source.begin(), source.end()), message)) {
                showError(message);
                return;
            }
            // Written second, so if it fails the .s file is already there and stays.
            if (!nes::writeFile(headerPath, std::vector<unsigned char>(header.begin(), header.end()), message)) {
                showError(message);
                return;
            }
            setStatus("Exported the sound constants and tables (.s and .h).");
        });
    }
    logItem(*this, "export");

    // Second row: playback.
    if (iconButton(ICON_RECT, "Stop", false, audio::playing())) audio::stop();
    logItem(*this, "stop");
    ImGui::SameLine();
    // Stored as 0 to 1 and shown as percent: 0.35 appears as 35.
    float volume = sounds.soundVolume * 100.0f;
    ImGui::SetNextItemWidth(4 * h);
    if (ImGui::SliderFloat("##vol", &volume, 0.0f, 100.0f, "volume %.0f%%")) {
        // A slider's range doesn't bind a value typed with Ctrl+click, so 250 is brought down to
        // 100 and stored as 1.0.
        sounds.soundVolume = std::clamp(volume, 0.0f, 100.0f) / 100.0f;
        // Changes what is playing now; playSound passes the stored volume along for the next
        // sound.
        audio::setVolume(sounds.soundVolume);
    }
    logItem(*this, "volume");
    ImGui::SameLine();
    ImGui::Checkbox("Loop music", &sounds.loopMusic);
    ImGui::SeparatorText("Sounds");

    // The table.
    int remove = -1;
    // The table takes 45% of the remaining height and scrolls inside it, leaving the rest to the
    // tabs: 180 of 400 pixels. It does not shrink below four frame heights.
    const float tableHeight = std::max(0.45f * ImGui::GetContentRegionAvail().y, 4 * h);
    if (ImGui::BeginTable("##snd", 5,
                          ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY,
                          ImVec2(0, tableHeight))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, h);
        ImGui::TableSetupColumn("Name", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("Kind", ImGuiTableColumnFlags_WidthFixed, 3.2f * h);
        ImGui::TableSetupColumn("No.", ImGuiTableColumnFlags_WidthFixed, 2.6f * h);
        ImGui::TableSetupColumn("Preview", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableHeadersRow();
        // Only the rows in view are drawn; every row is one frame high.
        ImGuiListClipper clipper;
        // The clipper works out the visible rows from one row height, so a taller row would throw
        // off the scrolling.
        clipper.Begin((int)s.soundDefs.size());
        while (clipper.Step())
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                ImGui::PushID(row);
                // The row's widgets edit this copy. It replaces the record at the end of the row,
                // inside a step, so the step starts from the old values.
                nes::SoundDef d = s.soundDefs[(size_t)row];
                bool changed = false;
                const std::string key = std::to_string(row);
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                const bool playing = row == sounds.playingSound;
                if (iconButton(playing ? ICON_RECT : ICON_PLAY, d.previewPath.empty() ? "No preview file yet" : "Play the preview",
                               playing, !d.previewPath.empty())) {
                    // The mark is not cleared here; the check at the top of the window does that
                    // once the audio reports that it stopped.
                    if (playing) audio::stop();
                    else playSound(row);
                }
                logItem(*this, "play" + key);
                ImGui::TableNextColumn();
                changed |= enterField("##n", d.name, 64, -FLT_MIN);
                logItem(*this, "name" + key);
                // Opens on a right click on the item before it, so it has to stay directly after
                // the name field.
                if (ImGui::BeginPopupContextItem("##sctx")) {
                    if (ImGui::MenuItem(ICON_TRASH "  Delete")) remove = row;
                    logItem(*this, "delete");
                    ImGui::EndPopup();
                }
                ImGui::TableNextColumn();
                ImGui::SetNextItemWidth(-FLT_MIN);
                if (ImGui::BeginCombo("##k", d.isMusic ? "Music" : "Effect")) {
                    if (ImGui::Selectable("Music", d.isMusic != 0)) {
                        d.isMusic = 1;
                        changed = true;
                    }
                    if (ImGui::Selectable("Effect", d.isMusic == 0)) {
                        d.isMusic = 0;
                        changed = true;
                    }
                    ImGui::EndCombo();
                }
                ImGui::TableNextColumn();
                int number = d.number;
                ImGui::SetNextItemWidth(-FLT_MIN);
                if (ImGui::InputInt("##no", &number, 0, 0)) {
                    // Limited to one byte before it reaches the record: 300 becomes 255 and -1
                    // becomes 0.
                    d.number = std::clamp(number, 0, 255);
                    changed = true;
                }
                logItem(*this, "no" + key);
                ImGui::TableNextColumn();
                if (iconButton(ICON_FOLDER, "Pick the preview file", false, true)) {
                    sounds.previewRow = row;
                    dialogs::requestOpen("Preview File", {{"Audio", "wav,ogg,mp3,flac"}}, false, defaultDir(),
                                         [&](const std::vector<std::string>& paths) {
                                             const int r = sounds.previewRow;
                                             if (paths.empty() || r < 0 || r >= (int)s.soundDefs.size()) return;
                                             step("Sound preview", [&] { s.soundDefs[(size_t)r].previewPath = paths[0]; });
                                             if (r == row) d.previewPath = paths[0];
                                         });
                }
                logItem(*this, "pick" + key);
                ImGui::SameLine();
                ImGui::AlignTextToFramePadding();
                if (d.previewPath.empty()) {
                    ImGui::TextDisabled("(none)");
                } else {
                    ImGui::TextUnformatted(fromP(u8p(d.previewPath).filename()).c_str());
                    hoverTip(d.previewPath.c_str());
                }
                // Changes to name, kind and number in the same frame are stored together as one
                // step.
                if (changed) step("Sound", [&] { s.soundDefs[(size_t)row] = d; });
                ImGui::PopID();
            }
        ImGui::EndTable();
    }
    if (remove >= 0) {
        // Done after the table, whose row count was fixed when the clipper began. Screens, states,
        // events and frames refer to sounds by index, and removing an entry shifts the later ones,
        // so this goes through deleteSound and not a plain erase.
        step("Delete sound", [&] { nes::deleteSound(s, remove); });
        if (remove == sounds.playingSound) audio::stop();
    }
    if (s.soundDefs.empty())
        ImGui::TextWrapped("Add your music tracks and sound effects (or import their names and numbers), then pick where "
                           "each one plays. Pixaroon keeps the names and numbers and exports tables for your code; it "
                           "doesn't make sound itself. Give a sound a preview file (WAV, OGG, MP3) to hear it here.");
    ImGui::SeparatorText("Where they play");
    soundTabs();
    ImGui::End();
}

// Each of the first four tabs edits one kind of place that can name a sound; the last one lists
// the uses of each sound. The choices are read from and written to the document directly, so the
// tabs keep no state of their own.
void Editor::soundTabs() {
    nes::DocState& s = doc.state;
    const float h = ImGui::GetFrameHeight();
    auto step = [this](const char* label, const std::function<void()>& apply) { soundStep(doc, label, apply); };
    if (!ImGui::BeginTabBar("##sndtabs")) return;

    // The result is kept so that logItem can follow the tab itself, open or not, before the
    // content draws other items. The other tabs do the same.
    const bool openScreens = ImGui::BeginTabItem("Screens");
    logItem(*this, "tabScreens");
    if (openScreens) {
        // The current screen's track is held in s.nametable, the other screens' tracks in
        // s.screens.
        int music = s.nametable.soundIndex;
        if (soundCombo("Music on this screen", 7 * h, music, 1))
            step("Screen music", [&] { s.nametable.soundIndex = music; });
        logItem(*this, "screenMusic");
        const int count = nes::screenCount(s);
        if (count > 1) {
            ImGui::SameLine();
            if (ImGui::SmallButton("All map screens"))
                step("Map music", [&] {
                    // The list can be shorter than the map, so it is extended first to give every
                    // map screen a record to write to. It is never shortened here. The current
                    // screen is skipped below because its value is the source.
                    if ((int)s.screens.size() < count) s.screens.resize((size_t)count);
                    for (int i = 0; i < count; ++i)
                        if (i != s.curScreen) s.screens[(size_t)i].soundIndex = s.nametable.soundIndex;
                });
            logItem(*this, "allScreens");
            hoverTip("Use this screen's music on every screen of the map");
            ImGui::TextDisabled("Map: screen %d of %d. Each screen can have its own track (pick it here while on that screen).",
                                s.curScreen, count);
        }
        ImGui::EndTabItem();
    }

    const bool openStates = ImGui::BeginTabItem("Game states");
    logItem(*this, "tabStates");
    if (openStates) {
        int remove = -1;
        for (int i = 0; i < (int)s.gameStates.size(); ++i) {
            ImGui::PushID(i);
            // A copy again: the name and the music are edited here and stored together if either
            // changed.
            nes::GameState g = s.gameStates[(size_t)i];
            bool changed = enterField("##gn", g.name, 48, 5 * h);
            logItem(*this, "stateName" + std::to_string(i));
            ImGui::SameLine();
            // With |= the combo is drawn even when the name has just changed. A short-circuiting
            // || would skip it for that frame.
            changed |= soundCombo("##gm", 6 * h, g.music, 1);
            ImGui::SameLine();
            if (ImGui::SmallButton("x")) remove = i;
            logItem(*this, "stateDelete" + std::to_string(i));
            if (changed) step("Game state", [&] { s.gameStates[(size_t)i] = g; });
            ImGui::PopID();
        }
        // After the loop, so that the indices stay valid while the rows are drawn. An edit made in
        // the same frame has been stored by then.
        if (remove >= 0) step("Delete game state", [&] { s.gameStates.erase(s.gameStates.begin() + remove); });
        if (ImGui::SmallButton(ICON_PLUS " State"))
            step("Add game state", [&] {
                const size_t n = s.gameStates.size();
                // The default name follows from the number of states: the first is "Title", the
                // sixth "State 6". The -1 means no music yet.
                s.gameStates.push_back({n < 5 ? kNames[n] : "State " + std::to_string(n + 1), -1});
            });
        logItem(*this, "addState");
        ImGui::EndTabItem();
    }

    const bool openObjects = ImGui::BeginTabItem("Object types");
    logItem(*this, "tabObjects");
    if (openObjects) {
        if (s.ntObjTypes.empty()) ImGui::TextDisabled("No object types yet (Nametable Layers > an Object layer > + Type).");
        for (int t = 0; t < (int)s.ntObjTypes.size(); ++t) {
            ImGui::PushID(t);
            // Types start unfolded; after that the user's choice holds.
            ImGui::SetNextItemOpen(true, ImGuiCond_Once);
            // The id comes from the fixed "##type" and the index, not from the name shown, so a
            // renamed type stays open or closed as it was.
            if (ImGui::TreeNode("##type", "%s", s.ntObjTypes[(size_t)t].name.c_str())) {
                std::vector<nes::SoundEvent>& events = s.ntObjTypes[(size_t)t].sounds;
                int remove = -1;
                for (int e = 0; e < (int)events.size(); ++e) {
                    ImGui::PushID(e);
                    nes::SoundEvent ev = events[(size_t)e];
                    bool changed = enterField("##en", ev.event, 32, 4 * h);
                    ImGui::SameLine();
                    changed |= soundCombo("##es", 6 * h, ev.sound, 2);
                    ImGui::SameLine();
                    // The button needs a chosen sound, and playSound checks the upper bound. It
                    // plays what the combo holds now, including a choice made in this frame.
                    if (iconButton(ICON_PLAY, "Play", false, ev.sound >= 0)) playSound(ev.sound);
                    ImGui::SameLine();
                    if (ImGui::SmallButton("x")) remove = e;
                    if (changed) step("Object sound", [&] { s.ntObjTypes[(size_t)t].sounds[(size_t)e] = ev; });
                    ImGui::PopID();
                }
                if (remove >= 0) step("Delete object sound", [&] { events.erase(events.begin() + remove); });
                if (ImGui::SmallButton(ICON_PLUS " Event"))
                    step("Add object sound", [&] {
                        std::vector<nes::SoundEvent>& list = s.ntObjTypes[(size_t)t].sounds;
                        const size_t n = list.size();
                        // Events get their default names by count in the same way: the first is
                        // "spawn", the seventh "event7". They start without a sound.
                        list.push_back({n < 6 ? kEv[n] : "event" + std::to_string(n + 1), -1});
                    });
                logItem(*this, "addEvent" + std::to_string(t));
                ImGui::TreePop();
            }
            ImGui::PopID();
        }
        ImGui::EndTabItem();
    }

    const bool openFrames = ImGui::BeginTabItem("Animation frames");
    logItem(*this, "tabFrames");
    if (openFrames) {
        const nes::Sprite* sprite = curSprite();
        if (!sprite) {
            ImGui::TextDisabled("Open a sprite in the Sprite window: its current frame shows here.");
        } else {
            // Copied, so the text stays valid for the lookups below while the step edits the
            // document.
            const std::string name = sprite->name;
            ImGui::Text("%s, frame %d", name.c_str(), curFrame + 1);
            // Finds the record for this sprite and frame. Records are matched by the sprite's name
            // and the zero-based frame number; the window shows frames counted from 1. Without a
            // record it returns -1.
            auto entry = [&]() -> int {
                for (size_t i = 0; i < s.frameSounds.size(); ++i)
                    if (s.frameSounds[i].sprite == name && s.frameSounds[i].frame == curFrame) return (int)i;
                return -1;
            };
            const int at = entry();
            int sound = at >= 0 ? s.frameSounds[(size_t)at].sound : -1;
            if (soundCombo("Sound on this frame", 7 * h, sound, 2))
                step("Frame sound", [&] {
                    // Looked up again inside the step, so the index fits the list as it is at the
                    // moment of the change.
                    const int k = entry();
                    // "(none)" removes the record instead of storing -1, and does nothing if there
                    // was none. Otherwise an existing record is changed and a new one added only
                    // when needed, so a frame does not gain a second record here.
                    if (sound < 0) {
                        if (k >= 0) s.frameSounds.erase(s.frameSounds.begin() + k);
                    } else if (k >= 0) {
                        s.frameSounds[(size_t)k].sound = sound;
                    } else {
                        s.frameSounds.push_back({name, curFrame, sound});
                    }
                });
            logItem(*this, "frameSound");
            ImGui::TextDisabled("A footstep on the frames where a foot lands, a swoosh on an attack frame...");
            // Shows the sprite's other frames too, in the order of the records. The range check is
            // needed because the index is used to read the sound's name.
            for (const nes::FrameSound& f : s.frameSounds)
                if (f.sprite == name && f.sound >= 0 && f.sound < (int)s.soundDefs.size())
                    ImGui::BulletText("frame %d: %s", f.frame + 1, s.soundDefs[(size_t)f.sound].name.c_str());
        }
        ImGui::EndTabItem();
    }

    const bool openOverview = ImGui::BeginTabItem("Overview");
    logItem(*this, "tabOverview");
    if (openOverview) {
        for (int i = 0; i < (int)s.soundDefs.size(); ++i) {
            // Collected anew each frame while the tab is open, so the list follows every edit at
            // once.
            const std::vector<std::string> uses = nes::soundUses(s, i);
            const std::string& name = s.soundDefs[(size_t)i].name;
            if (uses.empty()) {
                ImGui::TextColored(ImVec4(1.0f, 0.78f, 0.3f, 1.0f), "%s  (not used)", name.c_str());
                continue;
            }
            // The index keeps sounds with equal names apart. With ## the whole text counts for the
            // id, so a new name or number of uses makes a new node, which starts closed.
            const std::string label = name + "  (" + std::to_string(uses.size()) + ")##ov" + std::to_string(i);
            if (ImGui::TreeNode(label.c_str())) {
                for (const std::string& u : uses) ImGui::BulletText("%s", u.c_str());
                ImGui::TreePop();
            }
        }
        ImGui::EndTabItem();
    }
    ImGui::EndTabBar();
}
