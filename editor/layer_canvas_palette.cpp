// The palette side of a Bake layer on the canvas: the palette brush paints background palettes
// into the layer's own per-cell list (the bake applies them; the right button erases), and a
// right-click on a clashing 16 x 16 area opens a menu that settles that area alone. The clash list
// is cached against the document revision and shared with the Nametable Layers window.
#include <imgui.h>

#include <algorithm>

#include "editor/layer_canvas_internal.h"
#include "nes/layer_cache.h"
#include "nes/layer_clash.h"
#include "nes/palette.h"
#include "ui/theme.h"

namespace layercanvas {

namespace {

// The cells one dab covers: the 16 x 16 area under the mouse, or its 8 x 8 cell in MMC5 mode.
std::vector<int> dabCells(const Editor& e, const Frame& f) {
    if (e.doc.state.mmc5) return {(f.iy / 8) * 32 + f.ix / 8};
    const int cx = f.ix / 16 * 2, cy = f.iy / 16 * 2;
    return {cy * 32 + cx, cy * 32 + cx + 1, (cy + 1) * 32 + cx, (cy + 1) * 32 + cx + 1};
}

}  // namespace

void openClashMenu(Editor& e, const Frame& f) {
    if (!f.bake || !f.onScreen) return;
    const int area = (f.iy / 16) * 16 + f.ix / 16;
    for (const nes::LayerClash& c : e.ntlWin.ntlClashes)
        if (c.area == area) {
            e.ntlCanvas.ntlClashArea = area;
            ImGui::OpenPopup("##ntlclash");
            return;
        }
}

void paletteBrushPress(Editor& e, const Frame& f) {
    if (f.right && !f.shift) openClashMenu(e, f);
    e.ntlCanvas.ntlPaintErase = f.right;
    e.ntlCanvas.ntlPaintStroke = f.onScreen;
}

void paletteBrushFrame(Editor& e, const Frame& f) {
    LayerCanvasState& c = e.ntlCanvas;
    if (!c.ntlPaintStroke || !f.held || !f.onScreen) return;
    const int value = c.ntlPaintErase ? -1 : (e.ntlWin.ntlPaintPalette & 3);
    const std::vector<int> cells = dabCells(e, f);
    const nes::NtLayerContent* live = liveContent(e, f.layer);
    bool differs = false;
    for (int i : cells) {
        const int now = live && live->paintedPalettes.size() == 960 ? live->paintedPalettes[(size_t)i] : -1;
        differs |= now != value;
    }
    if (!differs) return;
    openGestureStep(e, f);
    std::vector<int8_t>& painted = editContent(e, f.layer).paintedPalettes;
    if (painted.size() != 960) painted.assign(960, -1);
    for (int i : cells) painted[(size_t)i] = (int8_t)value;
    // A list with nothing painted is no list: the layer has no painted palettes at all.
    if (std::none_of(painted.begin(), painted.end(), [](int8_t v) { return v >= 0; })) painted.clear();
    e.ntLayerEdited(f.layer);
}

void clashMenu(Editor& e, const Frame& f) {
    if (!ImGui::BeginPopup("##ntlclash")) return;
    ImGui::TextDisabled("Palette clash in this 16\xC3\x97"
                        "16 area");
    int choice = -2;
    if (ImGui::MenuItem("The layer's palette wins")) choice = 0;
    logItem(e, "The layer's palette wins");
    if (ImGui::MenuItem("The background's palette wins")) choice = 1;
    logItem(e, "The background's palette wins");
    if (ImGui::MenuItem("Use the layer's rule")) choice = -1;
    logItem(e, "Use the layer's rule");
    if (choice != -2) {
        e.doc.editContext = "Palette clash";
        e.doc.beginEdit(nes::EditNametable);
        std::vector<int8_t>& overrides = editContent(e, f.layer).clashOverrides;
        if (overrides.empty()) overrides.assign(240, -1);
        const int area = e.ntlCanvas.ntlClashArea;
        if (area >= 0 && area < (int)overrides.size()) overrides[(size_t)area] = (int8_t)choice;
        e.ntLayerEdited(f.layer);
    }
    ImGui::EndPopup();
}

void drawClashes(Editor& e, const Frame& f) {
    for (const nes::LayerClash& c : e.ntlWin.ntlClashes) {
        const int x = c.area % 16 * 16, y = c.area / 16 * 16;
        const ImVec2 a = f.at(x, y), b = f.at(x + 16, y + 16);
        const ImU32 col = c.mixed ? 0xE63C46FFu : c.bgWins ? 0xDCFFAA5Au : 0xE628AAFFu;
        f.dl->AddRect(ImVec2(a.x + 1, a.y + 1), ImVec2(b.x - 1, b.y - 1), col, 0, 0, 2.0f);
    }
}

void drawPaintedPalettes(Editor& e, const Frame& f) {
    const nes::NtLayerContent* c = liveContent(e, f.layer);
    if (!c || c->paintedPalettes.size() != 960 || !(e.ntlWin.ntlTool == 3 || e.ntlWin.ntlShowPainted)) return;
    const nes::DocState& s = e.doc.state;
    for (int i = 0; i < 960; ++i) {
        const int p = c->paintedPalettes[(size_t)i];
        if (p < 0) continue;
        const int col = i % 32, row = i / 32;
        const ImVec2 a = f.at(col * 8, row * 8), b = f.at(col * 8 + 8, row * 8 + 8);
        f.dl->AddRectFilled(a, b, withAlpha(nes::masterColorU32(s.palettes.get(p & 3, 1)), 0x50));
        if (f.zoom >= 2 && (s.mmc5 || (col % 2 == 0 && row % 2 == 0))) {
            const char digit[2] = {(char)('0' + (p & 3)), 0};
            f.dl->AddText(ImVec2(a.x + 3, a.y + 2), 0xDC000000u, digit);
            f.dl->AddText(ImVec2(a.x + 2, a.y + 1), 0xF0FFFFFFu, digit);
        }
    }
}

void drawPaletteCursor(Editor& e, const Frame& f) {
    if (!f.onScreen) return;
    const int size = e.doc.state.mmc5 ? 8 : 16;
    const int x = f.ix / size * size, y = f.iy / size * size;
    f.dl->AddRect(f.at(x, y), f.at(x + size, y + size), ui::kHover, 0, 0, 2.0f);
}

}  // namespace layercanvas

void ntlayers::refreshClashes(Editor& e, int layer) {
    NtLayersState& w = e.ntlWin;
    const nes::DocState& s = e.doc.state;
    if (w.ntlClashRevision == e.doc.revision && w.ntlClashLayer == layer) return;
    // The same rendering the canvas shows; the bank is kept within the banks there are.
    w.ntlClashes = nes::layerPicture(e.ntlCanvas.pictures, s, e.doc.revision, s.nametable, s.bgBank, layer, s.curScreen)
                       .clashes;
    w.ntlClashRevision = e.doc.revision;
    w.ntlClashLayer = layer;
}
