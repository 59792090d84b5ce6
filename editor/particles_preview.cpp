// Particles window: the preview row with the hardware-sprite check, the canvas with its guides and
// draggable handles, and the bake group beside the canvas.
#include <imgui_internal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "app/editor.h"
#include "editor/particles_ui.h"
#include "nes/hwcut.h"
#include "nes/palette.h"
#include "nes/particle_fx.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

constexpr float kPi = 3.14159265f;
// Time a frame of the window may spend checking further frames of an edited effect.
constexpr int kCheckSliceMs = 10;

// A guide handle on the preview: 0 emitter centre, 1 well or swirl centre, 2 aim knob.
struct Handle {
    int kind;
    // Index into the emitters for kinds 0 and 2, into the forces for kind 1.
    int index;
    // Screen position, rebuilt on each frame and compared directly with the mouse.
    ImVec2 pos;
};

const char* plural(int n) { return n == 1 ? "" : "s"; }

}  // namespace

// Runs playback, the sprite check, the canvas, handle dragging and the bake group, in that order.
// A drag changes `fx` after the check has run, so the new effect is noticed and rendered on the
// next frame.
void Editor::pfxPreview(nes::ParticleEffect& fx) {
    const float fs = ImGui::GetFontSize();
    // At least one frame and one tick, so the divisions and the per-frame lists below can't meet a
    // zero.
    const int n = std::max(fx.frames, 1);
    const int tpf = std::max(fx.ticksPerFrame, 1);

    // ---- Preview row. Playback always loops, whatever the effect's Loop says.
    if (pfx.playing) {
        // The clock counts ticks of 1/60 second. With 8 frames of 4 ticks the length is 32: clock
        // 13 shows frame 3, and 33.5 wraps to 1.5, which is frame 0.
        pfx.clock += 60.0f * ImGui::GetIO().DeltaTime;
        const float length = float(n) * float(tpf);
        if (pfx.clock >= length) pfx.clock = std::fmod(pfx.clock, length);
        pfx.frame = int(pfx.clock) / tpf;
    }
    // The effect may have lost frames since the last draw; the lists below are indexed with this
    // value, so it is clamped first.
    pfx.frame = std::clamp(pfx.frame, 0, n - 1);
    if (ImGui::Button(pfx.playing ? ICON_PAUSE : ICON_PLAY, ImVec2(1.4f * ImGui::GetFrameHeight(), 0))) {
        pfx.playing = !pfx.playing;
        // Sets the clock to the start of the shown frame, so playing goes on from where the slider
        // left it.
        pfx.clock = float(pfx.frame * tpf);
    }
    logItem(*this, "play");
    ImGui::SameLine();
    int shown = pfx.frame + 1;
    ImGui::SetNextItemWidth(12 * fs);
    if (ImGui::SliderInt("##frame", &shown, 1, n, "frame %d")) {
        // Playback has to stop, or the clock would overwrite the chosen frame on the next draw.
        // The slider counts from 1, pfx.frame from 0.
        pfx.playing = false;
        pfx.frame = std::clamp(shown - 1, 0, n - 1);
    }
    logItem(*this, "frame");
    ImGui::SameLine();
    ImGui::Checkbox("Guides", &pfx.guides);
    pfxTip("Emitter shapes and forces on the preview (never baked)");

    // Hardware check of every frame. An edit (a slider or handle drag changes the effect every
    // frame) starts it again: the shown frame is checked at once, the others in order, carrying
    // the particles from frame to frame, a few milliseconds a frame so the window stays live.
    // The pictures the check renders serve the canvas and the bakes too.
    const bool tall = doc.state.spriteHw.tall != 0;
    if (!pfx.hwEffect || *pfx.hwEffect != fx || pfx.hwTall != tall) {
        // Compared before hwEffect is overwritten. When only the sprite height changed, the
        // pictures are still right and are kept; just the counts are made again.
        const bool sameArt = pfx.hwEffect && *pfx.hwEffect == fx;
        pfx.hwEffect = fx;
        pfx.hwTall = tall;
        // -1 marks a frame not yet checked, which sets it apart from an empty frame with 0
        // sprites.
        pfx.hwCount.assign(size_t(n), -1);
        pfx.hwRow.assign(size_t(n), -1);
        pfx.hwChecked = 0;
        // Particles carried over from the old run would be wrong for the changed effect, so the
        // run starts empty.
        pfx.hwRun = nes::ParticleRun();
        if (!sameArt) {
            // Makes the canvas below copy the new picture even when the frame number stays the
            // same.
            pfx.shownFrame = -1;
            pfx.hwFrames.assign(size_t(n), nes::ParticleFrame());
            pfx.hwRendered.assign(size_t(n), 0);
        }
    }
    auto checkFrame = [&](int i, const nes::ParticleFrame& picture) {
        // The picture is baked to a sprite frame and cut into hardware sprites as 8x8 or 8x16. The
        // number of pieces and the most on one line are what the limits are tested against.
        const nes::FrameCut cut = nes::cutFrame(nes::bakeParticleFrame(fx, picture), 0, tall);
        pfx.hwCount[size_t(i)] = int(cut.pieces.size());
        pfx.hwRow[size_t(i)] = cut.maxPerLine;
    };
    // The shown frame at once (drawn below from the same picture).
    const auto sliceStart = std::chrono::steady_clock::now();
    // The start time is taken before the shown frame is checked, so that work counts against the
    // slice too.
    const auto slice = std::chrono::milliseconds(kCheckSliceMs);
    if (pfx.hwRow[size_t(pfx.frame)] < 0) {
        if (!pfx.hwRendered[size_t(pfx.frame)]) {
            // showRun is separate from hwRun: the shown frame can jump about with the slider while
            // hwRun goes through the frames in order.
            pfx.hwFrames[size_t(pfx.frame)] = nes::renderParticles(pfx.showRun, fx, pfx.frame);
            pfx.hwRendered[size_t(pfx.frame)] = 1;
        }
        checkFrame(pfx.frame, pfx.hwFrames[size_t(pfx.frame)]);
    }
    // Then the rest in order, within a slice of this frame's time.
    while (pfx.hwChecked < n && std::chrono::steady_clock::now() - sliceStart < slice) {
        // Progress stays in pfx.hwChecked, so the next draw goes on from here. The time is tested
        // before each frame and not during it, so one slow frame can run past the slice.
        const int i = pfx.hwChecked;
        // The run carries its particles over frames it skips, too.
        if (!pfx.hwRendered[size_t(i)]) {
            pfx.hwFrames[size_t(i)] = nes::renderParticles(pfx.hwRun, fx, i);
            pfx.hwRendered[size_t(i)] = 1;
        }
        // The shown frame may have been checked ahead of its turn and isn't cut again.
        if (pfx.hwRow[size_t(i)] < 0) checkFrame(i, pfx.hwFrames[size_t(i)]);
        ++pfx.hwChecked;
    }
    const bool checked = pfx.hwChecked >= n;
    int worst = 0;
    // The row count decides and the total breaks ties. For row/total pairs 6/20, 9/12 and 9/15 the
    // third frame is the worst. Frames still at -1 can't beat a checked one.
    for (int i = 1; i < int(pfx.hwRow.size()); ++i) {
        const size_t a = size_t(i), b = size_t(worst);
        if (pfx.hwRow[a] > pfx.hwRow[b] || (pfx.hwRow[a] == pfx.hwRow[b] && pfx.hwCount[a] > pfx.hwCount[b])) worst = i;
    }
    const size_t cur = size_t(pfx.frame);
    const int count = pfx.hwCount[cur], row = pfx.hwRow[cur];
    ImGui::SameLine();
    // The NES draws at most 8 sprites on a scanline and 64 in a picture; either excess turns the
    // line into a warning.
    const bool over = row > 8 || count > 64;
    char line[160];
    std::snprintf(line, sizeof line, "%s%d hardware sprites, %d on the worst row", over ? ICON_WARNING " " : "", count, row);
    if (over) ImGui::TextColored(ImVec4(1.0f, 0.45f, 0.35f, 1.0f), "%s", line);
    else ImGui::TextDisabled("%s", line);
    logItem(*this, "hwline");
    if (!checked) {
        ImGui::SameLine();
        ImGui::TextDisabled("checking...");
        logItem(*this, "hwchecking");
    }
    // Tests the last item drawn: the "checking..." text while the check runs, the sprite line once
    // it is done.
    if (ImGui::IsItemHovered()) {
        if (!checked) {
            ImGui::SetTooltip("This frame as NES sprites (%s). More than 8 on one row flickers or drops out;\n"
                              "the NES shows 64 at most. Worst frame: checking... (%d of %d frames so far).",
                              tall ? "8x16" : "8x8", pfx.hwChecked, n);
        } else {
            const int wc = pfx.hwCount[size_t(worst)];
            const int wr = pfx.hwRow[size_t(worst)];
            ImGui::SetTooltip("This frame as NES sprites (%s). More than 8 on one row flickers or drops out;\n"
                              "the NES shows 64 at most. Worst frame: %d (%d sprites, %d on a row).",
                              tall ? "8x16" : "8x8", worst + 1, wc, wr);
        }
    }

    // ---- Canvas.
    if (pfx.shownFrame != pfx.frame) {
        // The check above has rendered this frame by now. The copy is made only when the frame
        // changes or a reset cleared shownFrame, not on every draw.
        pfx.shown = pfx.hwFrames[size_t(pfx.frame)];
        pfx.shownFrame = pfx.frame;
    }
    const nes::ParticleFrame& pic = pfx.shown;
    // The pixels below are read at y * W + x, so these limits have to agree with the size the
    // renderer gives its pictures.
    const int W = std::clamp(fx.w, 8, 128), H = std::clamp(fx.h, 8, 128);
    const float avail = ImGui::GetContentRegionAvail().x;
    // Whole scale from 2 to 12, limited by 20 text lines of height and half the free width. With a
    // font of 16, 600 pixels free and a 64 x 32 effect: min(10, 4.69) gives 4.
    const float s = std::clamp(std::floor(std::min(20 * fs / float(H), avail * 0.5f / float(W))), 2.0f, 12.0f);
    // Drawing through the draw list doesn't move the cursor, so the invisible button further down
    // lands on this same rectangle.
    const ImVec2 p0 = ImGui::GetCursorScreenPos();
    const ImVec2 p1(p0.x + float(W) * s, p0.y + float(H) * s);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const nes::Palettes& pals = doc.state.palettes;
    dl->AddRectFilled(p0, p1, nes::masterColorU32(pals.get(0, 0)));
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t at = size_t(y) * size_t(W) + size_t(x);
            const int c = pic.colors[at];
            // Colour 0 is transparent in a sprite, so the backdrop stays visible.
            if (!c) continue;
            const ImVec2 a(p0.x + float(x) * s, p0.y + float(y) * s);
            // The sprite palettes come after the four background ones, so palette 0 of the picture
            // is entry 4.
            dl->AddRectFilled(a, ImVec2(a.x + s, a.y + s), nes::masterColorU32(pals.get(4 + pic.palettes[at], c)));
        }
    // A line at each 8 pixels shows the tile raster.
    for (int x = 8; x < W; x += 8)
        dl->AddLine(ImVec2(p0.x + float(x) * s, p0.y), ImVec2(p0.x + float(x) * s, p1.y), IM_COL32(255, 255, 255, 25));
    for (int y = 8; y < H; y += 8)
        dl->AddLine(ImVec2(p0.x, p0.y + float(y) * s), ImVec2(p1.x, p0.y + float(y) * s), IM_COL32(255, 255, 255, 25));
    dl->AddRect(p0, p1, IM_COL32(255, 255, 255, 90));
    // The half pixel puts the cross in the middle of the origin pixel and not on its corner.
    const ImVec2 oc(p0.x + (float(fx.originX) + 0.5f) * s, p0.y + (float(fx.originY) + 0.5f) * s);
    dl->AddLine(ImVec2(oc.x - 5, oc.y), ImVec2(oc.x + 5, oc.y), IM_COL32(255, 255, 255, 140));
    dl->AddLine(ImVec2(oc.x, oc.y - 5), ImVec2(oc.x, oc.y + 5), IM_COL32(255, 255, 255, 140));

    // ---- Guides, from the rotated effect.
    std::vector<Handle> handles;
    if (pfx.guides) {
        dl->PushClipRect(p0, p1, true);
        // A copy with the whole effect's rotation applied, so the guides lie where the particles
        // appear. The handles keep its indexes and use them on `fx` later, so both lists must have
        // the same order.
        const nes::ParticleEffect rot = nes::particleRotated(fx);
        auto centre = [&](float x, float y) {
            return ImVec2(p0.x + (float(fx.originX) + x + 0.5f) * s, p0.y + (float(fx.originY) + y + 0.5f) * s);
        };
        for (int i = 0; i < int(rot.emitters.size()); ++i) {
            const nes::ParticleEmitter& em = rot.emitters[size_t(i)];
            if (!em.enabled) continue;
            // Highlighted only while its own tab is open, so at most one guide looks selected.
            const bool sel = pfx.tab == 0 && pfx.emitter == i;
            const ImU32 col = sel ? ui::kAccent : IM_COL32(255, 200, 80, 110);
            const ImVec2 c = centre(em.x, em.y);
            const float r = em.rotation * kPi / 180.0f;
            auto point = [&](float dx, float dy) {
                // Turns an offset by the emitter's rotation, counterclockwise on screen where y
                // grows downward: at 90 degrees the offset (1, 0) becomes (0, -1), one pixel up.
                const float x = float(fx.originX) + em.x + dx * std::cos(r) + dy * std::sin(r);
                const float y = float(fx.originY) + em.y - dx * std::sin(r) + dy * std::cos(r);
                return ImVec2(p0.x + (x + 0.5f) * s, p0.y + (y + 0.5f) * s);
            };
            if (em.shape == 1) {
                const float a = em.angle * kPi / 180.0f;
                // The line is centred on the emitter, half its size to each side. The sine is
                // negated because positive angles point up.
                const float hx = std::cos(a) * em.size1 / 2, hy = -std::sin(a) * em.size1 / 2;
                dl->AddLine(point(hx, hy), point(-hx, -hy), col, 1.5f);
            } else if (em.shape == 2) {
                // size1 is a radius here, but the full length or width for the line and the box.
                dl->AddCircle(c, em.size1 * s, col, 32, 1.5f);
            } else if (em.shape == 3) {
                const ImVec2 q[4] = {point(-em.size1 / 2, -em.size2 / 2), point(em.size1 / 2, -em.size2 / 2),
                                     point(em.size1 / 2, em.size2 / 2), point(-em.size1 / 2, em.size2 / 2)};
                dl->AddPolyline(q, 4, col, ImDrawFlags_Closed, 1.5f);
            }
            dl->AddCircleFilled(c, sel ? 5.0f : 3.5f, col);
            // Handles are collected only for enabled guides and only while Guides is on; otherwise
            // there is nothing to grab.
            handles.push_back({0, i, c});
            if (sel) {
                const float b = (em.direction + em.rotation) * kPi / 180.0f;
                // The knob sits 22 screen pixels out at any canvas scale, so it stays easy to
                // grab. Direction plus rotation of 90 degrees puts it straight above the centre.
                const ImVec2 k(c.x + 22 * std::cos(b), c.y - 22 * std::sin(b));
                dl->AddLine(c, k, col, 1.5f);
                dl->AddCircle(k, 5, col, 12, 2.0f);
                handles.push_back({2, i, k});
            }
        }
        // Gravity and wind have a direction but no place, so their arrows are stacked at the top
        // left, one text row apart, and get no handle.
        float rowY = p0.y + 10;
        for (int i = 0; i < int(rot.forces.size()); ++i) {
            const nes::ParticleForce& f = rot.forces[size_t(i)];
            if (!f.enabled) continue;
            const bool sel = pfx.tab == 1 && pfx.force == i;
            const ImU32 col = sel ? ui::kAccent : IM_COL32(120, 200, 255, 140);
            if (f.kind == 1 || f.kind == 2) {
                const ImVec2 c = centre(f.x, f.y);
                dl->AddCircle(c, f.radius * s, col, 48, 1.0f);
                if (f.kind == 2) {
                    dl->PathArcTo(c, 7, 0.3f, 4.5f, 12);
                    dl->PathStroke(col, 0, 1.5f);
                } else {
                    // A pushing well gets the thinner ring.
                    dl->AddCircle(c, 6, col, 16, f.push ? 1.0f : 2.0f);
                }
                dl->AddCircleFilled(c, sel ? 5.0f : 3.5f, col);
                handles.push_back({1, i, c});
            } else {
                const ImVec2 q(p0.x + 14, rowY + 4);
                const float a = f.angle * kPi / 180.0f;
                const ImVec2 t(q.x + 10 * std::cos(a), q.y - 10 * std::sin(a));
                dl->AddLine(q, t, col, 2.0f);
                dl->AddCircleFilled(t, 2.5f, col);
                dl->AddText(ImVec2(q.x + 14, q.y - fs / 2), col, f.kind == 0 ? "gravity" : "wind");
                rowY += fs + 4;
            }
        }
        dl->PopClipRect();
    }

    // ---- Dragging the handles.
    ImGui::InvisibleButton("##pfxcanvas", ImVec2(std::max(float(W) * s, 1.0f), std::max(float(H) * s, 1.0f)));
    logItem(*this, "canvas");
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    auto dist = [&](const Handle& h) { return std::hypot(mouse.x - h.pos.x, mouse.y - h.pos.y); };
    // True only on the frame of the press, so the handle is chosen once and kept for the whole
    // drag.
    if (ImGui::IsItemActivated()) {
        pfx.drag = -1;
        int best = -1;
        float bestD = 10;
        for (int i = 0; i < int(handles.size()); ++i) {
            // The aim knob gets a 3 pixel bonus: at 9 pixels it counts as 6 and beats a centre at
            // 7. Anything else must be closer than 10 to be taken.
            const float d = dist(handles[size_t(i)]) - (handles[size_t(i)].kind == 2 ? 3.0f : 0.0f);
            if (d < bestD) {
                bestD = d;
                best = i;
            }
        }
        if (best >= 0) {
            const Handle& h = handles[size_t(best)];
            // Kind and index share one number: the knob of emitter 3 is 2003, split again below by
            // / 1000 and % 1000. It holds as long as indexes stay below 1000.
            pfx.drag = h.kind * 1000 + h.index;
            // Recorded once, at the press and before anything moves, not on each frame of the
            // drag.
            pfxRecord(h.kind == 2 ? "Aim emitter" : "Move particle guide");
            if (h.kind == 1) {
                pfx.force = h.index;
                pfx.tab = 1;
            } else {
                pfx.emitter = h.index;
                pfx.tab = 0;
            }
            pfx.tabSwitch = true;
        }
    }
    if (ImGui::IsItemActive() && pfx.drag >= 0) {
        // The reverse of centre(): screen position back to effect pixels, measured from the
        // origin.
        const float mx = (mouse.x - p0.x) / s - 0.5f - float(fx.originX);
        const float my = (mouse.y - p0.y) / s - 0.5f - float(fx.originY);
        const int kind = pfx.drag / 1000, index = pfx.drag % 1000;
        if (kind == 2) {
            // The handle was stored at the press, so its index is checked against the list as it
            // is now.
            if (index < int(fx.emitters.size())) {
                const nes::ParticleEffect rot = nes::particleRotated(fx);
                // The angle is measured from the rotated position, which is where the emitter is
                // drawn.
                const nes::ParticleEmitter& er = rot.emitters[size_t(index)];
                nes::ParticleEmitter& em = fx.emitters[size_t(index)];
                // What remains after taking off the emitter's direction and the effect's rotation
                // is its own rotation: mouse straight up (90), direction 30, effect at 0 gives 60.
                float a = std::atan2(-(my - er.y), mx - er.x) * 180.0f / kPi - em.direction - fx.rotate;
                if (ImGui::GetIO().KeyShift) a = std::round(a / 15.0f) * 15.0f;
                // Adding 720 keeps fmod on positive values, then angles over 180 are turned
                // negative: -200 becomes 160, and 200 becomes -160.
                a = std::fmod(720.0f + a, 360.0f);
                if (a > 180) a -= 360;
                em.rotation = a;
                pfx.lastAim = a;
                ImGui::SetTooltip("Rotation %.0f", a);
            }
        } else {
            // The mouse is in rotated space, but `fx` stores unrotated positions, so the effect's
            // rotation is undone here. With a rotation of 90, a drop at (0, -5) is stored as (5,
            // 0). Positions are rounded to whole pixels.
            const float q = -fx.rotate * kPi / 180.0f;
            const float x = std::round(mx * std::cos(q) + my * std::sin(q));
            const float y = std::round(my * std::cos(q) - mx * std::sin(q));
            if (kind == 0 && index < int(fx.emitters.size())) {
                fx.emitters[size_t(index)].x = x;
                fx.emitters[size_t(index)].y = y;
            } else if (kind == 1 && index < int(fx.forces.size())) {
                fx.forces[size_t(index)].x = x;
                fx.forces[size_t(index)].y = y;
            }
        }
        ++doc.revision;
    }
    // Runs after the drag code, so the release clears the handle and hover tips can show again.
    if (!ImGui::IsItemActive()) pfx.drag = -1;
    if (ImGui::IsItemHovered() && pfx.drag < 0)
        for (const Handle& h : handles)
            if (dist(h) < 10) {
                ImGui::SetTooltip("%s", h.kind == 2   ? "Drag to turn this emitter (Shift: 15-degree steps)"
                                        : h.kind == 0 ? "Drag to move this emitter"
                                                      : "Drag to move this well");
                break;
            }

    // ---- The bake group, right of the canvas.
    ImGui::SameLine();
    // SameLine alone would leave the group on the button's line; the explicit position ties its
    // top to the canvas.
    ImGui::SetCursorScreenPos(ImVec2(p1.x + ImGui::GetStyle().ItemSpacing.x, p0.y));
    ImGui::BeginGroup();
    pfxBakeGroup(fx);
    ImGui::EndGroup();
    // The tabs start below whichever is taller.
    const float bottom = std::max(p1.y, ImGui::GetItemRectMax().y) + ImGui::GetStyle().ItemSpacing.y;
    ImGui::SetCursorScreenPos(ImVec2(p0.x, bottom));
    // An empty item makes ImGui count the moved cursor in the window's content size.
    ImGui::Dummy(ImVec2(0, 0));
}

