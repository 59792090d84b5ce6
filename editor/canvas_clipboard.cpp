// The canvas clipboard and the edit operations (copy, paste, clear, flip, rotate) that
// act on the floating selection, else the selection, else the whole area.
#include <algorithm>
#include <cmath>

#include "app/canvas_state.h"
#include "nes/document.h"

// Turns the picture a quarter turn clockwise. With w = 3 and h = 2, source (0, 0) lands at column
// 1, row 0 (index 1), and source (2, 1) at column 0, row 2 (index 4). A bad size or a short buffer
// leaves pic empty, so a caller must not index it without knowing its size was right.
void rotateBuf(std::vector<uint8_t>& pic, int w, int h) {
  if (w <= 0 || h <= 0 || pic.size() < (size_t)w * h) {
    pic.clear();
    return;
  }
  std::vector<uint8_t> out((size_t)w * h);
  // Source (x, y) goes to column h - 1 - y, row x of a picture h wide.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) out[(size_t)(h - 1 - y) + (size_t)x * h] = pic[(size_t)x + (size_t)y * w];
  pic.swap(out);
}

// Mirrors in place, and unlike rotateBuf leaves the picture as it was when the size does not fit
// the buffer.
void flipBuf(std::vector<uint8_t>& pic, int w, int h, bool horizontal) {
  if (w <= 0 || h <= 0 || pic.size() < (size_t)w * h) return;
  if (horizontal) {
    for (int y = 0; y < h; ++y) std::reverse(pic.begin() + (size_t)y * w, pic.begin() + (size_t)(y + 1) * w);
  } else {
    // Going only to h / 2 keeps rows from being swapped back. With h = 5, rows 0 and 4 and rows 1
    // and 3 trade places, and row 2 stays.
    for (int y = 0; y < h / 2; ++y)
      std::swap_ranges(pic.begin() + (size_t)y * w, pic.begin() + (size_t)(y + 1) * w,
                       pic.begin() + (size_t)(h - 1 - y) * w);
  }
}

namespace canvas {

namespace {

void status(CanvasCtx& c, const std::string& text) {
  if (c.setStatus) c.setStatus(text);
}

const char* kTimes = "\xc3\x97";  // U+00D7 multiplication sign

// Writes a whole-area picture back through the pixel path; tiled wrapping never applies
// to buttons and shortcuts, so it is switched off for the write.
void writeWhole(CanvasCtx& c, const EditGrid& g, const std::vector<uint8_t>& pic) {
  const bool wrap = c.cs.tiledWrap;
  c.cs.tiledWrap = false;
  // Clearing editOpened makes the first pixel that really changes open a new edit, and the rest of
  // the write joins it. A picture equal to the current one opens none.
  c.cs.editOpened = false;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) pxSet(c, g, x, y, pic[(size_t)x + (size_t)y * g.width], false);
  c.cs.tiledWrap = wrap;
}

// Reads the layer being painted, not the composite, so that flip and rotate do not bake other
// layers into it.
std::vector<uint8_t> readWhole(const CanvasCtx& c, const EditGrid& g) {
  std::vector<uint8_t> pic((size_t)g.width * g.height);
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x) pic[(size_t)x + (size_t)y * g.width] = (uint8_t)pxLayer(c, g, x, y);
  return pic;
}

}  // namespace

