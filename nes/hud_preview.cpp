/*
 * Works out where the preview's parts lie and turns pointer positions into parts and cells.
 * hudPartArea is the shared base: hit testing and the search for free cells both measure with it,
 * in NES pixels, and only hit testing applies the preview's scale and origin. Dragging works in
 * whole tiles from the position at the press.
 */
#include "nes/hud_preview.h"

#include <algorithm>
#include <cmath>

#include "nes/hud_render.h"

namespace nes {

float hudPreviewScale(float width, float height) {
    // The tighter limit wins: 512 x 800 allows 2.0 by width and about 1.83 by height, which rounds
    // down to 1.5.
    const float fit = std::min(width / 256.0f, 0.55f * height / 240.0f);
    return std::max(1.0f, std::floor(2.0f * fit) / 2.0f);
}

HudArea hudPartArea(const Hud& hud, const HudElem& part) {
    // Stored sizes are any int from a project file: doubles keep the products exact.
    double cells = 1, rows = 1;
    switch (part.kind) {
        case 0:
            // The same minimum of two tiles as in drawBox, so the area matches what is drawn.
            cells = std::max(part.w, 2);
            rows = std::max(part.h, 2);
            break;
        case 1: cells = std::max<double>((double)part.text.size(), 1); break;
        case 2: cells = std::clamp(part.digits, 1, 10); break;
        case 3: cells = std::max(part.w, 1); break;
        default: break;
    }
    return {8.0 * part.x, 8.0 * ((double)hud.firstRow() + part.y), 8 * cells, 8 * rows};
}

int hudPartAt(const Hud& hud, float ox, float oy, float scale, float px, float py) {
    for (int pass = 0; pass < 2; ++pass)
        for (int i = (int)hud.parts.size() - 1; i >= 0; --i) {
            const HudElem& part = hud.parts[(size_t)i];
            if ((part.kind == 0) != (pass == 1)) continue;
            const HudArea a = hudPartArea(hud, part);
            const double x = ox + a.x * scale, y = oy + a.y * scale;
            // Right and bottom edges are exclusive, so a point between two touching parts belongs
            // to one of them.
            if (px >= x && py >= y && px < x + a.w * scale && py < y + a.h * scale) return i;
        }
    return -1;
}

void hudDragPart(HudElem& part, const Hud& hud, int startX, int startY, float dx, float dy, float scale) {
    const double tile = 8.0 * scale;
    // std::round takes halves away from zero: a drag of -4s pixels is one tile left, as +4s is right.
    const double x = (double)startX + std::round(dx / tile), y = (double)startY + std::round(dy / tile);
    part.x = (int)std::clamp(x, 0.0, 31.0);
    part.y = (int)std::clamp(y, 0.0, (double)hudRowCount(hud) - 1);
}

// The part must not be in the HUD's list yet, or its own cells would count as taken.
void hudPlaceInFreeCells(const Hud& hud, HudElem& part) {
    if (part.kind == 0) return;
    const auto freeAt = [&](int x, int y) {
        HudElem at = part;
        at.x = x;
        at.y = y;
        const HudArea a = hudPartArea(hud, at);
        if (a.x + a.w > 256) return false;
        for (const HudElem& other : hud.parts) {
            if (other.kind == 0) continue;
            const HudArea b = hudPartArea(hud, other);
            if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h) return false;
        }
        return true;
    };
    const int rows = hudRowCount(hud);
    const long long cells = 32LL * rows;
    const long long start = std::clamp(part.y, 0, rows - 1) * 32LL + std::clamp(part.x, 0, 31);
    for (long long k = 0; k < cells; ++k) {
        // Wraps from the last cell to the first: with 4 rows, start 126 and k = 2 give cell 0.
        const long long cell = (start + k) % cells;
        if (freeAt(static_cast<int>(cell % 32), static_cast<int>(cell / 32))) {
            part.x = static_cast<int>(cell % 32);
            part.y = static_cast<int>(cell / 32);
            return;
        }
    }
}

}  // namespace nes
