// Pixel painting on the Nametable without a window: which tools it offers, and the live figures
// built through the pixel canvas's own shape and gradient rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/editor.h"
#include "tests/app/ui_test_context.h"

using nes::raster::Pt;

namespace {

struct NtPixelEditor : ::testing::Test {
    UiTestContext ui;
    Editor ed{nullptr};
    std::vector<Pt> pts;
    std::vector<uint8_t> cols;
    void SetUp() override {
        ed.focusedView = 2;
        ed.ntPaintMode = 0;
        ed.ntPaintPixels = true;
    }
    void startAt(Tool t, int x, int y, int button = 0) {
        ed.tool = t;
        ed.ntPaint.active = true;
        ed.ntPaint.startX = x;
        ed.ntPaint.startY = y;
        ed.ntPaint.button = button;
    }
};

}  // namespace

TEST_F(NtPixelEditor, EveryPaintingToolButBlur) {
    for (int t = -1; t <= ToolCount; ++t) {
        const bool expected = (t >= ToolPencil && t <= ToolContour) || t == ToolSmudge || t == ToolGradRect ||
                              t == ToolGradEllipse;
        EXPECT_EQ(Editor::ntPixelToolFor((Tool)t), expected) << t;
    }
    ed.tool = ToolSmudge;
    EXPECT_TRUE(ed.ntPixelTool());

    std::string reason;
    EXPECT_FALSE(ed.toolSupported(ToolBlur, &reason));
    EXPECT_EQ(reason, "\n\nNot available on the Nametable while painting pixels. Use it in the Tile Editor or Sprite editor.");
    for (Tool t : {ToolSpray, ToolCurve, ToolContour, ToolSmudge, ToolGradient, ToolSelLasso})
        EXPECT_TRUE(ed.toolSupported(t, nullptr)) << toolName(t);
    // Without pixel painting the Nametable paints whole tiles, which Spray cannot.
    ed.ntPaintPixels = false;
    EXPECT_FALSE(ed.toolSupported(ToolSpray, nullptr));

    // Blur chosen elsewhere falls back to the Pencil while the Nametable paints pixels.
    ed.ntPaintPixels = true;
    ed.tool = ToolBlur;
    ed.updateToolAvailability();
    EXPECT_EQ(ed.tool, ToolPencil);
}

TEST_F(NtPixelEditor, FiguresComeFromTheCanvasRules) {
    // An outline rectangle as thick as the brush: every outline point widened by the 3x3 brush.
    ed.brushSizes[ToolRect] = 3;
    ed.canvas.brushRound = false;
    startAt(ToolRect, 10, 10);
    ed.ntPixelShape(20, 15, 2, 0, false, pts, cols);
    ASSERT_EQ(pts.size(), (size_t)(2 * 11 + 2 * 4) * 9);
    EXPECT_TRUE(std::all_of(cols.begin(), cols.end(), [](uint8_t c) { return c == 2; }));
    const auto [minX, maxX] = std::minmax_element(pts.begin(), pts.end(), [](Pt a, Pt b) { return a.x < b.x; });
    const auto [minY, maxY] = std::minmax_element(pts.begin(), pts.end(), [](Pt a, Pt b) { return a.y < b.y; });
    EXPECT_EQ(minX->x, 9);
    EXPECT_EQ(maxX->x, 21);
    EXPECT_EQ(minY->y, 9);
    EXPECT_EQ(maxY->y, 16);

    // A two-colour gradient rectangle, undithered, running down: primary on top, secondary
    // below; the right button runs it the other way.
    ed.canvas.gradRamp = 2;
    ed.canvas.gradDither = false;
    ed.canvas.gradDirection = 0;
    ed.primaryColor = 1;
    ed.secondaryColor = 3;
    for (int button : {0, 1}) {
        startAt(ToolGradRect, 0, 0, button);
        ed.ntPixelShape(7, 9, 1, 0, false, pts, cols);
        ASSERT_EQ(pts.size(), 80u);
        for (size_t i = 0; i < pts.size(); ++i) {
            const bool top = pts[i].y < 5;
            EXPECT_EQ(cols[i], (top != (button == 1)) ? 1 : 3) << pts[i].x << "," << pts[i].y;
        }
    }

    // Nothing follows the mouse between strokes but a curve's bend.
    ed.ntPaint.active = false;
    ed.ntPixelShape(7, 9, 1, 0, false, pts, cols);
    EXPECT_TRUE(pts.empty());
}
