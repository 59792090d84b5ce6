// The pixel canvas the Tile Editor and the Sprite window share, its overlays and tool previews,
// the Tile Editor window and the CHR Layers windows.
//
// Sections:
//   [Canvas]       layout, zoom and pan, mouse routing, pixels and tiled copies
//   [Overlays]     floating pixels, stroke previews, curve bend, grids, selection, transform box
//   [TileEditor]   the Tile Editor window
//   [Layers]       the CHR Layers windows
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "app/editor.h"
#include "editor/flow_layout.h"
#include "nes/palette.h"
#include "ui/field_label.h"
#include "ui/icons.h"
#include "ui/theme.h"

using nes::raster::Pt;

namespace {

// Replaces only the top byte of a packed colour and keeps the other three. Callers must pass an
// alpha of 0 to 255, because higher bits are shifted out: 0x6E becomes 0x6E000000 before it is
// merged in.
ImU32 withAlpha(uint32_t packed, uint32_t alpha) { return (packed & 0x00FFFFFFu) | (alpha << 24); }

// Marks ImGui's ini data as changed, so ImGui writes it out on its own save timer rather than at
// once. The result is true in every case, and the callers here ignore it.
bool settingsChanged() {
    ImGui::MarkIniSettingsDirty();
    return true;
}

}  // namespace

// =============================================================================================
// [Canvas]

namespace {

// Everything the overlay painters of one canvas draw need.
struct CanvasPaint {
    ImDrawList* dl = nullptr;
    // Screen position of the top left corner of grid pixel 0,0, which in tiled mode belongs to the
    // middle copy. Copies to the left and above therefore have negative pixel coordinates.
    ImVec2 origin;
    float cell = 1;
    int w = 1, h = 1;
    bool tiled = false;
    // Both ends are included, and copy 0 is the block being edited. The values stay 0 without
    // tiling, where everyCopy does not read them.
    int cx0 = 0, cx1 = 0, cy0 = 0, cy1 = 0;  // visible copies when tiled

    // Does no bounds test, since the tiled copies need coordinates outside the grid. Callers that
    // must stay within the block test inside() first.
    void cellRect(int x, int y, ImU32 col) const {
        const ImVec2 a(origin.x + x * cell, origin.y + y * cell);
        dl->AddRectFilled(a, ImVec2(a.x + cell, a.y + cell), col);
    }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    // A pixel inside the grid, in every visible copy when tiled.
    void everyCopy(int x, int y, ImU32 col) const {
        if (!tiled) {
            cellRect(x, y, col);
            return;
        }
        // Copies lie a whole block apart. With w = 16 and copies -1 to 1, pixel column 3 is
        // painted at columns -13, 3 and 19.
        for (int cy = cy0; cy <= cy1; ++cy)
            for (int cx = cx0; cx <= cx1; ++cx) cellRect(x + cx * w, y + cy * h, col);
    }
    // The point preview: wrapped and repeated when tiled, else only inside the grid.
    void point(int x, int y, ImU32 col) const {
        if (tiled) {
            everyCopy(canvasview::wrap(x, w), canvasview::wrap(y, h), col);
        } else if (inside(x, y)) {
            cellRect(x, y, col);
        }
    }
};

}  // namespace

