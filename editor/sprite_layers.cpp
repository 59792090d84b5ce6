// The sprite half of the Layers window: the current sprite's layers with their visibility, lock,
// name, thumbnail, palette and priority, then the Markers section.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/editor.h"
#include "editor/flow_layout.h"
#include "nes/palette.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"
#include "ui/wrapped_text.h"

namespace {

// The four colours of sprite palette `palette` as squares side by side, outlined as one strip.
void paletteChip(ImDrawList* dl, const nes::Palettes& pals, int palette, ImVec2 at, float size) {
    // The sprite palettes follow the four background palettes, so sprite palette 2 is number 6.
    // The mask keeps the number from 0 to 3: a value of 5 reads palette 1.
    for (int e = 0; e < 4; ++e) {
        const ImVec2 a(at.x + e * size, at.y);
        dl->AddRectFilled(a, ImVec2(a.x + size, a.y + size), nes::masterColorU32(pals.get((palette & 3) + 4, e)));
    }
    dl->AddRect(at, ImVec2(at.x + 4 * size, at.y + size), IM_COL32(0, 0, 0, 200), 0, 0, 1.0f);
}

// Sprite layer names share the rename state with the CHR layer list, numbered apart from it.
constexpr int kRenameBase = 1000;

}  // namespace

// The toolbar runs first and works on the current layer, then the list draws one row per layer, so
// a toolbar edit is already visible in the rows of the same pass. The markers follow below the
// list.
void Editor::drawSpriteLayers() {
    if (!curSprite()) return;
    const int at = curSpriteIndex;
    auto sprite = [&]() -> nes::Sprite& { return doc.state.sprites[(size_t)at]; };
    int n = (int)sprite().layers.size();
    curSpriteLayer = std::clamp(curSpriteLayer, 0, n - 1);
    // Every layer edit places what floats first, so lifted pixels land in the layer they came from.
    auto layerEdit = [&](auto&& op) {
        commitFloating(currentGrid());
        // Opened only after the floating pixels have been placed, so that step stays ahead of this
        // edit.
        doc.beginEdit(nes::EditSprite);
        op(sprite());
        ++doc.revision;
    };

    ImGui::TextDisabled(ICON_SPRITE " %s", sprite().name.c_str());
    FlowLayout flow;
    const float side = ImGui::GetFrameHeight();
    flow.next(side);
    onionButton("##onionLy");
    // Held fixed for the whole toolbar, as is n. The buttons change curSpriteLayer, but their
    // edits keep using the index from before.
    const int cur = curSpriteLayer;
    flow.next(side);
    if (iconButton(ICON_PLUS, "New layer (same palette as this one)", false, n < nes::Sprite::kMaxLayers)) {
        int made = -1;
        layerEdit([&](nes::Sprite& t) { made = t.addLayer("Layer " + std::to_string(n + 1), t.layers[(size_t)cur].palette, cur); });
        // A negative result means that no layer was made, and the selection stays where it was.
        if (made >= 0) curSpriteLayer = made;
    }
    flow.next(side);
    if (iconButton(ICON_DUPLICATE, "Duplicate layer", false, n < nes::Sprite::kMaxLayers)) {
        int made = -1;
        layerEdit([&](nes::Sprite& t) { made = t.duplicateLayer(cur); });
        if (made >= 0) curSpriteLayer = made;
    }
    flow.next(side);
    if (iconButton(ICON_TRASH, "Delete layer", false, n > 1)) {
        layerEdit([&](nes::Sprite& t) { t.deleteLayer(cur); });
        // Selects the layer below: 3 becomes 2. At the bottom it stays 0, which is then the layer
        // that had been above.
        curSpriteLayer = std::max(cur - 1, 0);
    }
    flow.next(side);
    // Up means a higher index, because the list shows the last layer first. The selection follows
    // the moved layer.
    if (iconButton(ICON_ARROW_UP, "Move layer up", false, cur < n - 1)) {
        layerEdit([&](nes::Sprite& t) { t.moveLayer(cur, +1); });
        curSpriteLayer = cur + 1;
    }
    flow.next(side);
    if (iconButton(ICON_ARROW_DOWN, "Move layer down", false, cur > 0)) {
        layerEdit([&](nes::Sprite& t) { t.moveLayer(cur, -1); });
        curSpriteLayer = cur - 1;
    }
    flow.next(side);
    if (iconButton(ICON_MERGE, "Merge down (keeps the lower layer's palette)", false, cur > 0)) {
        layerEdit([&](nes::Sprite& t) { t.mergeDown(cur); });
        // The layer went into the one below, so that one becomes current.
        curSpriteLayer = cur - 1;
    }
    ImGui::Separator();

    // Read again, since the toolbar may have added or removed a layer.
    n = (int)sprite().layers.size();
    curSpriteLayer = std::clamp(curSpriteLayer, 0, n - 1);
    ImGui::BeginChild("##splayerlist", ImVec2(0, 0));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float fh = ImGui::GetFrameHeight();
    // Rows grow with the font but are at least 34 high: a frame height of 20 gives 32 and is
    // raised to 34, 25 gives 40. The thumbnail leaves 3 pixels free above and below.
    const float R = 1.6f * fh >= 34.0f ? 1.6f * fh : 34.0f;
    const float S = R - 6;
    const float h = std::floor(0.5f * fh);
    const int frame = std::clamp(curFrame, 0, (int)sprite().frames.size() - 1);
    for (int i = n - 1; i >= 0; --i) {
        if (i >= (int)sprite().layers.size()) continue;  // an edit in an earlier row removed it
        ImGui::PushID(i);
        const std::string key = "splayer" + std::to_string(i) + "/";
        const ImVec2 row = ImGui::GetCursorScreenPos();
        const float rowW = ImGui::GetContentRegionAvail().x;
        // Drawn before the row's widgets, so it lies beneath them.
        if (i == curSpriteLayer) dl->AddRectFilled(row, ImVec2(row.x + rowW, row.y + R), spritewin::withAlpha(ui::kAccent, 0x3C), 3.0f);
        const float by = row.y + std::floor((R - fh) / 2);
        // A copy from the start of the row. A click on the eye or lock changes the layer itself,
        // and the row shows it on the next pass.
        const nes::SpriteLayer L = sprite().layers[(size_t)i];
        ImGui::SetCursorScreenPos(ImVec2(row.x + 2, by));
        if (iconButton(L.visible ? ICON_EYE : ICON_EYE_OFF, L.visible ? "Hide layer" : "Show layer", false, true))
            layerEdit([&](nes::Sprite& t) { t.layers[(size_t)i].visible = !t.layers[(size_t)i].visible; });
        logItem(*this, key + "eye");
        ImGui::SameLine(0, 2);
        if (iconButton(L.locked ? ICON_LOCK : ICON_UNLOCK, "Lock / unlock layer", L.locked != 0, true))
            layerEdit([&](nes::Sprite& t) { t.layers[(size_t)i].locked = !t.layers[(size_t)i].locked; });
        logItem(*this, key + "lock");
        float x = ImGui::GetItemRectMax().x + 6;
        // Thumbnail of this layer's pixels on the current frame, only where the row has room.
        if (rowW >= 230.0f) {
            const nes::Sprite& sp = sprite();
            const ImVec2 t0(x, row.y + 3), t1(x + S, row.y + 3 + S);
            dl->AddRectFilled(t0, t1, IM_COL32(40, 42, 48, 255));
            // Fits the longer side into the thumbnail. Enlarging uses whole steps, so the pixels
            // are equally large: at S = 34 an 8 by 8 sprite gives 4.25, used as 4, and fills 32
            // with 1 left on each side. A sprite 64 wide has to shrink and keeps its fraction of
            // about 0.53.
            float sc = S / (float)std::max(sp.width, sp.height);
            if (sc > 1) sc = std::floor(sc);
            const ImVec2 p(t0.x + (S - sc * sp.width) * 0.5f, t0.y + (S - sc * sp.height) * 0.5f);
            const std::vector<uint8_t>& px = sp.frames[(size_t)frame].pixels[(size_t)i];
            for (int y = 0; y < sp.height; ++y)
                for (int xx = 0; xx < sp.width; ++xx) {
                    const int v = px[(size_t)y * sp.width + xx] & 3;
                    if (!v) continue;
                    const ImVec2 a(p.x + xx * sc, p.y + y * sc);
                    // The extra quarter pixel makes neighbouring squares overlap slightly, which
                    // hides seams at fractional scales.
                    dl->AddRectFilled(a, ImVec2(a.x + sc + 0.25f, a.y + sc + 0.25f),
                                      nes::masterColorU32(doc.state.palettes.get((L.palette & 3) + 4, v)));
                }
            dl->AddRect(t0, t1, IM_COL32(0, 0, 0, 180));
            x = t1.x + 6;
        }
        const float chipW = 4 * h;
        // The name gets what is left between the buttons and the palette chip, but at least 20
        // pixels, so it can still be clicked in a narrow window.
        const float nameW = std::max(20.0f, row.x + rowW - 8 - chipW - x);
        // Name, or the rename field.
        if (tileWin.renamingLayer == i + kRenameBase) {
            ImGui::SetCursorScreenPos(ImVec2(x, by));
            std::string name;
            // The text comes back in name, and the layer changes only when the field reports true.
            if (layerRenameField(*this, nameW, key + "rename", L.name, name))
                layerEdit([&](nes::Sprite& t) { t.layers[(size_t)i].name = name; });
        } else {
            ImGui::SetCursorScreenPos(ImVec2(x, row.y));
            ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0, 0.5f));
            // Hover and press colours are made invisible, so the highlight drawn behind the
            // current row is the only one.
            ImGui::PushStyleColor(ImGuiCol_HeaderHovered, ImVec4(0, 0, 0, 0));
            ImGui::PushStyleColor(ImGuiCol_HeaderActive, ImVec4(0, 0, 0, 0));
            const bool clicked = ImGui::Selectable(L.name.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick, ImVec2(nameW, R));
            ImGui::PopStyleColor(2);
            ImGui::PopStyleVar();
            logItem(*this, key + "name");
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort))
                ImGui::SetTooltip("%s\nDouble-click to rename", L.name.c_str());
            if (clicked) {
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                    tileWin.renamingLayer = i + kRenameBase;
                    // Takes at most 63 bytes plus the terminator, so a longer name is cut in the
                    // field.
                    std::snprintf(tileWin.renameBuf, 64, "%.63s", L.name.c_str());
                    tileWin.renameFocus = true;
                } else if (i != curSpriteLayer) {
                    // Must come before the switch: floating pixels have to land in the layer they
                    // were lifted from, not in the one just clicked.
                    commitFloating(currentGrid());
                    curSpriteLayer = i;
                }
            }
        }
        // Palette chip, and its popup.
        const ImVec2 chip(row.x + rowW - 4 - chipW, row.y + std::floor((R - h) / 2));
        ImGui::SetCursorScreenPos(chip);
        // The button only takes the click; the visible chip is painted over it afterwards.
        if (ImGui::InvisibleButton("##pal", ImVec2(chipW, h))) ImGui::OpenPopup("##palpick");
        logItem(*this, key + "pal");
        paletteChip(dl, doc.state.palettes, L.palette, chip, h);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip("Sprite palette %d. Click to change.", L.palette & 3);
        if (ImGui::BeginPopup("##palpick")) {
            const float q = std::floor(0.42f * ImGui::GetTextLineHeight());
            for (int p = 0; p < 4; ++p) {
                char label[32];
                // The leading spaces leave room for the colour strip, which is drawn over the
                // entry once its position is known.
                std::snprintf(label, sizeof label, "        Palette %d", p);
                const ImVec2 top = ImGui::GetCursorScreenPos();
                if (ImGui::Selectable(label, (sprite().layers[(size_t)i].palette & 3) == p))
                    layerEdit([&](nes::Sprite& t) { t.layers[(size_t)i].palette = (uint8_t)p; });
                logItem(*this, "palette" + std::to_string(p));
                // The popup is a window of its own, so the strip needs its draw list and not the
                // one of the layer list.
                paletteChip(ImGui::GetWindowDrawList(), doc.state.palettes, p, ImVec2(top.x, top.y + 2), q);
            }
            ImGui::Separator();
            bool behind = sprite().layers[(size_t)i].behindBg != 0;
            // Sets the layer's flag only. Hand-placed pieces carry their own copy and are not
            // changed by it.
            if (ImGui::Checkbox("Behind the background (priority)", &behind))
                layerEdit([&](nes::Sprite& t) { t.layers[(size_t)i].behindBg = behind ? 1 : 0; });
            ui::hoverTip("Sets the attribute's priority bit: these sprites show only where the background is color 0.");
            if (ImGui::Selectable("Use this palette on all layers")) {
                // Read before the edit starts to overwrite the layers. Only the palette is passed
                // on; each layer keeps its priority.
                const uint8_t pal = sprite().layers[(size_t)i].palette;
                layerEdit([&](nes::Sprite& t) {
                    for (nes::SpriteLayer& o : t.layers) o.palette = pal;
                });
            }
            logItem(*this, "allLayers");
            ImGui::EndPopup();
        }
        // The next row starts at a fixed distance, however tall the widgets in this one were. The
        // empty item makes ImGui count the moved cursor in the content size, so the list can
        // scroll to its end.
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + R + 2));
        ImGui::Dummy(ImVec2(0, 0));
        ImGui::PopID();
    }
    // A rename of a layer that went away (deleted, undone) ends.
    if (tileWin.renamingLayer >= kRenameBase + (int)sprite().layers.size()) tileWin.renamingLayer = -1;
    ImGui::Spacing();
    ui::textDisabledWrapped(
        "Each layer uses one sprite palette (3 colors + transparent). Stack layers with different palettes for more "
        "colors; each becomes its own set of hardware sprites.");
    // Called before EndChild, so the markers scroll together with the layers.
    drawSpriteMarkers();
    ImGui::EndChild();
}