// Works on hidden and locked layers too, since nothing in the document changes. Pixels and mask
// are built in locals and stored in the clipboard at the end, with the same width as row stride
// for both.
void opCopy(CanvasCtx& c, const EditGrid& g, bool useSelection, bool merged) {
  const Floating& f = c.floating;
  int w, h;
  std::vector<uint8_t> pix, mask;
  int x0, y0, x1, y1;
  if (useSelection && f.active) {
    w = f.outWidth;
    h = f.outHeight;
    mask = f.outMask;
    pix.assign((size_t)w * h, 0);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        const size_t k = (size_t)i + (size_t)j * w;
        if (k >= mask.size() || !mask[k]) continue;
        const uint8_t v = f.outPixels[k];
        // In a merged copy, color 0 of the floating selection counts as see-through and the
        // composite below it is taken. A plain copy keeps the 0.
        pix[k] = (!merged || v) ? v : (uint8_t)pxComp(c, g, f.outX + i, f.outY + j);
      }
  } else if (useSelection && selectionBounds(c, x0, y0, x1, y1)) {
    // Both bounds are inclusive: x0 = 3 and x1 = 7 give a width of 5.
    w = x1 - x0 + 1;
    h = y1 - y0 + 1;
    pix.assign((size_t)w * h, 0);
    mask.assign((size_t)w * h, 0);
    for (int j = 0; j < h; ++j)
      for (int i = 0; i < w; ++i) {
        // Unselected pixels inside the bounds keep mask 0, so a lasso or ellipse shape survives
        // the copy.
        if (!selAt(c, x0 + i, y0 + j)) continue;
        const size_t k = (size_t)i + (size_t)j * w;
        mask[k] = 1;
        pix[k] = (uint8_t)(merged ? pxComp(c, g, x0 + i, y0 + j) : pxLayer(c, g, x0 + i, y0 + j));
      }
  } else {
    w = g.width;
    h = g.height;
    pix.assign((size_t)w * h, 0);
    mask.assign((size_t)w * h, 1);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint8_t v;
        if (!merged) {
          v = (uint8_t)pxLayer(c, g, x, y);
        } else {
          v = (uint8_t)pxComp(c, g, x, y);
          // pxComp reads only the document, so the floating selection has to be laid over it here,
          // shifted by its output corner.
          const int i = x - f.outX, j = y - f.outY;
          if (f.active && i >= 0 && j >= 0 && i < f.outWidth && j < f.outHeight) {
            const size_t k = (size_t)i + (size_t)j * f.outWidth;
            if (f.outMask[k] && f.outPixels[k]) v = f.outPixels[k];
          }
        }
        pix[(size_t)x + (size_t)y * w] = v;
      }
  }
  CanvasState& s = c.cs;
  s.clipWidth = w;
  s.clipHeight = h;
  s.clipPixels = std::move(pix);
  s.clipMask = std::move(mask);
  const std::string size = std::to_string(w) + kTimes + std::to_string(h);
  status(c, merged ? "Copied merged (all visible layers): " + size + " pixels." : "Copied " + size + " pixels.");
}

// Checks the clipboard sizes before anything else, because the loops below index both buffers
// without further tests. canPaint comes last in the test, so an empty clipboard gives no layer
// message.
void opPaste(CanvasCtx& c, const EditGrid& g, bool asFloating) {
  CanvasState& s = c.cs;
  if (s.clipWidth <= 0 || s.clipHeight <= 0 ||
      s.clipPixels.size() < (size_t)s.clipWidth * s.clipHeight ||
      s.clipMask.size() < (size_t)s.clipWidth * s.clipHeight || !canPaint(c))
    return;
  auto pasteStraight = [&]() {
    s.editOpened = false;
    for (int y = 0; y < s.clipHeight; ++y)
      for (int x = 0; x < s.clipWidth; ++x) {
        const size_t k = (size_t)x + (size_t)y * s.clipWidth;
        // The final false turns selection clipping off; only the clipboard mask decides which
        // pixels are written.
        if (s.clipMask[k]) pxSet(c, g, x, y, s.clipPixels[k], false);
      }
  };
  if (!asFloating) {
    pasteStraight();
    return;
  }
  // The old floating selection has to be placed before c.floating is overwritten below, or its
  // pixels would be lost.
  commitFloating(c, g);
  // A clip of exactly the canvas size has nowhere to move to when nothing is selected, so it is
  // written at once instead of floating.
  if (s.clipWidth == g.width && s.clipHeight == g.height && !s.hasSelection) {
    pasteStraight();
    return;
  }
  int x0 = 0, y0 = 0, x1, y1;
  // With a selection the paste starts at its top left corner, otherwise at (0, 0).
  if (!selectionBounds(c, x0, y0, x1, y1)) x0 = y0 = 0;
  Floating f;
  f.active = 1;
  f.srcWidth = s.clipWidth;
  f.srcHeight = s.clipHeight;
  f.pixels = s.clipPixels;
  f.mask = s.clipMask;
  f.pixels.resize((size_t)s.clipWidth * s.clipHeight);
  f.mask.resize((size_t)s.clipWidth * s.clipHeight);
  f.srcX = x0;
  f.srcY = y0;
  // The center is kept as a float because odd sizes have it in the middle of a pixel: 5 wide at x0
  // = 3 gives 5.5.
  f.centerX = x0 + s.clipWidth / 2.0f;
  f.centerY = y0 + s.clipHeight / 2.0f;
  f.width = s.clipWidth;
  f.height = s.clipHeight;
  c.floating = std::move(f);
  renderFloating(c.floating);
  // A floating selection is handled with the select tools, so any other tool gives way to
  // Rectangle Select.
  if (!isSelectTool(c.tool)) c.tool = ToolSelRect;
  status(c, "Pasted. Drag it to move, then Enter (or pick another tool) to place it.");
}

