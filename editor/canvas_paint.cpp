// Strokes and brushes, fill, blur and smudge, shapes, curves and gradients.
//
// Sections:
//   Brush
//   Strokes
//   Path fill
//   Fill, blur, smudge
//   Shapes and curves
//   Gradients
#include <algorithm>
#include <cmath>

#include "app/canvas_state.h"
#include "nes/document.h"
#include "nes/ntpaint.h"

using nes::raster::Pt;

namespace canvas {

namespace {

// Both ends are included: with 0 and 7, the value 9 becomes 7 and -2 becomes 0.
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Code that indexes a mask by x + y * width relies on this test, because an x past the right edge
// would otherwise land in the next row.
bool inside(const EditGrid& g, int x, int y) { return x >= 0 && y >= 0 && x < g.width && y < g.height; }

// Wrapping applies to the tile canvas only. On other grids the setting has no effect.
bool wraps(const CanvasCtx& c, const EditGrid& g) { return c.cs.tiledWrap && g.kind == kCanvasTiles; }

void wrapPoint(const EditGrid& g, int& x, int& y) {
  // C++ keeps the sign of the dividend in %, so the width is added before the second %. With a
  // width of 8, x = -1 gives 8 - 1 = 7, and x = 8 gives 0. A zero size is skipped because % by
  // zero is undefined.
  if (g.width > 0) x = (g.width + x % g.width) % g.width;
  if (g.height > 0) y = (g.height + y % g.height) % g.height;
}

uint8_t strokeColour(const CanvasCtx& c) {
  // Button 1 paints with the secondary colour and every other button with the primary. The mask
  // keeps the result in 0 to 3.
  return uint8_t((c.cs.strokeButton == 1 ? c.secondaryColor : c.primaryColor) & 3);
}

void pick(CanvasCtx& c, const EditGrid& g, int x, int y) {
  if (!inside(g, x, y)) return;
  // Reads through pxComp, as the wand does, while fill and smudge read through pxLayer. The colour
  // fields are references, so the picked value reaches the editor.
  const int v = pxComp(c, g, x, y);
  if (c.cs.strokeButton == 1) c.secondaryColor = v;
  else c.primaryColor = v;
}

// Flood fills from the start through the four direct neighbours with the same pxComp value. A
// start outside the grid gives a mask of zeros. Unlike fillCanvas, it stops at the edges even when
// the canvas wraps.
std::vector<uint8_t> wandMask(const CanvasCtx& c, const EditGrid& g, int x, int y) {
  std::vector<uint8_t> mask((size_t)std::max(0, g.width) * std::max(0, g.height), 0);
  if (!inside(g, x, y)) return mask;
  const int target = pxComp(c, g, x, y);
  std::vector<Pt> stack{{x, y}};
  mask[x + (size_t)y * g.width] = 1;
  while (!stack.empty()) {
    const Pt p = stack.back();
    stack.pop_back();
    const Pt next[4] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
    for (const Pt& q : next) {
      if (!inside(g, q.x, q.y)) continue;
      uint8_t& m = mask[q.x + (size_t)q.y * g.width];
      if (m || pxComp(c, g, q.x, q.y) != target) continue;
      // Cells are marked when pushed, not when popped, so no cell enters the stack twice.
      m = 1;
      stack.push_back(q);
    }
  }
  return mask;
}

}  // namespace

// Points outside the grid still count as valid, so a stroke may start or run beyond the canvas
// edge.
bool mouseValid(int x, int y) {
  // The canvas hands over a far-away sentinel while the window has no mouse position.
  return x > kNoMouse / 2 && y > kNoMouse / 2 && x < -kNoMouse / 2 && y < -kNoMouse / 2;
}

// ---------------------------------------------------------------------------------------
// Brush

std::vector<Pt> brushFootprintOf(int n, bool round) {
  std::vector<Pt> out;
  if (n <= 0) return out;
  // Integer division rounds toward zero, so n = 3 covers offsets -1 to 1 and n = 4 covers -1 to 2.
  // Even brushes reach one pixel further right and down.
  const int c0 = (1 - n) / 2;
  const double e = (n - 1) * 0.5;
  // The small deduction trims the corners of round brushes. For n = 3 the limit is 2.25 - 0.5 =
  // 1.75, so corners at squared distance 2 drop out and a plus remains. Sizes 1 and 2 are always
  // full squares.
  const double r2 = (n * 0.5) * (n * 0.5) - (n <= 4 ? 0.5 : 0.1);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (!round || n <= 2 || (j - e) * (j - e) + (i - e) * (i - e) <= r2) out.push_back({c0 + j, c0 + i});
  return out;
}

std::vector<Pt> brushFootprint(const CanvasCtx& c) {
  // Clamped because the tool number indexes brushSizes.
  const int t = clampi(c.tool, 0, ToolCount - 1);
  return brushFootprintOf(c.brushSizes[t], c.cs.brushRound);
}

void stamp(CanvasCtx& c, const EditGrid& g, int x, int y, uint8_t colour) {
  for (const Pt& o : brushFootprint(c)) pxSet(c, g, x + o.x, y + o.y, colour, true);
}

// ---------------------------------------------------------------------------------------
// Strokes

void cancelTool(CanvasCtx& c) {
  // Clears a waiting curve and a held transform handle along with the stroke, so the next press
  // starts afresh. A handle of -1 means none is held.
  c.cs.toolDragging = false;
  c.cs.curveStage = 0;
  c.cs.toolPath.clear();
  c.cs.xformHandle = -1;
}

// Resets the stroke state, then tries picking, text, selecting and finishing a curve, in that
// order, before the painting tools. The order matters: the branches above canPaint work even where
// painting is refused.
void toolPress(CanvasCtx& c, const EditGrid& g, int x, int y, int button) {
  if (!mouseValid(x, y)) return;
  CanvasState& s = c.cs;
  s.strokeCur = s.strokeStart = Pt{x, y};
  s.strokeButton = button;
  s.editOpened = false;
  s.toolDragging = true;
  // toolDrag reads a negative x as having no earlier point to join to.
  s.strokeLast = Pt{-1, -1};
  s.toolPath.clear();
  const Tool t = c.tool;
  // Alt turns a painting tool into the picker, but selection tools keep Alt for themselves. The
  // choice is stored in strokePicks, so letting go of Alt during the drag does not start painting.
  if (t == ToolPicker || (c.alt && !isSelectTool(t))) {
    s.strokePicks = true;
    pick(c, g, x, y);
    return;
  }
  s.strokePicks = false;
  if (t == ToolText) {
    s.toolDragging = false;
    if (button == 0 && c.startPixelText) c.startPixelText(g, x, y);
    return;
  }
  if (isSelectTool(t)) {
    // The mode is fixed at the press and kept for the release. Shift wins when both keys are held,
    // and 0 is the plain mode in which a mere click clears the selection.
    s.selMode = c.shift ? 1 : (c.ctrl ? 2 : 0);
    commitFloating(c, g);
    if (t == ToolSelWand) {
      selApply(c, wandMask(c, g, x, y), s.selMode);
      // The wand is finished at the press, and clearing the flag makes the coming release do
      // nothing.
      s.toolDragging = false;
    } else if (t == ToolSelLasso) {
      s.toolPath.push_back({x, y});
    }
    return;
  }
  // A curve takes two gestures: the first drag sets its ends, and this later press places the bend
  // and draws it.
  if (t == ToolCurve && s.curveStage == 1) {
    finishCurve(c, g, x, y);
    s.toolDragging = false;
    return;
  }
  if (!canPaint(c)) {
    s.toolDragging = false;
    return;
  }
  const uint8_t colour = strokeColour(c);
  // Tools without a case here paint later: shapes and gradients at the release, from strokeStart,
  // and spray in toolFrame.
  switch (t) {
    case ToolPencil:
      stamp(c, g, x, y, colour);
      s.strokeLast = {x, y};
      break;
    case ToolFill: fillCanvas(c, g, x, y, colour); break;
    case ToolContour: s.toolPath.push_back({x, y}); break;
    case ToolBlur:
      blurAt(c, g, x, y);
      s.strokeLast = {x, y};
      break;
    case ToolSmudge:
      // The press only picks up colours. Nothing is smeared until the brush moves.
      smudgeLoad(c, g, x, y);
      s.strokeLast = {x, y};
      break;
    default: break;
  }
}

void toolDrag(CanvasCtx& c, const EditGrid& g, int x, int y) {
  CanvasState& s = c.cs;
  if (!s.toolDragging || !mouseValid(x, y)) return;
  // Repeated events on one pixel are dropped once there is a last point, so a mouse at rest does
  // not blur or smudge again and again.
  if (Pt{x, y} == s.strokeCur && s.strokeLast.x >= 0) return;
  s.strokeCur = {x, y};
  if (s.strokePicks) {
    pick(c, g, x, y);
    return;
  }
  const Tool t = c.tool;
  if (t == ToolPencil) {
    if (s.strokeLast.x < 0) {
      s.strokeLast = {x, y};
      return;
    }
    const uint8_t colour = strokeColour(c);
    // Joining the last point to this one leaves no gaps when the mouse moves quickly. Stamping the
    // first point again does no harm, since the colour is the same.
    nes::raster::line(s.strokeLast.x, s.strokeLast.y, x, y, [&](int px, int py) { stamp(c, g, px, py, colour); });
    s.strokeLast = {x, y};
  } else if (t == ToolBlur || t == ToolSmudge) {
    if (s.strokeLast.x >= 0) {
      bool first = true;
      const Pt from = s.strokeLast;
      nes::raster::line(from.x, from.y, x, y, [&](int px, int py) {
        // The segment's first point was dealt with by the previous event. Blurring or smudging it
        // again would double the effect there.
        if (first) {
          first = false;
          return;
        }
        if (t == ToolBlur) blurAt(c, g, px, py);
        else smudgeStep(c, g, px, py);
      });
    }
    s.strokeLast = {x, y};
  } else if (t == ToolContour || t == ToolSelLasso) {
    // The press has already stored the first point, so a first drag event on the same pixel must
    // not add it twice.
    if (s.toolPath.empty() || s.toolPath.back() != Pt{x, y}) s.toolPath.push_back({x, y});
  }
}

void toolFrame(CanvasCtx& c, const EditGrid& g, int x, int y) {
  CanvasState& s = c.cs;
  if (c.tool != ToolSpray || !s.toolDragging || s.strokePicks || !mouseValid(x, y)) return;
  const std::vector<Pt> fp = brushFootprint(c);
  const int k = (int)fp.size();
  // Without this, the % k below would divide by zero.
  if (k == 0) return;
  // The number of dots grows with the brush: 5 offsets give 2 dots a call, 64 give 9. Dots are
  // drawn independently, so some may coincide.
  const int count = std::max(2, k / 8 + 1);
  const uint8_t colour = strokeColour(c);
  for (int i = 0; i < count; ++i) {
    const Pt& o = fp[nes::randomDot(c.cs.random) % k];
    pxSet(c, g, x + o.x, y + o.y, colour, true);
  }
}

void toolRelease(CanvasCtx& c, const EditGrid& g, int x, int y) {
  CanvasState& s = c.cs;
  if (!s.toolDragging) return;
  // Cleared before any return, so a second release finds nothing to do.
  s.toolDragging = false;
  if (s.strokePicks) return;
  // With no mouse position the release lands where the stroke last was.
  if (!mouseValid(x, y)) {
    x = s.strokeCur.x;
    y = s.strokeCur.y;
  }
  const int x0 = s.strokeStart.x, y0 = s.strokeStart.y;
  const Tool t = c.tool;
  const uint8_t colour = strokeColour(c);
  std::vector<Pt> pts;
  switch (t) {
    case ToolGradient:
      if (x == x0 && y == y0) return;
      dragGradient(c, g, x0, y0, x, y, s.strokeButton == 1);
      return;
    case ToolLine:
    case ToolRect:
    case ToolRectFilled:
    case ToolEllipse:
    case ToolEllipseFilled:
      buildShape(c, t, x0, y0, x, y, pts, -1);
      for (const Pt& p : pts) {
        // Tools with a brush size draw each point of the shape with the brush, and the others set
        // single pixels.
        if (toolUsesSize(t)) stamp(c, g, p.x, p.y, colour);
        else pxSet(c, g, p.x, p.y, colour, true);
      }
      return;
    case ToolCurve:
      if (x == x0 && y == y0) return;
      // Nothing is painted yet. Stage 1 makes the next press with this tool call finishCurve with
      // these ends.
      s.curveStart = {x0, y0};
      s.curveEnd = {x, y};
      s.curveStage = 1;
      return;
    case ToolContour: {
      if (s.toolPath.empty()) return;
      std::vector<Pt> fill, outline;
      pathPixels(s.toolPath, g.width, g.height, fill, outline);
      for (const Pt& p : fill) pxSet(c, g, p.x, p.y, colour, true);
      for (const Pt& p : outline) pxSet(c, g, p.x, p.y, colour, true);
      s.toolPath.clear();
      return;
    }
    case ToolSelRect:
    case ToolSelEllipse: {
      // A click without movement deselects only in the plain mode. With Shift or Ctrl it goes on
      // as a shape that starts and ends on one pixel.
      if (x == x0 && y == y0 && s.selMode == 0) {
        clearSelection(c);
        return;
      }
      std::vector<uint8_t> mask((size_t)g.width * g.height, 0);
      buildShape(c, t, x0, y0, x, y, pts, -1);
      // A shape may extend past the canvas, so its points are tested before they index the mask.
      for (const Pt& p : pts)
        if (inside(g, p.x, p.y)) mask[p.x + (size_t)p.y * g.width] = 1;
      selApply(c, mask, s.selMode);
      return;
    }
    case ToolSelLasso: {
      // Two points or fewer enclose no area, so in plain mode this counts as a click and clears
      // the selection.
      if (s.toolPath.size() <= 2 && s.selMode == 0) {
        clearSelection(c);
        s.toolPath.clear();
        return;
      }
      std::vector<uint8_t> mask((size_t)g.width * g.height, 0);
      std::vector<Pt> fill, outline;
      pathPixels(s.toolPath, g.width, g.height, fill, outline);
      for (const auto* list : {&fill, &outline})
        for (const Pt& p : *list)
          if (inside(g, p.x, p.y)) mask[p.x + (size_t)p.y * g.width] = 1;
      selApply(c, mask, s.selMode);
      s.toolPath.clear();
      return;
    }
    case ToolGradRect:
    case ToolGradEllipse:
      buildShape(c, t, x0, y0, x, y, pts, -1);
      shapeGradient(c, g, pts, [&](int px, int py, uint8_t v) { pxSet(c, g, px, py, v, true); });
      return;
    default: return;
  }
}

// ---------------------------------------------------------------------------------------
// Fill, blur, smudge

float brightness(uint8_t nesColour) {
  // The mask limits the index to the 64 palette entries of three bytes each, so 0x41 reads entry 1
  // at offset 3.
  const uint8_t* m = nes::masterPalette() + (nesColour & 0x3F) * 3;
  return 0.299f * m[0] + 0.587f * m[1] + 0.114f * m[2];
}

// Fills either the connected region or every matching pixel, in both cases only inside the
// selection if there is one. A start outside the grid or the selection changes nothing.
void fillCanvas(CanvasCtx& c, const EditGrid& g, int x, int y, uint8_t colour) {
  const bool wrap = wraps(c, g);
  if (wrap) wrapPoint(g, x, y);
  if (!inside(g, x, y)) return;
  auto selected = [&](int px, int py) { return !c.cs.hasSelection || selAt(c, px, py); };
  if (!selected(x, y)) return;
  const int target = pxLayer(c, g, x, y);
  // The area already has this colour, so there is nothing to change.
  if (target == (colour & 3)) return;
  if (!c.cs.fillContiguous) {
    for (int py = 0; py < g.height; ++py)
      for (int px = 0; px < g.width; ++px)
        if (pxLayer(c, g, px, py) == target && selected(px, py)) pxSet(c, g, px, py, colour, true);
    return;
  }
  std::vector<uint8_t> visited((size_t)g.width * g.height, 0);
  std::vector<Pt> stack{{x, y}};
  // The visited map, not the new colour, is what ends the loop. A pixel that pxSet leaves
  // unchanged is therefore not queued again.
  visited[x + (size_t)y * g.width] = 1;
  while (!stack.empty()) {
    const Pt p = stack.back();
    stack.pop_back();
    pxSet(c, g, p.x, p.y, colour, true);
    const Pt next[4] = {{p.x + 1, p.y}, {p.x - 1, p.y}, {p.x, p.y + 1}, {p.x, p.y - 1}};
    for (Pt q : next) {
      // On a wrapping canvas the neighbour left of x = 0 is the last column, so the fill runs on
      // across the seam.
      if (wrap) wrapPoint(g, q.x, q.y);
      else if (!inside(g, q.x, q.y)) continue;
      uint8_t& v = visited[q.x + (size_t)q.y * g.width];
      if (v || pxLayer(c, g, q.x, q.y) != target || !selected(q.x, q.y)) continue;
      v = 1;
      stack.push_back(q);
    }
  }
}

void blurAt(CanvasCtx& c, const EditGrid& g, int x, int y) {
  if (wraps(c, g)) wrapPoint(g, x, y);
  const nes::Palettes& pal = c.doc.state.palettes;
  struct Change {
    int x, y;
    uint8_t v;
  };
  // Results are collected first and written afterwards. Writing at once would let later pixels
  // average neighbours that are already blurred.
  std::vector<Change> changes;
  for (const Pt& o : brushFootprint(c)) {
    const int px = x + o.x, py = y + o.y;
    if (!inside(g, px, py)) continue;
    float sum = 0;
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        // Neighbours beyond the edge are replaced by the nearest edge pixel, so the weights always
        // add up to ten.
        const int qx = clampi(px + dx, 0, g.width - 1), qy = clampi(py + dy, 0, g.height - 1);
        const float l = brightness(pal.get(compSub(c, g, qx, qy), pxComp(c, g, qx, qy)));
        sum += (dx == 0 && dy == 0) ? 2 * l : l;
      }
    // Eight neighbours count once and the centre twice. A centre of 100 among zeros gives 200 / 10
    // = 20.
    const float avg = sum / 10.0f;
    const int sub = paintSub(c, g, px, py);
    float best = 1e9f;
    int bestV = 0;
    for (int v = 0; v < 4; ++v) {
      // The average is only a brightness, so the pixel takes whichever of its sub-palette's four
      // colours comes closest. On a tie the lower index stays.
      const float d = std::fabs(brightness(pal.get(sub, v)) - avg);
      if (d < best) {
        best = d;
        bestV = v;
      }
    }
    changes.push_back({px, py, uint8_t(bestV)});
  }
  const int strength = clampi(c.blurStrength, 1, 100);
  // Each pixel changes with a chance of strength in 100. Above 99 all of them are written and no
  // random number is drawn.
  for (const Change& ch : changes)
    if (c.blurStrength > 99 || nes::randomDot(c.cs.random) % 100 < strength) pxSet(c, g, ch.x, ch.y, ch.v, true);
}

