// Canvas selections, the floating selection with its transforms, and undo and redo
// while something floats.
//
// Sections:
//   Selection mask
//   Lifting and the transform box
//   Transform drags
//   Rendering
//   Commit, cancel, discard
//   Undo and redo
#include <algorithm>
#include <cmath>

#include "app/canvas_state.h"
#include "nes/document.h"

namespace canvas {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Round half away from zero, as the pixel positions of the box are defined.
int roundAway(double v) { return (int)std::lround(v); }

// Floors instead of truncating, so x = -0.5 is tested as pixel -1 and not as pixel 0.
bool mouseOk(float x, float y) { return mouseValid((int)std::floor(x), (int)std::floor(y)); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Selection mask

bool selAt(const CanvasCtx& c, int x, int y) {
  const CanvasState& s = c.cs;
  // The mask is row-major, selWidth by selHeight. Coordinates outside it simply read as
  // unselected, so callers need not clip first.
  if (!s.hasSelection || x < 0 || y < 0 || x >= s.selWidth || y >= s.selHeight) return false;
  const size_t i = (size_t)x + (size_t)y * s.selWidth;
  return i < s.selMask.size() && s.selMask[i] != 0;
}

// Bounds are inclusive: one selected pixel at (5, 3) gives 5, 3, 5, 3, so a width is x1 - x0 + 1.
// On a false return the outputs are either untouched or still hold the start values, so they must
// not be used.
bool selectionBounds(const CanvasCtx& c, int& x0, int& y0, int& x1, int& y1) {
  const CanvasState& s = c.cs;
  if (!s.hasSelection) return false;
  x0 = y0 = 0x100000;
  x1 = y1 = -1;
  for (int y = 0; y < s.selHeight; ++y)
    for (int x = 0; x < s.selWidth; ++x) {
      const size_t i = (size_t)x + (size_t)y * s.selWidth;
      if (i >= s.selMask.size() || !s.selMask[i]) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  return x1 >= 0;
}

// Mode 0 replaces the selection, 1 adds to it and any other value subtracts from it. Returns
// whether any pixel is selected afterwards.
bool selApply(CanvasCtx& c, const std::vector<uint8_t>& mask, int mode) {
  CanvasState& s = c.cs;
  const int w = c.grid.width, h = c.grid.height;
  const size_t n = (size_t)std::max(0, w) * std::max(0, h);
  // A mask made for another grid size cannot be merged, because its indices mean other pixels: 300
  // is (44, 1) at width 256 but (44, 2) at width 128. It is cleared to the current size first.
  if (!s.hasSelection || s.selWidth != w || s.selHeight != h || mask.size() != n) {
    s.selMask.assign(n, 0);
    s.selWidth = w;
    s.selHeight = h;
  }
  if (s.selMask.empty()) {
    s.hasSelection = false;
    return false;
  }
  const size_t count = std::min(mask.size(), s.selMask.size());
  for (size_t i = 0; i < count; ++i) {
    if (mode == 0) s.selMask[i] = mask[i];
    else if (mode == 1) s.selMask[i] |= mask[i];
    else if (mask[i]) s.selMask[i] = 0;
  }
  // Subtracting can remove the last pixel, and a replacing mask can be empty, so the flag is
  // recomputed from the mask instead of being set to true.
  s.hasSelection = std::any_of(s.selMask.begin(), s.selMask.end(), [](uint8_t b) { return b != 0; });
  return s.hasSelection;
}

void selectAll(CanvasCtx& c, const EditGrid& g) {
  // Must come first: commitFloating rebuilds selMask from the floating pixels and would overwrite
  // the full mask set below.
  commitFloating(c, g);
  CanvasState& s = c.cs;
  s.selWidth = g.width;
  s.selHeight = g.height;
  s.selMask.assign((size_t)std::max(0, g.width) * std::max(0, g.height), 1);
  s.hasSelection = !s.selMask.empty();
  if (!isSelectTool(c.tool)) c.tool = ToolSelRect;
}

void clearSelection(CanvasCtx& c) {
  // With the sizes at zero as well, the next selApply on a non-empty grid sees a mismatch and
  // starts from a fresh mask.
  c.cs.hasSelection = false;
  c.cs.selMask.clear();
  c.cs.selWidth = c.cs.selHeight = 0;
}

// ---------------------------------------------------------------------------------------
// Lifting and the transform box

void liftSelection(CanvasCtx& c, const EditGrid& g) {
  int x0, y0, x1, y1;
  // Any refusal leaves c.floating as it was, so a caller has to test floating.active afterwards,
  // as beginTransform does.
  if (!c.cs.hasSelection || !selectionBounds(c, x0, y0, x1, y1) || !canPaint(c)) return;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  Floating f;
  f.active = 1;
  f.lifted = 1;
  f.srcWidth = w;
  f.srcHeight = h;
  f.pixels.assign((size_t)w * h, 0);
  f.mask.assign((size_t)w * h, 0);
  // Reset before the cut so that f.edited, read after the loop, reflects only what the pxSet calls
  // below did. undo uses it to decide whether the document must step back too.
  c.cs.editOpened = false;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      if (!selAt(c, x, y)) continue;
      const size_t i = (size_t)(x - x0) + (size_t)(y - y0) * w;
      // Unselected pixels inside the bounding box keep mask 0, so an irregular selection floats
      // with its holes and leaves those canvas pixels alone.
      f.mask[i] = 1;
      // The pixel has to be read before the next line sets it to 0 on the canvas.
      f.pixels[i] = (uint8_t)pxLayer(c, g, x, y);
      pxSet(c, g, x, y, 0, false);
    }
  f.edited = c.cs.editOpened;
  f.srcX = x0;
  f.srcY = y0;
  // Centres are measured between pixel edges, so an odd size gives a half: x0 = 10 and w = 5 make
  // 12.5.
  f.centerX = x0 + w / 2.0f;
  f.centerY = y0 + h / 2.0f;
  f.width = w;
  f.height = h;
  c.floating = std::move(f);
  renderFloating(c.floating);
}

// Gives the box of the floating selection, or the unrotated bounds of the mask when nothing
// floats. It ignores distortion; transformCorners handles that case before calling here.
bool transformBox(const CanvasCtx& c, float& cx, float& cy, float& w, float& h, float& angle) {
  if (c.floating.active) {
    cx = c.floating.centerX;
    cy = c.floating.centerY;
    w = (float)c.floating.width;
    h = (float)c.floating.height;
    angle = c.floating.angle;
    return true;
  }
  int x0, y0, x1, y1;
  if (!selectionBounds(c, x0, y0, x1, y1)) return false;
  w = float(x1 - x0 + 1);
  h = float(y1 - y0 + 1);
  cx = x0 + w / 2;
  cy = y0 + h / 2;
  angle = 0;
  return true;
}

namespace {

// Rotates the half-size offsets about the centre, taking the corner order from kHandleSign. At 90
// degrees an offset of (2, 1) becomes (-1, 2). The sampling loop at the end of renderFloating
// applies the inverse of this rotation, so the two must keep the same sign convention.
void boxCorners(double cx, double cy, double w, double h, double angle, double* xs, double* ys) {
  const double a = angle * kPi / 180.0, co = std::cos(a), si = std::sin(a);
  for (int k = 0; k < 4; ++k) {
    const double dx = kHandleSign[k][0] * w / 2, dy = kHandleSign[k][1] * h / 2;
    xs[k] = cx + dx * co - dy * si;
    ys[k] = cy + dx * si + dy * co;
  }
}

}  // namespace

bool transformCorners(const CanvasCtx& c, float* xs, float* ys) {
  // Once distorted, the four corners alone define the shape; centre, size and angle no longer
  // describe it.
  if (c.floating.active && c.floating.distorted) {
    for (int k = 0; k < 4; ++k) {
      xs[k] = c.floating.cornerX[k];
      ys[k] = c.floating.cornerY[k];
    }
    return true;
  }
  float cx, cy, w, h, angle;
  if (!transformBox(c, cx, cy, w, h, angle)) return false;
  double dx[4], dy[4];
  boxCorners(cx, cy, w, h, angle, dx, dy);
  for (int k = 0; k < 4; ++k) {
    xs[k] = (float)dx[k];
    ys[k] = (float)dy[k];
  }
  return true;
}

// Puts the knob dist beyond the midpoint of edge 0-1, pointing away from edge 2-3. With midpoints
// (10, 4) and (10, 12) and dist 22 it lands on (10, -18).
void rotateKnob(const float* xs, const float* ys, float dist, float& kx, float& ky) {
  const float tx = (xs[0] + xs[1]) / 2, ty = (ys[0] + ys[1]) / 2;
  const float bx = (xs[2] + xs[3]) / 2, by = (ys[2] + ys[3]) / 2;
  float dx = tx - bx, dy = ty - by;
  const float l = std::sqrt(dx * dx + dy * dy);
  // A box collapsed to no height has no direction to normalise, so the knob goes towards negative
  // y instead of dividing by zero.
  if (l < 0.0001f) {
    dx = 0;
    dy = -1;
  } else {
    dx /= l;
    dy /= l;
  }
  kx = tx + dx * dist;
  ky = ty + dy * dist;
}

// Returns 0 to 3 for corners, 4 to 7 for edge midpoints, 8 for rotation, 9 for moving and -1 for
// nothing. The order of the tests is the priority where the zones overlap.
int hitHandle(const CanvasCtx& c, float x, float y, float zoom) {
  float xs[4], ys[4];
  if (!transformCorners(c, xs, ys)) return -1;
  float hx[8], hy[8];
  for (int k = 0; k < 4; ++k) {
    hx[k] = xs[k];
    hy[k] = ys[k];
    // Handle 4 + k sits between corners k and k + 1, wrapping so that 7 lies between 3 and 0.
    // dragTransform relies on the same pairing.
    hx[4 + k] = (xs[k] + xs[(k + 1) % 4]) / 2;
    hy[4 + k] = (ys[k] + ys[(k + 1) % 4]) / 2;
  }
  int best = -1;
  float bestD = 0;
  for (int k = 0; k < 8; ++k) {
    // Multiplying by zoom turns the distance into screen units, so the grab radius looks the same
    // at every zoom: 7 units are 0.875 canvas pixels at zoom 8.
    const float d = std::hypot(hx[k] - x, hy[k] - y) * zoom;
    // The strict comparison lets the lower index win a tie, so a corner beats an edge midpoint
    // when a tiny box puts them on the same spot.
    if (d <= 7 && (best < 0 || d < bestD)) {
      best = k;
      bestD = d;
    }
  }
  if (best >= 0) return best;
  float kx, ky;
  rotateKnob(xs, ys, 22.0f / zoom, kx, ky);
  if (std::hypot(kx - x, ky - y) * zoom <= 9) return 8;
  bool in = false;
  for (int i = 0, j = 3; i < 4; j = i++) {
    // Even-odd crossing test, which also works for rotated and distorted shapes. The first
    // condition guarantees that the two y values differ, so the division is never by zero.
    if ((ys[i] > y) != (ys[j] > y) && x < (xs[j] - xs[i]) * (y - ys[i]) / (ys[j] - ys[i]) + xs[i]) in = !in;
  }
  // Inside a selection that has not been lifted the answer is -1, not a move, and the wider
  // rotation zone around the corners is not tried.
  if (in) return c.floating.active ? 9 : -1;
  for (int k = 0; k < 4; ++k)
    if (std::hypot(xs[k] - x, ys[k] - y) * zoom <= 26) return 8;
  return -1;
}

// ---------------------------------------------------------------------------------------
// Transform drags

void beginTransform(CanvasCtx& c, const EditGrid& g, int handle, float x, float y) {
  if (!mouseOk(x, y)) return;
  if (!c.floating.active) liftSelection(c, g);
  // liftSelection may have refused, for example with no selected pixels, and then no drag starts.
  if (!c.floating.active) return;
  CanvasState& s = c.cs;
  Floating& f = c.floating;
  // The start state is saved because dragTransform computes each step from it and not from the
  // previous step, so rounding does not build up during a drag.
  s.xformHandle = handle;
  s.xformStartX = x;
  s.xformStartY = y;
  s.xformStartCenterX = f.centerX;
  s.xformStartCenterY = f.centerY;
  s.xformStartAngle = f.angle;
  s.xformStartWidth = f.width;
  s.xformStartHeight = f.height;
  // Distortion starts only from a corner handle. The corners are seeded from the current box, so
  // the shape does not jump when the drag begins.
  if (handle >= 0 && handle <= 3 && (s.distortMode || c.ctrl) && !f.distorted) {
    float xs[4], ys[4];
    transformCorners(c, xs, ys);
    for (int k = 0; k < 4; ++k) {
      f.cornerX[k] = xs[k];
      f.cornerY[k] = ys[k];
    }
    // Set after transformCorners has run; with the flag already on, that call would return the
    // corner fields before they were filled.
    f.distorted = 1;
    renderFloating(f);
  }
  s.toolDragging = true;
  // Has to follow the seeding above, or a fresh distortion would drag from stale corners.
  for (int k = 0; k < 4; ++k) {
    s.xformStartCornerX[k] = f.cornerX[k];
    s.xformStartCornerY[k] = f.cornerY[k];
  }
}

void dragTransform(CanvasCtx& c, float x, float y) {
  CanvasState& s = c.cs;
  Floating& f = c.floating;
  if (s.xformHandle < 0 || !f.active || !mouseOk(x, y)) return;
  const int hnd = s.xformHandle;
  if (!f.distorted) {
    const double cx0 = s.xformStartCenterX, cy0 = s.xformStartCenterY;
    if (hnd == 9) {
      // Only the offset is rounded, so a centre on a half stays on a half and the pixels stay
      // aligned: 12.5 moved by 2.6 becomes 15.5.
      f.centerX = float(cx0 + roundAway(x - s.xformStartX));
      f.centerY = float(cy0 + roundAway(y - s.xformStartY));
    } else if (hnd == 8) {
      // Adds the change in the pointer's bearing around the centre to the start angle, so grabbing
      // the zone at any point causes no jump.
      double a = s.xformStartAngle +
                 (std::atan2(y - cy0, x - cx0) - std::atan2(s.xformStartY - cy0, s.xformStartX - cx0)) * 180.0 / kPi;
      // Snaps the resulting angle, not the turn: a start of 10 plus a turn of 12 gives 22, which
      // snaps to 15.
      if (c.shift) a = std::round(a / 15.0) * 15.0;
      f.angle = (float)a;
    } else if (hnd >= 0 && hnd <= 7) {
      const double a = s.xformStartAngle * kPi / 180.0, co = std::cos(a), si = std::sin(a);
      const double dx = x - cx0, dy = y - cy0;
      // Turns the pointer back into the box's own axes, where width and height can be measured
      // separately even if the box is rotated.
      const double lx = co * dx + si * dy, ly = co * dy - si * dx;
      const int sx = kHandleSign[hnd][0], sy = kHandleSign[hnd][1];
      const int w0 = std::max(1, s.xformStartWidth), h0 = std::max(1, s.xformStartHeight);
      // The anchor is the opposite side or corner, which must stay put. For a right-hand handle
      // (sx = 1) on a width of 16, ax is -8; a pointer at lx = 12 gives width 20 and moves the
      // centre by 2.
      const double ax = -sx * w0 / 2.0, ay = -sy * h0 / 2.0;
      int nw = w0, nh = h0;
      // The absolute value and the minimum of 1 mean that dragging past the anchor never gives a
      // negative or zero size, so the content is not mirrored.
      const int u = std::max(1, roundAway(std::fabs(lx - ax)));
      const int v = std::max(1, roundAway(std::fabs(ly - ay)));
      if (sx != 0) nw = u;
      if (sy != 0) nh = v;
      if (hnd <= 3 && c.shift) {
        // Keeps the proportions by following the axis that grew more: 16 by 8 dragged to 24 by 8
        // has k = 1.5 and becomes 24 by 12.
        const double k = std::max(double(v) / h0, double(u) / w0);
        nw = std::max(1, roundAway(w0 * k));
        nh = std::max(1, roundAway(h0 * k));
      }
      // Bounded so a wild drag cannot make the render allocate without limit.
      nw = std::min(nw, kMaxFloatingBox);
      nh = std::min(nh, kMaxFloatingBox);
      const double lcx = sx != 0 ? ax + sx * nw / 2.0 : 0.0;
      const double lcy = sy != 0 ? ay + sy * nh / 2.0 : 0.0;
      f.width = nw;
      f.height = nh;
      // The centre shift was found in box axes, so it is rotated back before being added;
      // otherwise the anchor would drift on a rotated box.
      f.centerX = float(cx0 + co * lcx - si * lcy);
      f.centerY = float(cy0 + si * lcx + co * lcy);
    }
  } else {
    const double dx = x - s.xformStartX, dy = y - s.xformStartY;
    // Corners and edges move in half-pixel steps: an offset of 0.3 becomes 0.5.
    const double hx = std::round(2 * dx) / 2, hy = std::round(2 * dy) / 2;
    if (hnd >= 0 && hnd <= 3) {
      f.cornerX[hnd] = float(s.xformStartCornerX[hnd] + hx);
      f.cornerY[hnd] = float(s.xformStartCornerY[hnd] + hy);
    } else if (hnd >= 4 && hnd <= 7) {
      // Edge handle h carries corners h - 4 and h - 3, wrapping at the end: 7 moves corners 3 and
      // 0.
      for (int k : {hnd - 4, (hnd - 3) % 4}) {
        f.cornerX[k] = float(s.xformStartCornerX[k] + hx);
        f.cornerY[k] = float(s.xformStartCornerY[k] + hy);
      }
    } else if (hnd == 9) {
      for (int k = 0; k < 4; ++k) {
        f.cornerX[k] = float(s.xformStartCornerX[k] + std::round(dx));
        f.cornerY[k] = float(s.xformStartCornerY[k] + std::round(dy));
      }
    } else if (hnd == 8) {
      double px = 0, py = 0;
      // A distorted shape turns about the mean of its four start corners, as its box centre is not
      // kept up to date.
      for (int k = 0; k < 4; ++k) {
        px += s.xformStartCornerX[k] / 4.0;
        py += s.xformStartCornerY[k] / 4.0;
      }
      double d = (std::atan2(y - py, x - px) - std::atan2(s.xformStartY - py, s.xformStartX - px)) * 180.0 / kPi;
      // No absolute angle is tracked for a distorted shape, so here the turn itself snaps to 15
      // degrees.
      if (c.shift) d = std::round(d / 15.0) * 15.0;
      const double r = d * kPi / 180.0, co = std::cos(r), si = std::sin(r);
      for (int k = 0; k < 4; ++k) {
        const double ox = s.xformStartCornerX[k] - px, oy = s.xformStartCornerY[k] - py;
        f.cornerX[k] = float(px + ox * co - oy * si);
        f.cornerY[k] = float(py + ox * si + oy * co);
      }
    }
  }
  renderFloating(f);
}

// ---------------------------------------------------------------------------------------
// Rendering

void renderFloating(Floating& f) {
  // Source buffers smaller than their stated size would be read out of range below. In that case
  // the previous output is left as it is.
  if (!f.active || f.srcWidth <= 0 || f.srcHeight <= 0 ||
      f.pixels.size() < (size_t)f.srcWidth * f.srcHeight || f.mask.size() < (size_t)f.srcWidth * f.srcHeight)
    return;
  f.width = std::min(std::max(1, f.width), kMaxFloatingBox);
  f.height = std::min(std::max(1, f.height), kMaxFloatingBox);
  f.outPixels.clear();
  f.outMask.clear();
  if (f.distorted) {
    const double x0 = f.cornerX[0], y0 = f.cornerY[0], x1 = f.cornerX[1], y1 = f.cornerY[1];
    const double x2 = f.cornerX[2], y2 = f.cornerY[2], x3 = f.cornerX[3], y3 = f.cornerY[3];
    // Both sums are zero for a parallelogram. Then g and h stay 0 and the mapping is affine;
    // otherwise they add the perspective part that sends the unit square to corners 0 to 3.
    const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
    double g = 0, h = 0;
    const double det = (x1 - x2) * (y3 - y2) - (x3 - x2) * (y1 - y2);
    if ((std::fabs(sx) > 1e-9 || std::fabs(sy) > 1e-9) && std::fabs(det) > 1e-12) {
      g = (sx * (y3 - y2) - (x3 - x2) * sy) / det;
      h = ((x1 - x2) * sy - sx * (y1 - y2)) / det;
    }
    const double a = x1 - x0 + g * x1, b = x3 - x0 + h * x3, cc = x0;
    const double d = y1 - y0 + g * y1, e = y3 - y0 + h * y3, ff = y0;
    // Bounds the output to at most 6144 pixels a side, from -2048 to 4096, however far a corner is
    // dragged.
    auto lim = [](double v) { return std::min(4096.0, std::max(-2048.0, v)); };
    const double minX = lim(std::floor(std::min({x0, x1, x2, x3}))), maxX = lim(std::ceil(std::max({x0, x1, x2, x3})));
    const double minY = lim(std::floor(std::min({y0, y1, y2, y3}))), maxY = lim(std::ceil(std::max({y0, y1, y2, y3})));
    f.outX = (int)minX;
    f.outY = (int)minY;
    f.outWidth = std::max(1, (int)(maxX - minX));
    f.outHeight = std::max(1, (int)(maxY - minY));
    f.outPixels.assign((size_t)f.outWidth * f.outHeight, 0);
    f.outMask.assign((size_t)f.outWidth * f.outHeight, 0);
    for (int j = 0; j < f.outHeight; ++j)
      for (int i = 0; i < f.outWidth; ++i) {
        // Works backwards from the centre of each output pixel to its source position, so an
        // enlarged shape has no gaps as it would if source pixels were pushed forward.
        const double X = f.outX + i + 0.5, Y = f.outY + j + 0.5;
        const double den = (d * h - e * g) * X + (b * g - a * h) * Y + (a * e - b * d);
        if (std::fabs(den) < 1e-12) continue;
        const double u = ((e - ff * h) * X + (cc * h - b) * Y + (b * ff - cc * e)) / den;
        const double v = ((ff * g - d) * X + (a - cc * g) * Y + (cc * d - a * ff)) / den;
        // The half-open range gives a pixel centre on a shared edge to one side only, and the
        // negated form also rejects NaN.
        if (!(u >= 0 && u < 1 && v >= 0 && v < 1)) continue;
        const int sxp = std::min(f.srcWidth - 1, (int)(f.srcWidth * u));
        const int syp = std::min(f.srcHeight - 1, (int)(f.srcHeight * v));
        const size_t si = (size_t)sxp + (size_t)syp * f.srcWidth;
        if (!f.mask[si]) continue;
        f.outPixels[(size_t)i + (size_t)j * f.outWidth] = f.pixels[si];
        f.outMask[(size_t)i + (size_t)j * f.outWidth] = 1;
      }
    return;
  }
  // Scale the source to the box by nearest neighbour.
  const int W = f.width, H = f.height;
  std::vector<uint8_t> sp((size_t)W * H), sm((size_t)W * H);
  for (int j = 0; j < H; ++j) {
    // The 64-bit product avoids overflow before the division. Going from 4 source pixels to 8,
    // index 5 reads 5 * 4 / 8 = 2.
    const int sy = std::min(f.srcHeight - 1, (int)((long long)j * f.srcHeight / H));
    for (int i = 0; i < W; ++i) {
      const int sx = std::min(f.srcWidth - 1, (int)((long long)i * f.srcWidth / W));
      sp[(size_t)i + (size_t)j * W] = f.pixels[(size_t)sx + (size_t)sy * f.srcWidth];
      sm[(size_t)i + (size_t)j * W] = f.mask[(size_t)sx + (size_t)sy * f.srcWidth];
    }
  }
  double a = std::fmod((double)f.angle, 360.0);
  if (a < 0) a += 360.0;
  const double m = std::round(a / 90.0);
  // Quarter turns move whole pixels instead of resampling, so none are lost or doubled. An angle
  // just under 360 gives m = 4, which the modulo below turns into no rotation.
  if (std::fabs(a - 90.0 * m) < 0.000001) {
    int w = W, h = H;
    for (int k = 0; k < ((int)m) % 4; ++k) {
      rotateBuf(sp, w, h);
      rotateBuf(sm, w, h);
      std::swap(w, h);
    }
    f.outWidth = w;
    f.outHeight = h;
    // A turned box can have its edge on a half pixel: centre 12.5 with w = 4 starts at 10.5 and
    // rounds to 11.
    f.outX = roundAway(f.centerX - w / 2.0);
    f.outY = roundAway(f.centerY - h / 2.0);
    f.outPixels = std::move(sp);
    f.outMask = std::move(sm);
    return;
  }
  double xs[4], ys[4];
  boxCorners(f.centerX, f.centerY, W, H, f.angle, xs, ys);
  const double minX = std::floor(std::min({xs[0], xs[1], xs[2], xs[3]}));
  const double maxX = std::ceil(std::max({xs[0], xs[1], xs[2], xs[3]}));
  const double minY = std::floor(std::min({ys[0], ys[1], ys[2], ys[3]}));
  const double maxY = std::ceil(std::max({ys[0], ys[1], ys[2], ys[3]}));
  f.outX = (int)minX;
  f.outY = (int)minY;
  f.outWidth = std::min(kMaxFloatingOut, std::max(1, (int)(maxX - minX)));
  f.outHeight = std::min(kMaxFloatingOut, std::max(1, (int)(maxY - minY)));
  f.outPixels.assign((size_t)f.outWidth * f.outHeight, 0);
  f.outMask.assign((size_t)f.outWidth * f.outHeight, 0);
  const double r = f.angle * kPi / 180.0, co = std::cos(r), si = std::sin(r);
  for (int j = 0; j < f.outHeight; ++j)
    for (int i = 0; i < f.outWidth; ++i) {
      const double px = f.outX + i + 0.5 - f.centerX, py = f.outY + j + 0.5 - f.centerY;
      // Inverse rotation: takes the output pixel back into the unrotated box, with the origin at
      // its centre.
      const double u = co * px + si * py, v = -si * px + co * py;
      if (!(u >= -W / 2.0 && u < W / 2.0 && v >= -H / 2.0 && v < H / 2.0)) continue;
      // Indexes the already scaled buffers, not the source, so W and H are the limits here.
      const int col = std::min(W - 1, std::max(0, (int)std::floor(u + W / 2.0)));
      const int row = std::min(H - 1, std::max(0, (int)std::floor(v + H / 2.0)));
      const size_t s = (size_t)col + (size_t)row * W;
      if (!sm[s]) continue;
      f.outPixels[(size_t)i + (size_t)j * f.outWidth] = sp[s];
      f.outMask[(size_t)i + (size_t)j * f.outWidth] = 1;
    }
}

// ---------------------------------------------------------------------------------------
// Commit, cancel, discard

void commitFloating(CanvasCtx& c, const EditGrid& g) {
  if (!c.floating.active) return;
  if (!gridValid(c, g)) {
    c.floating = Floating();
    c.cs.xformHandle = -1;
    return;
  }
  // Taken out and reset first, so c.floating is already inactive while the pixels are written.
  Floating f = std::move(c.floating);
  c.floating = Floating();
  c.cs.xformHandle = -1;
  // Carries over the flag saved when the pixels were lifted, so the writes below continue from the
  // state the cut left.
  c.cs.editOpened = f.edited;
  // If the layer cannot be written, the pixels are skipped but the selection is still rebuilt
  // below.
  if (targetLayerWritable(c, g)) {
    for (int j = 0; j < f.outHeight; ++j)
      for (int i = 0; i < f.outWidth; ++i) {
        const size_t k = (size_t)i + (size_t)j * f.outWidth;
        // The mask decides, not the colour, so a floating pixel of value 0 also overwrites what
        // lies under it.
        if (k < f.outMask.size() && f.outMask[k]) pxSet(c, g, f.outX + i, f.outY + j, f.outPixels[k], false);
      }
  }
  CanvasState& s = c.cs;
  s.selWidth = g.width;
  s.selHeight = g.height;
  s.selMask.assign((size_t)std::max(0, g.width) * std::max(0, g.height), 0);
  for (int j = 0; j < f.outHeight; ++j)
    for (int i = 0; i < f.outWidth; ++i) {
      const size_t k = (size_t)i + (size_t)j * f.outWidth;
      const int x = f.outX + i, y = f.outY + j;
      // The new selection takes the transformed shape, clipped to the grid. A shape dropped wholly
      // outside leaves no selection.
      if (k < f.outMask.size() && f.outMask[k] && x >= 0 && y >= 0 && x < g.width && y < g.height)
        s.selMask[(size_t)x + (size_t)y * g.width] = 1;
    }
  s.hasSelection = std::any_of(s.selMask.begin(), s.selMask.end(), [](uint8_t b) { return b != 0; });
}

void cancelFloating(CanvasCtx& c, const EditGrid& g) {
  Floating& f = c.floating;
  if (!f.active) return;
  if (f.lifted) {
    // Must be cleared before rendering, or renderFloating would draw from the dragged corners and
    // ignore the restored box.
    f.distorted = 0;
    f.angle = 0;
    f.width = f.srcWidth;
    f.height = f.srcHeight;
    // Same formula as in liftSelection, so the render lands exactly on the source: srcX = 7 and
    // width 5 give 9.5, and 9.5 - 2.5 is 7 again.
    f.centerX = f.srcX + f.srcWidth / 2.0f;
    f.centerY = f.srcY + f.srcHeight / 2.0f;
    renderFloating(f);
    commitFloating(c, g);
    return;
  }
  // Pixels that were never cut from the canvas have no place to go back to, so they are dropped
  // together with the selection.
  c.floating = Floating();
  clearSelection(c);
  c.cs.xformHandle = -1;
}

// Writes nothing back. For a lifted selection the cut stays in the canvas unless the caller
// restores it, as undo does through the document.
void discardFloating(CanvasCtx& c) {
  c.floating = Floating();
  clearSelection(c);
  c.cs.xformHandle = -1;
}

// ---------------------------------------------------------------------------------------
// Undo and redo

void undo(CanvasCtx& c) {
  if (c.floating.active) {
    // Copied before the discard, which resets the whole Floating.
    const bool edited = c.floating.edited;
    discardFloating(c);
    // If the floating selection changed nothing in the document, dropping it is the whole undo and
    // no document step is used up.
    if (!edited) return;
  }
  cancelTool(c);
  c.doc.undo();
}

// Dropping a lifted floating selection without writing it back would leave its pixels
// cut out of the canvas. With nothing to redo the floating selection stays as it is;
// otherwise its pixels go back where they were lifted from (a lift that cut nothing out
// writes nothing, so no step is added and the redo history stays), then the step is redone.
void redo(CanvasCtx& c) {
  if (c.doc.redoStack.empty()) return;
  if (c.floating.active) {
    if (c.floating.lifted) cancelFloating(c, c.grid);
    // After a cancelled lift nothing floats any more, so this only clears the selection that the
    // commit rebuilt. Otherwise it drops the floating pixels themselves.
    discardFloating(c);
  }
  cancelTool(c);
  c.doc.redo();
}

}  // namespace canvas
