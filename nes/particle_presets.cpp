// Built-in particle shapes and effects, and the edits of effects whose bookkeeping reaches beyond
// the record edited (shape indices in looks, emitter bits in force masks), with the value rules
// the Particles window applies to what the user enters.
#include <algorithm>
#include <cmath>

#include "nes/particle_fx.h"

namespace nes {

// Turns constant tables into ready-made shapes, effects and forces, and edits records the caller
// passes in. A preset is built by value: presetEmitter and presetForce start from defaults and a
// table row overrides them, so the result can be changed without touching the tables. Looks and
// force masks refer to shapes and emitters by position, so a call that deletes or moves a list
// entry also renumbers those references. The remaining functions bring entered numbers into range
// before storing or returning them. No state is kept between calls.
const char* const kParticleShapeNames[8] = {"Dot", "Round 3", "Round 5", "Plus", "Cross", "Star", "Ring", "Spark"};
const char* const kParticlePresetNames[7] = {"Explosion", "Sparkle", "Smoke", "Fire", "Rain", "Snow", "Dust puff"};

namespace {

// Drawn around row 2, column 2, because the renderer puts cell (w - 1) / 2 = 2 of a 6 wide shape
// on the particle's pixel. The last row and column stay blank for that reason.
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

// The presets as data. Every emitter field a preset sets is a column; the rest keep their defaults.
struct EmitterRow {
    const char* name;
    int shape;
    float size1, size2;
    int emission;
    float rate;
    int burstCount, lifeMin, lifeMax;
    float speedMin, speedMax, direction, spread, drag;
    int sizeStart, sizeEnd;
    const char* colors;  // colour indices, first to last
};
// A presetForce with the fields some presets change.
struct ForceRow {
    int kind;
    float angle, strength, y, radius, gusts, turbulence;
};
// The counts say how many entries of the two-element arrays are in use. Unused entries are
// zero-filled and have a null name, so a count must match the rows given and not exceed 2.
struct PresetRow {
    int originY, frames, ticksPerFrame;
    uint8_t loop;
    int emitters;
    EmitterRow emitter[2];
    int forces;
    ForceRow force[2];
};

// The two one-shot effects outlast their particles: Explosion runs 12 * 3 = 36 ticks against lives
// of at most 34, Dust puff 30 against 28. Rain loops after 16 ticks although drops live up to 18,
// which works because the renderer wraps birth ticks. The zero-strength winds in Fire and Snow
// still act, through turbulence alone.
const PresetRow kPresets[7] = {
    // Explosion
    {16, 12, 3, 0,
     2, {{"Blast", 0, 8, 8, 1, 1.0f, 40, 16, 34, 0.6f, 1.6f, 90, 360, 0.08f, 3, 1, "3321"},
         {"Sparks", 0, 8, 8, 1, 1.0f, 14, 16, 34, 1.2f, 2.2f, 90, 360, 0.03f, 1, 1, "32"}},
     1, {{0, 270, 0.03f, 0, 24, 0, 0}}},
    // Sparkle
    {16, 16, 4, 1,
     1, {{"Twinkle", 3, 24, 24, 0, 0.25f, 24, 10, 22, 0, 0.1f, 90, 360, 0, 1, 1, "1321"}},
     0, {}},
    // Smoke
    {26, 16, 4, 1,
     1, {{"Smoke", 2, 3, 8, 0, 0.3f, 24, 40, 60, 0.2f, 0.4f, 90, 30, 0, 1, 3, "321"}},
     1, {{3, 0, 0.004f, 0, 24, 0.8f, 0.03f}}},
    // Fire
    {28, 8, 3, 1,
     1, {{"Flames", 1, 10, 8, 0, 1.2f, 24, 10, 22, 0.5f, 0.9f, 90, 20, 0, 2, 1, "321"}},
     2, {{3, 90, 0, 0, 24, 0, 0.08f}, {1, 270, 0.04f, -14, 18, 0, 0}}},
    // Rain
    {0, 8, 2, 1,
     1, {{"Drops", 1, 40, 8, 0, 0.8f, 24, 14, 18, 2.2f, 2.6f, 255, 4, 0, 1, 1, "23"}},
     0, {}},
    // Snow
    {0, 24, 4, 1,
     1, {{"Flakes", 1, 36, 8, 0, 0.12f, 24, 90, 110, 0.25f, 0.35f, 270, 20, 0, 1, 1, "3"}},
     1, {{3, 0, 0, 0, 24, 0, 0.03f}}},
    // Dust puff
    {24, 10, 3, 0,
     1, {{"Dust", 1, 6, 8, 1, 1.0f, 10, 18, 28, 0.3f, 0.8f, 90, 160, 0.06f, 2, 1, "321"}},
     1, {{0, 270, 0.015f, 0, 24, 0, 0}}},
};

ParticleEmitter presetEmitter(const EmitterRow& r) {
    ParticleEmitter em;
    em.name = r.name;
    em.shape = r.shape;
    em.size1 = r.size1;
    em.size2 = r.size2;
    em.emission = r.emission;
    em.rate = r.rate;
    em.burstCount = r.burstCount;
    em.lifeMin = r.lifeMin;
    em.lifeMax = r.lifeMax;
    em.speedMin = r.speedMin;
    em.speedMax = r.speedMax;
    em.direction = r.direction;
    em.spread = r.spread;
    em.drag = r.drag;
    em.sizeStart = r.sizeStart;
    em.sizeEnd = r.sizeEnd;
    // The default colours 3, 2, 1 must go first, or the row's colours would be appended after
    // them.
    em.colors.clear();
    // Each digit covers an equal part of the life: with "3321" and a life of 20, ages 0 to 9 draw
    // in colour 3.
    for (const char* c = r.colors; *c; ++c) em.colors.push_back(*c - '0');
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
            // Anything but 1 to 3, such as the dots in the art, becomes transparent 0.
            sh.pixels[size_t(row * 6 + col)] = ch >= '1' && ch <= '3' ? uint8_t(ch - '0') : 0;
        }
    return sh;
}

ParticleEffect particlePreset(int i) {
    ParticleEffect fx;
    fx.name = kParticlePresetNames[std::clamp(i, 0, 6)];
    // An index out of range yields a default effect without emitters or forces, carrying the
    // nearest preset's name; kPresets is not read.
    if (i < 0 || i > 6) return fx;
    const PresetRow& r = kPresets[i];
    fx.originY = r.originY;
    fx.frames = r.frames;
    fx.ticksPerFrame = r.ticksPerFrame;
    fx.loop = r.loop;
    for (int k = 0; k < r.emitters; ++k) fx.emitters.push_back(presetEmitter(r.emitter[k]));
    for (int k = 0; k < r.forces; ++k) {
        const ForceRow& f = r.force[k];
        ParticleForce force = presetForce(f.kind, f.angle, f.strength);
        force.y = f.y;
        force.radius = f.radius;
        force.gusts = f.gusts;
        force.turbulence = f.turbulence;
        fx.forces.push_back(force);
    }
    return fx;
}

// Looks that drew the deleted shape fall back to a one-pixel dot, and higher indices drop by one.
// Deleting shape 1 turns a look at 2 into 1, still the same picture. An index out of range changes
// nothing.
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

// Keeps the top left part that fits both sizes and fills new cells with 0.
void resizeParticleShape(ParticleShape& shape, int w, int h) {
    w = std::clamp(w, 1, 6);
    h = std::clamp(h, 1, 6);
    std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
    for (int y = 0; y < std::min(h, shape.h); ++y)
        for (int x = 0; x < std::min(w, shape.w); ++x) {
            // The stride is the old width, so shape.w may only be overwritten after the copy.
            // Cells missing from a short pixel list stay transparent.
            const size_t from = size_t(y) * size_t(std::max(shape.w, 0)) + size_t(x);
            if (from < shape.pixels.size()) out[size_t(y) * size_t(w) + size_t(x)] = shape.pixels[from];
        }
    shape.w = w;
    shape.h = h;
    shape.pixels = std::move(out);
}

// Unlike a shape index, k is clamped, so a value past the end removes the last emitter.
void deleteParticleEmitter(ParticleEffect& effect, int k) {
    if (effect.emitters.empty()) return;
    k = std::clamp(k, 0, int(effect.emitters.size()) - 1);
    effect.emitters.erase(effect.emitters.begin() + k);
    const int j = std::min(k, 31);
    // Bits under j keep their place and those over it move down one. Removing emitter 1 from a
    // mask with low bits 1011 leaves 1 below and 100 above, giving 101. The tests on j avoid
    // shifts by 32, which are undefined for a 32-bit value.
    const uint32_t below = j == 0 ? 0u : (0xFFFFFFFFu >> (32 - j));
    for (ParticleForce& f : effect.forces) {
        const uint32_t above = j >= 31 ? 0u : (f.affects >> (j + 1)) << j;
        // When an emitter at 31 or lower goes, the one from index 32 arrives at 31. It had no bit
        // and was acted on regardless, so bit 31 is set to keep that.
        f.affects = (f.affects & below) | above | 0x80000000u;
    }
}

// Swaps the emitter with the one d places away and returns false, changing nothing, when that
// place is outside the list.
bool moveParticleEmitter(ParticleEffect& effect, int b, int d) {
    const int n = int(effect.emitters.size());
    if (n == 0) return false;
    b = std::clamp(b, 0, n - 1);
    const int c = b + d;
    if (c < 0 || c >= n) return false;
    std::swap(effect.emitters[size_t(b)], effect.emitters[size_t(c)]);
    if (b <= 31 && c <= 31)
        for (ParticleForce& f : effect.forces) {
            // Both bits are read before either is cleared, so each emitter takes its force setting
            // to its new index.
            const uint32_t bb = (f.affects >> b) & 1u, cc = (f.affects >> c) & 1u;
            f.affects &= ~((1u << b) | (1u << c));
            f.affects |= (bb << c) | (cc << b);
        }
    return true;
}

// Rounds to the nearest multiple of 8, halves upward, within 8 to 64: 19 gives 23 - 7 = 16 and 20
// gives 24. The double remainder stays in 0 to 7 for negative sums too.
int particleCanvasStep(int v) {
    const int s = v + 4;
    return std::clamp(s - ((s % 8) + 8) % 8, 8, 64);
}

void setParticleCanvas(ParticleEffect& effect, int w, int h) {
    const int nw = particleCanvasStep(w), nh = particleCanvasStep(h);
    // Half the growth goes to the origin, so the effect keeps its place relative to the canvas
    // centre: from 32 to 48 wide, origin 16 becomes 24. The old size is needed here, before it is
    // replaced below.
    effect.originX += (nw - effect.w) / 2;
    effect.originY += (nh - effect.h) / 2;
    effect.w = nw;
    effect.h = nh;
}

uint32_t particleSeedFromInput(int v) { return v < 0 ? 0u : uint32_t(v); }

// Drops the top bit so the int is not negative; a seed of 0x80000005 shows as 5.
int particleSeedShown(uint32_t seed) { return int(seed & 0x7FFFFFFFu); }

// The lower bound wins: 30 and 10 are stored as 30 and 30.
void setParticleLife(ParticleEmitter& em, int lo, int hi) {
    em.lifeMin = std::max(lo, 1);
    em.lifeMax = std::max(hi, em.lifeMin);
}

void setParticleSpeed(ParticleEmitter& em, float lo, float hi) {
    em.speedMin = lo > 0 ? lo : 0;
    em.speedMax = std::max(hi, em.speedMin);
}

// Wells and the swirl start 8 pixels right of the origin, since applyForce adds nothing within
// 0.01 of a centre. A particle at the origin then feels 0.08 * (1 - 8 / 24), about 0.053, from a
// new well.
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

// Bounds what the renderer must scan and integrate, as it looks back over lifeMax birth ticks per
// emitter. Clamping both lives to the same range cannot put them out of order.
void clampParticleWork(ParticleEffect& effect) {
    for (ParticleEmitter& em : effect.emitters) {
        em.lifeMin = std::clamp(em.lifeMin, 0, 600);
        em.lifeMax = std::clamp(em.lifeMax, 0, 600);
        em.rate = std::clamp(em.rate, 0.0f, 8.0f);
        em.burstCount = std::clamp(em.burstCount, 0, 256);
    }
}

}  // namespace nes
