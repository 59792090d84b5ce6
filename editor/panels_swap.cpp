// The Swap Colors dialog and the swap it runs over the Tile Editor's tiles, a whole bank or a
// sprite.
//
// Sections:
//   [Swap]     the swap over each scope, as a canvas operation
//   [Dialog]   drawSwapColors
#include <imgui.h>

#include <algorithm>
#include <cstdio>

#include "app/editor.h"
#include "app/swap_state.h"
#include "nes/colorswap.h"
#include "nes/document.h"
#include "nes/palette.h"
#include "ui/icons.h"
#include "ui/theme.h"
#include "ui/tooltip.h"

// =============================================================================================
// [Swap]

namespace canvas {

namespace {

// Exchanges two colour indexes in pixels and, on request, in a palette too, so the art can keep
// its look while using the other index. drawSwapColors collects the choices in a modal popup and
// passes them as a SwapRequest to swapColors, which takes one of three routes: a whole sprite, a
// whole bank, or what the canvas edits. The whole routes open an undo step themselves, while the
// canvas route leaves the answer in cs.editOpened. The palette comes last because it reads that
// flag to decide whether it needs a step of its own.
const nes::Sprite* currentSprite(const CanvasCtx& c) {
    const auto& sprites = c.doc.state.sprites;
    return c.curSpriteIndex >= 0 && c.curSpriteIndex < (int)sprites.size() ? &sprites[c.curSpriteIndex] : nullptr;
}

// What the canvas edits: the floating pixels when something floats (they are not document data
// yet), else the selected pixels of the active layer, or all of them without a selection.
int swapOnCanvas(CanvasCtx& c, int a, int b) {
    // Cleared first even when painting is refused, so the palette step still gets its own step.
    c.cs.editOpened = false;
    const EditGrid g = buildGrid(c);
    if (!canPaint(c)) return 0;
    c.doc.editContext = "Swap colors";
    // Floating pixels are changed straight in their buffer, so editOpened stays false here.
    // renderFloating has to follow, as the swap itself only touches the raw values.
    if (c.floating.active) {
        const int n = nes::swapColorValues(c.floating.pixels.data(), c.floating.pixels.size(), a, b);
        renderFloating(c.floating);
        return n;
    }
    int n = 0;
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x) {
            if (c.cs.hasSelection && !selAt(c, x, y)) continue;
            const int v = pxLayer(c, g, x, y);
            if (v != a && v != b) continue;
            // Both directions are decided from one read of the pixel. With a = 1 and b = 3, a 1
            // becomes 3 and a 3 becomes 1 in the same pass; replacing in two passes would turn the
            // fresh 3s back and merge the colours. Only writes that pxSet accepts are counted.
            if (pxSet(c, g, x, y, (uint8_t)(v == a ? b : a), false)) ++n;
        }
    return n;
}

}  // namespace

// Needs the sprite canvas and a valid sprite index; with a stale index the dialog falls back to
// its bank wording.
bool swapSpriteMode(const CanvasCtx& c) { return c.activeCanvas == kCanvasSprite && currentSprite(c); }

// In sprite mode the active layer decides, not the argument: its low two palette bits plus 4 give
// a sprite palette, so layer palette 2 returns 6. Otherwise the argument is returned, held to
// 0..7.
int swapSubPalette(const CanvasCtx& c, int subPalette) {
    const nes::Sprite* sp = swapSpriteMode(c) ? currentSprite(c) : nullptr;
    if (!sp || sp->layers.empty()) return std::clamp(subPalette, 0, 7);
    const int layer = std::clamp(c.curSpriteLayer, 0, (int)sp->layers.size() - 1);
    return (sp->layers[layer].palette & 3) + 4;
}

// Without r.whole the request goes to the canvas in either mode, and spriteMode, bank and the
// sprite index play no part.
SwapResult swapColors(CanvasCtx& c, const SwapRequest& r) {
    SwapResult out;
    nes::DocState& s = c.doc.state;
    if (r.whole && r.spriteMode && c.curSpriteIndex >= 0 && c.curSpriteIndex < (int)s.sprites.size()) {
        c.doc.editContext = "Swap colors";
        // Opened before the pixels change, so that the step can hold the state from before the
        // swap.
        c.doc.beginEdit(nes::EditSprite);
        out.pixels = nes::swapColorsInSprite(c.doc.state.sprites[c.curSpriteIndex], r.a, r.b);
    } else if (r.whole) {
        c.doc.editContext = "Swap colors";
        c.doc.beginEdit(nes::EditTiles);
        out.pixels = nes::swapColorsInBank(c.doc.state.chr, r.bank, r.a, r.b);
    } else {
        out.pixels = swapOnCanvas(c, r.a, r.b);
    }
    // A pair refused here still has its pixels swapped; only the palette stays as it was.
    if (r.palette && nes::paletteSwappable(r.a, r.b)) {
        // Only the canvas path can reach here without a step: no pixel changed, or they floated.
        if (!r.whole && !c.cs.editOpened) {
            c.doc.beginEdit(nes::EditPalette);
            c.cs.editOpened = true;
        }
        out.paletteChanged = nes::swapPaletteEntries(c.doc.state.palettes, r.subPalette, r.a, r.b);
        // The step may have been opened for the pixels, which marks only the tiles or sprites.
        if (out.paletteChanged) c.doc.liveColoursChanged();
    }
    // Raised on every route, even when no pixel matched or the pixels were floating.
    ++c.doc.revision;
    if (c.setStatus) c.setStatus(swapStatus(r.a, r.b, out.pixels, out.paletteChanged));
    return out;
}

