// Strokes, brushes, fills, blur, smudge, shapes and gradients, without a window.
#include <gtest/gtest.h>

#include <cstdlib>

#include "canvas_fixture.h"

using nes::raster::Pt;

namespace {

// Counts over the whole grid, so asking for 0 counts the blank pixels as well.
int countValue(CanvasHost& h, int v) {
  int n = 0;
  for (int y = 0; y < h.grid.height; ++y)
    for (int x = 0; x < h.grid.width; ++x) n += h.px(x, y) == v;
  return n;
}

// Plays a whole mouse stroke: press at the first point, a drag and a frame for each later one,
// release at the last. A single point makes a click with no drag. The list must not be empty,
// because its first element is read unchecked.
void stroke(CanvasHost& h, std::initializer_list<Pt> pts, int button = 0) {
  auto it = pts.begin();
  canvas::toolPress(h.c, h.grid, it->x, it->y, button);
  Pt last = *it;
  for (++it; it != pts.end(); ++it) {
    canvas::toolDrag(h.c, h.grid, it->x, it->y);
    // Some tools paint from the frame call and not from the drag (the spray test relies on it), so
    // each new position gets both.
    canvas::toolFrame(h.c, h.grid, it->x, it->y);
    last = *it;
  }
  canvas::toolRelease(h.c, h.grid, last.x, last.y);
}

}  // namespace

TEST(CanvasBrush, FootprintSizesAndEvenOffsets) {
  // Indexed by size - 1. The middle sizes are the full square less four pixels: 16 - 4 = 12, 25 -
  // 4 = 21, 36 - 4 = 32.
  const int counts[] = {1, 4, 5, 12, 21, 32, 37};
  for (int n = 1; n <= 7; ++n) EXPECT_EQ(canvas::brushFootprintOf(n, true).size(), (size_t)counts[n - 1]) << n;
  EXPECT_EQ(canvas::brushFootprintOf(3, false).size(), 9u);
  EXPECT_TRUE(canvas::brushFootprintOf(0, true).empty());
  // Size 2: the square runs from 0 to +1, one further right and down.
  auto two = canvas::brushFootprintOf(2, true);
  EXPECT_EQ(two, (std::vector<Pt>{{0, 0}, {1, 0}, {0, 1}, {1, 1}}));
  // Even sizes have no centre pixel, so size 4 reaches one pixel left and up but two right and
  // down, from -1 to 2.
  auto four = canvas::brushFootprintOf(4, false);
  EXPECT_EQ(four.front(), (Pt{-1, -1}));
  EXPECT_EQ(four.back(), (Pt{2, 2}));
  // Size 3 round is a plus in row order.
  EXPECT_EQ(canvas::brushFootprintOf(3, true), (std::vector<Pt>{{0, -1}, {-1, 0}, {0, 0}, {1, 0}, {0, 1}}));
}

TEST(CanvasStroke, PencilIsGapFreeAndOneUndoStep) {
  CanvasHost h;
  h.useSprite(32, 16);
  // The point (10, 3) appears twice on purpose: resting there in mid-stroke must not add pixels or
  // break the line.
  stroke(h, {{0, 0}, {10, 3}, {10, 3}, {12, 3}});
  EXPECT_EQ(countValue(h, 1), 13);  // 11 pixels of the jump, then 2 more
  EXPECT_EQ(h.steps(), 1u);
  // Resting on a pixel stamps it once: the revision does not move.
  canvas::toolPress(h.c, h.grid, 20, 10, 1);
  // Read after the press, so the stamp made by the press itself is already included.
  const int rev = h.doc.revision;
  canvas::toolDrag(h.c, h.grid, 20, 10);
  canvas::toolDrag(h.c, h.grid, 20, 10);
  EXPECT_EQ(h.doc.revision, rev);
  canvas::toolRelease(h.c, h.grid, 20, 10);
  EXPECT_EQ(h.px(20, 10), 0) << "right button paints the secondary colour";
  h.secondary = 2;
  stroke(h, {{20, 10}}, 1);
  EXPECT_EQ(h.px(20, 10), 2);
  // Three strokes have run by now, but the first right-button one put 0 on a pixel that was
  // already 0 and so opened no step.
  EXPECT_EQ(h.steps(), 2u) << "two strokes, two steps";
  // Undo restores exactly.
  h.doc.undo();
  h.doc.undo();
  EXPECT_EQ(countValue(h, 0), 32 * 16);
}

