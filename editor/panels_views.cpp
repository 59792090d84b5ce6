// Tileset view.
//
// Sections:
//   [Tileset]     drawTileset: toolbar, sheet, mouse, tile moves, context menu
//   [Overlays]    tilesetOverlays: tile numbers, usage shading, the marks of other windows
//   [Moves]       moveTileBlock and the hover text
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "ui/tooltip.h"
#include "app/canvas_state.h"
#include "app/editor.h"
#include "editor/flow_layout.h"
#include "editor/tileset_overlays.h"
#include "nes/palette.h"
#include "nes/tileset_marks.h"
#include "nes/tile_remap.h"
#include "ui/icons.h"
#include "ui/shortcuts.h"
#include "ui/theme.h"

// =============================================================================================
// [Tileset]

void Editor::drawTileset() {
    if (!showTileset) return;
    TilesetState& ts = tileset;
    // The window is ended on this path too: ImGui wants an End for each Begin, even when the
    // window is collapsed or hidden behind another tab.
    if (!dock.begin("Tileset", ICON_LAYERS "  Tileset", &showTileset)) {
        ImGui::End();
        return;
    }
    ImGuiIO& io = ImGui::GetIO();
    nes::DocState& st = doc.state;
    // Read once for the whole frame. The add and remove buttons below change the real count, but
    // `banks` keeps the old one, which is why it serves as the index of an added bank.
    const int banks = st.chr.banks;
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows)) activateCanvas(kCanvasTiles);

    // ---- Toolbar.
    FlowLayout flow;
    flow.next(ImGui::CalcTextSize("Bank").x);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Bank");
    // Switching banks keeps the place within the page: tile $05 of bank 1 (261) becomes 3 * 256 +
    // 5 = 773 when bank 3 is chosen.
    auto chooseBank = [&](int j) {
        curBank = j;
        curTile = j * 256 + curTile % 256;
    };
    // Up to four banks fit as buttons in the toolbar; more go into a combo box.
    if (banks <= 4) {
        for (int j = 0; j < banks; ++j) {
            char label[8], tip[64];
            std::snprintf(label, sizeof label, "%d", j);
            // A bank is 256 tiles of 16 bytes, so bank j starts at j * $1000 in CHR: bank 2 shows
            // as $02000.
            std::snprintf(tip, sizeof tip, "Bank %d ($%05X)%s", j, j * 0x1000, j == st.bgBank ? "\nUsed by the nametable" : "");
            ImGui::PushID(j);
            if (flow.textButton(label, j == curBank, tip)) chooseBank(j);
            ImGui::PopID();
        }
    } else {
        // The width comes from a fixed sample text and not from the current bank, so the items
        // after the combo stay put when the choice changes.
        const float w = ImGui::CalcTextSize("Bank 63 (BG)").x + ImGui::GetFrameHeight() + 12;
        flow.next(w);
        ImGui::SetNextItemWidth(w);
        char preview[32];
        std::snprintf(preview, sizeof preview, "Bank %d%s", curBank, curBank == st.bgBank ? " (BG)" : "");
        if (ImGui::BeginCombo("##bank", preview, ImGuiComboFlags_HeightLarge)) {
            for (int j = 0; j < banks; ++j) {
                char item[48];
                std::snprintf(item, sizeof item, "Bank %d  \xC2\xB7  $%05X%s", j, j * 0x1000, j == st.bgBank ? "   (BG)" : "");
                ImGui::PushID(j);
                if (ImGui::Selectable(item, j == curBank)) chooseBank(j);
                if (j == curBank) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
    }
    // The add button is disabled at this limit, so setBanks isn't asked for more than the mode
    // allows.
    const int maxBanks = st.mmc5 ? 256 : 64;
    flow.next(ImGui::GetFrameHeight());
    if (iconButton(ICON_PLUS,
                   st.mmc5 ? "Add a 4 KB bank (256 tiles). MMC5 mode: up to 256 banks (1 MB)."
                           : "Add a 4 KB bank (256 tiles). Up to 64 (256 KB); MMC5 mode allows 256.",
                   false, banks < maxBanks)) {
        // beginEdit has to come before the change so that undo gets the old tiles; the revision
        // goes up after it. With 4 banks, setBanks(5) adds bank 4, and the selection moves to its
        // first tile, 1024.
        doc.beginEdit(nes::EditTiles);
        st.chr.setBanks(banks + 1);
        ++doc.revision;
        curBank = banks;
        curTile = banks * 256;
        setStatus("Added bank " + std::to_string(banks) + ". CHR is now " + std::to_string((banks + 1) * 4) + " KB.");
    }
    flow.next(ImGui::GetFrameHeight());
    if (iconButton(ICON_MINUS, "Remove the last bank (undo with Ctrl+Z)", false, banks > 1)) {
        // The button needs at least two banks, so one is left in place. curBank and curTile may
        // still point into the bank just removed, hence the clampState after the change.
        doc.beginEdit(nes::EditTiles);
        st.chr.setBanks(banks - 1);
        ++doc.revision;
        clampState();
        setStatus("Removed bank " + std::to_string(banks - 1) + ". CHR is now " + std::to_string((banks - 1) * 4) + " KB.");
    }
    for (int n = 1; n <= 4; ++n) {
        char label[16], tip[160];
        std::snprintf(label, sizeof label, "%d\xC3\x97%d", n, n);
        if (n == 1)
            std::snprintf(tip, sizeof tip, "%s", "Select single tiles (S cycles).\nDrag across the tileset to select a block of any size (up to 16\xC3\x97" "16).");
        else
            std::snprintf(tip, sizeof tip, "Select %d\xC3\x97%d tile blocks (S cycles)", n, n);
        // A button lights up only for its exact square size. A dragged 3x2 block lights none, nor
        // does any size while editFromNametable is set.
        const bool on = !editFromNametable && editTilesW == n && editTilesH == n;
        if (flow.textButton(label, on, tip)) {
            editFromNametable = 0;
            editTilesW = editTilesH = n;
        }
    }
    // Shows the sizes that no button stands for: 3x2 and 5x5 get a text here, 4x4 doesn't.
    if (!editFromNametable && (editTilesW != editTilesH || editTilesW > 4)) {
        char size[32];
        std::snprintf(size, sizeof size, "%d\xC3\x97%d", editTilesW, editTilesH);
        flow.next(ImGui::CalcTextSize(size).x);
        ImGui::TextColored(ImGui::ColorConvertU32ToFloat4(ui::kAccent), "%s", size);
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_DelayShort))
            ImGui::SetTooltip("Selected block: %d tiles wide, %d tall", editTilesW, editTilesH);
    }
    flow.next(ImGui::GetFrameHeight());
    // A zoom of -1 means fit to panel; 0 to 11 are indexes into kTilesetScales.
    if (iconButton(ICON_FIT, "Fit to panel (mouse wheel zooms, middle-drag pans)", ts.tilesetZoom == -1, true)) ts.tilesetZoom = -1;
    if (flow.textButton("Usage", showUsage,
                        "Shade tiles by how often they are used (nametable, map and screens, metatiles,\nsprites, text font). "
                        "Red = has art but nothing uses it."))
        showUsage = !showUsage;
    if (flow.textButton("$00", showTileNumbers, "Tile numbers: each tile's number in hex (zoom in if they don't show)."))
        showTileNumbers = !showTileNumbers;
    {
        char info[32];
        std::snprintf(info, sizeof info, "$%02X%s", curTile % 256, curBank == st.bgBank ? " (BG bank)" : "");
        // Room is reserved for the longest text, so the flow wraps the same way whether or not the
        // background bank is shown.
        flow.next(ImGui::CalcTextSize("$00 (BG bank)").x);
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("%s", info);
    }

    // ---- Sheet area.
    if (ts.tilesetScrollPending) {
        // Zoom and scroll from last frame's wheel step take effect together. SetNextWindowScroll
        // applies to the next window begun, so it must stay directly ahead of BeginChild; applied
        // apart, the sheet would jump for a frame.
        ts.tilesetZoom = ts.tilesetScrollZoom;
        ImGui::SetNextWindowScroll(ts.tilesetScroll);
        ts.tilesetScrollPending = false;
    }
    // ImGui's own wheel scrolling is turned off because the wheel zooms here.
    ImGui::BeginChild("##tsscroll", ImVec2(0, 0), false, ImGuiWindowFlags_HorizontalScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    // The sheet is 16 tiles of 8 pixels, 128 a side. From 1x up the fit is cut to a whole scale so
    // pixels stay even: a 500 x 400 area gives 3.125, so 3. Smaller areas keep the fraction, down
    // to 0.5.
    float fit = std::min(avail.x, avail.y) / 128.0f;
    if (fit >= 1) fit = std::floor(fit);
    fit = std::max(fit, 0.5f);
    const float s = ts.tilesetZoom < 0 ? fit : (float)kTilesetScales[std::clamp(ts.tilesetZoom, 0, 11)];
    // At scale 3 the sheet is 384 screen pixels wide and a tile 24.
    const float side = 128 * s, t = 8 * s;
    // Margin that centres the sheet at a given scale, or 0 on an axis where the sheet is larger
    // than the panel and scrolls instead. The wheel code needs it for the new scale as well as the
    // current one.
    auto centring = [&](float scale) {
        return ImVec2(std::max(0.0f, std::floor((avail.x - 128 * scale) / 2)), std::max(0.0f, std::floor((avail.y - 128 * scale) / 2)));
    };
    const ImVec2 off = centring(s);
    // The cursor position already includes the scroll, so the sheet and all that is placed from it
    // move with the scrollbars.
    const ImVec2 start = ImGui::GetCursorScreenPos();
    const ImVec2 sheet(start.x + off.x, start.y + off.y);
    ts.sheetPos = sheet;
    ts.sheetTile = t;
    // The button covers the margins as well as the sheet, so a drag may leave the tiles and stay
    // captured. It takes the right button too, since property painting needs the item active under
    // a right drag.
    ImGui::InvisibleButton("##tileset", ImVec2(std::max(side, avail.x), std::max(side, avail.y)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    const bool hovered = ImGui::IsItemHovered();
    const bool regionHovered = ImGui::IsWindowHovered();

    // Wheel zoom keeps the sheet pixel under the mouse in place; it applies at the next frame.
    if (regionHovered && io.MouseWheel != 0) {
        const bool up = io.MouseWheel > 0;
        int e = ts.tilesetZoom;
        // Leaving fit mode needs a starting index. Below 2x the wheel goes straight to entry 1
        // (up) or 0 (down); otherwise it steps from the last entry that isn't larger than the fit
        // scale.
        if (ts.tilesetZoom < 0) {
            if (fit < 2) {
                e = up ? 1 : 0;
            } else {
                int base = 0;
                for (int i = 0; i < 12; ++i)
                    if (kTilesetScales[i] <= fit) base = i;
                e = std::clamp(base + (up ? 1 : -1), 0, 11);
            }
        } else {
            e = std::clamp(ts.tilesetZoom + (up ? 1 : -1), 0, 11);
        }
        // At either end of the table the index doesn't change and no scroll is queued.
        if (e != ts.tilesetZoom) {
            const ImVec2 wp = ImGui::GetWindowPos();
            const ImVec2 scroll(ImGui::GetScrollX(), ImGui::GetScrollY());
            // Sheet pixel under the mouse, found by taking off the window position, scroll and
            // margin. The clamp makes a mouse out in the margin zoom about the nearest edge.
            const ImVec2 p(std::clamp((io.MousePos.x - (wp.x - scroll.x + off.x)) / s, 0.0f, 128.0f),
                           std::clamp((io.MousePos.y - (wp.y - scroll.y + off.y)) / s, 0.0f, 128.0f));
            const float ns = (float)kTilesetScales[e];
            const ImVec2 noff = centring(ns);
            // Solves for the scroll that puts pixel p back under the mouse. With the window at 0
            // and no margins, the mouse at 100 on scale 2 is over pixel 50; at scale 4 that pixel
            // lies at 200, so the scroll becomes 100.
            ts.tilesetScroll = ImVec2(std::max(0.0f, wp.x + noff.x + p.x * ns - io.MousePos.x),
                                      std::max(0.0f, wp.y + noff.y + p.y * ns - io.MousePos.y));
            ts.tilesetScrollZoom = e;
            ts.tilesetScrollPending = true;
        }
    }
    // Middle-drag pans unless it is a tile move.
    if (regionHovered && ImGui::IsMouseDown(ImGuiMouseButton_Middle) && !io.KeyCtrl && !ts.tileMoveActive) {
        // Subtracting the mouse movement makes the sheet follow the hand. tileMoveActive is tested
        // above as well as Ctrl, so letting go of Ctrl during a tile move doesn't start a pan.
        ImGui::SetScrollX(ImGui::GetScrollX() - io.MouseDelta.x);
        ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseDelta.y);
    }

    ImDrawList* dl = ImGui::GetWindowDrawList();
    addPixelImage(dl, chrTexture.id, sheet, ImVec2(sheet.x + side, sheet.y + side), false, IM_COL32_WHITE);
    // Under 6 screen pixels a tile the grid lines would cover too much of the art.
    if (showTileGrid && t >= 6) drawGrid(dl, sheet, side, side, t, ui::kGridMinor);
    dl->AddRect(ImVec2(sheet.x - 1, sheet.y - 1), ImVec2(sheet.x + side + 1, sheet.y + side + 1), IM_COL32(0, 0, 0, 0xA0));
    // The draw list paints in call order: overlays go over the sheet and the grid, and the hover
    // and selection outlines below go over the overlays.
    tilesetOverlays(dl, sheet, t);

    // Floor before the cast matters: a cast alone rounds toward zero, so a mouse just left of the
    // sheet (-0.5) would count as column 0 and not -1.
    const int tx = (int)std::floor((io.MousePos.x - sheet.x) / t);
    const int ty = (int)std::floor((io.MousePos.y - sheet.y) / t);
    const bool onSheet = hovered && tx >= 0 && tx < 16 && ty >= 0 && ty < 16;
    // Absolute tile number, bank included. It means something only while onSheet is true, as tx
    // and ty are not clamped.
    const int pos = curBank * 256 + ty * 16 + tx;
    // While editFromNametable is set, a block on the sheet counts as a single tile, whatever the
    // edit size.
    const int blockW = editFromNametable ? 1 : editTilesW, blockH = editFromNametable ? 1 : editTilesH;
    // Outline of a block whose top-left is tile `index` of the page, cut at the page's edges.
    auto blockRect = [&](int index, float grow, ImU32 colour, float thickness) {
        const int bx = index % 16, by = index / 16;
        const float x0 = sheet.x + bx * t - grow, y0 = sheet.y + by * t - grow;
        const float x1 = sheet.x + std::min(16, bx + blockW) * t + grow, y1 = sheet.y + std::min(16, by + blockH) * t + grow;
        dl->AddRect(ImVec2(x0, y0), ImVec2(x1, y1), colour, 0, 0, thickness);
    };

    // Tile moves: Ctrl + middle drag swaps blocks, with Shift copies.
    if (onSheet && io.KeyCtrl && ImGui::IsMouseClicked(ImGuiMouseButton_Middle)) {
        ts.tileMoveActive = true;
        // Kept with its bank, so the source stays the same tile even if another bank is shown
        // before the drop.
        ts.tileMoveFrom = pos;
    }
    // Clicks made while the menu is up must not paint or choose tiles, so the branches below check
    // this.
    const bool contextOpen = ImGui::IsPopupOpen("##tilesetctx");
    // With both buttons up the stroke is over, and the next press starts a new undo step. It is
    // reset ahead of the painting branch so a new press finds it cleared.
    if (propPaint && !ImGui::IsMouseDown(ImGuiMouseButton_Left) && !ImGui::IsMouseDown(ImGuiMouseButton_Right))
        propStrokeEdited = false;
    if (ts.tileMoveActive) {
        // Shift is read again on each frame, so its state at the release decides between copy and
        // swap.
        ts.tileMoveCopy = io.KeyShift;
        blockRect(ts.tileMoveFrom % 256, 0, IM_COL32(255, 255, 255, 0xA0), 1.5f);
        if (onSheet) blockRect(ty * 16 + tx, 0, ui::kAccent, 2.0f);
        // The source block follows the mouse, in the sheet's colours, over every window.
        const float px = t > 24 ? 3.0f : (t > 2 ? s : 0.25f);
        uint32_t colours[4];
        // Swaps the palette colour's alpha byte for $D0, which makes the carried block slightly
        // see-through.
        for (int j = 0; j < 4; ++j) colours[j] = (nes::masterColorU32(st.palettes.get(tilesetPalette, j)) & 0x00FFFFFFu) | 0xD0000000u;
        const std::vector<int> src = nes::tileBlock(ts.tileMoveFrom, blockW, blockH);
        ImDrawList* fg = ImGui::GetForegroundDrawList();
        const int cols = std::clamp(blockW, 1, 16);
        for (size_t k = 0; k < src.size(); ++k) {
            // A block may reach past the end of CHR; those tiles are left out. As k still counts
            // them, the rest keep their places.
            if (src[k] >= (int)st.chr.composite.size()) continue;
            const nes::Tile& tile = st.chr.composite.get()[src[k]];
            // k runs along rows of `cols` tiles: in a block 2 wide, k = 5 is column 1 of row 2.
            // The 10 pixel offset keeps the block clear of the pointer.
            const float ox = io.MousePos.x + 10 + (k % cols) * 8 * px, oy = io.MousePos.y + 10 + (k / cols) * 8 * px;
            for (int i = 0; i < 64; ++i) {
                const ImVec2 a(ox + (i % 8) * px, oy + (i / 8) * px);
                fg->AddRectFilled(a, ImVec2(a.x + px, a.y + px), colours[tile.pixels[i] & 3]);
            }
        }
        ImGui::SetTooltip(ts.tileMoveCopy ? "Copy here" : "Swap here");
        if (ImGui::IsMouseReleased(ImGuiMouseButton_Middle)) {
            // Letting go outside the sheet cancels the move.
            if (onSheet) moveTileBlock(ts.tileMoveFrom, pos, ts.tileMoveCopy);
            ts.tileMoveActive = false;
        }
    } else if (chrAnimPick != 0 && chrAnimPick != 5) {
        // Picking for the CHR Animation window takes the clicks in place of choosing tiles.
        if (onSheet)
            chrAnimTilesetInput(pos, ImGui::IsItemClicked(ImGuiMouseButton_Left),
                                ImGui::IsItemActive() && ImGui::IsMouseDown(ImGuiMouseButton_Left),
                                ImGui::IsItemClicked(ImGuiMouseButton_Right));
    } else if (propPaint && !contextOpen && onSheet) {
        // Property painting: left sets the checked flags, right clears them, one step a stroke.
        blockRect(ty * 16 + tx, 0, ui::kHover, 1.0f);
        // Runs on each frame the button is held, so a drag paints tile after tile. The item must
        // be active, which leaves out presses that began elsewhere.
        if (ImGui::IsItemActive()) {
            if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) paintProps(pos, true);
            else if (ImGui::IsMouseDown(ImGuiMouseButton_Right)) paintProps(pos, false);
        }
        // tileProps can be shorter than the tile count; a tile past its end shows as 0.
        const int flags = pos >= 0 && pos < (int)st.chr.tileProps.size() ? st.chr.tileProps[(size_t)pos] : 0;
        ImGui::SetTooltip("$%02X: properties $%02X", tx + ty * 16, flags);
    } else if (ts.tileDragX < 0 && !contextOpen && onSheet) {
        blockRect(ty * 16 + tx, 0, ui::kHover, 1.0f);
        int count = 0;
        count = usageCount(pos);
        statusInfo = tilesetHoverInfo(tx + ty * 16, count);
        if (ImGui::IsItemClicked(ImGuiMouseButton_Left)) {
            curTile = pos;
            ts.tileDragX = tx;
            ts.tileDragY = ty;
            // The size at the press is remembered because the drag overwrites editTilesW and
            // editTilesH. blockW and blockH were taken before editFromNametable is cleared, so a
            // press that leaves that mode starts from 1x1.
            ts.tileDragW = blockW;
            ts.tileDragH = blockH;
            editFromNametable = 0;
        } else if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) {
            curTile = pos;
            // The right press picks the tile now, but the menu waits for the release.
            ts.contextOpenPending = true;
        }
    }
    // Kept outside the hover branches, so the menu still opens if the mouse left the sheet before
    // the release. It is opened in the same child window as the BeginPopup below, since popup IDs
    // depend on the window.
    if (ts.contextOpenPending && ImGui::IsMouseReleased(ImGuiMouseButton_Right)) {
        ts.contextOpenPending = false;
        ImGui::OpenPopup("##tilesetctx");
    }

    // Block drag: from the press to the release, any block up to 16 x 16 inside the page.
    if (ts.tileDragX >= 0) {
        if (ImGui::IsMouseDown(ImGuiMouseButton_Left)) {
            // Clamped to the page, so a drag past the edge selects up to the last row or column.
            const int cx = std::clamp(tx, 0, 15), cy = std::clamp(ty, 0, 15);
            // Coming back to the pressed tile restores the size from before the drag, so a plain
            // click keeps a chosen 2x2 block.
            if (cx == ts.tileDragX && cy == ts.tileDragY) {
                editTilesW = ts.tileDragW;
                editTilesH = ts.tileDragH;
                curTile = curBank * 256 + cy * 16 + cx;
            } else {
                // Both end tiles count, and the drag may go in any direction. From column 5, row 2
                // to column 2, row 4 gives 4x3 with its top left at column 2, row 2, tile $22.
                editTilesW = std::abs(cx - ts.tileDragX) + 1;
                editTilesH = std::abs(cy - ts.tileDragY) + 1;
                curTile = curBank * 256 + std::min(cy, ts.tileDragY) * 16 + std::min(cx, ts.tileDragX);
            }
        } else {
            // -1 marks that no drag is running and lets the hover branch work again.
            ts.tileDragX = ts.tileDragY = -1;
        }
    }

    // The picked block, with its size under it when larger than one tile.
    if (curTile / 256 == curBank) {
        // Worked out again in place of using blockW and blockH, because the drag above may have
        // changed the size during this frame.
        const int bw = editFromNametable ? 1 : editTilesW, bh = editFromNametable ? 1 : editTilesH;
        const int bx = curTile % 16, by = (curTile % 256) / 16;
        const ImVec2 a(sheet.x + bx * t - 1, sheet.y + by * t - 1);
        const ImVec2 b(sheet.x + std::min(16, bx + bw) * t + 1, sheet.y + std::min(16, by + bh) * t + 1);
        dl->AddRect(a, b, ui::kAccent, 0, 0, 2.0f);
        if (bw * bh > 1) {
            char size[24];
            std::snprintf(size, sizeof size, "%d\xC3\x97%d", bw, bh);
            const ImVec2 ts2 = ImGui::CalcTextSize(size);
            const ImVec2 p(b.x - 4 - ts2.x, b.y + 2);
            dl->AddRectFilled(ImVec2(p.x - 3, p.y - 1), ImVec2(p.x + ts2.x + 3, p.y + ts2.y + 1), IM_COL32(0, 0, 0, 0xBE), 3.0f);
            dl->AddText(p, ui::kAccent, size);
        }
    }

    // Context menu on the picked block.
    if (ImGui::BeginPopup("##tilesetctx")) {
        const int bw = editFromNametable ? 1 : editTilesW, bh = editFromNametable ? 1 : editTilesH;
        if (bw * bh > 1) ImGui::TextDisabled("Tile $%02X, bank %d (%d\xC3\x97%d)", curTile % 256, curTile / 256, bw, bh);
        else ImGui::TextDisabled("Tile $%02X, bank %d", curTile % 256, curTile / 256);
        ImGui::Separator();
        // The menu works on the picked block as an edit grid and runs the shared edit operations
        // on it.
        const EditGrid block = tilesetGrid(curTile, bw, bh);
        // The shortcut is only text here: ImGui's MenuItem shows it but doesn't handle the key.
        auto item = [&](const char* label, const char* action, bool enabled) {
            return ImGui::MenuItem(label, keys::label(action, false).c_str(), false, enabled);
        };
        if (item(ICON_COPY "  Copy", "edit.copy", true)) opCopy(block, false, false);
        if (item(ICON_PASTE "  Paste", "edit.paste", !canvas.clipPixels.empty())) opPaste(block, false);
        if (item(ICON_TRASH "  Clear", "edit.clear", true)) opClear(block, false);
        ImGui::Separator();
        if (item(ICON_FLIP_H "  Flip Horizontal", "edit.flipH", true)) opFlip(block, true, false);
        if (item(ICON_FLIP_V "  Flip Vertical", "edit.flipV", true)) opFlip(block, false, false);
        if (item(ICON_ROTATE "  Rotate 90\xC2\xB0", "edit.rotate", true)) opRotate(block, false);
        ImGui::Separator();
        ImGui::TextDisabled("Ctrl+middle-drag: swap   +Shift: copy");
        ImGui::EndPopup();
    }
    ImGui::EndChild();
    ImGui::End();
}