void smudgeLoad(CanvasCtx& c, const EditGrid& g, int x, int y) {
  const std::vector<Pt> fp = brushFootprint(c);
  // Holds one carried colour per brush offset, in footprint order. Offsets beyond the canvas load
  // the nearest edge pixel.
  c.cs.smudgeCarry.resize(fp.size());
  for (size_t i = 0; i < fp.size(); ++i)
    c.cs.smudgeCarry[i] = (uint8_t)pxLayer(c, g, clampi(x + fp[i].x, 0, g.width - 1),
                                           clampi(y + fp[i].y, 0, g.height - 1));
}

void smudgeStep(CanvasCtx& c, const EditGrid& g, int x, int y) {
  const std::vector<Pt> fp = brushFootprint(c);
  // The carried colours match the footprint by index. If the brush size has changed since the
  // load, the step does nothing.
  if (c.cs.smudgeCarry.size() != fp.size()) return;
  int deposit = 0, pickup = 0;
  nes::smudgeChances(c.smudgeStrength, deposit, pickup);
  const bool wrap = wraps(c, g);
  for (size_t i = 0; i < fp.size(); ++i) {
    int px = x + fp[i].x, py = y + fp[i].y;
    if (wrap) wrapPoint(g, px, py);
    if (!inside(g, px, py)) continue;
    // Read before the deposit, so the brush picks up what was on the canvas and not the colour it
    // has just laid down. Deposit and pickup are separate draws out of 1000.
    const uint8_t old = (uint8_t)pxLayer(c, g, px, py);
    if (nes::randomDot(c.cs.random) % 1000 < deposit) pxSet(c, g, px, py, c.cs.smudgeCarry[i], true);
    if (nes::randomDot(c.cs.random) % 1000 < pickup) c.cs.smudgeCarry[i] = old;
  }
}

