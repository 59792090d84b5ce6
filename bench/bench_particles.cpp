// Time of one particle frame (renderParticles) and of the Particles preview's whole re-bake with
// the hardware check (bake every frame, cut every frame), for each preset and for an effect at the
// window's maximum ranges. The preview re-bakes after every edit, so a preset should re-bake
// within one 60 Hz frame (16.7 ms).
#include <cstdio>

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

    // The window's largest values: a 64x64 canvas, 128 frames, life 600, 8 per tick, 4 forces.
    nes::ParticleEffect fx;
    fx.name = "Maximum ranges";
    fx.w = fx.h = 64;
    fx.originX = fx.originY = 32;
    fx.frames = 128;
    fx.ticksPerFrame = 60;
    nes::ParticleEmitter em;
    em.rate = 8;
    em.lifeMin = em.lifeMax = 600;
    em.speedMin = 0;
    em.speedMax = 0.05f;
    fx.emitters = {em};
    for (int k = 0; k < 5; ++k) fx.forces.push_back(nes::particleForceDefaults(k));
    fx.forces[1].turbulence = 0.05f;
    report(fx);
    // Several such emitters multiply the work.
    fx.name = "Maximum, 4 emitters";
    fx.emitters.assign(4, em);
    const double one = bestOf(2, [&] { nes::renderParticles(fx, 64); });
    std::printf("%-22s frame %8.3f ms\n", fx.name.c_str(), one * 1e3);
    return 0;
}
