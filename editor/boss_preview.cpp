// Boss Setup window, right column: the animation row, the hardware checks of the shown frame,
// the frame strip with playback, and the boss screen, where parts are picked and dragged, with
// the sprites-per-scanline bar beside it.
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/editor.h"
#include "nes/boss_hw.h"
#include "nes/boss_motion.h"
#include "nes/names.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

namespace {

// Green marks a value within the hardware's limits, amber one that is tight or has side effects,
// red one that is over.
const ImVec4 kGreen(0.55f, 0.85f, 0.55f, 1.0f);
const ImVec4 kRed(1.0f, 0.45f, 0.40f, 1.0f);
const ImVec4 kAmber(1.0f, 0.78f, 0.30f, 1.0f);
// Names offered to new animations, in table order.
const char* const kNames[] = {"Idle", "Attack", "Hurt", "Death", "Intro", "Charge"};

// Replaces the top byte, where ImGui's packed colours keep alpha, and leaves the other three as
// they are. Alpha has to be within 0 to 255: 178 gives 0xB2 in the top byte.
uint32_t withAlpha(uint32_t colour, int alpha) { return (colour & 0x00FFFFFFu) | ((uint32_t)alpha << 24); }

}  // namespace

// Widgets edit `b` in place and set `changed`, which is not cleared here, so the caller can pass
// in a flag that is already set. Frame, playback and selection live in `bossWin` and do not count
// as edits of the boss.
void Editor::bossRightColumn(nes::BossSetup& b, bool& changed) {
    BossState& w = bossWin;
    const float fh = ImGui::GetFrameHeight();

    // Animation row.
    const int count = nes::bossAnimCount(b);
    // The stored index may be past the end of the table. The clamp needs a count of at least 1,
    // also for a boss whose `anims` is still empty.
    const int cur = std::clamp(b.curAnim, 0, count - 1);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Animation");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(6 * fh);
    if (w.renaming) {
        // Runs once, on the first frame of a rename: it loads the current name and sends the
        // keyboard focus to the field submitted next. Repeating it would overwrite what is being
        // typed.
        if (w.renameFocus) {
            std::snprintf(w.renameBuf, sizeof w.renameBuf, "%s", nes::bossAnimName(b, cur).c_str());
            ImGui::SetKeyboardFocusHere();
            w.renameFocus = false;
        }
        if (ImGui::InputText("##aname", w.renameBuf, sizeof w.renameBuf,
                             ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_AutoSelectAll)) {
            // Enter on an empty field closes it and keeps the old name. The table may still be
            // empty, so it is created before the name is stored in it.
            if (w.renameBuf[0]) {
                const int c = nes::bossEnsureAnims(b);
                b.anims[(size_t)c].name = w.renameBuf;
                changed = true;
            }
            // Enter ends the rename here. Losing the focus in another way ends it in the branch
            // below, without storing the typed text.
            w.renaming = false;
        } else if (ImGui::IsItemDeactivated()) {
            w.renaming = false;
        }
    } else {
        if (ImGui::BeginCombo("##anim", nes::bossAnimName(b, cur).c_str())) {
            for (int i = 0; i < count; ++i) {
                ImGui::PushID(i);
                // Picking the animation that is already current does nothing, so the shown frame
                // and playback carry on.
                if (ImGui::Selectable(nes::bossAnimName(b, i).c_str(), i == cur) && i != cur) {
                    nes::bossSwitchAnim(b, i);
                    // The other animation may have fewer frames, so the view starts again at its
                    // first one.
                    w.frame = 0;
                    w.playing = false;
                    changed = true;
                }
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        logItem(*this, "animCombo");
    }
    ImGui::SameLine();
    if (iconButton(ICON_PLUS, "New animation (empty: one frame, no motion)", false, true)) {
        const int n = (int)b.anims.size();
        // The six names serve table sizes 0 to 5; after that the name is numbered, so a table of 6
        // gets "Anim 7".
        nes::bossAddAnim(b, n <= 5 ? kNames[n] : "Anim " + std::to_string(n + 1), false);
        w.frame = 0;
        w.playing = false;
        changed = true;
    }
    ImGui::SameLine();
    if (iconButton(ICON_DUPLICATE, "Copy this animation (frames and motion) to start a new one from", false, true)) {
        // The copy has the same frames, so unlike with a new animation the shown frame and
        // playback can stay as they are.
        nes::bossAddAnim(b, nes::copyName(b.anims, nes::bossAnimName(b, cur)), true);
        changed = true;
    }
    ImGui::SameLine();
    if (iconButton(ICON_PENCIL, "Rename", false, true)) {
        w.renaming = true;
        w.renameFocus = true;
    }
    ImGui::SameLine();
    if (iconButton(ICON_ARROW_UP, "Earlier in the animation table", false, cur > 0)) {
        nes::bossMoveAnim(b, cur, -1);
        changed = true;
    }
    ImGui::SameLine();
    if (iconButton(ICON_ARROW_DOWN, "Later in the animation table", false, cur < count - 1)) {
        nes::bossMoveAnim(b, cur, 1);
        changed = true;
    }
    ImGui::SameLine();
    // Needs two animations, so that one is left after the deletion.
    if (iconButton(ICON_TRASH, "Delete this animation", false, count >= 2)) {
        nes::bossDeleteAnim(b, cur);
        w.frame = 0;
        w.playing = false;
        changed = true;
    }
    ImGui::SameLine();
    // The buttons above may have deleted or moved the animation `cur` named: read the current one anew.
    const int shown = std::clamp(b.curAnim, 0, nes::bossAnimCount(b) - 1);
    // Without a table there is no stored flag, and the animation counts as looping.
    bool loop = b.anims.empty() || b.anims[(size_t)shown].loop;
    if (ImGui::Checkbox("Loop", &loop)) {
        // Creates the table if there is none yet and gives the index to write to; indexing `anims`
        // before this could go past its end.
        const int c = nes::bossEnsureAnims(b);
        b.anims[(size_t)c].loop = loop ? 1 : 0;
        changed = true;
    }
    logItem(*this, "loop");
    ui::hoverTip("Off: plays once and stays on the last frame (an attack, a death). Exported as the loop flag.");

    // Checks of the shown frame.
    const int frames = nes::bossFrameCount(b);
    // The frame index belongs to the window, not the boss, so it can be left over from a longer
    // animation. It has to be in range before the checks below are worked out for it.
    w.frame = std::clamp(w.frame, 0, frames - 1);
    bossRefreshChecks(b);
    const nes::BossStats& st = w.stats;
    // With 8 sprites reserved, for example, the boss may use 56; the 57th turns the figure red.
    const int room = 64 - b.reserve;
    ImGui::TextColored(st.sprites > room ? kRed : kGreen, "%d / %d sprites", st.sprites, room);
    char tip[256];
    std::snprintf(tip, sizeof tip, "64 hardware sprites, minus %d reserved", b.reserve);
    ui::hoverTip(tip);
    ImGui::SameLine(0, 18);
    ImGui::TextColored(st.worstRow > 8 ? kRed : kGreen, "worst row %d", st.worstRow);
    ImGui::SameLine(0, 18);
    // Rows over the limit are amber, not red, and the wording follows the boss's flicker setting:
    // with flicker the sprites take turns, without it the surplus ones are missing.
    if (st.rowsOver8)
        ImGui::TextColored(kAmber, "%d rows over 8 (%s)", st.rowsOver8, b.flicker != 0 ? "they flicker" : "sprites vanish");
    else
        ImGui::TextColored(kGreen, "no row over 8");
    ImGui::SameLine(0, 18);
    ImGui::TextDisabled("%d BG tiles  \xc2\xb7  %d sprite palette%s", st.bgTiles, st.palettes, st.palettes == 1 ? "" : "s");
    if (st.bgTiles) {
        const nes::BossBgReport& rep = w.bgReport;
        if (rep.maxChanges > 0) {
            const int here = rep.changes[(size_t)std::min(w.frame, (int)rep.changes.size() - 1)];
            // Up to 30 changed tiles is green, 31 to 60 amber, and 61 or more red. The colour
            // follows the worst frame, not the shown one, so it stays the same while stepping
            // through the frames.
            const ImVec4 c = rep.maxChanges > 60 ? kRed : rep.maxChanges > 30 ? kAmber : kGreen;
            ImGui::TextColored(c, "BG tiles changing: %d on this frame, %d at most", here, rep.maxChanges);
            ui::hoverTip("Background parts are nametable tiles: to animate them the game rewrites the tiles that change\n"
                         "during vblank. About 30 tiles a frame is comfortable, 60 is a tight, unrolled copy; past that,\n"
                         "split the change over two frames or swap CHR banks instead.");
            if (rep.maxChanges > 30) {
                ImGui::SameLine(0, 12);
                // A bank swap replaces tile pictures but leaves the nametable alone, so it is
                // suggested only when the frames cover the same cells.
                if (rep.sameShape)
                    ImGui::TextColored(kAmber, "Try a CHR bank swap: put each frame's %d tiles in its own bank at the same places, and switch banks.",
                                       rep.cells);
                else
                    ImGui::TextColored(kAmber, "Too many for one vblank: spread the change over frames, or keep the same shape each frame for a CHR bank swap.");
            }
        }
    }

    // Frame strip.
    if (iconButton(w.playing ? ICON_PAUSE : ICON_PLAY, "Play: the boss frames, and the flicker as the NES would show it", w.playing,
                   true)) {
        // Starting and stopping both reset the clock and the tick, so playback begins with a full
        // frame duration and the flicker from tick 0.
        w.playing = !w.playing;
        w.playClock = 0;
        w.playTick = 0;
    }
    // The duration field below indexes this list and clamps to its size minus 1, so it needs at
    // least one entry.
    if (b.durations.empty()) b.durations = {8};
    // Null when nothing is selected or the index no longer fits the part list; the strip then
    // draws no key dots.
    const nes::BossPart* selPart = w.partSel >= 0 && w.partSel < (int)b.parts.size() ? &b.parts[(size_t)w.partSel] : nullptr;
    for (int f = 0; f < frames; ++f) {
        ImGui::SameLine(0, 3);
        char label[24];
        std::snprintf(label, sizeof label, "%d##bf", f + 1);
        // Remembered before the button, because a click changes `w.frame`. Testing `w.frame` again
        // for the pop would unbalance ImGui's style stack on that click.
        const bool current = f == w.frame;
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, withAlpha(ui::kAccent, 178));
        if (ImGui::Button(label, ImVec2(1.2f * fh, 0))) {
            w.frame = f;
            w.playing = false;
        }
        if (current) ImGui::PopStyleColor();
        logItem(*this, "frame" + std::to_string(f));
        // A dot near the button's lower edge marks a frame where the selected part has a key. One
        // match is enough, so the search stops there.
        if (selPart)
            for (const nes::BossKey& k : selPart->keys)
                if (k.frame == f) {
                    const ImVec2 a = ImGui::GetItemRectMin(), z = ImGui::GetItemRectMax();
                    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2((a.x + z.x) * 0.5f, z.y - 3), 2.5f, ui::kAccent);
                    break;
                }
    }
    ImGui::SameLine();
    if (iconButton(ICON_PLUS, "Add a frame (copies this one's offsets)", false, true)) {
        // The call returns the frame to show next, as does the deletion below.
        w.frame = nes::bossInsertFrame(b, w.frame);
        changed = true;
    }
    ImGui::SameLine();
    if (iconButton(ICON_MINUS, "Delete this frame", false, frames >= 2)) {
        w.frame = nes::bossDeleteFrame(b, w.frame);
        changed = true;
    }
    ImGui::SameLine();
    ImGui::SetNextItemWidth(3 * fh);
    // The two buttons above may have changed the list's length, which makes `frames` out of date
    // here, so the clamp uses the list itself.
    w.frame = std::clamp(w.frame, 0, (int)b.durations.size() - 1);
    int dur = b.durations[(size_t)w.frame];
    // A step of 0 leaves out the plus and minus buttons. Typed values are limited to 1 to 255, so
    // 0 becomes 1 and 300 becomes 255, and `changed` is set only if the stored value differs.
    if (ImGui::InputInt("##bdur", &dur, 0, 100)) {
        dur = std::clamp(dur, 1, 255);
        if (dur != b.durations[(size_t)w.frame]) {
            b.durations[(size_t)w.frame] = dur;
            changed = true;
        }
    }
    logItem(*this, "duration");
    ui::hoverTip("Frame duration (60 = one second)");
    ImGui::SameLine();
    ImGui::TextDisabled("frames");

    // Comes last because it reads `changed` to learn whether a widget above has already edited the
    // boss in this frame.
    bossScreen(b, changed);
}

