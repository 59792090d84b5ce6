// The canvas clipboard and the edit operations, with their messages.
#include <gtest/gtest.h>

#include "canvas_fixture.h"

namespace {

std::vector<uint8_t> snapshot(CanvasHost& h) {
  std::vector<uint8_t> v;
  for (int y = 0; y < h.grid.height; ++y)
    for (int x = 0; x < h.grid.width; ++x) v.push_back((uint8_t)h.px(x, y));
  return v;
}

}  // namespace

TEST(CanvasBuffers, RotateAndFlip) {
  // 3 x 2: a b c / d e f
  std::vector<uint8_t> p{1, 2, 3, 4, 5, 6};
  rotateBuf(p, 3, 2);
  EXPECT_EQ(p, (std::vector<uint8_t>{4, 1, 5, 2, 6, 3}));  // 2 wide, 3 high
  p = {1, 2, 3, 4, 5, 6};
  flipBuf(p, 3, 2, true);
  EXPECT_EQ(p, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4}));
  p = {1, 2, 3, 4, 5, 6};
  flipBuf(p, 3, 2, false);
  EXPECT_EQ(p, (std::vector<uint8_t>{4, 5, 6, 1, 2, 3}));
  p = {};
  rotateBuf(p, 0, 5);
  EXPECT_TRUE(p.empty());
}

TEST(CanvasClipboard, CopyWholeAreaAndPasteStraightIn) {
  CanvasHost h;
  h.useTiles(0, 1, 1);
  h.paint([](int x, int y) { return (x * 3 + y) % 4; });
  const auto before = snapshot(h);
  canvas::opCopy(h.c, h.grid, true, false);
  EXPECT_EQ(h.lastStatus, "Copied 8\xc3\x97" "8 pixels.");
  EXPECT_EQ(h.cs.clipWidth, 8);
  EXPECT_EQ(h.cs.clipMask, std::vector<uint8_t>(64, 1));
  // Onto another tile of the same size: straight in, no floating selection, no message.
  h.useTiles(5, 1, 1);
  h.lastStatus.clear();
  canvas::opPaste(h.c, h.grid, true);
  EXPECT_FALSE(h.floating.active);
  EXPECT_EQ(snapshot(h), before);
  EXPECT_EQ(h.lastStatus, "");
  EXPECT_EQ(h.steps(), 1u);
  // The clipboard survives undo.
  h.doc.undo();
  EXPECT_EQ(h.cs.clipWidth, 8);
}

TEST(CanvasClipboard, EllipseSelectionKeepsItsShape) {
  CanvasHost h;
  h.useSprite(16, 16);
  h.paint([](int, int) { return 2; });
  h.tool = ToolSelEllipse;
  canvas::toolPress(h.c, h.grid, 0, 0, 0);
  canvas::toolRelease(h.c, h.grid, 4, 2);
  canvas::opCopy(h.c, h.grid, true, false);
  EXPECT_EQ(h.cs.clipWidth, 5);
  EXPECT_EQ(h.cs.clipHeight, 3);
  EXPECT_EQ(h.cs.clipMask, (std::vector<uint8_t>{0, 1, 1, 1, 0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0}));
  // Pasted: it floats at the selection's corner and places only the ellipse, zeros too.
  h.cs.clipPixels.assign(15, 0);
  canvas::selApply(h.c, rectMask(h.grid, 6, 6, 12, 12), 0);
  h.tool = ToolPencil;
  canvas::opPaste(h.c, h.grid, true);
  ASSERT_TRUE(h.floating.active);
  EXPECT_EQ(h.floating.outX, 6);
  EXPECT_EQ(h.floating.outY, 6);
  EXPECT_EQ(h.tool, ToolSelRect);
  EXPECT_EQ(h.lastStatus, "Pasted. Drag it to move, then Enter (or pick another tool) to place it.");
  canvas::commitFloating(h.c, h.grid);
  EXPECT_EQ(h.px(6, 6), 2) << "a corner outside the ellipse";
  EXPECT_EQ(h.px(7, 6), 0);
  EXPECT_EQ(h.px(6, 7), 0);
  EXPECT_EQ(h.steps(), 1u);
}

