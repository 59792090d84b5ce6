// The colour swap over each scope, run through the canvas context without a window: which pixels
// change, the palette step, and that each swap is exactly one undo step.
#include <gtest/gtest.h>

#include "app/swap_state.h"
#include "canvas_fixture.h"

namespace {

// The bytes C2 B7 are a UTF-8 middle dot. The space after them ends the hex escape, which would
// otherwise take in any hex digit that followed.
const std::string kTilesStep = "Swap colors \xC2\xB7 Tiles";

// Each test builds its own host, so undo steps, dirty flags and palettes never carry over from one
// test to the next.
struct SwapHost : CanvasHost {
    // Tiles 0 and 1 as the Tile Editor's block; row y of both tiles holds colour y % 4.
    SwapHost() {
        // The two tiles lie side by side, so the grid is 16 by 8 pixels and x 8 to 15 falls in
        // tile 1.
        useTiles(0, 2, 1);
        paint([](int, int y) { return y % 4; });
        // Cleared after the painting, so a flag a test finds set later comes from what the test
        // did.
        doc.chrDirty = doc.palDirty = doc.namDirty = doc.projectDirty = 0;
    }
    // The sprite mode is read from the canvas context at each call, so a test must set up its
    // canvas, sprite and selection first. The bank is fixed at 0, and sub names the sub-palette
    // whose entries trade places when palette is true.
    SwapResult swap(int a, int b, bool whole, bool palette, int sub = 0) {
        SwapRequest r;
        r.a = a;
        r.b = b;
        r.whole = whole;
        r.spriteMode = canvas::swapSpriteMode(c);
        r.bank = 0;
        r.subPalette = sub;
        r.palette = palette;
        return canvas::swapColors(c, r);
    }
};

TEST(SwapColors, EditedTilesSwapAsOneTilesStep) {
    SwapHost h;
    // Colour 1 is one of the swapped pair, so this pixel would turn to 2 if the swap reached past
    // the edited tiles.
    h.doc.state.chr.layers[0].tiles[2].pixels[0] = 1;  // outside the block
    const nes::Palettes pal = h.doc.state.palettes;
    const SwapResult r = h.swap(1, 2, false, false);
    EXPECT_EQ(r.pixels, 2 * 16 * 2);  // rows 1, 2, 5 and 6 of two tiles
    EXPECT_FALSE(r.paletteChanged);
    EXPECT_EQ(h.px(3, 1), 2);
    EXPECT_EQ(h.px(12, 6), 1);
    EXPECT_EQ(h.px(0, 3), 3);
    // Index 8 is row 1, column 0 of tile 1. The composite is stored apart from the layers, so it
    // must be brought up to date by the swap as well.
    EXPECT_EQ(h.doc.state.chr.composite[1].pixels[8], 2);
    EXPECT_EQ(h.doc.state.chr.layers[0].tiles[2].pixels[0], 1);
    EXPECT_TRUE(h.doc.state.palettes == pal);
    ASSERT_EQ(h.steps(), 1u);
    EXPECT_EQ(h.doc.undoLabels.back(), kTilesStep);
    EXPECT_TRUE(h.doc.chrDirty);
    EXPECT_FALSE(h.doc.palDirty);
    EXPECT_EQ(h.lastStatus, "Swapped colors 1 and 2 (64 pixels).");
    h.doc.undo();
    EXPECT_EQ(h.px(3, 1), 1);
}

TEST(SwapColors, SelectionLimitsTheSwap) {
    SwapHost h;
    canvas::selApply(h.c, rectMask(h.grid, 0, 0, 3, 2), 0);  // rows 0-2, columns 0-3
    const SwapResult r = h.swap(1, 2, false, false);
    // Rows 1 and 2 of the selection hold the pair, four pixels each. Row 0 is selected too, but
    // its colour 0 is not in the pair and does not count.
    EXPECT_EQ(r.pixels, 8);
    EXPECT_EQ(h.px(0, 1), 2);
    EXPECT_EQ(h.px(4, 1), 1);  // outside
    EXPECT_EQ(h.px(0, 5), 1);  // outside
    EXPECT_EQ(h.steps(), 1u);
}

TEST(SwapColors, NothingToSwapWithThePaletteOptionIsOnePaletteStep) {
    SwapHost h;
    canvas::selApply(h.c, rectMask(h.grid, 0, 0, 15, 0), 0);  // row 0: colour 0 only
    const nes::Palettes before = h.doc.state.palettes;
    const SwapResult r = h.swap(1, 2, false, true, 3);
    EXPECT_EQ(r.pixels, 0);
    EXPECT_TRUE(r.paletteChanged);
    // The two entries are compared crosswise with the copy taken before the swap, which shows an
    // exchange and not one entry copied over the other.
    EXPECT_EQ(h.doc.state.palettes.get(3, 1), before.get(3, 2));
    EXPECT_EQ(h.doc.state.palettes.get(3, 2), before.get(3, 1));
    ASSERT_EQ(h.steps(), 1u);
    EXPECT_EQ(h.doc.undoLabels.back(), "Palette");
    EXPECT_TRUE(h.doc.palDirty);
    EXPECT_FALSE(h.doc.chrDirty);
    EXPECT_EQ(h.lastStatus, "Swapped colors 1 and 2 (0 pixels), palette too.");
    h.doc.undo();
    EXPECT_TRUE(h.doc.state.palettes == before);
}

TEST(SwapColors, PixelsAndPaletteTogetherAreOneStepThatMarksThePalette) {
    SwapHost h;
    const nes::Palettes before = h.doc.state.palettes;
    h.swap(1, 3, false, true, 2);
    ASSERT_EQ(h.steps(), 1u);
    EXPECT_EQ(h.doc.undoLabels.back(), kTilesStep);
    EXPECT_EQ(h.doc.state.palettes.get(2, 1), before.get(2, 3));
    EXPECT_TRUE(h.doc.palDirty);
    EXPECT_TRUE(h.doc.chrDirty);
    // A single undo must bring back both the palette and the pixels, since they share the step.
    h.doc.undo();
    EXPECT_TRUE(h.doc.state.palettes == before);
    EXPECT_EQ(h.px(0, 1), 1);
}

TEST(SwapColors, FloatingPixelsSwapWithoutTouchingTheDocument) {
    SwapHost h;
    // 40 floating pixels, 12 of them colour 1 or 2.
    h.cs.clipWidth = 8;
    h.cs.clipHeight = 5;
    h.cs.clipPixels.assign(40, 3);
    // Gives 1, 2, 1, 2 and so on for the first 12 pixels. The other 28 stay 3, outside the pair,
    // so exactly 12 can change.
    for (int i = 0; i < 12; ++i) h.cs.clipPixels[i] = (uint8_t)(1 + i % 2);
    h.cs.clipMask.assign(40, 1);
    canvas::opPaste(h.c, h.grid, true);
    ASSERT_TRUE(h.floating.active);
    // Empties the history after the paste, so the step counts below show only what the swaps add.
    h.dropHistory();
    const nes::DocState before = h.doc.state;
    const SwapResult r = h.swap(1, 2, false, false);
    EXPECT_EQ(r.pixels, 12);
    EXPECT_EQ(h.floating.pixels[0], 2);
    EXPECT_EQ(h.floating.pixels[1], 1);
    EXPECT_EQ(h.floating.outPixels[0], 2);  // the shown picture follows
    EXPECT_EQ(h.steps(), 0u);
    EXPECT_TRUE(h.doc.state.chr.layers[0].tiles[0] == before.chr.layers[0].tiles[0]);
    // With the palette option only the palette changes, in its own step.
    h.swap(1, 2, false, true);
    // The first swap added no step, so the one counted here belongs to the palette.
    ASSERT_EQ(h.steps(), 1u);
    EXPECT_EQ(h.doc.undoLabels.back(), "Palette");
}

TEST(SwapColors, HiddenLayerSwapsNoPixelButThePaletteStillFollows) {
    SwapHost h;
    h.doc.state.chr.layers[0].visible = 0;
    const nes::Palettes before = h.doc.state.palettes;
    const SwapResult r = h.swap(1, 2, false, true);
    EXPECT_EQ(r.pixels, 0);
    EXPECT_EQ(h.px(0, 1), 1);
    EXPECT_TRUE(r.paletteChanged);
    // This relies on entries 1 and 2 of sub-palette 0 differing at the start; with equal entries
    // an exchange could not be seen.
    EXPECT_NE(h.doc.state.palettes.get(0, 1), before.get(0, 1));
    ASSERT_EQ(h.steps(), 1u);
    EXPECT_EQ(h.doc.undoLabels.back(), "Palette");
    EXPECT_EQ(h.lastStatus, "Swapped colors 1 and 2 (0 pixels), palette too.");
}

TEST(SwapColors, WholeBankSwapsEveryTileAndMarksThePalette) {
    SwapHost h;
    h.doc.state.chr.addLayer("Locked");
    h.doc.state.chr.layers[1].locked = 1;
    // A pixel on a locked layer, in a tile outside the edited block: the whole-bank swap must
    // still change it from 2 to 1.
    h.doc.state.chr.layers[1].tiles[200].pixels[5] = 2;
    h.doc.state.chr.layers[0].tiles[256].pixels[0] = 1;  // bank 1 stays
    h.dropHistory();
    h.doc.palDirty = 0;
    const nes::Palettes before = h.doc.state.palettes;
    const SwapResult r = h.swap(1, 2, true, true, 0);
    // Tiles 0 and 1 give 32 pixels each on the bottom layer, and the locked layer gives one more:
    // 64 + 1. Tile 256 adds nothing, as it is the first tile of the next bank.
    EXPECT_EQ(r.pixels, 65);
    EXPECT_EQ(h.doc.state.chr.layers[1].tiles[200].pixels[5], 1);
    EXPECT_EQ(h.doc.state.chr.composite[200].pixels[5], 1);
    EXPECT_EQ(h.doc.state.chr.layers[0].tiles[256].pixels[0], 1);
    EXPECT_EQ(h.doc.state.palettes.get(0, 1), before.get(0, 2));
    EXPECT_EQ(h.doc.state.palettes.get(0, 2), before.get(0, 1));
    ASSERT_EQ(h.steps(), 1u);
    EXPECT_EQ(h.doc.undoLabels.back(), kTilesStep);
    EXPECT_TRUE(h.doc.palDirty);  // the step was opened for the tiles; the palette changed too
    EXPECT_EQ(h.lastStatus, "Swapped colors 1 and 2 (65 pixels), palette too.");
}

TEST(SwapColors, ColourZeroSwapsPixelsButNeverThePalette) {
    SwapHost h;
    const nes::Palettes before = h.doc.state.palettes;
    const SwapResult r = h.swap(0, 3, true, true);
    EXPECT_EQ(r.pixels, 254 * 64 + 2 * 32);  // blank tiles whole, the painted ones on rows 0, 3, 4, 7
    // Asking for the palette is not enough: with colour 0 in the pair the palette stays as it was,
    // its dirty flag stays clear and the status line leaves out "palette too".
    EXPECT_FALSE(r.paletteChanged);
    EXPECT_TRUE(h.doc.state.palettes == before);
    EXPECT_FALSE(h.doc.palDirty);
    EXPECT_EQ(h.steps(), 1u);
    EXPECT_EQ(h.lastStatus, "Swapped colors 0 and 3 (16320 pixels).");
}

TEST(SwapColors, WholeSpriteSwapsEveryFrameAndLayerInItsPalette) {
    SwapHost h;
    h.useSprite(8, 8);
    nes::Sprite& sp = h.doc.state.sprites[0];
    sp.layers.push_back(sp.layers[0]);
    sp.layers[1].palette = 2;
    sp.frames.push_back(sp.frames[0]);
    // Every frame gets one block of 64 pixels for each of the two layers, all colour 1, so every
    // pixel of the sprite counts in the swap.
    for (nes::SpriteFrame& f : sp.frames) f.pixels.assign(2, std::vector<uint8_t>(64, 1));
    h.curLayer = 1;
    ASSERT_TRUE(canvas::swapSpriteMode(h.c));
    // The current layer uses sprite palette 2, and the sprite palettes come after the four
    // background ones: 4 + 2 = 6. The 0 passed in is not used while a sprite is being edited.
    EXPECT_EQ(canvas::swapSubPalette(h.c, 0), 6);
    h.dropHistory();
    h.doc.palDirty = 0;
    const nes::Palettes before = h.doc.state.palettes;
    const SwapResult r = h.swap(1, 2, true, true, canvas::swapSubPalette(h.c, 0));
    // Two frames of two layers with 64 pixels each, 256 in all: the current layer picks the
    // palette but does not limit which pixels change.
    EXPECT_EQ(r.pixels, 4 * 64);
    EXPECT_EQ(h.doc.state.sprites[0].frames[1].pixels[0][63], 2);
    EXPECT_EQ(h.doc.state.palettes.get(6, 1), before.get(6, 2));
    ASSERT_EQ(h.steps(), 1u);
    EXPECT_EQ(h.doc.undoLabels.back(), "Swap colors \xC2\xB7 Sprite");
    EXPECT_TRUE(h.doc.palDirty);
}

TEST(SwapColors, SpriteCanvasWithoutASpriteWorksOnTheBank) {
    SwapHost h;
    h.activeCanvas = kCanvasSprite;
    h.curSprite = -1;
    EXPECT_FALSE(canvas::swapSpriteMode(h.c));
    // With no sprite to take a palette from, the sub-palette passed in comes back as it is.
    EXPECT_EQ(canvas::swapSubPalette(h.c, 3), 3);
    const SwapResult r = h.swap(1, 2, true, false);
    // The same 64 pixels as in the two-tile swap, because the rest of the bank is blank and holds
    // neither colour 1 nor 2.
    EXPECT_EQ(r.pixels, 2 * 16 * 2);
    EXPECT_EQ(h.doc.undoLabels.back(), kTilesStep);
}

}  // namespace
