/*
 * Exercises the pixel routines, which hand out coordinates through a callback instead of writing
 * to a buffer. The collecting helpers store each reported pixel in call order, so tests can check
 * order, gaps and repeats directly. Shapes are easier to read as text, so ellipse tests turn the
 * list into rows of characters, which loses order and repeats. Where that matters, the list itself
 * is checked as well.
 */
#include "nes/raster.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

using nes::raster::Pt;

namespace {

std::vector<Pt> collectLine(int x0, int y0, int x1, int y1) {
  std::vector<Pt> out;
  nes::raster::line(x0, y0, x1, y1, [&](int x, int y) { out.push_back({x, y}); });
  return out;
}

std::vector<Pt> collectEllipse(int x0, int y0, int x1, int y1, bool filled) {
  std::vector<Pt> out;
  nes::raster::ellipse(x0, y0, x1, y1, filled, [&](int x, int y) { out.push_back({x, y}); });
  return out;
}

// Rows of a point list drawn as text, '#' set, '.' clear, over the box given.
std::vector<std::string> picture(const std::vector<Pt>& pts, int w, int h) {
  // Repeats merge and points outside the box vanish here, so a matching picture alone does not
  // prove the list is exact.
  std::vector<std::string> rows(h, std::string(w, '.'));
  for (const Pt& p : pts)
    if (p.x >= 0 && p.y >= 0 && p.x < w && p.y < h) rows[p.y][p.x] = '#';
  return rows;
}

}  // namespace

TEST(Raster, LineWalksBresenhamFromTheStart) {
  EXPECT_EQ(collectLine(2, 3, 2, 3), (std::vector<Pt>{{2, 3}}));
  EXPECT_EQ(collectLine(0, 0, 3, 1), (std::vector<Pt>{{0, 0}, {1, 0}, {2, 1}, {3, 1}}));
  // Swapping the ends gives the same four pixels backwards: plotting begins at the first point
  // passed.
  EXPECT_EQ(collectLine(3, 1, 0, 0), (std::vector<Pt>{{3, 1}, {2, 1}, {1, 0}, {0, 0}}));
  // A steep line has one pixel per row and no gaps.
  auto steep = collectLine(0, 0, 2, 9);
  // Rows 0 to 9 make 10 pixels.
  ASSERT_EQ(steep.size(), 10u);
  for (size_t i = 1; i < steep.size(); ++i) {
    EXPECT_EQ(steep[i].y, steep[i - 1].y + 1);
    EXPECT_LE(std::abs(steep[i].x - steep[i - 1].x), 1);
  }
}

