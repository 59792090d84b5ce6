// Edit grid, pixel access and tool choice, without a window.
#include <gtest/gtest.h>

#include "canvas_fixture.h"

// The start tile is in the last column and last row of its 16 x 16 page, so both directions have
// to wrap: right of 0xFF is 0xF0 in the same row, below it is 0x0F in row 0.
TEST(CanvasGrid, TilesetBlockWrapsInsideItsPage) {
  CanvasHost h;
  h.tilesetPalette = 3;
  EditGrid g = canvas::tilesetGrid(h.c, 0xFF, 2, 2);
  EXPECT_EQ(g.width, 16);
  EXPECT_EQ(g.height, 16);
  EXPECT_EQ(g.tile[0], 0xFF);
  EXPECT_EQ(g.tile[1], 0xF0);
  // Cells are stored with a fixed stride of 16 whatever the block's width, so index 16 is column 0
  // of the second row even though this block is only 2 wide.
  EXPECT_EQ(g.tile[16], 0x0F);
  EXPECT_EQ(g.tile[17], 0x00);
  EXPECT_EQ(g.pal[17], 3);
  // Bank 1 stays in bank 1, sizes are clamped to 1..16.
  g = canvas::tilesetGrid(h.c, 256 + 0x10, 40, 0);
  // The width of 40 is cut to 16 and the height of 0 is raised to 1, so a grid has at least one
  // tile to edit.
  EXPECT_EQ(g.tilesW, 16);
  EXPECT_EQ(g.tilesH, 1);
  EXPECT_EQ(g.tile[15], 256 + 0x1F);
}

// The start tile 0x22 is far enough from the page's edges that no size wraps: the 4 x 4 block ends
// at 0x55. The expected tile can therefore be computed as plain start + row * 16 + column.
TEST(CanvasGrid, BlocksOfOneToFourTilesWriteTheRightTiles) {
  for (int n = 1; n <= 4; ++n) {
    CanvasHost h;
    h.useTiles(0x22, n, n);
    ASSERT_EQ(h.grid.width, n * 8);
    // One pixel in the middle of every tile cell.
    h.cs.editOpened = false;
    // editOpened was just reset, so the first write opens an undo step and the other n * n - 1
    // writes join it. Without the reset the count below would not show where the step began.
    for (int r = 0; r < n; ++r)
      for (int col = 0; col < n; ++col) canvas::pxSet(h.c, h.grid, col * 8 + 3, r * 8 + 5, 2, false);
    EXPECT_EQ(h.steps(), 1u) << "one operation, one undo step";
    const auto& layer = h.doc.state.chr.layers[0];
    for (int r = 0; r < n; ++r)
      for (int col = 0; col < n; ++col) {
        const int tile = 0x22 + r * 16 + col;
        // Pixels are stored row by row, 8 to a row, so (3, 5) is index 43. For n = 3, row 2 and
        // column 1 the tile is 0x22 + 32 + 1 = 0x43.
        EXPECT_EQ(layer.tiles[tile].pixels[5 * 8 + 3], 2) << n << " tile " << tile;
        EXPECT_EQ(h.doc.state.chr.composite[tile].pixels[5 * 8 + 3], 2) << "recomposited";
      }
    // Undo restores the exact bytes.
    EXPECT_TRUE(h.doc.undo());
    for (int r = 0; r < n; ++r)
      for (int col = 0; col < n; ++col)
        EXPECT_TRUE(h.doc.state.chr.layers[0].tiles[0x22 + r * 16 + col].empty());
  }
}

