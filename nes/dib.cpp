#include "nes/dib.h"

#include <algorithm>
#include <vector>

namespace nes {

namespace {

uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One channel of a masked pixel: its bits moved down to bit 0 and stretched to 0..255. The
// product needs 64 bits for a mask of all 32 bits; a mask with gaps still never gives a value
// above its largest.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t largest = 0;

    explicit Channel(uint32_t m) : mask(m) {
        if (!mask) return;
        while (!(mask >> shift & 1)) ++shift;
        largest = mask >> shift;
    }
    uint32_t operator()(uint32_t pixel) const { return uint32_t(uint64_t((pixel & mask) >> shift) * 255 / largest); }
};

}  // namespace

bool decodeDib(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels,
               size_t pixelsAt) {
    if (!data || size < 40) {
        error = unreadableImage("the bitmap header is cut short");
        return false;
    }
    const uint32_t header = le32(data);
    if (header < 40 || header > size) {
        error = unreadableImage(header < 40 ? "an unknown bitmap header" : "the bitmap header is cut short");
        return false;
    }
    const int64_t width = int32_t(le32(data + 4)), storedHeight = int32_t(le32(data + 8));
    if (width <= 0 || storedHeight == 0) {
        error = unreadableImage("the bitmap has no size");
        return false;
    }
    const uint64_t height = uint64_t(storedHeight < 0 ? -storedHeight : storedHeight);
    if (!imageSizeAllowed(uint64_t(width), height, maxPixels, error)) return false;
    const unsigned bits = unsigned(data[14]) | unsigned(data[15]) << 8;
    const uint32_t compression = le32(data + 16), coloursUsed = le32(data + 32);

    uint64_t at = header;  // where the colour table or the pixels start
    bool masked = false;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    if (compression == 3) {
        if (size < 52) {
            error = unreadableImage("the bitmap masks are cut short");
            return false;
        }
        for (int c = 0; c < 3; ++c) masks[c] = le32(data + 40 + 4 * c);
        if (header >= 56) masks[3] = le32(data + 52);
        if (header == 40) at = 52;
        masked = bits == 32;
    } else if (compression == 0) {
        if (bits == 32) {
            masks[0] = 0x00FF0000u, masks[1] = 0x0000FF00u, masks[2] = 0x000000FFu, masks[3] = 0xFF000000u;
            masked = true;
        }
    } else {
        error = unreadableImage("compressed bitmaps are not supported");
        return false;
    }
    if (bits != 8 && bits != 24 && bits != 32) {
        error = unreadableImage((std::to_string(bits) + "-bit bitmaps are not supported").c_str());
        return false;
    }
    if (!masked) masks[3] = 0;

    // An 8-bit bitmap's table may claim more than 256 entries; the rest could never be indexed.
    uint32_t table[256];
    size_t tableSize = 0;
    if (bits == 8) {
        const uint64_t entries = coloursUsed ? coloursUsed : 256;
        if (size - at < entries * 4) {
            error = unreadableImage("the colour table is cut short");
            return false;
        }
        tableSize = size_t(std::min<uint64_t>(entries, 256));
        for (size_t i = 0; i < tableSize; ++i) {
            const unsigned char* e = data + at + 4 * i;
            table[i] = uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16 | 0xFF000000u;
        }
        at += entries * 4;
    }
    if (pixelsAt > at) at = pixelsAt;
    const uint64_t rowSize = (uint64_t(width) * bits + 31) / 32 * 4;
    if (at > size || (size - at) / rowSize < height) {
        error = unreadableImage("the pixel data is cut short");
        return false;
    }

    const Channel channels[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]), Channel(masks[3])};
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    bool anyAlpha = false;
    for (uint64_t y = 0; y < height; ++y) {
        const uint64_t stored = storedHeight < 0 ? y : height - 1 - y;
        const unsigned char* row = data + at + stored * rowSize;
        uint32_t* dst = pixels.data() + y * uint64_t(width);
        for (int64_t x = 0; x < width; ++x) {
            if (bits == 8) {
                dst[x] = row[x] < tableSize ? table[row[x]] : 0xFF000000u;
            } else if (bits == 24) {
                const unsigned char* p = row + 3 * x;
                dst[x] = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | 0xFF000000u;
            } else {
                const uint32_t v = le32(row + 4 * x);
                uint32_t rgba = 0;
                for (int c = 0; c < 3; ++c) rgba |= (masks[c] ? channels[c](v) : 255u) << (8 * c);
                const uint32_t alpha = masks[3] ? channels[3](v) : 255u;
                anyAlpha = anyAlpha || alpha > 0;
                dst[x] = rgba | alpha << 24;
            }
        }
    }
    // Many programs write 32-bit pixels with the fourth byte left 0 and mean them opaque.
    if (masks[3] && !anyAlpha)
        for (uint32_t& p : pixels) p |= 0xFF000000u;
    out.width = int(width);
    out.height = int(height);
    out.pixels = std::move(pixels);
    return true;
}

bool decodeBmp(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels) {
    if (!data || size < 14 || data[0] != 'B' || data[1] != 'M') {
        error = unreadableImage(size >= 2 && data && data[0] == 'B' && data[1] == 'M' ? "the bitmap file header is cut short"
                                                                                   : "not a BMP picture");
        return false;
    }
    const uint32_t pixelsAt = le32(data + 10);
    return decodeDib(data + 14, size - 14, out, error, maxPixels, pixelsAt > 14 ? pixelsAt - 14 : 0);
}

}  // namespace nes