// Runs one frame of a canvas: layout first, then mouse input, then pixels and overlays from back
// to front. Input comes before the texture check, so an edit that raises doc.revision is already
// visible in the same frame.
void Editor::drawCanvas(const EditGrid& g, CanvasView& view, const char* id) {
    const ImGuiIO& io = ImGui::GetIO();
    const ImGuiStyle& style = ImGui::GetStyle();
    // A grid of size zero is treated as one pixel, because these sizes are divided by, used as
    // texture dimensions and used to size buffers further down.
    const int w = std::max(1, g.width), h = std::max(1, g.height);
    const bool isTile = g.kind == kCanvasTiles;

    // 1. A wheel zoom of the last frame lands now, with its scroll.
    bool applyScroll = false;
    ImVec2 pendingScroll;
    // The wheel code below only stores the new zoom and scroll. Taking both here, ahead of the
    // layout, makes them change in one frame, so the pixel under the pointer does not jump between
    // an old scroll and a new cell size.
    if (view.scrollPending) {
        view.zoom = view.scrollZoom;
        pendingScroll = view.scroll;
        applyScroll = true;
        view.scrollPending = false;
    }
    // 2-4. Tiled state, fit and cell.
    canvas.tiledWrap = isTile && tileWin.tiledPreview && &view == &tileView;
    const bool tiled = canvas.tiledWrap;
    // Tiled content is three blocks wide and high. A 16 pixel block at 10 screen pixels a cell
    // gives 480 of content instead of 160.
    const int k = tiled ? 3 : 1;
    const ImVec2 avail = ImGui::GetContentRegionAvail();
    const int fit = canvasview::fitCell(avail.x, avail.y, w, h, tiled);
    // A zoom of -1 means fit, which is what the Fit button stores. The cell is a whole number of
    // screen pixels, so every grid column comes out equally wide.
    const int cell = canvasview::cellFor(view.zoom, fit);
    const float contentW = (float)w * cell * k, contentH = (float)h * cell * k;

    // 5. Scrollbars only where the content does not fit.
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_HorizontalScrollbar;
    bool horizontal = false, vertical = false;
    // Decides from this frame's sizes which bars are needed, and the flags below force that
    // answer. The wheel never scrolls the region, since NoScrollWithMouse leaves it to the zoom
    // code.
    canvasview::scrollbars(ImVec2(contentW, contentH), avail, style.ScrollbarSize, horizontal, vertical);
    if (horizontal) flags |= ImGuiWindowFlags_AlwaysHorizontalScrollbar;
    if (vertical) flags |= ImGuiWindowFlags_AlwaysVerticalScrollbar;
    if (!horizontal && !vertical) flags |= ImGuiWindowFlags_NoScrollbar;
    if (applyScroll) ImGui::SetNextWindowScroll(pendingScroll);
    // The content size is known now: a scroll set for a larger zoom is not cut to last frame's size.
    ImGui::SetNextWindowContentSize(ImVec2(contentW, contentH));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ui::kCanvasBg);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::BeginChild(id, ImVec2(0, 0), ImGuiChildFlags_None, flags);
    // The padding is taken over when the child begins, so it is popped at once and does not leak
    // into anything opened inside. The background colour stays pushed until after EndChild, and
    // both pops must keep matching their pushes.
    ImGui::PopStyleVar();

    // 6. Origin of the grid (the middle copy when tiled).
    const ImVec2 cavail = ImGui::GetContentRegionAvail();
    // This position already contains the child's scroll. The origin derived from it moves along
    // when scrolling, so converting between screen and grid needs nothing but origin and cell.
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const float ox = canvasview::gridOffset(w, cell, k, cavail.x), oy = canvasview::gridOffset(h, cell, k, cavail.y);
    const ImVec2 origin(cursor.x + ox, cursor.y + oy);
    // 7. Centre the middle copy once the region has its final size.
    if (tiled && view.centerPending) {
        // A scroll set here takes effect on the next frame and is limited to the range ImGui
        // knows. The request therefore stays pending, and is repeated each frame, until the target
        // fits that range with one pixel of tolerance.
        const float sx = canvasview::centreScroll(w, cell, cavail.x), sy = canvasview::centreScroll(h, cell, cavail.y);
        ImGui::SetScrollX(sx);
        ImGui::SetScrollY(sy);
        if (sx <= ImGui::GetScrollMaxX() + 1 && sy <= ImGui::GetScrollMaxY() + 1) view.centerPending = false;
    }

    const bool childHovered = ImGui::IsWindowHovered();
    // Zoom and pan while the region is hovered.
    if (childHovered && io.MouseWheel != 0) {
        // Only the direction of the wheel counts, so a fast turn within one frame still moves a
        // single step. With Ctrl held the wheel changes the brush size and leaves the zoom alone.
        const int dir = io.MouseWheel > 0 ? 1 : -1;
        if (io.KeyCtrl) {
            CanvasCtx c = canvasCtx();
            canvas::changeBrushSize(c, dir);
        } else {
            const int z = canvasview::zoomStep(view.zoom, fit, dir);
            if (z != view.zoom) {
                const ImVec2 pos = ImGui::GetWindowPos(), scroll(ImGui::GetScrollX(), ImGui::GetScrollY());
                // Works out the scroll that belongs to the new cell size, from the pointer and the
                // present scroll. kCells is indexed by z directly, so z has to be a table index
                // here and not the -1 used for fit.
                view.scroll = canvasview::zoomScroll(pos, scroll, cavail, io.MousePos, w, h, cell, kCells[z], tiled);
                view.scrollZoom = z;
                view.scrollPending = true;
            }
        }
    }
    if (childHovered && ImGui::IsMouseDown(ImGuiMouseButton_Middle)) {
        // Subtracting the mouse movement makes the picture follow the hand: dragging 5 pixels to
        // the right lowers the horizontal scroll by 5.
        ImGui::SetScrollX(ImGui::GetScrollX() - io.MouseDelta.x);
        ImGui::SetScrollY(ImGui::GetScrollY() - io.MouseDelta.y);
    }

    // The canvas item covers the whole content.
    ImGui::SetCursorScreenPos(cursor);
    // The button is at least as large as the region, so a stroke can also start in the empty
    // margin around a small grid. The middle button is left out because it pans.
    ImGui::InvisibleButton("##canvasarea", ImVec2(std::max(contentW, cavail.x), std::max(contentH, cavail.y)),
                           ImGuiButtonFlags_MouseButtonLeft | ImGuiButtonFlags_MouseButtonRight);
    logItem(*this, "canvas");
    const bool hoverOK = ImGui::IsItemHovered();
    const bool pressed = ImGui::IsItemActivated();
    // ImGui keeps the button active for as long as the mouse button is down, even when the pointer
    // leaves the region. That lets a stroke run off the canvas and come back without ending.
    const bool held = ImGui::IsItemActive();
    const bool released = ImGui::IsItemDeactivated();
    if (hoverOK) {
        hoverView = isTile ? 2 : 1;
        canvasHovered = true;
    }
    // This has to come before "active" is computed below, so that a switch of canvas takes effect
    // for the same press and the click is not spent on the switch alone.
    if (pressed && g.kind != activeCanvas) {
        CanvasCtx c = canvasCtx();
        canvas::activateCanvas(c, g.kind);
    }
    // Placing the reference picture takes the mouse from every tool.
    const bool refTook = refInput(isTile ? 2 : 1, origin, (float)cell, hoverOK, pressed, held, released);
    const bool active = g.kind == activeCanvas;

    // Mouse to pixel.
    float fx = (float)canvas::kNoMouse, fy = (float)canvas::kNoMouse;
    // kNoMouse marks a frame without a valid mouse position. Code that uses px and py as real
    // coordinates has to check mouseOk first.
    int px = canvas::kNoMouse, py = canvas::kNoMouse;
    if (ImGui::IsMousePosValid()) {
        fx = canvasview::toCanvas(io.MousePos.x, origin.x, (float)cell);
        fy = canvasview::toCanvas(io.MousePos.y, origin.y, (float)cell);
        // Rounds down instead of truncating. Half a cell left of the grid, fx is -0.5 and px
        // becomes -1, while a plain cast would give 0 and hit the first column.
        px = (int)std::floor(fx);
        py = (int)std::floor(fy);
    }
    const bool mouseOk = px != canvas::kNoMouse;
    // When tiled, every position belongs to some copy, so any valid mouse position counts as
    // inside.
    const bool inside = mouseOk && (tiled || (px >= 0 && px < w && py >= 0 && py < h));

    CanvasCtx c = canvasCtx();
    // Null on the tile canvas and when the index is out of range. The steps below that need a
    // sprite test this pointer first.
    nes::Sprite* sprite = (!isTile && g.sprite >= 0 && g.sprite < (int)doc.state.sprites.size())
                              ? &doc.state.sprites[g.sprite]
                              : nullptr;
    // While a drag runs, this follows the value kept in strokePicks, so pressing or releasing Alt
    // in the middle of a stroke does not turn painting into picking. Outside a drag, Alt picks
    // with every tool except the selection tools.
    bool pickState = false;
    // -1 means none, 0 to 3 are the corners, 4 to 7 the edge middles, 8 is the rotation knob and 9
    // the body, which moves the pixels. The cursor table and the drawing of the transform box rely
    // on the same numbers.
    int handle = -1;
    if (active && !refTook) {
        // 1. Pick state.
        pickState = canvas.toolDragging ? canvas.strokePicks : ((tool == ToolPicker || io.KeyAlt) && !isSelectTool(tool));
        // 2. Transform handles.
        if (isSelectTool(tool) && (floating.active || canvas.hasSelection) && canvas.xformHandle < 0 &&
            !canvas.toolDragging && mouseOk) {
            handle = canvas::hitHandle(c, fx, fy, (float)cell);
            // The body is tried only when no handle was hit. With Shift, Ctrl or the wand the
            // press has to reach the tool instead, so none of them may grab the pixels.
            if (handle < 0 && !io.KeyShift && !io.KeyCtrl && tool != ToolSelWand) {
                bool onSet = false;
                if (floating.active) {
                    // The mask of the floating pixels has its own coordinates. With outX = 4, a
                    // pointer at column 6 reads mask column 2, and the bounds tests must come
                    // before the mask is indexed.
                    const int lx = px - floating.outX, ly = py - floating.outY;
                    onSet = lx >= 0 && ly >= 0 && lx < floating.outWidth && ly < floating.outHeight &&
                            floating.outMask[(size_t)ly * floating.outWidth + lx];
                } else {
                    onSet = canvas::selAt(c, px, py);
                }
                if (onSet) handle = 9;
            }
            if (hoverOK && handle >= 0) {
                static const ImGuiMouseCursor kCursors[10] = {
                    ImGuiMouseCursor_ResizeNWSE, ImGuiMouseCursor_ResizeNESW, ImGuiMouseCursor_ResizeNWSE,
                    ImGuiMouseCursor_ResizeNESW, ImGuiMouseCursor_ResizeNS,   ImGuiMouseCursor_ResizeEW,
                    ImGuiMouseCursor_ResizeNS,   ImGuiMouseCursor_ResizeEW,   ImGuiMouseCursor_Hand,
                    ImGuiMouseCursor_ResizeAll};
                // The table has one entry for each handle number from 0 to 9, so a new handle
                // needs a new entry here.
                ImGui::SetMouseCursor(kCursors[handle]);
            }
        }
        if (sprite && setOriginMode) {
            // 3. Placing the sprite's origin takes the mouse.
            if (hoverOK) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
            if (pressed && ImGui::IsMouseClicked(ImGuiMouseButton_Left) && mouseOk) {
                // An origin lies on a pixel corner and not inside a pixel, so the position is
                // rounded to the nearest line: fx = 7.6 gives 8, where the tools would use column
                // 7. No limit is applied, so the origin may lie outside the frame.
                const int x = (int)std::lround(fx), y = (int)std::lround(fy);
                // beginEdit comes before the first write and the revision is raised after the
                // last. The revision is part of the texture key below, so a change to the document
                // that skips it may not be redrawn.
                doc.beginEdit(nes::EditSprite);
                doc.state.sprites[g.sprite].originX = x;
                doc.state.sprites[g.sprite].originY = y;
                ++doc.revision;
                setOriginMode = false;
                setStatus("Origin set to " + std::to_string(x) + ", " + std::to_string(y) + ".");
            }
        } else if (sprite && spriteExtraInput(g, fx, fy, hoverOK, pressed, held, released)) {
            // 4. Hand-placed hardware sprites and markers take the mouse from the tools.
            if (pressed) playing = false;
        } else {
            if (sprite && pressed) playing = false;
            // 5-7. Press, hold, release.
            if (pressed) {
                // Only the left button takes a handle. A right press on the same spot goes to the
                // tool as button 1.
                if (handle >= 0 && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                    canvas::beginTransform(c, g, handle, fx, fy);
                else
                    canvas::toolPress(c, g, px, py, ImGui::IsMouseClicked(ImGuiMouseButton_Right) ? 1 : 0);
            }
            // The item is also active on the frame of the press, so a press is followed by a first
            // drag step in the same frame. A handle of -1 means that a tool stroke is running and
            // not a transform.
            if (held) {
                if (canvas.xformHandle < 0) {
                    canvas::toolDrag(c, g, px, py);
                    canvas::toolFrame(c, g, px, py);
                } else if (floating.active) {
                    canvas::dragTransform(c, fx, fy);
                }
            }
            if (released) {
                // Ending a transform only lets go of the handle. The pixels keep floating with
                // their new shape, and toolRelease is not called, because no tool stroke was
                // started.
                if (canvas.xformHandle >= 0) {
                    canvas.toolDragging = false;
                    canvas.xformHandle = -1;
                } else {
                    canvas::toolRelease(c, g, px, py);
                }
            }
        }
    }

    // Pixels: the grid rendered to a texture when its inputs changed, drawn with nearest sampling.
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // Eight palettes of four colours, indexed as palette * 4 + value. Sprites use palettes 4 to 7,
    // so value 2 of sprite palette 1 is entry (1 + 4) * 4 + 2 = 22.
    uint32_t colours[32];
    canvasview::canvasColours(doc.state.palettes.colors, colours);
    // Each canvas has its own texture and key. With a shared pair, two open windows would
    // invalidate each other and upload again on every frame.
    Texture& tex = isTile ? tileWin.tileTex : tileWin.spriteTex;
    std::vector<uint32_t>& texKey = isTile ? tileWin.tileKey : tileWin.spriteKey;
    {
        std::vector<uint32_t> key;
        // The key has 6 + 256 + 256 + 32 = 550 entries, so the reserve avoids growing it. Anything
        // new that changes how the grid is rendered must raise doc.revision or be added to the
        // key, or the old picture stays.
        key.reserve(600);
        key.push_back((uint32_t)doc.revision);
        key.push_back((uint32_t)g.kind);
        key.push_back((uint32_t)g.width);
        key.push_back((uint32_t)g.height);
        key.push_back((uint32_t)g.sprite);
        key.push_back((uint32_t)g.frame);
        key.insert(key.end(), g.tile, g.tile + 256);
        key.insert(key.end(), g.pal, g.pal + 256);
        key.insert(key.end(), colours, colours + 32);
        if (key != texKey || tex.id == 0) {
            // tileWin.rgba is a work buffer used by both canvases. Its contents matter only until
            // the upload on the next line.
            canvasview::renderGrid(c, g, colours, tileWin.rgba);
            tex.upload(w, h, tileWin.rgba.data());
            texKey.swap(key);
        }
    }
    CanvasPaint cp;
    cp.dl = dl;
    cp.origin = origin;
    cp.cell = (float)cell;
    cp.w = w;
    cp.h = h;
    cp.tiled = tiled;
    if (tiled) {
        // Only the copies that touch the clip rectangle are drawn, which keeps the cost down when
        // zoomed in on a small part of the block.
        const ImVec2 clipMin = dl->GetClipRectMin(), clipMax = dl->GetClipRectMax();
        canvasview::copyRange(clipMin.x, clipMax.x, origin.x, (float)w * cell, cp.cx0, cp.cx1);
        canvasview::copyRange(clipMin.y, clipMax.y, origin.y, (float)h * cell, cp.cy0, cp.cy1);
    }
    const ImVec2 gridMax(origin.x + (float)w * cell, origin.y + (float)h * cell);
    // Every canvas drawn overwrites these three values, so they describe the one that was drawn
    // last.
    tileWin.canvasOrigin = origin;
    tileWin.canvasCell = (float)cell;
    tileWin.canvasCopies = k;

    if (!isTile) {
        if (spriteBgColor) {
            dl->AddRectFilled(origin, gridMax, nes::masterColorU32(doc.state.palettes.get(0, 0)));
        } else {
            // Checkerboard behind transparent sprite pixels.
            const float sq = std::max(8.0f, (float)cell);
            int row = 0;
            for (float y = origin.y; y < gridMax.y; y += sq, ++row) {
                int col = 0;
                for (float x = origin.x; x < gridMax.x; x += sq, ++col) {
                    // The last square of a row or column is cut at the grid's edge, because the
                    // grid need not be a multiple of the square size.
                    const ImVec2 a(x, y), b(std::min(x + sq, gridMax.x), std::min(y + sq, gridMax.y));
                    dl->AddRectFilled(a, b, ((row + col) & 1) ? ui::kCheckerB : ui::kCheckerA);
                }
            }
        }
        // Onion skin: neighbouring frames as faded ghosts under the current one.
        if (sprite && onionSkin && !playing && sprite->frames.size() > 1) {
            const int n = (int)sprite->frames.size(), f = g.frame;
            auto ghost = [&](int frame, float opacity) {
                const int a = (int)std::lround(std::clamp(opacity, 0.0f, 1.0f) * 255.0f);
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x) {
                        // A negative result means that no layer has a visible pixel here, and the
                        // ghost leaves the spot open. Otherwise the colour comes from the palette
                        // of the topmost layer found.
                        const int top = sprite->topLayerAt(frame, x, y);
                        if (top < 0) continue;
                        const int v = sprite->frames[frame].pixels[top][(size_t)y * w + x] & 3;
                        cp.cellRect(x, y, withAlpha(colours[((sprite->layers[top].palette & 3) + 4) * 4 + v], (uint32_t)a));
                    }
            };
            // Runs from far to near, so the closest frame ends up on top. At an opacity of 0.5 the
            // next frame gets 0.3 and the one after it 0.15. The limit of n - 1 keeps a looping
            // sprite from wrapping round to the current frame.
            for (int kk = std::min(onionAfter, n - 1); kk >= 1; --kk)
                if (f + kk < n || playLoop) ghost((f + kk) % n, onionOpacity * 0.6f / kk);
            // Earlier frames are stronger than later ones: 0.5 gives 0.5 and then 0.25. Adding n
            // before the second remainder keeps the index positive; for frame 0 of 4, one step
            // back is -1, which becomes 3.
            for (int kk = std::min(onionBefore, n - 1); kk >= 1; --kk)
                if (f - kk >= 0 || playLoop) ghost(((f - kk) % n + n) % n, onionOpacity / kk);
        }
    }
    const int refView = isTile ? 2 : 1;
    // Only the sprite canvas can have its reference picture under the art. On the tile canvas it
    // is drawn over the pixels.
    const bool refUnder = !isTile && doc.state.refImages[1].underArt;
    if (refUnder) drawRefOverlay(dl, refView, origin, (float)cell, (float)w, (float)h);
    addPixelImage(dl, tex.id, origin, gridMax, false, IM_COL32_WHITE);
    if (!refUnder) drawRefOverlay(dl, refView, origin, (float)cell, (float)w, (float)h);
    if (tiled) {
        // The alpha is capped at 229 of 255, so the copies never disappear completely. A setting
        // of 0.5 gives 127.
        const uint32_t dimAlpha = tileWin.tiledDim > 0.9f ? 229u : (uint32_t)std::floor(tileWin.tiledDim * 255.0f);
        for (int cy = cp.cy0; cy <= cp.cy1; ++cy)
            for (int cx = cp.cx0; cx <= cp.cx1; ++cx) {
                if (cx == 0 && cy == 0) continue;
                const ImVec2 a(origin.x + (float)cx * w * cell, origin.y + (float)cy * h * cell);
                const ImVec2 b(a.x + (float)w * cell, a.y + (float)h * cell);
                // The copies reuse the one texture, so a change in the block shows in all of them
                // without rendering anything again.
                addPixelImage(dl, tex.id, a, b, false, IM_COL32_WHITE);
                if (tileWin.tiledDim > 0.001f) dl->AddRectFilled(a, b, withAlpha(ui::kCanvasBg, dimAlpha));
            }
    }

    // =========================================================================================
    // [Overlays]
    const std::vector<Pt> footprint = canvas::brushFootprint(c);
    // With a size of 1 the footprint adds nothing, so brushPreview takes the short path that draws
    // the bare points.
    const bool usesSize = toolUsesSize(tool) && brushSizes[tool] > 1;
    // The brush preview: every point stamped with the footprint, each pixel drawn once.
    auto brushPreview = [&](const std::vector<Pt>& pts, ImU32 col) {
        if (!usesSize) {
            for (const Pt& p : pts) cp.point(p.x, p.y, col);
            return;
        }
        std::vector<char> drawn((size_t)w * h, 0);
        for (const Pt& p : pts)
            for (const Pt& o : footprint) {
                int x = p.x + o.x, y = p.y + o.y;
                // Wrapping comes before the check for pixels already drawn. Points that fall on
                // the same pixel after crossing an edge are then painted once, and not once for
                // each side.
                if (tiled) {
                    x = canvasview::wrap(x, w);
                    y = canvasview::wrap(y, h);
                } else if (!cp.inside(x, y)) {
                    continue;
                }
                char& d = drawn[(size_t)y * w + x];
                if (d) continue;
                d = 1;
                cp.everyCopy(x, y, col);
            }
    };
    auto colourAt = [&](int sub, int v) -> ImU32 { return colours[(sub & 7) * 4 + (v & 3)]; };
    const int strokeIdx = canvas.strokeButton == 0 ? primaryColor : secondaryColor;
    // One colour serves the whole preview, taken from the palette at the pointer. The gradient
    // shapes below look the palette up for each pixel instead.
    const ImU32 strokeCol = colourAt(canvas::paintSub(c, g, px, py), strokeIdx);

    if (active) {
        // Floating pixels: colour 0 is the opaque background only with one CHR layer on tiles.
        if (floating.active && floating.outHeight > 0) {
            const bool zeroOpaque = isTile && doc.state.chr.layers.size() == 1;
            for (int y = 0; y < floating.outHeight; ++y)
                for (int x = 0; x < floating.outWidth; ++x) {
                    const size_t i = (size_t)y * floating.outWidth + x;
                    if (!floating.outMask[i]) continue;
                    const int gx = floating.outX + x, gy = floating.outY + y;
                    // Floating pixels may hang over the edge, and that part is simply not shown.
                    // When tiled they appear only in the middle copy, because cellRect does not
                    // repeat them.
                    if (!cp.inside(gx, gy)) continue;
                    const int v = floating.outPixels[i] & 3;
                    if (v == 0 && !zeroOpaque) continue;
                    cp.cellRect(gx, gy, colourAt(canvas::paintSub(c, g, gx, gy), v));
                }
        }
        // Stroke previews.
        if (canvas.toolDragging && !pickState && canvas.xformHandle < 0 && mouseOk) {
            std::vector<Pt> pts;
            const Pt s = canvas.strokeStart;
            switch (tool) {
                case ToolGradient: {
                    // Adding 0.5 puts both ends in the middle of their pixels. The start dot gets
                    // the colour of the button that began the stroke and the end dot the other
                    // colour.
                    const ImVec2 a(origin.x + (s.x + 0.5f) * cell, origin.y + (s.y + 0.5f) * cell);
                    const ImVec2 b(origin.x + (px + 0.5f) * cell, origin.y + (py + 0.5f) * cell);
                    if (canvas.gradRadial) {
                        const float r = std::hypot(b.x - a.x, b.y - a.y);
                        dl->AddCircle(a, r, IM_COL32(0, 0, 0, 0xC8), 0, 3.0f);
                        dl->AddCircle(a, r, ui::kAccent, 0, 1.5f);
                    }
                    dl->AddLine(a, b, IM_COL32(0, 0, 0, 0xC8), 4.0f);
                    dl->AddLine(a, b, ui::kAccent, 2.0f);
                    const int other = canvas.strokeButton == 0 ? secondaryColor : primaryColor;
                    dl->AddCircleFilled(a, 4.0f, colourAt(canvas::paintSub(c, g, 0, 0), strokeIdx));
                    dl->AddCircleFilled(b, 4.0f, colourAt(canvas::paintSub(c, g, 0, 0), other));
                    break;
                }
                case ToolLine:
                case ToolRect:
                case ToolRectFilled:
                case ToolEllipse:
                case ToolEllipseFilled:
                    canvas::buildShape(c, tool, s.x, s.y, px, py, pts, -1);
                    brushPreview(pts, strokeCol);
                    break;
                case ToolCurve:
                    // Stage 0 is the drag that sets the straight base line. The bend of stage 1 is
                    // drawn further down, since it follows the pointer with no button held.
                    if (canvas.curveStage == 0) {
                        nes::raster::line(s.x, s.y, px, py, [&](int x, int y) { pts.push_back({x, y}); });
                        brushPreview(pts, strokeCol);
                    }
                    break;
                case ToolContour:
                case ToolSelLasso: {
                    const std::vector<Pt>& path = canvas.toolPath;
                    if (path.size() > 1) {
                        const ImU32 col = tool == ToolContour ? strokeCol : (ImU32)ui::kAccentSoft;
                        // The pointer can skip pixels between two frames, so neighbouring path
                        // points are joined by raster lines. The thin line drawn afterwards shows
                        // how the open path will close.
                        for (size_t i = 1; i < path.size(); ++i)
                            nes::raster::line(path[i - 1].x, path[i - 1].y, path[i].x, path[i].y,
                                              [&](int x, int y) { cp.point(x, y, col); });
                        auto centre = [&](Pt p) {
                            return ImVec2(origin.x + (p.x + 0.5f) * cell, origin.y + (p.y + 0.5f) * cell);
                        };
                        dl->AddLine(centre(path.back()), centre(path.front()), IM_COL32(255, 255, 255, 0x5A),
                                    std::max(1.0f, 0.12f * cell));
                    }
                    break;
                }
                case ToolSelRect:
                case ToolSelEllipse:
                    canvas::buildShape(c, tool, s.x, s.y, px, py, pts, -1);
                    for (const Pt& p : pts) cp.point(p.x, p.y, ui::kAccentSoft);
                    break;
                case ToolGradRect:
                case ToolGradEllipse:
                    canvas::buildShape(c, tool, s.x, s.y, px, py, pts, -1);
                    canvas::shapeGradient(c, g, pts, [&](int x, int y, uint8_t v) {
                        cp.point(x, y, colourAt(canvas::paintSub(c, g, x, y), v));
                    });
                    break;
                default: break;
            }
        }
        // The curve's bend follows the pointer, also beyond the program's windows.
        if (tool == ToolCurve && canvas.curveStage == 1) {
            // Without a valid mouse position the last bend is kept, so the curve does not jump
            // when the pointer leaves.
            const Pt candidate = mouseOk ? Pt{px, py} : tileWin.curveBend;
            ScreenPointer sp;
            // The platform's pointer reader may be missing or may fail. The bend then follows
            // ImGui's mouse alone, and a click outside the program cannot finish the curve.
            if (!g_readScreenPointer || !g_readScreenPointer(sp)) {
                tileWin.curveBend = canvas::clampCurveBend(candidate, w, h);
                tileWin.curveLeftWasDown = false;
            } else {
                if (sp.overOwnWindow) {
                    tileWin.curveBend = canvas::clampCurveBend(candidate, w, h);
                } else {
                    const Pt screen{(int)std::floor(canvasview::toCanvas(sp.x, origin.x, (float)cell)),
                                    (int)std::floor(canvasview::toCanvas(sp.y, origin.y, (float)cell))};
                    tileWin.curveBend = canvas::clampCurveBend(screen, w, h);
                    // Over a foreign window ImGui reports no press, so the curve is finished here.
                    // Comparing with the state of the previous frame makes this happen once, when
                    // the button goes down, and not on each frame it is held.
                    if (sp.leftDown && !tileWin.curveLeftWasDown) canvas::finishCurve(c, g, tileWin.curveBend.x, tileWin.curveBend.y);
                }
                tileWin.curveLeftWasDown = sp.leftDown;
            }
            // The stage is tested again because finishCurve may just have ended the curve, and a
            // preview would then be drawn over the finished pixels.
            if (canvas.curveStage == 1) {
                std::vector<Pt> pts;
                nes::raster::quadBezier(canvas.curveStart, tileWin.curveBend, canvas.curveEnd, [&](int x, int y) {
                    // Neighbouring steps of the curve can land on the same pixel, so a repeat of
                    // the last point is dropped.
                    if (pts.empty() || pts.back() != Pt{x, y}) pts.push_back({x, y});
                });
                brushPreview(pts, strokeCol);
            }
        }
    }

    // Grids and border.
    auto attributeLines = [&]() {
        // Attribute lines mark where the nametable's palette areas of 2 by 2 tiles meet, which is
        // at even tile positions. A block four tiles wide starting at column 3 gets lines after
        // its first and third tile, where columns 4 and 6 begin.
        if (!g.fromNametable || g.tilesW <= 1) return;
        const ImU32 col = withAlpha(ui::kAccent, 0x6E);
        for (int cx = 1; cx < g.tilesW; ++cx)
            if ((g.ntX + cx) % 2 == 0) {
                // Rounding down and adding 0.5 puts the line on the centre of a screen pixel, so
                // it is not smeared over two.
                const float x = std::floor(origin.x + cx * 8.0f * cell) + 0.5f;
                dl->AddLine(ImVec2(x, origin.y), ImVec2(x, gridMax.y), col);
            }
        for (int cy = 1; cy < g.tilesH; ++cy)
            if ((g.ntY + cy) % 2 == 0) {
                const float y = std::floor(origin.y + cy * 8.0f * cell) + 0.5f;
                dl->AddLine(ImVec2(origin.x, y), ImVec2(gridMax.x, y), col);
            }
    };
    if (!tiled) {
        // Below 6 screen pixels a cell, the lines would cover too much of the art, so the pixel
        // grid is left out. The 8 pixel tile grid after it has no such limit.
        if (showTileGrid && cell >= 6) drawGrid(dl, origin, (float)w * cell, (float)h * cell, (float)cell, ui::kGridMinor);
        if ((isTile && g.tilesW * g.tilesH > 1) || (!isTile && showTileGrid))
            drawGrid(dl, origin, (float)w * cell, (float)h * cell, 8.0f * cell, ui::kGridMajor);
        attributeLines();
        dl->AddRect(ImVec2(origin.x - 1, origin.y - 1), ImVec2(gridMax.x + 1, gridMax.y + 1), IM_COL32(0, 0, 0, 200));
    } else {
        const ImVec2 a(origin.x + (float)cp.cx0 * w * cell, origin.y + (float)cp.cy0 * h * cell);
        const float spanW = (float)(cp.cx1 - cp.cx0 + 1) * w * cell, spanH = (float)(cp.cy1 - cp.cy0 + 1) * h * cell;
        if (showTileGrid && cell >= 6) drawGrid(dl, a, spanW, spanH, (float)cell, ui::kGridMinor);
        drawGrid(dl, a, spanW, spanH, 8.0f * cell, ui::kGridMajor);
        // The loop goes one past the last copy, because n copies have n + 1 edges: copies -1 to 1
        // need the four lines at -1, 0, 1 and 2.
        for (int i = cp.cx0; i <= cp.cx1 + 1; ++i) {
            const float x = std::floor(origin.x + (float)i * w * cell) + 0.5f;
            dl->AddLine(ImVec2(x, a.y), ImVec2(x, a.y + spanH), IM_COL32(0, 0, 0, 150), 2.0f);
        }
        for (int i = cp.cy0; i <= cp.cy1 + 1; ++i) {
            const float y = std::floor(origin.y + (float)i * h * cell) + 0.5f;
            dl->AddLine(ImVec2(a.x, y), ImVec2(a.x + spanW, y), IM_COL32(0, 0, 0, 150), 2.0f);
        }
        attributeLines();
        if (tileWin.tiledOutline) {
            dl->AddRect(ImVec2(origin.x - 2, origin.y - 2), ImVec2(gridMax.x + 2, gridMax.y + 2), IM_COL32(0, 0, 0, 200), 0, 0, 3.0f);
            dl->AddRect(ImVec2(origin.x - 1, origin.y - 1), ImVec2(gridMax.x + 1, gridMax.y + 1), ui::kAccent, 0, 0, 2.0f);
        }
    }

    // Sprite overlays, on the Sprite window's canvas whether active or not: the frame's hardware
    // sprites with the rows that hold too many of them, and the origin cross.
    if (sprite && showHwSprites && !playing && g.sprite == curSpriteIndex) {
        // currentCut() belongs to the selected sprite, which is why the condition above compares
        // g.sprite with curSpriteIndex. For another sprite the boxes would not match the pixels.
        const nes::FrameCut& cut = currentCut();
        const float m = doc.state.spriteHw.tall ? 16.0f : 8.0f;
        for (const nes::HwPiece& p : cut.pieces) {
            const ImVec2 a(origin.x + p.x * cell, origin.y + p.y * cell);
            dl->AddRect(a, ImVec2(a.x + 8.0f * cell, a.y + m * cell), IM_COL32(90, 200, 255, 170), 0, 0, 1.0f);
        }
        // The NES shows at most eight hardware sprites on a scanline. Each row with more gets a
        // red bar just left of the grid, so a count of 8 is still unmarked and 9 is marked.
        const std::vector<int> rows = nes::scanlineCounts(cut, h, doc.state.spriteHw.tall != 0);
        for (int y = 0; y < (int)rows.size(); ++y)
            if (rows[(size_t)y] > 8)
                dl->AddRectFilled(ImVec2(origin.x - 6, origin.y + y * cell), ImVec2(origin.x - 2, origin.y + (y + 1) * cell),
                                  IM_COL32(255, 60, 60, 230));
    }
    if (sprite) {
        const ImVec2 o(origin.x + sprite->originX * cell, origin.y + sprite->originY * cell);
        const float arm = std::max(6.0f, 0.8f * cell);
        // The wide dark pass goes first and the thin white one on top of it, which keeps the cross
        // visible on light and dark art alike.
        for (int pass = 0; pass < 2; ++pass) {
            const ImU32 col = pass == 0 ? IM_COL32(0, 0, 0, 0xDC) : IM_COL32_WHITE;
            const float t = pass == 0 ? 3.0f : 1.0f;
            dl->AddLine(ImVec2(o.x - arm, o.y), ImVec2(o.x + arm, o.y), col, t);
            dl->AddLine(ImVec2(o.x, o.y - arm), ImVec2(o.x, o.y + arm), col, t);
        }
        if (setOriginMode && hoverOK && mouseOk)
            dl->AddCircle(ImVec2(origin.x + std::round(fx) * cell, origin.y + std::round(fy) * cell), arm, ui::kAccent, 0, 2.0f);
        drawSpriteExtras(dl, origin, (float)cell, *sprite, g.frame);
    }

    if (active) {
        // Selection outline: marching ants, six steps a second.
        const int phase = (int)std::floor(ImGui::GetTime() * 6.0);
        // Draws an edge only where a set pixel has an unset neighbour. Positions outside the mask
        // count as unset, so a selection that touches the border is closed there as well.
        auto ants = [&](int mw, int mh, const std::vector<uint8_t>& mask, int offX, int offY) {
            auto set = [&](int x, int y) {
                return x >= 0 && y >= 0 && x < mw && y < mh && mask[(size_t)y * mw + x] != 0;
            };
            for (int y = 0; y < mh; ++y)
                for (int x = 0; x < mw; ++x) {
                    if (!set(x, y)) continue;
                    const int gx = x + offX, gy = y + offY;
                    // The colour depends on whether phase + x + y is odd. Each step of the phase
                    // swaps black and white on every pixel, and that makes the outline appear to
                    // move.
                    const ImU32 col = ((phase + gx + gy) & 1) ? IM_COL32_WHITE : IM_COL32(0, 0, 0, 255);
                    const float x0 = origin.x + gx * cell, y0 = origin.y + gy * cell;
                    const float x1 = x0 + cell, y1 = y0 + cell;
                    if (!set(x, y - 1)) dl->AddLine(ImVec2(x0, y0 + 0.5f), ImVec2(x1, y0 + 0.5f), col);
                    if (!set(x, y + 1)) dl->AddLine(ImVec2(x0, y1 - 0.5f), ImVec2(x1, y1 - 0.5f), col);
                    if (!set(x - 1, y)) dl->AddLine(ImVec2(x0 + 0.5f, y0), ImVec2(x0 + 0.5f, y1), col);
                    if (!set(x + 1, y)) dl->AddLine(ImVec2(x1 - 0.5f, y0), ImVec2(x1 - 0.5f, y1), col);
                }
        };
        // Floating pixels carry their own mask and offset. A plain selection has a mask in grid
        // coordinates, hence the offset of 0,0.
        if (floating.active) {
            if (floating.outHeight > 0) ants(floating.outWidth, floating.outHeight, floating.outMask, floating.outX, floating.outY);
        } else if (canvas.hasSelection) {
            ants(canvas.selWidth, canvas.selHeight, canvas.selMask, 0, 0);
        }
        // Transform box with its handles.
        float xs[4], ys[4];
        if (isSelectTool(tool) && canvas::transformCorners(c, xs, ys)) {
            ImVec2 p[4];
            float sxs[4], sys[4];
            for (int i = 0; i < 4; ++i) {
                p[i] = ImVec2(origin.x + xs[i] * cell, origin.y + ys[i] * cell);
                sxs[i] = p[i].x;
                sys[i] = p[i].y;
            }
            const bool distorted = floating.active && floating.distorted;
            const ImU32 boxCol = distorted ? 0xDCFFC878u : withAlpha(ui::kAccent, 0xC8);
            dl->AddPolyline(p, 4, boxCol, ImDrawFlags_Closed, 1.0f);
            float kx, ky;
            // The knob is placed from screen coordinates, so its distance of 22 is in screen
            // pixels and does not grow with the zoom.
            canvas::rotateKnob(sxs, sys, 22.0f, kx, ky);
            const ImVec2 top((p[0].x + p[1].x) / 2, (p[0].y + p[1].y) / 2);
            dl->AddLine(top, ImVec2(kx, ky), withAlpha(ui::kAccent, 0xC8));
            // During a transform the held handle stays lit, even when the pointer slips off it.
            // Otherwise the one under the pointer is lit.
            const int hot = canvas.xformHandle >= 0 ? canvas.xformHandle : handle;
            dl->AddCircleFilled(ImVec2(kx, ky), 5.0f, hot == 8 ? (ImU32)ui::kAccent : IM_COL32_WHITE);
            dl->AddCircle(ImVec2(kx, ky), 5.0f, IM_COL32(0, 0, 0, 255));
            const bool distortLook = canvas.distortMode || io.KeyCtrl || distorted;
            for (int i = 0; i < 8; ++i) {
                // The first four are the corners and the others the middles between two
                // neighbours. For i = 7 these are corners 3 and (7 - 3) % 4 = 0, which closes the
                // ring.
                const ImVec2 q = i < 4 ? p[i] : ImVec2((p[i - 4].x + p[(i - 3) % 4].x) / 2, (p[i - 4].y + p[(i - 3) % 4].y) / 2);
                // Corners become diamonds while dragging them would distort the shape, or once it
                // is distorted. Edge handles stay square in either case.
                if (i < 4 && distortLook) {
                    const ImU32 fill = hot == i ? (ImU32)ui::kAccent : IM_COL32(0x78, 0xC8, 0xFF, 0xFF);
                    const ImVec2 d[4] = {ImVec2(q.x, q.y - 5), ImVec2(q.x + 5, q.y), ImVec2(q.x, q.y + 5), ImVec2(q.x - 5, q.y)};
                    dl->AddConvexPolyFilled(d, 4, fill);
                    dl->AddPolyline(d, 4, IM_COL32(0, 0, 0, 255), ImDrawFlags_Closed, 1.0f);
                } else {
                    const ImU32 fill = hot == i ? (ImU32)ui::kAccent : IM_COL32_WHITE;
                    dl->AddRectFilled(ImVec2(q.x - 4, q.y - 4), ImVec2(q.x + 4, q.y + 4), fill);
                    dl->AddRect(ImVec2(q.x - 4, q.y - 4), ImVec2(q.x + 4, q.y + 4), IM_COL32(0, 0, 0, 255));
                }
            }
            if (floating.active && !floating.distorted && std::fmod(std::fabs(floating.angle), 90.0f) > 0.01f) {
                char text[16];
                // Adding 3600 before the remainder turns negative angles positive: -30 becomes
                // 3570 and is shown as 330. The two bytes at the end are the degree sign in UTF-8.
                std::snprintf(text, sizeof text, "%.0f\xc2\xb0", std::fmod(floating.angle + 3600.0f, 360.0f));
                dl->AddText(ImVec2(kx + 9, ky - 8), ui::kAccent, text);
            }
        }
        // Brush outline.
        if (hoverOK && !pickState && !(isSelectTool(tool) && handle >= 0) && mouseOk) {
            const bool sized = toolUsesSize(tool);
            const bool inGrid = px >= 0 && py >= 0 && px < w && py < h;
            // A sized brush keeps its outline outside the grid, since part of it may still reach
            // in. Tools of one pixel show it only on the grid itself.
            if (sized || inGrid) {
                std::vector<Pt> fp = sized ? footprint : std::vector<Pt>{Pt{0, 0}};
                // Searches the whole footprint for each neighbour, so the cost grows with the
                // square of the number of pixels. Only the outer edges are drawn, which gives one
                // outline around the brush.
                auto has = [&](int x, int y) {
                    for (const Pt& q : fp)
                        if (q.x == x && q.y == y) return true;
                    return false;
                };
                for (const Pt& o : fp) {
                    const float x0 = origin.x + (px + o.x) * cell, y0 = origin.y + (py + o.y) * cell;
                    const float x1 = x0 + cell, y1 = y0 + cell;
                    if (!has(o.x, o.y - 1)) dl->AddLine(ImVec2(x0, y0 + 0.5f), ImVec2(x1, y0 + 0.5f), ui::kHover);
                    if (!has(o.x, o.y + 1)) dl->AddLine(ImVec2(x0, y1 - 0.5f), ImVec2(x1, y1 - 0.5f), ui::kHover);
                    if (!has(o.x - 1, o.y)) dl->AddLine(ImVec2(x0 + 0.5f, y0), ImVec2(x0 + 0.5f, y1), ui::kHover);
                    if (!has(o.x + 1, o.y)) dl->AddLine(ImVec2(x1 - 0.5f, y0), ImVec2(x1 - 0.5f, y1), ui::kHover);
                }
            }
        }
        // The caret of pixel text typed on this canvas, blinking.
        if (canvasTextActive && textUi.canvasTextKind == g.kind && std::fmod(ImGui::GetTime(), 1.0) < 0.6) {
            // The caret is shown for the first 0.6 of each second. Its position and height are in
            // grid pixels and scale with the zoom, while its width never falls below 2 screen
            // pixels.
            const TextState& t = textUi;
            const float x0 = origin.x + t.canvasTextCaretX * cell, y0 = origin.y + t.canvasTextCaretY * cell;
            dl->AddRectFilled(ImVec2(x0 - 1, y0), ImVec2(x0 + std::max(2.0f, 0.35f * cell), y0 + t.canvasTextCaretH * cell),
                              ui::kAccent);
        }
    }

    // Status information.
    if (hoverOK && inside) {
        // Wrapped coordinates name the pixel of the block that is really edited, whichever copy
        // the pointer is over.
        const int sx = tiled ? canvasview::wrap(px, w) : px, sy = tiled ? canvasview::wrap(py, h) : py;
        char text[80];
        const int v = canvas::pxComp(c, g, sx, sy);
        // g.tile has 16 entries per row whatever the grid's width. Pixel 20,9 lies in tile column
        // 2 of row 1, which is entry 1 * 16 + 2 = 18.
        if (isTile)
            std::snprintf(text, sizeof text, "Pixel %d,%d  color %d  tile $%02X", sx, sy, v, g.tile[(sy / 8) * 16 + sx / 8] & 0xFF);
        else
            std::snprintf(text, sizeof text, "Pixel %d,%d  color %d", sx, sy, v);
        statusInfo = text;
    }

    // The flag holds only while this canvas is being processed. Clearing it keeps tool code that
    // runs outside drawCanvas from wrapping coordinates.
    canvas.tiledWrap = false;
    ImGui::EndChild();
    ImGui::PopStyleColor();
}

