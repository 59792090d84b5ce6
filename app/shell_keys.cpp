// Shortcut dispatch: once per frame, after the panels, the key chords of the frame become
// operations. Which key belongs to which action lives in the shortcut table (ui/shortcuts); this
// decides what an action means now, from which view holds the keyboard. Escape first closes the
// innermost menu or popup; with none open it runs the cancel chain, which peels exactly one pending
// step per press. Keys of actions not built yet say so on the status line.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/dialogs.h"
#include "app/editor.h"
#include "ui/shortcuts.h"

bool Editor::shortcutsBlocked() const {
    // Typing into a field, a dialog in front or any popup open: keys belong to them. The flag is
    // the last frame's; a field this frame's panels made active (a click, a drag field turned
    // into text entry) asks for the keys for the next one, and has them from now on.
    if (ImGui::GetIO().WantTextInput || ImGui::GetCurrentContext()->WantTextInputNextFrame == 1) return true;
    // Text typed onto a canvas or the nametable takes every key, a shortcut's too.
    if (ntTextActive || canvasTextActive || ntPixelText.active || textUi.textOwnsKeys) return true;
    if (dialogs::busy()) return true;
    if (ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel)) return true;
    return false;
}

bool Editor::nametableHasKeys() const {
    if (focusedView != 2) return false;
    // The view focused last stays focused for the tools while another panel is used; its keys
    // don't. The Nametable Layers window edits the same items, so it counts as the Nametable's.
    const ImGuiWindow* keys = ImGui::GetCurrentContext()->NavWindow;
    if (!keys || !dock.isPanel(keys->RootWindow)) return true;
    keys = keys->RootWindow;
    return keys == ImGui::FindWindowByName("###Nametable") || keys == ImGui::FindWindowByName("###NtLayers");
}

bool Editor::keysInOwnPanel() const {
    const ImGuiWindow* keys = ImGui::GetCurrentContext()->NavWindow;
    if (!keys || !dock.isPanel(keys->RootWindow)) return false;
    const char* name = keys->RootWindow->Name;
    const char* id = std::strstr(name, "###");
    if (!id) return true;
    id += 3;
    static const char* const kCanvasPanels[] = {"TileEditor", "Sprite", "Nametable", "NtLayers", "Toolbar", "Tileset",
                                                "Palettes",   "Timeline", "SpriteMgr", "Metatiles", "Map", "Screens"};
    for (const char* panel : kCanvasPanels)
        if (std::strcmp(id, panel) == 0) return false;
    return std::strncmp(id, "Layers", 6) != 0;  // the Layers windows: "Layers", "Layers2"...
}

bool Editor::mouseHoldsControl() const {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    return g.ActiveId != 0 && g.ActiveIdSource == ImGuiInputSource_Mouse && ImGui::IsAnyMouseDown();
}

void Editor::moveTileOrArea(int dx, int dy) {
    if (editFromNametable == 1) {
        ntAreaX = std::clamp(ntAreaX + dx, 0, 32 - ntAreaW);
        ntAreaY = std::clamp(ntAreaY + dy, 0, 30 - ntAreaH);
        return;
    }
    const int bank = curTile / 256, t = curTile % 256;
    const int col = ((t % 16 + dx) % 16 + 16) % 16;
    const int row = ((t / 16 + dy) % 16 + 16) % 16;
    curTile = bank * 256 + row * 16 + col;
    curBank = bank;
}

void Editor::cycleTool(const char* action) {
    // A shared key steps through its group in table order: from the group's last tool, or from a
    // tool outside the group, it selects the first.
    std::vector<Tool> group;
    for (int t = 0; t < ToolCount; ++t)
        if (std::strcmp(kTools[t].action, action) == 0) group.push_back((Tool)t);
    if (group.empty()) return;
    std::stable_sort(group.begin(), group.end(),
                     [](Tool a, Tool b) { return kTools[a].presses < kTools[b].presses; });
    auto at = std::find(group.begin(), group.end(), tool);
    const Tool next = (at == group.end() || at + 1 == group.end()) ? group.front() : *(at + 1);
    selectTool(next);
}

