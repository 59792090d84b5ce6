// Particles window: the list of effects, the effect-wide settings and the edit helpers through
// which every change becomes one undo step. The preview and bake group are in
// editor/particles_preview.cpp, the Emitters, Forces and Shapes tabs in editor/particles_tabs.cpp.
//
// The window edits the effect in place. A copy taken before the right pane's controls are drawn
// (the snapshot) is what each undo step holds: the helpers put it back around beginEdit, then
// restore the edited effect.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/editor.h"
#include "editor/particles_ui.h"
#include "nes/particle_fx.h"
#include "nes/names.h"
#include "ui/field_label.h"
#include "ui/icons.h"

void Editor::pfxRecord(const char* label) {
    doc.editContext = label;
    doc.beginEdit(nes::EditSprite);
}

void Editor::pfxTrackEdit() {
    if (ImGui::IsItemActivated() && !pfx.opened) {
        pfxCommitEdit("Particles", pfx.snapshot);
        --doc.revision;  // the change itself raises it below
        pfx.opened = true;
    }
    if (ImGui::IsItemEdited() || ImGui::IsItemDeactivatedAfterEdit()) ++doc.revision;
}

// The step is recorded from the live document, then its copy of the effect is set back to the
// snapshot: the same step as putting the snapshot in place around beginEdit, without moving the
// records the controls of this frame still hold references to.
void Editor::pfxCommitEdit(const char* label, const nes::ParticleEffect& before) {
    pfxRecord(label);
    std::vector<nes::ParticleEffect>& held = doc.undoStack.back().particleEffects;
    if (pfx.effect >= 0 && pfx.effect < int(held.size())) held[size_t(pfx.effect)] = before;
    ++doc.revision;
}

