// Selections, the floating selection and its transforms, undo and redo around it.
#include <gtest/gtest.h>

#include <cmath>

#include "canvas_fixture.h"

namespace {

int selCount(CanvasHost& h) {
  int n = 0;
  for (uint8_t b : h.cs.selMask) n += b != 0;
  return n;
}

// A numbered picture: pixel (x, y) of the w x h block at (x0, y0) gets 1 + (x + y) % 3.
void numbered(CanvasHost& h, int x0, int y0, int w, int hgt) {
  h.paint([&](int x, int y) {
    return (x >= x0 && y >= y0 && x < x0 + w && y < y0 + hgt) ? 1 + (x - x0 + y - y0) % 3 : 0;
  });
}

// Lifts the rectangle as a floating selection and starts a drag of one handle at (x, y).
void liftRect(CanvasHost& h, int x0, int y0, int x1, int y1) {
  canvas::selApply(h.c, rectMask(h.grid, x0, y0, x1, y1), 0);
  canvas::liftSelection(h.c, h.grid);
}

}  // namespace

TEST(CanvasSelection, Algebra) {
  CanvasHost h;
  h.useTiles(0, 2, 2);
  EXPECT_FALSE(canvas::selAt(h.c, 0, 0));
  // Adding with no selection selects exactly the shape.
  EXPECT_TRUE(canvas::selApply(h.c, rectMask(h.grid, 2, 2, 5, 5), 1));
  EXPECT_EQ(selCount(h), 16);
  // Subtracting with no selection leaves none.
  canvas::clearSelection(h.c);
  EXPECT_FALSE(canvas::selApply(h.c, rectMask(h.grid, 0, 0, 3, 3), 2));
  EXPECT_FALSE(h.cs.hasSelection);
  // Replace, add, subtract.
  canvas::selApply(h.c, rectMask(h.grid, 0, 0, 3, 3), 0);
  canvas::selApply(h.c, rectMask(h.grid, 2, 2, 5, 5), 1);
  EXPECT_EQ(selCount(h), 16 + 16 - 4);
  canvas::selApply(h.c, rectMask(h.grid, 0, 0, 1, 15), 2);
  EXPECT_EQ(selCount(h), 28 - 8);
  EXPECT_FALSE(canvas::selAt(h.c, 1, 1));
  EXPECT_TRUE(canvas::selAt(h.c, 5, 5));
  // Subtracting everything drops the selection.
  EXPECT_FALSE(canvas::selApply(h.c, rectMask(h.grid, 0, 0, 15, 15), 2));
  EXPECT_FALSE(h.cs.hasSelection);
  // Out-of-range queries.
  canvas::selApply(h.c, rectMask(h.grid, 3, 5, 3, 5), 0);
  EXPECT_FALSE(canvas::selAt(h.c, -1, 0));
  EXPECT_FALSE(canvas::selAt(h.c, h.cs.selWidth, 0));
  int x0, y0, x1, y1;
  ASSERT_TRUE(canvas::selectionBounds(h.c, x0, y0, x1, y1));
  EXPECT_EQ(x0, 3);
  EXPECT_EQ(y0, 5);
  EXPECT_EQ(x1, 3);
  EXPECT_EQ(y1, 5);
}

TEST(CanvasSelection, GridGrowthStartsFromEmpty) {
  CanvasHost h;
  h.useTiles(0, 1, 1);
  canvas::selApply(h.c, rectMask(h.grid, 0, 0, 7, 7), 0);
  h.useTiles(0, 2, 2);
  canvas::selApply(h.c, rectMask(h.grid, 10, 10, 11, 11), 1);
  EXPECT_EQ(selCount(h), 4);
  EXPECT_EQ(h.cs.selWidth, 16);
}

TEST(CanvasSelection, SelectAll) {
  CanvasHost h;
  h.useSprite(16, 8);
  canvas::selectAll(h.c, h.grid);
  EXPECT_EQ(selCount(h), 128);
  EXPECT_EQ(h.tool, ToolSelRect);
  h.tool = ToolSelLasso;
  canvas::selectAll(h.c, h.grid);
  EXPECT_EQ(h.tool, ToolSelLasso);
  // With something floating it is placed first.
  numbered(h, 0, 0, 2, 2);
  liftRect(h, 0, 0, 1, 1);
  h.floating.centerX += 4;
  canvas::renderFloating(h.floating);
  canvas::selectAll(h.c, h.grid);
  EXPECT_FALSE(h.floating.active);
  EXPECT_EQ(h.px(4, 0), 1);
  EXPECT_EQ(selCount(h), 128);
}