TEST(CanvasStroke, AltPicksAndKeepsPicking) {
  CanvasHost h;
  h.useTiles(0, 1, 1);
  // The fixture's paint adds no undo step, which is why the step count can still be 0 at the end
  // of the picking stroke.
  h.paint([](int x, int) { return x < 4 ? 2 : 3; });
  h.c.alt = true;
  canvas::toolPress(h.c, h.grid, 1, 1, 0);
  EXPECT_EQ(h.primary, 2);
  // Alt is let go before the drag. The choice between picking and painting is made at the press
  // and holds for the stroke, so the drag to x = 6 still picks, now colour 3.
  h.c.alt = false;
  canvas::toolDrag(h.c, h.grid, 6, 1);
  EXPECT_EQ(h.primary, 3);
  canvas::toolRelease(h.c, h.grid, 6, 1);
  EXPECT_EQ(h.steps(), 0u) << "picking paints nothing";
  // Alt at the press of a select tool does not pick.
  h.tool = ToolSelRect;
  h.c.alt = true;
  // Pixel (1, 1) holds 2, so setting the primary colour to 1 makes an unwanted pick visible.
  h.primary = 1;
  canvas::toolPress(h.c, h.grid, 1, 1, 0);
  EXPECT_EQ(h.primary, 1);
  EXPECT_FALSE(h.cs.strokePicks);
}

TEST(CanvasStroke, InvalidMousePositionIsSkipped) {
  CanvasHost h;
  h.useSprite(16, 16);
  canvas::toolPress(h.c, h.grid, 2, 2, 0);
  // An invalid position in the middle of a stroke neither paints nor ends it. The next valid drag
  // joins up with the last valid point, giving x = 2, 3 and 4.
  canvas::toolDrag(h.c, h.grid, canvas::kNoMouse, canvas::kNoMouse);
  canvas::toolFrame(h.c, h.grid, canvas::kNoMouse, canvas::kNoMouse);
  canvas::toolDrag(h.c, h.grid, 4, 2);
  canvas::toolRelease(h.c, h.grid, canvas::kNoMouse, canvas::kNoMouse);
  EXPECT_EQ(countValue(h, 1), 3) << "only the line from (2, 2) to (4, 2)";
  // A press at the sentinel does not start a stroke.
  canvas::toolPress(h.c, h.grid, canvas::kNoMouse, canvas::kNoMouse, 0);
  EXPECT_FALSE(h.cs.toolDragging);
  // A line released without a mouse position ends where the stroke last was.
  h.tool = ToolLine;
  canvas::toolPress(h.c, h.grid, 0, 10, 0);
  canvas::toolDrag(h.c, h.grid, 5, 10);
  canvas::toolRelease(h.c, h.grid, canvas::kNoMouse, canvas::kNoMouse);
  // Row 10 is clear of the earlier pencil line, and x = 0 to 5 adds six pixels.
  EXPECT_EQ(countValue(h, 1), 3 + 6);
}

TEST(CanvasStroke, SprayPaintsFootprintPixelsEveryFrame) {
  CanvasHost h;
  h.useSprite(32, 32);
  h.tool = ToolSpray;
  // A fixed seed makes the random spray the same on each run, so the bounds below cannot fail by
  // chance.
  h.cs.random.seed(7);
  canvas::toolPress(h.c, h.grid, 16, 16, 0);
  canvas::toolFrame(h.c, h.grid, 16, 16);
  const int first = countValue(h, 1);
  EXPECT_GE(first, 1);
  EXPECT_LE(first, 5) << "37 footprint pixels give 5 per frame";
  for (int i = 0; i < 20; ++i) canvas::toolFrame(h.c, h.grid, 16, 16);
  EXPECT_GT(countValue(h, 1), first) << "spraying goes on while the mouse rests";
  // With the mouse at rest the paint can never spread past the one footprint, however many frames
  // pass.
  EXPECT_LE(countValue(h, 1), 37);
  // The limit 9 + 9 is the squared distance of offset (3, 3), the corner of the 7 x 7 square that
  // holds the 37-pixel footprint.
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (h.px(x, y)) EXPECT_LE((x - 16) * (x - 16) + (y - 16) * (y - 16), 9 + 9);
  canvas::toolRelease(h.c, h.grid, 16, 16);
  EXPECT_EQ(h.steps(), 1u);
}

