// Boss Setup window: the boss row, the working copy with its undo step, and the left column
// (parts, the selected part and its motion, hardware options, export). The right column and
// the preview are in boss_preview.cpp.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "app/dialogs.h"
#include "app/editor.h"
#include "nes/boss_export.h"
#include "nes/boss_hw.h"
#include "nes/boss_motion.h"
#include "nes/boss_tiles.h"
#include "nes/fileio.h"
#include "nes/metasprite.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

namespace {

const ImVec4 kAmber(1.0f, 0.78f, 0.30f, 1.0f);

// Labels go through here because a part may hold an index that is no longer in the sprite list;
// such a part still gets a readable row instead of an out of range read.
std::string spriteName(const std::vector<nes::Sprite>& sprites, int i) {
    return i >= 0 && i < (int)sprites.size() ? sprites[(size_t)i].name : std::string("(no sprite)");
}

// A part a window makes: the defaults of the record, showing `sprite`.
nes::BossPart newPart(int sprite, int x, int y) {
    nes::BossPart p;
    p.sprite = sprite;
    p.x = x;
    p.y = y;
    return p;
}

// Part j hangs (within 31 steps) from part `of`.
bool descendsFrom(const nes::BossSetup& b, int j, int of) {
    // The walk starts at j's parent, so j never counts as its own ancestor. With links 2 -> 1 ->
    // 0, asking whether 2 descends from 0 tests 1, then 0, and answers true. A negative or out of
    // range parent ends the walk, and the step limit ends it when the links form a loop.
    int p = b.parts[(size_t)j].parent;
    for (int step = 0; step < 31 && p >= 0 && p < (int)b.parts.size(); ++step) {
        if (p == of) return true;
        p = b.parts[(size_t)p].parent;
    }
    return false;
}

// Returns true only when a stored value really changed, so callers can raise `changed` straight
// from it. The clamp comes before the comparison: with a limit of 383 and a stored 383, typing 500
// clamps back to 383 and reports no edit.
bool inputPair(const char* label, float width, int& a, int& b, int lo0, int hi0, int lo1, int hi1) {
    int v[2] = {a, b};
    if (!ImGui::InputInt2(ui::labelFirst(label, width).c_str(), v)) return false;
    v[0] = std::clamp(v[0], lo0, hi0);
    v[1] = std::clamp(v[1], lo1, hi1);
    if (v[0] == a && v[1] == b) return false;
    a = v[0];
    b = v[1];
    return true;
}

}  // namespace