TEST(CanvasGrid, NametableAreaIsClampedAndUsesAttributes) {
  CanvasHost h;
  auto& nt = h.doc.state.nametable;
  nt.tiles[28 * 32 + 28] = 7;
  // One attribute entry covers 2 x 2 cells and a row has 16 of them, so cell (28, 28) reads entry
  // (14, 14).
  nt.attributes[14 * 16 + 14] = 2;
  h.doc.state.bgBank = 1;
  h.fromNt = 1;
  // The area is asked to start at (30, 29) with 4 x 2 cells, which would run past the 32 x 30
  // nametable. The start is moved back to 32 - 4 = 28 and 30 - 2 = 28, and the size is kept.
  h.ntX = 30;
  h.ntY = 29;
  h.ntW = 4;
  h.ntH = 2;
  EditGrid g = canvas::tileGrid(h.c);
  EXPECT_TRUE(g.fromNametable);
  EXPECT_EQ(g.ntX, 28);
  EXPECT_EQ(g.ntY, 28);
  // Nametable entries count within a bank. With background bank 1, entry 7 stands for document
  // tile 256 + 7 = 263, and that is the tile painting must change.
  EXPECT_EQ(g.tile[0], 256 + 7);
  EXPECT_EQ(g.pal[0], 2);
  // Painting goes into the tile the cell shows.
  h.grid = g;
  h.set(1, 1, 3);
  EXPECT_EQ(h.doc.state.chr.layers[0].tiles[256 + 7].pixels[9], 3);

  // Changing only an attribute gives the same grid (no commit of a floating selection).
  nt.attributes[14 * 16 + 14] = 1;
  EditGrid g2 = canvas::tileGrid(h.c);
  EXPECT_EQ(g2.pal[0], 1);
  // sameAs leaves palettes out of the comparison, although the two grids differ in pal[0]. If it
  // counted them, recolouring a cell would look like a move to another area.
  EXPECT_TRUE(g2.sameAs(g));
  nt.tiles[28 * 32 + 28] = 8;
  // A different tile number does count, because writes through the old grid would land in the
  // wrong tile.
  EXPECT_FALSE(canvas::tileGrid(h.c).sameAs(g));
}

TEST(CanvasGrid, Mmc5BanksAndPalettesPerTile) {
  CanvasHost h;
  auto& nt = h.doc.state.nametable;
  nt.mmc5 = 1;
  nt.tiles[0] = 5;
  nt.exBank[0] = 1;
  nt.exPalette[0] = 3;
  nt.tiles[1] = 9;
  // The tile number is limited, not the bank: 200 * 256 + 9 is far past the end and becomes 511.
  // Limiting the bank to 1 would have given 256 + 9 = 265 instead.
  nt.exBank[1] = 200;  // past the document's two banks
  h.fromNt = 1;
  h.ntX = h.ntY = 0;
  EditGrid g = canvas::tileGrid(h.c);
  EXPECT_EQ(g.tile[0], 256 + 5);
  EXPECT_EQ(g.pal[0], 3);
  EXPECT_EQ(g.tile[1], 511) << "the last tile of the document";
}

// With curSprite at -1, buildGrid falls back to the tile grid, while spriteGrid called directly
// returns a 1 x 1 placeholder. Code that uses the placeholder can index it but must check sprite
// for -1.
TEST(CanvasGrid, SpriteCanvasWithoutSpritesEditsTiles) {
  CanvasHost h;
  h.activeCanvas = kCanvasSprite;
  EditGrid g = canvas::buildGrid(h.c);
  EXPECT_EQ(g.kind, kCanvasTiles);
  EditGrid s = canvas::spriteGrid(h.c);
  EXPECT_EQ(s.kind, kCanvasSprite);
  EXPECT_EQ(s.width, 1);
  EXPECT_EQ(s.height, 1);
  EXPECT_EQ(s.sprite, -1);
  EXPECT_FALSE(canvas::canPaint(h.c)) << "no sprite: refused";
  EXPECT_EQ(h.lastStatus, "") << "silently";
}

