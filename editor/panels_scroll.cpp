// The Scroll Preview: the console's picture scrolling over four nametable slots under a mirroring
// mode, with a camera moved by dragging, sliders or auto-scroll, split bands from a scanline down,
// and a minimap of the whole 512x480 field. The split list is document data; edits of it are undo
// steps like any other (one per drag or typing of a control).
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

#include "app/editor.h"
#include "nes/layer_cache.h"
#include "nes/screens.h"
#include "nes/render.h"
#include "nes/scroll.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

// Draws the scroll preview window once per frame, in an order that matters. The settings column
// changes the preview's state and the split list first. Then the camera moves, updateField redraws
// the quadrant pictures whose content changed, and drawView builds the scrolled picture and the
// minimap from them. Position, mirroring and slot choices live in the editor's scroll state and
// make no undo step. Splits and the top band's speed belong to the document and go through
// SplitEdits.
bool windowFirstUse(const char* fullName) {
    return !ImGui::FindWindowByName(fullName) && !ImGui::FindWindowSettingsByID(ImHashStr(fullName));
}

namespace {

const char* const kModeTip =
    "Fixed: this band keeps its own scroll (a status bar).\nMain scroll: it moves with the camera.\nParallax: it moves "
    "at its own speed (slower = farther away).\nWavy: moves with the camera, its lines\nrippling left and right (water, "
    "heat).\n\nThe game templates use these splits with the MMC3 cartridge.";
const char* const kParallaxTip =
    "Start from three bands: the top at 1/4 speed, the middle at 1/2, the bottom with the camera,\nand auto-scroll on. "
    "NES games do this by changing the scroll mid-screen (sprite 0 or an MMC3 IRQ).";

// One FNV-style step on a whole 64-bit word: xor, then multiply by the 64-bit FNV prime. Overflow
// wraps, as unsigned arithmetic does. The order of the calls counts, so item 1 with screen 2
// hashes differently from item 2 with screen 1.
uint64_t mix(uint64_t h, uint64_t v) { return (h ^ v) * 1099511628211ull; }

// The edits of one frame to the split list and the top band's speed, made on copies and stored
// with one undo step per gesture: a control's drag or typing is one step, a button press another.
struct SplitEdits {
    Editor& e;
    // Working copies: the controls write here, and the document keeps its old values until
    // store().
    std::vector<nes::ScrollSplit> splits;
    float top;
    bool changed = false, newStep = false;