// Creating, deleting, choosing and renaming act on the document at once; the two columns then work
// on a copy that is written back at the end if either reports a change. ImGui::End has to run on
// each way out once begin was called, even when begin returns false.
void Editor::drawBoss() {
    if (!showBossSetup) return;
    ImGui::SetNextWindowSize(ImVec2(1000, 640), ImGuiCond_FirstUseEver);
    if (!dock.begin("Boss", ICON_SPRITE "  Boss Setup", &showBossSetup)) {
        ImGui::End();
        return;
    }
    BossState& w = bossWin;
    std::vector<nes::BossSetup>& bosses = doc.state.bossSetups;
    const float fh = ImGui::GetFrameHeight();

    if (bosses.empty()) {
        ImGui::TextWrapped(
            "Plan a large boss (or any big object) from your sprites. NES limits: 64 hardware sprites in all, at most 8 on "
            "one row of pixels, 3 colors per sprite palette. Each part is one of your sprites at a place on the screen; "
            "parts can be drawn as background tiles instead, the usual trick for a big boss. The checks update as you move "
            "things.");
        ImGui::Spacing();
        if (ImGui::Button(ICON_PLUS "  New boss")) {
            // Edits in this method keep one order: set the context, call beginEdit, change the
            // data, raise the revision. beginEdit has to come before the change so that undo has
            // the earlier state to return to.
            doc.editContext = "Boss";
            doc.beginEdit(nes::EditSprite);
            nes::BossSetup b;
            b.name = "Boss";
            // The first boss starts with the current sprite as its only part. When no valid sprite
            // is current it starts without parts, and the part selection below becomes -1 to
            // match.
            if (curSpriteIndex >= 0 && curSpriteIndex < (int)doc.state.sprites.size()) {
                b.parts.push_back(newPart(curSpriteIndex, 96, 80));
                b.parts.back().name = doc.state.sprites[(size_t)curSpriteIndex].name;
            }
            bosses.push_back(b);
            ++doc.revision;
            w.sel = 0;
            w.partSel = b.parts.empty() ? -1 : 0;
        }
        logItem(*this, "newBoss");
        if (doc.state.sprites.empty()) ImGui::TextDisabled("Make some sprites first (Sprite > New Sprite).");
        ImGui::End();
        return;
    }

    // The boss row.
    w.sel = std::clamp(w.sel, 0, (int)bosses.size() - 1);
    ImGui::SetNextItemWidth(7 * fh);
    if (ImGui::BeginCombo("##boss", bosses[(size_t)w.sel].name.c_str())) {
        for (int i = 0; i < (int)bosses.size(); ++i) {
            // ImGui hides the text after ## but uses it in the ID, so two bosses with the same
            // name remain separate entries.
            const std::string id = bosses[(size_t)i].name + "##" + std::to_string(i);
            if (ImGui::Selectable(id.c_str(), i == w.sel)) {
                w.sel = i;
                // A part index means nothing in another boss, so the part selection is dropped
                // along with the switch.
                w.partSel = -1;
            }
        }
        ImGui::EndCombo();
    }
    logItem(*this, "bossCombo");
    ImGui::SameLine();
    if (iconButton(ICON_PLUS, "New boss", false, true)) {
        doc.editContext = "Boss";
        doc.beginEdit(nes::EditSprite);
        nes::BossSetup b;
        b.name = "Boss " + std::to_string(bosses.size() + 1);
        bosses.push_back(b);
        w.partSel = -1;
        ++doc.revision;
        w.sel = (int)bosses.size() - 1;
    }
    ImGui::SameLine();
    if (iconButton(ICON_TRASH, "Delete this boss", false, true)) {
        doc.editContext = "Boss";
        doc.beginEdit(nes::EditSprite);
        bosses.erase(bosses.begin() + w.sel);
        // Selects the boss before the deleted one, or the new first one when index 0 was deleted.
        // The result is 0 even if the list is now empty.
        w.sel = std::max(w.sel - 1, 0);
        ++doc.revision;
        w.partSel = -1;
        // Leaves at once because the list may be empty now, and the code below indexes it without
        // another check. The next draw picks the right layout.
        ImGui::End();
        return;
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(6 * fh);
    static_assert(sizeof(w.nameBuf) == 48, "47 bytes and the end");
    // Refilled whenever the field is not being typed in, so it follows undo and the combo.
    if (w.nameBufFor != w.sel || ImGui::GetActiveID() != ImGui::GetID("Name")) {
        std::snprintf(w.nameBuf, sizeof w.nameBuf, "%s", bosses[(size_t)w.sel].name.c_str());
        w.nameBufFor = w.sel;
    }
    // The name is stored only on Enter, so a rename is one edit and not one per typed letter. An
    // empty field is ignored and the old name stays.
    if (ImGui::InputText(ui::labelFirst("Name").c_str(), w.nameBuf, sizeof w.nameBuf,
                         ImGuiInputTextFlags_EnterReturnsTrue) &&
        w.nameBuf[0]) {
        doc.editContext = "Boss";
        doc.beginEdit(nes::EditSprite);
        bosses[(size_t)w.sel].name = w.nameBuf;
        ++doc.revision;
    }
    logItem(*this, "name");

    // The working copy: every control below edits it; it goes back as one undo step.
    nes::BossSetup b = bosses[(size_t)w.sel];
    bool changed = false;
    // The frame is shared by all bosses in this window, and the new selection may have fewer
    // frames. The motion controls use it as an index, so it must be in range first; the clamp
    // itself relies on a frame count of at least 1.
    w.frame = std::clamp(w.frame, 0, nes::bossFrameCount(b) - 1);
    if (w.partSel >= (int)b.parts.size()) w.partSel = -1;
    if (w.playing) {
        // Time is summed in seconds and turned into ticks of 1/60 second, so playback speed
        // doesn't depend on how often the window is drawn. After 0.5 seconds the tick is 30,
        // whether that took 30 draws or 72.
        w.playClock += (double)ImGui::GetIO().DeltaTime;
        w.playTick = (int)(w.playClock * 60.0);
        bool ended = false;
        w.frame = nes::bossPlayFrame(b, w.playTick, ended);
        if (ended) w.playing = false;
    }

    ImGui::BeginChild("##bossleft", ImVec2(22 * ImGui::GetFontSize(), 0), ImGuiChildFlags_Border | ImGuiChildFlags_ResizeX);
    // Both columns get the same copy and the same flag. The left one runs first, so the right one
    // already sees this draw's edits from the left.
    bossLeftColumn(b, changed);
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##bossright", ImVec2(0, 0));
    bossRightColumn(b, changed);
    ImGui::EndChild();

    if (changed && w.sel < (int)bosses.size()) {
        // A drag changes the copy on many draws but should be undone in one go. The first changed
        // draw of a drag calls beginEdit and sets dragRecorded; later ones skip that block but
        // still write the copy and raise the revision. Edits outside a drag record a step each
        // time.
        if (!(w.dragging && w.dragRecorded)) {
            doc.editContext = "Boss";
            doc.beginEdit(nes::EditSprite);
            if (w.dragging) w.dragRecorded = true;
        }
        doc.state.bossSetups[(size_t)w.sel] = b;
        ++doc.revision;
    }
    ImGui::End();
}

// Edits to parts, motion and hardware go into `b` and raise `changed`; drawBoss does the recording
// and writing back. A control added here that changes `b` without raising the flag would lose its
// edit, because the copy is made anew on the next draw.
void Editor::bossLeftColumn(nes::BossSetup& b, bool& changed) {
    BossState& w = bossWin;
    const std::vector<nes::Sprite>& sprites = doc.state.sprites;
    const float fh = ImGui::GetFrameHeight();
    const int frames = nes::bossFrameCount(b);

    ImGui::SeparatorText("Parts (first = in front)");
    // The buttons only note what to do, and the list is changed after the loop. Changing it inside
    // would shift the indexes and the reference `p` while rows are still being drawn.
    int removeAt = -1, swapAt = -1;  // swapAt: swap with the part after it
    for (int i = 0; i < (int)b.parts.size(); ++i) {
        nes::BossPart& p = b.parts[(size_t)i];
        // The rows repeat the same icons and often the same sprite name; the pushed index keeps
        // their ImGui IDs apart.
        ImGui::PushID(i);
        if (iconButton(p.visible ? ICON_EYE : ICON_EYE_OFF, "Show / hide", false, true)) {
            p.visible = p.visible ? 0 : 1;
            changed = true;
        }
        ImGui::SameLine();
        std::string label = spriteName(sprites, p.sprite) + (p.background ? "  [BG]" : "");
        if (ImGui::Selectable(label.c_str(), w.partSel == i, 0,
                              ImVec2(ImGui::GetContentRegionAvail().x - 3 * fh - 8, 0)))
            w.partSel = i;
        logItem(*this, "part" + std::to_string(i));
        ImGui::SameLine();
        // Up on row 2 and Down on row 1 both give swapAt = 1, the swap of parts 1 and 2. The first
        // row can't go up and the last can't go down, so swapAt + 1 stays within the list.
        if (iconButton(ICON_ARROW_UP, "Earlier in OAM (in front)", false, i > 0)) swapAt = i - 1;
        ImGui::SameLine();
        if (iconButton(ICON_ARROW_DOWN, "Later in OAM (behind)", false, i + 1 < (int)b.parts.size())) swapAt = i;
        ImGui::SameLine();
        if (iconButton(ICON_TRASH, "Remove this part", false, true)) removeAt = i;
        ImGui::PopID();
    }
    if (swapAt >= 0) {
        // Parent links are list indexes, so exchanging two parts with a plain swap would leave
        // children attached to the wrong part.
        nes::bossSwapParts(b, swapAt, swapAt + 1);
        // The selection follows the part rather than the row: if either of the two swapped parts
        // was selected, it stays selected at its new index.
        if (w.partSel == swapAt)
            w.partSel = swapAt + 1;
        else if (w.partSel == swapAt + 1)
            w.partSel = swapAt;
        changed = true;
    }
    if (removeAt >= 0) {
        nes::bossRemovePart(b, removeAt);
        w.partSel = -1;
        changed = true;
    }
    ImGui::BeginDisabled(sprites.empty());
    if (ImGui::Button(ICON_PLUS "  Part")) {
        // Needs at least one sprite, since the upper bound would otherwise be -1, below the lower
        // one; the disabled state around the button ensures that. New parts step 8 pixels to the
        // right so they don't hide each other: with 3 parts present, the next gets x = 112 + 24 =
        // 136.
        const int s = std::clamp(curSpriteIndex, 0, (int)sprites.size() - 1);
        b.parts.push_back(newPart(s, 112 + 8 * (int)b.parts.size(), 120));
        w.partSel = (int)b.parts.size() - 1;
        changed = true;
    }
    ImGui::EndDisabled();
    logItem(*this, "addPart");
    if (sprites.empty()) ui::hoverTip("Make some sprites first (Sprite > New Sprite).");
    ImGui::SameLine();
    ImGui::TextDisabled("Drag parts on the screen to move them.");

    if (w.partSel >= 0 && w.partSel < (int)b.parts.size()) {
        const int sel = w.partSel;
        // This reference stays valid through the whole block because nothing in it adds or removes
        // parts. Such an operation has to go before or after it.
        nes::BossPart& p = b.parts[(size_t)sel];
        ImGui::SeparatorText("Selected part");
        ImGui::SetNextItemWidth(-1);
        if (ImGui::BeginCombo("##psprite", spriteName(sprites, p.sprite).c_str())) {
            for (int i = 0; i < (int)sprites.size(); ++i) {
                const std::string id = sprites[(size_t)i].name + "##" + std::to_string(i);
                if (ImGui::Selectable(id.c_str(), i == p.sprite) && i != p.sprite) {
                    p.sprite = i;
                    changed = true;
                }
            }
            ImGui::EndCombo();
        }
        const bool child = p.parent >= 0;
        // The label depends on whether the part has a parent; the fixed text after ### keeps the
        // ImGui ID the same when it changes.
        if (inputPair(child ? "From parent###ppos" : "Position###ppos", 5 * fh, p.x, p.y, -383, 383, -367, 367))
            changed = true;
        logItem(*this, "position");
        ui::hoverTip(child ? "Where this part's pivot sits, relative to its parent's pivot"
                           : "Where this part's pivot sits on the screen");
        int px, py;
        nes::bossPivot(p, sprites, px, py);
        int pv[2] = {px, py};
        if (ImGui::InputInt2(ui::labelFirst("Pivot", 5 * fh).c_str(), pv) && (pv[0] != px || pv[1] != py)) {
            // A negative pivot stands for the sprite's origin, so typed values stop at 0. The part
            // then moves by the same amount as the pivot, which keeps the art in place: at x 100
            // with pivot 8 the art starts at 92, and with pivot 12 x becomes 104, still 92. On a
            // flipped axis the sign turns around.
            p.pivotX = std::max(pv[0], 0);
            p.pivotY = std::max(pv[1], 0);
            p.x += p.flipH ? px - p.pivotX : p.pivotX - px;
            p.y += p.flipV ? py - p.pivotY : p.pivotY - py;
            changed = true;
        }
        ui::hoverTip("In the sprite's pixels. The part is placed by it and flips around it; children hang from it.\n"
                     "Drag the cross on the screen to move it (the art stays put).");
        ImGui::SameLine();
        if (ImGui::SmallButton("Origin") && (p.pivotX >= 0 || p.pivotY >= 0)) {
            // Going back to the origin uses the same shift as above, to keep the art still.
            // Without a valid sprite there is no origin to measure from, so the pivot is reset and
            // the position is left alone.
            if (nes::bossValidSprite(p, sprites)) {
                const nes::Sprite& s = sprites[(size_t)p.sprite];
                p.x += p.flipH ? px - s.originX : s.originX - px;
                p.y += p.flipV ? py - s.originY : s.originY - py;
            }
            p.pivotX = p.pivotY = -1;
            changed = true;
        }
        ui::hoverTip("Use the sprite's origin as the pivot");
        if (iconButton(ICON_FLIP_H, "Flip horizontally (around the pivot). The NES flips each hardware sprite: no extra tiles.",
                       p.flipH, true)) {
            p.flipH = p.flipH ? 0 : 1;
            changed = true;
        }
        ImGui::SameLine();
        if (iconButton(ICON_FLIP_V, "Flip vertically (around the pivot)", p.flipV, true)) {
            p.flipV = p.flipV ? 0 : 1;
            changed = true;
        }
        ImGui::SameLine();
        const int n = (int)b.parts.size();
        auto validParent = [&](int j) { return j >= 0 && j < n && nes::bossValidSprite(b.parts[(size_t)j], sprites); };
        auto partLabel = [&](int j) {
            const nes::BossPart& q = b.parts[(size_t)j];
            return std::to_string(j + 1) + ". " + (nes::bossValidSprite(q, sprites) ? sprites[(size_t)q.sprite].name : "?");
        };
        const std::string preview = validParent(p.parent) ? partLabel(p.parent) : std::string("(none)");
        // -2 means nothing was picked on this draw, -1 that "(none)" was picked, and 0 or more is
        // the index of the new parent.
        int chosen = -2;
        if (ImGui::BeginCombo(ui::labelFirst("Parent", 5 * fh).c_str(), preview.c_str())) {
            if (ImGui::Selectable("(none)", p.parent < 0)) chosen = -1;
            for (int j = 0; j < n; ++j) {
                // Leaving out the part itself and its descendants keeps the links free of loops.
                // If a hand hangs from an arm, the arm isn't offered the hand as its parent.
                if (j == sel || descendsFrom(b, j, sel)) continue;
                const std::string id = partLabel(j) + "##par" + std::to_string(j);
                if (ImGui::Selectable(id.c_str(), p.parent == j)) chosen = j;
                logItem(*this, "par" + std::to_string(j));
            }
            ImGui::EndCombo();
        }
        logItem(*this, "parent");
        ui::hoverTip("Attach to another part (an arm to the body): when the parent moves, this part moves with it.");
        if (chosen >= -1 && chosen != p.parent) {
            // Changing the parent must not make the part jump on the current frame, so its
            // position is worked out again relative to the new one. With the part at 120, the new
            // parent at 96 and an own offset of 4, x becomes 120 - 96 - 4 = 20. Without a parent,
            // qx and qy stay 0 and the position is a screen position. The anchors have to be read
            // before p.parent changes.
            int ax, ay, ox, oy, qx = 0, qy = 0;
            nes::bossAnchor(b, sel, w.frame, ax, ay);
            nes::bossPartOffset(p, w.frame, ox, oy);
            if (chosen >= 0) nes::bossAnchor(b, chosen, w.frame, qx, qy);
            p.x = ax - qx - ox;
            p.y = ay - qy - oy;
            p.parent = chosen;
            changed = true;
        }
        bool bg = p.background;
        if (ImGui::Checkbox("Background tiles", &bg)) {
            p.background = bg;
            changed = true;
        }
        logItem(*this, "background");
        ui::hoverTip("Draw this part as nametable tiles instead of sprites (it lands on the 8 x 8 grid and can't move\n"
                     "on its own; games move a background boss by scrolling). Frees hardware sprites.");
        ImGui::SameLine();
        if (p.background) {
            if (ImGui::SliderInt(ui::labelFirst("BG palette", 3 * fh).c_str(), &p.bgPalette, 0, 3, "%d"))
                changed = true;
        } else {
            bool behind = p.behindBg;
            if (ImGui::Checkbox("Behind background", &behind)) {
                p.behindBg = behind;
                changed = true;
            }
            ui::hoverTip("Priority bit: shows only where the background is color 0");
        }
        int sf = p.startFrame;
        // Compares the value after the limit at 0, so pressing minus on frame 0 records no edit.
        if (ImGui::InputInt(ui::labelFirst("Start at sprite frame", 3 * fh).c_str(), &sf, 1, 100) &&
            std::max(sf, 0) != p.startFrame) {
            p.startFrame = std::max(sf, 0);
            changed = true;
        }
        ui::hoverTip("The sprite frame this part shows on the animation's first frame (each animation has its own)");

        if (!p.background) {
            ImGui::SeparatorText("Motion");
            // There is no separate mode field: a part with at least one key is in Keys mode, and
            // one without keys uses its per frame offsets. Switching the combo therefore converts
            // the data itself.
            const bool keyed = !p.keys.empty();
            const char* modes[] = {"Per frame", "Keys"};
            int mode = keyed ? 1 : 0;
            ImGui::SetNextItemWidth(5 * fh);
            if (ImGui::Combo("##mmode", &mode, modes, 2) && mode != (keyed ? 1 : 0)) {
                if (mode == 1)
                    nes::bossOffsetsToKeys(p, frames);
                else
                    nes::bossKeysToOffsets(p, frames);
                changed = true;
            }
            ui::hoverTip("Per frame: you set the offset on each frame.\nKeys: set it on a few frames and the ones between are filled in.");
            char label[64];
            // Looks at the list again instead of using `keyed`, because the combo above may just
            // have converted the part.
            if (p.keys.empty()) {
                // The offset lists can be shorter than the animation, so they are filled up with
                // zeros before w.frame indexes them. That alone doesn't raise `changed`; the
                // longer lists are stored only along with a real edit.
                if ((int)p.offX.size() < frames) p.offX.resize((size_t)frames, 0);
                if ((int)p.offY.size() < frames) p.offY.resize((size_t)frames, 0);
                std::snprintf(label, sizeof label, "Offset on frame %d###poff", w.frame + 1);
                if (inputPair(label, 5 * fh, p.offX[(size_t)w.frame], p.offY[(size_t)w.frame], -64, 64, -64, 64))
                    changed = true;
                ui::hoverTip("Moves this part on this boss frame only (an arm swinging, a head bobbing). Alt+drag on the screen sets it.");
            } else {
                bool onKey = false;
                for (const nes::BossKey& k : p.keys) onKey = onKey || k.frame == w.frame;
                int kx, ky;
                // Gives the offset in effect on this frame, on a key or between keys. Typing over
                // it, or pressing Make key, stores a key here, and Make key leaves the part where
                // it is.
                nes::bossKeyOffset(p.keys, w.frame, kx, ky);
                std::snprintf(label, sizeof label, onKey ? "Key on frame %d###pkey" : "Frame %d (filled in)###pkey", w.frame + 1);
                int v[2] = {kx, ky};
                if (ImGui::InputInt2(ui::labelFirst(label, 5 * fh).c_str(), v)) {
                    nes::bossSetKey(p, w.frame, std::clamp(v[0], -64, 64), std::clamp(v[1], -64, 64));
                    changed = true;
                }
                ui::hoverTip("Typing here (or Alt+drag on the screen) makes this frame a key.");
                if (!onKey) {
                    if (ImGui::SmallButton("Make key")) {
                        nes::bossSetKey(p, w.frame, kx, ky);
                        changed = true;
                    }
                } else if (ImGui::SmallButton("Remove key") && p.keys.size() >= 2) {
                    nes::bossRemoveKey(p, w.frame);
                    changed = true;
                }
                // Finds the key that governs this frame, the last one at or before it; this counts
                // on keys being in frame order. With keys on frames 0, 4 and 9, frame 6 gives
                // index 1. Before the first key it stays -1 and no ease is offered. The search
                // runs after the buttons above because they may have changed the list.
                int last = -1;
                for (int k = 0; k < (int)p.keys.size(); ++k)
                    if (p.keys[(size_t)k].frame <= w.frame) last = k;
                if (last >= 0) {
                    ImGui::SameLine();
                    ImGui::SetNextItemWidth(5 * fh);
                    nes::BossKey& key = p.keys[(size_t)last];
                    if (ImGui::BeginCombo("##ease", nes::bossEaseName(key.ease))) {
                        for (int e = 0; e < 5; ++e)
                            if (ImGui::Selectable(nes::bossEaseName(e), e == key.ease) && e != key.ease) {
                                key.ease = e;
                                changed = true;
                            }
                        ImGui::EndCombo();
                    }
                    char tip[160];
                    std::snprintf(tip, sizeof tip,
                                  "How it moves from the key on frame %d to the next key.\nEase in starts slow, ease out ends slow, hold jumps.",
                                  key.frame + 1);
                    ui::hoverTip(tip);
                }
                ImGui::TextDisabled("%d key%s (dots on the frame buttons)", (int)p.keys.size(), p.keys.size() == 1 ? "" : "s");
            }
            if (inputPair("Wobble", 5 * fh, p.wobbleX, p.wobbleY, -32, 32, -32, 32)) changed = true;
            ui::hoverTip("Sways the part this many pixels each way (x, y) on a sine wave, on top of its offsets.\n"
                         "Children sway with it. For a clean loop make the period divide the frame count.");
            if (p.wobbleX || p.wobbleY) {
                if (inputPair("Period, start", 5 * fh, p.period, p.start, 1, 255, 0, 255)) changed = true;
                ui::hoverTip("Period: boss frames for one full sway. Start: frames into the sway it begins at\n"
                             "(give two parts different starts so they don't move together).");
                // The loop is smooth only when whole sways fit in it: 8 frames with period 4 leave
                // no remainder, while period 3 leaves 2 and brings up the warning. Testing the
                // period first also keeps the remainder from dividing by 0.
                if (p.period > 1 && frames % p.period != 0)
                    ImGui::TextColored(kAmber, "%d frames don't fit a period of %d: it jumps at the loop.", frames, p.period);
            }
        }
    }

    ImGui::SeparatorText("Hardware");
    if (ImGui::SliderInt(ui::labelFirst("Reserve sprites", 4 * fh).c_str(), &b.reserve, 0, 32, "%d")) changed = true;
    ui::hoverTip("Hardware sprites kept for the player, bullets, the score...");
    const char* flickers[] = {"None (drop)", "Rotate", "Alternate"};
    // The clamped copy keeps the combo within its three entries even if the stored value is
    // outside them; the stored value changes only when another entry is picked.
    int fl = std::clamp(b.flicker, 0, 2);
    if (ImGui::Combo(ui::labelFirst("Flicker", 5 * fh).c_str(), &fl, flickers, 3) && fl != b.flicker) {
        b.flicker = fl;
        changed = true;
    }
    ui::hoverTip(
        "When a row has more than 8 sprites the NES drops the rest. Games reorder the sprites each frame so\n"
        "different ones drop, which flickers instead of vanishing. Rotate: a different sprite leads each frame.\n"
        "Alternate: every other frame back to front.");
    int org[2] = {b.originX, b.originY};
    if (ImGui::InputInt2(ui::labelFirst("Origin", 5 * fh).c_str(), org) &&
        (org[0] != b.originX || org[1] != b.originY)) {
        b.originX = org[0];
        b.originY = org[1];
        changed = true;
    }
    ui::hoverTip("Export: sprite offsets are relative to this point (the cross on the screen)");
    if (ImGui::Button(ICON_FLIP_H "  Flip whole boss")) {
        nes::bossFlipAll(b);
        changed = true;
    }
    ui::hoverTip("Mirror every part around the boss origin (the cross): for a boss that faces the other way.");
    // These three boxes and the export layout below are window settings, not boss data, so they
    // don't raise `changed` and take no part in undo.
    ImGui::Checkbox("NES limits (8 per row)", &w.limit8);
    ImGui::Checkbox("Over the nametable", &w.overNametable);
    ImGui::SameLine();
    ImGui::Checkbox("Boxes", &w.boxes);

    ImGui::SeparatorText("Use it");
    const char* layouts[] = {"Baked frames", "By parts"};
    ImGui::SetNextItemWidth(5 * fh);
    ImGui::Combo("##bexs", &w.exportMode, layouts, 2);
    ui::hoverTip("Baked: every frame of every animation as one sprite list (simple to draw, more bytes).\n"
                 "By parts: a metasprite per part and sprite frame, plus per frame x / y offset tracks and\n"
                 "parent links; your code places each part (less data; parts can move in code too).\n"
                 "Both add an animation table: ANIM_ numbers, frame counts, durations, loop flags.");
    ImGui::SameLine();
    if (ImGui::Button(ICON_EXPORT_CODE "  Export .s...")) {
        const std::string name = nes::cIdentifier(b.name) + ".s";
        // The callback carries only `this` and gets the path from the dialog. bossExport then
        // reads the boss from the document, not from this working copy, which is gone once
        // drawBoss returns.
        dialogs::requestSave("Export Boss", {{"ca65 source", "s"}}, name, [this](const std::string& path) { bossExport(path); });
    }
    logItem(*this, "export");
    ui::hoverTip("Every animation, sprite parts only, using the tiles of the sprite build\n(Sprite > Build Tiles into CHR).");
    if (ImGui::Button(ICON_MAP "  Background parts to nametable")) bossToNametable();
    logItem(*this, "toNametable");
    char tip[256];
    std::snprintf(tip, sizeof tip,
                  "Draws the background parts into the current nametable as tiles (identical tiles reused, new ones\n"
                  "into free slots of BG bank %d) and sets their attributes. One undo step.",
                  doc.state.bgBank);
    ui::hoverTip(tip);
}

void Editor::bossToNametable() {
    // Works on the boss stored in the document, at the frame shown in the window. Only a lack of
    // room is shown as an error; another outcome puts its message in the status line, or says
    // nothing if it has none.
    const nes::BossPlaceResult r = nes::bossPlaceBackground(doc, bossWin.sel, bossWin.frame, &currentBuild());
    if (r.outcome == nes::BossPlaceResult::NoRoom)
        showError(r.message);
    else if (!r.message.empty())
        setStatus(r.message);
}

void Editor::bossExport(const std::string& path) {
    // The selection is checked again because the list may have changed between opening the dialog
    // and choosing a path. An empty path writes nothing.
    if (path.empty() || bossWin.sel < 0 || bossWin.sel >= (int)doc.state.bossSetups.size()) return;
    const nes::MetaBuild& build = currentBuild();
    if (!build.error.empty()) {
        showError("The sprites don't build: " + build.error);
        return;
    }
    const nes::BossSetup& b = doc.state.bossSetups[(size_t)bossWin.sel];
    std::string msg;
    // The plain exporter serves only a boss without animations in the baked layout. Having
    // animations, or choosing By parts, leads to bossAnimsAsm, which is told the layout through
    // exportMode. Either one can leave a note in `msg`, which is added to the status line after a
    // successful write.
    const std::string text = !b.anims.empty() || bossWin.exportMode == 1
                                 ? nes::bossAnimsAsm(b, doc.state.sprites, build, bossWin.exportMode, &msg)
                                 : nes::bossAsm(b, doc.state.sprites, build, &msg);
    if (!nes::writeFile(path, std::vector<uint8_t>(text.begin(), text.end()))) {
        showError("Could not write " + path + ".");
        return;
    }
    setStatus("Exported " + path + ". Its tiles come from Sprite > Build Tiles into CHR." + (msg.empty() ? "" : " " + msg));
}
