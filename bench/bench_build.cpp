// Time of the metasprite build, which reruns after every sprite edit: 64 sprites of 32x32 with 16
// frames and 2 layers each, drawn with noise so that most pieces are new pictures (the worst case
// for the picture lookup); and the automatic cut of one busy 128x128 frame.
#include <cstdio>
#include <random>

#include "bench/bench_timing.h"
#include "nes/hwcut.h"
#include "nes/metasprite.h"

namespace {

void fillNoise(nes::Sprite& s, std::mt19937& rng) {
    std::uniform_int_distribution<int> colour(0, 3);
    for (nes::SpriteFrame& f : s.frames)
        for (std::vector<uint8_t>& layer : f.pixels)
            for (uint8_t& v : layer) v = (uint8_t)(rng() % 3 == 0 ? 0 : colour(rng));
}

}  // namespace

int main() {
    std::mt19937 rng(7);
    std::vector<nes::Sprite> sprites;
    for (int i = 0; i < 64; ++i) {
        nes::Sprite s = nes::Sprite::make("Sprite " + std::to_string(i), 32, 32);
        s.addLayer("Top", 1, 0);
        while ((int)s.frames.size() < 16) s.addFrame((int)s.frames.size() - 1, false);
        fillNoise(s, rng);
        sprites.push_back(std::move(s));
    }
    nes::MetaBuild build;
    const double whole = bestOf(5, [&] { build = nes::buildMetasprites(sprites, nes::SpriteHwSettings()); });
    std::printf("buildMetasprites, 64 sprites x 16 frames x 2 layers of 32x32: %.1f ms (best of 5; %zu tiles)\n",
                whole * 1000.0, build.tiles.size());

    nes::Sprite big = nes::Sprite::make("Big", 128, 128);
    fillNoise(big, rng);
    nes::FrameCut cut;
    const double one = bestOf(50, [&] { cut = nes::autoCutFrame(big, 0, false); });
    std::printf("autoCutFrame, one busy 128x128 frame: %.3f ms (best of 50; %zu pieces)\n", one * 1000.0, cut.pieces.size());
    return 0;
}
