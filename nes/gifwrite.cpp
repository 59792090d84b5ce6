// GIF89a encoder with its own LZW coder; no image library involved.
#include "nes/gifwrite.h"

#include <unordered_map>

namespace nes {

// Low byte first, as GIF stores its 16-bit fields: 320 becomes 40 01 in hexadecimal. Higher bits
// are lost, so the caller keeps the value in range.
void u16(std::vector<uint8_t>& out, int value) {
    out.push_back(static_cast<uint8_t>(value & 0xFF));
    out.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

void BitWriter::pushByte(uint8_t b) {
    block[blockLen++] = b;
    // Sub-blocks hold at most 255 bytes, each preceded by its length.
    if (blockLen == 255) flushBlock();
}

// Codes are packed from the lowest bit up, each above the bits still waiting: 4 and then 5 at
// width 3 give 44 in six bits, with no byte out yet. At most 7 bits remain after a call.
void BitWriter::put(unsigned code, int width) {
    acc |= static_cast<uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
        pushByte(static_cast<uint8_t>(acc & 0xFF));
        acc >>= 8;
        bits -= 8;
    }
}

// Must follow the last code, or its remaining bits and the open sub-block are lost. The unused
// high bits of the last byte are zero.
void BitWriter::finish() {
    if (bits > 0) pushByte(static_cast<uint8_t>(acc & 0xFF));
    acc = 0;
    bits = 0;
    flushBlock();
}

void BitWriter::flushBlock() {
    // A sub-block of length 0 would mark the end of the image data, so an empty one is not
    // written.
    if (blockLen == 0) return;
    out.push_back(static_cast<uint8_t>(blockLen));
    out.insert(out.end(), block, block + blockLen);
    blockLen = 0;
}

namespace {

// Codes one frame. A single pixel's code is its own value, so dict holds just the longer runs,
// keyed by the code of the run before and the next pixel. The caller lends dict so that its
// storage is reused between frames.
void lzwFrame(std::vector<uint8_t>& out, const std::vector<uint8_t>& pixels, int minCodeSize,
              std::unordered_map<uint32_t, unsigned>& dict) {
    const unsigned clear = 1u << minCodeSize;
    const unsigned end = clear + 1;
    // The two codes after the pixel values are reserved: with minCodeSize 2, clear is 4, end is 5
    // and the first run gets 6, at a width of 3 bits.
    unsigned next = clear + 2;
    int width = minCodeSize + 1;
    dict.clear();
    BitWriter bw(out);
    bw.put(clear, width);
    if (pixels.empty()) {
        bw.put(end, width);
        bw.finish();
        return;
    }
    unsigned prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        const unsigned p = pixels[i];
        const uint32_t key = static_cast<uint32_t>(prefix) << 8 | p;
        auto it = dict.find(key);
        if (it != dict.end()) {
            prefix = it->second;
            continue;
        }
        bw.put(prefix, width);
        // The clear code still goes out at the old width; the width and the table are reset after
        // it, as the decoder does on reading it.
        if (next > 4095) {
            // Codes are at most 12 bits: once the table is full, start it over.
            bw.put(clear, width);
            dict.clear();
            width = minCodeSize + 1;
            next = clear + 2;
        } else {
            dict.emplace(key, next);
            // The test comes before the increment because the decoder is one entry behind: at
            // width 3, adding code 8 makes the following code 4 bits wide.
            if (next >= (1u << width) && width < 12) ++width;
            ++next;
        }
        prefix = p;
    }
    bw.put(prefix, width);
    bw.put(end, width);
    bw.finish();
}

}  // namespace