TEST(CanvasFloating, LiftOfZerosOpensNoStep) {
  CanvasHost h;
  h.useSprite(16, 16);
  h.paint([](int x, int) { return x >= 8 ? 2 : 0; });
  liftRect(h, 0, 0, 3, 3);
  ASSERT_TRUE(h.floating.active);
  EXPECT_FALSE(h.floating.edited);
  EXPECT_EQ(h.steps(), 0u);
  // Moved onto coloured pixels, placing writes its zeros there.
  canvas::beginTransform(h.c, h.grid, 9, 1, 1);
  canvas::dragTransform(h.c, 9.4f, 1.2f);
  EXPECT_EQ(h.floating.outX, 8);
  canvas::commitFloating(h.c, h.grid);
  EXPECT_EQ(h.px(8, 0), 0);
  EXPECT_EQ(h.px(11, 3), 0);
  EXPECT_EQ(h.px(12, 0), 2);
  EXPECT_EQ(h.steps(), 1u);
  EXPECT_EQ(selCount(h), 16);
}

TEST(CanvasFloating, QuarterTurnOfA4x2Block) {
  CanvasHost h;
  h.useSprite(16, 16);
  numbered(h, 0, 0, 4, 2);
  liftRect(h, 0, 0, 3, 1);
  EXPECT_TRUE(h.floating.edited);
  h.floating.angle = 90;
  canvas::renderFloating(h.floating);
  EXPECT_EQ(h.floating.outWidth, 2);
  EXPECT_EQ(h.floating.outHeight, 4);
  EXPECT_EQ(h.floating.outX, 1);
  EXPECT_EQ(h.floating.outY, -1);
  // The top row becomes the right column: source (0..3, 0) -> column 1.
  EXPECT_EQ(h.floating.outPixels[1 + 0 * 2], 1);
  EXPECT_EQ(h.floating.outPixels[1 + 3 * 2], 1 + 3 % 3);
  canvas::commitFloating(h.c, h.grid);
  EXPECT_EQ(selCount(h), 6) << "only the rows inside the grid";
  EXPECT_EQ(h.px(2, 0), 1 + 1);  // source (1, 0)
  EXPECT_EQ(h.px(1, 0), 1 + 2);  // source (1, 1)
  EXPECT_EQ(h.steps(), 1u) << "lift and placement are one step";
  h.doc.undo();
  EXPECT_EQ(h.px(3, 1), 1 + 4 % 3);
  EXPECT_EQ(h.px(0, 0), 1);
}

TEST(CanvasFloating, RightAnglesAndFullTurns) {
  CanvasHost h;
  h.useSprite(16, 16);
  numbered(h, 2, 3, 5, 3);
  liftRect(h, 2, 3, 6, 5);
  Floating& f = h.floating;
  auto render = [&](float a) {
    f.angle = a;
    canvas::renderFloating(f);
    return std::make_tuple(f.outX, f.outY, f.outWidth, f.outHeight, f.outPixels);
  };
  EXPECT_EQ(render(360), render(0));
  EXPECT_EQ(render(-90), render(270));
  EXPECT_EQ(render(720 + 180), render(180));
  // 180 degrees is the picture turned: first pixel becomes last.
  render(180);
  EXPECT_EQ(f.outPixels.front(), f.pixels.back());
  EXPECT_EQ(f.outWidth, 5);
}

