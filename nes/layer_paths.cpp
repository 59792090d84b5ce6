/*
 * Turns layer paths into pixels and answers geometric questions about them. Points of a curve
 * alternate between anchors and controls, and the editing functions add or remove them in ways
 * built on that alternation. Rasterising comes first for most other answers: the solid side, the
 * outline, the ground band and the home screen are all worked out from the pixel list, while
 * distance and insertion use the points themselves. The last function applies the home screen to a
 * whole map, moving paths between screens while keeping their place on the map.
 */
#include "nes/layer_paths.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "nes/document.h"
#include "nes/screens.h"
#include "nes/ntlayer_model.h"

namespace nes {

namespace {

// Project files may hold any coordinates. Rasterising clamps points far beyond any map (16 x 16
// screens) and stops at a pixel budget, so a hostile path can neither overflow the Bresenham
// arithmetic nor make a renderer allocate without end. Real paths never come near either limit.
constexpr int kCoordLimit = 1 << 16;
constexpr size_t kMaxPathPixels = size_t(1) << 21;

// Two clamped coordinates differ by at most 131072, so differences and their doubles stay far
// inside an int.
raster::Pt clampedPt(const std::array<int, 2>& p) {
    return {std::clamp(p[0], -kCoordLimit, kCoordLimit), std::clamp(p[1], -kCoordLimit, kCoordLimit)};
}

// Halves go away from zero, 2.5 to 3 and -2.5 to -3. The clamp comes first because lround's answer
// is undefined for values its type can't hold, and 2e9 also fits an int.
int roundAway(double v) { return (int)std::lround(std::clamp(v, -2e9, 2e9)); }

// The flag alone is not enough: with fewer than three points there is no control between two
// anchors, so drawing, measuring and inserting treat the path as straight.
bool isCurve(const NtPath& p) { return p.curve && p.points.size() >= 3; }

}  // namespace

std::vector<raster::Pt> pathPoints(const NtPath& path) {
    std::vector<raster::Pt> out;
    const std::vector<std::array<int, 2>>& pts = path.points;
    const size_t n = pts.size();
    if (n == 0) return out;
    auto plot = [&](int x, int y) {
        // Past the budget further pixels are dropped, so the list is cut short but stays usable.
        // The next line skips a repeated pixel, such as the end one segment shares with the start
        // of the next.
        if (out.size() >= kMaxPathPixels) return;
        if (out.empty() || out.back() != raster::Pt{x, y}) out.push_back({x, y});
    };
    if (n == 1) {
        plot(pts[0][0], pts[0][1]);
        return out;
    }
    auto lineTo = [&](size_t a, size_t b) {
        // Checked before rasterising, as a full list would otherwise still cost a walk over each
        // remaining line.
        if (out.size() >= kMaxPathPixels) return;
        const raster::Pt p = clampedPt(pts[a]), q = clampedPt(pts[b]);
        raster::line(p.x, p.y, q.x, q.y, plot);
    };
    if (!isCurve(path)) {
        for (size_t i = 0; i + 1 < n; ++i) lineTo(i, i + 1);
    } else {
        // Segments share their anchors: five points give the curves 0, 1, 2 and 2, 3, 4.
        for (size_t a = 0; a + 2 < n; a += 2) {
            if (out.size() >= kMaxPathPixels) break;
            raster::quadBezier(clampedPt(pts[a]), clampedPt(pts[a + 1]), clampedPt(pts[a + 2]), plot);
        }
        // An even count leaves a last point without a control, and a straight line joins it on.
        if (n % 2 == 0) lineTo(n - 2, n - 1);
    }
    // A path whose last point already lies on its first needs no closing line.
    if (path.closed && n >= 3 && pts[n - 1] != pts[0]) lineTo(n - 1, 0);
    return out;
}

// Straight segments are measured exactly by projection; curves are sampled, so their distance and
// parameter are approximate. With no segment to measure, the answer is 1e18 and segment -1.
double pathDistance(const NtPath& path, double x, double y, int* segment, double* t) {
    double best = 1e18, bestT = 0;
    int bestSeg = -1;
    auto offer = [&](double d, int seg, double tt) {
        // Strictly less, so at equal distance the earlier segment and the smaller parameter win.
        if (d < best) {
            best = d;
            bestSeg = seg;
            bestT = tt;
        }
    };
    const auto& p = path.points;
    const size_t n = p.size();
    if (isCurve(path)) {
        for (size_t s = 0; 2 * s + 2 < n; ++s) {
            const auto &A = p[2 * s], &C = p[2 * s + 1], &B = p[2 * s + 2];
            // 65 samples, both anchors included, so the parameter found is a multiple of 1/64.
            for (int i = 0; i <= 64; ++i) {
                const double u = i / 64.0, v = 1.0 - u;
                const double qx = v * v * A[0] + 2 * v * u * C[0] + u * u * B[0];
                const double qy = v * v * A[1] + 2 * v * u * C[1] + u * u * B[1];
                offer(std::hypot(x - qx, y - qy), (int)s, u);
            }
        }
    } else if (n >= 2) {
        auto measure = [&](const std::array<int, 2>& a, const std::array<int, 2>& b, int seg) {
            const double ax = a[0], ay = a[1], bx = b[0] - ax, by = b[1] - ay;
            const double len2 = bx * bx + by * by;
            // The projection is held to the segment's ends; a segment of length zero takes
            // parameter 0 and so avoids a division by zero.
            const double u = len2 > 0 ? std::clamp(((x - ax) * bx + (y - ay) * by) / len2, 0.0, 1.0) : 0.0;
            offer(std::hypot(x - (ax + u * bx), y - (ay + u * by)), seg, u);
        };
        for (size_t i = 0; i + 1 < n; ++i) measure(p[i], p[i + 1], (int)i);
        // The closing segment is numbered n - 1, so an insertion on it lands at index n, after the
        // last point.
        if (path.closed && n >= 3) measure(p[n - 1], p[0], (int)n - 1);
    }
    if (segment) *segment = bestSeg;
    if (t) *t = bestT;
    return best;
}

int pathInsertPoint(NtPath& path, double x, double y) {
    int seg = -1;
    double t = 0;
    pathDistance(path, x, y, &seg, &t);
    if (seg < 0) return -1;
    auto& p = path.points;
    if (isCurve(path)) {
        // De Casteljau split: A, Q, S, R, B traces the same curve as A, C, B.
        const size_t a = 2 * (size_t)seg;
        const double Ax = p[a][0], Ay = p[a][1], Cx = p[a + 1][0], Cy = p[a + 1][1], Bx = p[a + 2][0], By = p[a + 2][1];
        const double Qx = Ax + t * (Cx - Ax), Qy = Ay + t * (Cy - Ay);
        const double Rx = Cx + t * (Bx - Cx), Ry = Cy + t * (By - Cy);
        const double Sx = Qx + t * (Rx - Qx), Sy = Qy + t * (Ry - Qy);
        // Q replaces the old control, then S and R go in behind it. Two points are added, which
        // keeps anchors on even indices, and the new anchor S is at a + 2.
        p[a + 1] = {roundAway(Qx), roundAway(Qy)};
        p.insert(p.begin() + (long)a + 2, {{roundAway(Sx), roundAway(Sy)}, {roundAway(Rx), roundAway(Ry)}});
        return (int)a + 2;
    }
    // The given point itself is inserted, not its projection, so the line bends to pass through
    // it.
    p.insert(p.begin() + seg + 1, {roundAway(x), roundAway(y)});
    return seg + 1;
}

bool pathRemovePoint(NtPath& path, int index) {
    auto& p = path.points;
    const int n = (int)p.size();
    if (index < 0 || index >= n) return false;
    // Moves a point halfway between its neighbours, so it must have one on either side. The sum is
    // taken in 64 bits because two large coordinates can exceed an int.
    auto straighten = [&](int i) {
        p[i] = {(int)(((long long)p[i - 1][0] + p[i + 1][0]) / 2), (int)(((long long)p[i - 1][1] + p[i + 1][1]) / 2)};
    };
    if (!path.curve) {
        if (n <= 2) return false;
        p.erase(p.begin() + index);
        // Two points can't enclose anything, so the loop is opened.
        if (p.size() <= 2) path.closed = 0;
        return true;
    }
    if (n <= 2) return false;
    if (n == 3) {
        // A curve of three points is the smallest there is: its anchors stay, and its control can
        // merely be straightened.
        if (index != 1) return false;
        straighten(1);
        return true;
    }
    if (index % 2 == 1 && index != n - 1) {
        straighten(index);  // a control: the segment turns straight, nothing is removed
    } else if (index == n - 1) {
        p.erase(p.end() - 2, p.end());
    } else {
        p.erase(p.begin() + index, p.begin() + index + 2);  // an anchor with the control after it
    }
    return true;
}

void pathExtend(NtPath& path, bool atEnd, int x, int y) {
    auto& p = path.points;
    if (p.empty()) {
        p.push_back({x, y});
        return;
    }
    // Copied, not referenced: the insertions below may move the vector's storage.
    const std::array<int, 2> e = atEnd ? p.back() : p.front(), N{x, y};
    if (!path.curve) {
        if (atEnd) p.push_back(N);
        else p.insert(p.begin(), N);
        return;
    }
    // A control halfway keeps the new segment straight until the user bends it.
    const std::array<int, 2> M{(int)(((long long)e[0] + x) / 2), (int)(((long long)e[1] + y) / 2)};
    // The new anchor goes outermost at either end and the control next to the old end, so anchors
    // and controls keep alternating.
    if (atEnd) p.insert(p.end(), {M, N});
    else p.insert(p.begin(), {N, M});
}

bool pathIsCurveAnchor(const NtPath& path, int index) {
    const int n = (int)path.points.size();
    if (index < 0 || index >= n) return false;
    if (!path.curve) return true;
    return index % 2 == 0 || index == n - 1;
}

uint8_t pathSolidSide(const NtPath& path) {
    if (path.solidSide != 0) return path.solidSide;
    if (path.closed && path.points.size() > 2) return 6;
    // The two answers that need no pixels are settled above, which spares rasterising.
    return pathSolidSide(path, pathPoints(path));
}

uint8_t pathSolidSide(const NtPath& path, const std::vector<raster::Pt>& px) {
    if (path.solidSide != 0) return path.solidSide;
    if (path.closed && path.points.size() > 2) return 6;
    if (px.size() < 2) return 1;
    const raster::Pt F = px.front(), L = px.back();
    const double dx = L.x - F.x, dy = L.y - F.y;
    const double len = std::max(std::hypot(dx, dy), 1.0);
    double bulge = 0;
    // The cross product divided by the chord's length is a pixel's distance from the straight line
    // between the ends; the largest is how far the path bows.
    for (const raster::Pt& q : px) bulge = std::max(bulge, std::fabs((q.x - F.x) * dy - (q.y - F.y) * dx) / len);
    // A nearly straight path that runs more across than down has its ground below; a steeper one
    // gets no solid side. From (0, 0) to (100, 20) the answer is 5, from (0, 0) to (20, 100) it is
    // 1.
    if (bulge < 12) return std::fabs(dx) >= std::fabs(dy) ? 5 : 1;
    double area = 0;
    for (size_t i = 0; i < px.size(); ++i) {
        const raster::Pt& a = px[i];
        const raster::Pt& b = px[(i + 1) % px.size()];
        // Twice the signed area between path and chord. With y pointing down, a positive sum means
        // the path turns clockwise on screen, so the inside of the bow lies to the right of
        // travel.
        area += (double)a.x * b.y - (double)b.x * a.y;
    }
    return area > 0 ? 3 : 2;
}

std::vector<PolyPt> pathPolygon(const NtPath& path) { return pathPolygon(pathPoints(path)); }

std::vector<PolyPt> pathPolygon(const std::vector<raster::Pt>& px) {
    std::vector<PolyPt> poly;
    poly.reserve(px.size() / 2 + 1);
    for (size_t i = 0; i < px.size(); i += 2) poly.push_back({px[i].x + 0.5, px[i].y + 0.5});
    return poly;
}

std::vector<PolyPt> pathSolidRegion(const NtPath& path, double depth) {
    return pathSolidRegion(path, pathPoints(path), depth);
}

std::vector<PolyPt> pathSolidRegion(const NtPath& path, const std::vector<raster::Pt>& px, double depth) {
    const uint8_t side = pathSolidSide(path, px);
    if (side == 1) return {};
    if (side == 6) return pathPolygon(px);
    if (px.size() < 2) return {};
    const size_t count = px.size();
    std::vector<PolyPt> edge, offset;
    for (size_t i = 0; i < count; i += 2) {
        const PolyPt P{px[i].x + 0.5, px[i].y + 0.5};
        double nx = 0, ny = 0;
        if (side == 4) {
            ny = -1;
        } else if (side == 5) {
            ny = 1;
        } else {
            // The tangent over six pixels either way, so one stair step of a line doesn't tilt it.
            const raster::Pt& a = px[std::max(i, (size_t)6) - 6];
            // Both indices are held inside the list, so near the ends the tangent comes from a
            // shorter stretch.
            const raster::Pt& b = px[std::min(i + 6, count - 1)];
            const double tx = b.x - a.x, ty = b.y - a.y;
            const double len = std::max(std::hypot(tx, ty), 1e-6);
            if (side == 2) {
                // The normal is the tangent turned a quarter: travelling right, tangent (1, 0),
                // side 2 gets (0, -1), up on screen, and side 3 gets (0, 1), down.
                nx = ty / len;
                ny = -tx / len;
            } else {
                nx = -ty / len;
                ny = tx / len;
            }
        }
        edge.push_back(P);
        offset.push_back({P.x + depth * nx, P.y + depth * ny});
    }
    // Out along the line and back along its shifted copy: the reversed order makes one closed ring
    // and not a crossed shape.
    edge.insert(edge.end(), offset.rbegin(), offset.rend());
    return edge;
}

void pathHomeOffset(const NtPath& path, int& dx, int& dy) {
    dx = dy = 0;
    std::map<std::pair<long long, long long>, long long> counts;
    for (const raster::Pt& q : pathPoints(path)) ++counts[{screenOffsetOf(q.x, 256), screenOffsetOf(q.y, 240)}];
    auto own = counts.find({0, 0});
    long long best = own == counts.end() ? 0 : own->second;
    // Strictly more pixels are needed to beat the path's own screen. Between other screens with
    // equal counts, the lowest x offset wins, then the lowest y.
    for (const auto& [off, c] : counts)
        if (c > best) {
            best = c;
            dx = (int)off.first;
            dy = (int)off.second;
        }
}

int tidyLayerPaths(DocState& s, int layer, bool countOnly) {
    if (screenCount(s) < 2) return 0;
    ensureMap(s);
    const int W = s.mapWidth, H = s.mapHeight;
    struct Move {
        int screen, layer;
        NtPath path;
    };
    std::vector<Move> moves;
    int count = 0;
    for (int k = 0; k < W * H; ++k) {
        // The current screen's live content is in s.nametable, not in its slot of s.screens, so
        // reading the slot would miss it.
        Nametable& nt = k == s.curScreen ? s.nametable : s.screens[(size_t)k];
        const int layers = (int)std::min(s.ntLayerDefs.size(), nt.layerContents.size());
        for (int i = 0; i < layers; ++i) {
            if (layer != -1 && i != layer) continue;
            std::vector<NtPath>& paths = nt.layerContents[(size_t)i].paths;
            for (size_t j = 0; j < paths.size();) {
                int dx, dy;
                pathHomeOffset(paths[j], dx, dy);
                const int col = k % W + dx, row = k / W + dy;
                // A path whose home would lie off the map stays where it is.
                if ((dx == 0 && dy == 0) || col < 0 || col >= W || row < 0 || row >= H) {
                    ++j;
                    continue;
                }
                ++count;
                if (countOnly) {
                    ++j;
                    continue;
                }
                NtPath moved = paths[j];
                for (auto& pt : moved.points) {
                    // Shifting by whole screens keeps the place on the map: with dx 1, a point at
                    // x 300 becomes x 44 on the screen to the right.
                    pt[0] = (int)std::clamp<long long>((long long)pt[0] - dx * 256LL, INT_MIN, INT_MAX);
                    pt[1] = (int)std::clamp<long long>((long long)pt[1] - dy * 240LL, INT_MIN, INT_MAX);
                }
                moves.push_back({col + row * W, i, std::move(moved)});
                // j stays put, as the next path slides into this place.
                paths.erase(paths.begin() + (long)j);
            }
        }
    }
    // Moved paths are added after the scan has ended, so the scan never meets a path it has just
    // moved.
    for (Move& m : moves) {
        Nametable& nt = m.screen == s.curScreen ? s.nametable : s.screens[(size_t)m.screen];
        layerContent(nt, m.layer).paths.push_back(std::move(m.path));
    }
    return count;
}

}  // namespace nes
