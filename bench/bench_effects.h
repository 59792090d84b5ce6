// Documents the benchmarks share.
#pragma once

#include <string>
#include <vector>

#include "nes/particle_fx.h"
#include "nes/sounds.h"

// The Particles window's largest values: a 64 x 64 canvas, 128 frames of 60 ticks, life 600 at 8
// particles a tick, and every kind of force.
inline nes::ParticleEffect largestParticleEffect(const char* name) {
    nes::ParticleEffect fx;
    fx.name = name;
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
    return fx;
}

// Forty sounds: eight songs, then effects, numbered from 0 in each group.
inline void addFortySounds(std::vector<nes::SoundDef>& sounds) {
    for (int i = 0; i < 40; ++i) {
        nes::SoundDef d;
        d.name = (i < 8 ? "Song " : "Effect ") + std::to_string(i + 1);
        d.isMusic = i < 8;
        d.number = i < 8 ? i : i - 8;
        sounds.push_back(d);
    }
}
