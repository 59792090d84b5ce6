/*
 * Rebuilds the figure under the mouse from the stroke's start point, the pointer and the
 * modifiers, keeping nothing between calls. Corners are settled first (centre mirroring, then
 * snapping), then the figure's points come from the raster helpers or the supplied services. Each
 * point goes through add, which keeps the point and colour lists the same length. Lines, outlines
 * and curves are also widened by the brush footprint, while fills and gradients are not.
 */
#include "nes/ntshape.h"

#include <algorithm>
#include <cmath>

#include "nes/nametable.h"

namespace nes {

using raster::Pt;

void ntPixelShape(const NtPaintState& st, int tool, const Nametable& nt, int px, int py, uint8_t colour, int snap,
                  bool centreDrag, const NtShapeServices& sv, std::vector<Pt>& points, std::vector<uint8_t>& colours) {
    points.clear();
    colours.clear();
    // The curve is let through without an active stroke because its bending stage depends on
    // curveStage instead.
    if (tool != NtCurve && !st.active) return;
    const bool swap = st.button == 1;
    auto add = [&](int x, int y, int c) {
        points.push_back({x, y});
        colours.push_back((uint8_t)(c & 3));
    };
    auto widen = [&](const std::vector<Pt>& pts) {
        for (const Pt& p : pts)
            for (const Pt& o : sv.footprint) add(p.x + o.x, p.y + o.y, colour);
    };
    // Gradients take each pixel's palette from the screen the pixel lies on.
    auto subAt = [&](int x, int y) { return screenPalette(nt, x, y); };

    switch (tool) {
        case NtContour: {
            std::vector<Pt> fill, outline;
            raster::pathPixels(st.contour, 256, 240, fill, outline);
            for (const Pt& p : fill) add(p.x, p.y, colour);
            for (const Pt& p : outline) add(p.x, p.y, colour);
            return;
        }
        case NtGradient: {
            Pt a{st.startX, st.startY}, b{px, py};
            if (snap) {
                a = ntSnapPoint(a.x, a.y, snap);
                b = ntSnapPoint(b.x, b.y, snap);
            }
            // Equal ends give a zero length, which the ramp below divides by, so a click without a
            // drag draws nothing.
            if (a == b || !sv.gradientColor) return;
            const float dx = float(b.x - a.x), dy = float(b.y - a.y), l2 = dx * dx + dy * dy;
            for (const Pt& p : st.region) {
                const float vx = float(p.x - a.x), vy = float(p.y - a.y);
                // Linear ramps project the pixel onto the drag, radial ones compare distances. For
                // a drag from 0,0 to 10,0, pixel 5,7 gives 0.5 linear and about 0.86 radial. The
                // value is passed on unclamped and can be below 0 or above 1.
                const float t = sv.gradRadial ? std::sqrt(vx * vx + vy * vy) / std::sqrt(l2) : (vx * dx + vy * dy) / l2;
                add(p.x, p.y, sv.gradientColor(subAt(p.x, p.y), p.x, p.y, t, swap));
            }
            return;
        }
        case NtLine:
        case NtRect:
        case NtRectFilled:
        case NtEllipse:
        case NtEllipseFilled:
        case NtGradRect:
        case NtGradEllipse: {
            Pt a{st.startX, st.startY}, b{px, py};
            if (tool == NtLine) {
                if (snap) {
                    a = ntSnapPoint(a.x, a.y, snap);
                    b = ntSnapPoint(b.x, b.y, snap);
                }
            } else {
                if (centreDrag) {
                    int dx = b.x - a.x, dy = b.y - a.y;
                    // Shift is applied before mirroring so the figure stays square about its
                    // centre. From 100,100 to 110,104 the larger distance is 10, giving corners
                    // 90,90 and 110,110.
                    if (sv.shift) {
                        const int m = std::max(std::abs(dx), std::abs(dy));
                        dx = dx < 0 ? -m : m;
                        dy = dy < 0 ? -m : m;
                        b = {a.x + dx, a.y + dy};
                    }
                    a = {a.x - dx, a.y - dy};
                }
                // Snapping follows the mirroring, so it acts on the final corners and not on the
                // centre.
                if (snap) ntCoverSnap(a, b, snap);
            }
            std::vector<Pt> shape;
            if (sv.buildShape) sv.buildShape(a.x, a.y, b.x, b.y, shape);
            if (tool == NtGradRect || tool == NtGradEllipse) {
                if (sv.shapeGradient) sv.shapeGradient(subAt, swap, shape, [&](int x, int y, uint8_t c) { add(x, y, c); });
            } else if (tool == NtRectFilled || tool == NtEllipseFilled) {
                for (const Pt& p : shape) add(p.x, p.y, colour);
            } else {
                widen(shape);
            }
            return;
        }
        case NtCurve: {
            std::vector<Pt> curve;
            // Stage 1 bends the stored ends towards the pointer; before that, an active stroke
            // shows the straight line between them. With neither, the curve stays empty and so do
            // the lists.
            if (st.curveStage == 1) {
                // Two screens beyond each edge: far enough to bend anything, bounded in size.
                const Pt c{std::clamp(px, -512, 768), std::clamp(py, -480, 720)};
                raster::quadBezier({st.curveX0, st.curveY0}, c, {st.curveX1, st.curveY1},
                                   [&](int x, int y) { curve.push_back({x, y}); });
            } else if (st.active) {
                Pt a{st.startX, st.startY}, b{px, py};
                if (snap) {
                    a = ntSnapPoint(a.x, a.y, snap);
                    b = ntSnapPoint(b.x, b.y, snap);
                }
                raster::line(a.x, a.y, b.x, b.y, [&](int x, int y) { curve.push_back({x, y}); });
            }
            widen(curve);
            return;
        }
        default: return;
    }
}

}  // namespace nes