TEST(Raster, RectOutlineAndFillInRowOrder) {
  std::vector<Pt> out;
  // The corners come in bottom-right first, yet output must start at the top left. A 3x2 box has
  // no interior, so the outline covers all six cells.
  nes::raster::rect(2, 1, 0, 0, false, [&](int x, int y) { out.push_back({x, y}); });
  EXPECT_EQ(out, (std::vector<Pt>{{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}));
  out.clear();
  nes::raster::rect(0, 0, 3, 3, false, [&](int x, int y) { out.push_back({x, y}); });
  // Corners are inclusive: 4x4 cells less the 2x2 interior leaves 12, with each corner plotted
  // once.
  EXPECT_EQ(out.size(), 12u);
  out.clear();
  nes::raster::rect(0, 0, 3, 3, true, [&](int x, int y) { out.push_back({x, y}); });
  EXPECT_EQ(out.size(), 16u);
}

TEST(Raster, EllipseWorkedExamples) {
  struct Case {
    // Inclusive far corner of a box starting at (0, 0), so the picture is x1 + 1 by y1 + 1.
    int x1, y1;
    bool filled;
    std::vector<std::string> rows;
  };
  const std::vector<Case> cases = {
      {2, 2, false, {".#.", "#.#", ".#."}},
      {2, 2, true, {".#.", "###", ".#."}},
      {4, 2, false, {".###.", "#...#", ".###."}},
      {4, 2, true, {".###.", "#####", ".###."}},
      {1, 1, false, {"##", "##"}},
      {1, 1, true, {"##", "##"}},
  };
  for (const Case& c : cases) {
    auto pts = collectEllipse(0, 0, c.x1, c.y1, c.filled);
    EXPECT_EQ(picture(pts, c.x1 + 1, c.y1 + 1), c.rows) << c.x1 << "x" << c.y1 << " filled " << c.filled;
    std::set<std::pair<int, int>> unique;
    for (const Pt& p : pts) unique.insert({p.x, p.y});
    EXPECT_EQ(unique.size(), pts.size()) << "no pixel twice";
  }
  // 3 + 2 + 3 pixels for the outline, 3 + 5 + 3 when filled.
  EXPECT_EQ(collectEllipse(0, 0, 4, 2, false).size(), 8u);
  EXPECT_EQ(collectEllipse(0, 0, 4, 2, true).size(), 11u);
}

TEST(Raster, EllipseOfZeroWidthIsARunEvenAsOutline) {
  auto pts = collectEllipse(3, 5, 3, 1, false);
  EXPECT_EQ(pts, (std::vector<Pt>{{3, 1}, {3, 2}, {3, 3}, {3, 4}, {3, 5}}));
}

TEST(Raster, LargerEllipsesAreSymmetricAndOutlineIsInsideFill) {
  // Odd values give an even number of columns with no middle one, even values have a middle
  // column.
  for (int w : {5, 6, 9, 15, 30}) {
    for (int h : {3, 4, 7, 16}) {
      auto fill = picture(collectEllipse(0, 0, w, h, true), w + 1, h + 1);
      auto outline = picture(collectEllipse(0, 0, w, h, false), w + 1, h + 1);
      for (int y = 0; y <= h; ++y) {
        for (int x = 0; x <= w; ++x) {
          EXPECT_EQ(fill[y][x], fill[h - y][x]) << w << "x" << h;
          EXPECT_EQ(fill[y][x], fill[y][w - x]) << w << "x" << h;
          if (outline[y][x] == '#') EXPECT_EQ(fill[y][x], '#');
        }
        // A blank picture would pass the symmetry checks, so this is needed too.
        EXPECT_NE(fill[y].find('#'), std::string::npos) << "every row has pixels";
      }
      // The box is touched on all four sides.
      EXPECT_EQ(fill[0][w / 2], '#');
      // Only top and left are tested; the mirror checks above carry the result to bottom and
      // right.
      EXPECT_EQ(fill[h / 2][0], '#');
    }
  }
}

TEST(Raster, QuadBezierNoConsecutiveDuplicatesAndEnds) {
  std::vector<Pt> out;
  nes::raster::quadBezier({0, 0}, {10, 0}, {10, 10}, [&](int x, int y) { out.push_back({x, y}); });
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.front(), (Pt{0, 0}));
  EXPECT_EQ(out.back(), (Pt{10, 10}));
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_NE(out[i], out[i - 1]);
    EXPECT_LE(std::abs(out[i].x - out[i - 1].x), 1);
    EXPECT_LE(std::abs(out[i].y - out[i - 1].y), 1);
  }
  // A degenerate curve (all three points equal) plots its point once.
  out.clear();
  nes::raster::quadBezier({4, 4}, {4, 4}, {4, 4}, [&](int x, int y) { out.push_back({x, y}); });
  EXPECT_EQ(out, (std::vector<Pt>{{4, 4}}));
  // A straight curve is the straight line.
  out.clear();
  nes::raster::quadBezier({0, 0}, {3, 0}, {6, 0}, [&](int x, int y) { out.push_back({x, y}); });
  EXPECT_EQ(out.size(), 7u);
}

TEST(Raster, Bayer4Table) {
  const int expect[4][4] = {{0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(nes::raster::bayer4(x, y), expect[y][x]);
      EXPECT_EQ(nes::raster::bayer4(x + 4, y + 8), expect[y][x]);
      // Negative coordinates must wrap too: x = -1 reads column 3, where a plain % 4 would give
      // -1.
      EXPECT_EQ(nes::raster::bayer4(x - 4, y - 4), expect[y][x]);
    }
}
