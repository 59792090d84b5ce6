// Colour matching against the master palette in Lab, one-palette reduction with its three dither
// modes, colour bins and the fitting of NES colours to a histogram.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "nes/colormatch.h"
#include "nes/palette.h"

namespace {

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

uint32_t master(int c) {
    const uint8_t* p = nes::masterPalette() + c * 3;
    return rgba(p[0], p[1], p[2]);
}

nes::Image picture(int w, int h, std::vector<uint32_t> px) {
    nes::Image img;
    img.width = w;
    img.height = h;
    img.pixels = std::move(px);
    return img;
}

TEST(ColorMatch, LabCandidatesNearestAndThresholds) {
    const nes::Lab black = nes::toLab(0, 0, 0), white = nes::toLab(255, 255, 255);
    EXPECT_NEAR(black.L, 0, 0.01);
    EXPECT_NEAR(white.L, 100, 0.01);
    EXPECT_NEAR(white.a, 0, 0.05);
    EXPECT_NEAR(white.b, 0, 0.05);

    const std::vector<int>& c = nes::candidateColors();
    ASSERT_EQ(c.size(), 54u);
    EXPECT_EQ(c[0], 0x00);
    EXPECT_EQ(c[1], 0x01);
    for (int in : {0x0F, 0x2D, 0x30}) EXPECT_NE(std::find(c.begin(), c.end(), in), c.end()) << in;
    for (int out : {0x0D, 0x1D, 0x20, 0x3F}) EXPECT_EQ(std::find(c.begin(), c.end(), out), c.end()) << out;

    EXPECT_EQ(nes::nearestNesColor(rgba(0, 0, 0)), 0x0F);
    EXPECT_EQ(nes::nearestNesColor(master(0x16)), 0x16);
    // The table is built once, also when first asked from another thread.
    EXPECT_EQ(std::async(std::launch::async, [] { return nes::nearestNesColor(master(0x2A)); }).get(), 0x2A);

    EXPECT_FLOAT_EQ(nes::bayerThreshold(0, 0), 0.03125f);
    EXPECT_FLOAT_EQ(nes::bayerThreshold(5, 4), 0.53125f);
    EXPECT_FLOAT_EQ(nes::bayerThreshold(1, 0), 0.53125f);
}

TEST(QuantizeImage, SlotsMaskAndTransparency) {
    const uint32_t red = master(0x16), blue = master(0x12);
    const nes::Image img = picture(4, 1, {red | 0xFF000000u, rgba(0, 0, 0, 127) | (red & 0xFFFFFF),
                                          (red & 0xFFFFFF) | 128u << 24, blue});
    std::vector<uint8_t> slots, mask;
    nes::QuantizeOptions opt;
    nes::quantizeImage(img, opt, slots, mask);  // every slot off
    EXPECT_EQ(mask, std::vector<uint8_t>(4, 0));

    opt.colors[2] = 0x16;
    for (int dither : {0, 1, 2}) {
        opt.dither = dither;
        nes::quantizeImage(img, opt, slots, mask);
        EXPECT_EQ(mask, (std::vector<uint8_t>{1, 0, 1, 1})) << dither;
        EXPECT_EQ(slots, (std::vector<uint8_t>{2, 0, 2, 2})) << dither;
    }
    opt.colors[0] = 0x12;
    opt.dither = 0;
    opt.useTransparent = 1;
    opt.transparentColor = blue | 0xAB000000u;  // the top byte does not count
    nes::quantizeImage(img, opt, slots, mask);
    EXPECT_EQ(mask, (std::vector<uint8_t>{1, 0, 1, 0}));
}

TEST(QuantizeImage, OrderedDitherBetweenTwoSlots) {
    // A grey exactly between black and white in Lab splits by threshold; strength 0 is None.
    std::vector<uint32_t> px(16);
    nes::QuantizeOptions opt;
    opt.colors[0] = 0x0F;
    opt.colors[1] = 0x30;
    const nes::Lab b = nes::masterLab()[0x0F], w = nes::masterLab()[0x30];
    // The sRGB grey whose L is closest to the middle of the two.
    int mid = 0;
    float bestGap = 1e9f;
    for (int g = 0; g < 256; ++g) {
        const float gap = std::abs(nes::toLab(uint8_t(g), uint8_t(g), uint8_t(g)).L - (b.L + w.L) / 2);
        if (gap < bestGap) bestGap = gap, mid = g;
    }
    std::fill(px.begin(), px.end(), rgba(mid, mid, mid));
    const nes::Image img = picture(4, 4, px);
    std::vector<uint8_t> none, ordered, mask;
    opt.dither = 0;
    nes::quantizeImage(img, opt, none, mask);
    opt.dither = 1;
    opt.strength = 0;
    nes::quantizeImage(img, opt, ordered, mask);
    EXPECT_EQ(ordered, none);
    opt.strength = 1;
    nes::quantizeImage(img, opt, ordered, mask);
    const int seconds = int(std::count(ordered.begin(), ordered.end(), uint8_t(1 - none[0])));
    EXPECT_GE(seconds, 7);
    EXPECT_LE(seconds, 9);
}

// The lightest grey that black (0x0F) and white (0x30) leave nearer black, plus two: alone it
// goes white, but with the error of a white neighbour it goes black.
uint32_t justLight() {
    const nes::Lab b = nes::masterLab()[0x0F], w = nes::masterLab()[0x30];
    int g = 0;
    while (nes::labDistance(nes::toLab(uint8_t(g), uint8_t(g), uint8_t(g)), b) <
           nes::labDistance(nes::toLab(uint8_t(g), uint8_t(g), uint8_t(g)), w))
        ++g;
    g += 2;
    return rgba(g, g, g);
}

TEST(QuantizeImage, DiffusionIsSerpentineAndSkipsTransparentPixels) {
    nes::QuantizeOptions opt;
    opt.colors[0] = 0x0F;
    opt.colors[1] = 0x30;
    opt.dither = 2;
    const uint32_t g = justLight(), clear = 0;
    std::vector<uint8_t> slots, mask;
    // Row 1 runs right to left: its right pixel goes white first and pushes the left one black.
    nes::quantizeImage(picture(2, 2, {clear, clear, g, g}), opt, slots, mask);
    EXPECT_EQ(slots, (std::vector<uint8_t>{0, 0, 0, 1}));
    // Row 0 runs left to right.
    nes::quantizeImage(picture(2, 1, {g, g}), opt, slots, mask);
    EXPECT_EQ(slots, (std::vector<uint8_t>{1, 0}));
    // A transparent pixel takes no error and passes none on.
    nes::quantizeImage(picture(3, 1, {g, clear, g}), opt, slots, mask);
    EXPECT_EQ(mask, (std::vector<uint8_t>{1, 0, 1}));
    EXPECT_EQ(slots, (std::vector<uint8_t>{1, 0, 1}));
    // Strength 0 diffuses nothing.
    opt.strength = 0;
    nes::quantizeImage(picture(2, 1, {g, g}), opt, slots, mask);
    EXPECT_EQ(slots, (std::vector<uint8_t>{1, 1}));
}

TEST(ColorBins, BinsHistogramsAndFitting) {
    nes::ColorBins bins;
    EXPECT_EQ(bins.add(rgba(250, 10, 10)), 0);
    EXPECT_EQ(bins.add(rgba(255, 14, 12, 0)), 0);  // alpha ignored, same 15-bit key
    EXPECT_EQ(bins.add(rgba(0, 0, 0)), 1);
    bins.finish();
    ASSERT_EQ(bins.candidateCount, 54);
    const nes::Lab mean = nes::toLab(253, 12, 11);
    EXPECT_FLOAT_EQ(bins.labs[0].L, mean.L);
    EXPECT_FLOAT_EQ(bins.labs[0].a, mean.a);
    EXPECT_EQ(bins.dist.size(), 2u * 54);

    nes::Hist hist;
    hist.bins = {1, 0, 1};
    hist.weights = {1, 2, 3};
    hist.compact();
    EXPECT_EQ(hist.bins, (std::vector<int>{0, 1}));
    EXPECT_EQ(hist.weights, (std::vector<float>{2, 4}));
    EXPECT_EQ(nes::histError(bins, hist, {}), 0);
    EXPECT_GT(nes::histError(bins, hist, {0x30}), nes::histError(bins, hist, {0x0F, 0x16}));

    EXPECT_TRUE(nes::fitColors(bins, hist, {}, 0).empty());
    // One colour equal to a fixed colour: the greedy step still gives count colours.
    nes::ColorBins one;
    nes::Hist oneHist;
    oneHist.bins = {one.add(master(0x0F))};
    oneHist.weights = {1};
    one.finish();
    const std::vector<int> more = nes::fitColors(one, oneHist, {0x0F}, 3);
    EXPECT_EQ(more.size(), 3u);
    EXPECT_EQ(std::find(more.begin(), more.end(), 0x0F), more.end());

    // A picture of three NES colours is fitted exactly, darkest first.
    const nes::Image three = picture(3, 1, {master(0x30), master(0x16), master(0x0F)});
    EXPECT_EQ(nes::bestNesColors(three, 3, {}, false, 0), (std::vector<int>{0x0F, 0x16, 0x30}));
    const nes::Image clear = picture(2, 1, {0, 0});
    EXPECT_EQ(nes::bestNesColors(clear, 3, {}, false, 0), (std::vector<int>{0x02, 0x01, 0x00}));
}

}  // namespace
