#include "nes/image.h"

#include <png.h>

#include <cstring>

#include "nes/fileio.h"

namespace nes {

namespace {

std::string unreadable(const char* reason) { return std::string("Could not read the image (") + reason + ")."; }

uint32_t bigEndian32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// libpng allocates an ancillary chunk's whole declared length before reading it, and for a chunk
// over its own limit it only warns, so a few bytes claiming a 1.5 GiB text chunk cost 1.5 GiB.
// The whole file is in memory: every chunk up to IEND must fit in what is there.
bool chunksFit(const unsigned char* data, size_t size) {
    size_t at = 8;
    while (size - at >= 8) {
        const uint32_t length = bigEndian32(data + at);
        if (length > size - at - 8 || size - at - 8 - length < 4) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
        at += 12 + size_t(length);
    }
    return true;
}

}  // namespace

bool decodePng(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels) {
    if (!data || size == 0 || size > kImageMaxBytes) {
        error = "The image is empty or too large.";
        return false;
    }
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = unreadable("not a PNG picture");
        return false;
    }
    if (!chunksFit(data, size)) {
        error = unreadable("a chunk runs past the end of the file");
        return false;
    }
    // The simplified reader keeps libpng's longjmp error handling inside libpng and reads only
    // the chunks before the pixel data here, so the size is known before anything large exists.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = unreadable(image.message);
        png_image_free(&image);
        return false;
    }
    const uint64_t count = uint64_t(image.width) * image.height;
    if (image.width > unsigned(kImageMaxSide) || image.height > unsigned(kImageMaxSide) || count > maxPixels) {
        png_image_free(&image);
        error = count > maxPixels && maxPixels < kImageMaxPixels
                    ? "The image is too large (" + std::to_string(maxPixels) + " pixels at most)."
                    : "The image is too large (8192 x 8192 at most).";
        return false;
    }
    // Without this libpng treats 16-bit samples as linear light and brightens them on the way to
    // 8 bits; editors write them as sRGB.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> pixels(count);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = unreadable(image.message);
        png_image_free(&image);
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels = std::move(pixels);
    return true;
}

bool loadImageFile(const std::string& path, Image& out, std::string& error, uint64_t maxPixels) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) {
        error = "Could not open " + path;
        return false;
    }
    return decodePng(bytes.data(), bytes.size(), out, error, maxPixels);
}

}  // namespace nes
