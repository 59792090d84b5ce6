// The GIF writer: exact bytes where they are fixed, and every frame, pixel and delay read back
// with stb_image.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <random>

#include "nes/gifwrite.h"

namespace {

using Frames = std::vector<std::vector<uint32_t>>;

struct Decoded {
    int w = 0, h = 0, frames = 0;
    std::vector<uint32_t> pixels;  // all frames, RGBA with red in the low byte
    std::vector<int> delaysMs;
};

bool decode(const std::vector<uint8_t>& gif, Decoded& d) {
    int* delays = nullptr;
    int comp = 0;
    unsigned char* px = stbi_load_gif_from_memory(gif.data(), static_cast<int>(gif.size()), &delays, &d.w, &d.h,
                                                  &d.frames, &comp, 4);
    if (!px) return false;
    const size_t n = static_cast<size_t>(d.w) * d.h * d.frames;
    d.pixels.resize(n);
    for (size_t i = 0; i < n; ++i)
        d.pixels[i] = px[i * 4] | px[i * 4 + 1] << 8 | px[i * 4 + 2] << 16 | static_cast<uint32_t>(px[i * 4 + 3]) << 24;
    d.delaysMs.assign(delays, delays + d.frames);
    stbi_image_free(px);
    stbi_image_free(delays);
    return true;
}

// What a reader should show: opaque colours as they are, everything else fully transparent.
uint32_t expected(uint32_t px) { return (px >> 24) >= 0x80 ? (px | 0xFF000000u) : 0; }

uint32_t pixelOf(const Decoded& d, int frame, size_t i) {
    const uint32_t v = d.pixels[static_cast<size_t>(frame) * d.w * d.h + i];
    return (v >> 24) == 0 ? 0 : v;  // the colour under a transparent pixel does not matter
}

// Walks the block structure and returns the flags byte of every graphic control extension;
// empty when the structure is broken.
std::vector<int> controlFlags(const std::vector<uint8_t>& gif) {
    std::vector<int> flags;
    if (gif.size() < 13) return {};
    size_t pos = 13;
    if (gif[10] & 0x80) pos += 3u << ((gif[10] & 7) + 1);
    auto skipSubBlocks = [&]() {
        while (pos < gif.size() && gif[pos] != 0) pos += 1 + gif[pos];
        ++pos;
    };
    while (pos < gif.size()) {
        const uint8_t b = gif[pos++];
        if (b == 0x3B) return pos == gif.size() ? flags : std::vector<int>{};
        if (b == 0x21) {
            if (pos + 2 >= gif.size()) return {};
            if (gif[pos] == 0xF9) flags.push_back(gif[pos + 2]);
            ++pos;
            skipSubBlocks();
        } else if (b == 0x2C) {
            pos += 9 + 1;  // descriptor, then the LZW minimum code size
            skipSubBlocks();
        } else {
            return {};
        }
    }
    return {};
}

TEST(Gif, SingleTransparentPixelExactBytes) {
    std::vector<uint8_t> gif;
    std::string err;
    ASSERT_TRUE(nes::rgbaFramesToGif(1, 1, Frames{{0x00000000}}, {10}, gif, err));
    const std::vector<uint8_t> want = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen: 1x1, 2-entry table
        0, 0, 0, 0, 0, 0,                                      // table
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
        0x21, 0xF9, 4, 0x09, 10, 0, 0, 0,                     // disposal 2, transparent 0
        0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                      // image descriptor
        2, 2, 0x44, 0x01, 0,                                   // min code size 2; clear, 0, end
        0x3B};
    EXPECT_EQ(gif, want);
}

TEST(Gif, NoFramesIsHeaderTableLoopAndTrailer) {
    const std::vector<uint8_t> gif = nes::encodeGif(4, 4, {0}, 0, {});
    EXPECT_EQ(gif.size(), 6u + 7 + 6 + 19 + 1);
    EXPECT_EQ(gif.back(), 0x3B);
}

TEST(Gif, ColourLimit) {
    Frames f(1, std::vector<uint32_t>(255));
    for (uint32_t i = 0; i < 255; ++i) f[0][i] = 0xFF000000u | (i * 0x010203u);
    std::vector<uint8_t> gif;
    std::string err;
    ASSERT_TRUE(nes::rgbaFramesToGif(255, 1, f, {}, gif, err));
    EXPECT_EQ(gif[10], 0xF7);  // 8-bit table of 256 entries
    Decoded d;
    ASSERT_TRUE(decode(gif, d));
    for (size_t i = 0; i < 255; ++i) ASSERT_EQ(pixelOf(d, 0, i), f[0][i]) << i;

    // A 256th colour in a later frame fails and leaves the output as it was.
    Frames g = f;
    g.push_back(std::vector<uint32_t>(255, 0xFF123456u));
    std::vector<uint8_t> out{1, 2, 3};
    EXPECT_FALSE(nes::rgbaFramesToGif(255, 1, g, {}, out, err));
    EXPECT_EQ(err, "Too many colors for a GIF (more than 255).");
    EXPECT_EQ(out, std::vector<uint8_t>({1, 2, 3}));
}

