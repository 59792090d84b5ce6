// The live shape of a pixel stroke on the nametable: the figure that follows the mouse until the
// stroke ends (lines, rectangles, ellipses, gradients, the contour fill, curves), as points with
// a colour each. What is particular to the screen is decided here: snapping to the 8 or 16 pixel
// grid, figures drawn from their centre with Alt, and each gradient pixel's sub-palette taken
// from the screen. The canvas's own figure and gradient rules come in as services.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "nes/ntpaint.h"

namespace nes {

struct Nametable;

struct NtShapeServices {
    // The tool's figure between two corners, centre flag off (the canvas's buildShape for the
    // current tool; it applies Shift itself).
    std::function<void(int x0, int y0, int x1, int y1, std::vector<raster::Pt>& out)> buildShape;
    // The gradient colour of a pixel for ramp position t (the canvas's gradientColorSub).
    std::function<int(int sub, int x, int y, float t, bool swap)> gradientColor;
    // Gradient Rectangle and Ellipse over the 256x240 screen (the canvas's shapeGradientIn).
    std::function<void(const std::function<int(int, int)>& subAt, bool swap, const std::vector<raster::Pt>& pts,
                       const std::function<void(int, int, uint8_t)>& put)>
        shapeGradient;
    std::vector<raster::Pt> footprint;  // the current tool's brush
    bool gradRadial = false;
    bool shift = false;
};

// Empties both lists and fills them with this frame's figure: points (possibly off the screen,
// duplicates kept, later ones drawn over earlier ones) and their colours 0-3. centreDrag: a
// stroke is active, the tool is not Line and Alt is held.
void ntPixelShape(const NtPaintState& st, int tool, const Nametable& nt, int px, int py, uint8_t colour, int snap,
                  bool centreDrag, const NtShapeServices& services, std::vector<raster::Pt>& points,
                  std::vector<uint8_t>& colours);

}  // namespace nes
