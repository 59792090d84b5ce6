// State of the layer canvas on the Nametable: the cached pictures of the layers, one press-drag-
// release gesture (dragging, the selection rectangle, a grabbed path point) and the palette-brush
// stroke; kept while the editor runs, never saved. The settings of new items, the selection, the
// path being drawn and whether the gesture has opened its undo step sit with the Nametable Layers
// window (app/ntlayers_state.h), which reads or resets them too. The code lives in
// editor/layer_canvas*.cpp.
//
// Also the canvas mapping every piece of the canvas shares: screen pixels of the edited screen
// (extended onto its map neighbours, -256 is the left neighbour's left edge) to canvas positions,
// with a gap between the screens in Map mode.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "app/textures.h"
#include "nes/layer_cache.h"
#include "nes/nametable.h"

namespace layercanvas {

// Layer pictures are cached per slot (0 the edited screen, 1-8 its map neighbours) and layer
// (layers from 15 on share the entries of 15).
constexpr int kSlots = 9, kLayersPerSlot = 16, kEntries = kSlots * kLayersPerSlot;
// How near (canvas pixels) the mouse must be to a point or a line to take it.
constexpr float kHitRadius = 12.0f;

inline int cacheEntry(int slot, int layer) {
    slot = slot < 0 ? 0 : slot > kSlots - 1 ? kSlots - 1 : slot;
    return slot * kLayersPerSlot + (layer < 15 ? layer : 15);
}

// Canvas pixels between two map screens: only in Map mode without the seamless map.
inline float gapFor(float zoom, bool mapMode, bool seamless) {
    if (!mapMode || seamless) return 0.0f;
    return zoom * 2 > 4 ? zoom * 2 : 4.0f;
}

// Offset of screen pixel p (screens `size` pixels long) from the origin, gaps included.
inline float toCanvas(double p, float zoom, float gap, int size) {
    return (float)(p * zoom + std::floor(p / size) * gap);
}

// Screen pixel under canvas offset d: a position in a gap counts as the last pixel of the screen
// before it. Keeps the fraction.
inline double fromCanvas(double d, float zoom, float gap, int size) {
    const double cell = size * (double)zoom + gap;
    const double c = std::floor(d / cell);
    double r = d - c * cell;
    const double last = size * (double)zoom - 1e-3;
    if (r > last) r = last;
    return c * size + r / zoom;
}

// v rounded to the nearest multiple of step, halves away from zero; a step of 0 or less keeps v.
inline int roundAway(double v, int step) {
    if (step <= 0) return (int)std::floor(v);
    const double q = v / step;
    return (int)(q < 0 ? -std::floor(-q + 0.5) : std::floor(q + 0.5)) * step;
}

// v rounded to step with halves upward (floor(v / s + 0.5) * s).
inline int roundUp(int v, int step) {
    if (step <= 0) return v;
    return (int)std::floor((double)v / step + 0.5) * step;
}

}  // namespace layercanvas

struct LayerCanvasState {
    // ---- Drawing: one texture per cache entry, the key of the picture it holds (0 none) and its
    // pixels, so a new picture uploads only the rectangle where it differs.
    Texture ntlOverlayTex[layercanvas::kEntries];
    uint64_t ntlOverlayKey[layercanvas::kEntries] = {};
    std::vector<uint32_t> ntlOverlayShown[layercanvas::kEntries];
    std::vector<uint32_t> overlayPixels;  // reused between renders
    // The layers rendered on the screens, shared by the pictures, the clash list and the bake
    // preview; each is rendered again only when what it draws from changed.
    nes::LayerPictures pictures;

    // ---- One gesture (press, drag, release) and at most one undo step.
    bool ntlDragging = false;                 // the gesture drags the selection
    int ntlGrabPoint = -1;                    // point of the current path the press took, -1 none
    std::array<float, 2> ntlDragFrom{0, 0};   // screen pixels the next drag step is measured from
    bool ntlDragRebase = false;               // take ntlDragFrom from the mouse next frame
    bool ntlMarquee = false;                  // a selection rectangle is being dragged
    bool ntlMarqueeAdd = false;               // it adds to the selection (Shift at its start)
    std::array<float, 2> ntlMarqueeFrom{0, 0};
    bool rightHeld = false;                   // the gesture's button is the right one

    // ---- Palette brush stroke and the area the clash menu acts on.
    bool ntlPaintStroke = false;
    bool ntlPaintErase = false;
    int ntlClashArea = 0;
};