TEST(CanvasStroke, ShapesOnRelease) {
  CanvasHost h;
  h.useSprite(16, 16);
  h.tool = ToolEllipse;
  // The drag spans a box of 5 x 3. The outline has 3 + 2 + 3 = 8 pixels, and filling the middle
  // row makes it 3 + 5 + 3 = 11.
  stroke(h, {{0, 0}, {4, 2}});
  EXPECT_EQ(countValue(h, 1), 8);
  h.tool = ToolEllipseFilled;
  h.primary = 2;
  stroke(h, {{0, 0}, {4, 2}});
  EXPECT_EQ(countValue(h, 2), 11);
  // A line click without movement is one brush stamp.
  h.tool = ToolLine;
  // Brush sizes are kept per tool. Size 3 is the five-pixel plus checked in the footprint test.
  h.brush[ToolLine] = 3;
  h.primary = 3;
  stroke(h, {{10, 10}});
  EXPECT_EQ(countValue(h, 3), 5);
  EXPECT_EQ(h.steps(), 3u);
}

TEST(CanvasStroke, BuildShapeWithShiftAndAlt) {
  CanvasHost h;
  std::vector<Pt> pts;
  h.c.shift = true;
  // Shift turns a line to the nearest multiple of 45 degrees and keeps the longer side. (10, 4)
  // lies at about 22 degrees, just under the halfway mark of 22.5, and goes flat; (10, 6) at 31
  // becomes the diagonal; (4, 10) goes upright.
  canvas::buildShape(h.c, ToolLine, 0, 0, 10, 4, pts, 0);
  EXPECT_EQ(pts.back(), (Pt{10, 0}));
  canvas::buildShape(h.c, ToolLine, 0, 0, 10, 6, pts, 0);
  EXPECT_EQ(pts.back(), (Pt{10, 10}));
  canvas::buildShape(h.c, ToolLine, 0, 0, 4, 10, pts, 0);
  EXPECT_EQ(pts.back(), (Pt{0, 10}));
  // The longer side, 5, sets the square: x from -5 to 0 and y from 0 to 5, so 6 x 6 = 36 pixels.
  canvas::buildShape(h.c, ToolRectFilled, 0, 0, -3, 5, pts, 0);
  EXPECT_EQ(pts.size(), 36u) << "a square in the drag's quadrant";
  EXPECT_EQ(pts.front(), (Pt{-5, 0}));
  h.c.shift = false;
  // The last argument is Alt: 0 off, 1 on, -1 read from the canvas state. With it on, the start is
  // the centre, so the end (7, 6) is mirrored to (3, 4) and the box is 5 x 3.
  canvas::buildShape(h.c, ToolRectFilled, 5, 5, 7, 6, pts, 1);
  EXPECT_EQ(pts.front(), (Pt{3, 4}));
  EXPECT_EQ(pts.back(), (Pt{7, 6}));
  EXPECT_EQ(pts.size(), 15u);
  // The vector still holds the 15 pixels of the rectangle, so this also shows that the call
  // replaces old contents.
  canvas::buildShape(h.c, ToolCurve, 0, 0, 5, 5, pts, 1);
  EXPECT_TRUE(pts.empty());
  canvas::buildShape(h.c, ToolLine, 0, 0, 5, 0, pts, 1);
  EXPECT_EQ(pts.front(), (Pt{0, 0})) << "Alt leaves lines alone";
  // Alt read at the call when asked to.
  h.c.alt = true;
  canvas::buildShape(h.c, ToolRectFilled, 5, 5, 7, 6, pts, -1);
  EXPECT_EQ(pts.front(), (Pt{3, 4}));
}

