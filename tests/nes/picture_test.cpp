// Geometry of imported pictures: crop, the free transform and its frame, area resampling,
// reading pixel art back and detecting its scale.
#include <gtest/gtest.h>

#include <cmath>

#include "nes/picture.h"

namespace {

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 255) { return r | g << 8 | b << 16 | a << 24; }

// Every pixel different, so any misplaced pixel shows.
nes::Image numbered(int w, int h) {
    nes::Image img;
    img.width = w;
    img.height = h;
    for (int i = 0; i < w * h; ++i) img.pixels.push_back(rgba(i & 0xFF, i >> 8 & 0xFF, 7));
    return img;
}

uint32_t at(const nes::Image& img, int x, int y) { return img.pixels[size_t(y) * img.width + x]; }

TEST(TransformImage, FrameAndPixels) {
    const nes::Image src = numbered(100, 50);
    struct Case {
        const char* name;
        int w, h;
        nes::ImageXform xf;
        int outW, outH;
    };
    nes::ImageXform turn90;
    turn90.angle = 90;
    nes::ImageXform turn45;
    turn45.angle = 45;
    nes::ImageXform right5;
    right5.offsetX = 5;
    nes::ImageXform left5;
    left5.offsetX = -5;
    nes::ImageXform huge;
    huge.scaleX = 100;
    huge.scaleY = 0.00001f;
    nes::ImageXform crushed;
    crushed.offsetY = -1000;
    const Case cases[] = {
        {"identity", 100, 50, {}, 100, 50},
        {"90 degrees", 100, 50, turn90, 50, 100},
        {"45 degrees", 10, 10, turn45, 15, 15},
        {"offset +5", 100, 50, right5, 105, 50},
        {"offset -5", 100, 50, left5, 95, 50},
        {"clamped to 4096 and to 1", 100, 50, huge, 4096, 1},
        {"never below 1", 100, 50, crushed, 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int w = 0, h = 0;
        float cx = 0, cy = 0;
        nes::xformFrame(c.w, c.h, c.xf, w, h, cx, cy);
        EXPECT_EQ(w, c.outW);
        EXPECT_EQ(h, c.outH);
    }
    EXPECT_EQ(nes::transformImage(src, {}).pixels, src.pixels);
    EXPECT_TRUE(nes::transformImage(nes::Image{}, turn90).pixels.empty());

    // +5 adds transparent columns on the left; -5 drops the leftmost five.
    const nes::Image wider = nes::transformImage(src, right5);
    EXPECT_EQ(at(wider, 4, 10), 0u);
    EXPECT_EQ(at(wider, 5, 10), at(src, 0, 10));
    const nes::Image narrower = nes::transformImage(src, left5);
    EXPECT_EQ(at(narrower, 0, 10), at(src, 5, 10));

    const nes::Image turned = nes::transformImage(src, turn90);
    ASSERT_EQ(turned.width, 50);
    // Clockwise: the source's left column becomes the top row, read from the bottom up.
    EXPECT_EQ(at(turned, 49, 0), at(src, 0, 0));
    EXPECT_EQ(at(turned, 0, 0), at(src, 0, 49));
}

TEST(TransformImage, FlipMirrorsAndCornersFollowThePicture) {
    const nes::Image src = numbered(7, 3);
    nes::ImageXform flip;
    flip.flipH = 1;
    const nes::Image out = nes::transformImage(src, flip);
    ASSERT_EQ(out.width, 7);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(at(out, x, y), at(src, 6 - x, y));
    float xs[4], ys[4];
    nes::xformCorners(7, 3, flip, xs, ys);
    EXPECT_FLOAT_EQ(xs[0], 7);  // the picture's top-left sits at the screen's top-right
    EXPECT_FLOAT_EQ(ys[0], 0);
    EXPECT_FLOAT_EQ(xs[1], 0);
    EXPECT_FLOAT_EQ(xs[2], 0);
    EXPECT_FLOAT_EQ(ys[2], 3);
}

TEST(TransformImage, SmoothFadesEdgesWithoutDarkening) {
    nes::Image red;
    red.width = red.height = 4;
    red.pixels.assign(16, rgba(200, 10, 10));
    nes::ImageXform xf;
    xf.scaleX = xf.scaleY = 1.5f;  // 6 x 6, pixels straddle the source edge
    xf.offsetX = 1;
    xf.smooth = 1;
    const nes::Image out = nes::transformImage(red, xf);
    ASSERT_EQ(out.width, 7);
    EXPECT_EQ(at(out, 0, 3), 0u);
    for (uint32_t p : out.pixels)
        if (p) EXPECT_EQ(p & 0xFFFFFF, rgba(200, 10, 10) & 0xFFFFFF);
    EXPECT_EQ(at(out, 3, 3), rgba(200, 10, 10));
}

TEST(CropImage, OutsideIsTransparent) {
    const nes::Image src = numbered(4, 4);
    const nes::Image out = nes::cropImage(src, -1, 2, 3, 3);
    ASSERT_EQ(out.width, 3);
    ASSERT_EQ(out.height, 3);
    EXPECT_EQ(out.pixels, (std::vector<uint32_t>{0, at(src, 0, 2), at(src, 1, 2), 0, at(src, 0, 3), at(src, 1, 3), 0,
                                                 0, 0}));
    EXPECT_EQ(nes::cropImage(src, 0, 0, 0, 2).pixels.size(), 0u);
    EXPECT_EQ(nes::cropImage(src, 0, 0, 0, 2).width, 0);
}

TEST(Resample, AreaAverageAndDownscale) {
    nes::Image pair;
    pair.width = 2;
    pair.height = 1;
    pair.pixels = {rgba(255, 0, 0), 0};
    EXPECT_EQ(nes::resizeArea(pair, 1, 1).pixels, std::vector<uint32_t>{rgba(255, 0, 0, 128)});
    EXPECT_EQ(nes::resizeArea(pair, 2, 1).pixels, pair.pixels);
    EXPECT_TRUE(nes::resizeArea(pair, 0, 1).pixels.empty());

    const nes::Image src = numbered(10, 6);
    EXPECT_EQ(nes::downscale(src, 0.5f, 0, 0).pixels, src.pixels);
    const nes::Image art = nes::downscale(src, 3, 1, 0);
    EXPECT_EQ(art.width, 3);
    EXPECT_EQ(art.height, 2);
    // 3x art read back gives the art pixels.
    nes::Image big;
    big.width = 6;
    big.height = 3;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 6; ++x) big.pixels.push_back(x < 3 ? rgba(1, 2, 3) : rgba(90, 80, 70));
    EXPECT_EQ(nes::downscale(big, 3, 0, 0).pixels, (std::vector<uint32_t>{rgba(1, 2, 3), rgba(90, 80, 70)}));
}