// ---------------------------------------------------------------------------------------
// Shapes and curves

void buildShape(const CanvasCtx& c, Tool t, int x0, int y0, int x1, int y1, std::vector<Pt>& out, int alt) {
  out.clear();
  if (c.shift) {
    const int adx = std::abs(x1 - x0), ady = std::abs(y1 - y0);
    const int m = std::max(adx, ady);
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    if (t == ToolLine) {
      // Shift snaps a line to horizontal, vertical or diagonal. A move of 10 by 4 goes flat
      // because 8 < 10, while 10 by 6 becomes a 10 by 10 diagonal.
      if (2 * ady < adx) y1 = y0;
      else if (2 * adx < ady) x1 = x0;
      else {
        x1 = x0 + sx * m;
        y1 = y0 + sy * m;
      }
    } else {
      // Other shapes become square with the longer side, keeping the drag direction: 5 by 3 turns
      // into 5 by 5.
      x1 = x0 + sx * m;
      y1 = y0 + sy * m;
    }
  }
  const bool altHeld = alt > 0 || (alt < 0 && c.alt);
  if (altHeld) {
    if (t == ToolCurve) return;
    if (t != ToolLine) {
      // The start becomes the centre by mirroring the end through it: a start of 10 and an end of
      // 13 give 7 to 13. This follows the Shift step, so a squared shape is centred too.
      x0 = 2 * x0 - x1;
      y0 = 2 * y0 - y1;
    }
  }
  auto add = [&](int x, int y) { out.push_back({x, y}); };
  switch (t) {
    case ToolLine: nes::raster::line(x0, y0, x1, y1, add); break;
    case ToolRect: nes::raster::rect(x0, y0, x1, y1, false, add); break;
    case ToolRectFilled:
    case ToolSelRect:
    case ToolGradRect: nes::raster::rect(x0, y0, x1, y1, true, add); break;
    case ToolEllipse: nes::raster::ellipse(x0, y0, x1, y1, false, add); break;
    case ToolEllipseFilled:
    case ToolSelEllipse:
    case ToolGradEllipse: nes::raster::ellipse(x0, y0, x1, y1, true, add); break;
    default: break;
  }
}

