// Geometry of imported pictures: cropping, the free transform of the import window, area
// resampling and reading scaled-up pixel art back at its art size. Pure functions on copies, so
// the screen conversion's worker task may use them too; pixels a result takes from outside its
// source are 0, transparent black.
#pragma once

#include <cstdint>

#include "nes/image.h"

namespace nes {

// The import picture's free transform; the identity when both scales are exactly 1, the angle
// exactly 0, neither flip set and both offsets 0.
struct ImageXform {
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    float angle = 0.0f;    // degrees, clockwise on the screen (y grows downwards)
    uint8_t flipH = 0;
    uint8_t flipV = 0;
    int offsetX = 0;       // positive adds room on the left, negative trims columns
    int offsetY = 0;
    uint8_t smooth = 0;    // 0 nearest source pixel, 1 sixteen samples a pixel
};

// How many image pixels make one art pixel, and where the art grid starts.
struct PixelGrid {
    int scale = 1;
    int offsetX = 0;
    int offsetY = 0;
};

// The w x h window at (x, y); outside the source stays 0. Empty when w or h is not positive.
Image cropImage(const Image& src, int x, int y, int w, int h);

// The size transformImage gives a w x h source (each side 1..4096) and where the source's centre
// lands in it.
void xformFrame(int w, int h, const ImageXform& xf, int& outW, int& outH, float& centerX, float& centerY);

// The source's top-left, top-right, bottom-right and bottom-left corners in the transformed
// picture; with a flip they follow the picture's own corners, not the screen's.
void xformCorners(int w, int h, const ImageXform& xf, float xs[4], float ys[4]);

Image transformImage(const Image& src, const ImageXform& xf);

// Area-average resize to exactly w x h: colour weighted by coverage and opacity, alpha by coverage.
Image resizeArea(const Image& src, int w, int h);

// Scaled-up pixel art read back at art size: factor image pixels per art pixel, the art grid
// starting at (offsetX, offsetY).
Image downscale(const Image& src, float factor, int offsetX, int offsetY);

// The largest whole factor (2..32) whose grid every colour edge of the picture lies on and that
// leaves at least 2 art pixels a side; a grid with the picture's sides on it too is preferred to one
// with an offset. Scale 1 when none fits or the picture has one colour.
PixelGrid detectPixelGrid(const Image& src);

}  // namespace nes
