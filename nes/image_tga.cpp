// TGA pictures through a private copy of stb_image built for TGA alone. The system library's
// stb_image has every format turned on, and several of its other decoders fail on hostile files;
// its TGA reader only reads through bounds-checked calls. STB_IMAGE_STATIC keeps this copy's
// functions inside this file, so it never meets the system library at link time.
#include "nes/image.h"

#include <climits>
#include <cstring>
#include <vector>

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_TGA
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 8192
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#endif
#include <stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace nes {

namespace {

unsigned le16(const unsigned char* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }

// stb_image reads zeros past the end of its input, so a header claiming a large picture over a
// few bytes would still cost the whole picture: the pixel data must all be there. Run-length
// packets (a count byte, then one pixel repeated or that many pixels given one by one) are walked
// to the last pixel, since a few bytes of packets claiming literal pixels can stand for as large
// a picture as whole runs.
bool longEnough(const unsigned char* data, size_t size) {
    const uint64_t idLength = data[0], indexed = data[1], type = data[2];
    const uint64_t paletteSkip = le16(data + 3), paletteLength = le16(data + 5), paletteBits = data[7];
    const uint64_t pixels = uint64_t(le16(data + 12)) * le16(data + 14), pixelBytes = (data[16] + 7u) / 8;
    uint64_t at = 18 + idLength;
    // stb_image skips the palette's first-entry field as bytes before the palette.
    if (indexed) at += paletteSkip + paletteLength * ((paletteBits + 7) / 8);
    if (type < 8) return size >= at && size - at >= pixels * pixelBytes;
    for (uint64_t covered = 0; covered < pixels;) {
        if (at >= size) return false;
        const unsigned head = data[at++];
        const uint64_t count = (head & 0x7F) + 1, bytes = head & 0x80 ? pixelBytes : count * pixelBytes;
        if (size - at < bytes) return false;
        at += bytes;
        covered += count;
    }
    return true;
}

// The picture's size from its header; false when stb_image takes it for no TGA.
bool tgaSize(const unsigned char* data, size_t size, int& w, int& h) {
    int comp = 0;
    return data && size >= 18 && size <= size_t(INT_MAX) && stbi_info_from_memory(data, int(size), &w, &h, &comp);
}

}  // namespace

bool looksLikeTga(const unsigned char* data, size_t size) {
    int w = 0, h = 0;
    return tgaSize(data, size, w, h);
}

bool decodeTga(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels) {
    int w = 0, h = 0, comp = 0;
    if (!tgaSize(data, size, w, h)) {
        error = unreadableImage("not a TGA picture");
        return false;
    }
    if (!imageSizeAllowed(uint64_t(w), uint64_t(h), maxPixels, error)) return false;
    if (!longEnough(data, size)) {
        error = unreadableImage("the file is shorter than its picture");
        return false;
    }
    int dw = 0, dh = 0;
    unsigned char* rgba = stbi_load_from_memory(data, int(size), &dw, &dh, &comp, 4);
    if (!rgba || dw != w || dh != h) {
        const char* reason = stbi_failure_reason();
        error = unreadableImage(reason && *reason ? reason : "damaged TGA data");
        stbi_image_free(rgba);
        return false;
    }
    std::vector<uint32_t> pixels(size_t(w) * size_t(h));
    std::memcpy(pixels.data(), rgba, pixels.size() * 4);
    stbi_image_free(rgba);
    out.width = w;
    out.height = h;
    out.pixels = std::move(pixels);
    return true;
}

}  // namespace nes
