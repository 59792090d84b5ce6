// Animated GIF writer: GIF89a with one global colour table, the endless looping extension
// and one full-size LZW-coded frame per animation frame, each with its own delay.
// Only builds bytes in memory; the caller writes the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

// One frame for the encoder: palette indices row by row (width x height) and the delay
// in hundredths of a second.
struct GifFrame {
    std::vector<uint8_t> pixels;
    int delay = 10;
};

// Packs variable-width codes, lowest bits first, into the data sub-blocks of one frame.
struct BitWriter {
    std::vector<uint8_t>& out;
    uint8_t block[255] = {};
    int blockLen = 0;
    uint32_t acc = 0;
    int bits = 0;

    explicit BitWriter(std::vector<uint8_t>& o) : out(o) {}
    void put(unsigned code, int width);
    // Pads the last partial byte and writes whatever is buffered as a sub-block.
    void finish();
    void flushBlock();

private:
    void pushByte(uint8_t b);
};

// Appends a 16-bit little-endian value.
void u16(std::vector<uint8_t>& out, int value);

// The whole GIF file for the given palette (entries 0x00BBGGRR) and frames; transparent
// below 0 means none. Cannot fail.
std::vector<uint8_t> encodeGif(int width, int height, const std::vector<uint32_t>& palette, int transparent,
                               const std::vector<GifFrame>& frames);

// Builds one palette over all frames (index 0 transparent, then every distinct opaque colour
// in order of appearance) and encodes them. Pixels are 32-bit RGBA with red in the low byte;
// alpha below 0x80 is transparent. Delays are per frame, 10 for frames past the list's end.
// False with error set when more than 255 opaque colours occur; out is then left as it was.
bool rgbaFramesToGif(int width, int height, const std::vector<std::vector<uint32_t>>& frames,
                     const std::vector<int>& delays, std::vector<uint8_t>& out, std::string& error);

}  // namespace nes