// =============================================================================================
// [Overlays]

namespace {

// Screen position of a tile's top left corner: tile $23 is column 3, row 2, so with a cell of 16
// it lies 48 right and 32 down.
ImVec2 cellMin(ImVec2 topLeft, float cell, int tile) {
    return ImVec2(topLeft.x + (tile % 16) * cell, topLeft.y + (tile / 16) * cell);
}

// An outline `inset` pixels inside a tile's cell.
void outlineCell(ImDrawList* list, ImVec2 topLeft, float cell, int tile, float inset, ImU32 colour, float thickness) {
    // Tiles outside the page are ignored, so callers can pass their lists unchecked.
    if (tile < 0 || tile > 255) return;
    const ImVec2 a = cellMin(topLeft, cell, tile);
    list->AddRect(ImVec2(a.x + inset, a.y + inset), ImVec2(a.x + cell - inset, a.y + cell - inset), colour, 0, 0, thickness);
}

// Replaces the top byte, where ImGui keeps alpha by default. `alpha` must be 0 to 255, or bits are
// lost in the shift.
ImU32 withAlpha(ImU32 colour, int alpha) { return (colour & 0x00FFFFFFu) | ((ImU32)alpha << 24); }

}  // namespace

namespace tilesetmarks {

// Outlines the tiles of a text plan, with separate colours for new and reused ones. Cells with a
// negative tile number are skipped.
void planTiles(ImDrawList* list, ImVec2 topLeft, float cell, const nes::TextTilePlan& plan) {
    for (const nes::TextTilePlan::Cell& c : plan.cells)
        if (c.tile >= 0) outlineCell(list, topLeft, cell, c.tile, 1, c.isNew ? ui::kTileNew : ui::kTileReused, 2);
}

// The hue comes from the group's index, so its tiles share a colour; the selected group gets full
// alpha and a line twice as thick.
void similarGroups(ImDrawList* list, ImVec2 topLeft, float cell, const std::vector<nes::SimilarGroup>& groups,
                   int selected) {
    for (int g = 0; g < (int)groups.size(); ++g) {
        float r = 0, gr = 0, b = 0;
        ImGui::ColorConvertHSVtoRGB(nes::similarGroupHue(g), 0.65f, 1.0f, r, gr, b);
        const bool sel = g == selected;
        const ImU32 colour = ImGui::ColorConvertFloat4ToU32(ImVec4(r, gr, b, (sel ? 0xFF : 0xBE) / 255.0f));
        for (int tile : groups[g].tiles) outlineCell(list, topLeft, cell, tile, 1, colour, sel ? 3.0f : 1.5f);
    }
}

void cleanupTiles(ImDrawList* list, ImVec2 topLeft, float cell, const nes::BankUsage& usage) {
    for (int t = 0; t < 256; ++t) {
        const nes::CleanupMark mark = nes::cleanupMark(usage, t);
        if (mark == nes::CleanupMark::Duplicate) {
            outlineCell(list, topLeft, cell, t, 1, 0xE6FFC85Au, 2);
        } else if (mark == nes::CleanupMark::Unused) {
            outlineCell(list, topLeft, cell, t, 1, withAlpha(ui::kAccent, 0xE6), 2);
            const ImVec2 a = cellMin(topLeft, cell, t);
            // The diagonal tells unused tiles from duplicates by shape as well as by colour.
            list->AddLine(ImVec2(a.x + 2, a.y + 2), ImVec2(a.x + cell - 2, a.y + cell - 2), withAlpha(ui::kAccent, 0xC8), 1.5f);
        }
    }
}

}  // namespace tilesetmarks