TEST(CanvasStroke, CurveTwoStages) {
  CanvasHost h;
  h.useSprite(16, 16);
  h.tool = ToolCurve;
  stroke(h, {{3, 3}});
  EXPECT_EQ(h.cs.curveStage, 0) << "a drag without movement leaves no pending curve";
  // The first drag only fixes the two ends. Nothing reaches the document until the bend is placed
  // by the next press.
  stroke(h, {{0, 8}, {15, 8}});
  EXPECT_EQ(h.cs.curveStage, 1);
  EXPECT_EQ(countValue(h, 1), 0);
  // The press alone places the bend, paints the curve and ends the tool's work. No drag is left
  // open, so no release follows.
  canvas::toolPress(h.c, h.grid, 8, 0, 0);
  EXPECT_EQ(h.cs.curveStage, 0);
  EXPECT_FALSE(h.cs.toolDragging);
  EXPECT_EQ(h.px(0, 8), 1);
  EXPECT_EQ(h.px(15, 8), 1);
  EXPECT_EQ(h.px(8, 8), 0) << "bent upwards";
  EXPECT_EQ(h.steps(), 1u);
  // The bend may lie outside the picture within limits: here x stops at 3 * 16 = 48 and y at -2 *
  // 8 = -16.
  EXPECT_EQ(canvas::clampCurveBend({1000, -1000}, 16, 8), (Pt{48, -16}));
  // A refused placing click drops the pending curve.
  stroke(h, {{0, 12}, {15, 12}});
  // The layer is locked between the two stages, so the drag is accepted and only the placing click
  // is refused.
  h.doc.state.sprites[0].layers[0].locked = 1;
  canvas::toolPress(h.c, h.grid, 8, 15, 0);
  EXPECT_EQ(h.cs.curveStage, 0);
  EXPECT_EQ(h.steps(), 1u);
}

TEST(CanvasStroke, ContourAndPathPixels) {
  CanvasHost h;
  h.useSprite(16, 16);
  h.tool = ToolContour;
  stroke(h, {{0, 0}, {5, 0}});
  EXPECT_EQ(countValue(h, 1), 6) << "two points: only the line";
  h.primary = 2;
  // The corners span x 2 to 8 and y 4 to 10, both ends included, so 7 x 7 = 49. The path is closed
  // from the last point back to the first.
  stroke(h, {{2, 4}, {8, 4}, {8, 10}, {2, 10}});
  EXPECT_EQ(countValue(h, 2), 49) << "the closed square, filled";
  std::vector<Pt> fill, outline;
  canvas::pathPixels({{0, 0}, {8, 0}, {8, 8}}, 16, 16, fill, outline);
  EXPECT_EQ(outline.size(), 18u) << "two edges, both ends each; no line on the closing edge";
  // Row y holds 9 - y pixels, from 9 in row 0 down to 2 in row 7, which add up to 44.
  EXPECT_EQ(fill.size(), 44u) << "rows 0..7 from the diagonal's pixel centre to x 8";
}

TEST(CanvasSelectTools, RectEllipseLassoAndWand) {
  CanvasHost h;
  h.useSprite(16, 16);
  h.tool = ToolSelRect;
  stroke(h, {{2, 2}, {5, 5}});
  EXPECT_TRUE(h.cs.hasSelection);
  EXPECT_TRUE(canvas::selAt(h.c, 5, 5));
  stroke(h, {{9, 9}});
  EXPECT_FALSE(h.cs.hasSelection) << "a click in replace mode drops the selection";
  h.c.shift = true;
  stroke(h, {{9, 9}});
  EXPECT_TRUE(canvas::selAt(h.c, 9, 9)) << "with Shift it adds the pixel";
  h.c.shift = false;

  h.tool = ToolSelLasso;
  // A flat lasso encloses no area. In replace mode it acts like a click and drops the selection,
  // here the pixel (9, 9); with Shift the pixels of the line itself are added.
  stroke(h, {{0, 0}, {4, 0}});
  EXPECT_FALSE(h.cs.hasSelection);
  h.c.shift = true;
  stroke(h, {{0, 0}, {4, 0}});
  h.c.shift = false;
  int x0, y0, x1, y1;
  ASSERT_TRUE(canvas::selectionBounds(h.c, x0, y0, x1, y1));
  EXPECT_EQ(x1, 4);
  EXPECT_EQ(y1, 0);
  EXPECT_TRUE(h.cs.toolPath.empty());

  h.tool = ToolSelEllipse;
  stroke(h, {{0, 0}, {2, 2}});
  EXPECT_TRUE(canvas::selAt(h.c, 1, 1));
  EXPECT_FALSE(canvas::selAt(h.c, 0, 0));

  // The wand floods the composite colour, 4-connected.
  h.set(3, 3, 2);
  h.set(4, 3, 2);
  // This pixel touches (4, 3) only at a corner, so a 4-connected flood must not reach it.
  h.set(5, 4, 2);
  h.tool = ToolSelWand;
  stroke(h, {{3, 3}});
  EXPECT_TRUE(canvas::selAt(h.c, 4, 3));
  EXPECT_FALSE(canvas::selAt(h.c, 5, 4));
  EXPECT_FALSE(h.cs.toolDragging);
}

