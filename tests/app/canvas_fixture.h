// A stand-in for the Editor members the pixel canvas reads, so its operations run
// without a window: a new document, the canvas state and one CanvasCtx over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/canvas_state.h"
#include "nes/document.h"

// A selection mask over the grid: the rectangle from (x0, y0) to (x1, y1), both included.
inline std::vector<uint8_t> rectMask(const EditGrid& g, int x0, int y0, int x1, int y1) {
  std::vector<uint8_t> m((size_t)g.width * g.height, 0);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) m[x + y * g.width] = 1;
  return m;
}

struct CanvasHost {
  nes::Document doc;
  CanvasState cs;
  EditGrid grid;
  Floating floating;
  Tool tool = ToolPencil;
  int primary = 1, secondary = 0;
  int brush[ToolCount];
  int smudge = 66, blur = 100;
  int activeCanvas = 0, curSprite = -1, curFrame = 0, curLayer = 0;
  int curTile = 0, tilesetPalette = 0, editW = 1, editH = 1, fromNt = 0;
  int ntX = 0, ntY = 0, ntW = 2, ntH = 2;
  std::string lastStatus;
  CanvasCtx c{doc,    cs,     grid,     floating, tool,       primary, secondary, brush,  smudge,
              blur,   activeCanvas, curSprite, curFrame, curLayer, curTile, tilesetPalette, editW,
              editH,  fromNt, ntX,     ntY,      ntW,     ntH};

  CanvasHost() {
    doc.reset();
    for (int& b : brush) b = 1;
    brush[ToolSpray] = 7;
    c.setStatus = [this](const std::string& s) { lastStatus = s; };
    grid = canvas::buildGrid(c);
  }

  // A block of tiles in the Tile Editor, made the active grid.
  void useTiles(int start, int w, int h) {
    activeCanvas = kCanvasTiles;
    fromNt = 0;
    curTile = start;
    editW = w;
    editH = h;
    grid = canvas::buildGrid(c);
  }

  // A new sprite of the given size, made current and the active grid.
  void useSprite(int w, int h) {
    doc.state.sprites.push_back(nes::Sprite::make("Sprite", w, h));
    curSprite = (int)doc.state.sprites.size() - 1;
    curFrame = 0;
    curLayer = 0;
    activeCanvas = kCanvasSprite;
    grid = canvas::buildGrid(c);
  }

  int px(int x, int y) { return canvas::pxLayer(c, grid, x, y); }
  void set(int x, int y, int v) { canvas::pxSet(c, grid, x, y, (uint8_t)v, false); }
  // Fills the grid's layer pixels straight (outside any undo step) from a function.
  template <class F>
  void paint(F f) {
    for (int y = 0; y < grid.height; ++y)
      for (int x = 0; x < grid.width; ++x) set(x, y, f(x, y));
    dropHistory();
    cs.editOpened = false;
  }
  // Forgets the undo steps made so far.
  void dropHistory() {
    doc.undoStack.clear();
    doc.undoLabels.clear();
  }
  size_t steps() const { return doc.undoStack.size(); }
};