// =============================================================================================
// [TileEditor]

void Editor::drawTileEditor() {
    // 1. The Tile Editor's own grid, also while the sprite canvas is the active one.
    EditGrid g = tileGrid();
    if (!showTileEditor) return;
    // End() is called even when begin() returns false, as ImGui requires for every window begun.
    // Leaving it out would unbalance the window stack.
    if (!dock.begin("TileEditor", ICON_PENCIL "  Tile Editor", &showTileEditor)) {
        ImGui::End();
        return;
    }
    // 3. Focus makes the tile canvas the one the tools act on.
    if (ImGui::IsWindowFocused(ImGuiFocusedFlags_ChildWindows)) {
        focusedView = 0;
        // Clicking the toolbar or the title is enough to switch, so the shortcuts and tools follow
        // the window in focus without a click on the canvas itself.
        if (activeCanvas == kCanvasSprite) {
            CanvasCtx c = canvasCtx();
            canvas::activateCanvas(c, kCanvasTiles);
        }
    }
    // 4. Whole-grid operations and view options.
    {
        // The context is fetched after the switch above. The operations are given g, the Tile
        // Editor's own grid, so they do not depend on which canvas is active.
        CanvasCtx c = canvasCtx();
        if (iconButton(ICON_FLIP_H, "Flip horizontal (H)", false, true)) canvas::opFlip(c, g, true, true);
        ImGui::SameLine();
        if (iconButton(ICON_FLIP_V, "Flip vertical (V)", false, true)) canvas::opFlip(c, g, false, true);
        ImGui::SameLine();
        if (iconButton(ICON_ROTATE, "Rotate 90\xc2\xb0 (R)", false, true)) canvas::opRotate(c, g, true);
        ImGui::SameLine();
        if (iconButton(ICON_COPY, "Copy (Ctrl+C)", false, true)) canvas::opCopy(c, g, true, false);
        ImGui::SameLine();
        if (iconButton(ICON_LAYERS, "Copy merged: all visible layers as shown (Ctrl+Shift+C)", false, true))
            canvas::opCopy(c, g, true, true);
        ImGui::SameLine();
        if (iconButton(ICON_PASTE, "Paste (Ctrl+V)", false, canvas.clipWidth != 0)) canvas::opPaste(c, g, true);
        ImGui::SameLine();
        if (iconButton(ICON_TRASH, "Clear (Del)", false, true)) canvas::opClear(c, g, true);
        ImGui::SameLine();
        ImGui::AlignTextToFramePadding();
        ImGui::TextDisabled("|");
        ImGui::SameLine();
        if (iconButton(ICON_FIT, "Fit to panel", tileView.zoom == -1, true)) {
            tileView.zoom = -1;
            tileView.centerPending = true;
        }
        ImGui::SameLine();
        const char* tiledTip =
            "Tiled preview: the block repeats all around it, to check how it tiles.\nPainting in any copy changes the "
            "block (strokes wrap across the edges).\nRight-click: options.";
        if (iconButton(ICON_TILES, tiledTip, tileWin.tiledPreview, true)) {
            // Tiling triples the content, which leaves the old scroll pointing at the wrong copy.
            // The request to centre is carried out by drawCanvas once the region can scroll that
            // far.
            tileWin.tiledPreview = !tileWin.tiledPreview;
            tileView.centerPending = true;
            settingsChanged();
        }
        // 5. Options of the tiled preview.
        ImGui::PushID(tiledTip);
        // Refers to the last item submitted, so nothing may be inserted between the tiled button
        // and this call. The popup must be opened and begun under the same pushed ID, or
        // BeginPopup would look for another one.
        ImGui::OpenPopupOnItemClick("##tiledopts", ImGuiPopupFlags_MouseButtonRight);
        if (ImGui::BeginPopup("##tiledopts")) {
            if (ImGui::Checkbox("Outline the block you're editing", &tileWin.tiledOutline)) settingsChanged();
            // The slider works in whole percent and the setting is a fraction, so 0.35 is shown as
            // 35. It is written back only when the slider moves.
            int dim = (int)std::lround(tileWin.tiledDim * 100.0f);
            if (ImGui::SliderInt(ui::labelFirst("Dim the copies", 9 * ImGui::GetFontSize()).c_str(), &dim, 0, 80,
                                 "%d%%")) {
                tileWin.tiledDim = dim / 100.0f;
                settingsChanged();
            }
            ImGui::EndPopup();
        }
        ImGui::PopID();
        if (tileWin.tiledPreview) {
            ImGui::SameLine(0, 2);
            if (iconButton(ICON_SEL_RECT,
                           "Workspace highlighter: outline the block you're editing (right-click the tiled button for "
                           "dimming)",
                           tileWin.tiledOutline, true)) {
                tileWin.tiledOutline = !tileWin.tiledOutline;
                settingsChanged();
            }
        }
    }
    ImGui::SameLine();
    refButton(2);
    // 6. Where the block is.
    ImGui::SameLine();
    ImGui::AlignTextToFramePadding();
    if (g.fromNametable)
        ImGui::TextDisabled("%d,%d", g.ntX, g.ntY);
    else
        ImGui::TextDisabled("$%02X", curTile & 0xFF);
    // 7. Edit size, at the window's right edge when there is room.
    {
        // The literals are split after each \x97 because a hex escape takes in all hex digits that
        // follow. Written together, the digit of the size would become part of the multiplication
        // sign.
        static const char* const kSizes[7] = {"8\xc3\x97" "8",
                                              "16\xc3\x97" "16  (2\xc3\x97" "2 tiles)",
                                              "24\xc3\x97" "24  (3\xc3\x97" "3 tiles)",
                                              "32\xc3\x97" "32  (4\xc3\x97" "4 tiles)",
                                              "Screen 16\xc3\x97" "16  (2\xc3\x97" "2)",
                                              "Screen 24\xc3\x97" "24  (3\xc3\x97" "3)",
                                              "Screen 32\xc3\x97" "32  (4\xc3\x97" "4)"};
        char preview[48];
        std::snprintf(preview, sizeof preview, "%s%d\xc3\x97%d", g.fromNametable ? ICON_MAP " " : "", g.width, g.height);
        // Stays -1 for sizes that are not in the list, such as one that is not square, and then no
        // entry is highlighted.
        int current = -1;
        if (editFromNametable) {
            // Entries 4 to 6 are nametable areas of 2 to 4 tiles, so size + 2 gives the index. The
            // selection code below goes back with i - 2, and both must change together with the
            // list.
            if (ntAreaW == ntAreaH && ntAreaW >= 2 && ntAreaW <= 4) current = ntAreaW + 2;
        } else if (editTilesW == editTilesH && editTilesW <= 4) {
            current = editTilesW - 1;
        }
        const ImGuiStyle& st = ImGui::GetStyle();
        // Room for the text, the arrow button, which is as wide as the frame is high, and the
        // padding on both sides.
        const float width = ImGui::CalcTextSize(preview).x + ImGui::GetFrameHeight() + 2 * st.FramePadding.x;
        ImGui::SameLine();
        // A narrow window puts it on the next row rather than past its edge.
        if (ImGui::GetContentRegionAvail().x < width) ImGui::NewLine();
        const float target = ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - width;
        // The combo is only ever moved to the right. If even a fresh row is too narrow, it starts
        // at the left instead of at a negative offset.
        if (target > ImGui::GetCursorPosX()) ImGui::SetCursorPosX(target);
        ImGui::SetNextItemWidth(width);
        const bool open = ImGui::BeginCombo("##editsize", preview, ImGuiComboFlags_HeightLargest);
        logItem(*this, "editsize");
        if (open) {
            for (int i = 0; i < 7; ++i) {
                if (i == 4) {
                    ImGui::Separator();
                    ImGui::TextDisabled("Nametable area (right-click the nametable to move it)");
                }
                if (ImGui::Selectable(kSizes[i], i == current)) {
                    if (i < 4) {
                        // g was built at the top of the function, so the canvas below still draws
                        // the old size in this frame and the new one in the next.
                        editFromNametable = 0;
                        editTilesW = editTilesH = i + 1;
                    } else {
                        editFromNametable = 1;
                        ntAreaW = ntAreaH = i - 2;
                        clampState();
                    }
                }
                logItem(*this, std::string("size") + std::to_string(i));
            }
            ImGui::EndCombo();
        }
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
            ImGui::SetTooltip(
                "Edit size (S cycles the tileset sizes). Screen sizes edit an area of the nametable,\nwith each tile "
                "in its own palette.");
    }
    // 8. Where else on the screen the edited tiles appear. The line keeps its row when there is
    // nothing to say, so the canvas below stays where it is while a stroke runs.
    {
        CanvasCtx c = canvasCtx();
        // Counts how often each tile occurs within the block itself. The map keeps the tiles in
        // order, so the list below is sorted by tile number.
        std::map<int, int> own;
        for (int r = 0; r < g.tilesH; ++r)
            for (int col = 0; col < g.tilesW; ++col) ++own[g.tile[r * 16 + col]];
        std::string list;
        int total = 0;
        for (const auto& [t, count] : own) {
            int n = canvas::usageCount(c, t);
            // The block is part of the screen in this mode, so its own cells are taken off. A tile
            // used 5 times on screen and twice in the block is listed with 3. A block from the
            // tileset is not on the screen, and its count stays whole.
            if (g.fromNametable) n -= count;
            if (n < 1) continue;
            char item[32];
            std::snprintf(item, sizeof item, "%s$%02X \xc3\x97%d", list.empty() ? "" : ", ", t & 0xFF, n);
            list += item;
            total += n;
        }
        if (!list.empty()) {
            const ImVec4 col = g.fromNametable ? ImVec4(1.0f, 0.78f, 0.3f, 1.0f) : ImVec4(0.55f, 0.58f, 0.65f, 1.0f);
            ImGui::TextColored(col, ICON_WARNING " %s %s",
                               g.fromNametable ? "Also used elsewhere on screen:" : "Used on screen:", list.c_str());
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
                ImGui::SetTooltip("Painting here changes these tiles everywhere they appear (%d other place%s).", total,
                                  total == 1 ? "" : "s");
        } else {
            ImGui::Dummy(ImVec2(0, ImGui::GetTextLineHeight()));
        }
    }
    // 9. The canvas fills the rest.
    drawCanvas(g, tileView, "##tecanvas");
    ImGui::End();
}