TEST(CanvasFill, ContiguousGlobalSelectionAndWrap) {
  CanvasHost h;
  h.useTiles(0, 2, 1);
  // A wall at column 7 splits the block.
  h.paint([](int x, int) { return x == 7 ? 3 : 0; });
  h.tool = ToolFill;
  stroke(h, {{1, 1}});
  EXPECT_EQ(countValue(h, 1), 7 * 8);
  EXPECT_EQ(h.px(10, 0), 0) << "stops at the wall";
  EXPECT_EQ(h.steps(), 1u);
  // Same colour: nothing, no step.
  stroke(h, {{1, 1}});
  EXPECT_EQ(h.steps(), 1u);
  // With the tiled preview the fill runs out of the right edge and in at the left.
  h.doc.undo();
  h.cs.tiledWrap = true;
  stroke(h, {{10, 1}});
  // Eight columns right of the wall, 8 to 15, and seven on the left, 0 to 6, reached across the
  // edge. The wall itself stays.
  EXPECT_EQ(countValue(h, 1), 15 * 8);
  h.cs.tiledWrap = false;
  h.doc.undo();
  // Global fill changes disconnected areas too.
  h.cs.fillContiguous = false;
  h.primary = 2;
  stroke(h, {{1, 1}});
  EXPECT_EQ(countValue(h, 2), 15 * 8);
  h.doc.undo();
  // With a selection: outside does nothing, inside fills only selected pixels.
  std::vector<uint8_t> mask(16 * 8, 0);
  for (int x = 0; x < 4; ++x) mask[x] = 1;
  canvas::selApply(h.c, mask, 0);
  stroke(h, {{10, 5}});
  EXPECT_EQ(countValue(h, 2), 0);
  stroke(h, {{1, 0}});
  EXPECT_EQ(countValue(h, 2), 4);
  h.cs.fillContiguous = true;
  h.primary = 1;
  stroke(h, {{1, 0}});
  EXPECT_EQ(countValue(h, 1), 4) << "the selected 2s, contiguous";
  EXPECT_EQ(countValue(h, 2), 0);
}

TEST(CanvasFill, PaintedLayerDecidesNotTheComposite) {
  CanvasHost h;
  h.useTiles(0, 1, 1);
  h.doc.state.chr.layers[0].tiles[0].pixels[0] = 3;  // the bottom layer shows through
  h.doc.state.chr.addLayer("Top");
  h.doc.state.chr.recompositeAll();
  h.tool = ToolFill;
  // In the composite, pixel 0 is 3 and its neighbours are 0, so a fill judged by that would stop
  // after one pixel. The new layer is blank throughout, so the fill reaches pixel 63.
  stroke(h, {{0, 0}});
  EXPECT_EQ(h.doc.state.chr.layers[1].tiles[0].pixels[0], 1);
  EXPECT_EQ(h.doc.state.chr.layers[1].tiles[0].pixels[63], 1);
}