// Works out the sprite counts, the background report and the hardware sprite list for the shown
// frame, and keeps them in `bossWin` until something they depend on differs. It runs twice a
// frame, before the figures are shown and again after dragging; without an edit in between the
// second call just compares.
void Editor::bossRefreshChecks(const nes::BossSetup& b) {
    BossState& w = bossWin;
    const std::vector<nes::Sprite>& sprites = doc.state.sprites;
    const bool tall = doc.state.spriteHw.tall;
    // They read the boss, the sprites its parts show and the sprite height, nothing else: an edit
    // of the tiles or the screen keeps them. Compared with the copies they were worked out from,
    // so an edit made earlier in this frame, not yet in the revision, counts too.
    bool same = w.checked && w.checkedFrame == w.frame && w.checkedTall == tall && w.checkedBoss == b &&
                w.checkedSprites.size() == b.parts.size();
    // The sizes were compared first, so index i exists in both lists. The loop ends at the first
    // difference.
    for (size_t i = 0; same && i < b.parts.size(); ++i) {
        const int sprite = b.parts[i].sprite;
        const bool valid = sprite >= 0 && sprite < (int)sprites.size();
        // A part without a valid sprite was stored as an empty sprite, so it matches for as long
        // as its index stays invalid and differs once the index names a sprite with frames.
        same = valid ? w.checkedSprites[i] == sprites[(size_t)sprite] : w.checkedSprites[i].frames.empty();
    }
    if (same) return;
    // What follows stores everything the comparison above reads. A new input to the checks has to
    // be added in both places, or stale results would be shown.
    w.checked = true;
    w.checkedFrame = w.frame;
    w.checkedTall = tall;
    w.checkedBoss = b;
    w.checkedSprites.clear();
    for (const nes::BossPart& p : b.parts)
        w.checkedSprites.push_back(p.sprite >= 0 && p.sprite < (int)sprites.size() ? sprites[(size_t)p.sprite]
                                                                                  : nes::Sprite());
    const int shown = std::clamp(b.curAnim, 0, nes::bossAnimCount(b) - 1);
    // Has to come before the background report, which is worked out only if these figures contain
    // background tiles. Otherwise an empty report replaces the old one.
    w.stats = nes::bossStats(b, sprites, tall, w.frame);
    w.bgReport = w.stats.bgTiles ? nes::bossBgChanges(b, sprites, b.anims.empty() || b.anims[(size_t)shown].loop)
                                 : nes::BossBgReport();
    w.hardware = nes::bossHardware(b, sprites, tall, w.frame);
}

