// Cell selections on the Nametable: the Editor's side of nes/ntsel.h. The model decides what a
// press, a gesture, a drag, a commit or a paste does to the selection and the document; this binds
// it to the editor's options, the mouse, the status line, the float's texture and the Tile Editor.
#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "app/editor.h"
#include "ui/theme.h"

nes::NtSelOptions Editor::ntSelOptions() const {
    nes::NtSelOptions o;
    o.movePalettesToo = ntWin.movePalettesToo;
    o.moveBy16 = ntMoveBy16;
    o.fillTile = ntWin.ntFillTile;
    return o;
}

bool Editor::ntSelKeysActive() const {
    if (!nametableHasKeys() || ntPaintMode != 0) return false;
    // While a nametable layer is edited only a float takes the keys.
    const nes::NtSel& sel = ntWin.ntSel;
    if (sel.floating) return true;
    if (ntLayerEditing()) return false;
    if (!isSelectTool(tool)) return false;
    return sel.has() || !ntWin.ntClipboard.empty();
}

// ---- Keyboard and menu actions.

void Editor::ntSelLift(bool copy) { nes::ntSelLift(ntWin.ntSel, doc.state, copy); }
void Editor::ntSelCommit() { nes::ntSelCommit(ntWin.ntSel, doc, ntSelOptions()); }
void Editor::ntSelCancel() { nes::ntSelCancel(ntWin.ntSel); }
void Editor::ntSelDelete() { nes::ntSelDelete(ntWin.ntSel, doc, ntSelOptions()); }
void Editor::ntSelNudge(int dx, int dy) { nes::ntSelNudge(ntWin.ntSel, doc.state, ntSelOptions(), dx, dy); }
void Editor::ntSelClear() { nes::ntSelClear(ntWin.ntSel, doc, ntSelOptions()); }
void Editor::ntSelAll() { nes::ntSelAll(ntWin.ntSel, doc, ntSelOptions()); }
void Editor::ntSelCopy() { setStatus(nes::ntSelCopy(ntWin.ntSel, doc.state, ntWin.ntClipboard)); }

void Editor::ntSelPaste() {
    const std::string status = nes::ntSelPaste(ntWin.ntSel, doc, ntSelOptions(), ntWin.ntClipboard);
    if (!status.empty()) setStatus(status);
}

void Editor::ntSelToTileEditor() {
    ntSelCommit();
    int x0, y0, x1, y1;
    if (!nes::ntSelBounds(ntWin.ntSel, x0, y0, x1, y1)) {
        setStatus("Select an area of the nametable first.");
        return;
    }
    const int w = x1 - x0 + 1, h = y1 - y0 + 1;
    if (!ntWin.editSourceLinked) ntWin.editSourceBefore = editFromNametable;
    ntWin.editSourceLinked = true;
    editFromNametable = 1;
    ntAreaX = x0;
    ntAreaY = y0;
    ntAreaW = std::min(w, 16);
    ntAreaH = std::min(h, 16);
    showTileEditor = true;
    if (ImGui::GetCurrentContext()) ImGui::SetWindowFocus("###TileEditor");
    setStatus(nes::ntSelTileEditorStatus(w, h));
}

// ---- The float's picture: rendered again only when what it shows changed.

void Editor::ntSelRenderFloat() {
    const nes::NtSel& sel = ntWin.ntSel;
    PictureKey key;
    key.mix(sel.generation);
    key.mix(sel.copying);
    key.mix(ntWin.movePalettesToo);
    key.mix((uint64_t)(uint32_t)doc.revision);
    key.mix((uint64_t)(uint32_t)sel.offsetX);
    key.mix((uint64_t)(uint32_t)sel.offsetY);
    key.mix(paletteHash());
    if (key.value == ntWin.floatKey) return;
    ntWin.floatKey = key.value;
    nes::ntSelFloatPicture(sel, doc.state, ntSelOptions(), ntWin.floatPixels);
    ntWin.floatTexture.upload(256, 240, ntWin.floatPixels.data());
}

// ---- One frame of the select tools on the canvas.