Pt clampCurveBend(Pt p, int w, int h) {
  // The bend may lie up to two canvas sizes beyond either side. For a width of 128 that allows
  // -256 to 384.
  return {clampi(p.x, -2 * w, 3 * w), clampi(p.y, -2 * h, 3 * h)};
}

void finishCurve(CanvasCtx& c, const EditGrid& g, int x, int y) {
  if (!canPaint(c)) {
    // The waiting curve is dropped when painting is refused, so the next press begins a new one.
    c.cs.curveStage = 0;
    return;
  }
  c.cs.editOpened = false;
  const Pt ctrl = clampCurveBend({x, y}, g.width, g.height);
  std::vector<Pt> pts;
  nes::raster::quadBezier(c.cs.curveStart, ctrl, c.cs.curveEnd, [&](int px, int py) { pts.push_back({px, py}); });
  // toolPress has already stored the button of the bending press, so that button chooses the
  // colour, not the one that drew the ends.
  const uint8_t colour = strokeColour(c);
  for (const Pt& p : pts) stamp(c, g, p.x, p.y, colour);
  c.cs.curveStage = 0;
}

// ---------------------------------------------------------------------------------------
// Gradients

int gradientColorSub(const CanvasCtx& c, int sub, int x, int y, float t, bool reverse) {
  const int k = nes::raster::bayer4(x, y);
  const CanvasState& s = c.cs;
  // Short ramps run between the two chosen colours, in the order given and without regard to
  // gradRampFlip. A ramp of 3 uses colours 1 to 3, and larger ones use all four.
  if (s.gradRamp <= 2) {
    int a = c.primaryColor & 3, b = c.secondaryColor & 3;
    if (reverse) std::swap(a, b);
    if (!s.gradDither) return t < 0.5f ? a : b;
    const double tc = std::min(1.0, std::max(0.0, (double)t));
    // Dithering compares the position with a threshold that varies by pixel. At t = 0.25 the left
    // side is 4, so a threshold of 3 gives b and one of 4 gives a.
    return std::lround(16.0 * tc) > k ? b : a;
  }
  int vals[4];
  int count;
  if (s.gradRamp == 3) {
    vals[0] = 1, vals[1] = 2, vals[2] = 3;
    count = 3;
  } else {
    vals[0] = 0, vals[1] = 1, vals[2] = 2, vals[3] = 3;
    count = 4;
  }
  const nes::Palettes& pal = c.doc.state.palettes;
  // Colour numbers say nothing about brightness, so the ramp is ordered from dark to light for
  // this sub-palette. The stable sort keeps equal colours in number order.
  std::stable_sort(vals, vals + count,
                   [&](int a, int b) { return brightness(pal.get(sub, a)) < brightness(pal.get(sub, b)); });
  // The two reversals cancel out when both are on.
  if (reverse != s.gradRampFlip) t = 1.0f - t;
  t = std::min(1.0f, std::max(0.0f, t));
  const float d = (count - 1) * t;
  if (!s.gradDither) {
    const long r = std::lroundf(d);
    return vals[r < 0 ? 0 : std::min<long>(r, count - 1)];
  }
  // The cap keeps i + 1 within the ramp. With four colours and t = 1, d is 3, i is 2 and f is 1,
  // which reaches vals[3].
  const int i = std::min((int)d, count - 2);
  const float f = std::min(1.0f, std::max(0.0f, d - i));
  return std::lround(16.0 * (double)f) > k ? vals[i + 1] : vals[i];
}

