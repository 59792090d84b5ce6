// Built-in particle shapes and effects, and the edits of effects whose bookkeeping reaches beyond
// the record edited (shape indices in looks, emitter bits in force masks), with the value rules
// the Particles window applies to what the user enters.
#include <algorithm>
#include <cmath>

#include "nes/particle_fx.h"

namespace nes {

const char* const kParticleShapeNames[8] = {"Dot", "Round 3", "Round 5", "Plus", "Cross", "Star", "Ring", "Spark"};
const char* const kParticlePresetNames[7] = {"Explosion", "Sparkle", "Smoke", "Fire", "Rain", "Snow", "Dust puff"};

namespace {

const char* const kShapeArt[8][6] = {
    {"......", "......", "..3...", "......", "......", "......"},
    {"......", "..3...", ".333..", "..3...", "......", "......"},
    {"......", ".333..", "33233.", "32123.", ".333..", "......"},
    {"..3...", "..3...", "33333.", "..3...", "..3...", "......"},
    {"3...3.", ".3.3..", "..3...", ".3.3..", "3...3.", "......"},
    {"..3...", ".333..", "33233.", ".333..", "..3...", "......"},
    {".333..", "3...3.", "3...3.", "3...3.", ".333..", "......"},
    {"..2...", "..3...", "23132.", "..3...", "..2...", "......"},
};

// A force as the presets start it: enabled, at the origin, radius 24, linear falloff, every emitter.
ParticleForce presetForce(int kind, float angle, float strength) {
    ParticleForce f;
    f.kind = kind;
    f.enabled = 1;
    f.x = f.y = 0;
    f.angle = angle;
    f.strength = strength;
    f.radius = 24;
    f.falloff = 1;
    f.push = f.blackHole = 0;
    f.gusts = f.turbulence = 0;
    f.affects = 0xFFFFFFFFu;
    return f;
}

ParticleEmitter named(const char* name) {
    ParticleEmitter em;
    em.name = name;
    return em;
}

}  // namespace

ParticleShape particleShapePreset(int i) {
    i = std::clamp(i, 0, 7);
    ParticleShape sh;
    sh.name = kParticleShapeNames[i];
    sh.w = sh.h = 6;
    sh.pixels.assign(36, 0);
    for (int row = 0; row < 6; ++row)
        for (int col = 0; col < 6; ++col) {
            const char ch = kShapeArt[i][row][col];
            sh.pixels[size_t(row * 6 + col)] = ch >= '1' && ch <= '3' ? uint8_t(ch - '0') : 0;
        }
    return sh;
}

ParticleEffect particlePreset(int i) {
    ParticleEffect fx;
    fx.name = kParticlePresetNames[std::clamp(i, 0, 6)];
    switch (i) {
    case 0: {
        fx.frames = 12;
        fx.ticksPerFrame = 3;
        fx.loop = 0;
        ParticleEmitter blast = named("Blast");
        blast.emission = 1;
        blast.burstCount = 40;
        blast.lifeMin = 16;
        blast.lifeMax = 34;
        blast.speedMin = 0.6f;
        blast.speedMax = 1.6f;
        blast.drag = 0.08f;
        blast.sizeStart = 3;
        blast.sizeEnd = 1;
        blast.colors = {3, 3, 2, 1};
        ParticleEmitter sparks = blast;
        sparks.name = "Sparks";
        sparks.burstCount = 14;
        sparks.speedMin = 1.2f;
        sparks.speedMax = 2.2f;
        sparks.drag = 0.03f;
        sparks.sizeStart = sparks.sizeEnd = 1;
        sparks.colors = {3, 2};
        fx.emitters = {blast, sparks};
        fx.forces = {presetForce(0, 270, 0.03f)};
        break;
    }
    case 1: {
        ParticleEmitter em = named("Twinkle");
        em.shape = 3;
        em.size1 = em.size2 = 24;
        em.rate = 0.25f;
        em.lifeMin = 10;
        em.lifeMax = 22;
        em.speedMin = 0;
        em.speedMax = 0.1f;
        em.colors = {1, 3, 2, 1};
        fx.emitters = {em};
        break;
    }
    case 2: {
        fx.originY = 26;
        ParticleEmitter em = named("Smoke");
        em.shape = 2;
        em.size1 = 3;
        em.rate = 0.3f;
        em.lifeMin = 40;
        em.lifeMax = 60;
        em.speedMin = 0.2f;
        em.speedMax = 0.4f;
        em.direction = 90;
        em.spread = 30;
        em.sizeStart = 1;
        em.sizeEnd = 3;
        em.colors = {3, 2, 1};
        fx.emitters = {em};
        ParticleForce wind = presetForce(3, 0, 0.004f);
        wind.gusts = 0.8f;
        wind.turbulence = 0.03f;
        fx.forces = {wind};
        break;
    }
    case 3: {
        fx.originY = 28;
        fx.frames = 8;
        fx.ticksPerFrame = 3;
        ParticleEmitter em = named("Flames");
        em.shape = 1;
        em.size1 = 10;
        em.angle = 0;
        em.rate = 1.2f;
        em.lifeMin = 10;
        em.lifeMax = 22;
        em.speedMin = 0.5f;
        em.speedMax = 0.9f;
        em.direction = 90;
        em.spread = 20;
        em.sizeStart = 2;
        em.sizeEnd = 1;
        em.colors = {3, 2, 1};
        fx.emitters = {em};
        ParticleForce wind = presetForce(3, 90, 0);
        wind.turbulence = 0.08f;
        ParticleForce well = presetForce(1, 270, 0.04f);
        well.y = -14;
        well.radius = 18;
        fx.forces = {wind, well};
        break;
    }
    case 4: {
        fx.originX = 16;
        fx.originY = 0;
        fx.frames = 8;
        fx.ticksPerFrame = 2;
        ParticleEmitter em = named("Drops");
        em.shape = 1;
        em.size1 = 40;
        em.rate = 0.8f;
        em.lifeMin = 14;
        em.lifeMax = 18;
        em.speedMin = 2.2f;
        em.speedMax = 2.6f;
        em.direction = 255;
        em.spread = 4;
        em.colors = {2, 3};
        fx.emitters = {em};
        break;
    }
    case 5: {
        fx.originX = 16;
        fx.originY = 0;
        fx.frames = 24;
        fx.ticksPerFrame = 4;
        ParticleEmitter em = named("Flakes");
        em.shape = 1;
        em.size1 = 36;
        em.rate = 0.12f;
        em.lifeMin = 90;
        em.lifeMax = 110;
        em.speedMin = 0.25f;
        em.speedMax = 0.35f;
        em.direction = 270;
        em.spread = 20;
        em.colors = {3};
        fx.emitters = {em};
        ParticleForce wind = presetForce(3, 0, 0);
        wind.turbulence = 0.03f;
        fx.forces = {wind};
        break;
    }
    case 6: {
        fx.originY = 24;
        fx.frames = 10;
        fx.ticksPerFrame = 3;
        fx.loop = 0;
        ParticleEmitter em = named("Dust");
        em.shape = 1;
        em.size1 = 6;
        em.emission = 1;
        em.burstCount = 10;
        em.lifeMin = 18;
        em.lifeMax = 28;
        em.speedMin = 0.3f;
        em.speedMax = 0.8f;
        em.direction = 90;
        em.spread = 160;
        em.drag = 0.06f;
        em.sizeStart = 2;
        em.sizeEnd = 1;
        em.colors = {3, 2, 1};
        fx.emitters = {em};
        fx.forces = {presetForce(0, 270, 0.015f)};
        break;
    }
    default:
        break;
    }
    return fx;
}

void deleteParticleShape(ParticleEffect& effect, int j) {
    if (j < 0 || j >= int(effect.shapes.size())) return;
    effect.shapes.erase(effect.shapes.begin() + j);
    for (ParticleEmitter& em : effect.emitters)
        for (ParticleLook& lk : em.looks) {
            if (lk.kind != 1) continue;
            if (lk.shape == j) {
                lk.kind = 0;
                lk.size = 1;
            } else if (lk.shape > j) {
                --lk.shape;
            }
        }
}

void resizeParticleShape(ParticleShape& shape, int w, int h) {
    w = std::clamp(w, 1, 6);
    h = std::clamp(h, 1, 6);
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
    for (int y = 0; y < std::min(h, shape.h); ++y)
        for (int x = 0; x < std::min(w, shape.w); ++x) {
            const size_t from = size_t(y) * size_t(std::max(shape.w, 0)) + size_t(x);
            if (from < shape.pixels.size()) out[size_t(y) * size_t(w) + size_t(x)] = shape.pixels[from];
        }
    shape.w = w;
    shape.h = h;
    shape.pixels = std::move(out);
}

void deleteParticleEmitter(ParticleEffect& effect, int k) {
    if (effect.emitters.empty()) return;
    k = std::clamp(k, 0, int(effect.emitters.size()) - 1);
    effect.emitters.erase(effect.emitters.begin() + k);
    const int j = std::min(k, 31);
    const uint32_t below = j == 0 ? 0u : (0xFFFFFFFFu >> (32 - j));
    for (ParticleForce& f : effect.forces) {
        const uint32_t above = j >= 31 ? 0u : (f.affects >> (j + 1)) << j;
        f.affects = (f.affects & below) | above | 0x80000000u;
    }
}

bool moveParticleEmitter(ParticleEffect& effect, int b, int d) {
    const int n = int(effect.emitters.size());
    if (n == 0) return false;
    b = std::clamp(b, 0, n - 1);
    const int c = b + d;
    if (c < 0 || c >= n) return false;
    std::swap(effect.emitters[size_t(b)], effect.emitters[size_t(c)]);
    if (b <= 31 && c <= 31)
        for (ParticleForce& f : effect.forces) {
            const uint32_t bb = (f.affects >> b) & 1u, cc = (f.affects >> c) & 1u;
            f.affects &= ~((1u << b) | (1u << c));
            f.affects |= (bb << c) | (cc << b);
        }
    return true;
}

int particleCanvasStep(int v) {
    const int s = v + 4;
    return std::clamp(s - ((s % 8) + 8) % 8, 8, 64);
}

void setParticleCanvas(ParticleEffect& effect, int w, int h) {
    const int nw = particleCanvasStep(w), nh = particleCanvasStep(h);
    effect.originX += (nw - effect.w) / 2;
    effect.originY += (nh - effect.h) / 2;
    effect.w = nw;
    effect.h = nh;
}

uint32_t particleSeedFromInput(int v) { return v < 0 ? 0u : uint32_t(v); }

int particleSeedShown(uint32_t seed) { return int(seed & 0x7FFFFFFFu); }

void setParticleLife(ParticleEmitter& em, int lo, int hi) {
    em.lifeMin = std::max(lo, 1);
    em.lifeMax = std::max(hi, em.lifeMin);
}

void setParticleSpeed(ParticleEmitter& em, float lo, float hi) {
    em.speedMin = lo > 0 ? lo : 0;
    em.speedMax = std::max(hi, em.speedMin);
}

ParticleForce particleForceDefaults(int item) {
    static const struct {
        int kind;
        float x, angle, strength;
        bool push;
    } kRows[5] = {{0, 0, 270, 0.05f, false}, {3, 0, 0, 0.01f, false}, {1, 8, 270, 0.08f, false},
                  {1, 8, 270, 0.08f, true},  {2, 8, 270, 0.15f, false}};
    const auto& r = kRows[std::clamp(item, 0, 4)];
    ParticleForce f = presetForce(r.kind, r.angle, r.strength);
    f.x = r.x;
    f.push = r.push ? 1 : 0;
    return f;
}

void clampParticleWork(ParticleEffect& effect) {
    for (ParticleEmitter& em : effect.emitters) {
        em.lifeMin = std::clamp(em.lifeMin, 0, 600);
        em.lifeMax = std::clamp(em.lifeMax, 0, 600);
        em.rate = std::clamp(em.rate, 0.0f, 8.0f);
        em.burstCount = std::clamp(em.burstCount, 0, 256);
    }
}

}  // namespace nes