TEST(CanvasFloating, ScaleMoveAndFreeAngle) {
  CanvasHost h;
  h.useSprite(32, 32);
  const int block[4] = {1, 2, 3, 2};
  h.paint([&](int x, int y) { return x < 2 && y < 2 ? block[x + 2 * y] : 0; });
  liftRect(h, 0, 0, 1, 1);
  Floating& f = h.floating;
  // Nearest-neighbour doubling.
  f.width = 4;
  f.height = 4;
  f.centerX = 2;
  f.centerY = 2;
  canvas::renderFloating(f);
  EXPECT_EQ(f.outPixels, (std::vector<uint8_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 2, 2, 3, 3, 2, 2}));
  // 45 degrees: the result grows to the rotated box and keeps the centre's colour.
  f.width = 8;
  f.height = 8;
  f.centerX = 16;
  f.centerY = 16;
  f.angle = 45;
  canvas::renderFloating(f);
  EXPECT_EQ(f.outWidth, 12);  // corners 5.66 from the centre: 10 .. 22
  EXPECT_EQ(f.outHeight, 12);
  int covered = 0;
  for (uint8_t m : f.outMask) covered += m;
  EXPECT_NEAR(covered, 64, 8);
  // A free-corner box on the plain box's corners renders the same as the plain box.
  f.angle = 0;
  canvas::renderFloating(f);
  const auto plain = f.outPixels;
  const int px = f.outX, py = f.outY;
  float xs[4], ys[4];
  canvas::transformCorners(h.c, xs, ys);
  for (int k = 0; k < 4; ++k) {
    f.cornerX[k] = xs[k];
    f.cornerY[k] = ys[k];
  }
  f.distorted = 1;
  canvas::renderFloating(f);
  EXPECT_EQ(f.outX, px);
  EXPECT_EQ(f.outY, py);
  EXPECT_EQ(f.outPixels, plain);
  // A degenerate quadrilateral renders nothing but never fails.
  for (int k = 0; k < 4; ++k) {
    f.cornerX[k] = 5.0f + k;
    f.cornerY[k] = 5.0f;
  }
  canvas::renderFloating(f);
  EXPECT_GE(f.outWidth, 1);
}

TEST(CanvasFloating, HandleDrags) {
  CanvasHost h;
  h.useSprite(64, 64);
  numbered(h, 10, 10, 8, 8);
  liftRect(h, 10, 10, 17, 17);
  Floating& f = h.floating;
  // Right edge to 7.4 pixels right of the start centre: width 11, centre right by 1.5.
  canvas::beginTransform(h.c, h.grid, 5, 18, 14);
  canvas::dragTransform(h.c, 14 + 7.4f, 14);
  EXPECT_EQ(f.width, 11);
  EXPECT_EQ(f.height, 8);
  EXPECT_FLOAT_EQ(f.centerX, 15.5f);
  // The sentinel mouse position changes nothing.
  canvas::dragTransform(h.c, (float)canvas::kNoMouse, (float)canvas::kNoMouse);
  EXPECT_EQ(f.width, 11);
  h.cs.xformHandle = -1;

  // A corner dragged across the opposite corner is not mirrored; onto the anchor it is 1 wide.
  f.width = 8;
  f.height = 8;
  f.centerX = 14;
  f.centerY = 14;
  canvas::beginTransform(h.c, h.grid, 2, 18, 18);
  canvas::dragTransform(h.c, 4, 4);
  EXPECT_EQ(f.width, 6);
  EXPECT_EQ(f.height, 6);
  EXPECT_FLOAT_EQ(f.centerX, 13);  // from the anchor at 10 to 16
  canvas::dragTransform(h.c, 10, 10);
  EXPECT_EQ(f.width, 1);
  // Far away, the box is bounded.
  canvas::dragTransform(h.c, 900000, 14);
  EXPECT_LE(f.width, kMaxFloatingBox);
  EXPECT_LE(f.outWidth, kMaxFloatingOut);
  h.cs.xformHandle = -1;

  // Shift on a corner of a 16 x 8 box, mouse 24 and 6 from the anchor sides: 24 x 12.
  f.width = 16;
  f.height = 8;
  f.centerX = 20;
  f.centerY = 20;
  h.c.shift = true;
  canvas::beginTransform(h.c, h.grid, 2, 28, 24);
  canvas::dragTransform(h.c, 12 + 24, 16 + 6);
  EXPECT_EQ(f.width, 24);
  EXPECT_EQ(f.height, 12);
  h.cs.xformHandle = -1;

  // Rotating with Shift from 10 degrees by 7 gives 15.
  f.angle = 10;
  const float cx = f.centerX, cy = f.centerY;
  canvas::beginTransform(h.c, h.grid, 8, cx + 10, cy);
  const double r = 7 * 3.14159265358979 / 180;
  canvas::dragTransform(h.c, cx + 10 * (float)std::cos(r), cy + 10 * (float)std::sin(r));
  EXPECT_FLOAT_EQ(f.angle, 15);
  h.c.shift = false;
  h.cs.xformHandle = -1;

  // Move goes in whole pixels.
  canvas::beginTransform(h.c, h.grid, 9, cx, cy);
  canvas::dragTransform(h.c, cx + 2.4f, cy - 1.6f);
  EXPECT_FLOAT_EQ(f.centerX, cx + 2);
  EXPECT_FLOAT_EQ(f.centerY, cy - 2);
  h.cs.xformHandle = -1;
}