TEST(CanvasGrid, SpriteLayerWritesAndValidity) {
  CanvasHost h;
  h.useSprite(16, 8);
  auto& sp = h.doc.state.sprites[0];
  sp.addLayer("Top", 2, 0);
  h.curLayer = 1;
  ASSERT_EQ(h.grid.kind, kCanvasSprite);
  h.set(3, 2, 1);
  // Layers have separate pixel arrays, so the write goes to index 3 + 2 * 16 = 35 of the current
  // layer and the layer below stays 0.
  EXPECT_EQ(sp.frames[0].pixels[1][3 + 2 * 16], 1);
  EXPECT_EQ(sp.frames[0].pixels[0][3 + 2 * 16], 0);
  EXPECT_EQ(canvas::paintSub(h.c, h.grid, 0, 0), 6);
  EXPECT_EQ(canvas::pxComp(h.c, h.grid, 3, 2), 1);
  // The composite takes both colour and palette from the layer that shows at the pixel, here the
  // top one, so compSub agrees with paintSub.
  EXPECT_EQ(canvas::compSub(h.c, h.grid, 3, 2), 6);
  EXPECT_EQ(h.doc.undoLabels.back().find("Sprite") != std::string::npos, true);
  EXPECT_TRUE(canvas::gridValid(h.c, h.grid));
  // A copy is kept because it still says 16 x 8 after the sprite shrinks to 8 x 8. gridValid must
  // catch that mismatch, or a write could go outside the new pixel array.
  EditGrid old = h.grid;
  sp.resize(8, 8);
  EXPECT_FALSE(canvas::gridValid(h.c, old));
  // Sprite grids never wrap.
  h.grid = canvas::buildGrid(h.c);
  h.cs.tiledWrap = true;
  EXPECT_FALSE(canvas::pxSet(h.c, h.grid, -1, 0, 3, false));
}

TEST(CanvasGrid, WritesThatChangeNothingLeaveNoStep) {
  CanvasHost h;
  h.useTiles(0, 2, 1);
  const int rev = h.doc.revision;
  // The pixel is already 0, so pxSet returns false before a step is opened or the revision moves.
  // Its result means "something changed", not "the position is valid".
  EXPECT_FALSE(canvas::pxSet(h.c, h.grid, 0, 0, 0, false));
  EXPECT_EQ(h.steps(), 0u);
  EXPECT_EQ(h.doc.revision, rev);
  // Colour 6 is written as 2.
  EXPECT_TRUE(canvas::pxSet(h.c, h.grid, 0, 0, 6, false));
  // A pixel holds 0 to 3, so only the low two bits of the colour are kept: 6 is 110 in binary,
  // which leaves 10, or 2.
  EXPECT_EQ(h.px(0, 0), 2);
  EXPECT_EQ(h.doc.revision, rev + 1);
  // Outside the grid reads 0 and writes nothing.
  EXPECT_FALSE(canvas::pxSet(h.c, h.grid, 16, 0, 1, false));
  EXPECT_EQ(h.px(-1, 0), 0);
}

TEST(CanvasGrid, TiledPreviewWrapsTileWrites) {
  CanvasHost h;
  h.useTiles(0, 2, 1);
  h.cs.tiledWrap = true;
  EXPECT_TRUE(canvas::pxSet(h.c, h.grid, -1, 0, 1, false));
  // The grid is 16 x 8, so x = 16 wraps to 0 and y = 9 wraps to 1. Each axis wraps on its own, and
  // negative positions count from the far edge, as -1 becomes 15 above.
  EXPECT_TRUE(canvas::pxSet(h.c, h.grid, 16, 9, 2, false));
  h.cs.tiledWrap = false;
  EXPECT_EQ(h.px(15, 0), 1);
  EXPECT_EQ(h.px(0, 1), 2);
  EXPECT_FALSE(canvas::pxSet(h.c, h.grid, -1, 0, 3, false)) << "buttons never wrap";
}