TEST(CanvasBlur, PicksTheNearestBrightness) {
  // Default sub-palette 0 is black (0), grey 124, light grey 188, white 252.
  struct Case {
    int own, around, expect;
  };
  // The pixel counts twice and its eight neighbours once each, and the index nearest to that mean
  // wins. For the first case 50.4 is closer to 0 than to 124, so index 0; in the second 200.8 is
  // closer to 188 than to 252, so index 2.
  const Case cases[] = {
      {3, 0, 0},  // (2*252 + 8*0) / 10 = 50.4
      {3, 2, 2},  // 200.8
      {1, 3, 3},  // 226.4
      {2, 1, 1},  // 136.8
      {2, 2, 2},  // uniform: unchanged
  };
  for (const Case& k : cases) {
    CanvasHost h;
    h.useTiles(0, 1, 1);
    h.paint([&](int x, int y) { return x == 4 && y == 4 ? k.own : k.around; });
    canvas::blurAt(h.c, h.grid, 4, 4);
    EXPECT_EQ(h.px(4, 4), k.expect) << k.own << " in " << k.around;
  }
  // Equal brightness: the lower index wins, even over the pixel's own value.
  CanvasHost h;
  h.useTiles(0, 1, 1);
  // Gives index 2 the same grey as index 1, so only the tie rule can decide between them.
  h.doc.state.palettes.set(0, 2, 0x00);
  h.paint([](int, int) { return 2; });
  canvas::blurAt(h.c, h.grid, 4, 4);
  EXPECT_EQ(h.px(4, 4), 1);
}

TEST(CanvasBlur, StrokeWithStrengthAndSeed) {
  CanvasHost h;
  h.useSprite(64, 64);
  h.doc.state.sprites[0].layers[0].palette = 0;
  h.doc.state.palettes.set(4, 1, 0x30);  // sprite palette 0: 0x0F, 0x30, ...
  h.paint([](int x, int y) { return (x + y) % 2; });  // a checkerboard of black and white
  h.tool = ToolBlur;
  // A round brush this wide covers about 3200 pixels, so a strength of 1 % should change around
  // 32, well between the two bounds.
  h.brush[ToolBlur] = 64;
  h.blur = 1;
  h.cs.random.seed(1234);
  canvas::toolPress(h.c, h.grid, 32, 32, 0);
  canvas::toolRelease(h.c, h.grid, 32, 32);
  int changed = 0;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) changed += h.px(x, y) != (x + y) % 2;
  // Every footprint pixel would change at full strength; at 1 % only a few do.
  EXPECT_GT(changed, 0);
  EXPECT_LT(changed, 120);
  EXPECT_EQ(h.steps(), 1u);
}

TEST(CanvasSmudge, CarriesColoursAlongTheStroke) {
  CanvasHost h;
  h.useSprite(16, 4);
  h.paint([](int x, int) { return x == 0 ? 3 : 0; });
  h.tool = ToolSmudge;
  h.smudge = 100;
  h.cs.random.seed(99);
  stroke(h, {{0, 1}, {6, 1}});
  EXPECT_EQ(h.px(1, 1), 3) << "the first step always deposits what was loaded";
  EXPECT_EQ(h.px(0, 1), 3) << "the pressed pixel is not worked again";
  EXPECT_EQ(h.steps(), 1u);
  // Changing the brush size mid-stroke makes the rest of it do nothing.
  h.paint([](int x, int) { return x == 0 ? 3 : 0; });
  h.brush[ToolSmudge] = 3;
  canvas::toolPress(h.c, h.grid, 0, 1, 0);
  h.brush[ToolSmudge] = 1;
  canvas::toolDrag(h.c, h.grid, 6, 1);
  canvas::toolRelease(h.c, h.grid, 6, 1);
  // Only column 0 holds colour 3, one pixel in each of the four rows, so the drag deposited
  // nothing.
  EXPECT_EQ(countValue(h, 3), 4);
}

