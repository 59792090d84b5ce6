// The canvas through the Editor's own methods, without a window: the shell's undo, redo,
// grid rebuild and frame stepping reach the canvas code.
#include <gtest/gtest.h>

#include "app/editor.h"
#include "tests/app/ui_test_context.h"

namespace {

struct EditorCanvas : ::testing::Test {
  UiTestContext ui;
  Editor ed{nullptr};
  void SetUp() override { ed.rebuildGrid(); }
  std::vector<uint8_t> rect(int x0, int y0, int x1, int y1) {
    std::vector<uint8_t> m((size_t)ed.grid.width * ed.grid.height, 0);
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) m[x + y * ed.grid.width] = 1;
    return m;
  }
};

}  // namespace

TEST_F(EditorCanvas, StrokeUndoAndToolName) {
  EXPECT_STREQ(ed.currentToolName(), "Pencil");
  EXPECT_EQ(ed.brushSizes[ToolSpray], 7);
  EXPECT_EQ(ed.brushSizes[ToolBlur], 3);
  ed.toolPress(ed.grid, 0, 0, 0);
  ed.toolDrag(ed.grid, 7, 7);
  ed.toolRelease(ed.grid, 7, 7);
  EXPECT_EQ(ed.pxLayer(ed.grid, 4, 4), 1);
  EXPECT_EQ(ed.doc.undoStack.size(), 1u);
  ed.selectTool(ToolFill);
  EXPECT_STREQ(ed.currentToolName(), "Fill");
  ed.undo();
  EXPECT_EQ(ed.pxLayer(ed.grid, 4, 4), 0);
}

TEST_F(EditorCanvas, UndoAndRedoAroundALift) {
  ed.pxSet(ed.grid, 1, 1, 3, false);
  ed.canvas.editOpened = false;
  ed.undo();
  ASSERT_FALSE(ed.doc.redoStack.empty());
  // A lift that cuts nothing out keeps the redo history; redo places it back, then redoes.
  ed.selApply(rect(4, 4, 6, 6), 0);
  ed.liftSelection(ed.grid);
  ASSERT_TRUE(ed.canvasHasFloating());
  ed.redo();
  EXPECT_FALSE(ed.canvasHasFloating());
  EXPECT_EQ(ed.pxLayer(ed.grid, 1, 1), 3);
  // A lift that cuts pixels out: nothing to redo, so redo leaves it floating.
  ed.selApply(rect(0, 0, 2, 2), 0);
  ed.liftSelection(ed.grid);
  EXPECT_EQ(ed.pxLayer(ed.grid, 1, 1), 0);
  ed.redo();
  ASSERT_TRUE(ed.canvasHasFloating());
  ed.canvasDeselect();
  EXPECT_EQ(ed.pxLayer(ed.grid, 1, 1), 3);
  // Undo of a lift removes it and restores the pixels in one step.
  ed.selApply(rect(0, 0, 2, 2), 0);
  ed.liftSelection(ed.grid);
  ed.undo();
  EXPECT_FALSE(ed.canvasHasFloating());
  EXPECT_EQ(ed.pxLayer(ed.grid, 1, 1), 3);
}

TEST_F(EditorCanvas, EditMenuAndGridChange) {
  ed.pxSet(ed.grid, 2, 2, 2, false);
  ed.canvasCopy(false);
  EXPECT_TRUE(ed.canvasClipboardFull());
  ed.canvasSelectAll();
  EXPECT_TRUE(ed.canvasHasSelection());
  EXPECT_EQ(ed.tool, ToolSelRect);
  ed.canvasFlip(true);
  EXPECT_EQ(ed.pxLayer(ed.grid, 5, 2), 2);
  ed.canvasRotate();
  EXPECT_TRUE(ed.canvasHasFloating());
  // A new grid places the floating selection on the old one and drops the selection.
  ed.curTile = 3;
  ed.rebuildGrid();
  EXPECT_FALSE(ed.canvasHasFloating());
  EXPECT_FALSE(ed.canvasHasSelection());
  EXPECT_EQ(ed.grid.tile[0], 3);
  EXPECT_EQ(ed.doc.state.chr.layers[0].tiles[0].pixels[5 * 8 + 5], 2) << "the turned pixel, placed on tile 0";
}

TEST_F(EditorCanvas, SpriteFrameStepPlacesFloatingPixels) {
  ed.doc.state.sprites.push_back(nes::Sprite::make("S", 8, 8));
  ed.doc.state.sprites[0].addFrame(0, false);
  ed.curSpriteIndex = 0;
  ed.activateCanvas(kCanvasSprite);
  ASSERT_EQ(ed.grid.kind, kCanvasSprite);
  ed.pxSet(ed.grid, 0, 0, 1, false);
  ed.selApply(rect(0, 0, 0, 0), 0);
  ed.liftSelection(ed.grid);
  ed.spriteFrameStep(1);
  EXPECT_FALSE(ed.canvasHasFloating());
  EXPECT_EQ(ed.doc.state.sprites[0].frames[0].pixels[0][0], 1);
  EXPECT_EQ(ed.curFrame, 1);
}