TEST(CanvasGrid, HiddenAndLockedLayersAreRefused) {
  struct Case {
    bool visible, locked;
    const char* message;
  };
  // The last case is both hidden and locked and expects the hidden message, so visibility has to
  // be tested before the lock.
  const Case cases[] = {
      {false, false, "\"Layer 1\" is hidden. Show it in the Layers panel to paint on it."},
      {true, true, "\"Layer 1\" is locked. Unlock it in the Layers panel to paint on it."},
      {false, true, "\"Layer 1\" is hidden. Show it in the Layers panel to paint on it."},
  };
  for (const Case& k : cases) {
    CanvasHost h;
    h.doc.state.chr.layers[0].visible = k.visible;
    h.doc.state.chr.layers[0].locked = k.locked;
    EXPECT_FALSE(canvas::canPaint(h.c));
    EXPECT_EQ(h.lastStatus, k.message);
    // A pencil press is refused and leaves no step.
    canvas::toolPress(h.c, h.grid, 1, 1, 0);
    EXPECT_FALSE(h.cs.toolDragging);
    EXPECT_EQ(h.steps(), 0u);
  }
  // The same for a sprite layer.
  CanvasHost h;
  // canPaint takes no grid and finds the layer from the active canvas, so the lock is set on the
  // sprite's layer here and the tile layer stays unlocked.
  h.useSprite(8, 8);
  h.doc.state.sprites[0].layers[0].locked = 1;
  EXPECT_FALSE(canvas::canPaint(h.c));
  EXPECT_EQ(h.lastStatus, "\"Layer 1\" is locked. Unlock it in the Layers panel to paint on it.");
}

TEST(CanvasGrid, UsageCountOnlyInTheBackgroundBank) {
  CanvasHost h;
  h.doc.state.nametable.tiles[0] = 4;
  h.doc.state.nametable.tiles[5] = 4;
  EXPECT_EQ(canvas::usageCount(h.c, 4), 2);
  // Tile 260 has the same nametable entry, 4, as the tile used twice, but lies in the other bank,
  // so it counts as unused.
  EXPECT_EQ(canvas::usageCount(h.c, 256 + 4), 0);
}

TEST(CanvasGrid, GridChangeCommitsFloatingAndDropsSelection) {
  CanvasHost h;
  h.useTiles(0, 1, 1);
  h.set(0, 0, 3);
  h.doc.undoStack.clear();
  bool built = true;
  canvas::selectAll(h.c, h.grid);
  canvas::liftSelection(h.c, h.grid);
  ASSERT_TRUE(h.floating.active);
  // Only curTile changes here; h.grid still describes tile 0. refreshGrid needs that old grid to
  // place the floating pixels before it swaps in the new one, otherwise they would land on tile 1.
  h.curTile = 1;
  canvas::refreshGrid(h.c, built);
  EXPECT_FALSE(h.floating.active);
  EXPECT_FALSE(h.cs.hasSelection);
  EXPECT_EQ(h.doc.state.chr.layers[0].tiles[0].pixels[0], 3) << "placed back on the old grid";
  EXPECT_EQ(h.grid.tile[0], 1);
}

TEST(CanvasGrid, ActivateCanvasSwitchesAndRebuilds) {
  CanvasHost h;
  h.useSprite(8, 8);
  // useSprite has already made the sprite canvas active, so the test goes back to tiles to give
  // activateCanvas a real switch to perform.
  h.activeCanvas = kCanvasTiles;
  h.grid = canvas::buildGrid(h.c);
  canvas::selectAll(h.c, h.grid);
  h.cs.toolDragging = true;
  canvas::activateCanvas(h.c, kCanvasSprite);
  EXPECT_EQ(h.activeCanvas, kCanvasSprite);
  EXPECT_EQ(h.grid.kind, kCanvasSprite);
  EXPECT_FALSE(h.cs.hasSelection);
  EXPECT_FALSE(h.cs.toolDragging);
}

