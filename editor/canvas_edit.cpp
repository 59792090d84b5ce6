// The edit grid, the single path through which canvas code reads and writes pixels,
// the tool table and the choice of tools.
//
// Sections:
//   Tool table
//   Edit grid
//   Pixel access
//   Canvas switching
//   Tool choice
#include <algorithm>
#include <cmath>

#include "app/canvas_state.h"
#include "nes/document.h"

namespace {

void status(CanvasCtx& c, const std::string& text) {
  if (c.setStatus) c.setStatus(text);
}

// hi must not be below lo: clampi(0, 0, -1) gives -1. Callers with a list that may be empty
// therefore test for that first or raise hi with std::max.
int clampi(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// ---------------------------------------------------------------------------------------
// Tool table

// Icon glyphs are the UTF-8 forms of the icon font's private-use code points.
const ToolRow kTools[ToolCount] = {
    {"Pencil", "\xee\x87\xb9", "tool.pencil", 1, true},                   // U+E1F9
    {"Spray", "\xee\x92\x95", "tool.spray", 1, true},                     // U+E495
    {"Fill", "\xee\x8b\xa6", "tool.fill", 1, false},                      // U+E2E6
    {"Picker", "\xee\x84\xbb", "tool.picker", 1, false},                  // U+E13B
    {"Gradient (dithered)", "\xee\x93\x82", "tool.gradient", 1, false},   // U+E4C2
    {"Line", "\xee\x94\x9d", "tool.line", 1, true},                       // U+E51D
    {"Curve", "\xee\x8e\x8b", "tool.line", 2, true},                      // U+E38B
    {"Rectangle", "\xee\x85\xa7", "tool.rect", 1, true},                  // U+E167
    {"Filled Rectangle", nullptr, "tool.rect", 2, false},
    {"Ellipse", "\xee\x81\xb6", "tool.ellipse", 1, true},                 // U+E076
    {"Filled Ellipse", nullptr, "tool.ellipse", 2, false},
    {"Contour (freehand fill)", "\xee\x95\xba", "tool.contour", 1, false},  // U+E57A
    {"Blur", "\xee\x82\xb4", "tool.blur", 1, true},                       // U+E0B4
    {"Smudge", "\xee\x87\xa8", "tool.smudge", 1, true},                   // U+E1E8
    {"Rectangle Select", "\xee\x87\x8b", "tool.select", 1, false},        // U+E1CB
    {"Ellipse Select", "\xee\x92\xb0", "tool.select", 2, false},          // U+E4B0
    {"Lasso Select", "\xee\x87\x8f", "tool.select", 3, false},            // U+E1CF
    {"Magic Wand", "\xee\x8d\x97", "tool.select", 4, false},              // U+E357
    {"Text", "\xee\x86\x98", "tool.text", 1, false},                      // U+E198
    {"Gradient Rectangle", nullptr, "tool.rect", 3, false},
    {"Gradient Ellipse", nullptr, "tool.ellipse", 3, false},
};

// Indexed by Tool, so the order has to match kTools row for row.
const char* const kToolHelp[ToolCount] = {
    "Draw pixels. Right mouse draws the secondary color.",
    "Spray random pixels. Size sets the width of the area.",
    "Fill the connected area of the same color (across tiles).",
    "Pick a color from the canvas. Right-click picks the secondary color.",
    "Drag to fill the selection (or whole canvas) with a dithered gradient from the primary to the secondary color.",
    "Drag a straight line. Shift snaps to 45\xc2\xb0.",
    "Drag the ends, then move to bend and click to place.",
    "Drag a rectangle. Shift makes a square.",
    "Drag a filled rectangle. Shift makes a square.",
    "Drag an ellipse. Shift makes a circle.",
    "Drag a filled ellipse. Shift makes a circle.",
    "Draw a loop; the inside is filled.",
    "Soften: each pixel moves toward the brightness of its neighbors.",
    "Push pixels along as you drag.",
    "Drag to select. Shift adds, Ctrl subtracts. Drag inside to move.",
    "Drag to select an ellipse. Shift adds, Ctrl subtracts.",
    "Draw around an area to select it. Shift adds, Ctrl subtracts.",
    "Click to select the connected area of one color. Shift adds, Ctrl subtracts.",
    "Click and type. Canvas: pixel text (Enter = done, then move / scale it). Nametable: places font tiles.",
    "Drag a rectangle filled with a gradient (Gradient settings: colors, dither; down, across or radial). Shift makes a square, right-drag reverses.",
    "Drag an ellipse filled with a gradient (Gradient settings: colors, dither; down, across or radial). Shift makes a circle, right-drag reverses.",
};

// The first four rows are corners, clockwise from top left with y growing downward; the last four
// are edge middles, clockwise from the top. A 0 marks the axis on which the point sits in the
// middle.
const int kHandleSign[8][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}};

const char* toolName(Tool t) { return t >= 0 && t < ToolCount ? kTools[t].name : ""; }
// Null also comes back for valid tools whose row has no glyph, such as Filled Rectangle, so
// callers need a fallback.
const char* toolIcon(Tool t) { return t >= 0 && t < ToolCount ? kTools[t].icon : nullptr; }
bool toolUsesSize(Tool t) { return t >= 0 && t < ToolCount && kTools[t].usesSize; }
// Relies on the select tools standing next to each other in the enum; a tool inserted between them
// would count as one.
bool isSelectTool(Tool t) { return t >= ToolSelRect && t <= ToolSelWand; }

// Tools that share a key are told apart by the number of presses. With the label "M", Ellipse
// Select gives "M twice" and Lasso Select "M x3". An empty label, meaning no key, gives an empty
// text.
std::string toolKey(Tool t, const std::string& label) {
  if (label.empty() || t < 0 || t >= ToolCount) return "";
  std::string s = label;
  const int presses = kTools[t].presses;
  if (presses == 2) s += " twice";
  else if (presses >= 3) s += " x" + std::to_string(presses);
  if (t == ToolPicker) s += ", or hold Alt";
  return s;
}

// ---------------------------------------------------------------------------------------
// Edit grid

bool EditGrid::sameAs(const EditGrid& o) const {
  if (kind != o.kind || width != o.width || height != o.height) return false;
  if (kind == kCanvasSprite) return sprite == o.sprite && frame == o.frame;
  // Palettes are left out of the comparison on purpose of identity: a grid with the same tiles in
  // other colors is still the same place to paint.
  if (tilesW != o.tilesW || tilesH != o.tilesH || fromNametable != o.fromNametable || ntX != o.ntX ||
      ntY != o.ntY)
    return false;
  // Rows are always 16 entries apart in tile and pal, whatever tilesW is. Entries beyond tilesW
  // and tilesH are not compared.
  for (int r = 0; r < tilesH; ++r)
    for (int col = 0; col < tilesW; ++col)
      if (tile[r * 16 + col] != o.tile[r * 16 + col]) return false;
  return true;
}

namespace canvas {

// Builds a block of tiles from one bank, laid out as a sheet 16 tiles wide. Blocks that run over
// the right or bottom edge wrap within the bank: from tile 271 (bank 1, column 15, row 0) the next
// column is tile 256, not 272.
EditGrid tilesetGrid(const CanvasCtx& c, int startTile, int tilesW, int tilesH) {
  EditGrid g;
  const int cols = clampi(tilesW, 1, 16), rows = clampi(tilesH, 1, 16);
  g.kind = kCanvasTiles;
  g.width = cols * 8;
  g.height = rows * 8;
  g.tilesW = cols;
  g.tilesH = rows;
  const int bank = startTile / 256, i = startTile % 256;
  const int sx = i % 16, sy = i / 16;
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < cols; ++col) {
      g.tile[r * 16 + col] = bank * 256 + ((sy + r) % 16) * 16 + (sx + col) % 16;
      g.pal[r * 16 + col] = c.tilesetPalette;
    }
  return g;
}

EditGrid tileGrid(const CanvasCtx& c) {
  if (!c.editFromNametable) return tilesetGrid(c, c.curTile, c.editTilesW, c.editTilesH);
  const nes::DocState& s = c.doc.state;
  EditGrid g;
  const int cols = clampi(c.ntAreaW, 1, 16), rows = clampi(c.ntAreaH, 1, 16);
  // The area is slid back to fit the 32 by 30 nametable rather than cut: 4 tiles wide at x = 30
  // starts at 28. This keeps n below 960.
  const int x0 = clampi(c.ntAreaX, 0, 32 - cols), y0 = clampi(c.ntAreaY, 0, 30 - rows);
  g.kind = kCanvasTiles;
  g.width = cols * 8;
  g.height = rows * 8;
  g.tilesW = cols;
  g.tilesH = rows;
  g.fromNametable = true;
  g.ntX = x0;
  g.ntY = y0;
  const int banks = std::max(1, s.chr.banks);
  const nes::Nametable& nt = s.nametable;
  for (int r = 0; r < rows; ++r)
    for (int col = 0; col < cols; ++col) {
      const int n = (y0 + r) * 32 + x0 + col;
      int tile, pal;
      if (nt.mmc5) {
        // Bank bytes can name banks the document does not have: show the last tile then.
        tile = std::min(nt.exBank[n] * 256 + nt.tiles[n], banks * 256 - 1);
        pal = nt.exPalette[n] & 7;
      } else {
        // Without mmc5 the nametable holds only the low byte of the tile number, and the
        // background bank supplies the rest.
        tile = clampi(s.bgBank, 0, banks - 1) * 256 + nt.tiles[n];
        // One palette entry covers 2 by 2 tiles, in rows of 16. Tile column 5, row 3 reads entry 1
        // * 16 + 2 = 18.
        pal = nt.attributes[((y0 + r) / 2) * 16 + (x0 + col) / 2] & 7;
      }
      g.tile[r * 16 + col] = tile;
      g.pal[r * 16 + col] = pal;
    }
  return g;
}

EditGrid spriteGrid(const CanvasCtx& c) {
  EditGrid g;
  g.kind = kCanvasSprite;
  g.tilesW = g.tilesH = 1;
  const auto& sprites = c.doc.state.sprites;
  if (c.curSpriteIndex >= 0 && c.curSpriteIndex < (int)sprites.size()) {
    const nes::Sprite& sp = sprites[c.curSpriteIndex];
    g.width = sp.width;
    g.height = sp.height;
    g.sprite = c.curSpriteIndex;
    // For a sprite without frames the clamp gives 0, which gridValid and layerByte then turn down.
    g.frame = clampi(c.curFrame, 0, std::max(0, (int)sp.frames.size() - 1));
  } else {
    // A 1 by 1 grid stands in when no sprite is chosen, so code that divides by or loops over the
    // size still works.
    g.width = g.height = 1;
  }
  return g;
}

// Falls back to tiles when the sprite index is out of range, even though activeCanvas still says
// sprite. Code that needs to know what is really shown should look at the grid's kind.
EditGrid buildGrid(const CanvasCtx& c) {
  if (c.activeCanvas == kCanvasSprite && c.curSpriteIndex >= 0 &&
      c.curSpriteIndex < (int)c.doc.state.sprites.size())
    return spriteGrid(c);
  return tileGrid(c);
}

// Tells whether a grid built earlier still matches the document, for instance after sprites were
// removed or resized, or banks dropped.
bool gridValid(const CanvasCtx& c, const EditGrid& g) {
  const nes::DocState& s = c.doc.state;
  if (g.kind == kCanvasSprite) {
    if (g.sprite < 0 || g.sprite >= (int)s.sprites.size()) return false;
    const nes::Sprite& sp = s.sprites[g.sprite];
    return g.frame >= 0 && g.frame < (int)sp.frames.size() && sp.width == g.width && sp.height == g.height;
  }
  const int count = s.chr.banks * 256;
  for (int r = 0; r < g.tilesH && r < 16; ++r)
    for (int col = 0; col < g.tilesW && col < 16; ++col) {
      const int t = g.tile[r * 16 + col];
      if (t < 0 || t >= count) return false;
    }
  return true;
}

void refreshGrid(CanvasCtx& c, bool& gridBuilt) {
  EditGrid next = buildGrid(c);
  // The floating selection, the selection and the tool's state hold coordinates of the old grid.
  // They have to be settled while c.grid is still that grid, before the assignment below. On the
  // first call there is no old grid to settle.
  if (gridBuilt && !next.sameAs(c.grid)) {
    if (c.endCanvasText) c.endCanvasText();
    commitFloating(c, c.grid);
    clearSelection(c);
    cancelTool(c);
  }
  // Assigned even when sameAs holds, since palettes may have changed without it noticing.
  c.grid = next;
  gridBuilt = true;
}

// ---------------------------------------------------------------------------------------
// Pixel access

namespace {

bool wraps(const CanvasCtx& c, const EditGrid& g) { return c.cs.tiledWrap && g.kind == kCanvasTiles; }

void wrapPoint(const EditGrid& g, int& x, int& y) {
  // The remainder of a negative number is negative or zero, so the width is added before the
  // second remainder. At width 16, -1 becomes 15 and 17 becomes 1.
  if (g.width > 0) x = (g.width + x % g.width) % g.width;
  if (g.height > 0) y = (g.height + y % g.height) % g.height;
}

bool inside(const EditGrid& g, int x, int y) { return x >= 0 && y >= 0 && x < g.width && y < g.height; }

// Gives 0 for a sprite without layers, so callers test layers.empty() before using the index.
int spriteLayerIndex(const CanvasCtx& c, const nes::Sprite& sp) {
  return clampi(c.curSpriteLayer, 0, std::max(0, (int)sp.layers.size() - 1));
}

// The byte painting goes to at (x, y), already inside the grid; null when the document
// no longer has it (a kept grid over tiles or frames that are gone).
uint8_t* layerByte(const CanvasCtx& c, const EditGrid& g, int x, int y) {
  nes::DocState& s = c.doc.state;
  if (g.kind == kCanvasSprite) {
    if (g.sprite < 0 || g.sprite >= (int)s.sprites.size()) return nullptr;
    nes::Sprite& sp = s.sprites[g.sprite];
    if (g.frame < 0 || g.frame >= (int)sp.frames.size() || sp.layers.empty()) return nullptr;
    auto& bufs = sp.frames[g.frame].pixels;
    const int li = spriteLayerIndex(c, sp);
    if (li >= (int)bufs.size()) return nullptr;
    const size_t idx = (size_t)x + (size_t)y * sp.width;
    // The x test matters when the grid is wider than the sprite now is: the index could still lie
    // within the buffer but would point into the next row.
    if (x >= sp.width || idx >= bufs[li].size()) return nullptr;
    return &bufs[li][idx];
  }
  // The grid cell picks the tile, the remainders pick the pixel in it. Point (10, 9) is cell 1 *
  // 16 + 1 = 17 and pixel 1 * 8 + 2 = 10.
  const int t = g.tile[(y / 8) * 16 + x / 8];
  if (s.chr.layers.empty()) return nullptr;
  const int li = clampi(s.chr.activeLayer, 0, (int)s.chr.layers.size() - 1);
  auto& tiles = s.chr.layers[li].tiles;
  if (t < 0 || t >= (int)tiles.size()) return nullptr;
  return &tiles[t].pixels[(y % 8) * 8 + (x % 8)];
}

}  // namespace

// Reads outside the grid give 0 unless tiled wrapping brings them back in, so callers can probe
// neighbors without testing the edges.
int pxLayer(const CanvasCtx& c, const EditGrid& g, int x, int y) {
  if (wraps(c, g)) wrapPoint(g, x, y);
  if (!inside(g, x, y)) return 0;
  const uint8_t* p = layerByte(c, g, x, y);
  return p ? (*p & 3) : 0;
}

// Reads what is seen rather than what is painted on: the topmost sprite layer at the point, or the
// stored composite of a tile. That composite is only as fresh as the last recomposite, which pxSet
// takes care of.
int pxComp(const CanvasCtx& c, const EditGrid& g, int x, int y) {
  if (wraps(c, g)) wrapPoint(g, x, y);
  if (!inside(g, x, y)) return 0;
  const nes::DocState& s = c.doc.state;
  if (g.kind == kCanvasSprite) {
    if (g.sprite < 0 || g.sprite >= (int)s.sprites.size()) return 0;
    const nes::Sprite& sp = s.sprites[g.sprite];
    if (g.frame < 0 || g.frame >= (int)sp.frames.size()) return 0;
    const int top = sp.topLayerAt(g.frame, x, y);
    if (top < 0) return 0;
    const auto& buf = sp.frames[g.frame].pixels[top];
    const size_t idx = (size_t)x + (size_t)y * sp.width;
    return idx < buf.size() ? (buf[idx] & 3) : 0;
  }
  const int t = g.tile[(y / 8) * 16 + x / 8];
  if (t < 0 || t >= (int)s.chr.composite.size()) return 0;
  return s.chr.composite[t].pixels[(y % 8) * 8 + (x % 8)] & 3;
}

// Gives the palette number for the visible pixel: 0 to 7 for tiles, 4 to 7 for sprites, so sprite
// layer palette 2 becomes 6. Where no layer shows, the current layer's palette is used.
int compSub(const CanvasCtx& c, const EditGrid& g, int x, int y) {
  const nes::DocState& s = c.doc.state;
  if (g.kind == kCanvasSprite) {
    if (g.sprite < 0 || g.sprite >= (int)s.sprites.size()) return 4;
    const nes::Sprite& sp = s.sprites[g.sprite];
    if (sp.layers.empty()) return 4;
    if (inside(g, x, y) && g.frame >= 0 && g.frame < (int)sp.frames.size()) {
      const int top = sp.topLayerAt(g.frame, x, y);
      if (top >= 0 && top < (int)sp.layers.size()) return (sp.layers[top].palette & 3) + 4;
    }
    return (sp.layers[spriteLayerIndex(c, sp)].palette & 3) + 4;
  }
  // Points outside the grid take the palette of the nearest edge tile.
  const int cx = clampi(x, 0, std::max(0, g.width - 1)), cy = clampi(y, 0, std::max(0, g.height - 1));
  return g.pal[(cy / 8) * 16 + cx / 8] & 7;
}

// Differs from compSub only on sprites, where it follows the layer being painted instead of the
// topmost one at the point.
int paintSub(const CanvasCtx& c, const EditGrid& g, int x, int y) {
  if (g.kind == kCanvasSprite) {
    const auto& sprites = c.doc.state.sprites;
    if (g.sprite < 0 || g.sprite >= (int)sprites.size() || sprites[g.sprite].layers.empty()) return 4;
    const nes::Sprite& sp = sprites[g.sprite];
    return (sp.layers[spriteLayerIndex(c, sp)].palette & 3) + 4;
  }
  return compSub(c, g, x, y);
}

// Returns true only when a pixel really changed. The checks run in a fixed order: wrap, bounds,
// selection, then the layer byte, so the selection is tested at the wrapped position. Hidden and
// locked layers are not checked here; callers ask canPaint or targetLayerWritable first.
bool pxSet(CanvasCtx& c, const EditGrid& g, int x, int y, uint8_t colour, bool clip) {
  if (wraps(c, g)) wrapPoint(g, x, y);
  if (!inside(g, x, y)) return false;
  if (clip && c.cs.hasSelection) {
    if (x >= c.cs.selWidth || y >= c.cs.selHeight) return false;
    const size_t i = (size_t)x + (size_t)y * c.cs.selWidth;
    if (i >= c.cs.selMask.size() || !c.cs.selMask[i]) return false;
  }
  const uint8_t v = colour & 3;
  const uint8_t* before = layerByte(c, g, x, y);
  // Stopping before beginEdit keeps strokes that change nothing out of the history.
  if (!before || *before == v) return false;
  // editOpened joins all pixels of one operation into one edit. Whoever starts an operation has to
  // reset it, or the pixels are added to the edit before.
  if (!c.cs.editOpened) {
    c.doc.beginEdit(g.kind == kCanvasSprite ? nes::EditSprite : nes::EditTiles);
    c.cs.editOpened = true;
  }
  // beginEdit copies the state into the history; find the byte again rather than trust
  // a pointer taken before it.
  uint8_t* p = layerByte(c, g, x, y);
  if (!p) return false;
  *p = v;
  // Keeps the tile composite in step with its layers. Sprites need no such step, as pxComp looks
  // up their top layer on each read.
  if (g.kind == kCanvasTiles) c.doc.state.chr.recomposite(g.tile[(y / 8) * 16 + x / 8]);
  ++c.doc.revision;
  return true;
}

// Opens the edit ahead of time under the same flag as pxSet, so pixels set afterwards join it.
void touchOp(CanvasCtx& c, int target) {
  if (c.cs.editOpened) return;
  c.doc.beginEdit(static_cast<nes::EditTarget>(target));
  c.cs.editOpened = true;
}

namespace {

// The layer painting goes to on the active canvas; null when there is none.
bool paintLayerFlags(const CanvasCtx& c, std::string& name, bool& visible, bool& locked) {
  const nes::DocState& s = c.doc.state;
  if (c.activeCanvas == kCanvasSprite) {
    if (c.curSpriteIndex < 0 || c.curSpriteIndex >= (int)s.sprites.size()) return false;
    const nes::Sprite& sp = s.sprites[c.curSpriteIndex];
    if (sp.layers.empty()) return false;
    const nes::SpriteLayer& l = sp.layers[spriteLayerIndex(c, sp)];
    name = l.name;
    visible = l.visible;
    locked = l.locked;
    return true;
  }
  if (s.chr.layers.empty()) return false;
  const nes::Layer& l = s.chr.layers[clampi(s.chr.activeLayer, 0, (int)s.chr.layers.size() - 1)];
  name = l.name;
  visible = l.visible;
  locked = l.locked;
  return true;
}

}  // namespace

// A layer that does not exist is refused without a message. One that is both hidden and locked is
// reported as hidden first.
bool canPaint(CanvasCtx& c) {
  std::string name;
  bool visible = false, locked = false;
  if (!paintLayerFlags(c, name, visible, locked)) return false;
  if (!visible) {
    status(c, "\"" + name + "\" is hidden. Show it in the Layers panel to paint on it.");
    return false;
  }
  if (locked) {
    status(c, "\"" + name + "\" is locked. Unlock it in the Layers panel to paint on it.");
    return false;
  }
  return true;
}

// Whether the layer that a grid's pixels go to accepts them (commit asks this silently).
bool targetLayerWritable(const CanvasCtx& c, const EditGrid& g) {
  const nes::DocState& s = c.doc.state;
  // Goes by the kind of the grid passed in, not by activeCanvas as canPaint does, because a commit
  // may concern the grid that is about to be replaced.
  if (g.kind == kCanvasSprite) {
    if (g.sprite < 0 || g.sprite >= (int)s.sprites.size()) return false;
    const nes::Sprite& sp = s.sprites[g.sprite];
    if (sp.layers.empty()) return false;
    const nes::SpriteLayer& l = sp.layers[spriteLayerIndex(c, sp)];
    return l.visible && !l.locked;
  }
  if (s.chr.layers.empty()) return false;
  const nes::Layer& l = s.chr.layers[clampi(s.chr.activeLayer, 0, (int)s.chr.layers.size() - 1)];
  return l.visible && !l.locked;
}

int usageCount(const CanvasCtx& c, int tile) {
  const nes::DocState& s = c.doc.state;
  // The nametable stores only low bytes, so tiles of other banks cannot be matched. With bgBank 1,
  // tile 300 is counted as entries equal to 44.
  if (tile < 0 || tile / 256 != s.bgBank) return 0;
  int n = 0;
  for (int i = 0; i < 960; ++i)
    if (s.nametable.tiles[i] == tile % 256) ++n;
  return n;
}

// ---------------------------------------------------------------------------------------
// Canvas switching

void activateCanvas(CanvasCtx& c, CanvasKind kind) {
  if (kind == c.activeCanvas) return;
  if (c.endCanvasText) c.endCanvasText();
  // Text, floating pixels, selection and tool state are finished against the old grid before the
  // kind changes. Switching first would leave them with coordinates of another canvas.
  commitFloating(c, c.grid);
  clearSelection(c);
  cancelTool(c);
  c.activeCanvas = kind;
  c.grid = buildGrid(c);
}

// ---------------------------------------------------------------------------------------
// Tool choice

void selectTool(CanvasCtx& c, Tool t) {
  std::string reason;
  if (c.toolSupported && !c.toolSupported(t, &reason)) {
    // Reasons from toolSupportedIn begin with two line breaks; dropping one puts the reason on the
    // line right after the tool's name.
    status(c, std::string(toolName(t)) + ":" + (reason.empty() ? std::string() : reason.substr(1)));
    return;
  }
  // A deliberate choice cancels the pending return to an earlier tool, even when the chosen tool
  // is the current one.
  c.cs.toolBeforeSwitch = ToolNone;
  if (t == c.tool) return;
  if (!isSelectTool(t) && c.ntSelCommit) c.ntSelCommit();
  if (c.endPixelTextKeep) c.endPixelTextKeep();
  if (c.endNtText) c.endNtText();
  // Switching between select tools keeps the floating selection afloat; any other tool places it
  // first.
  if (!isSelectTool(t)) commitFloating(c, buildGrid(c));
  cancelTool(c);
  c.tool = t;
}

// Values 0 to 11 are Pencil to Contour in the order of kTools, so reordering the tools changes
// what is accepted here. Blur, right after them, is left out.
bool ntPixelToolFor(Tool t) { return (t >= 0 && t <= 11) || t == ToolSmudge || t == ToolGradRect || t == ToolGradEllipse; }

// Outside view 2 every tool is allowed. Inside it, layer editing is decided first, then Attributes
// mode, then pixel painting, and Tiles mode is what remains. The reason may be null when only the
// answer matters.
bool toolSupportedIn(const ToolView& v, Tool t, std::string* reason) {
  if (v.focusedView != 2) return true;
  auto refuse = [&](const std::string& words, bool hint) {
    if (!reason) return false;
    *reason = "\n\nNot available on " + words;
    if (hint) {
      // The hint names the nearest way to use the tool. Spray in Tiles mode is told to turn on
      // pixel painting, while Blur, which pixel painting would not allow either, is sent to the
      // other editors.
      if (!v.ntPaintPixels && ntPixelToolFor(t))
        *reason += " Turn on pixel painting (pencil button in the Nametable) to use it.";
      else if (v.ntPaintMode != 1)
        *reason += " Use it in the Tile Editor or Sprite editor.";
    }
    return false;
  };
  if (v.layerEditing) {
    if (t == ToolPencil || t == ToolSelRect || (v.layerIsBake && t == ToolCurve)) return true;
    return refuse(v.layerIsBake
                      ? "a Bake layer (Rectangle Select: select / move, Pencil: stamp, Curve: path). Pick Tiles in "
                        "Nametable Layers to paint tiles."
                      : "an Object layer (Rectangle Select: select / move, Pencil: place). Pick Tiles in Nametable "
                        "Layers to paint tiles.",
                  false);
  }
  const bool shapeTool = t == ToolPencil || t == ToolFill || t == ToolPicker || t == ToolLine || t == ToolRect ||
                         t == ToolRectFilled || t == ToolEllipse || t == ToolEllipseFilled || t == ToolGradRect ||
                         t == ToolGradEllipse;
  if (v.ntPaintMode == 1) return shapeTool ? true : refuse("the Nametable in Attributes mode.", true);
  if (v.ntPaintPixels)
    return (isSelectTool(t) || t == ToolText || ntPixelToolFor(t)) ? true
                                                                   : refuse("the Nametable while painting pixels.", true);
  return (shapeTool || isSelectTool(t) || t == ToolText) ? true : refuse("the Nametable in Tiles mode.", true);
}

// Swaps an unsupported tool for Pencil and brings the old one back once it is supported again.
// Blur, for example, is remembered when the Nametable gets the focus and restored when the focus
// leaves.
void updateToolAvailability(CanvasCtx& c) {
  auto supported = [&](Tool t) { return !c.toolSupported || c.toolSupported(t, nullptr); };
  CanvasState& s = c.cs;
  if (supported(c.tool)) {
    // The return waits for the end of a drag, so that a stroke does not change tools halfway.
    if (s.toolBeforeSwitch != ToolNone && supported(s.toolBeforeSwitch) && !s.toolDragging) {
      c.tool = s.toolBeforeSwitch;
      s.toolBeforeSwitch = ToolNone;
    }
    return;
  }
  // Only the first forced switch is remembered; a later one must not replace the user's own tool.
  if (s.toolBeforeSwitch == ToolNone) s.toolBeforeSwitch = c.tool;
  if (c.endPixelTextKeep) c.endPixelTextKeep();
  if (c.endNtText) c.endNtText();
  commitFloating(c, c.grid);
  cancelTool(c);
  c.tool = ToolPencil;
}

// Keeps the tool, the layer tool and the paint mode in agreement. Each is compared with the value
// stored at the end of the previous call, and the first that differs leads: tool, then mode, then
// layer tool.
void syncLayerTool(CanvasCtx& c, const LayerToolSync& in) {
  CanvasState& s = c.cs;
  if (!in.ntlTool || !in.ntPaintMode) return;
  int& ntl = *in.ntlTool;
  int& mode = *in.ntPaintMode;
  if (!in.ntFocused || !in.layerEditing) {
    // Attributes mode is switched off on leaving only if it was entered through the sync;
    // otherwise the mode is left alone.
    if (s.layerSyncAttr && mode == 1) mode = 0;
    s.layerSyncActive = s.layerSyncAttr = false;
    s.layerSyncTool = s.layerSyncNtlTool = s.layerSyncPaintMode = 0;
    return;
  }
  const bool bake = in.layerIsBake;
  // Layer tools 2 and 3 need a Bake layer, so on an Object layer they drop to 1.
  if (!bake && ntl > 1) ntl = 1;
  auto follow = [&]() {
    switch (ntl) {
      case 0: c.tool = ToolSelRect; break;
      case 2: c.tool = ToolCurve; break;
      default: c.tool = ToolPencil; break;
    }
    if (ntl == 3) {
      mode = 1;
      s.layerSyncAttr = true;
    }
  };
  // On the first call there are no stored values to compare with, so the layer tool leads.
  if (!s.layerSyncActive) {
    follow();
  } else if (c.tool != s.layerSyncTool) {
    if (isSelectTool(c.tool)) ntl = 0;
    else if (c.tool == ToolPencil) ntl = (mode == 1 && bake) ? 3 : 1;
    else if (c.tool == ToolCurve && bake) ntl = 2;
  } else if (mode != s.layerSyncPaintMode) {
    if (mode == 1 && bake) {
      ntl = 3;
      c.tool = ToolPencil;
      s.layerSyncAttr = true;
    } else if (mode == 0 && ntl == 3) {
      ntl = 1;
      c.tool = ToolPencil;
    }
  } else if (ntl != s.layerSyncNtlTool) {
    follow();
    if (ntl != 3 && mode == 1) mode = 0;
  }
  s.layerSyncActive = true;
  // The values are stored after the adjustments above, so the next call does not mistake them for
  // changes by the user.
  s.layerSyncTool = c.tool;
  s.layerSyncNtlTool = ntl;
  s.layerSyncPaintMode = mode;
}

void changeBrushSize(CanvasCtx& c, int delta) {
  if (!toolUsesSize(c.tool)) return;
  // Each tool has its own size, changed through the reference. Stepping past an end stops there:
  // 63 plus 4 gives 64.
  int& size = c.brushSizes[c.tool];
  size = clampi(size + delta, 1, 64);
  status(c, "Brush size " + std::to_string(size));
}

}  // namespace canvas
