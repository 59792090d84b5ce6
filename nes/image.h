// Pictures decoded from outside files, as packed 8-bit RGBA: PNG with libpng, JPEG with
// libjpeg-turbo and GIF with giflib, each a decoder fuzzed upstream, BMP with our own bitmap
// decoder (nes/dib.h) and TGA with stb_image built for TGA alone. Every byte handed in may be
// hostile, so the format is checked first and each decoder's own header call gives the size,
// which is checked before any pixel memory is allocated. Compressed data can claim far more than
// it holds, so the memory of a picture comes only as its data proves it: a small file that claims
// a large picture and ends early, or leaves it empty, is refused at a cost near its own size.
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
// The pixels a picture may hold beyond what its data gives (a GIF screen around a cropped first
// frame, the rows run-length data skips), 16 MiB of RGBA: a few bytes that claim a large picture
// and give little may not cost more than that.
constexpr uint64_t kImageFreePixels = uint64_t(1) << 22;

// Decodes a complete PNG file held in memory (any bit depth, colour type, palette with
// transparency, interlacing) into 8-bit RGBA. 16-bit files without gamma information are taken
// as sRGB, as other programs do. Pictures with more than maxPixels pixels, or a side above
// kImageMaxSide, are refused. On failure out is untouched and error says why: "The image is
// empty or too large.", "The image is too large (8192 x 8192 at most).", "The image is too large
// (N pixels at most)." or "Could not read the image (" reason ")."
bool decodePng(const unsigned char* data, size_t size, Image& out, std::string& error,
               uint64_t maxPixels = kImageMaxPixels);

// Decodes a complete PNG, BMP, GIF (its first frame), JPEG or TGA file held in memory into 8-bit
// RGBA, the format told by the first bytes (TGA, which has no signature, by a header that makes
// sense), with the limits and messages of decodePng; other bytes give "Could not read the image
// (not a PNG, BMP, GIF, JPEG or TGA picture).".
bool decodeImage(const unsigned char* data, size_t size, Image& out, std::string& error,
                 uint64_t maxPixels = kImageMaxPixels);

// Whether the bytes start like a TGA file stb_image reads, and decoding them (the limits and
// messages of decodePng). Only decodeImage needs them; TGA has its own file for stb_image.
bool looksLikeTga(const unsigned char* data, size_t size);
bool decodeTga(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels);

// For every decoder: the size check made from a header before anything picture-sized exists
// (false with the message when the picture is too large), and "Could not read the image ("
// reason ")."
bool imageSizeAllowed(uint64_t width, uint64_t height, uint64_t maxPixels, std::string& error);
std::string unreadableImage(const char* reason);

// Whether this build reads GIF pictures (giflib found when it was configured).
bool gifSupported();

// Reads the whole file at the UTF-8 path with readFile and decodes it with decodeImage, whatever
// its extension. When the file cannot be read the error is "Could not open " and the path.
bool loadImageFile(const std::string& path, Image& out, std::string& error, uint64_t maxPixels = kImageMaxPixels);

}  // namespace nes