TEST(CanvasFloating, DistortedCorners) {
  CanvasHost h;
  h.useSprite(32, 32);
  numbered(h, 4, 4, 8, 8);
  liftRect(h, 4, 4, 11, 11);
  Floating& f = h.floating;
  h.c.ctrl = true;
  canvas::beginTransform(h.c, h.grid, 0, 4, 4);
  h.c.ctrl = false;
  ASSERT_TRUE(f.distorted);
  canvas::dragTransform(h.c, 4.3f, 4);
  EXPECT_FLOAT_EQ(f.cornerX[0], 4.5f);
  canvas::dragTransform(h.c, 4.2f, 4);
  EXPECT_FLOAT_EQ(f.cornerX[0], 4.0f);
  // An edge moves both its corners.
  h.cs.xformHandle = -1;
  canvas::beginTransform(h.c, h.grid, 5, 12, 8);
  canvas::dragTransform(h.c, 14, 8);
  EXPECT_FLOAT_EQ(f.cornerX[1], 14);
  EXPECT_FLOAT_EQ(f.cornerX[2], 14);
  EXPECT_FLOAT_EQ(f.cornerX[3], 4);
  EXPECT_GT(f.outWidth, 8);
  h.cs.xformHandle = -1;
  // Shift-rotation by 7 degrees rounds to 0: corners unchanged.
  float before[4];
  for (int k = 0; k < 4; ++k) before[k] = f.cornerX[k];
  h.c.shift = true;
  canvas::beginTransform(h.c, h.grid, 8, 30, 8);
  const double r = 7 * 3.14159265358979 / 180;
  canvas::dragTransform(h.c, 9 + 21 * (float)std::cos(r), 8 + 21 * (float)std::sin(r));
  for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(f.cornerX[k], before[k]);
}

TEST(CanvasFloating, HitHandles) {
  CanvasHost h;
  h.useSprite(64, 64);
  canvas::selApply(h.c, rectMask(h.grid, 0, 0, 31, 31), 0);
  EXPECT_EQ(canvas::hitHandle(h.c, 10, 10, 8), -1) << "inside a selection never lifted";
  EXPECT_EQ(canvas::hitHandle(h.c, -0.8f, 0, 8), 0);
  EXPECT_EQ(canvas::hitHandle(h.c, 32.5f, 16, 8), 5);
  EXPECT_EQ(canvas::hitHandle(h.c, -1, 0, 8), 8) << "just outside a corner: rotate";
  EXPECT_EQ(canvas::hitHandle(h.c, 16, -22.0f / 8, 8), 8) << "the knob";
  EXPECT_EQ(canvas::hitHandle(h.c, 50, 50, 8), -1);
  canvas::liftSelection(h.c, h.grid);
  EXPECT_EQ(canvas::hitHandle(h.c, 10, 10, 8), 9);
  EXPECT_EQ(canvas::hitHandle(h.c, 1, 1, 8), 9) << "1 pixel inside a floating box: move";
  canvas::discardFloating(h.c);
  EXPECT_EQ(canvas::hitHandle(h.c, 10, 10, 8), -1) << "no box";
}