// Renders the picture first, then handles the mouse, then draws the overlays. During a drag the
// outlines therefore already show the new position while the picture still has the one from before
// this frame's step.
void Editor::bossScreen(nes::BossSetup& b, bool& changed) {
    BossState& w = bossWin;
    const std::vector<nes::Sprite>& sprites = doc.state.sprites;
    const bool tall = doc.state.spriteHw.tall;
    const int frames = nes::bossFrameCount(b);

    // The picture, rendered again only when what it shows changed. An edit made earlier in this
    // frame is in `b` but not yet in the document's revision, so it always renders.
    const int tick = w.playing ? w.playTick : 0;
    // The key mixes what the picture depends on: the document, the palette, the selected boss, the
    // frame and the view options. The tick is 0 while stopped, so a still picture is not rendered
    // again. Anything new that alters the picture has to be mixed in too.
    PictureKey key;
    for (uint64_t v : {(uint64_t)(uint32_t)doc.revision, paletteHash(), (uint64_t)w.sel, (uint64_t)w.frame, (uint64_t)tick,
                       (uint64_t)w.limit8, (uint64_t)w.overNametable, (uint64_t)(uint32_t)doc.state.bgBank, (uint64_t)tall,
                       (uint64_t)nes::displayMask()})
        key.mix(v);
    // An id of 0 means that no texture has been uploaded yet, so the key alone cannot decide.
    if (changed || key.value != w.textureKey || w.texture.id == 0) {
        w.textureKey = key.value;
        std::vector<uint8_t>& colour = w.colourIndices;
        std::vector<uint8_t>& palette = w.paletteIndices;
        nes::renderBoss(doc.state, b, w.frame, tick, w.limit8, w.overNametable ? &doc.state.nametable : nullptr,
                        doc.state.bgBank, colour, palette);
        // The 32 colours once, not a palette lookup a pixel; the picture's buffers are kept.
        const nes::Palettes& pals = doc.state.palettes;
        uint32_t colours[8][4];
        for (int p = 0; p < 8; ++p)
            for (int c = 0; c < 4; ++c) colours[p][c] = nes::masterColorU32(pals.get(p, c));
        std::vector<uint32_t>& px = w.pixels;
        px.resize(256 * 240);
        // A value of 0 shows the backdrop, colours[0][0]. Other values are one above the colour
        // index: value 3 with palette 5 shows colours[5][2].
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = colour[i] ? colours[palette[i] & 7][(colour[i] - 1) & 3] : colours[0][0];
        w.texture.upload(256, 240, px.data());
    }

    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // Whole-number zoom keeps the pixels even. The width leaves 46 for the scanline bar and 12 for
    // gaps: 800 by 600 allows 2.89 and 2.5, so the zoom is 2. It stays at 1 when there is less
    // room.
    const int s = std::max(1, (int)std::floor(std::min(avail.y / 240.0f, (avail.x - 46 - 12) / 256.0f)));
    ImGui::InvisibleButton("##bossscreen", ImVec2(256.0f * s, 240.0f * s));
    logItem(*this, "screen");
    const ImVec2 tl = ImGui::GetItemRectMin();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    addPixelImage(dl, (uint64_t)w.texture.id, tl, ImVec2(tl.x + 256.0f * s, tl.y + 240.0f * s), false, 0xFFFFFFFF);
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    // The mouse in boss-screen pixels, with fractions, which the drag below needs.
    const float ptx = (mouse.x - tl.x) / s, pty = (mouse.y - tl.y) / s;
    const bool hovered = ImGui::IsItemHovered();
    const bool validSel = w.partSel >= 0 && w.partSel < (int)b.parts.size();
    // The distance is multiplied by the zoom, so the grab area is 6 window pixels either way at
    // any size: at zoom 3 that is 2 boss pixels.
    auto nearSelAnchor = [&]() {
        if (!validSel) return false;
        int ax, ay;
        nes::bossAnchor(b, w.partSel, w.frame, ax, ay);
        return std::fabs(ptx - ax) * s <= 6 && std::fabs(pty - ay) * s <= 6;
    };

    // True on the frame of the press alone. The mouse test leaves out activation by keyboard.
    if (ImGui::IsItemActivated() && ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
        // The selected part's pivot is tried before the parts, so it can be grabbed even where
        // another part covers it.
        w.pivotDrag = nearSelAnchor();
        // Playback would change the frame during the drag, and offsets are stored per frame.
        w.playing = false;
        w.dragRecorded = false;
        w.dragStartX = ptx;
        w.dragStartY = pty;
        if (w.pivotDrag) {
            w.dragging = true;
        } else {
            w.partSel = -1;
            // Overlapping parts are tried in list order and the first hit wins. The right and
            // bottom edges do not count, so a point between two touching parts belongs to one of
            // them.
            for (int i = 0; i < (int)b.parts.size(); ++i) {
                const nes::BossPart& p = b.parts[(size_t)i];
                if (!p.visible || !nes::bossValidSprite(p, sprites)) continue;
                int x0, y0, x1, y1;
                nes::bossPartRect(b, sprites, i, w.frame, x0, y0, x1, y1);
                if (x0 <= ptx && ptx < x1 && y0 <= pty && pty < y1) {
                    w.partSel = i;
                    break;
                }
            }
            // A press on empty screen clears the selection and starts no drag.
            w.dragging = w.partSel >= 0;
        }
    }
    if (ImGui::IsItemActive() && w.dragging && w.partSel >= 0 && w.partSel < (int)b.parts.size()) {
        nes::BossPart& p = b.parts[(size_t)w.partSel];
        // Moves go in whole pixels: 2.6 becomes 3, and the start point then advances by 3, so the
        // remaining -0.4 counts in the next step and slow drags lose nothing.
        int dx = (int)std::lround(ptx - w.dragStartX), dy = (int)std::lround(pty - w.dragStartY);
        if (w.pivotDrag) {
            if (dx || dy) {
                int px0, py0;
                nes::bossPivot(p, sprites, px0, py0);
                // The pivot is in the sprite's own coordinates, which run the other way when
                // flipped: dragging right by 2 takes a pivot of 10 to 12, or to 8 with flipH. The
                // part's position moves along with it.
                p.pivotX = std::max(p.flipH ? px0 - dx : px0 + dx, 0);
                p.pivotY = std::max(p.flipV ? py0 - dy : py0 + dy, 0);
                p.x += dx;
                p.y += dy;
                changed = true;
            }
        } else if (p.background) {
            // Background parts move by whole tiles. The division drops the remainder towards zero,
            // so 11 becomes 8, -11 becomes -8 and 7 becomes 0; the rest stays in the start point
            // until it adds up to a tile.
            dx = dx / 8 * 8;
            dy = dy / 8 * 8;
            if (dx || dy) {
                p.x = std::clamp(p.x + dx, -128, 383);
                p.y = std::clamp(p.y + dy, -128, 367);
                changed = true;
            }
        } else if (ImGui::GetIO().KeyAlt) {
            // With Alt held the drag changes the part's offset on the shown frame and leaves its
            // base position for the other frames.
            if (dx || dy) {
                if (p.keys.empty()) {
                    // The offset lists may be shorter than the animation; missing entries are
                    // filled with 0. This has to happen before the references below are taken, as
                    // resizing can move the elements.
                    if ((int)p.offX.size() < frames) p.offX.resize((size_t)frames, 0);
                    if ((int)p.offY.size() < frames) p.offY.resize((size_t)frames, 0);
                    int& ox = p.offX[(size_t)w.frame];
                    int& oy = p.offY[(size_t)w.frame];
                    ox = std::clamp(ox + dx, -64, 64);
                    oy = std::clamp(oy + dy, -64, 64);
                } else {
                    int kx, ky;
                    // A part with keys takes its offset from them, so the drag starts from their
                    // value at this frame and stores the result as a key here, leaving the
                    // per-frame lists alone.
                    nes::bossKeyOffset(p.keys, w.frame, kx, ky);
                    nes::bossSetKey(p, w.frame, std::clamp(kx + dx, -64, 64), std::clamp(ky + dy, -64, 64));
                }
                changed = true;
            }
        } else if (dx || dy) {
            // Allows 128 pixels beyond the screen on each side: 255 + 128 = 383 across and 239 +
            // 128 = 367 down.
            p.x = std::clamp(p.x + dx, -128, 383);
            p.y = std::clamp(p.y + dy, -128, 367);
            changed = true;
        }
        // Advances by the step that was used, after rounding to tiles. It also advances where a
        // clamp held the value, so dragging back from a limit takes effect at once.
        w.dragStartX += (float)dx;
        w.dragStartY += (float)dy;
    }
    if (!ImGui::IsItemActive() && w.dragging) {
        w.dragging = false;
        w.pivotDrag = false;
    }

    // Overlays.
    auto at = [&](float x, float y) { return ImVec2(tl.x + s * x, tl.y + s * y); };
    for (int i = 0; i < (int)b.parts.size(); ++i) {
        const nes::BossPart& p = b.parts[(size_t)i];
        // The same test and rectangle as in picking, so an outline shows the area that reacts to a
        // click.
        if (!p.visible || !nes::bossValidSprite(p, sprites)) continue;
        int x0, y0, x1, y1;
        nes::bossPartRect(b, sprites, i, w.frame, x0, y0, x1, y1);
        const bool sel = i == w.partSel;
        const uint32_t c = sel ? ui::kAccent : p.background ? IM_COL32(90, 200, 255, 160) : IM_COL32(255, 255, 255, 70);
        dl->AddRect(at((float)x0, (float)y0), at((float)x1, (float)y1), c, 0, 0, sel ? 2.0f : 1.0f);
    }
    // The boxes and the scanline bar show the same hardware sprites.
    bossRefreshChecks(b);
    // This is the list as refreshed after the drag above, so the boxes fit the outlines drawn in
    // this frame.
    const std::vector<nes::BossHw>& hardware = w.hardware;
    if (w.boxes) {
        const float h = tall ? 16.0f : 8.0f;
        for (const nes::BossHw& hw : hardware) {
            const ImVec2 a = at((float)hw.x, (float)hw.y), z = at(hw.x + 8.0f, hw.y + h);
            dl->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(z.x - 0.5f, z.y - 0.5f), IM_COL32(255, 220, 90, 110));
        }
    }
    // A second pass, so the crosses lie on top of the outlines and boxes. A visible part without a
    // valid sprite gets a cross too, though it has no outline.
    for (int i = 0; i < (int)b.parts.size(); ++i) {
        if (!b.parts[(size_t)i].visible) continue;
        int ax, ay;
        nes::bossAnchor(b, i, w.frame, ax, ay);
        const ImVec2 c = at((float)ax, (float)ay);
        const bool sel = i == w.partSel;
        const float a = sel ? 6.0f : 3.0f;
        // A wider dark cross underneath keeps the thin one readable on bright art.
        dl->AddLine(ImVec2(c.x - a - 1, c.y), ImVec2(c.x + a + 1, c.y), IM_COL32(0, 0, 0, 200), 3.0f);
        dl->AddLine(ImVec2(c.x, c.y - a - 1), ImVec2(c.x, c.y + a + 1), IM_COL32(0, 0, 0, 200), 3.0f);
        const uint32_t col = sel ? ui::kAccent : IM_COL32(255, 255, 255, 120);
        dl->AddLine(ImVec2(c.x - a, c.y), ImVec2(c.x + a, c.y), col, 1.5f);
        dl->AddLine(ImVec2(c.x, c.y - a), ImVec2(c.x, c.y + a), col, 1.5f);
        if (sel) {
            dl->AddCircle(c, 8.0f, ui::kAccent, 12, 1.0f);
            const int par = b.parts[(size_t)i].parent;
            // A part whose parent index is outside the list gets no connecting line.
            if (par >= 0 && par < (int)b.parts.size()) {
                int qx, qy;
                nes::bossAnchor(b, par, w.frame, qx, qy);
                dl->AddLine(c, at((float)qx, (float)qy), withAlpha(ui::kAccent, 140), 1.0f);
            }
        }
    }
    if (hovered && nearSelAnchor()) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        ImGui::SetTooltip("Drag to move the pivot (the art stays put)");
    }
    const ImVec2 o = at((float)b.originX, (float)b.originY);
    dl->AddLine(ImVec2(o.x - 7, o.y), ImVec2(o.x + 7, o.y), IM_COL32(255, 255, 255, 220), 1.0f);
    dl->AddLine(ImVec2(o.x, o.y - 7), ImVec2(o.x, o.y + 7), IM_COL32(255, 255, 255, 220), 1.0f);
    if (hovered) {
        char info[64];
        std::snprintf(info, sizeof info, "Boss screen %d,%d", (int)ptx, (int)pty);
        statusInfo = info;
    }

    // Sprites per scanline, whatever the preview's limit says.
    const ImVec2 bar(tl.x + 256.0f * s + 8, tl.y);
    const float barH = 240.0f * s;
    dl->AddRectFilled(bar, ImVec2(bar.x + 46, bar.y + barH), IM_COL32(20, 21, 25, 255));
    const std::vector<int> counts = nes::bossScanlines(hardware, tall);
    for (int y = 0; y < 240; ++y) {
        const int c = counts[(size_t)y];
        if (c <= 0) continue;
        // Red from 9 sprites on, amber for 7 and 8, green below that.
        const uint32_t col = c > 8 ? IM_COL32(255, 80, 60, 255) : c >= 7 ? IM_COL32(240, 190, 60, 255) : IM_COL32(110, 200, 120, 255);
        // 46 / 16 = 2.875 per sprite, so 16 sprites fill the bar and higher counts are cut off
        // there. The limit of 8 ends at 23, where the vertical line is drawn.
        dl->AddRectFilled(ImVec2(bar.x, bar.y + y * s), ImVec2(bar.x + std::min(c, 16) * 2.875f, bar.y + (y + 1) * s), col);
    }
    dl->AddLine(ImVec2(bar.x + 23, bar.y), ImVec2(bar.x + 23, bar.y + barH), IM_COL32(255, 255, 255, 120), 1.0f);
    ImGui::SameLine(0, 8);
    // The bar is drawn straight into the draw list, which takes no space and no mouse input; this
    // button over it provides both.
    ImGui::InvisibleButton("##scanbar", ImVec2(46, barH));
    if (ImGui::IsItemHovered()) {
        const int y = std::clamp((int)((mouse.y - bar.y) / s), 0, 239);
        const int c = counts[(size_t)y];
        ImGui::SetTooltip("Scanline %d: %d sprite%s (the NES shows 8)", y, c, c == 1 ? "" : "s");
    }
}