namespace {

// Escape belongs to the innermost menu or popup before the canvas: a menu or popup on top closes
// and the key goes no further. A modal on top answers Escape itself, as its Cancel. False when no
// popup is open, so the key may go on to the cancel chain.
bool escapeToPopup() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.OpenPopupStack.Size == 0) return false;
    // A text field keeps Escape for itself (it drops the edit), and so does a native dialog.
    if (!ImGui::IsKeyPressed(ImGuiKey_Escape, false) || ImGui::GetIO().WantTextInput || dialogs::busy()) return true;
    const ImGuiWindow* top = g.OpenPopupStack.back().Window;
    if (top && !(top->Flags & ImGuiWindowFlags_Modal)) ImGui::ClosePopupToLevel(g.OpenPopupStack.Size - 1, true);
    return true;
}

}  // namespace

void Editor::handleShortcuts() {
    if (escapeToPopup() || shortcutsBlocked()) return;
    // An action's key fires it, unless the action is not built yet: then the key says so on the
    // status line and does nothing else.
    auto pressed = [this](const char* action) {
        if (!keys::pressed(action)) return false;
        std::string why;
        if (actionAvailable(action, &why)) return true;
        setStatus(why);
        return false;
    };
    // A transform handle being dragged, or any control the mouse holds, holds an undo step open and
    // may go on changing the state in place: undo and redo, and whatever else replaces the state,
    // wait for its end. Undone under a slider, the slider would write into the state brought back,
    // a state a file may hold, with no step of its own.
    const bool gestureHeld = canvas.xformHandle >= 0 || mouseHoldsControl();
    auto replacing = [&](const char* action) {
        if (!pressed(action)) return false;
        if (gestureHeld) setStatus("Let go of the mouse button first: the change under way is still being made.");
        return !gestureHeld;
    };
    // While a nametable layer is edited on the focused Nametable, the edit keys act on its items.
    const bool layerKeys = nametableHasKeys() && ntLayerEditing();
    // A selection made on another screen or layer is not this one's: the keys never reach it.
    if (layerKeys) ntlForgetOthersSelection();
    if (layerKeys) {
        const ImGuiIO& io = ImGui::GetIO();
        // The plain F key flips a terrain path's solid side; only then is it not the Fill tool's.
        if (ImGui::IsKeyPressed(ImGuiKey_F, false) && !io.KeyCtrl && !io.KeyShift && !io.KeyAlt)
            solidSideFlipped = ntlFlipSolidSide();
        if (pressed("edit.clear") || ImGui::IsKeyPressed(ImGuiKey_Backspace)) ntlDeleteSelected();
        // A layer's items have one copy: merged or not.
        if (pressed("edit.copyMerged") || pressed("edit.copy")) ntlCopy();
        if (pressed("edit.paste")) ntlPaste();
        if (pressed("edit.flipH")) ntlFlip(true);
        if (pressed("edit.flipV")) ntlFlip(false);
        if (!io.KeyCtrl && !io.KeyAlt) {
            const struct {
                ImGuiKey key;
                int dx, dy;
            } kArrows[] = {{ImGuiKey_LeftArrow, -1, 0}, {ImGuiKey_RightArrow, 1, 0}, {ImGuiKey_UpArrow, 0, -1},
                           {ImGuiKey_DownArrow, 0, 1}};
            for (const auto& a : kArrows)
                if (ImGui::IsKeyPressed(a.key, true)) ntlNudge(a.dx, a.dy);
        }
    }

    // 1-3. Files, history, import.
    if (replacing("file.new")) actionNew();
    if (replacing("file.open")) actionOpen();
    if (pressed("file.save")) actionSaveAll();
    if (replacing("edit.undo")) undo();
    if (replacing("edit.redo")) redo();
    if (pressed("file.import")) actionImportImage();
    if (pressed("file.importClip")) importFromClipboard();

    // 4. Copy and paste go to the canvas unless the Palettes window has the keys (it handles its
    // own sub-palette copy and paste).
    // Nametable cells take them while the nametable's selection keys are active.
    // The Import Image window takes them for its picture while it has the keyboard focus.
    // Typed in a panel with keys of its own, the keys that change a canvas reach none.
    const bool ownKeys = keysInOwnPanel();
    if (importFocused) {
        if (pressed("edit.copy")) importToClip();
        if (pressed("edit.paste")) importFromClipboard();
    } else if (!palettesUi.palettesFocused && !layerKeys && !ownKeys) {
        const bool merged = pressed("edit.copyMerged");
        if (merged || pressed("edit.copy")) editCopy(merged);
        if (pressed("edit.paste")) editPaste();
    }
    // 5-7.
    if (!ownKeys && pressed("edit.selectAll")) editSelectAll();
    if (!ownKeys && pressed("edit.deselect")) editDeselect();
    if (pressed("view.help")) showShortcutList = !showShortcutList;
    if (pressed("edit.checkpoint")) actionSaveCheckpoint();
    if (replacing("edit.restore") && checkpointCount() > 0) actionRestoreCheckpoint(0);

    // 8. Tools; a group's key cycles through the group.
    for (const char* action : {"tool.pencil", "tool.spray"})
        if (pressed(action)) cycleTool(action);
    if (pressed("tool.fill") && !solidSideFlipped) cycleTool("tool.fill");
    solidSideFlipped = false;
    for (const char* action : {"tool.picker", "tool.gradient", "tool.blur", "tool.smudge", "tool.line", "tool.rect",
                               "tool.ellipse"})
        if (pressed(action)) cycleTool(action);

    // 9. Colours; the swap also turns a multi-colour ramp around.
    if (pressed("color.swap")) {
        std::swap(primaryColor, secondaryColor);
        const bool wasFlipped = canvas.gradRampFlip;
        canvas.gradRampFlip = !wasFlipped;
        const bool gradientTool = tool == ToolGradient || tool == ToolGradRect || tool == ToolGradEllipse;
        if ((canvas.gradRamp == 3 || canvas.gradRamp == 4) && gradientTool)
            setStatus(std::to_string(canvas.gradRamp) +
                      (wasFlipped ? "-color ramp: dark to light." : "-color ramp: light to dark."));
    }
    // 10-12.
    if (pressed("tool.contour")) cycleTool("tool.contour");
    if (pressed("tool.select")) cycleTool("tool.select");
    if (pressed("view.toolbarToMouse") && ImGui::IsMousePosValid()) {
        showDrawingToolbar = true;
        drawToolsPos = ImGui::GetIO().MousePos;
    }
    if (pressed("tool.text")) cycleTool("tool.text");
    // 13-14. Placing and cancelling.
    if (!ownKeys && pressed("edit.apply")) {
        if (ntSelKeysActive()) ntSelCommit();
        else commitFloating(currentGrid());
    }
    if (pressed("edit.cancel")) cancelStep(currentGrid());
    // 15-16.
    if (pressed("brush.bigger")) changeBrushSize(1);
    if (pressed("brush.smaller")) changeBrushSize(-1);
    if (pressed("view.grid")) showTileGrid = !showTileGrid;
    // 17-19. The reference picture of the view under the mouse; the build refuses itself while one
    // runs.
    if (pressed("game.run")) gameBuild(true);
    if (pressed("nt.selToTileEditor") && ntWin.ntSel.has()) ntSelToTileEditor();
    if (pressed("view.refImage") && hoverView >= 0) refToggle(hoverView);
    // 20. Sprite frames.
    if (curSprite()) {
        if (pressed("sprite.prevFrame")) spriteFrameStep(-1);
        if (pressed("sprite.nextFrame")) spriteFrameStep(1);
        if (pressed("sprite.play")) {
            playing = !playing;
            playTime = 0;
        }
    }
    // 21. Tile Editor size: 1x1, 2x2, 3x3, 4x4 and round again; anything else back to 1x1.
    if (pressed("view.editSize")) {
        editFromNametable = 0;
        if (editTilesW == editTilesH && editTilesW >= 1 && editTilesW <= 3) editTilesW = editTilesH = editTilesW + 1;
        else editTilesW = editTilesH = 1;
    }
    // 22-24.
    if (pressed("view.ntMode")) ntPaintMode = ntPaintMode == 0 ? 1 : 0;
    static const char* const kColorKeys[4] = {"color.1", "color.2", "color.3", "color.4"};
    for (int i = 0; i < 4; ++i)
        if (pressed(kColorKeys[i])) primaryColor = i;
    if (pressed("pal.prev")) subPalette = (subPalette + 7) % 8;
    if (pressed("pal.next")) subPalette = (subPalette + 1) % 8;
    // 25. Canvas transforms and the current tile.
    if (!layerKeys && !ownKeys && pressed("edit.flipH")) canvasFlip(true);
    if (!layerKeys && !ownKeys && pressed("edit.flipV")) canvasFlip(false);
    if (!ownKeys && pressed("edit.rotate")) canvasRotate();
    if (!layerKeys && !ownKeys && pressed("edit.clear")) editClear();
    // The arrows nudge floating or selected cells, else step the current tile.
    const struct {
        const char* action;
        int dx, dy;
    } kSteps[] = {{"tile.left", -1, 0}, {"tile.right", 1, 0}, {"tile.up", 0, -1}, {"tile.down", 0, 1}};
    for (const auto& step : kSteps) {
        if (layerKeys || ownKeys || !pressed(step.action)) continue;
        if (ntSelKeysActive()) ntSelNudge(step.dx, step.dy);
        else moveTileOrArea(step.dx, step.dy);
    }
    // 26. Tile steps run through all banks and wrap at both ends.
    const int n = std::max(1, doc.state.chr.banks) * 256;
    if (pressed("tile.prev")) {
        curTile = (curTile + n - 1) % n;
        curBank = curTile / 256;
    }
    if (pressed("tile.next")) {
        curTile = (curTile + 1) % n;
        curBank = curTile / 256;
    }
}

