/*
 * Checks the exchange of two colour values in a raw pixel run, in one CHR bank, in a whole sprite
 * and between two entries of a sub-palette. The pixel swaps return how many pixels changed, while
 * the palette swap returns whether it did anything. Each test builds its own data, so their order
 * does not matter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "nes/chr.h"
#include "nes/colorswap.h"
#include "nes/palette.h"
#include "nes/sprite.h"

namespace {

TEST(ColorSwap, ValuesExchangeBothWaysAndCountChanges) {
    std::vector<uint8_t> px = {0, 1, 2, 3, 1, 2, 2, 0};
    // Two 1s and three 2s change, hence 5; the swap is done in place and the next calls work on
    // its result.
    EXPECT_EQ(nes::swapColorValues(px.data(), px.size(), 1, 2), 5);
    EXPECT_EQ(px, (std::vector<uint8_t>{0, 2, 1, 3, 2, 1, 1, 0}));
    EXPECT_EQ(nes::swapColorValues(px.data(), px.size(), 3, 3), 0);  // equal colours: nothing
    EXPECT_EQ(nes::swapColorValues(px.data(), px.size(), 0, 3), 3);
    EXPECT_EQ(px, (std::vector<uint8_t>{3, 2, 1, 0, 2, 1, 1, 3}));
}

TEST(ColorSwap, WholeBankSwapsEveryLayerHiddenAndLockedTooAndOnlyThatBank) {
    nes::Chr chr;
    chr.addLayer("Top");
    chr.layers[1].visible = 0;
    chr.layers[1].locked = 1;
    // Banks are 256 tiles long, so 256 + 5 is tile 5 of bank 1.
    chr.layers[0].tiles[256 + 5].pixels[0] = 1;
    chr.layers[0].tiles[256 + 255].pixels[63] = 2;
    chr.layers[1].tiles[256 + 9].pixels[1] = 1;
    chr.layers[0].tiles[7].pixels[0] = 1;  // bank 0: left alone
    // The pixels were written directly, so the composites must be rebuilt before the swap.
    chr.recompositeAll();
    EXPECT_EQ(nes::swapColorsInBank(chr, 1, 1, 2), 3);
    EXPECT_EQ(chr.layers[0].tiles[256 + 5].pixels[0], 2);
    EXPECT_EQ(chr.layers[0].tiles[256 + 255].pixels[63], 1);
    EXPECT_EQ(chr.layers[1].tiles[256 + 9].pixels[1], 2);
    EXPECT_EQ(chr.layers[0].tiles[7].pixels[0], 1);
    // The composites follow the visible layer.
    EXPECT_EQ(chr.composite[256 + 5].pixels[0], 2);
    EXPECT_EQ(chr.composite[256 + 255].pixels[63], 1);
    // The hidden layer's pixel did become 2, but it adds nothing to the composite.
    EXPECT_EQ(chr.composite[256 + 9].pixels[1], 0);
    // A bank outside the CHR changes nothing.
    const nes::Chr before = chr;
    EXPECT_EQ(nes::swapColorsInBank(chr, 2, 1, 2), 0);
    EXPECT_EQ(nes::swapColorsInBank(chr, -1, 1, 2), 0);
    EXPECT_EQ(chr.layers[0].tiles[256 + 5].pixels[0], before.layers[0].tiles[256 + 5].pixels[0]);
}

TEST(ColorSwap, WholeSpriteSwapsEveryFrameAndLayer) {
    nes::Sprite sp = nes::Sprite::make("S", 4, 2);
    sp.layers.push_back(sp.layers[0]);
    sp.frames.push_back(sp.frames[0]);
    // Every frame gets one buffer per layer, 4 x 2 = 8 pixels each, so index 7 is the last pixel.
    for (nes::SpriteFrame& f : sp.frames) f.pixels.assign(2, std::vector<uint8_t>(8, 0));
    sp.frames[0].pixels[0][0] = 3;
    sp.frames[0].pixels[1][7] = 1;
    sp.frames[1].pixels[1][3] = 3;
    // Two 3s and one 1, spread over both frames and both layers, add up to 3.
    EXPECT_EQ(nes::swapColorsInSprite(sp, 3, 1), 3);
    EXPECT_EQ(sp.frames[0].pixels[0][0], 1);
    EXPECT_EQ(sp.frames[0].pixels[1][7], 3);
    EXPECT_EQ(sp.frames[1].pixels[1][3], 1);
}

TEST(ColorSwap, PaletteEntriesExchangeButColourZeroNeverMoves) {
    nes::Palettes p;
    const nes::Palettes before = p;
    EXPECT_TRUE(nes::swapPaletteEntries(p, 2, 1, 3));
    EXPECT_EQ(p.get(2, 1), before.get(2, 3));
    EXPECT_EQ(p.get(2, 3), before.get(2, 1));
    EXPECT_EQ(p.get(2, 2), before.get(2, 2));
    EXPECT_EQ(p.get(6, 1), before.get(6, 1));  // the other sub-palettes stay
    // Entry 0 is refused on either side, and so is swapping an entry with itself; the palettes
    // must stay at their defaults.
    for (auto ab : {std::pair<int, int>{0, 3}, {2, 0}, {2, 2}}) {
        nes::Palettes q;
        EXPECT_FALSE(nes::swapPaletteEntries(q, 1, ab.first, ab.second));
        EXPECT_TRUE(q == nes::Palettes());
    }
    EXPECT_FALSE(nes::swapPaletteEntries(p, 8, 1, 2));
}

}  // namespace