void shapeGradientIn(const CanvasCtx& c, int w, int h, const std::function<int(int, int)>& subAt, bool reverse,
                     const std::vector<Pt>& pts, const std::function<void(int, int, uint8_t)>& plot) {
  if (pts.empty()) return;
  // The bounds include points off the canvas, so a shape that hangs over the edge keeps its
  // gradient in place.
  int minX = pts[0].x, maxX = pts[0].x, minY = pts[0].y, maxY = pts[0].y;
  for (const Pt& p : pts) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  const float rx = std::max(0.5f, (maxX - minX + 1) * 0.5f), ry = std::max(0.5f, (maxY - minY + 1) * 0.5f);
  const float cx = (minX + maxX + 1) * 0.5f, cy = (minY + maxY + 1) * 0.5f;
  for (const Pt& p : pts) {
    if (p.x < 0 || p.y < 0 || p.x >= w || p.y >= h) continue;
    float t;
    if (c.cs.gradRadial) {
      // Measured from pixel centres, from 0 in the middle up to 1. For columns 2 to 5 the centre
      // is 4 and the radius 2, so on the middle row column 2 gives 1.5 / 2 = 0.75.
      t = std::min(1.0f, std::hypot((p.x + 0.5f - cx) / rx, (p.y + 0.5f - cy) / ry));
    } else {
      // Direction 1 runs left to right, 2 runs diagonally from the top left, and anything else
      // runs top to bottom. A shape with no extent along its direction gets 0 instead of a
      // division by zero.
      if (c.cs.gradDirection == 1) t = maxX == minX ? 0.0f : float(p.x - minX) / float(maxX - minX);
      else if (c.cs.gradDirection == 2) {
        const int span = (maxX - minX) + (maxY - minY);
        t = span == 0 ? 0.0f : float((p.x - minX) + (p.y - minY)) / float(span);
      } else t = maxY == minY ? 0.0f : float(p.y - minY) / float(maxY - minY);
      t = std::min(1.0f, std::max(0.0f, t));
    }
    plot(p.x, p.y, (uint8_t)gradientColorSub(c, subAt(p.x, p.y), p.x, p.y, t, reverse));
  }
}