// Layers are drawn in call order, so later marks cover earlier ones. Each has its own switch or
// bank test, and several can show at once.
void Editor::tilesetOverlays(ImDrawList* list, ImVec2 topLeft, float cell) {
    if (showTileNumbers) drawTileNumbers(list, topLeft, cell, 16, 16, [](int c, int r) { return r * 16 + c; });
    chrAnimTilesetOverlay(list, topLeft, cell);
    if (showUsage) {
        const nes::BankUsage& bankUse = bankUsage(curBank);
        // Shades are relative to the busiest tile of this bank, so the same count can look
        // different in another bank.
        const int most = nes::maxUses(bankUse);
        const bool counts = nes::useCountFits(cell);
        for (int t = 0; t < 256; ++t) {
            const int uses = bankUse.uses[t];
            const ImVec2 a = cellMin(topLeft, cell, t);
            list->AddRectFilled(a, ImVec2(a.x + cell, a.y + cell), nes::usageShade(uses, most, bankUse.blank[t]));
            if (uses <= 0 || !counts) continue;
            const std::string n = std::to_string(uses);
            // A black copy one pixel down and to the right keeps the white number readable on
            // light art.
            list->AddText(ImVec2(a.x + 2, a.y + 1), IM_COL32(0, 0, 0, 255), n.c_str());
            list->AddText(ImVec2(a.x + 1, a.y), IM_COL32(255, 255, 255, 255), n.c_str());
        }
    }
    // The tiles pixel text over the nametable would reuse or add, while the background bank shows.
    if (ntPixelText.active && curBank == doc.state.bgBank) tilesetmarks::planTiles(list, topLeft, cell, ntPixelText.plan);
    if (propsOnTileset || propPaint) {
        const std::vector<uint8_t>& props = doc.state.chr.tileProps;
        for (int t = 0; t < 256; ++t) {
            // The property list covers all banks in a row and may end early, so the index is
            // checked before the read.
            const size_t at = (size_t)curBank * 256 + (size_t)t;
            if (at < props.size() && props[at]) drawPropsOverlay(list, cellMin(topLeft, cell, t), cell, props[at]);
        }
    }
    // The Tile Cleanup panel's findings, only while it is open.
    if (showTileCleanup) {
        // Findings hold tile numbers of the bank they were made for; with another bank on show
        // they would mark the wrong tiles.
        if (cleanup.similarOnTileset && cleanup.similarBank == curBank && !cleanup.similarGroups.empty())
            tilesetmarks::similarGroups(list, topLeft, cell, cleanup.similarGroups, cleanup.similarSel);
        if (cleanup.cleanupOnTileset && cleanup.cleanupBank == curBank)
            tilesetmarks::cleanupTiles(list, topLeft, cell, cleanup.cleanupUsage);
    }
}

