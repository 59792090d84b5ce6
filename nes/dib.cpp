#include "nes/dib.h"

#include <algorithm>
#include <vector>

namespace nes {

namespace {

uint32_t le16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// One channel of a masked pixel: its bits moved down to bit 0 and stretched to 0..255. A channel
// of up to 8 bits in a row repeats its bits downwards (5 bits abcde give abcdeabc), as ImageMagick,
// libpng and the browsers widen them; wider ones scale. The product needs 64 bits for a mask of all
// 32 bits; a mask with gaps still never gives a value above its largest.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    uint64_t largest = 0;
    int bits = 0;  // 1-8 when the mask is one run of that many bits; 0 otherwise

    explicit Channel(uint32_t m) : mask(m) {
        if (!mask) return;
        while (!(mask >> shift & 1)) ++shift;
        largest = mask >> shift;
        if ((largest & (largest + 1)) == 0 && largest < 256)
            while (largest >> bits) ++bits;
    }
    uint32_t operator()(uint32_t pixel) const {
        const uint32_t v = (pixel & mask) >> shift;
        if (!bits) return uint32_t(uint64_t(v) * 255 / largest);
        uint32_t wide = 0;
        for (int at = 8 - bits; at > -bits; at -= bits) wide |= at >= 0 ? v << at : v >> -at;
        return wide;
    }
};

enum Compression : uint32_t { kPlain = 0, kRle8 = 1, kRle4 = 2, kMasks = 3 };

// Run-length rows (8-bit, or 4-bit with two pixels a byte) from `at` to the end of the block:
// pairs of a count and a value, or a 0 followed by an escape (0 end of row, 1 end of picture, 2 a
// jump right and up, 3..255 that many pixels given one by one, padded to an even byte count).
// Pixels the data skips stay transparent. False when the data ends before the picture does.
// Without `pixels` nothing is written: the walk only counts in `placed` the pixels the data gives
// inside the picture.
bool decodeRle(const unsigned char* data, size_t size, uint64_t at, bool four, uint64_t width, uint64_t height,
               bool topDown, const uint32_t* table, size_t tableSize, uint32_t* pixels, uint64_t& placed) {
    uint64_t x = 0, y = 0;  // y counts stored rows
    placed = 0;
    auto put = [&](unsigned index) {
        if (x < width && y < height) {
            const uint64_t row = topDown ? y : height - 1 - y;
            if (pixels) pixels[row * width + x] = index < tableSize ? table[index] : 0xFF000000u;
            ++placed;
        }
        ++x;
    };
    while (y < height) {
        if (size - at < 2) return false;
        const unsigned count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (unsigned i = 0; i < count && x < width; ++i) put(four ? (i & 1 ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {
            x = 0;
            ++y;
        } else if (value == 1) {
            return true;
        } else if (value == 2) {
            if (size - at < 2) return false;
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {
            const uint64_t bytes = four ? (value + 1) / 2 : value;
            if (size - at < bytes) return false;
            for (unsigned i = 0; i < value && x < width; ++i) {
                const unsigned char b = data[at + (four ? i / 2 : i)];
                put(four ? (i & 1 ? b & 15 : b >> 4) : b);
            }
            at += bytes + (bytes & 1);
            if (at > size) at = size;
        }
    }
    return true;
}

}  // namespace

bool decodeDib(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels,
               size_t pixelsAt) {
    // The OS/2 header of 12 bytes (16-bit sizes, three-byte colour table entries) is what
    // ImageMagick's BMP2 writes; every later header starts with the 40-byte one.
    if (!data || size < 12 || (size < 40 && le32(data) != 12)) {
        error = unreadableImage("the bitmap header is cut short");
        return false;
    }
    const uint32_t header = le32(data);
    const bool core = header == 12;
    if (!core && (header < 40 || header > size)) {
        error = unreadableImage(header < 40 ? "an unknown bitmap header" : "the bitmap header is cut short");
        return false;
    }
    const int64_t width = core ? int64_t(le16(data + 4)) : int64_t(int32_t(le32(data + 4)));
    const int64_t storedHeight = core ? int64_t(le16(data + 6)) : int64_t(int32_t(le32(data + 8)));
    if (width <= 0 || storedHeight == 0) {
        error = unreadableImage("the bitmap has no size");
        return false;
    }
    const uint64_t height = uint64_t(storedHeight < 0 ? -storedHeight : storedHeight);
    if (!imageSizeAllowed(uint64_t(width), height, maxPixels, error)) return false;
    const unsigned bits = core ? le16(data + 10) : le16(data + 14);
    const uint32_t compression = core ? 0 : le32(data + 16), coloursUsed = core ? 0 : le32(data + 32);

    uint64_t at = header;  // where the colour table or the pixels start
    bool masked = false;
    uint32_t masks[4] = {0, 0, 0, 0};  // red, green, blue, alpha
    if (compression == kMasks) {
        if (size < 52) {
            error = unreadableImage("the bitmap masks are cut short");
            return false;
        }
        for (int c = 0; c < 3; ++c) masks[c] = le32(data + 40 + 4 * c);
        if (header >= 56) masks[3] = le32(data + 52);
        if (header == 40) at = 52;
        masked = bits == 16 || bits == 32;
    } else if (compression == kPlain) {
        if (bits == 32) {
            masks[0] = 0x00FF0000u, masks[1] = 0x0000FF00u, masks[2] = 0x000000FFu, masks[3] = 0xFF000000u;
            masked = true;
        } else if (bits == 16) {  // five bits a channel, the top bit unused
            masks[0] = 0x7C00u, masks[1] = 0x03E0u, masks[2] = 0x001Fu;
            masked = true;
        }
    } else if (compression != kRle8 && compression != kRle4) {
        error = unreadableImage("compressed bitmaps are not supported");
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        error = unreadableImage((std::to_string(bits) + "-bit bitmaps are not supported").c_str());
        return false;
    }
    if ((compression == kRle8 && bits != 8) || (compression == kRle4 && bits != 4)) {
        error = unreadableImage("the run-length compression does not fit the bitmap's depth");
        return false;
    }
    if (!masked) masks[3] = 0;

    // An indexed bitmap's table may claim more entries than its pixels can index; the rest are
    // skipped. An OS/2 table has no count of its own: as many as the depth allows, or as many as fit
    // before the pixels when the file says where those start.
    uint32_t table[256];
    size_t tableSize = 0;
    if (bits <= 8) {
        const uint64_t entrySize = core ? 3 : 4;
        uint64_t entries = coloursUsed ? coloursUsed : uint64_t(1) << bits;
        if (core && pixelsAt > at) entries = std::min(entries, (pixelsAt - at) / entrySize);
        if (size - at < entries * entrySize) {
            error = unreadableImage("the colour table is cut short");
            return false;
        }
        tableSize = size_t(std::min<uint64_t>(entries, 256));
        for (size_t i = 0; i < tableSize; ++i) {
            const unsigned char* e = data + at + entrySize * i;
            table[i] = uint32_t(e[2]) | uint32_t(e[1]) << 8 | uint32_t(e[0]) << 16 | 0xFF000000u;
        }
        at += entries * entrySize;
    }
    if (pixelsAt > at) at = pixelsAt;
    const bool rle = compression == kRle8 || compression == kRle4;
    const uint64_t rowSize = (uint64_t(width) * bits + 31) / 32 * 4;
    // A run of two bytes gives at most 255 pixels, so run-length data that short cannot fill the
    // picture it claims; this also holds memory to the file's size.
    if (at > size || (rle ? (size - at) / 2 * 255 / uint64_t(width) < height : (size - at) / rowSize < height)) {
        error = unreadableImage("the pixel data is cut short");
        return false;
    }

    if (rle) {
        // Escapes skip rows and end the picture for a few bytes, so the data's length proves
        // little: the data is walked first, and what it leaves transparent may not cost more
        // than a picture any file may give.
        uint64_t placed = 0;
        if (!decodeRle(data, size, at, compression == kRle4, uint64_t(width), height, storedHeight < 0, table, tableSize,
                       nullptr, placed)) {
            error = unreadableImage("the pixel data is cut short");
            return false;
        }
        const uint64_t area = uint64_t(width) * height;
        if (placed < area && area - placed > kImageFreePixels) {
            error = unreadableImage("the picture data is too short for its size");
            return false;
        }
        std::vector<uint32_t> pixels(size_t(width) * size_t(height));
        decodeRle(data, size, at, compression == kRle4, uint64_t(width), height, storedHeight < 0, table, tableSize,
                  pixels.data(), placed);
        out.width = int(width);
        out.height = int(height);
        out.pixels = std::move(pixels);
        return true;
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    const Channel channels[4] = {Channel(masks[0]), Channel(masks[1]), Channel(masks[2]), Channel(masks[3])};
    const unsigned indexMask = (1u << std::min(bits, 8u)) - 1;
    bool anyAlpha = false;
    for (uint64_t y = 0; y < height; ++y) {
        const uint64_t stored = storedHeight < 0 ? y : height - 1 - y;
        const unsigned char* row = data + at + stored * rowSize;
        uint32_t* dst = pixels.data() + y * uint64_t(width);
        for (int64_t x = 0; x < width; ++x) {
            if (bits <= 8) {
                const uint64_t bit = uint64_t(x) * bits;
                const unsigned index = row[bit / 8] >> (8 - bits - bit % 8) & indexMask;
                dst[x] = index < tableSize ? table[index] : 0xFF000000u;
            } else if (bits == 24) {
                const unsigned char* p = row + 3 * x;
                dst[x] = uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | 0xFF000000u;
            } else {
                const uint32_t v = bits == 16 ? le16(row + 2 * x) : le32(row + 4 * x);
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