void Editor::editCopy(bool merged) {
    if (ntSelKeysActive()) ntSelCopy();
    else canvasCopy(merged);
}
void Editor::editPaste() {
    if (ntSelKeysActive()) ntSelPaste();
    else canvasPaste();
}
void Editor::editClear() {
    if (ntSelKeysActive()) ntSelDelete();
    else canvasClear();
}
void Editor::editSelectAll() {
    // Select All reaches the cells with a select tool even before anything is selected.
    if (nametableHasKeys() && ntPaintMode == 0 && isSelectTool(tool)) ntSelAll();
    else canvasSelectAll();
}
void Editor::editDeselect() {
    if (ntSelKeysActive()) ntSelClear();
    else canvasDeselect();
}

void Editor::cancelStep(const EditGrid& g) {
    if (canvas.curveStage != 0 || canvas.xformHandle >= 0) {
        // The curve waiting for its bend, or a transform handle in the hand.
        cancelTool();
        setStatus("Cancelled.");
    } else if (floating.active) {
        // Lifted pixels go back where they came from, pasted ones are dropped.
        cancelFloating(g);
        setStatus("Cancelled the paste / move.");
    } else if (ntLayerEditing() && ntlCancel()) {
        // The layer canvas cancelled its own step.
    } else if (ntSelKeysActive()) {
        // Floating cells go back where they were; otherwise the cell selection goes.
        if (ntWin.ntSel.floating) {
            ntSelCancel();
            setStatus("Cancelled the move.");
        } else {
            ntSelClear();
            setStatus("Deselected.");
        }
    } else if (terrainSlot != -1 && showTerrains) {
        terrainSlot = -1;
        setStatus("Terrain slot deselected: Tileset clicks don't fill slots now.");
    } else if (canvas.hasSelection) {
        clearSelection();
        setStatus("Deselected.");
    } else if (chrAnimPick != 0) {
        chrAnimPick = 0;
        setStatus("Stopped picking for the CHR animation.");
    } else if (metatileStamp || metatileCapture || propPaint || terrainPaint) {
        metatileStamp = metatileCapture = propPaint = terrainPaint = false;
        setStatus("Back to normal painting.");
    }
    // Nothing pending: the status line stays as it was.
}
