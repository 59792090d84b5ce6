// View maths of the pixel canvas: fitting, wheel zoom steps, the tiled-preview layout, and the
// grid's pixels as an RGBA picture. No GUI calls, so all of it is tested headless.
#include <algorithm>
#include <cmath>

#include "app/tile_windows_state.h"
#include "nes/document.h"
#include "nes/palette.h"

namespace canvasview {

int fitCell(float aw, float ah, int w, int h, bool tiled) {
    // The tiled view fits two grid widths and heights. A 128 by 128 grid in 1000 by 600 gets cell
    // 4, or 2 when tiled.
    const float f = tiled ? 2.0f : 1.0f;
    if (w <= 0 || h <= 0) return 2;
    const float fit = std::floor(std::min(aw / (w * f), ah / (h * f)));
    // A NaN or negative region (window collapsed to nothing) still gives the smallest cell.
    if (!(fit >= 2.0f)) return 2;
    return fit > 4096.0f ? 4096 : (int)fit;
}

int cellFor(int zoom, int fit) {
    // An index outside the table, such as a negative one, stands for the fit size.
    if (zoom < 0 || zoom >= kCellCount) return fit;
    return kCells[zoom];
}

int zoomStep(int zoom, int fit, int dir) {
    if (zoom < 0) {
        // From the fit cell: the current index is the largest table size not above it.
        int i = 0;
        for (int k = 0; k < kCellCount; ++k)
            if (kCells[k] <= fit) i = k;
        // Returns a table index, so one wheel step leaves fit mode. A dir of 0 counts as zooming
        // out.
        return dir > 0 ? std::min(i + 1, kCellCount - 1) : std::max(i - 1, 0);
    }
    if (dir > 0) return std::min(zoom + 1, kCellCount - 1);
    // Stops at index 0; stepping below it would switch back to the fit size.
    return zoom > 0 ? zoom - 1 : zoom;
}

ImVec2 scrollbars(ImVec2 content, ImVec2 region, float scrollbar, bool& horizontal, bool& vertical) {
    const bool wider = content.x > region.x + 0.5f, taller = content.y > region.y + 0.5f;
    // One bar takes room from the other axis and can force a second bar. Content 495 by 700 in 500
    // by 600 with 14-unit bars needs the vertical one, which leaves 486 < 495, so both appear.
    horizontal = wider || (taller && content.x > region.x - scrollbar);
    vertical = taller || (wider && content.y > region.y - scrollbar);
    return ImVec2(region.x - (vertical ? scrollbar : 0.0f), region.y - (horizontal ? scrollbar : 0.0f));
}

float gridOffset(int size, int cell, int copies, float avail) {
    // Start of the middle copy. Size 128, cell 2 and 3 copies in 500 give (768 - 256) / 2 = 256; a
    // single copy gives (500 - 256) / 2 = 122.
    return std::floor((std::max((float)size * cell * copies, avail) - (float)size * cell) / 2.0f);
}

ImVec2 zoomScroll(ImVec2 pos, ImVec2 scroll, ImVec2 avail, ImVec2 mouse, int w, int h, int cell, int newCell,
                  bool tiled) {
    const int k = tiled ? 3 : 1;
    const float ox = gridOffset(w, cell, k, avail.x), oy = gridOffset(h, cell, k, avail.y);
    // Grid coordinate under the mouse at the old cell size. The result below is the scroll that
    // puts the same coordinate under the mouse at the new size.
    float u = (mouse.x - (pos.x - scroll.x + ox)) / (float)cell;
    float v = (mouse.y - (pos.y - scroll.y + oy)) / (float)cell;
    if (tiled) {
        // The range covers all three copies, one on each side of the middle grid.
        u = std::clamp(u, (float)-w, 2.0f * w);
        v = std::clamp(v, (float)-h, 2.0f * h);
    } else {
        u = std::clamp(u, 0.0f, (float)w);
        v = std::clamp(v, 0.0f, (float)h);
    }
    const float ox2 = gridOffset(w, newCell, k, avail.x), oy2 = gridOffset(h, newCell, k, avail.y);
    // With w = 100, cell 4 to 8, avail 300, pos and scroll 0 and the mouse at 120, u is 30 and the
    // new scroll is 240 - 120 = 120.
    return ImVec2(std::max(0.0f, ox2 + pos.x + newCell * u - mouse.x), std::max(0.0f, v * newCell + oy2 + pos.y - mouse.y));
}

float centreScroll(int size, int cell, float avail) {
    // Centres the three copies: size 128 and cell 2 in 500 scroll by (768 - 500) / 2 = 134, and by
    // 0 when everything fits.
    return std::max(0.0f, std::floor((std::max(3.0f * size * cell, avail) - avail) / 2.0f));
}

void copyRange(float clipMin, float clipMax, float origin, float span, int& first, int& last) {
    if (!(span > 0)) {
        first = last = 0;
        return;
    }
    // Copy 0 starts at origin, and both ends are inclusive. Origin 100, span 256 and clip 0 to 500
    // give -1 to 1. Clamping before the cast keeps huge values within int range.
    first = (int)std::clamp(std::floor((clipMin - origin) / span), -4.0f, 4.0f);
    last = (int)std::clamp(std::floor((clipMax - origin) / span), -4.0f, 4.0f);
}

float toCanvas(float screen, float origin, float cell) {
    return std::clamp((screen - origin) / cell, -1000000.0f, 1000000.0f);
}

void canvasColours(const uint8_t palettes[32], uint32_t out[32]) {
    for (int i = 0; i < 32; ++i) out[i] = nes::masterColorU32(palettes[i]);
}

void renderGrid(const CanvasCtx& c, const EditGrid& g, const uint32_t colours[32], std::vector<uint32_t>& out) {
    out.assign((size_t)std::max(0, g.width) * std::max(0, g.height), 0);
    const nes::DocState& s = c.doc.state;
    const nes::Sprite* sp = nullptr;
    if (g.kind == kCanvasSprite) {
        // A missing sprite or frame returns here with the picture at its full size and wholly
        // transparent.
        if (g.sprite < 0 || g.sprite >= (int)s.sprites.size()) return;
        sp = &s.sprites[g.sprite];
        if (g.frame < 0 || g.frame >= (int)sp->frames.size()) return;
    }
    for (int y = 0; y < g.height; ++y) {
        for (int x = 0; x < g.width; ++x) {
            uint32_t colour;
            if (sp) {
                if (sp->topLayerAt(g.frame, x, y) < 0) continue;  // transparent: the checkerboard shows
                // Each sub-palette has four entries: sub-palette 5 with colour 2 reads entry 22.
                colour = colours[(canvas::compSub(c, g, x, y) & 7) * 4 + canvas::pxComp(c, g, x, y)];
            } else {
                // Colour 0 shows entry 0 of the cell's sub-palette: a tile grid is always opaque.
                colour = colours[(g.pal[(y / 8) * 16 + x / 8] & 7) * 4 + canvas::pxComp(c, g, x, y)];
            }
            out[(size_t)y * g.width + x] = colour;
        }
    }
}

}  // namespace canvasview
