// Time of converting a 256 x 240 picture into a screen and of placing and writing the result, for
// an exact fit already in NES colours (at most 256 distinct tiles) and for a busy photo-like
// picture with diffusion dither, all eight restarts and a tile budget that forces merging.
// Goal: the exact fit well under 50 ms.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <random>

#include "bench/bench_timing.h"
#include "nes/convert.h"
#include "nes/document.h"
#include "nes/palette.h"

namespace {

uint32_t master(int c) {
    const uint8_t* p = nes::masterPalette() + c * 3;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
}

// Four palettes of NES colours over 16 x 16 areas, with 200 distinct tile patterns repeated.
nes::Image exactFit() {
    const int palettes[4][3] = {{0x01, 0x11, 0x21}, {0x06, 0x16, 0x26}, {0x09, 0x19, 0x29}, {0x00, 0x10, 0x30}};
    std::mt19937 rng(7);
    std::vector<std::array<uint8_t, 64>> patterns(200);
    for (auto& p : patterns)
        for (uint8_t& v : p) v = uint8_t(rng() % 4);
    nes::Image img;
    img.width = 256;
    img.height = 240;
    img.pixels.resize(256 * 240);
    for (int ty = 0; ty < 30; ++ty) {
        for (int tx = 0; tx < 32; ++tx) {
            const auto& pat = patterns[size_t(ty * 32 + tx) % patterns.size()];
            const int pal = (ty / 2 + tx / 2) % 4;
            for (int i = 0; i < 64; ++i) {
                const int v = pat[size_t(i)];
                img.pixels[size_t(ty * 8 + i / 8) * 256 + size_t(tx * 8 + i % 8)] =
                    master(v == 0 ? 0x0F : palettes[pal][v - 1]);
            }
        }
    }
    return img;
}

// Smooth colour fields with noise: every tile different, colours everywhere.
nes::Image photo() {
    std::mt19937 rng(11);
    nes::Image img;
    img.width = 256;
    img.height = 240;
    for (int y = 0; y < 240; ++y) {
        for (int x = 0; x < 256; ++x) {
            const double r = 128 + 100 * std::sin(x * 0.031 + y * 0.017), g = 128 + 90 * std::cos(y * 0.043),
                         b = 128 + 110 * std::sin((x - y) * 0.023);
            auto c = [&](double v) { return uint32_t(std::clamp(v + double(rng() % 31) - 15, 0.0, 255.0)); };
            img.pixels.push_back(c(r) | c(g) << 8 | c(b) << 16 | 0xFF000000u);
        }
    }
    return img;
}

void measure(const char* name, const nes::Image& img, const nes::ScreenOptions& opt) {
    nes::ScreenResult result;
    const double convert = bestOf(5, [&] { result = nes::convertScreen(img, opt, nullptr); });
    nes::DocState state;
    std::vector<int> numbers;
    int replaced = 0;
    std::string error;
    bool placed = false;
    const double apply = bestOf(20, [&] {
        nes::DocState copy = state;
        placed = nes::placeScreenTiles(result, {1, 0, 0, 0}, copy.chr, numbers, replaced, error);
        if (placed) nes::applyScreen(copy, result, {1, 0, 0, 0}, numbers);
    });
    std::printf("%-10s convertScreen %8.2f ms   placeScreenTiles + applyScreen %6.3f ms   (%d distinct, %zu tiles%s)\n",
                name, convert * 1000, apply * 1000, result.distinctTiles, result.tiles.size(),
                placed ? "" : ", not placed");
}

}  // namespace

int main() {
    nes::ScreenOptions exact;
    measure("exact fit", exactFit(), exact);
    nes::ScreenOptions busy;
    busy.dither = 2;
    busy.tileBudget = 192;
    measure("photo", photo(), busy);
    return 0;
}