void shapeGradient(CanvasCtx& c, const EditGrid& g, const std::vector<Pt>& pts,
                   const std::function<void(int, int, uint8_t)>& plot) {
  shapeGradientIn(c, g.width, g.height, [&](int x, int y) { return paintSub(c, g, x, y); },
                  c.cs.strokeButton == 1, pts, plot);
}

// Covers the whole grid, not just the dragged part, and leaves it to pxSet to hold the result to
// the selection.
void dragGradient(CanvasCtx& c, const EditGrid& g, int x0, int y0, int x1, int y1, bool reverse) {
  // A drag of zero length has no direction, and l2 would be a zero divisor.
  if (x0 == x1 && y0 == y1) return;
  const float dx = float(x1 - x0), dy = float(y1 - y0);
  const float l2 = dx * dx + dy * dy;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) {
      const float px = (x + 0.5f) - (x0 + 0.5f), py = (y + 0.5f) - (y0 + 0.5f);
      // The linear case projects the pixel onto the drag: for a drag of 8 to the right, a pixel 4
      // along gives 32 / 64 = 0.5. Pixels before the start or past the end fall outside 0 to 1 and
      // take the end colours.
      const float t = c.cs.gradRadial ? std::hypot(px, py) / std::sqrt(l2) : (px * dx + py * dy) / l2;
      pxSet(c, g, x, y, (uint8_t)gradientColorSub(c, paintSub(c, g, x, y), x, y, t, reverse), true);
    }
}

}  // namespace canvas