// =============================================================================================
// [Layers]

void Editor::addLayersWindow() {
    if ((int)tileWin.layerWins.size() >= kMaxLayerWins) {
        setStatus(layerWinsFullText());
        return;
    }
    // Takes the lowest free number, starting at 2 because the fixed window is the first. With
    // windows 2 and 4 open, the new one becomes 3.
    int n = 2;
    for (;; ++n) {
        bool used = false;
        for (const auto& win : tileWin.layerWins) used = used || win.first == n;
        if (!used) break;
    }
    // Starts in the mode that complements the fixed window: sprite layers if that one is set to
    // tiles, otherwise tiles.
    tileWin.layerWins.push_back({n, tileWin.layersMode == 1 ? 2 : 1});
    settingsChanged();
}

// The number and not the list position goes into the window id, so closing one extra window leaves
// the identity and the place of the others as they were.
void Editor::drawLayers() {
    drawLayersWindow(ICON_LAYERS "  Layers###Layers", &showLayers, tileWin.layersMode);
    for (size_t i = 0; i < tileWin.layerWins.size();) {
        char title[64];
        std::snprintf(title, sizeof title, ICON_LAYERS "  Layers %d###Layers%d", tileWin.layerWins[i].first,
                      tileWin.layerWins[i].first);
        // Windows in the list count as open, so the flag is set on each frame and is false
        // afterwards only if the window was closed during the draw.
        bool& open = tileWin.layerWinOpen[tileWin.layerWins[i].first];
        open = true;
        drawLayersWindow(title, &open, tileWin.layerWins[i].second);
        if (!open) {
            // After the erase the next window moves into position i, so i is not advanced.
            // Advancing it would skip that window for one frame.
            tileWin.layerWins.erase(tileWin.layerWins.begin() + (long)i);
            settingsChanged();
        } else {
            ++i;
        }
    }
}

