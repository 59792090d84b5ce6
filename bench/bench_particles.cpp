// Time of one particle frame (renderParticles) and of the Particles preview's whole re-bake with
// the hardware check (bake every frame, cut every frame), for each preset and for an effect at the
// window's maximum ranges. The preview re-bakes after every edit, so a preset should re-bake
// within one 60 Hz frame (16.7 ms).
#include <cstdio>

#include "bench/bench_effects.h"
#include "bench/bench_timing.h"
#include "nes/hwcut.h"
#include "nes/particle_fx.h"

namespace {

double rebake(const nes::ParticleEffect& fx) {
    return bestOf(3, [&] {
        const nes::Sprite s = nes::bakeParticles(fx);
        int sum = 0;
        for (int i = 0; i < int(s.frames.size()); ++i) sum += int(nes::cutFrame(s, i, false).pieces.size());
        if (sum < 0) std::puts("");
    });
}

void report(const nes::ParticleEffect& fx) {
    const int mid = fx.frames / 2;
    int count = 0;
    const double one = bestOf(5, [&] { count = nes::renderParticles(fx, mid).count; });
    std::printf("%-22s frame %8.3f ms (%5d particles drawn)   re-bake of %3d frames + check %9.2f ms\n", fx.name.c_str(),
                one * 1e3, count, fx.frames, rebake(fx) * 1e3);
}

}  // namespace

int main() {
    for (int i = 0; i < 7; ++i) report(nes::particlePreset(i));

    // The window's largest values.
    nes::ParticleEffect fx = largestParticleEffect("Maximum ranges");
    report(fx);
    // Several such emitters multiply the work.
    fx.name = "Maximum, 4 emitters";
    fx.emitters.assign(4, fx.emitters.front());
    const double one = bestOf(2, [&] { nes::renderParticles(fx, 64); });
    std::printf("%-22s frame %8.3f ms\n", fx.name.c_str(), one * 1e3);
    return 0;
}
