// Bitmaps in the Windows device-independent layout: the block a BMP file holds after its 14-byte
// file header, and what other programs put on the clipboard as a bitmap. Read: 1-, 4- and 8-bit
// indexed pixels, 8-bit and 4-bit run-length data, 16-bit pixels (five bits a channel, or masks
// such as 5-6-5 and 1-5-5-5), 24-bit and 32-bit pixels, with the 40-byte header and its longer
// versions or the 12-byte OS/2 one. 2-bit and 64-bit pixels and JPEG or PNG data inside are refused:
// no common program writes them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "nes/image.h"

namespace nes {

// Decodes the bitmap block of size bytes into 8-bit RGBA. The pixel rows start right after the
// header (and its masks or colour table); pixelsAt, when not 0 and not before that point, moves
// them further on, as a BMP file's header may. Every size is worked out in 64 bits and every read
// stays inside the block, and run-length data too short to fill the picture it claims is refused
// before anything is allocated. Pixels that run-length data skips stay transparent, up to
// kImageFreePixels of them (more are refused as data too short for its size). On failure out
// is untouched and error reads "The image is too large (8192 x 8192 at most).", "The image is too
// large (N pixels at most)." or "Could not read the image (" reason ")."
bool decodeDib(const unsigned char* data, size_t size, Image& out, std::string& error,
               uint64_t maxPixels = kImageMaxPixels, size_t pixelsAt = 0);

// Decodes a BMP file: the 14-byte file header ("BM", the file size, two reserved words, where the
// pixels start), then the bitmap block as decodeDib reads it.
bool decodeBmp(const unsigned char* data, size_t size, Image& out, std::string& error,
               uint64_t maxPixels = kImageMaxPixels);

}  // namespace nes