// Clearing a floating selection throws it away and writes no pixels, which is why that case comes
// before the canPaint test. Otherwise color 0 is written to the selection, or to the whole area
// when there is none.
void opClear(CanvasCtx& c, const EditGrid& g, bool useSelection) {
  if (useSelection && c.floating.active) {
    c.floating = Floating();
    clearSelection(c);
    return;
  }
  if (!canPaint(c)) return;
  const bool wrap = c.cs.tiledWrap;
  c.cs.tiledWrap = false;
  c.cs.editOpened = false;
  const bool useSel = useSelection && c.cs.hasSelection;
  for (int y = 0; y < g.height; ++y)
    for (int x = 0; x < g.width; ++x)
      if (!useSel || selAt(c, x, y)) pxSet(c, g, x, y, 0, false);
  c.cs.tiledWrap = wrap;
}

void opFlip(CanvasCtx& c, const EditGrid& g, bool horizontal, bool useSelection) {
  if (!canPaint(c)) return;
  Floating& f = c.floating;
  if (useSelection && f.active) {
    // Mirror along screen directions: at a quarter turn the source's axes are swapped.
    if (std::lround(std::fmod(std::fabs((double)f.angle), 180.0)) == 90) horizontal = !horizontal;
    flipBuf(f.pixels, f.srcWidth, f.srcHeight, horizontal);
    flipBuf(f.mask, f.srcWidth, f.srcHeight, horizontal);
    renderFloating(f);
    return;
  }
  if (useSelection && c.cs.hasSelection) {
    // Lifting and committing around the flip reuses the floating code, so the selected pixels end
    // up back on the canvas rather than staying afloat.
    liftSelection(c, g);
    if (!f.active) return;
    flipBuf(f.pixels, f.srcWidth, f.srcHeight, horizontal);
    flipBuf(f.mask, f.srcWidth, f.srcHeight, horizontal);
    renderFloating(f);
    commitFloating(c, g);
    return;
  }
  std::vector<uint8_t> pic = readWhole(c, g);
  flipBuf(pic, g.width, g.height, horizontal);
  writeWhole(c, g, pic);
}

void opRotate(CanvasCtx& c, const EditGrid& g, bool useSelection) {
  if (!canPaint(c)) return;
  Floating& f = c.floating;
  if (useSelection && !f.active && c.cs.hasSelection) {
    liftSelection(c, g);
    if (!f.active) return;
  }
  if (useSelection && f.active) {
    // Snaps to the nearest quarter turn before adding one: 100 becomes 90 and then 180. The
    // rotation is kept as an angle, so the source pixels are not resampled again with each turn.
    f.angle = float(std::round(f.angle / 90.0) * 90.0 + 90.0);
    renderFloating(f);
    if (!isSelectTool(c.tool)) c.tool = ToolSelRect;
    return;
  }
  // Width and height would trade places in the turned picture, while the grid has a fixed size.
  if (g.width != g.height) {
    status(c, "Rotating needs a square canvas. Select an area (Ctrl+A) to rotate it as a floating selection.");
    return;
  }
  std::vector<uint8_t> pic = readWhole(c, g);
  rotateBuf(pic, g.width, g.height);
  writeWhole(c, g, pic);
}

}  // namespace canvas