    explicit SplitEdits(Editor& editor)
        : e(editor), splits(editor.doc.state.scrollSplits), top(editor.doc.state.topBandSpeed) {
        // The control that opened the step was let go: the next change opens another.
        if (e.scroll.splitEditItem && ImGui::GetActiveID() != e.scroll.splitEditItem) e.scroll.splitEditItem = 0;
    }
    // After a control: whether it changed its value this frame.
    void after(bool c) {
        if (!c) return;
        changed = true;
        // The id is that of the last item drawn, so after() must directly follow the control it
        // reports on.
        const ImGuiID id = ImGui::GetItemID();
        const bool held = ImGui::IsItemActive();
        // A drag that changes the value on three frames opens one step. On the first frame the id
        // differs from the stored one, and on the next two it matches, so the values are stored
        // without a new step. A control that is not held, such as a button, gets a step for each
        // change.
        if (!held || e.scroll.splitEditItem != id) newStep = true;
        e.scroll.splitEditItem = held ? id : 0;
    }
    void store() {
        if (!changed) return;
        // The step opens before the copies are written, so it starts from the values before the
        // gesture. Later frames of the same gesture skip this and still raise the revision.
        if (newStep) {
            e.doc.editContext = "Scroll splits";
            e.doc.beginEdit(nes::EditSprite);
        }
        e.doc.state.scrollSplits = splits;
        e.doc.state.topBandSpeed = top;
        ++e.doc.revision;
    }
};

void drawScrollSettings(Editor& e) {
    ScrollPreviewState& v = e.scroll;
    const nes::DocState& s = e.doc.state;
    const float fs = ImGui::GetFontSize();
    ImGui::TextUnformatted("Mirroring");
    ImGui::SetNextItemWidth(-1);
    ImGui::Combo("##mir", &v.scrollMirroring, nes::kMirroringNames, 4);
    const int entries = (int)s.screenItems.size();
    for (int slot = 0; slot < nes::scrollSlotCount(v.scrollMirroring); ++slot) {
        int& value = v.scrollSlots[slot];
        // The list may have become shorter since the slot was chosen. With 3 screens a stored 5
        // becomes 2. With none the upper bound is held at 0, and the combo below shows an empty
        // text instead of reading the list.
        value = std::clamp(value, 0, std::max(entries - 1, 0));
        ImGui::PushID(slot);
        ImGui::TextDisabled("%s", nes::scrollSlotLabel(v.scrollMirroring, slot));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(-1);
        if (ImGui::BeginCombo("##slot", entries ? s.screenItems[(size_t)value].name.c_str() : "")) {
            for (int i = 0; i < entries; ++i) {
                ImGui::PushID(i);
                if (ImGui::Selectable(s.screenItems[(size_t)i].name.c_str(), i == value)) value = i;
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    ImGui::SeparatorText("Scroll");
    ImGui::SetNextItemWidth(-1);
    // The sliders end one short of the field's size, since position 512 across or 480 down is the
    // same place as 0.
    ImGui::SliderFloat("##sx", &v.scrollPosX, 0, 511, "X %.0f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SetNextItemWidth(-1);
    ImGui::SliderFloat("##sy", &v.scrollPosY, 0, 479, "Y %.0f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::TextUnformatted("Auto-scroll (px / frame)");
    ImGui::SetNextItemWidth(-1);
    ImGui::SliderFloat("##vx", &v.autoScrollX, -4, 4, "X %.2f", ImGuiSliderFlags_AlwaysClamp);
    ImGui::SetNextItemWidth(-1);
    ImGui::SliderFloat("##vy", &v.autoScrollY, -4, 4, "Y %.2f", ImGuiSliderFlags_AlwaysClamp);
    if (ImGui::SmallButton("Stop")) v.autoScrollX = v.autoScrollY = 0;
    ImGui::SameLine();
    if (ImGui::SmallButton("Reset")) v.scrollPosX = v.scrollPosY = 0;

    ImGui::SeparatorText("Splits");
    ImGui::TextWrapped("A split changes the scroll from a scanline down (a sprite 0 hit or an MMC3 IRQ), e.g. for a "
                       "status bar.");
    // Made before the split controls and stored after the last of them, so whatever changes in
    // this frame goes into the document together, before the picture is drawn.
    SplitEdits ed(e);
    if (!ed.splits.empty()) {
        ImGui::TextDisabled("Top band");
        ImGui::SetNextItemWidth(-1);
        ed.after(ImGui::SliderFloat("##topspd", &ed.top, 0, 2, "speed %.2fx", ImGuiSliderFlags_AlwaysClamp));
        ui::hoverTip("How fast this band moves with the camera (1 = same speed, 0.5 = half: farther away)");
    }
    // Only noted here and carried out after the loop: erasing at once would leave sp referring to
    // a moved or missing element while the rest of the row is drawn.
    int removeAt = -1;
    for (int j = 0; j < (int)ed.splits.size(); ++j) {
        nes::ScrollSplit& sp = ed.splits[(size_t)j];
        // The offset keeps these ids apart from those the slot rows push, which count up from 0.
        ImGui::PushID(j + 50);
        ImGui::SetNextItemWidth(5 * fs);
        ed.after(ImGui::SliderInt("##line", &sp.scanline, 1, 239, "line %d", ImGuiSliderFlags_AlwaysClamp));
        logItem(e, "line" + std::to_string(j));
        ImGui::SameLine();
        ImGui::SetNextItemWidth(5.5f * fs);
        ed.after(ImGui::Combo("##mode", &sp.mode, nes::kScrollModeNames, 4));
        ui::hoverTip(kModeTip);
        ImGui::SameLine();
        if (ImGui::SmallButton("x")) removeAt = j;
        if (sp.mode == 2) {
            ImGui::SetNextItemWidth(-1);
            ed.after(ImGui::SliderFloat("##spd", &sp.speed, 0, 2, "speed %.2fx", ImGuiSliderFlags_AlwaysClamp));
        }
        // Mode 1 has no position of its own, so its sliders are hidden. The values stay in the
        // split and return when another mode is picked. In mode 2 the X value is an offset and not
        // a position.
        if (sp.mode != 1) {
            ImGui::SetNextItemWidth(-1);
            ed.after(ImGui::SliderFloat("##spx", &sp.scrollX, 0, 511, sp.mode == 2 ? "X offset %.0f" : "X %.0f",
                                        ImGuiSliderFlags_AlwaysClamp));
            ImGui::SetNextItemWidth(-1);
            ed.after(ImGui::SliderFloat("##spy", &sp.scrollY, 0, 479, "Y %.0f", ImGuiSliderFlags_AlwaysClamp));
        }
        ImGui::PopID();
    }
    if (removeAt >= 0) {
        ed.splits.erase(ed.splits.begin() + removeAt);
        ed.after(true);
    }
    const std::string add = std::string(ICON_PLUS) + "  Split";
    if (ImGui::Button(add.c_str())) {
        nes::addScrollSplit(ed.splits);
        ed.after(true);
    }
    logItem(e, "addSplit");
    ImGui::SameLine();
    if (ImGui::Button("Parallax")) {
        // The preset is built in a blank document state and only its splits and top speed are
        // taken over, so the rest of the document stays as it is. Auto-scroll is preview state and
        // lies outside the undo step.
        nes::DocState preset;
        nes::parallaxPreset(preset, v.autoScrollX);
        ed.splits = preset.scrollSplits;
        ed.top = preset.topBandSpeed;
        ed.after(true);
    }
    ui::hoverTip(kParallaxTip);
    logItem(e, "parallax");
    ed.store();
    ImGui::Checkbox("Play tile animations", &e.chrAnimPlay);
    ui::hoverTip("Run the CHR animations here too (e.g. scrolling tiles: CHR Animation > Scrolling tiles)");
}

// The four slots of the 512x480 field, one 256x240 picture each. A quadrant is drawn again only
// when what it shows changed: its slot, its screen (the cells, the CHR tiles they name, its bank
// and colours) or, while tile animations play, the animation tick with every revision. Quadrants
// that show the same screen share the first one's picture.
void updateField(Editor& e) {
    ScrollPreviewState& v = e.scroll;
    const nes::DocState& s = e.doc.state;
    // Sixty ticks per second of animation time, so 0.5 s gives tick 30. The value -1 means that
    // animations are not playing.
    const int tick = e.chrAnimPlay ? (int)std::floor(e.chrAnimTime * 60) : -1;
    const nes::TileVersions& versions = e.chrTileVersions();
    const int entries = std::max((int)s.screenItems.size(), 1);
    // What one quadrant shows. The palette is compared by address, and the pointer refers into the
    // document state, so a Slot must not outlive this call. Key 0 means the quadrant has no
    // picture of its own.
    struct Slot {
        int item, shown, bank;
        const nes::Palettes* pal;
        uint64_t key;
    };
    Slot slots[4];
    uint64_t shared = 1469598103934665603ull;
    // While animations play, the tick and the revision are part of every key, so a new tick or any
    // edit redraws the quadrants. When they are stopped both are constant, and the stamp of each
    // screen decides.
    for (uint64_t x : {(uint64_t)(int64_t)tick, tick >= 0 ? (uint64_t)(uint32_t)e.doc.revision : (uint64_t)0})
        shared = mix(shared, x);
    for (int q = 0; q < 4; ++q) {
        Slot& sl = slots[q];
        // Quadrants count 0 top left, 1 top right, 2 bottom left, 3 bottom right. The mirroring
        // mode decides which slot each one reads.
        sl.item = std::clamp(v.scrollSlots[nes::scrollQuadrantSlot(v.scrollMirroring, q)], 0, entries - 1);
        // The item being edited shows the screen that is open in it; any other item shows its
        // first screen.
        sl.shown = sl.item == s.curScreenItem ? s.curScreen : 0;
        int w = 1, h = 1;
        sl.bank = 0;
        nes::itemInfo(s, sl.item, w, h, sl.bank);
        sl.pal = &nes::paletteSetAt(s, nes::resolvedPalSet(s, sl.item, sl.shown));
        v.quadrantShows[q] = q;
        // Stops at the earliest match, which has a picture of its own, so a shared quadrant points
        // straight at a real one and never at another shared one. If all four show the same
        // screen, the result is 0, 0, 0, 0.
        for (int earlier = 0; earlier < q && v.quadrantShows[q] == q; ++earlier) {
            const Slot& o = slots[earlier];
            if (o.item == sl.item && o.shown == sl.shown && o.bank == sl.bank && o.pal == sl.pal)
                v.quadrantShows[q] = earlier;
        }
        if (v.quadrantShows[q] != q) {
            sl.key = 0;  // its own picture is not kept up to date: drawn anew when it is needed again
        } else {
            sl.key = mix(mix(mix(shared, (uint64_t)sl.item), (uint64_t)sl.shown),
                         nes::screenPictureStamp(versions, s.chr, nes::itemScreen(s, sl.item, sl.shown), sl.bank,
                                                 *sl.pal));
            // Moves a hash that happens to be 0 to 1, since 0 is reserved for quadrants without
            // their own picture.
            sl.key += sl.key == 0;
        }
    }
    std::vector<unsigned int>& screen = v.screenPixels;
    for (int q = 0; q < 4; ++q) {
        const uint64_t was = v.quadrantKeys[q];
        v.quadrantKeys[q] = slots[q].key;
        // A matching key is not enough: without a texture id there is nothing to show yet, so the
        // picture is drawn anyway.
        if (slots[q].key == 0 || (slots[q].key == was && v.quadrantTextures[q].id)) continue;
        nes::renderScreen(s, nes::itemScreen(s, slots[q].item, slots[q].shown), slots[q].bank, screen, tick,
                          slots[q].pal);
        v.quadrantTextures[q].upload(nes::kScreenWidth, nes::kScreenHeight, screen.data());
    }
}

// Draws the field's rectangle (x, y, w, h), within 512x480, at a..b: a piece per quadrant it
// covers, each from that quadrant's picture.
void drawFieldPart(ImDrawList* dl, const ScrollPreviewState& v, int x, int y, int w, int h, ImVec2 a, ImVec2 b) {
    // Screen pixels per field pixel. The width and height must not be 0.
    const float sx = (b.x - a.x) / (float)w, sy = (b.y - a.y) / (float)h;
    for (int qy = 0; qy < 2; ++qy)
        for (int qx = 0; qx < 2; ++qx) {
            // The part of the rectangle inside this quadrant, in field pixels. With x = 200 and w
            // = 100 the left quadrant gives 200..256 and the right one 256..300, which are texture
            // coordinates 0.78..1 and 0..0.17. Nothing wraps here: what lies outside the field is
            // not drawn.
            const int x0 = std::max(x, qx * 256), x1 = std::min(x + w, qx * 256 + 256);
            const int y0 = std::max(y, qy * 240), y1 = std::min(y + h, qy * 240 + 240);
            if (x0 >= x1 || y0 >= y1) continue;
            // Looked up through quadrantShows, because a sharing quadrant's own texture may be out
            // of date.
            const Texture& t = v.quadrantTextures[v.quadrantShows[qy * 2 + qx]];
            dl->AddImage(t.imguiId(), ImVec2(a.x + (x0 - x) * sx, a.y + (y0 - y) * sy),
                         ImVec2(a.x + (x1 - x) * sx, a.y + (y1 - y) * sy),
                         ImVec2((x0 - qx * 256) / 256.0f, (y0 - qy * 240) / 240.0f),
                         ImVec2((x1 - qx * 256) / 256.0f, (y1 - qy * 240) / 240.0f));
        }
}

void drawView(Editor& e) {
    ScrollPreviewState& v = e.scroll;
    const nes::DocState& s = e.doc.state;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const float h = avail.y - 30;
    // A whole-number zoom keeps the console's pixels equally large, and the 55% leaves width for
    // the minimap. With 1000x760 available, h is 730: the height allows 3.04, the width 2.15, so M
    // is 2 and the picture 512x480. It never goes below 1.
    const float M = std::max(1.0f, std::floor(std::min(h / 240, avail.x * 0.55f / 256)));
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // An item over the whole picture takes the mouse, so dragging scrolls instead of moving the
    // window. It stays active while the button is held, even when the pointer leaves the picture.
    ImGui::InvisibleButton("##tv", ImVec2(256 * M, 240 * M));
    logItem(e, "tv");
    const ImVec2 delta = ImGui::GetIO().MouseDelta;
    if (ImGui::IsItemActive() && (delta.x != 0 || delta.y != 0))
        nes::scrollCameraDrag(v.scrollCameraX, v.scrollCameraY, v.scrollPosX, v.scrollPosY, delta.x, delta.y, M);
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("Drag to scroll");

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int phase = (int)std::floor(ImGui::GetTime() * 30);
    dl->PushClipRect(o, ImVec2(o.x + 256 * M, o.y + 240 * M), true);
    // The bands are computed after the drag, so they already use this frame's position.
    // drawFieldPart does not wrap, so each piece has to lie within the field.
    for (const nes::ScrollBand& band :
         nes::scrollBands(s.scrollSplits, s.topBandSpeed, v.scrollCameraX, v.scrollPosX, v.scrollPosY, phase))
        for (const nes::ScrollPiece& p : nes::scrollPieces(band))
            drawFieldPart(dl, v, p.srcX, p.srcY, p.w, p.h, ImVec2(o.x + p.dstX * M, o.y + p.dstY * M),
                          ImVec2(o.x + (p.dstX + p.w) * M, o.y + (p.dstY + p.h) * M));
    // The colour's alpha is the top byte: it is cleared and set to 200, so the picture shows
    // through the lines a little.
    const uint32_t mark = (ui::kAccent & 0x00FFFFFFu) | (200u << 24);
    for (const nes::ScrollSplit& sp : s.scrollSplits)
        dl->AddLine(ImVec2(o.x, o.y + sp.scanline * M), ImVec2(o.x + 256 * M, o.y + sp.scanline * M), mark, 1.0f);
    dl->PopClipRect();
    // One pixel outside the picture, so it is drawn after the clip rectangle is removed, which
    // would cut it off.
    dl->AddRect(ImVec2(o.x - 1, o.y - 1), ImVec2(o.x + 256 * M + 1, o.y + 240 * M + 1), IM_COL32(0, 0, 0, 255));

    // The minimap of the whole field with the camera's window, wrapped copies included.
    ImGui::SameLine();
    // Fits the 512x480 field into the height and the width that remain, but not below a quarter,
    // which is 128x120.
    float Q = std::min(h / 480, (ImGui::GetContentRegionAvail().x - 4) / 512);
    if (Q <= 0.25f) Q = 0.25f;
    const ImVec2 m = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(512 * Q, 480 * Q));
    const ImVec2 m1(m.x + 512 * Q, m.y + 480 * Q);
    drawFieldPart(dl, v, 0, 0, 512, 480, m, m1);
    const uint32_t divider = IM_COL32(255, 255, 255, 60);
    dl->AddLine(ImVec2(m.x + 256 * Q, m.y), ImVec2(m.x + 256 * Q, m1.y), divider);
    dl->AddLine(ImVec2(m.x, m.y + 240 * Q), ImVec2(m1.x, m.y + 240 * Q), divider);
    dl->PushClipRect(m, m1, true);
    const uint32_t accent = ui::kAccent | 0xFF000000u;
    // The camera's window and its copies one field to the left and above, cut by the clip
    // rectangle. At X 400 the window covers 400..656, and the copy at -112..144 shows the wrapped
    // part 0..144.
    for (int dy : {0, -480})
        for (int dx : {0, -512}) {
            const ImVec2 a(m.x + (v.scrollPosX + dx) * Q, m.y + (v.scrollPosY + dy) * Q);
            dl->AddRect(a, ImVec2(a.x + 256 * Q, a.y + 240 * Q), accent, 0, 0, 2.0f);
        }
    dl->PopClipRect();

    ImGui::TextDisabled("Scroll %.0f, %.0f   %s", v.scrollPosX, v.scrollPosY,
                        nes::kMirroringStatus[std::clamp(v.scrollMirroring, 0, 3)]);
}

}  // namespace

void Editor::drawScrollPreview() {
    if (!showScroll) return;
    const std::string title = std::string(ICON_MAP) + "  Scroll Preview";
    // Asked before the window begins, because from then on it exists and would no longer count as
    // new. Only the part from ### on makes the id.
    const bool fresh = windowFirstUse((title + "###Scroll").c_str());
    if (!dock.begin("Scroll", title.c_str(), &showScroll)) {
        // ImGui wants End for each window begun, also when it is collapsed or hidden.
        ImGui::End();
        return;
    }
    if (fresh && !dock.isDocked("Scroll")) {
        const ImGuiViewport* vp = ImGui::GetMainViewport();
        ImGui::SetWindowSize(ImVec2(820, 600));
        ImGui::SetWindowPos(ImVec2(vp->WorkPos.x + (vp->WorkSize.x - 820) * 0.5f,
                                   vp->WorkPos.y + (vp->WorkSize.y - 600) * 0.5f));
    }
    // Runs before the code below, which reads the screen list by index; updateField reads item 0
    // even if the list were empty.
    nes::ensureScreenItems(doc.state);
    ScrollPreviewState& v = scroll;
    if (ImGui::BeginChild("##scset", ImVec2(15 * ImGui::GetFontSize(), 0), ImGuiChildFlags_Border))
        drawScrollSettings(*this);
    ImGui::EndChild();
    nes::scrollCameraFrame(v.scrollCameraX, v.scrollCameraY, v.scrollPosX, v.scrollPosY, v.autoScrollX,
                           v.autoScrollY, ImGui::GetIO().DeltaTime);
    // Must precede drawView, which only reads the textures and quadrantShows set here. A drag
    // handled later in drawView does no harm, as the pictures do not depend on the scroll
    // position.
    updateField(*this);
    ImGui::SameLine();
    if (ImGui::BeginChild("##scview", ImVec2(0, 0))) drawView(*this);
    ImGui::EndChild();
    ImGui::End();
}