TEST(CanvasTools, TableAndChoice) {
  EXPECT_STREQ(toolName(ToolGradEllipse), "Gradient Ellipse");
  EXPECT_EQ(toolIcon(ToolRectFilled), nullptr);
  EXPECT_TRUE(toolUsesSize(ToolSmudge));
  EXPECT_FALSE(toolUsesSize(ToolFill));
  EXPECT_FALSE(toolUsesSize(ToolNone));
  EXPECT_TRUE(isSelectTool(ToolSelWand));
  EXPECT_FALSE(isSelectTool(ToolText));
  // A tool without a shortcut gives an empty text, even for the picker, whose hint about Alt is
  // added only after a key.
  EXPECT_EQ(toolKey(ToolPicker, ""), "");
  EXPECT_EQ(toolKey(ToolPicker, "I"), "I, or hold Alt");
  // Tools that share a key show how many presses reach them.
  EXPECT_EQ(toolKey(ToolCurve, "L"), "L twice");
  EXPECT_EQ(toolKey(ToolSelWand, "M"), "M x4");

  CanvasHost h;
  // A select tool keeps the floating selection floating; another tool places it.
  h.set(0, 0, 2);
  canvas::selectAll(h.c, h.grid);
  canvas::liftSelection(h.c, h.grid);
  canvas::selectTool(h.c, ToolSelLasso);
  EXPECT_TRUE(h.floating.active);
  canvas::selectTool(h.c, ToolFill);
  EXPECT_FALSE(h.floating.active);
  EXPECT_EQ(h.tool, ToolFill);
  // Refused tools leave the tool and report the reason without its first character.
  h.c.toolSupported = [](Tool t, std::string* why) {
    if (t != ToolBlur) return true;
    // The reason is optional: callers that only want the yes or no pass null, so a check must test
    // the pointer before writing.
    if (why) *why = "\n\nNot available on the Nametable in Tiles mode. Use it in the Tile Editor or Sprite editor.";
    return false;
  };
  canvas::selectTool(h.c, ToolBlur);
  EXPECT_EQ(h.tool, ToolFill);
  EXPECT_EQ(h.lastStatus,
            "Blur:\nNot available on the Nametable in Tiles mode. Use it in the Tile Editor or Sprite editor.");
}

TEST(CanvasTools, BrushSizeSteps) {
  CanvasHost h;
  h.brush[ToolPencil] = 64;
  canvas::changeBrushSize(h.c, 1);
  // 64 is the upper limit. The step is ignored there, but the size is still reported; a tool that
  // has no size, such as Fill below, changes nothing and reports nothing.
  EXPECT_EQ(h.brush[ToolPencil], 64);
  EXPECT_EQ(h.lastStatus, "Brush size 64");
  h.lastStatus.clear();
  h.tool = ToolFill;
  canvas::changeBrushSize(h.c, 1);
  EXPECT_EQ(h.brush[ToolFill], 1);
  EXPECT_EQ(h.lastStatus, "");
}

TEST(CanvasTools, AvailabilityOnTheNametable) {
  canvas::ToolView tiles;
  tiles.focusedView = 2;
  std::string why;
  EXPECT_TRUE(canvas::toolSupportedIn(canvas::ToolView{}, ToolBlur, &why)) << "other views support every tool";
  EXPECT_FALSE(canvas::toolSupportedIn(tiles, ToolBlur, &why));
  EXPECT_EQ(why, "\n\nNot available on the Nametable in Tiles mode. Use it in the Tile Editor or Sprite editor.");
  EXPECT_FALSE(canvas::toolSupportedIn(tiles, ToolSpray, &why));
  // Spray works once pixel painting is on, so its message points to that button. Blur is refused
  // even then, as checked further down, so its message sends the user to another editor.
  EXPECT_EQ(why,
            "\n\nNot available on the Nametable in Tiles mode. Turn on pixel painting (pencil button in the Nametable) "
            "to use it.");
  EXPECT_TRUE(canvas::toolSupportedIn(tiles, ToolText, nullptr));
  canvas::ToolView attr = tiles;
  attr.ntPaintMode = 1;
  EXPECT_FALSE(canvas::toolSupportedIn(attr, ToolSelRect, &why));
  EXPECT_EQ(why, "\n\nNot available on the Nametable in Attributes mode.");
  EXPECT_TRUE(canvas::toolSupportedIn(attr, ToolGradEllipse, nullptr));
  canvas::ToolView pixels = tiles;
  pixels.ntPaintPixels = true;
  EXPECT_TRUE(canvas::toolSupportedIn(pixels, ToolSmudge, nullptr));
  EXPECT_FALSE(canvas::toolSupportedIn(pixels, ToolBlur, &why));
  canvas::ToolView layer = tiles;
  layer.layerEditing = true;
  EXPECT_FALSE(canvas::toolSupportedIn(layer, ToolCurve, &why));
  EXPECT_EQ(why,
            "\n\nNot available on an Object layer (Rectangle Select: select / move, Pencil: place). Pick Tiles in "
            "Nametable Layers to paint tiles.");
  // layerEditing stays on, so this flag alone decides: a Bake layer accepts Curve, an Object layer
  // does not.
  layer.layerIsBake = true;
  EXPECT_TRUE(canvas::toolSupportedIn(layer, ToolCurve, nullptr));
}