TEST(CanvasFloating, CancelPutsLiftedPixelsBackAndDropsPastes) {
  CanvasHost h;
  h.useSprite(16, 16);
  numbered(h, 2, 2, 4, 3);
  liftRect(h, 2, 2, 5, 4);
  h.floating.angle = 33;
  h.floating.centerX += 5;
  h.floating.width = 9;
  canvas::renderFloating(h.floating);
  canvas::cancelFloating(h.c, h.grid);
  EXPECT_FALSE(h.floating.active);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      EXPECT_EQ(h.px(x, y), (x >= 2 && y >= 2 && x < 6 && y < 5) ? 1 + (x - 2 + y - 2) % 3 : 0);
  EXPECT_EQ(selCount(h), 12);
  EXPECT_EQ(h.steps(), 1u) << "the lift's step, changes cancelled inside it";
  // A paste cancelled leaves nothing.
  canvas::opCopy(h.c, h.grid, true, false);
  canvas::opPaste(h.c, h.grid, true);
  ASSERT_TRUE(h.floating.active);
  canvas::cancelFloating(h.c, h.grid);
  EXPECT_FALSE(h.floating.active);
  EXPECT_FALSE(h.cs.hasSelection);
  EXPECT_EQ(h.steps(), 1u);
}

TEST(CanvasFloating, CommitOnLockedLayerSelectsFootprintOnly) {
  CanvasHost h;
  h.useSprite(16, 16);
  numbered(h, 0, 0, 3, 3);
  liftRect(h, 0, 0, 2, 2);
  h.floating.centerX += 6;
  canvas::renderFloating(h.floating);
  h.doc.state.sprites[0].layers[0].locked = 1;
  canvas::commitFloating(h.c, h.grid);
  EXPECT_EQ(h.px(6, 0), 0);
  EXPECT_TRUE(canvas::selAt(h.c, 6, 0));
  EXPECT_EQ(selCount(h), 9);
  // A grid that no longer fits the document drops the floating selection unwritten.
  h.doc.state.sprites[0].layers[0].locked = 0;
  liftRect(h, 6, 0, 8, 2);
  h.floating.active = 1;
  h.floating.pixels.assign(9, 3);
  canvas::renderFloating(h.floating);
  EditGrid old = h.grid;
  h.doc.state.sprites[0].resize(8, 8);
  canvas::commitFloating(h.c, old);
  EXPECT_FALSE(h.floating.active);
}

TEST(CanvasUndo, PasteAndLift) {
  CanvasHost h;
  h.useSprite(16, 16);
  numbered(h, 0, 0, 4, 4);
  // Undo with an unplaced paste only removes the paste.
  canvas::selApply(h.c, rectMask(h.grid, 0, 0, 1, 1), 0);
  canvas::opCopy(h.c, h.grid, true, false);
  canvas::clearSelection(h.c);
  h.set(15, 15, 3);
  h.cs.editOpened = false;
  canvas::selApply(h.c, rectMask(h.grid, 8, 8, 9, 9), 0);
  canvas::opPaste(h.c, h.grid, true);
  ASSERT_TRUE(h.floating.active);
  canvas::undo(h.c);
  EXPECT_FALSE(h.floating.active);
  EXPECT_EQ(h.px(15, 15), 3) << "the document did not step back";
  // Undo after a lift removes the floating selection and restores the pixels in one step.
  liftRect(h, 0, 0, 3, 3);
  EXPECT_EQ(h.px(0, 0), 0);
  canvas::undo(h.c);
  EXPECT_FALSE(h.floating.active);
  EXPECT_EQ(h.px(0, 0), 1);
  EXPECT_EQ(h.px(15, 15), 3);
}

TEST(CanvasUndo, RedoKeepsLiftedPixels) {
  CanvasHost h;
  h.useSprite(16, 16);
  numbered(h, 0, 0, 4, 4);
  // Nothing to redo: the lifted selection stays floating and its pixels stay with it.
  liftRect(h, 0, 0, 3, 3);
  canvas::redo(h.c);
  ASSERT_TRUE(h.floating.active);
  canvas::commitFloating(h.c, h.grid);
  EXPECT_EQ(h.px(0, 0), 1);
  EXPECT_EQ(h.px(3, 3), 1 + 6 % 3);

  // Something to redo, then a lift that cut nothing out (an empty area): the lifted
  // pixels go back first, then the step is redone.
  h.set(10, 10, 2);  // a step to undo and redo
  h.cs.editOpened = false;
  h.doc.undo();
  ASSERT_FALSE(h.doc.redoStack.empty());
  liftRect(h, 12, 12, 13, 13);
  ASSERT_TRUE(h.floating.active);
  canvas::redo(h.c);
  EXPECT_FALSE(h.floating.active);
  EXPECT_EQ(h.px(10, 10), 2);
  EXPECT_EQ(h.px(0, 0), 1);
}
