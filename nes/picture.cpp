/*
 * Rebuilds 32-bit images pixel by pixel, with three colour bytes in the low bits and opacity in
 * the top byte. The free transform walks the output and maps sample points back into the source,
 * while resizing and downscaling average the source rectangle under each output pixel. The frame
 * calculation fixes the output size and the landing point of the source's centre, and both the
 * transform and the corner positions build on it, so sign and rotation conventions must change in
 * all three together. Averages weight colour by opacity, so transparent pixels don't tint their
 * neighbours.
 */
#include "nes/picture.h"

#include <algorithm>
#include <cmath>

namespace nes {

namespace {

constexpr float kPi = 3.14159265358979323846f;
constexpr int kMaxOutput = 4096;

bool isEmpty(const Image& img) { return img.width <= 0 || img.height <= 0; }

// The factors are widened to size_t before multiplying, so the count isn't computed in int. Pixels
// that a caller never writes stay transparent black.
Image blank(int w, int h) {
    Image out;
    out.width = w;
    out.height = h;
    out.pixels.assign(size_t(w) * size_t(h), 0);
    return out;
}

uint8_t channel(uint32_t p, int c) { return uint8_t(p >> (8 * c)); }

// The clamp matters because callers OR the result into a packed pixel: a value above 255 would
// spill into the next byte.
uint32_t roundByte(double v) { return uint32_t(std::clamp(std::lround(v), 0L, 255L)); }

// Ignores the smooth flag, since with nothing moved there is nothing to resample.
bool isIdentity(const ImageXform& xf) {
    return xf.scaleX == 1.0f && xf.scaleY == 1.0f && xf.angle == 0.0f && !xf.flipH && !xf.flipV && xf.offsetX == 0 &&
           xf.offsetY == 0;
}

// Every output pixel averages the source rectangle it covers, colour by coverage and opacity.
Image boxResample(const Image& src, float originX, float originY, float stepX, float stepY, int outW, int outH) {
    if (isEmpty(src) || outW <= 0 || outH <= 0) return {};
    Image out = blank(outW, outH);
    for (int i = 0; i < outH; ++i) {
        // Edges are computed from the index rather than summed, so rounding doesn't build up.
        // Shrinking 5 columns to 2 gives a step of 2.5: output pixel 1 covers 2.5 to 5, so it
        // takes half of column 2 and all of columns 3 and 4.
        const double y0 = double(originY) + double(i) * stepY, y1 = y0 + stepY;
        const int rowFirst = std::max(int(std::floor(y0)), 0), rowEnd = std::min(int(std::ceil(y1)), src.height);
        for (int j = 0; j < outW; ++j) {
            const double x0 = double(originX) + double(j) * stepX, x1 = x0 + stepX;
            const int colFirst = std::max(int(std::floor(x0)), 0), colEnd = std::min(int(std::ceil(x1)), src.width);
            double s = 0, t = 0, sum[3] = {0, 0, 0};
            for (int y = rowFirst; y < rowEnd; ++y) {
                const double oy = std::min(double(y + 1), y1) - std::max(double(y), y0);
                if (oy <= 0) continue;
                for (int x = colFirst; x < colEnd; ++x) {
                    const double ox = std::min(double(x + 1), x1) - std::max(double(x), x0);
                    if (ox <= 0) continue;
                    const uint32_t p = src.pixels[size_t(y) * src.width + x];
                    // The plain area later sets opacity, and the area times opacity sets colour.
                    // Opaque red beside fully transparent blue in equal parts gives pure red at
                    // alpha 128 (127.5 rounded).
                    const double a = ox * oy, w = a * channel(p, 3) / 255.0;
                    s += a;
                    t += w;
                    for (int c = 0; c < 3; ++c) sum[c] += channel(p, c) * w;
                }
            }
            // With only transparent pixels covered, t is 0 and there is no colour to divide out,
            // so the pixel stays 0.
            if (s > 0 && t > 0)
                out.pixels[size_t(i) * outW + j] = roundByte(sum[0] / t) | roundByte(sum[1] / t) << 8 |
                                                   roundByte(sum[2] / t) << 16 | roundByte(255.0 * t / s) << 24;
        }
    }
    return out;
}

}  // namespace

// The window may start at a negative position or run past the source. With x = -2 and w = 5,
// output columns 0 and 1 stay 0 and column 2 reads source column 0.
Image cropImage(const Image& src, int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return {};
    Image out = blank(w, h);
    for (int j = 0; j < h; ++j) {
        const int sy = y + j;
        if (sy < 0 || sy >= src.height) continue;
        for (int i = 0; i < w; ++i) {
            const int sx = x + i;
            if (sx >= 0 && sx < src.width) out.pixels[size_t(j) * w + i] = src.pixels[size_t(sy) * src.width + sx];
        }
    }
    return out;
}

// Scales and rotates the four corners about the source's centre and takes their bounding box.
// Offsets change both the size and the centre, so room is added or trimmed at the left and top. A
// 100 x 50 source turned by 90 degrees has a 50 x 100 frame; offsetX 10 makes it 60 wide with the
// centre at 35.
void xformFrame(int w, int h, const ImageXform& xf, int& outW, int& outH, float& centerX, float& centerY) {
    const float sx = xf.flipH ? -xf.scaleX : xf.scaleX, sy = xf.flipV ? -xf.scaleY : xf.scaleY;
    const float rad = xf.angle * kPi / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    float minX = 1e30f, maxX = -1e30f, minY = 1e30f, maxY = -1e30f;
    for (int k = 0; k < 4; ++k) {
        const float x = (k == 1 || k == 2 ? w / 2.0f : -w / 2.0f) * sx, y = (k >= 2 ? h / 2.0f : -h / 2.0f) * sy;
        const float rx = x * cs - y * sn, ry = x * sn + y * cs;
        minX = std::min(minX, rx);
        maxX = std::max(maxX, rx);
        minY = std::min(minY, ry);
        maxY = std::max(maxY, ry);
    }
    // The small slack absorbs float error from the rotation: a width of 50.00001 would otherwise
    // round up to 51 and add an empty column.
    const int frameW = std::max(int(std::ceil(maxX - minX - 0.001f)), 1);
    const int frameH = std::max(int(std::ceil(maxY - minY - 0.001f)), 1);
    outW = std::clamp(frameW + xf.offsetX, 1, kMaxOutput);
    outH = std::clamp(frameH + xf.offsetY, 1, kMaxOutput);
    // Uses the frame before clamping, so when the size limit cuts the output, the loss falls on
    // the right and bottom and the content doesn't shift.
    centerX = frameW / 2.0f + xf.offsetX;
    centerY = frameH / 2.0f + xf.offsetY;
}

void xformCorners(int w, int h, const ImageXform& xf, float xs[4], float ys[4]) {
    int outW = 0, outH = 0;
    float cx = 0, cy = 0;
    xformFrame(w, h, xf, outW, outH, cx, cy);
    const float sx = xf.flipH ? -xf.scaleX : xf.scaleX, sy = xf.flipV ? -xf.scaleY : xf.scaleY;
    const float rad = xf.angle * kPi / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    const float lx[4] = {-w / 2.0f, w / 2.0f, w / 2.0f, -w / 2.0f}, ly[4] = {-h / 2.0f, -h / 2.0f, h / 2.0f, h / 2.0f};
    for (int k = 0; k < 4; ++k) {
        // A flip is a negative scale. A 100 x 50 source with only flipH set has its own top-left
        // corner at x = 50 + 50 = 100, the right edge.
        const float X = lx[k] * sx, Y = ly[k] * sy;
        xs[k] = cx + X * cs - Y * sn;
        ys[k] = cy + X * sn + Y * cs;
    }
}

Image transformImage(const Image& src, const ImageXform& xf) {
    if (isEmpty(src) || isIdentity(xf)) return src;
    int outW = 0, outH = 0;
    float cx = 0, cy = 0;
    xformFrame(src.width, src.height, xf, outW, outH, cx, cy);
    Image out = blank(outW, outH);
    float ix = std::fabs(xf.scaleX) < 0.0001f ? 10000.0f : 1.0f / xf.scaleX;
    float iy = std::fabs(xf.scaleY) < 0.0001f ? 10000.0f : 1.0f / xf.scaleY;
    if (xf.flipH) ix = -ix;
    if (xf.flipV) iy = -iy;
    const float rad = xf.angle * kPi / 180.0f, cs = std::cos(rad), sn = std::sin(rad);
    const float halfW = src.width / 2.0f, halfH = src.height / 2.0f;
    // The source pixel under an output point, or null outside the source.
    auto sample = [&](float px, float py) -> const uint32_t* {
        const float dx = px - cx, dy = py - cy;
        // Undoes the forward steps in reverse order: first the rotation, by its transpose, then
        // the scale and flip, then the shift back to the source's top-left origin.
        const float sxp = (cs * dx + sn * dy) * ix + halfW, syp = (cs * dy - sn * dx) * iy + halfH;
        const float fx = std::floor(sxp), fy = std::floor(syp);
        // Tested on floats before the conversion to size_t, which is undefined for negative
        // values. The negated form also turns NaN into a miss.
        if (!(fx >= 0 && fx < float(src.width) && fy >= 0 && fy < float(src.height))) return nullptr;
        return &src.pixels[size_t(fy) * src.width + size_t(fx)];
    };
    for (int y = 0; y < outH; ++y) {
        for (int x = 0; x < outW; ++x) {
            uint32_t& dst = out.pixels[size_t(y) * outW + x];
            if (!xf.smooth) {
                // Samples at the pixel's centre and copies the source value whole, so this mode
                // creates no new colours.
                if (const uint32_t* p = sample(x + 0.5f, y + 0.5f)) dst = *p;
                continue;
            }
            double weight = 0, sum[3] = {0, 0, 0};
            for (int k = 0; k < 4; ++k) {
                for (int m = 0; m < 4; ++m) {
                    // The sixteen points sit at 0.125, 0.375, 0.625 and 0.875 along each axis.
                    const uint32_t* p = sample(x + (m + 0.5f) / 4.0f, y + (k + 0.5f) / 4.0f);
                    if (!p) continue;
                    const double w = channel(*p, 3) / 255.0;
                    weight += w;
                    for (int c = 0; c < 3; ++c) sum[c] += channel(*p, c) * w;
                }
            }
            // Opacity is divided by all sixteen samples, misses included, which softens the edges:
            // eight opaque hits give alpha 128.
            if (weight > 0)
                dst = roundByte(sum[0] / weight) | roundByte(sum[1] / weight) << 8 | roundByte(sum[2] / weight) << 16 |
                      roundByte(weight / 16.0 * 255.0) << 24;
        }
    }
    return out;
}

Image resizeArea(const Image& src, int w, int h) {
    if (isEmpty(src) || w <= 0 || h <= 0) return {};
    if (w == src.width && h == src.height) return src;
    return boxResample(src, 0, 0, float(src.width) / float(w), float(src.height) / float(h), w, h);
}

Image downscale(const Image& src, float factor, int offsetX, int offsetY) {
    // Keeps at least one source pixel past the offset. Sides below 2 are handled apart because the
    // clamp's upper bound would drop below its lower one for an empty image.
    offsetX = src.width < 2 ? 0 : std::clamp(offsetX, 0, src.width - 1);
    offsetY = src.height < 2 ? 0 : std::clamp(offsetY, 0, src.height - 1);
    const float given = factor;
    factor = std::max(factor, 1.0f);
    // Counts whole art pixels only: 34 remaining columns at factor 4 give 8, and the last two are
    // dropped. The slack rescues quotients just under a whole number. A factor larger than what
    // remains gives 0 and so an empty image.
    const int outW = int(std::floor((src.width - offsetX) / factor + 0.0001f));
    const int outH = int(std::floor((src.height - offsetY) / factor + 0.0001f));
    if (offsetX == 0 && offsetY == 0 && given <= 1.0f) return src;
    return boxResample(src, float(offsetX), float(offsetY), factor, factor, outW, outH);
}

PixelGrid detectPixelGrid(const Image& src) {
    PixelGrid grid;
    if (isEmpty(src)) return grid;
    const int w = src.width, h = src.height;
    std::vector<int> colEdges, rowEdges;
    for (int x = 1; x < w; ++x) {
        // One differing row is enough, so each column is recorded once.
        for (int y = 0; y < h; ++y) {
            if (src.pixels[size_t(y) * w + x] != src.pixels[size_t(y) * w + x - 1]) {
                colEdges.push_back(x);
                break;
            }
        }
    }
    for (int y = 1; y < h; ++y) {
        const uint32_t* row = &src.pixels[size_t(y) * w];
        if (!std::equal(row, row + w, row - w)) rowEdges.push_back(y);
    }
    // All edges share one remainder modulo s; -1 when they do not, s itself when there are none.
    auto remainder = [](const std::vector<int>& edges, int s) {
        // Returning s keeps "no edges" apart from the failure value -1; the caller then turns it
        // into offset 0.
        if (edges.empty()) return s;
        const int r = edges[0] % s;
        for (int e : edges)
            if (e % s != r) return -1;
        return r;
    };
    if (colEdges.empty() && rowEdges.empty()) return grid;  // one colour: nothing to read
    // Every colour edge lies on the grid, and the scale leaves at least 2 art pixels a side: with
    // few edges many scales fit, and the largest alone could leave one huge art pixel. Scaled-up
    // art has its sides on the grid too (no offset, the scale dividing both sides), so such a grid
    // comes first; an offset grid is for art cut out of a larger picture.
    for (const bool sidesOnGrid : {true, false}) {
        // Counts down, so the first scale that passes is the largest. Column edges at 3, 7 and 11
        // in a 15 x 15 picture without row edges fail the first pass; the second finds scale 4
        // with offsetX 3.
        for (int s = std::min(std::max(w, h), 32); s >= 2; --s) {
            const int rx = remainder(colEdges, s), ry = remainder(rowEdges, s);
            if (rx < 0 || ry < 0) continue;
            const int ox = colEdges.empty() ? 0 : rx, oy = rowEdges.empty() ? 0 : ry;
            if (sidesOnGrid && (ox || oy || w % s || h % s)) continue;
            if ((w - ox) / s < 2 || (h - oy) / s < 2) continue;
            grid.scale = s;
            grid.offsetX = ox;
            grid.offsetY = oy;
            return grid;
        }
    }
    return grid;
}

}  // namespace nes