// Draws the field and returns true only in the frame where a new, non-empty name is accepted by
// Enter or by a click elsewhere. Writing the name into the layer is left to the caller. The field
// works on the one rename buffer in tileWin, so a single rename can run at a time.
bool layerRenameField(Editor& e, float width, const std::string& logKey, const std::string& current, std::string& name) {
    TileWindowsState& t = e.tileWin;
    ImGui::SetNextItemWidth(width);
    // Takes the keyboard when the rename starts, and again whenever no item is active. The call
    // applies to the next widget, so it must stay directly before the input field.
    if (t.renameFocus || !ImGui::IsAnyItemActive()) {
        ImGui::SetKeyboardFocusHere();
        t.renameFocus = false;
    }
    const bool enter = ImGui::InputText("##rename", t.renameBuf, sizeof t.renameBuf,
                                        ImGuiInputTextFlags_AutoSelectAll | ImGuiInputTextFlags_EnterReturnsTrue);
    logItem(e, logKey);
    const bool fieldActive = ImGui::IsItemActive(), fieldHovered = ImGui::IsItemHovered();
    // Escape is tested first, so it discards the text even if Enter arrives in the same frame.
    // Name is left untouched then.
    if (ImGui::IsKeyPressed(ImGuiKey_Escape)) {
        t.renamingLayer = -1;
    } else if (enter || (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !fieldActive && !fieldHovered)) {
        t.renamingLayer = -1;
        name = t.renameBuf;
        return !name.empty() && name != current;
    }
    return false;
}