TEST(CanvasTools, PerFrameCheckRemembersAndRestores) {
  CanvasHost h;
  canvas::ToolView view;
  // view is captured by reference, so the changes to it below alter what the next check answers
  // without setting the callback again.
  h.c.toolSupported = [&](Tool t, std::string* why) { return canvas::toolSupportedIn(view, t, why); };
  h.tool = ToolSpray;
  view.focusedView = 2;
  view.ntPaintMode = 1;
  canvas::updateToolAvailability(h.c);
  EXPECT_EQ(h.tool, ToolPencil);
  EXPECT_EQ(h.cs.toolBeforeSwitch, ToolSpray);
  // Not while a stroke is in progress.
  view.focusedView = 0;
  // Spray is allowed again at this point, but swapping tools in mid-stroke would finish the stroke
  // with a different tool, so the restore waits until the drag ends.
  h.cs.toolDragging = true;
  canvas::updateToolAvailability(h.c);
  EXPECT_EQ(h.tool, ToolPencil);
  h.cs.toolDragging = false;
  canvas::updateToolAvailability(h.c);
  EXPECT_EQ(h.tool, ToolSpray);
  // An explicit choice drops the memory.
  view.focusedView = 2;
  // This check switches to Pencil and remembers Spray a second time, which gives the explicit
  // choice on the next line something to forget.
  canvas::updateToolAvailability(h.c);
  canvas::selectTool(h.c, ToolPicker);
  EXPECT_EQ(h.cs.toolBeforeSwitch, ToolNone);
  view.focusedView = 0;
  canvas::updateToolAvailability(h.c);
  EXPECT_EQ(h.tool, ToolPicker);
}

TEST(CanvasTools, LayerToolSync) {
  CanvasHost h;
  int ntl = 3, mode = 0;
  canvas::LayerToolSync s;
  s.ntFocused = true;
  s.layerEditing = true;
  s.layerIsBake = true;
  // The sync gets pointers because it works both ways: it reads the layer tool to set the canvas
  // tool, and writes it back when the canvas tool changes.
  s.ntlTool = &ntl;
  s.ntPaintMode = &mode;
  // The Palette brush picked in the layers window: Pencil and Attributes mode.
  canvas::syncLayerTool(h.c, s);
  EXPECT_EQ(h.tool, ToolPencil);
  EXPECT_EQ(mode, 1);
  // The user picks Curve on a Bake layer: the layer tool becomes Path.
  h.tool = ToolCurve;
  canvas::syncLayerTool(h.c, s);
  EXPECT_EQ(ntl, 2);
  // Leaving layer editing puts Tiles mode back only if still Attributes.
  s.layerEditing = false;
  canvas::syncLayerTool(h.c, s);
  EXPECT_EQ(mode, 0);
  EXPECT_FALSE(h.cs.layerSyncActive);
  // On an Object layer a Path tool becomes Place.
  s.layerEditing = true;
  s.layerIsBake = false;
  ntl = 2;
  canvas::syncLayerTool(h.c, s);
  EXPECT_EQ(ntl, 1);
  // The tool was still Curve, which an Object layer refuses, so the sync has to move both sides:
  // Path to Place and Curve to Pencil.
  EXPECT_EQ(h.tool, ToolPencil);
}