void Editor::drawParticles() {
    if (!showParticles) return;
    ImGui::SetNextWindowSize(ImVec2(900, 640), ImGuiCond_FirstUseEver);
    if (!dock.beginFloating(ICON_SPRITE "  Particles###Particles", &showParticles)) {
        ImGui::End();
        return;
    }
    std::vector<nes::ParticleEffect>& list = doc.state.particleEffects;
    const float fs = ImGui::GetFontSize();
    pfx.opened = false;

    // ---- Left: the effects.
    ImGui::BeginChild("##pfxlist", ImVec2(11 * fs, 0), ImGuiChildFlags_Border | ImGuiChildFlags_ResizeX);
    if (ImGui::Button(ICON_PLUS "  Effect")) ImGui::OpenPopup("##pfxnew");
    logItem(*this, "newEffect");
    if (ImGui::BeginPopup("##pfxnew")) {
        int chosen = -2;
        if (ImGui::MenuItem("Empty")) chosen = -1;
        logItem(*this, "new/Empty");
        ImGui::Separator();
        for (int i = 0; i < 7; ++i) {
            if (ImGui::MenuItem(nes::kParticlePresetNames[i])) chosen = i;
            logItem(*this, std::string("new/") + nes::kParticlePresetNames[i]);
        }
        if (chosen > -2) {
            pfxRecord("New particle effect");
            nes::ParticleEffect fx;
            if (chosen == -1) fx.emitters.push_back(nes::ParticleEmitter());
            else fx = nes::particlePreset(chosen);
            list.push_back(std::move(fx));
            ++doc.revision;
            pfx.effect = int(list.size()) - 1;
            pfx.emitter = pfx.force = pfx.frame = 0;
        }
        ImGui::EndPopup();
    }
    if (list.empty()) {
        ImGui::TextWrapped("Make an effect (a preset is a good start). Emitters throw out particles, forces push them around, "
                           "and Bake turns the frames into a sprite.");
    }
    for (int i = 0; i < int(list.size()); ++i) {
        ImGui::PushID(i);
        if (ImGui::Selectable(list[size_t(i)].name.c_str(), pfx.effect == i)) {
            pfx.effect = i;
            pfx.emitter = pfx.force = pfx.frame = 0;
        }
        logItem(*this, "effect" + std::to_string(i));
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (list.empty()) {
        ImGui::End();
        return;
    }
    pfx.effect = std::clamp(pfx.effect, 0, int(list.size()) - 1);

    // ---- Right: the current effect.
    ImGui::SameLine();
    ImGui::BeginChild("##pfxedit", ImVec2(0, 0));
    nes::ParticleEffect& fx = list[size_t(pfx.effect)];
    pfx.snapshot = fx;

    // Row 1: name, duplicate, delete, size, origin.
    char name[64];
    std::snprintf(name, sizeof name, "%s", fx.name.c_str());
    ImGui::SetNextItemWidth(10 * fs);
    if (ImGui::InputText("##name", name, sizeof name)) fx.name = name;
    pfxTrackEdit();
    logItem(*this, "name");
    ImGui::SameLine();
    if (ImGui::SmallButton(ICON_DUPLICATE)) {
        pfxRecord("Duplicate particle effect");
        nes::ParticleEffect copy = fx;
        copy.name = nes::copyName(list, copy.name);
        list.push_back(std::move(copy));
        pfx.effect = int(list.size()) - 1;
        ++doc.revision;
        ImGui::EndChild();
        ImGui::End();
        return;
    }
    pfxTip("Duplicate this effect");
    logItem(*this, "duplicate");
    ImGui::SameLine();
    if (ImGui::SmallButton(ICON_TRASH)) {
        pfxRecord("Delete particle effect");
        list.erase(list.begin() + pfx.effect);
        pfx.effect = std::max(pfx.effect - 1, 0);
        ++doc.revision;
        ImGui::EndChild();
        ImGui::End();
        return;
    }
    pfxTip("Delete this effect (sprites already baked stay)");
    logItem(*this, "delete");
    ImGui::SameLine();
    if (!pfx.sizeActive) pfx.sizeRaw[0] = fx.w, pfx.sizeRaw[1] = fx.h;
    if (ImGui::DragInt2(ui::labelFirst("Size", 7 * fs).c_str(), pfx.sizeRaw, 0.25f, 8, 64, "%d"))
        nes::setParticleCanvas(fx, pfx.sizeRaw[0], pfx.sizeRaw[1]);
    pfx.sizeActive = ImGui::IsItemActive();
    pfxTrackEdit();
    pfxTip("Canvas in pixels (steps of 8, up to 64)");
    logItem(*this, "size");
    ImGui::SameLine();
    int origin[2] = {fx.originX, fx.originY};
    if (ImGui::DragInt2(ui::labelFirst("Origin", 7 * fs).c_str(), origin, 0.25f, 0, 64, "%d")) {
        fx.originX = std::clamp(origin[0], 0, fx.w);
        fx.originY = std::clamp(origin[1], 0, fx.h);
    }
    pfxTrackEdit();
    pfxTip("Where the effect's (0, 0) is on the canvas: emitters and wells are placed from here,\n"
        "and it becomes the baked sprite's origin.");

    // Row 2: frames, ticks, loop, seed, rotate. Values from a project are shown as stored; only
    // what the user enters is kept in the window's ranges.
    int frames = fx.frames;
    if (ImGui::InputInt(ui::labelFirst("Frames", 5 * fs).c_str(), &frames, 1, 4))
        fx.frames = std::clamp(frames, 1, 128);
    pfxTrackEdit();
    logItem(*this, "frames");
    ImGui::SameLine();
    int ticks = fx.ticksPerFrame;
    if (ImGui::InputInt(ui::labelFirst("Ticks / frame", 5 * fs).c_str(), &ticks, 1, 2))
        fx.ticksPerFrame = std::clamp(ticks, 1, 60);
    pfxTrackEdit();
    pfxTip("60 Hz ticks each frame lasts (the baked frames' duration)");
    ImGui::SameLine();
    bool loop = fx.loop != 0;
    if (ImGui::Checkbox("Loop", &loop)) fx.loop = loop ? 1 : 0;
    pfxTrackEdit();
    pfxTip("On: particles keep coming and the last frame leads into the first (fire, smoke, rain).\n"
        "Off: starts empty at frame 1 (explosions, puffs).");
    logItem(*this, "loop");
    ImGui::SameLine();
    int seed = nes::particleSeedShown(fx.seed);
    if (ImGui::InputInt(ui::labelFirst("Seed", 6 * fs).c_str(), &seed, 1, 10))
        fx.seed = nes::particleSeedFromInput(seed);
    pfxTrackEdit();
    pfxTip("Same seed, same result. Change it for another random variation.");
    logItem(*this, "seed");
    ImGui::SameLine();
    ImGui::DragFloat(ui::labelFirst("Rotate", 5 * fs).c_str(), &fx.rotate, 1, -360, 360, "%.0f");
    pfxTrackEdit();
    pfxTip("Turns the whole effect around its origin: emitters, wells and swirls, gravity and wind.\n"
        "(90 = a quarter turn counterclockwise, -90 clockwise.) To aim one emitter, use its own Rotation.");

    // Preview with the bake group beside it.
    pfxPreview(fx);

    // The tabs.
    if (ImGui::BeginTabBar("##pfxtabs")) {
        const bool switching = pfx.tabSwitch;
        if (ImGui::BeginTabItem("Emitters", nullptr, switching && pfx.tab == 0 ? ImGuiTabItemFlags_SetSelected : 0)) {
            pfx.tab = 0;
            pfxEmittersTab(fx);
            ImGui::EndTabItem();
        }
        logItem(*this, "tab/Emitters");
        if (ImGui::BeginTabItem("Shapes")) {
            pfx.tab = 2;
            drawParticleShapes(fx, pfx.snapshot);
            ImGui::EndTabItem();
        }
        logItem(*this, "tab/Shapes");
        if (ImGui::BeginTabItem("Forces", nullptr, switching && pfx.tab == 1 ? ImGuiTabItemFlags_SetSelected : 0)) {
            pfx.tab = 1;
            pfxForcesTab(fx);
            ImGui::EndTabItem();
        }
        logItem(*this, "tab/Forces");
        ImGui::EndTabBar();
    }
    pfx.tabSwitch = false;
    ImGui::EndChild();
    ImGui::End();
}