TEST(Gif, FramesPixelsAndDelaysReadBack) {
    // Five 64x64 frames with opaque black, alpha at the 0x7F/0x80 edge, a short RGBA vector, and
    // enough varied pixels (4096 per frame) to fill the LZW dictionary and restart it mid-frame.
    const int w = 64, h = 64;
    std::mt19937 rng(3);
    std::vector<uint32_t> colours = {0xFF000000u};  // opaque black gets an index of its own
    for (int i = 0; i < 200; ++i) colours.push_back(0xFF000000u | (rng() & 0xFFFFFF));
    Frames frames(5);
    for (int f = 0; f < 5; ++f) {
        frames[f].resize(w * h);
        for (auto& px : frames[f]) {
            const unsigned r = rng() % 10;
            if (r == 0) px = 0x7F00FF00u;       // just transparent
            else if (r == 1) px = 0x80FF0000u;  // just opaque
            else px = colours[rng() % colours.size()];
        }
    }
    frames[4].resize(100);  // the rest of that frame stays transparent
    const std::vector<int> delays = {1, 0, 7};  // 0 and 1 become 2; frames 3 and 4 get 10
    std::vector<uint8_t> gif;
    std::string err;
    ASSERT_TRUE(nes::rgbaFramesToGif(w, h, frames, delays, gif, err)) << err;
    ASSERT_GE(gif.size(), 7u);
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    EXPECT_EQ(gif.back(), 0x3B);

    Decoded d;
    ASSERT_TRUE(decode(gif, d)) << stbi_failure_reason();
    ASSERT_EQ(d.w, w);
    ASSERT_EQ(d.h, h);
    ASSERT_EQ(d.frames, 5);
    EXPECT_EQ(d.delaysMs, std::vector<int>({20, 20, 70, 100, 100}));
    for (int f = 0; f < 5; ++f) {
        for (size_t i = 0; i < static_cast<size_t>(w * h); ++i) {
            const uint32_t want = i < frames[f].size() ? expected(frames[f][i]) : 0;
            ASSERT_EQ(pixelOf(d, f, i), want) << "frame " << f << " pixel " << i;
        }
    }
    // Every graphic control extension asks for disposal 2 (restore to background).
    const std::vector<int> flags = controlFlags(gif);
    ASSERT_EQ(flags.size(), 5u);
    for (int f : flags) EXPECT_EQ((f >> 2) & 7, 2);
}

TEST(Gif, LongDelaysAndLargeFrame) {
    // A 300x200 frame of many colours runs past several dictionary restarts and 255-byte sub-blocks.
    const int w = 300, h = 200;
    std::mt19937 rng(8);
    Frames frames(2, std::vector<uint32_t>(w * h));
    for (auto& fr : frames)
        for (size_t i = 0; i < fr.size(); ++i) fr[i] = 0xFF000000u | ((rng() % 250) * 0x000A0301u) ;
    std::vector<uint8_t> gif;
    std::string err;
    ASSERT_TRUE(nes::rgbaFramesToGif(w, h, frames, {70000, 65535}, gif, err)) << err;
    Decoded d;
    ASSERT_TRUE(decode(gif, d));
    ASSERT_EQ(d.frames, 2);
    EXPECT_EQ(d.delaysMs, std::vector<int>({655350, 655350}));
    for (int f = 0; f < 2; ++f)
        for (size_t i = 0; i < frames[f].size(); ++i) ASSERT_EQ(pixelOf(d, f, i), frames[f][i]);
}

TEST(Gif, OversizedPictureRefused) {
    std::vector<uint8_t> out;
    std::string err;
    EXPECT_FALSE(nes::rgbaFramesToGif(70000, 1, Frames{{}}, {}, out, err));
    EXPECT_FALSE(err.empty());
    EXPECT_TRUE(out.empty());
}

TEST(Gif, BitWriterPacksLowBitsFirstInSubBlocks) {
    std::vector<uint8_t> out;
    nes::BitWriter bw(out);
    for (int i = 0; i < 600; ++i) bw.put(0xAB, 8);
    bw.put(1, 3);
    bw.finish();
    // 255 + 255 + 90 full bytes, then one padded byte.
    ASSERT_EQ(out.size(), 1u + 255 + 1 + 255 + 1 + 91);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[256], 255);
    EXPECT_EQ(out[512], 91);
    EXPECT_EQ(out.back(), 0x01);
    std::vector<uint8_t> le;
    nes::u16(le, 0x1234);
    EXPECT_EQ(le, std::vector<uint8_t>({0x34, 0x12}));
}

}  // namespace