std::vector<uint8_t> encodeGif(int width, int height, const std::vector<uint32_t>& palette, int transparent,
                               const std::vector<GifFrame>& frames) {
    // The colour table size must be a power of two: 5 colours need 3 bits, giving 8 entries with
    // the spare ones black. It stops at 8 bits, or 256 entries.
    int bits = 1;
    while ((size_t(1) << bits) < palette.size() && bits < 8) ++bits;
    const int tableSize = 1 << bits;

    std::vector<uint8_t> out;
    const char* magic = "GIF89a";
    out.insert(out.end(), magic, magic + 6);
    u16(out, width);
    u16(out, height);
    // Flags a global colour table and stores bits - 1 twice, as colour resolution and as table
    // size; 3 bits give 0xA2.
    out.push_back(static_cast<uint8_t>(0x80 + (bits - 1) * 16 + (bits - 1)));
    out.push_back(0);  // background colour index
    out.push_back(0);  // pixel aspect ratio
    for (int i = 0; i < tableSize; ++i) {
        const uint32_t c = i < static_cast<int>(palette.size()) ? palette[i] : 0;
        // GIF wants red, green, blue, so the lowest byte of a palette entry is red.
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
        out.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
    }
    const char* loop = "NETSCAPE2.0";
    // The looping extension: an 11-byte name, then a 3-byte sub-block with the repeat count,
    // closed by a zero length.
    out.push_back(0x21);
    out.push_back(0xFF);
    out.push_back(11);
    out.insert(out.end(), loop, loop + 11);
    out.push_back(3);
    out.push_back(1);
    u16(out, 0);  // loop for ever
    out.push_back(0);

    // LZW needs a minimum code size of at least 2, even for a two-colour table.
    const int minCodeSize = bits > 2 ? bits : 2;
    std::unordered_map<uint32_t, unsigned> dict;
    dict.reserve(4096);
    for (const GifFrame& f : frames) {
        out.push_back(0x21);
        out.push_back(0xF9);
        out.push_back(4);
        // Disposal 2 (restore to background) so transparent pixels never show the last frame.
        out.push_back(static_cast<uint8_t>(0x08 | (transparent >= 0 ? 0x01 : 0x00)));
        // The unit is a hundredth of a second. Delays below 2 are raised to 2, and the upper bound
        // is what u16 can hold.
        int delay = f.delay < 2 ? 2 : (f.delay > 65535 ? 65535 : f.delay);
        u16(out, delay);
        out.push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
        out.push_back(0);

        out.push_back(0x2C);
        // Each frame covers the whole picture from the top left corner and uses the global colour
        // table.
        u16(out, 0);
        u16(out, 0);
        u16(out, width);
        u16(out, height);
        out.push_back(0);

        out.push_back(static_cast<uint8_t>(minCodeSize));
        lzwFrame(out, f.pixels, minCodeSize, dict);
        out.push_back(0);
    }
    out.push_back(0x3B);
    return out;
}

// Gives all frames one shared palette, filled in the order colours first appear. On failure error
// is set and out is left as it was.
bool rgbaFramesToGif(int width, int height, const std::vector<std::vector<uint32_t>>& frames,
                     const std::vector<int>& delays, std::vector<uint8_t>& out, std::string& error) {
    // The screen descriptor holds 16-bit sizes; a larger picture would describe itself wrongly.
    if (width < 0 || height < 0 || width > 65535 || height > 65535) {
        error = "A GIF can be at most 65535 pixels wide and high.";
        return false;
    }
    // Widened before multiplying, since 65535 by 65535 does not fit an int.
    const size_t count = width > 0 && height > 0 ? static_cast<size_t>(width) * static_cast<size_t>(height) : 0;
    // Index 0 is kept for transparent pixels, which leaves 255 for colours.
    std::vector<uint32_t> palette{0};
    std::unordered_map<uint32_t, uint8_t> index;
    std::vector<GifFrame> gifFrames(frames.size());
    for (size_t f = 0; f < frames.size(); ++f) {
        GifFrame& g = gifFrames[f];
        g.delay = f < delays.size() ? delays[f] : 10;
        // Starts out transparent, so a frame with too few pixels is filled up that way; surplus
        // pixels are ignored.
        g.pixels.assign(count, 0);
        const std::vector<uint32_t>& rgba = frames[f];
        const size_t have = rgba.size() < count ? rgba.size() : count;
        for (size_t i = 0; i < have; ++i) {
            const uint32_t px = rgba[i];
            // GIF has no partial transparency: alpha below 0x80 stays index 0, anything else
            // becomes fully opaque.
            if ((px >> 24) < 0x80) continue;
            const uint32_t colour = px & 0xFFFFFF;
            auto it = index.find(colour);
            if (it != index.end()) {
                g.pixels[i] = it->second;
                continue;
            }
            // Tested before the size is narrowed to a byte, so a new index is at most 255 and
            // cannot wrap to the transparent one.
            if (palette.size() >= 256) {
                error = "Too many colors for a GIF (more than 255).";
                return false;
            }
            const uint8_t k = static_cast<uint8_t>(palette.size());
            palette.push_back(colour);
            index.emplace(colour, k);
            g.pixels[i] = k;
        }
    }
    out = encodeGif(width, height, palette, 0, gifFrames);
    return true;
}

}  // namespace nes