// Returns the frames rendered by the check, or null while any is missing or when they belong to
// another effect. The pointer leads into pfx and is good only until a reset rebuilds the list.
const std::vector<nes::ParticleFrame>* Editor::pfxFramesOf(const nes::ParticleEffect& fx) const {
    const int n = std::max(fx.frames, 1);
    if (!pfx.hwEffect || *pfx.hwEffect != fx || int(pfx.hwRendered.size()) != n) return nullptr;
    for (uint8_t r : pfx.hwRendered)
        if (!r) return nullptr;
    return &pfx.hwFrames;
}

void Editor::pfxBakeGroup(nes::ParticleEffect& fx) {
    const float fs = ImGui::GetFontSize();
    const int n = std::max(fx.frames, 1);
    ImGui::TextDisabled("%d particles on this frame", pfx.shown.count);
    ImGui::Checkbox("This frame only", &pfx.frameOnly);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip("Bake just the frame shown in the preview (frame %d)", pfx.frame + 1);
    logItem(*this, "frameOnly");
    // Frame range for baking into an existing sprite: the shown frame alone, or all from 0.
    const int first = pfx.frameOnly ? pfx.frame : 0;
    const int count = pfx.frameOnly ? 1 : n;
    // The new sprite of the bake, cut to the shown frame with "This frame only".
    // The frames the hardware check rendered, once it has rendered them all for this very effect.
    const std::vector<nes::ParticleFrame>* rendered = pfxFramesOf(fx);
    auto baked = [&]() {
        // `rendered` is null until the check has finished the pictures of this effect, so a bake
        // can be started before that.
        nes::Sprite s = nes::bakeParticles(fx, rendered);
        if (pfx.frameOnly) {
            const size_t k = size_t(std::min(std::max(pfx.frame, 0), int(s.frames.size()) - 1));
            // The frame is copied out first, because assign replaces the list it comes from.
            nes::SpriteFrame keep = s.frames[k];
            s.frames.assign(1, std::move(keep));
        }
        return s;
    };
    if (ImGui::Button(ICON_BUILD "  Bake to a new sprite")) {
        pfxRecord("Bake particles");
        nes::Sprite s = baked();
        // The frame count and name are read for the message before the sprite is moved away.
        const int k = int(s.frames.size());
        const std::string sname = s.name;
        doc.state.sprites.push_back(std::move(s));
        ++doc.revision;
        curFrame = 0;
        // The new sprite went to the end of the list and becomes the current one, at its first
        // frame.
        curSpriteIndex = int(doc.state.sprites.size()) - 1;
        setStatus("Baked " + fx.name + " into the new sprite \"" + sname + "\" (" + std::to_string(k) + " frame" +
                  plural(k) + ").");
    }
    pfxTip("Makes a sprite with one frame per step (one layer per palette used). It's a normal sprite from then on:\n"
        "hardware-sprite cut, export, Object layers. The effect stays here to tweak and bake again.");
    logItem(*this, "bakeNew");

    std::vector<nes::Sprite>& sprites = doc.state.sprites;
    // With no sprites there is nothing to bake into. A sprite just made by the button above
    // already counts.
    if (sprites.empty()) return;
    ImGui::SeparatorText("Into a sprite");
    // Sprites may have been deleted since the last draw, so the stored index is brought back into
    // range.
    pfx.bakeSprite = std::clamp(pfx.bakeSprite, 0, int(sprites.size()) - 1);
    if (ImGui::BeginCombo(ui::labelFirst("Sprite", 10 * fs).c_str(), sprites[size_t(pfx.bakeSprite)].name.c_str())) {
        for (int i = 0; i < int(sprites.size()); ++i) {
            // Sprites may share a name, and ImGui needs distinct IDs for the entries.
            ImGui::PushID(i);
            if (ImGui::Selectable(sprites[size_t(i)].name.c_str(), i == pfx.bakeSprite)) pfx.bakeSprite = i;
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    logItem(*this, "bakeSprite");
    static const char* const kHow[] = {"Replace the whole sprite", "Add as new frames", "Write over frames", "Add as a layer"};
    ImGui::Combo(ui::labelFirst("How", 10 * fs).c_str(), &pfx.bakeMode, kHow, 4);
    pfx.bakeMode = std::clamp(pfx.bakeMode, 0, 3);
    logItem(*this, "bakeHow");
    // The reference stays valid to the end: the push_back that could move the sprites is above,
    // and nothing below adds or removes any.
    nes::Sprite& target = sprites[size_t(pfx.bakeSprite)];
    const int F = int(target.frames.size());
    if (pfx.bakeMode != 0) {
        int shown = pfx.bakeFrame + 1;
        // Both labels carry the same ###bakeAt, which in ImGui keeps one ID for the field while
        // its text changes with the mode.
        if (ImGui::InputInt(
                ui::labelFirst(pfx.bakeMode == 1 ? "After frame###bakeAt" : "From frame###bakeAt", 6 * fs).c_str(),
                &shown, 1, 4))
            pfx.bakeFrame = shown - 1;
        // When adding frames, -1 is allowed and shows as 0, meaning before the first frame. The
        // other modes need an existing frame, so they start at 0.
        pfx.bakeFrame = std::clamp(pfx.bakeFrame, pfx.bakeMode == 1 ? -1 : 0, std::max(F - 1, 0));
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) {
            if (pfx.bakeMode == 1) ImGui::SetTooltip("New frames go after this one (0: before the first)");
            else ImGui::SetTooltip("The first frame it goes on (of %d)", F);
        }
        logItem(*this, "bakeFrame");
        ImGui::DragInt2(ui::labelFirst("Offset", 6 * fs).c_str(), pfx.bakeOffset, 0.25f, -64, 64, "%d");
        pfxTip("The effect's origin sits on the sprite's origin, moved by this much. The canvas grows to fit.");
        if (pfx.bakeMode == 3) {
            ImGui::Checkbox("Under the art", &pfx.underArt);
            ImGui::SameLine();
            ImGui::Checkbox("Loop over its frames", &pfx.loopFrames);
            pfxTip("When the effect is longer than the sprite: keep going on its first frames (off: add frames)");
        }
    }
    if (ImGui::Button(ICON_BUILD "  Bake into it")) {
        pfxRecord(("Bake particles into " + target.name).c_str());
        // A copy, as `target` may be replaced before the message is built.
        const std::string tname = target.name;
        std::string message;
        if (pfx.bakeMode == 0) {
            nes::Sprite s = baked();
            // Replacing swaps the art but keeps the sprite's own name and markers.
            s.name = target.name;
            s.markers = target.markers;
            target = std::move(s);
            message = "Replaced \"" + tname + "\" with " + fx.name + ".";
        } else {
            // Without the replace entry, modes 1 to 3 become 0 to 2, which also index the message
            // words below.
            const int mode = pfx.bakeMode - 1;
            const bool ok = nes::bakeParticlesInto(target, fx, first, count, mode, pfx.bakeFrame, pfx.bakeOffset[0],
                                                   pfx.bakeOffset[1], pfx.underArt, pfx.loopFrames, rendered);
            if (!ok) {
                message = "Couldn't bake into \"" + tname + "\": it has too many layers, or it would get bigger than the sprite size limit.";
            } else {
                static const char* const kVerb[] = {"Added ", "Wrote ", "Layered "};
                static const char* const kPlace[] = {" to ", " over ", " onto "};
                // Built after the bake, so the frame count and size in the message are the new
                // ones.
                message = std::string(kVerb[mode]) + std::to_string(count) + " frame" + plural(count) + " of " + fx.name +
                          kPlace[mode] + "\"" + tname + "\" (now " + std::to_string(target.frames.size()) + " frames, " +
                          std::to_string(target.width) + "x" + std::to_string(target.height) + ").";
            }
        }
        const int frames = int(target.frames.size());
        curSpriteIndex = pfx.bakeSprite;
        if (pfx.bakeMode == 0) curFrame = 0;
        else if (pfx.bakeMode == 1) curFrame = std::min(std::max(pfx.bakeFrame + 1, 0), frames - 1);
        else curFrame = std::min(std::max(pfx.bakeFrame, 0), frames - 1);
        ++doc.revision;
        setStatus(message);
    }
    logItem(*this, "bakeInto");
}
