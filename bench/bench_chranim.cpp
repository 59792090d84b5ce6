// Time of one render of the live screen with CHR animations playing, as playback redraws it
// whenever an animation changes frame: eight bank swaps, eight tile copies of 16 tiles and eight
// cells animations of 32 cells each, over a screen whose every cell is animated by something.
#include <cstdio>
#include <vector>

#include "bench/bench_timing.h"
#include "nes/chranim.h"
#include "nes/document.h"
#include "nes/render.h"

int main() {
    nes::DocState s;
    s.chr.reset(8);
    for (int t = 0; t < 8 * 256; ++t)
        for (int p = 0; p < 64; ++p) s.chr.layers[0].tiles[(size_t)t].pixels[p] = (uint8_t)((t + p) % 4);
    s.chr.recompositeAll();
    for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = (uint8_t)(i % 256);
    for (int k = 0; k < 8; ++k) {
        nes::ChrAnim swap;
        swap.regionStart = (k % 4) * 64;
        swap.pages = {k, k + 8, k + 16};
        swap.durations = {8, 8, 8};
        s.chrAnims.push_back(swap);
        nes::ChrAnim copy;
        copy.kind = 1;
        for (int j = 0; j < 16; ++j) copy.targets.push_back(k * 16 + j);
        copy.sources = {std::vector<int>(16, 300 + k), std::vector<int>(16, -1)};
        copy.durations = {4, 4};
        s.chrAnims.push_back(copy);
        nes::ChrAnim cells;
        cells.kind = 2;
        for (int j = 0; j < 32; ++j) cells.targets.push_back(k * 120 + j);
        cells.sources = {std::vector<int>(32, 0x0142), std::vector<int>(32, 0x0243)};
        cells.durations = {6, 6};
        s.chrAnims.push_back(cells);
    }
    std::vector<unsigned int> pixels;
    const int tick = 13;
    const double plain = bestOf(200, [&] { nes::renderNametable(s, pixels, -1); });
    const double animated = bestOf(200, [&] { nes::renderNametable(s, pixels, tick); });
    std::printf("nametable render, no animation:             %.3f ms\n", plain * 1e3);
    std::printf("nametable render, 24 animations at one tick: %.3f ms\n", animated * 1e3);
    return 0;
}