TEST(CanvasClipboard, CopyMergedOfAFloatingSelection) {
  CanvasHost h;
  h.useSprite(8, 8);
  h.doc.state.sprites[0].addLayer("Under", 0, -1);  // a layer below showing 2 everywhere
  for (auto& v : h.doc.state.sprites[0].frames[0].pixels[0]) v = 2;
  h.curLayer = 1;
  h.cs.clipWidth = h.cs.clipHeight = 2;
  h.cs.clipPixels = {0, 3, 0, 1};
  h.cs.clipMask = {1, 1, 1, 1};
  canvas::opPaste(h.c, h.grid, true);
  ASSERT_TRUE(h.floating.active);
  canvas::opCopy(h.c, h.grid, true, true);
  EXPECT_EQ(h.cs.clipPixels, (std::vector<uint8_t>{2, 3, 2, 1}));
  EXPECT_EQ(h.lastStatus, "Copied merged (all visible layers): 2\xc3\x97" "2 pixels.");
  // The whole area merged shows the floating pixels on top.
  canvas::opCopy(h.c, h.grid, false, true);
  EXPECT_EQ(h.cs.clipPixels[0], 2);
  EXPECT_EQ(h.cs.clipPixels[1], 3);
  EXPECT_EQ(h.cs.clipPixels[8 + 1], 1);
  EXPECT_EQ(h.cs.clipPixels[63], 2);
}

TEST(CanvasClipboard, PasteOverASelectionFloats) {
  CanvasHost h;
  h.useTiles(0, 2, 2);
  canvas::opCopy(h.c, h.grid, false, false);
  canvas::selApply(h.c, rectMask(h.grid, 3, 4, 5, 6), 0);
  canvas::opPaste(h.c, h.grid, true);
  ASSERT_TRUE(h.floating.active);
  EXPECT_EQ(h.floating.srcX, 3);
  EXPECT_EQ(h.floating.srcY, 4);
  EXPECT_EQ(h.floating.outX, 3);
  // The Tileset's paste writes straight in and leaves a floating selection alone.
  h.cs.clipWidth = h.cs.clipHeight = 1;
  h.cs.clipPixels = {3};
  h.cs.clipMask = {1};
  canvas::opPaste(h.c, h.grid, false);
  EXPECT_TRUE(h.floating.active);
  EXPECT_EQ(h.px(0, 0), 3);
  // Empty clipboard or a locked layer: nothing.
  h.cs.clipWidth = 0;
  canvas::opPaste(h.c, h.grid, false);
  h.cs.clipWidth = 1;
  h.doc.state.chr.layers[0].locked = 1;
  h.set(0, 0, 0);
  canvas::opPaste(h.c, h.grid, false);
  EXPECT_EQ(h.px(0, 0), 0);
  EXPECT_EQ(h.lastStatus, "\"Layer 1\" is locked. Unlock it in the Layers panel to paint on it.");
}

TEST(CanvasEditOps, FlipFloatingFollowsTheScreen) {
  struct Case {
    float angle;
    std::vector<uint8_t> source;  // the 2 x 2 source after a horizontal flip
  };
  const Case cases[] = {
      {0, {2, 1, 4, 3}},
      {90, {3, 4, 1, 2}},   // a quarter turn: the source is mirrored top-bottom
      {45, {2, 1, 4, 3}},
      {-270, {3, 4, 1, 2}},
  };
  for (const Case& k : cases) {
    CanvasHost h;
    h.useSprite(8, 8);
    h.cs.clipWidth = h.cs.clipHeight = 2;
    h.cs.clipPixels = {1, 2, 3, 4};
    h.cs.clipMask = {1, 1, 1, 1};
    canvas::opPaste(h.c, h.grid, true);
    h.floating.angle = k.angle;
    canvas::opFlip(h.c, h.grid, true, true);
    EXPECT_EQ(h.floating.pixels, k.source) << k.angle;
    EXPECT_TRUE(h.floating.active);
  }
}

TEST(CanvasEditOps, FlipSelectionInPlaceAndWholeArea) {
  CanvasHost h;
  h.useSprite(8, 8);
  h.paint([](int x, int y) { return y == 0 && x < 3 ? x + 1 : 0; });
  // An L-shaped selection: (0,0), (1,0), (2,0) and (0,1).
  std::vector<uint8_t> m = rectMask(h.grid, 0, 0, 2, 0);
  m[8] = 1;
  canvas::selApply(h.c, m, 0);
  canvas::opFlip(h.c, h.grid, true, true);
  EXPECT_FALSE(h.floating.active);
  EXPECT_EQ(h.px(0, 0), 3);
  EXPECT_EQ(h.px(2, 0), 1);
  EXPECT_TRUE(canvas::selAt(h.c, 2, 1)) << "the mirrored footprint is selected";
  EXPECT_FALSE(canvas::selAt(h.c, 0, 1));
  EXPECT_EQ(h.steps(), 1u);
  // The whole area, vertically.
  canvas::clearSelection(h.c);
  canvas::opFlip(h.c, h.grid, false, true);
  EXPECT_EQ(h.px(0, 7), 3);
  EXPECT_EQ(h.steps(), 2u);
}