void Editor::drawLayersWindow(const char* title, bool* open, int& mode) {
    if (!*open) return;
    // The dock keeps windows by id (after "###") and shows the title before it.
    const std::string full(title);
    // "Layers 2###Layers2" is split into the id "Layers2" and the label in front of it. A title
    // without the marker serves as both.
    const size_t cut = full.find("###");
    const std::string id = cut == std::string::npos ? full : full.substr(cut + 3);
    const std::string label = cut == std::string::npos ? full : full.substr(0, cut);
    if (!dock.begin(id.c_str(), label.c_str(), open)) {
        ImGui::End();
        return;
    }
    static const char* const kModes[3] = {"Follow active editor", "Tiles (CHR)", "Sprite"};
    ImGui::SetNextItemWidth(-1);
    // Done before the combo uses the value as an index into its three names, so a mode outside 0
    // to 2 cannot read past the table.
    mode = std::clamp(mode, 0, 2);
    if (ImGui::Combo("##lmode", &mode, kModes, 3)) settingsChanged();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip))
        ImGui::SetTooltip(
            "Follow the editor you're working in, or always show the tile layers or the sprite's layers.\nAll Layers "
            "windows edit the same layers.");

    const bool haveSprite = curSprite() != nullptr;
    // Follow mode falls back to the tile layers when no sprite exists. The fixed sprite mode does
    // not, and shows the hint instead.
    const bool showSprite = mode == 2 || (mode == 0 && activeCanvas == kCanvasSprite && haveSprite);
    if (showSprite) {
        if (!haveSprite) {
            ImGui::TextDisabled("No sprite selected. Make or pick one in the Sprites tab.");
        } else {
            drawSpriteLayers();
        }
        ImGui::End();
        return;
    }

    nes::Chr& chr = doc.state.chr;
    ImGui::TextDisabled(ICON_LAYERS " Tileset (CHR)");
    CanvasCtx c = canvasCtx();
    const EditGrid active = canvas::buildGrid(c);
    // Both are values from before the buttons run. An operation can change the layers in this
    // frame, so the list further down reads chr again and does not use n.
    const int n = (int)chr.layers.size(), a = chr.activeLayer;
    // Every layer operation first places what floats, so lifted pixels land in their own layer.
    auto layerOp = [&](auto&& op) {
        // The order matters: committing after the operation could put the lifted pixels into
        // whichever layer is active by then.
        canvas::commitFloating(c, active);
        doc.beginEdit(nes::EditTiles);
        op(doc.state.chr);
        ++doc.revision;
    };
    FlowLayout flow;
    const float fh = ImGui::GetFrameHeight();
    flow.next(fh);
    // Adding stops at 32 layers, since 31 is the last count at which the button is enabled.
    // Duplicate has the same limit.
    if (iconButton(ICON_PLUS, "New layer", false, n <= 31))
        layerOp([&](nes::Chr& ch) { ch.addLayer("Layer " + std::to_string(n + 1)); });
    flow.next(fh);
    if (iconButton(ICON_DUPLICATE, "Duplicate layer", false, n <= 31)) layerOp([&](nes::Chr& ch) { ch.duplicateLayer(a); });
    flow.next(fh);
    if (iconButton(ICON_TRASH, "Delete layer", false, n > 1)) layerOp([&](nes::Chr& ch) { ch.deleteLayer(a); });
    flow.next(fh);
    // A higher index is higher in the stack, so "up" adds 1 and ends at n - 1. Moving down and
    // merging both need a layer beneath, hence a > 0.
    if (iconButton(ICON_ARROW_UP, "Move layer up", false, a < n - 1)) layerOp([&](nes::Chr& ch) { ch.moveLayer(a, +1); });
    flow.next(fh);
    if (iconButton(ICON_ARROW_DOWN, "Move layer down", false, a > 0)) layerOp([&](nes::Chr& ch) { ch.moveLayer(a, -1); });
    flow.next(fh);
    if (iconButton(ICON_MERGE, "Merge down", false, a > 0)) layerOp([&](nes::Chr& ch) { ch.mergeDown(a); });
    ImGui::Separator();

    // The thumbnails show what each layer holds under the area being edited; a sprite grid has no
    // tiles, so they show the Tile Editor's block then.
    const EditGrid thumbGrid = active.kind == kCanvasTiles ? active : canvas::tileGrid(c);
    const float footer = ImGui::GetTextLineHeightWithSpacing() * 2 + ImGui::GetStyle().ItemSpacing.y;
    // A negative height leaves that much space below the list, where the hint text goes.
    ImGui::BeginChild("##layerlist", ImVec2(0, -footer));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float R = std::max(34.0f, 1.6f * ImGui::GetFrameHeight());
    // Runs from the last layer to the first, so the topmost layer heads the list.
    for (int i = (int)chr.layers.size() - 1; i >= 0; --i) {
        ImGui::PushID(i);
        const ImVec2 row = ImGui::GetCursorScreenPos();
        const float rowW = ImGui::GetContentRegionAvail().x;
        const std::string key = "layer" + std::to_string(i) + "/";
        if (i == chr.activeLayer)
            dl->AddRectFilled(row, ImVec2(row.x + rowW, row.y + R), withAlpha(ui::kAccent, 0x3C), 3.0f);
        const float by = row.y + std::floor((R - fh) / 2);
        nes::Layer& layer = chr.layers[i];
        ImGui::SetCursorScreenPos(ImVec2(row.x + 2, by));
        if (iconButton(layer.visible ? ICON_EYE : ICON_EYE_OFF, layer.visible ? "Hide layer" : "Show layer", false, true)) {
            const int idx = i;
            layerOp([&](nes::Chr& ch) {
                ch.layers[idx].visible = !ch.layers[idx].visible;
                // Visibility changes the combined picture, so the tiles are composited again.
                // Locking changes no pixels and needs no such step.
                ch.recompositeAll();
            });
        }
        logItem(*this, key + "eye");
        ImGui::SameLine(0, 2);
        if (iconButton(chr.layers[i].locked ? ICON_LOCK : ICON_UNLOCK, chr.layers[i].locked ? "Unlock layer" : "Lock layer",
                       chr.layers[i].locked != 0, true)) {
            const int idx = i;
            layerOp([&](nes::Chr& ch) { ch.layers[idx].locked = !ch.layers[idx].locked; });
        }
        logItem(*this, key + "lock");
        // Thumbnail.
        const float S = R - 6;
        const ImVec2 t0(ImGui::GetItemRectMax().x + 6, row.y + 3);
        dl->AddRectFilled(t0, ImVec2(t0.x + S, t0.y + S), 0xFF302A28u);
        const int tw = std::max(1, thumbGrid.width);
        // Thumbnail pixels are scaled by the width alone: a 16 pixel block in a 28 pixel thumbnail
        // gets 1.75 each. Rows beyond the width are cut off, so a tall block shows its upper part.
        const float q = S / tw;
        const nes::Layer& L = chr.layers[i];
        for (int y = 0; y < std::min(tw, thumbGrid.height); ++y)
            for (int x = 0; x < tw; ++x) {
                const int cellIdx = (y / 8) * 16 + x / 8;
                const int tile = thumbGrid.tile[cellIdx];
                // Pixel 10,3 lies in cell 1 and reads entry 3 * 8 + 2 = 26 of that tile. A tile
                // number the layer does not have reads as 0 and shows the checkerboard.
                const int v = (tile >= 0 && tile < (int)L.tiles.size()) ? (L.tiles[tile].pixels[(y % 8) * 8 + x % 8] & 3) : 0;
                // The extra 0.3 makes neighbouring squares overlap slightly, which hides gaps
                // caused by fractional sizes.
                const ImVec2 p0(t0.x + x * q, t0.y + y * q), p1(p0.x + q + 0.3f, p0.y + q + 0.3f);
                if (v != 0)
                    dl->AddRectFilled(p0, p1, nes::masterColorU32(doc.state.palettes.get(thumbGrid.pal[cellIdx] & 7, v)));
                else if (((y / 2) + (x / 2)) & 1)
                    dl->AddRectFilled(p0, p1, 0xFF463D3Au);
            }
        dl->AddRect(t0, ImVec2(t0.x + S, t0.y + S), 0xB4000000u);
        // Name, or the rename field.
        const float nameX = t0.x + S + 8;
        const float nameW = std::max(20.0f, row.x + rowW - nameX - 4);
        if (tileWin.renamingLayer == i) {
            ImGui::SetCursorScreenPos(ImVec2(nameX, by));
            std::string name;
            if (layerRenameField(*this, nameW, key + "rename", chr.layers[i].name, name)) {
                // A name touches no pixels, so this skips layerOp and leaves floating pixels
                // floating. It is still an edit of the document and begins one like the others.
                doc.beginEdit(nes::EditTiles);
                doc.state.chr.layers[i].name = name;
                ++doc.revision;
            }
        } else {
            ImGui::SetCursorScreenPos(ImVec2(nameX, row.y));
            ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0, 0.5f));
            const bool clicked = ImGui::Selectable(chr.layers[i].name.c_str(), false, ImGuiSelectableFlags_AllowDoubleClick,
                                                   ImVec2(nameW, R));
            ImGui::PopStyleVar();
            logItem(*this, key + "name");
            if (ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) ImGui::SetTooltip("Double-click to rename");
            if (clicked) {
                // The first click of a double click has already made the layer active through the
                // branch below, and the second starts the rename. A name longer than the buffer is
                // cut when it is copied.
                if (ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
                    tileWin.renamingLayer = i;
                    std::snprintf(tileWin.renameBuf, sizeof tileWin.renameBuf, "%s", chr.layers[i].name.c_str());
                    tileWin.renameFocus = true;
                } else if (i != chr.activeLayer) {
                    // Has to happen before activeLayer changes, or the lifted pixels would land in
                    // the newly chosen layer. Choosing a layer raises the revision but does not
                    // begin an edit.
                    canvas::commitFloating(c, active);
                    doc.state.chr.activeLayer = i;
                    ++doc.revision;
                }
            }
        }
        // Each row places its items by absolute position, so the cursor is set to the start of the
        // next row by hand. The empty item after it makes ImGui count that position in the list's
        // height.
        ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + R + 2));
        ImGui::Dummy(ImVec2(0, 0));
        ImGui::PopID();
    }
    // A rename of a layer that went away (deleted, undone) ends.
    // (Sprite layer renames are numbered from 1000 and end in their own list.)
    if (tileWin.renamingLayer >= (int)chr.layers.size() && tileWin.renamingLayer < 1000) tileWin.renamingLayer = -1;
    ImGui::EndChild();
    ImGui::PushTextWrapPos(0);
    ImGui::TextDisabled("Color 0 is transparent on layers. Saving a .chr flattens them; projects (.pxp) keep them.");
    ImGui::PopTextWrapPos();
    ImGui::End();
}