// For 1, 3, 12 and true this gives "Swapped colors 1 and 3 (12 pixels), palette too."
std::string swapStatus(int a, int b, int pixels, bool paletteToo) {
    return "Swapped colors " + std::to_string(a) + " and " + std::to_string(b) + " (" + std::to_string(pixels) +
           " pixels)" + (paletteToo ? ", palette too." : ".");
}

}  // namespace canvas

// =============================================================================================
// [Dialog]

namespace {

// A label and four squares, one per colour index of sub-palette `sub`; a click picks one.
void swatchRow(const char* label, int& value, const nes::Palettes& palettes, int sub) {
    // Both rows use the same button name and the same indexes 0..3, so the label keeps their ImGui
    // IDs apart.
    ImGui::PushID(label);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(label);
    const float side = ImGui::GetFrameHeight();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (int i = 0; i < 4; ++i) {
        ImGui::SameLine();
        ImGui::PushID(i);
        // Read before the button is placed, because the button moves the cursor on.
        const ImVec2 p = ImGui::GetCursorScreenPos();
        if (ImGui::InvisibleButton("##sw", ImVec2(side, side))) value = i;
        const ImVec2 q(p.x + side, p.y + side);
        dl->AddRectFilled(p, q, nes::masterColorU32(palettes.get(sub, i)), 3.0f);
        if (value == i) dl->AddRect(p, q, ui::kAccent, 3.0f, 0, 2.5f);
        else dl->AddRect(p, q, IM_COL32(0, 0, 0, 0xC8), 3.0f, 0, 1.0f);
        const char digit[2] = {(char)('0' + i), 0};
        // A black copy one pixel down and right, under the white one, keeps the digit readable on
        // light and dark colours.
        dl->AddText(ImVec2(p.x + 3, p.y + 1), IM_COL32(0, 0, 0, 255), digit);
        dl->AddText(ImVec2(p.x + 2, p.y), IM_COL32(255, 255, 255, 255), digit);
        ImGui::PopID();
    }
    ImGui::PopID();
}

}  // namespace

void Editor::drawSwapColors() {
    SwapColorsState& sw = swapColors;
    if (showSwapColors) {
        // ImGui takes the ID from the part starting at ###, so it must be the same here and in
        // BeginPopupModal. The flag is a one-time request and is cleared once the popup is opened.
        ImGui::OpenPopup("Swap Colors###swapcols");
        showSwapColors = false;
    }
    if (!ImGui::BeginPopupModal("Swap Colors###swapcols", nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    CanvasCtx c = canvasCtx();
    const bool spriteMode = canvas::swapSpriteMode(c);
    const int sub = canvas::swapSubPalette(c, subPalette);
    // The state outlives the popup, so it is brought into range before the widgets and the request
    // use it.
    if (sw.scope != 0 && sw.scope != 1) sw.scope = 0;
    sw.colorA = std::clamp(sw.colorA, 0, 3);
    sw.colorB = std::clamp(sw.colorB, 0, 3);

    swatchRow("Swap color", sw.colorA, doc.state.palettes, sub);
    swatchRow("with      ", sw.colorB, doc.state.palettes, sub);

    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("In");
    char bank[48];
    std::snprintf(bank, sizeof bank, "The whole bank %d", curBank);
    ImGui::RadioButton(spriteMode ? "The selection / this frame and layer" : "The selection / the Tile Editor tiles",
                       &sw.scope, 0);
    logItem(*this, "scope0");
    ImGui::RadioButton(spriteMode ? "The whole sprite (every frame and layer)" : bank, &sw.scope, 1);
    logItem(*this, "scope1");

    ImGui::Checkbox("Also swap them in the palette (keeps the look)", &sw.palette);
    logItem(*this, "palette");
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip(
            "Swaps the two colors in %s %d, so the art looks the same but uses the other index.\n"
            "Color 0 is the shared background color, so it can't be swapped in a palette.",
            sub < 4 ? "background palette" : "sprite palette", sub);
    // Only a warning: Swap stays enabled, since the pixels can still trade with color 0.
    if (sw.palette && (sw.colorA == 0 || sw.colorB == 0))
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::kWarning), "Color 0 is shared: the palette won't be changed.");

    const float width = 6 * ImGui::GetFontSize();
    // Swapping a colour with itself does nothing, and a disabled button never reports a click, so
    // no request is sent for it.
    ImGui::BeginDisabled(sw.colorA == sw.colorB);
    const bool swap = ImGui::Button("Swap", ImVec2(width, 0));
    logItem(*this, "Swap");
    ImGui::EndDisabled();
    ImGui::SameLine();
    // The button stands first in the condition, so it is drawn even on the frame Escape is
    // pressed.
    const bool cancel = ImGui::Button("Cancel", ImVec2(width, 0)) || ImGui::IsKeyPressed(ImGuiKey_Escape, false);
    if (swap) {
        SwapRequest r;
        r.a = sw.colorA;
        r.b = sw.colorB;
        r.whole = sw.scope == 1;
        r.spriteMode = spriteMode;
        r.bank = curBank;
        r.subPalette = sub;
        r.palette = sw.palette;
        canvas::swapColors(c, r);
    }
    if (swap || cancel) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}