// =============================================================================================
// [Moves]

std::string Editor::tilesetHoverInfo(int index, int useCount) {
    // Tile $1F with 3 uses gives "Tileset $1F  used 3x"; with no uses the second part is left out.
    char buf[48];
    std::snprintf(buf, sizeof buf, "Tileset $%02X", index & 0xFF);
    std::string s = buf;
    if (useCount != 0) s += "  used " + std::to_string(useCount) + "x";
    return s;
}

// Swaps or copies a block of the current edit size between two absolute tile numbers. The refusals
// come first, so a rejected drop changes no tiles and opens no undo step.
void Editor::moveTileBlock(int from, int to, bool copy) {
    const int w = editFromNametable ? 1 : editTilesW, h = editFromNametable ? 1 : editTilesH;
    if (h < 1) return;
    const std::vector<int> src = nes::tileBlock(from, w, h), dst = nes::tileBlock(to, w, h);
    // Has to precede the overlap test: a block dropped on itself overlaps completely and would
    // bring up the message.
    if (src == dst) return;
    if (nes::blocksOverlap(src, dst)) {
        setStatus("The blocks overlap; drop it at least one block away.");
        return;
    }
    // What floats on the canvas belongs to the tiles as they are: place it before they move.
    commitFloating(buildGrid());
    doc.beginEdit(nes::EditTiles);
    setStatus(nes::moveTiles(doc.state, src, dst, copy));
    // Only a swap sets namDirty; a copy leaves the flag as it was.
    if (!copy) doc.namDirty = 1;
    ++doc.revision;
    // The selection follows the block to where it was dropped.
    curTile = to;
}