TEST(CanvasGradient, TwoColourDitherAndRamp) {
  CanvasHost h;
  h.primary = 1;
  h.secondary = 2;
  int b = 0;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      const int v = canvas::gradientColorSub(h.c, 0, x, y, 0.5f, false);
      // The 4 x 4 threshold matrix holds 0 to 15 once each. At t = 0.5 the eight cells below 8
      // take the secondary colour, hence an even split.
      EXPECT_EQ(v, nes::raster::bayer4(x, y) < 8 ? 2 : 1);
      b += v == 2;
    }
  EXPECT_EQ(b, 8);
  // Values of t outside 0 to 1 act like the nearer end, and the last argument swaps the two ends.
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, -1.0f, false), 1);
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, 2.0f, false), 2);
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, 2.0f, true), 1);
  h.cs.gradDither = false;
  // Without dither the colour changes at exactly 0.5, which already belongs to the second half,
  // whatever the pixel position.
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 3, 3, 0.49f, false), 1);
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 3, 3, 0.5f, false), 2);

  // A three-colour ramp whose colours 2 and 3 are equal keeps 2 before 3.
  h.cs.gradRamp = 3;
  // Index 1 becomes the brightest, so sorting from dark to light gives the order 2, 3, 1 at t = 0,
  // 0.5 and 1.
  h.doc.state.palettes.set(0, 1, 0x30);
  h.doc.state.palettes.set(0, 2, 0x00);
  h.doc.state.palettes.set(0, 3, 0x00);
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, 0.0f, false), 2);
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, 0.5f, false), 3);
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, 1.0f, false), 1);
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, 1.0f, true), 2) << "right button runs the other way";
  h.cs.gradRampFlip = true;
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, 1.0f, true), 1) << "flag and button cancel out";
  // Four colours, dithered, darkest first: 0 (black) .. 1 (white).
  h.cs.gradRampFlip = false;
  h.cs.gradRamp = 4;
  h.cs.gradDither = true;
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 0, 0, 0.0f, false), 0);
  EXPECT_EQ(canvas::gradientColorSub(h.c, 0, 1, 1, 1.0f, false), 1);
}

TEST(CanvasGradient, DragAndShapeGradients) {
  CanvasHost h;
  h.useSprite(16, 8);
  h.primary = 1;
  h.secondary = 2;
  h.tool = ToolGradient;
  stroke(h, {{3, 3}});
  EXPECT_EQ(h.steps(), 0u) << "a drag of zero length paints nothing";
  h.cs.gradRadial = true;
  h.cs.gradDither = false;
  // The press is the centre and the drag length the radius, so t is the distance divided by 4.
  // Pixel (1, 1) has t = 1.41 / 4 = 0.35, below 0.5, and stays primary.
  stroke(h, {{0, 0}, {4, 0}});
  EXPECT_EQ(h.px(0, 0), 1);
  EXPECT_EQ(h.px(4, 0), 2) << "t = 1 four pixels away";
  EXPECT_EQ(h.px(0, 4), 2);
  EXPECT_EQ(h.px(1, 1), 1);
  EXPECT_EQ(h.steps(), 1u);
  // Linear with dither, across: left half mostly 1, right edge 2.
  h.cs.gradRadial = false;
  h.cs.gradDither = true;
  // Only the distance along the drag counts, so row 5 gets the same t as row 0: 0 at x = 0 and 1
  // at x = 15.
  stroke(h, {{0, 0}, {15, 0}});
  EXPECT_EQ(h.px(0, 5), 1);
  EXPECT_EQ(h.px(15, 5), 2);

  // A Gradient Rectangle one pixel high, direction Down: every pixel takes t = 0.
  h.tool = ToolGradRect;
  h.primary = 3;
  stroke(h, {{2, 6}, {12, 6}});
  for (int x = 2; x <= 12; ++x) EXPECT_EQ(h.px(x, 6), 3);
  // Gradient Ellipse, radial: the middle is the primary colour, the rim the secondary.
  h.tool = ToolGradEllipse;
  h.cs.gradRadial = true;
  h.cs.gradDither = false;
  h.primary = 1;
  h.secondary = 3;
  // Clears the earlier gradients, so that a 0 at the corner shows the ellipse left it alone.
  h.paint([](int, int) { return 0; });
  // The box runs from (0, 0) to (8, 6), which puts the middle at (4, 3) and the left rim at (0,
  // 3).
  stroke(h, {{0, 0}, {8, 6}});
  EXPECT_EQ(h.px(4, 3), 1);
  EXPECT_EQ(h.px(0, 3), 3);
  EXPECT_EQ(h.px(0, 0), 0) << "outside the ellipse";
}