void Editor::ntSelectionFrame(ImDrawList* dl, ImVec2 origin, float cellSize, int cellX, int cellY, bool inside,
                              bool hover, bool pressed, bool active, bool released) {
    nes::NtSel& sel = ntWin.ntSel;
    const nes::NtSelOptions opt = ntSelOptions();
    if (sel.mask.size() != 960) sel.mask.assign(960, 0);
    const ImGuiIO& io = ImGui::GetIO();
    const float px = std::clamp((io.MousePos.x - origin.x) / cellSize, 0.0f, 32.0f);
    const float py = std::clamp((io.MousePos.y - origin.y) / cellSize, 0.0f, 30.0f);
    const int cx = std::clamp(cellX, 0, 31), cy = std::clamp(cellY, 0, 29);
    const bool leftUp = !ImGui::IsMouseDown(ImGuiMouseButton_Left);

    // Click: grab the selection, or start a gesture (the Magic Wand ends it at once).
    if (pressed && inside && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
        nes::ntSelPress(sel, doc, opt, tool, cellX, cellY, px, py, io.KeyShift, io.KeyCtrl, io.KeyAlt);
    nes::ntSelGestureFrame(sel, tool, cx, cy, px, py, active, released || leftUp, ntWin.gestureCells);
    const bool showGesture = sel.selecting;
    nes::ntSelDragFrame(sel, opt, doc.state.mmc5 != 0, cellX, cellY, active, released || leftUp);

    // The float over the whole screen.
    if (sel.floating) {
        ntSelRenderFloat();
        addPixelImage(dl, ntWin.floatTexture.id, origin, ImVec2(origin.x + 32 * cellSize, origin.y + 30 * cellSize), false,
                      IM_COL32_WHITE);
    }

    // Marching outline of the shown cells: the gesture's alone while it lasts, else the mask where
    // the float shows it.
    auto shown = [&](int x, int y) {
        if (x < 0 || x >= 32 || y < 0 || y >= 30) return false;
        return showGesture ? ntWin.gestureCells[y * 32 + x] != 0 : sel.inside(x, y);
    };
    const ImU32 bright = ((int)std::floor(ImGui::GetTime() * 4) % 2 == 0) ? (ImU32)ui::kAccent : IM_COL32_WHITE;
    for (int pass = 0; pass < 2; ++pass) {
        const ImU32 col = pass == 0 ? IM_COL32(0, 0, 0, 220) : bright;
        const float thick = pass == 0 ? 3.0f : 1.0f;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 32; ++x) {
                if (!shown(x, y)) continue;
                const float x0 = std::floor(origin.x + x * cellSize) + 0.5f, y0 = std::floor(origin.y + y * cellSize) + 0.5f;
                const float x1 = x0 + cellSize - 1, y1 = y0 + cellSize - 1;
                if (!shown(x - 1, y)) dl->AddLine(ImVec2(x0, y0), ImVec2(x0, y1), col, thick);
                if (!shown(x + 1, y)) dl->AddLine(ImVec2(x1, y0), ImVec2(x1, y1), col, thick);
                if (!shown(x, y - 1)) dl->AddLine(ImVec2(x0, y0), ImVec2(x1, y0), col, thick);
                if (!shown(x, y + 1)) dl->AddLine(ImVec2(x0, y1), ImVec2(x1, y1), col, thick);
            }
    }
    if (sel.selecting && tool == ToolSelLasso && sel.lassoPoints.size() >= 2) {
        for (size_t i = 1; i < sel.lassoPoints.size(); ++i) {
            const auto& a = sel.lassoPoints[i - 1];
            const auto& b = sel.lassoPoints[i];
            dl->AddLine(ImVec2(origin.x + a[0] * cellSize, origin.y + a[1] * cellSize),
                        ImVec2(origin.x + b[0] * cellSize, origin.y + b[1] * cellSize), ui::kAccent, 1.5f);
        }
    }

    if (inside && hover) {
        if (!io.KeyShift && !io.KeyCtrl && sel.inside(cellX, cellY)) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        statusInfo = nes::ntSelStatusInfo(sel, cellX, cellY);
    }
}