// A checkerboard of art pixels drawn `scale` image pixels each, its grid starting at (ox, oy).
nes::Image checker(int scale, int ox, int oy, int w, int h) {
    nes::Image img;
    img.width = w;
    img.height = h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int ax = (x - ox + scale * 8) / scale, ay = (y - oy + scale * 8) / scale;
            img.pixels.push_back((ax + ay) % 2 ? rgba(255, 255, 255) : rgba(0, 0, 0));
        }
    return img;
}

TEST(DetectPixelGrid, LargestFittingScale) {
    struct Case {
        const char* name;
        nes::Image img;
        int scale, ox, oy;
    };
    nes::Image flat;
    flat.width = flat.height = 16;
    flat.pixels.assign(256, rgba(5, 6, 7));
    nes::Image photo = numbered(40, 30);
    // 16 x 16 art scaled 4x whose only edge is after its first column: every scale fits that one
    // edge, yet 32 would leave 1 x 1 art; the sides at 0 and 64 settle it.
    nes::Image oneEdge = checker(64, 4, 0, 64, 64);
    // 11 x 11 art scaled 4x with edges only every 8 image pixels: 8 would drop the last column.
    nes::Image eleven = checker(8, 0, 0, 44, 44);
    const Case cases[] = {
        {"3x from column 1", checker(3, 1, 0, 25, 18), 3, 1, 0},
        {"4x, not 2x", checker(4, 0, 0, 32, 32), 4, 0, 0},
        {"16 x 16 at 4x, one edge", oneEdge, 4, 0, 0},
        {"11 x 11 at 4x, edges every 8", eleven, 4, 0, 0},
        {"flat", flat, 1, 0, 0},
        {"photo", photo, 1, 0, 0},
        {"empty", nes::Image{}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const nes::PixelGrid g = nes::detectPixelGrid(c.img);
        EXPECT_EQ(g.scale, c.scale);
        EXPECT_EQ(g.offsetX, c.ox);
        EXPECT_EQ(g.offsetY, c.oy);
    }
}

}  // namespace