TEST(CanvasEditOps, Rotate) {
  CanvasHost h;
  h.useSprite(16, 8);
  canvas::opRotate(h.c, h.grid, true);
  EXPECT_EQ(h.lastStatus,
            "Rotating needs a square canvas. Select an area (Ctrl+A) to rotate it as a floating selection.");
  EXPECT_EQ(h.steps(), 0u);
  // A floating selection snaps to the nearest right angle, then turns a quarter.
  h.cs.clipWidth = h.cs.clipHeight = 1;
  h.cs.clipPixels = {1};
  h.cs.clipMask = {1};
  canvas::opPaste(h.c, h.grid, true);
  h.floating.angle = 100;
  canvas::opRotate(h.c, h.grid, true);
  EXPECT_FLOAT_EQ(h.floating.angle, 180);
  h.floating.angle = 44;
  canvas::opRotate(h.c, h.grid, true);
  EXPECT_FLOAT_EQ(h.floating.angle, 90);
  canvas::discardFloating(h.c);
  // A selection is lifted and turned, keeping it floating.
  h.set(0, 0, 2);
  h.cs.editOpened = false;
  canvas::selApply(h.c, rectMask(h.grid, 0, 0, 3, 0), 0);
  h.tool = ToolPencil;
  canvas::opRotate(h.c, h.grid, true);
  ASSERT_TRUE(h.floating.active);
  EXPECT_EQ(h.floating.outWidth, 1);
  EXPECT_EQ(h.floating.outHeight, 4);
  EXPECT_EQ(h.tool, ToolSelRect);
  canvas::discardFloating(h.c);
  // A square area turns clockwise in one step.
  CanvasHost q;
  q.useTiles(0, 2, 2);
  q.paint([](int x, int y) { return x == 0 && y == 0 ? 3 : 0; });
  canvas::opRotate(q.c, q.grid, true);
  EXPECT_EQ(q.px(15, 0), 3);
  EXPECT_EQ(q.px(0, 0), 0);
  EXPECT_EQ(q.steps(), 1u);
}

TEST(CanvasEditOps, Clear) {
  CanvasHost h;
  h.useTiles(0, 2, 1);
  h.paint([](int, int) { return 1; });
  // A pasted, unplaced floating selection: removed, no selection, no step.
  h.cs.clipWidth = h.cs.clipHeight = 2;
  h.cs.clipPixels = {3, 3, 3, 3};
  h.cs.clipMask = {1, 1, 1, 1};
  canvas::opPaste(h.c, h.grid, true);
  canvas::opClear(h.c, h.grid, true);
  EXPECT_FALSE(h.floating.active);
  EXPECT_FALSE(h.cs.hasSelection);
  EXPECT_EQ(h.steps(), 0u);
  // With a selection: the selected pixels.
  canvas::selApply(h.c, rectMask(h.grid, 0, 0, 1, 1), 0);
  canvas::opClear(h.c, h.grid, true);
  EXPECT_EQ(h.px(0, 0), 0);
  EXPECT_EQ(h.px(2, 0), 1);
  // The Tileset's Clear ignores the selection.
  canvas::opClear(h.c, h.grid, false);
  EXPECT_EQ(h.px(15, 7), 0);
  EXPECT_EQ(h.steps(), 2u);
  // Everything 0 already: no step.
  canvas::opClear(h.c, h.grid, false);
  EXPECT_EQ(h.steps(), 2u);
  // A lifted floating selection cleared stays cut out; its lift's step holds the pixels.
  h.paint([](int, int) { return 2; });
  canvas::selApply(h.c, rectMask(h.grid, 0, 0, 1, 1), 0);
  canvas::liftSelection(h.c, h.grid);
  canvas::opClear(h.c, h.grid, true);
  EXPECT_EQ(h.px(0, 0), 0);
  EXPECT_EQ(h.steps(), 1u);
  h.doc.undo();
  EXPECT_EQ(h.px(0, 0), 2);
}
