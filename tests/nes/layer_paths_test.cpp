// Layer path geometry: rasterising, measuring, editing points, the solid side and its polygon,
// and moving paths to the map screen that holds most of them.
#include <gtest/gtest.h>

#include <cmath>

#include "nes/document.h"
#include "nes/screens.h"
#include "nes/layer_paths.h"
#include "nes/ntlayer_model.h"

using namespace nes;
using Pts = std::vector<std::array<int, 2>>;

namespace {

NtPath pathOf(Pts points, bool curve = false, bool closed = false) {
    NtPath p;
    p.points = std::move(points);
    p.curve = curve;
    p.closed = closed;
    return p;
}

std::vector<std::array<int, 2>> pixels(const NtPath& p) {
    std::vector<std::array<int, 2>> out;
    for (const raster::Pt& q : pathPoints(p)) out.push_back({q.x, q.y});
    return out;
}

}  // namespace

TEST(LayerPaths, Rasterising) {
    const Pts shortLine = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
    EXPECT_EQ(pixels(pathOf({{0, 0}, {3, 1}})), shortLine);
    EXPECT_EQ(pixels(pathOf({{0, 0}, {3, 1}}, true)), shortLine);  // two curve points: a straight line
    EXPECT_TRUE(pathPoints(NtPath()).empty());
    EXPECT_EQ(pixels(pathOf({{7, -3}})), (Pts{{7, -3}}));

    // A closed triangle draws its edges in order and comes back to its first pixel; corners
    // shared by two edges come once.
    const Pts tri = pixels(pathOf({{0, 0}, {4, 0}, {0, 4}}, false, true));
    EXPECT_EQ(tri.front(), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(tri.back(), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(tri.size(), 13u);  // 5 + 4 + 4
    for (size_t i = 1; i < tri.size(); ++i) EXPECT_NE(tri[i], tri[i - 1]);
    // Two points closed get no closing segment; a loop whose last point is its first adds none.
    EXPECT_EQ(pixels(pathOf({{0, 0}, {3, 1}}, false, true)), shortLine);
    EXPECT_EQ(pixels(pathOf({{0, 0}, {4, 0}, {0, 0}}, false, true)).size(), 9u);

    // A curve A, C, B starts on A, ends on B, and bulges toward C; an even count ends straight.
    const Pts arch = pixels(pathOf({{0, 0}, {10, 20}, {20, 0}}, true));
    EXPECT_EQ(arch.front(), (std::array<int, 2>{0, 0}));
    EXPECT_EQ(arch.back(), (std::array<int, 2>{20, 0}));
    int deepest = 0;
    for (auto& q : arch) deepest = std::max(deepest, q[1]);
    EXPECT_EQ(deepest, 10);
    const Pts tail = pixels(pathOf({{0, 0}, {10, 20}, {20, 0}, {25, 0}}, true));
    EXPECT_EQ(tail.size(), arch.size() + 5);
    EXPECT_EQ(tail.back(), (std::array<int, 2>{25, 0}));

    // Hostile coordinates give a bounded list, no overflow.
    const auto huge = pathPoints(pathOf({{-2147483647 - 1, 0}, {2147483647, 2147483647}, {0, -5}}, true, true));
    EXPECT_LE(huge.size(), size_t(1) << 21);
}

TEST(LayerPaths, DistanceAndInserting) {
    NtPath one = pathOf({{3, 3}});
    int seg = 7;
    double t = 9;
    EXPECT_EQ(pathDistance(one, 0, 0, &seg, &t), 1e18);
    EXPECT_EQ(seg, -1);
    EXPECT_EQ(pathInsertPoint(one, 0, 0), -1);
    EXPECT_EQ(one.points.size(), 1u);

    NtPath line = pathOf({{0, 0}, {10, 0}});
    EXPECT_DOUBLE_EQ(pathDistance(line, 5, 3, &seg, &t), 3.0);
    EXPECT_EQ(seg, 0);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_EQ(pathInsertPoint(line, 5, 3), 1);
    EXPECT_EQ(line.points, (Pts{{0, 0}, {5, 3}, {10, 0}}));

    // The closing segment of a loop is segment count - 1, measured from the last point; an
    // insertion there lands at the end of the list. Ties go to the earlier segment.
    NtPath loop = pathOf({{0, 0}, {10, 0}, {10, 10}, {0, 10}}, false, true);
    EXPECT_DOUBLE_EQ(pathDistance(loop, -2, 4, &seg, &t), 2.0);
    EXPECT_EQ(seg, 3);
    EXPECT_DOUBLE_EQ(t, 0.6);
    EXPECT_EQ(pathInsertPoint(loop, -2, 4), 4);
    EXPECT_EQ(loop.points.back(), (std::array<int, 2>{-2, 4}));
    pathDistance(pathOf({{0, 0}, {10, 0}, {0, 0}}), 5, 1, &seg, &t);
    EXPECT_EQ(seg, 0);
    // Rounding half away from zero.
    NtPath neg = pathOf({{0, 0}, {-10, 0}});
    pathInsertPoint(neg, -4.5, 0.5);
    EXPECT_EQ(neg.points[1], (std::array<int, 2>{-5, 1}));

    // Splitting a curve at t = 0.5 keeps its shape.
    NtPath curve = pathOf({{0, 0}, {20, 40}, {40, 0}}, true);
    const auto before = pathPoints(curve);
    EXPECT_EQ(pathInsertPoint(curve, 20, 20), 2);  // the curve's peak, t 0.5
    EXPECT_EQ(curve.points, (Pts{{0, 0}, {10, 20}, {20, 20}, {30, 20}, {40, 0}}));
    const auto after = pathPoints(curve);
    for (const raster::Pt& q : after) {
        double nearest = 1e9;
        for (const raster::Pt& r : before) nearest = std::min(nearest, std::hypot(q.x - r.x, q.y - r.y));
        EXPECT_LE(nearest, 1.5) << q.x << "," << q.y;
    }
    // A trailing straight piece of a curve is not measured.
    pathDistance(pathOf({{0, 0}, {5, 5}, {10, 0}, {100, 0}}, true), 60, 0, &seg, &t);
    EXPECT_EQ(seg, 0);
    EXPECT_DOUBLE_EQ(t, 1.0);
}

TEST(LayerPaths, RemovingExtendingAnchors) {
    NtPath closed = pathOf({{0, 0}, {10, 0}, {0, 10}}, false, true);
    EXPECT_TRUE(pathRemovePoint(closed, 1));
    EXPECT_EQ(closed.points, (Pts{{0, 0}, {0, 10}}));
    EXPECT_EQ(closed.closed, 0);
    EXPECT_FALSE(pathRemovePoint(closed, 0));  // two points stay
    EXPECT_FALSE(pathRemovePoint(closed, 5));

    const Pts five = {{0, 0}, {3, 9}, {-5, 4}, {7, 7}, {20, 0}};
    struct Case {
        int index;
        bool ok;
        Pts result;
    } cases[] = {
        {1, true, {{0, 0}, {-2, 2}, {-5, 4}, {7, 7}, {20, 0}}},  // control straightened, toward zero
        {4, true, {{0, 0}, {3, 9}, {-5, 4}}},                    // the last anchor and its control
        {0, true, {{-5, 4}, {7, 7}, {20, 0}}},
        {2, true, {{0, 0}, {3, 9}, {20, 0}}},
        {5, false, five},
    };
    for (const Case& c : cases) {
        NtPath p = pathOf(five, true, true);
        EXPECT_EQ(pathRemovePoint(p, c.index), c.ok) << c.index;
        EXPECT_EQ(p.points, c.result) << c.index;
        EXPECT_EQ(p.closed, 1);
    }
    NtPath even = pathOf({{0, 0}, {4, 4}, {8, 0}, {12, 0}}, true);
    EXPECT_TRUE(pathRemovePoint(even, 3));  // the trailing straight end
    EXPECT_EQ(even.points.size(), 2u);
    NtPath three = pathOf({{0, 0}, {9, 9}, {4, 0}}, true);
    EXPECT_FALSE(pathRemovePoint(three, 0));
    EXPECT_TRUE(pathRemovePoint(three, 1));
    EXPECT_EQ(three.points[1], (std::array<int, 2>{2, 0}));
    NtPath two = pathOf({{0, 0}, {1, 1}}, true);
    EXPECT_FALSE(pathRemovePoint(two, 1));

    NtPath c = pathOf({{0, 0}, {5, 5}, {10, 0}}, true);
    pathExtend(c, false, -11, 3);
    EXPECT_EQ(c.points, (Pts{{-11, 3}, {-5, 1}, {0, 0}, {5, 5}, {10, 0}}));
    pathExtend(c, true, 20, 7);
    EXPECT_EQ(c.points.back(), (std::array<int, 2>{20, 7}));
    EXPECT_EQ(c.points[c.points.size() - 2], (std::array<int, 2>{15, 3}));
    NtPath s;
    pathExtend(s, true, 4, 4);
    pathExtend(s, false, 1, 1);
    EXPECT_EQ(s.points, (Pts{{1, 1}, {4, 4}}));

    const NtPath even4 = pathOf({{0, 0}, {1, 1}, {2, 2}, {3, 3}}, true);
    EXPECT_TRUE(pathIsCurveAnchor(even4, 0));
    EXPECT_FALSE(pathIsCurveAnchor(even4, 1));
    EXPECT_TRUE(pathIsCurveAnchor(even4, 2));
    EXPECT_TRUE(pathIsCurveAnchor(even4, 3));  // the last point, odd or not
    EXPECT_FALSE(pathIsCurveAnchor(even4, 4));
    EXPECT_TRUE(pathIsCurveAnchor(pathOf({{0, 0}, {1, 1}, {2, 2}}), 1));
}

TEST(LayerPaths, SolidSideAndRegion) {
    NtPath leftLoop = pathOf({{0, 0}, {40, 0}, {0, 40}}, false, true);
    leftLoop.solidSide = 2;
    struct Case {
        NtPath path;
        int side;
    } cases[] = {
        {pathOf({{0, 10}, {100, 12}}), 5},                          // nearly straight, wide: Below
        {pathOf({{10, 0}, {12, 100}}), 1},                          // nearly straight, tall: None
        {pathOf({{0, 0}, {40, 0}, {0, 40}}, false, true), 6},       // loop
        {leftLoop, 2},                                              // stored sides stay
        {pathOf({{0, 60}, {50, 0}, {100, 60}}, true), 3},           // hill drawn left to right
        {pathOf({{0, 0}, {50, 60}, {100, 0}}, true), 2},            // valley drawn left to right
        {pathOf({{5, 5}}), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(pathSolidSide(c.path), c.side);

    // Below: edge vertices along the line, then the offset ones back, depth pixels down.
    const auto below = pathSolidRegion(pathOf({{0, 0}, {9, 0}}), 48);
    ASSERT_EQ(below.size(), 10u);
    EXPECT_DOUBLE_EQ(below[0].x, 0.5);
    EXPECT_DOUBLE_EQ(below[4].x, 8.5);
    EXPECT_DOUBLE_EQ(below[5].x, 8.5);
    EXPECT_DOUBLE_EQ(below[5].y, 48.5);
    EXPECT_DOUBLE_EQ(below[9].y, 48.5);
    // Left of a line drawn left to right is up; right is down.
    NtPath l = pathOf({{0, 0}, {30, 0}});
    l.solidSide = 2;
    EXPECT_DOUBLE_EQ(pathSolidRegion(l, 10).back().y, -9.5);
    l.solidSide = 3;
    EXPECT_DOUBLE_EQ(pathSolidRegion(l, 10).back().y, 10.5);
    l.solidSide = 4;
    EXPECT_DOUBLE_EQ(pathSolidRegion(l, 10).back().y, -9.5);
    EXPECT_TRUE(pathSolidRegion(pathOf({{10, 0}, {10, 50}}), 10).empty());  // None
    const NtPath loop = pathOf({{0, 0}, {4, 0}, {0, 4}}, false, true);
    const auto poly = pathSolidRegion(loop, 10);
    ASSERT_EQ(poly.size(), 7u);  // every second of 13 pixels
    EXPECT_DOUBLE_EQ(poly[1].x, 2.5);
    EXPECT_EQ(poly.size(), pathPolygon(loop).size());
}

TEST(LayerPaths, HomeScreenAndTidying) {
    int dx = 9, dy = 9;
    pathHomeOffset(pathOf({{156, 10}, {355, 10}}), dx, dy);  // 100 pixels here, 100 to the right
    EXPECT_EQ(dx, 0);
    EXPECT_EQ(dy, 0);
    pathHomeOffset(pathOf({{156, 10}, {356, 10}}), dx, dy);  // 101 to the right
    EXPECT_EQ(dx, 1);
    EXPECT_EQ(dy, 0);
    pathHomeOffset(pathOf({{-50, -5}, {-10, -5}}), dx, dy);
    EXPECT_EQ(dx, -1);
    EXPECT_EQ(dy, -1);
    pathHomeOffset(NtPath(), dx, dy);
    EXPECT_EQ(dx, 0);

    // A 2 x 2 map: a path mostly on screen 1 moves there, one mostly below the map stays.
    DocState s;
    s.mapWidth = 2;
    s.mapHeight = 2;
    ensureMap(s);
    addNtLayer(s, 1, "A");
    addNtLayer(s, 1, "B");
    NtPath right = pathOf({{250, 10}, {400, 10}, {400, 30}});
    NtPath stays = pathOf({{10, 100}, {20, 100}});
    layerContent(s.nametable, 1).paths = {right, stays};
    layerContent(s.screens[2], 0).paths = {pathOf({{10, 250}, {10, 400}})};  // under the bottom row
    layerContent(s.screens[1], 1).paths = {stays};

    const DocState before = s;
    EXPECT_EQ(tidyLayerPaths(s, -1, true), 1);
    EXPECT_EQ(s.nametable, before.nametable);
    EXPECT_EQ(tidyLayerPaths(s, 0, false), 0);
    EXPECT_EQ(tidyLayerPaths(s, 1, false), 1);
    ASSERT_EQ(s.nametable.layerContents[1].paths.size(), 1u);
    EXPECT_EQ(s.nametable.layerContents[1].paths[0], stays);
    ASSERT_EQ(s.screens[1].layerContents[1].paths.size(), 2u);
    EXPECT_EQ(s.screens[1].layerContents[1].paths[1].points, (Pts{{-6, 10}, {144, 10}, {144, 30}}));
    EXPECT_EQ(s.screens[2].layerContents[0].paths.size(), 1u);
    // It draws the same map pixels from its new screen, so nothing is left to tidy.
    EXPECT_EQ(tidyLayerPaths(s, -1, false), 0);

    DocState single;
    addNtLayer(single, 1, "A");
    layerContent(single.nametable, 0).paths = {right};
    EXPECT_EQ(tidyLayerPaths(single, -1, false), 0);
}
