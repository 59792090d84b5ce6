// Pictures decoded from outside files, as packed 8-bit RGBA: PNG with libpng, JPEG with
// libjpeg-turbo and GIF with giflib, each a decoder fuzzed upstream. Every byte handed in may be
// hostile, so the format is checked first and each decoder's own header call gives the size,
// which is checked before any pixel memory is allocated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

// An RGBA picture; empty when width or height is not positive. Pixels run row by row from the
// top, each packing red in bits 0-7, green 8-15, blue 16-23 and alpha 24-31, so the bytes in
// memory read R, G, B, A.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;
};

// Neither side may exceed this; a full-size picture is 256 MiB of pixels.
constexpr int kImageMaxSide = 8192;
constexpr uint64_t kImageMaxPixels = uint64_t(kImageMaxSide) * kImageMaxSide;
// Larger inputs are refused before decoding.
constexpr size_t kImageMaxBytes = size_t(1) << 30;

// Decodes a complete PNG file held in memory (any bit depth, colour type, palette with
// transparency, interlacing) into 8-bit RGBA. 16-bit files without gamma information are taken
// as sRGB, as other programs do. Pictures with more than maxPixels pixels, or a side above
// kImageMaxSide, are refused. On failure out is untouched and error says why: "The image is
// empty or too large.", "The image is too large (8192 x 8192 at most).", "The image is too large
// (N pixels at most)." or "Could not read the image (" reason ")."
bool decodePng(const unsigned char* data, size_t size, Image& out, std::string& error,
               uint64_t maxPixels = kImageMaxPixels);

// Decodes a complete PNG, JPEG or GIF (its first frame) held in memory into 8-bit RGBA, the
// format told by the first bytes, with the limits and messages of decodePng; other bytes give
// "Could not read the image (not a PNG, JPEG or GIF picture).".
bool decodeImage(const unsigned char* data, size_t size, Image& out, std::string& error,
                 uint64_t maxPixels = kImageMaxPixels);

// Whether this build reads GIF pictures (giflib found when it was configured).
bool gifSupported();

// Reads the whole file at the UTF-8 path with readFile and decodes it with decodeImage, whatever
// its extension. When the file cannot be read the error is "Could not open " and the path.
bool loadImageFile(const std::string& path, Image& out, std::string& error, uint64_t maxPixels = kImageMaxPixels);

}  // namespace nes
