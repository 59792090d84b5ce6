// Integer rasterising helpers: lines, rectangles, ellipses, quadratic curves and
// the 4x4 ordered-dither threshold.
//
// Every helper calls plot(x, y) once per produced pixel and never checks bounds
// (callers clip). The canvas tools, the nametable painter and the layer paths all
// rasterise through these, and previews draw the same points, so the exact pixels
// and the order they come out in must stay as they are.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace nes {
namespace raster {

struct Pt {
  int x = 0;
  int y = 0;
  bool operator==(const Pt& o) const { return x == o.x && y == o.y; }
  bool operator!=(const Pt& o) const { return !(*this == o); }
};

// Bresenham walk; both end points are plotted, the start first.
template <class Plot>
void line(int x0, int y0, int x1, int y1, Plot&& plot) {
  const int dx = std::abs(x1 - x0), sx = x0 < x1 ? 1 : -1;
  const int dy = -std::abs(y1 - y0), sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  int x = x0, y = y0;
  for (;;) {
    plot(x, y);
    if (x == x1 && y == y1) break;
    const int e2 = 2 * err;
    if (e2 >= dy) { err += dy; x += sx; }
    if (e2 <= dx) { err += dx; y += sy; }
  }
}

// Rows top to bottom, columns left to right; the outline keeps only the border.
template <class Plot>
void rect(int x0, int y0, int x1, int y1, bool filled, Plot&& plot) {
  const int l = std::min(x0, x1), r = std::max(x0, x1);
  const int t = std::min(y0, y1), b = std::max(y0, y1);
  for (int y = t; y <= b; ++y)
    for (int x = l; x <= r; ++x)
      if (filled || y == t || y == b || x == l || x == r) plot(x, y);
}

// The ellipse inscribed in the box (x0, y0)-(x1, y1). The rectangle-bounded
// midpoint walk records its quadrant pixels as one span per row; the outline is
// then every filled pixel that touches the outside on one of its four sides, so
// outline and fill always agree and no pixel is produced twice.
template <class Plot>
void ellipse(int x0, int y0, int x1, int y1, bool filled, Plot&& plot) {
  const int left = std::min(x0, x1), right = std::max(x0, x1);
  const int top = std::min(y0, y1), bottom = std::max(y0, y1);
  const long long ai = (long long)right - left, bi = (long long)bottom - top;
  if (ai == 0 || bi == 0) {
    rect(left, top, right, bottom, true, plot);
    return;
  }
  const int rows = bottom - top + 1;
  std::vector<int> lo(rows, right + 1), hi(rows, left - 1);
  auto mark = [&](long long x, long long y) {
    if (y < top || y > bottom) return;
    const int i = int(y - top);
    lo[i] = (int)std::min<long long>(lo[i], x);
    hi[i] = (int)std::max<long long>(hi[i], x);
  };
  const double a = double(ai), b = double(bi);
  const long long b1i = bi & 1;
  const double b1 = double(b1i);
  double dx = 4.0 * (1.0 - a) * b * b;
  double dy = 4.0 * (b1 + 1.0) * a * a;
  double err = dx + dy + b1 * a * a;
  long long xl = left, xr = right;
  long long yd = top + (bi + 1) / 2, yu = yd - b1i;
  const double A8 = 8.0 * a * a, B8 = 8.0 * b * b;
  do {
    mark(xl, yd); mark(xr, yd); mark(xl, yu); mark(xr, yu);
    const double e2 = 2.0 * err;
    if (e2 <= dy) { ++yd; --yu; dy += A8; err += dy; }
    if (e2 >= dx || 2.0 * err > dy) { ++xl; --xr; dx += B8; err += dx; }
  } while (xl <= xr);
  while (yd - yu <= bi) {
    mark(xl - 1, yd); mark(xr + 1, yd); mark(xl - 1, yu); mark(xr + 1, yu);
    ++yd; --yu;
  }
  for (int i = 0; i < rows; ++i) {
    const int y = top + i;
    for (int x = lo[i]; x <= hi[i]; ++x) {
      bool edge = filled || x == lo[i] || x == hi[i] || i == 0 || i == rows - 1;
      if (!edge) edge = x < lo[i - 1] || x > hi[i - 1] || x < lo[i + 1] || x > hi[i + 1];
      if (edge) plot(x, y);
    }
  }
}

// A polyline through n + 1 samples of the curve, joined by Bresenham walks, with
// consecutive duplicates removed.
template <class Plot>
void quadBezier(Pt p0, Pt c, Pt p1, Plot&& plot) {
  const double l1 = std::hypot(double(c.x - p0.x), double(c.y - p0.y));
  const double l2 = std::hypot(double(p1.x - c.x), double(p1.y - c.y));
  int n = int((l1 + l2) * 2.0);
  n = std::max(n, 2);
  plot(p0.x, p0.y);
  Pt last = p0, prev = p0;
  for (int i = 1; i <= n; ++i) {
    const double t = double(i) / n, s = 1.0 - t;
    const Pt q{int(std::lround(s * s * p0.x + 2 * s * t * c.x + t * t * p1.x)),
               int(std::lround(s * s * p0.y + 2 * s * t * c.y + t * t * p1.y))};
    line(prev.x, prev.y, q.x, q.y, [&](int x, int y) {
      if (x == last.x && y == last.y) return;
      plot(x, y);
      last = Pt{x, y};
    });
    prev = q;
  }
}

// The pixels of a closed freehand path (Contour, Lasso) on a w x h area: `fill` gets the inside
// by the even-odd rule, scanning rows through pixel centres with the path closed from its last
// point back to the first (a path crossing itself leaves the doubly enclosed parts out), each
// row left to right and clipped to the area; `outline` gets the path itself as Bresenham
// segments without the closing one (a single point is that point). Fill needs three points.
inline void pathPixels(const std::vector<Pt>& path, int w, int h, std::vector<Pt>& fill, std::vector<Pt>& outline) {
  fill.clear();
  outline.clear();
  const size_t k = path.size();
  if (k >= 3) {
    std::vector<double> xs;
    for (int y = 0; y < h; ++y) {
      const double yc = y + 0.5;
      xs.clear();
      for (size_t i = 0; i < k; ++i) {
        const Pt& a = path[(i + k - 1) % k];
        const Pt& b = path[i];
        const double xa = a.x + 0.5, ya = a.y + 0.5, xb = b.x + 0.5, yb = b.y + 0.5;
        if ((yc < ya) != (yc < yb)) xs.push_back((yc - ya) * (xb - xa) / (yb - ya) + xa);
      }
      std::sort(xs.begin(), xs.end());
      for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        const int from = std::max(0, (int)std::ceil(xs[i] - 0.5));
        const int to = std::min(w - 1, (int)std::floor(xs[i + 1] - 0.5));
        for (int x = from; x <= to; ++x) fill.push_back({x, y});
      }
    }
  }
  if (k == 1) outline.push_back(path[0]);
  for (size_t i = 0; i + 1 < k; ++i)
    line(path[i].x, path[i].y, path[i + 1].x, path[i + 1].y, [&](int x, int y) { outline.push_back({x, y}); });
}

// 4x4 Bayer threshold 0..15.
inline int bayer4(int x, int y) {
  static const int kTable[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  return kTable[y & 3][x & 3];
}

// 4-connected flood from (sx, sy) inside a w x h grid: visit(x, y) is called for the start and
// for every point reached through points where same(x, y) holds, each once, in the order a stack
// (right, left, down, up) pops them. The start must lie inside the grid.
template <class Same, class Visit>
void flood4(int w, int h, int sx, int sy, Same&& same, Visit&& visit) {
    std::vector<uint8_t> seen((size_t)w * h, 0);
    std::vector<Pt> stack{{sx, sy}};
    seen[(size_t)sy * w + sx] = 1;
    while (!stack.empty()) {
        const Pt p = stack.back();
        stack.pop_back();
        visit(p.x, p.y);
        const Pt next[4] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
        for (const Pt& n : next) {
            if (n.x < 0 || n.y < 0 || n.x >= w || n.y >= h) continue;
            uint8_t& v = seen[(size_t)n.y * w + n.x];
            if (v || !same(n.x, n.y)) continue;
            v = 1;
            stack.push_back(n);
        }
    }
}

}  // namespace raster
}  // namespace nes
