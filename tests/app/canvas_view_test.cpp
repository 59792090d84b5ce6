// View maths of the pixel canvas: fitting, wheel zoom steps, the tiled-preview layout, the zoom
// that keeps the point under the mouse, and the grid's pixels as RGBA.
#include <gtest/gtest.h>

#include <cmath>

#include "app/tile_windows_state.h"
#include "canvas_fixture.h"

using namespace canvasview;

TEST(CanvasView, FitCellAndWheelStepsFollowTheCellTable) {
    // A 16 x 16 grid in a 400 x 300 region: floor(min(25, 18.75)) = 18.
    EXPECT_EQ(fitCell(400, 300, 16, 16, false), 18);
    // Tiled, the block and half a copy on each side fit: half the cell.
    EXPECT_EQ(fitCell(400, 300, 16, 16, true), 9);
    // Never below 2, also for an empty or collapsed region.
    EXPECT_EQ(fitCell(10, 10, 128, 128, false), 2);
    EXPECT_EQ(fitCell(0, 0, 8, 8, false), 2);
    EXPECT_EQ(fitCell(-5, NAN, 8, 8, true), 2);

    struct Case {
        int zoom, fit, dir, want;
    } cases[] = {
        {-1, 18, +1, 10},  // 16 is the largest table size not above 18: up goes to 20
        {-1, 18, -1, 8},   // ... and down to 14
        {-1, 1000, +1, 21}, {-1, 1000, -1, 20},  // even 128 fits
        {-1, 2, -1, 0},    {-1, 2, +1, 1},
        {21, 0, +1, 21},   // no step past the largest
        {0, 0, -1, 0},     // nor below the smallest
        {5, 0, +1, 6},     {5, 0, -1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zoom << " " << c.fit << " " << c.dir);
        EXPECT_EQ(zoomStep(c.zoom, c.fit, c.dir), c.want);
    }
    EXPECT_EQ(cellFor(-1, 18), 18);
    EXPECT_EQ(cellFor(10, 18), 20);
    EXPECT_EQ(kCells[0], 2);
    EXPECT_EQ(kCells[21], 128);
}

TEST(CanvasView, OffsetsCentreSmallGridsAndPutTheMiddleCopyOneBlockIn) {
    // A grid smaller than the region is centred.
    EXPECT_EQ(gridOffset(8, 10, 1, 200), 60);
    // A grid larger than the region starts at the content's edge.
    EXPECT_EQ(gridOffset(8, 40, 1, 200), 0);
    // Tiled and larger than the region: the middle copy is one block in.
    EXPECT_EQ(gridOffset(8, 40, 3, 200), 320);
    // Centring the middle copy of 3 x 320 content in a 200 region.
    EXPECT_EQ(centreScroll(8, 40, 200), 380);
    EXPECT_EQ(centreScroll(8, 5, 200), 0);
}

TEST(CanvasView, ZoomScrollKeepsTheCanvasPointUnderTheMouse) {
    // 16 x 16 grid, region 200 x 200 at (100, 50), zooming from cell 20 to cell 24 with the mouse over
    // canvas point (7.25, 3.5).
    const ImVec2 pos(100, 50), avail(200, 200);
    const int w = 16, h = 16;
    const ImVec2 scroll(30, 40);
    const float ox = gridOffset(w, 20, 1, avail.x), oy = gridOffset(h, 20, 1, avail.y);
    const ImVec2 mouse(pos.x - scroll.x + ox + 7.25f * 20, pos.y - scroll.y + oy + 3.5f * 20);
    const ImVec2 s = zoomScroll(pos, scroll, avail, mouse, w, h, 20, 24, false);
    const float ox2 = gridOffset(w, 24, 1, avail.x), oy2 = gridOffset(h, 24, 1, avail.y);
    EXPECT_NEAR((mouse.x - (pos.x - s.x + ox2)) / 24, 7.25f, 1e-4);
    EXPECT_NEAR((mouse.y - (pos.y - s.y + oy2)) / 24, 3.5f, 1e-4);
    // A mouse above-left of the grid counts as its corner; one far right counts as the right edge,
    // and the scroll never goes negative.
    const ImVec2 corner = zoomScroll(pos, ImVec2(0, 0), avail, ImVec2(0, 0), w, h, 20, 24, false);
    EXPECT_EQ(corner.x, pos.x);
    EXPECT_EQ(corner.y, pos.y);
    const ImVec2 far = zoomScroll(pos, ImVec2(0, 0), avail, ImVec2(5000, 5000), w, h, 20, 24, false);
    EXPECT_EQ(far.x, 0);
    EXPECT_EQ(far.y, 0);
}

TEST(CanvasView, TiledCopyRangeIsClampedToFourEachSide) {
    int a, b;
    copyRange(0, 300, 100, 50, a, b);
    EXPECT_EQ(a, -2);
    EXPECT_EQ(b, 4);
    copyRange(-100000, 100000, 0, 2, a, b);
    EXPECT_EQ(a, -4);
    EXPECT_EQ(b, 4);
    copyRange(0, 10, 0, 0, a, b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(wrap(-1, 16), 15);
    EXPECT_EQ(wrap(-17, 16), 15);
    EXPECT_EQ(wrap(33, 16), 1);
    EXPECT_EQ(toCanvas(1e12f, 0, 1), 1000000.0f);
    EXPECT_EQ(toCanvas(-1e12f, 0, 1), -1000000.0f);
}

TEST(CanvasView, GridPicturesUseEachCellsSubPaletteAndLeaveEmptySpritePixelsClear) {
    CanvasHost host;
    host.tilesetPalette = 2;
    host.useTiles(0, 2, 1);
    host.set(0, 0, 3);
    host.set(9, 1, 1);
    uint32_t colours[32];
    for (int i = 0; i < 32; ++i) colours[i] = 0xFF000000u | (uint32_t)(i + 1);
    std::vector<uint32_t> out;
    renderGrid(host.c, host.grid, colours, out);
    ASSERT_EQ(out.size(), 16u * 8u);
    EXPECT_EQ(out[0], colours[2 * 4 + 3]);
    EXPECT_EQ(out[1 * 16 + 9], colours[2 * 4 + 1]);
    EXPECT_EQ(out[5], colours[2 * 4 + 0]);  // colour 0 is entry 0 of the cell's sub-palette, opaque

    host.useSprite(4, 3);
    host.set(1, 1, 2);
    renderGrid(host.c, host.grid, colours, out);
    ASSERT_EQ(out.size(), 12u);
    const int sub = (host.doc.state.sprites[0].layers[0].palette & 3) + 4;
    EXPECT_EQ(out[1 * 4 + 1], colours[sub * 4 + 2]);
    EXPECT_EQ(out[0], 0u);  // no layer has a pixel there: transparent
}
