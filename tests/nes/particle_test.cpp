// Particle effects: the seeded hash against an independent reference, the simulation's rules,
// baking into sprites, the presets, painted shapes, the list edits and the window's value rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "nes/particle_fx.h"
#include "nes/project.h"

using namespace nes;

namespace {

// ---- Helpers.

// A still particle source: one emitter at the origin whose particles never move.
ParticleEffect still(int emission = 0) {
    ParticleEffect fx;
    fx.loop = 0;
    fx.ticksPerFrame = 1;
    fx.frames = 64;
    ParticleEmitter em;
    em.emission = emission;
    em.speedMin = em.speedMax = 0;
    em.colors = {3};
    fx.emitters = {em};
    return fx;
}

int pixel(const ParticleFrame& f, int w, int x, int y) { return f.colors[size_t(y * w + x)]; }

ParticleForce force(int kind) {
    ParticleForce f = particleForceDefaults(0);
    f.kind = kind;
    return f;
}

// ---- The hash.

TEST(ParticleRnd, MatchesTheReferenceScriptBitForBit) {
    // Lines printed by tests/nes/particle_rnd_reference.py: seed, a, b, c, d, top 24 bits.
    struct Row {
        uint32_t seed;
        int a, b, c, d;
        uint32_t top;
    } const rows[] = {
        {1u, 0, 0, 0, 0, 3443773u},
        {1u, 0, 0, 0, 1, 1181823u},
        {1u, 2, 37, 5, 3, 1233698u},
        {0u, 0, 0, 0, 0, 7908954u},
        {4294967295u, -1, -1, -1, -1, 8751911u},
        {12345u, 31, 959, 511, 4, 16503198u},
        {7u, 40, 65535, 0, 1299, 11232015u},
        {2147483648u, -7, 123456789, -300, 98, 12263827u},
    };
    for (const Row& r : rows) {
        const float v = particleRnd(r.seed, r.a, r.b, r.c, r.d);
        EXPECT_EQ(v, float(r.top) / 16777216.0f) << r.seed << " " << r.a << " " << r.b << " " << r.c << " " << r.d;
        EXPECT_LT(v, 1.0f);
    }
}

// ---- The simulation.

TEST(ParticleSim, FramesAreReproducibleInAnyOrderAndLoopsJoin) {
    for (int i = 0; i < 7; ++i) {
        const ParticleEffect fx = particlePreset(i);
        std::vector<ParticleFrame> forward;
        for (int f = 0; f < fx.frames; ++f) forward.push_back(renderParticles(fx, f));
        for (int f = fx.frames - 1; f >= 0; --f) {
            const ParticleFrame again = renderParticles(fx, f);
            EXPECT_EQ(again.colors, forward[size_t(f)].colors) << fx.name << " frame " << f;
            EXPECT_EQ(again.palettes, forward[size_t(f)].palettes);
            EXPECT_EQ(again.count, forward[size_t(f)].count);
        }
        if (fx.loop) {
            // The frame after the last is the first again: the run joins up.
            const ParticleFrame next = renderParticles(fx, fx.frames);
            EXPECT_EQ(next.colors, forward[0].colors) << fx.name;
            EXPECT_GT(forward[0].count, 0) << fx.name << " starts with particles already flying";
        }
    }
    // A non-looping effect's first frame shows only what was born on tick 0.
    ParticleEffect fx = still();
    fx.emitters[0].rate = 1;
    EXPECT_EQ(renderParticles(fx, 0).count, 1);
    fx.loop = 1;
    EXPECT_GT(renderParticles(fx, 0).count, 1);
}

TEST(ParticleSim, BirthsLivesAndBursts) {
    // Life 1 shows only the particles born on the frame's own tick.
    ParticleEffect fx = still();
    fx.emitters[0].rate = 0.25f;
    fx.emitters[0].lifeMin = fx.emitters[0].lifeMax = 1;
    std::vector<int> born;
    for (int t = 0; t < 14; ++t)
        if (renderParticles(fx, t).count) born.push_back(t);
    EXPECT_EQ(born, (std::vector<int>{3, 7, 11}));

    fx = still(1);
    fx.emitters[0].burstCount = 1000;
    EXPECT_EQ(renderParticles(fx, 0).count, 512);

    // lifeMin above lifeMax: every life is lifeMax.
    fx = still(1);
    fx.emitters[0].lifeMin = 30;
    fx.emitters[0].lifeMax = 10;
    EXPECT_EQ(renderParticles(fx, 9).count, 24);
    EXPECT_EQ(renderParticles(fx, 10).count, 0);
    fx.emitters[0].lifeMin = fx.emitters[0].lifeMax = 0;
    EXPECT_EQ(renderParticles(fx, 0).count, 24);
    EXPECT_EQ(renderParticles(fx, 1).count, 0);

    // Nothing to draw: disabled, no colours, rate 0, before the burst.
    const auto empty = [](ParticleEffect e, int frame) { return renderParticles(e, frame).count == 0; };
    fx = still();
    fx.emitters[0].enabled = 0;
    EXPECT_TRUE(empty(fx, 5));
    fx = still();
    fx.emitters[0].colors.clear();
    EXPECT_TRUE(empty(fx, 5));
    fx = still();
    fx.emitters[0].rate = 0;
    EXPECT_TRUE(empty(fx, 5));
    fx = still(1);
    fx.emitters[0].burstTick = 6;
    EXPECT_TRUE(empty(fx, 5));
    EXPECT_FALSE(empty(fx, 6));
}

TEST(ParticleSim, HeavyEffectsStayWithinTheWorkBudgetAndKeepTheNewest) {
    // 50 emitters at the window's largest rate and life: far more work than one frame may do.
    ParticleEffect fx = still();
    fx.loop = 1;
    fx.frames = 128;
    ParticleEmitter& em = fx.emitters[0];
    em.rate = 8;
    em.lifeMin = em.lifeMax = 600;
    em.colors = {3, 2, 1};
    em.palette = 1;
    fx.emitters.assign(50, em);
    fx.forces = {force(0)};
    fx.forces[0].strength = 0;  // charged, but moves nothing
    const ParticleFrame f = renderParticles(fx, 100);
    EXPECT_GT(f.count, 0);
    EXPECT_LT(f.count, 50 * 8 * 600);
    // The newest particle is drawn last at the emitter, in its first colour.
    EXPECT_EQ(pixel(f, 32, 16, 16), 3);
    // The same frame again is the same, budget and all.
    EXPECT_EQ(renderParticles(fx, 100).colors, f.colors);

    // The budget is shared between emitters, each dropping its own oldest particles. Two equal
    // heavy emitters apart from each other both draw, the same number each.
    const ParticleEmitter heavy = fx.emitters[0];  // `em` went with the list it referred to
    ParticleEffect two = fx;
    two.emitters.assign(2, heavy);
    two.emitters[0].x = -8;
    two.emitters[1].x = 8;
    two.emitters[1].palette = 2;
    const ParticleFrame pair = renderParticles(two, 100);
    EXPECT_EQ(pixel(pair, 32, 8, 16), 3);
    EXPECT_EQ(pair.palettes[size_t(16 * 32 + 8)], 1);
    EXPECT_EQ(pixel(pair, 32, 24, 16), 3);
    EXPECT_EQ(pair.palettes[size_t(16 * 32 + 24)], 2);
    EXPECT_GT(pair.count, 0);
    EXPECT_EQ(pair.count % 2, 0);
    // A light emitter after a heavy one draws all it has, exactly as it does alone.
    ParticleEmitter light = heavy;
    light.x = 8;
    light.palette = 2;
    light.rate = 1;
    light.lifeMin = light.lifeMax = 12;
    light.shape = 3;  // a box, so its twelve particles sit apart
    light.size1 = light.size2 = 12;
    two.emitters = {heavy, light};
    two.emitters[0].x = -8;
    const ParticleFrame mixed = renderParticles(two, 100);
    two.emitters[0].enabled = 0;
    const ParticleFrame alone = renderParticles(two, 100);
    EXPECT_EQ(alone.count, 12);
    for (size_t i = 0; i < alone.colors.size(); ++i)
        if (alone.colors[i]) EXPECT_EQ(mixed.colors[i], alone.colors[i]) << i;
    EXPECT_GT(mixed.count, 12);
}

// Frames asked for in order carry their particles forward; every frame must be bit for bit the
// one simulated from the births, on every preset and on two mixed effects, one of them heavy
// enough that the work budget decides which particles are drawn.
TEST(ParticleSim, CarryingParticlesForwardGivesTheFramesSimulatedFromTheStart) {
    std::vector<ParticleEffect> effects;
    for (int i = 0; i < 7; ++i) effects.push_back(particlePreset(i));
    ParticleEffect mixed;
    mixed.frames = 24;
    mixed.ticksPerFrame = 3;
    mixed.rotate = 30;
    mixed.seed = 77;
    mixed.shapes = {particleShapePreset(2)};
    ParticleEmitter a;
    a.shape = 2;
    a.rate = 2.5f;
    a.drag = 0.05f;
    a.looks = {ParticleLook{0, 2, 0, 0}, ParticleLook{1, 1, 0, 1}};
    a.rotation = 20;
    ParticleEmitter b;
    b.emission = 1;
    b.burstCount = 40;
    b.burstTick = 5;
    b.shape = 1;
    b.palette = 3;
    b.olderOnTop = 1;
    b.x = 6;
    mixed.emitters = {a, b};
    for (int k = 0; k < 5; ++k) mixed.forces.push_back(particleForceDefaults(k));
    mixed.forces[1].gusts = 0.5f;
    mixed.forces[1].turbulence = 0.2f;
    mixed.forces[2].blackHole = 1;
    mixed.forces[2].x = 3;
    mixed.forces[4].affects = 1;
    effects.push_back(mixed);
    ParticleEffect heavy = mixed;
    heavy.rotate = 0;
    heavy.frames = 12;
    heavy.ticksPerFrame = 20;
    for (ParticleEmitter& em : heavy.emitters) {
        em.emission = 0;
        em.rate = 8;
        em.lifeMin = em.lifeMax = 600;
    }
    effects.push_back(heavy);
    for (const ParticleEffect& fx : effects) {
        ParticleRun run;
        // In order twice round, so the loop back to frame 0 starts again; then skipping frames.
        std::vector<int> order;
        for (int r = 0; r < 2; ++r)
            for (int i = 0; i < fx.frames; ++i) order.push_back(i);
        for (int i : {0, 3, 3, 7, fx.frames - 1}) order.push_back(i);
        for (int i : order) {
            const ParticleFrame stepped = renderParticles(run, fx, i);
            const ParticleFrame fresh = renderParticles(fx, i);
            ASSERT_EQ(stepped.colors, fresh.colors) << fx.name << " frame " << i;
            ASSERT_EQ(stepped.palettes, fresh.palettes) << fx.name << " frame " << i;
            ASSERT_EQ(stepped.count, fresh.count) << fx.name << " frame " << i;
        }
        // A changed effect starts again from the births.
        ParticleEffect other = fx;
        other.seed += 1;
        EXPECT_EQ(renderParticles(run, other, 1).colors, renderParticles(other, 1).colors) << fx.name;
    }
}

TEST(ParticleSim, ANewbornSitsAtItsBirthPlaceAndMovesAfter) {
    ParticleEffect fx = still(1);
    fx.emitters[0].burstCount = 1;
    fx.emitters[0].speedMin = fx.emitters[0].speedMax = 2;
    fx.emitters[0].spread = 0;
    fx.emitters[0].direction = 0;  // to the right
    fx.forces = {force(0)};
    fx.forces[0].strength = 5;  // would show at once if applied at age 0
    ParticleFrame f = renderParticles(fx, 0);
    EXPECT_EQ(pixel(f, 32, 16, 16), 3);
    f = renderParticles(fx, 1);  // one step: 2 right, 5 down
    EXPECT_EQ(pixel(f, 32, 18, 21), 3);
}

TEST(ParticleSim, WellsSwallowOnlyWhenPullingBlackHoles) {
    ParticleEffect fx = still(1);
    fx.emitters[0].burstCount = 5;
    ParticleForce well = particleForceDefaults(2);
    well.x = 0.5f;  // within 1.5 px of the birth place
    well.blackHole = 1;
    fx.forces = {well};
    EXPECT_EQ(renderParticles(fx, 0).count, 5);  // born this tick, no step yet
    EXPECT_EQ(renderParticles(fx, 1).count, 0);
    fx.forces[0].push = 1;
    EXPECT_EQ(renderParticles(fx, 1).count, 5);
    EXPECT_EQ(renderParticles(fx, 10).count, 5);

    // A wild force throws particles to infinity: they are simply not drawn.
    fx.forces = {force(0)};
    fx.forces[0].strength = 3e38f;
    EXPECT_EQ(renderParticles(fx, 3).count, 0);
}

TEST(ParticleSim, AffectsBitsAndEmittersFrom32On) {
    ParticleEffect fx = still(1);
    fx.emitters[0].burstCount = 1;
    fx.emitters.resize(41, fx.emitters[0]);
    for (ParticleEmitter& em : fx.emitters) em.enabled = 0;
    ParticleForce push = force(0);
    push.angle = 0;
    push.strength = 3;
    push.affects = 0;
    fx.forces = {push};
    for (int e : {3, 40}) {
        ParticleEffect one = fx;
        one.emitters[size_t(e)].enabled = 1;
        const ParticleFrame f = renderParticles(one, 1);
        const bool moved = pixel(f, 32, 19, 16) == 3;
        EXPECT_EQ(moved, e == 40) << "emitter " << e;
        EXPECT_EQ(pixel(f, 32, 16, 16) == 3, e == 3);
    }
}

TEST(ParticleSim, LooksColoursAndShapes) {
    ParticleEffect fx = still(1);
    fx.emitters[0].burstCount = 1;
    ParticleShape wide;
    wide.w = 5;
    wide.h = 1;
    wide.pixels = {1, 1, 1, 1, 1};
    ParticleShape even = wide;
    even.w = 4;
    even.pixels = {1, 2, 2, 1};
    fx.shapes = {wide, even};
    fx.emitters[0].looks = {{1, 1, 0, 0}};
    ParticleFrame f = renderParticles(fx, 0);
    for (int x = 12; x <= 20; ++x) EXPECT_EQ(pixel(f, 32, x, 16), x >= 14 && x <= 18 ? 1 : 0) << x;
    fx.emitters[0].looks = {{1, 1, 1, 0}};
    f = renderParticles(fx, 0);
    // Four wide: the particle's pixel is the second column.
    EXPECT_EQ(pixel(f, 32, 15, 16), 1);
    EXPECT_EQ(pixel(f, 32, 16, 16), 2);
    EXPECT_EQ(pixel(f, 32, 18, 16), 1);
    EXPECT_EQ(pixel(f, 32, 19, 16), 0);

    // Colour 0 hides dots but not painted colours; a taken colour of 0 hides the shape too.
    fx.emitters[0].colors = {0};
    EXPECT_EQ(renderParticles(fx, 0).count, 1);
    fx.emitters[0].looks = {{1, 1, 1, 1}};
    EXPECT_EQ(renderParticles(fx, 0).count, 0);
    fx.emitters[0].looks.clear();
    EXPECT_EQ(renderParticles(fx, 0).count, 0);

    // A missing shape draws the look's dot; size 3 is a plus on the emitter's palette.
    fx.emitters[0].colors = {2};
    fx.emitters[0].palette = 2;
    fx.emitters[0].looks = {{1, 3, 9, 0}};
    f = renderParticles(fx, 0);
    for (auto [x, y] : {std::pair{16, 15}, {15, 16}, {16, 16}, {17, 16}, {16, 17}}) {
        EXPECT_EQ(pixel(f, 32, x, y), 2);
        EXPECT_EQ(f.palettes[size_t(y * 32 + x)], 2);
    }
    EXPECT_EQ(pixel(f, 32, 15, 15), 0);
}

TEST(ParticleSim, RotationTurnsPositionsAndAngles) {
    ParticleEffect fx;
    fx.rotate = 90;
    ParticleEmitter em;
    em.x = 10;
    fx.emitters = {em};
    ParticleForce g = force(0);
    g.angle = 270;
    ParticleForce w = particleForceDefaults(2);
    w.x = 10;
    fx.forces = {g, w};
    const ParticleEffect r = particleRotated(fx);
    EXPECT_NEAR(r.emitters[0].x, 0, 1e-4);
    EXPECT_NEAR(r.emitters[0].y, -10, 1e-4);
    EXPECT_EQ(r.emitters[0].rotation, 90);
    EXPECT_EQ(r.forces[0].angle, 360);
    EXPECT_NEAR(r.forces[1].y, -10, 1e-4);
    EXPECT_EQ(r.forces[1].angle, 270);
    EXPECT_EQ(r.rotate, 0);
    fx.rotate = 0;
    EXPECT_EQ(particleRotated(fx).emitters[0].x, 10);
}

// ---- Baking.

// A sprite whose frames carry a mark at their top-left pixel; extra layers are on palette 0.
Sprite spriteWith(int w, int h, int frames, int layers) {
    Sprite s = Sprite::make("Target", w, h);
    for (int i = 1; i < layers; ++i) s.addLayer("L" + std::to_string(i), 0, i - 1);
    for (int i = 1; i < frames; ++i) s.addFrame(i - 1, false);
    for (SpriteFrame& f : s.frames) f.pixels[0][0] = 1;
    return s;
}

// One still particle at the origin on every frame (or only on the last one), on these palettes.
ParticleEffect frameMarks(int frames, std::vector<int> palettes = {0}, bool lastOnly = false) {
    ParticleEffect fx = still(lastOnly ? 1 : 0);
    fx.frames = frames;
    fx.emitters[0].rate = 1;
    fx.emitters[0].burstCount = 1;
    fx.emitters[0].burstTick = frames - 1;
    fx.emitters[0].lifeMin = fx.emitters[0].lifeMax = 1;
    const ParticleEmitter em = fx.emitters[0];
    fx.emitters.clear();
    for (int p : palettes) {
        fx.emitters.push_back(em);
        fx.emitters.back().palette = p;
    }
    return fx;
}

TEST(ParticleBake, NewSpriteLayersAndFrames) {
    ParticleEffect fx = still();
    fx.emitters[0].enabled = 0;
    Sprite s = bakeParticles(fx);
    ASSERT_EQ(s.layers.size(), 1u);
    EXPECT_EQ(s.layers[0].name, "Palette 0");
    EXPECT_EQ(s.layers[0].palette, 0);
    EXPECT_EQ(s.frames.size(), 64u);
    EXPECT_EQ(s.beat, 1);

    fx = particlePreset(3);
    fx.emitters[0].palette = 2;
    fx.emitters.push_back(fx.emitters[0]);
    fx.emitters[1].palette = 0;
    s = bakeParticles(fx);
    ASSERT_EQ(s.layers.size(), 2u);
    EXPECT_EQ(s.layers[0].name, "Palette 2");
    EXPECT_EQ(s.layers[0].palette, 2);
    EXPECT_EQ(s.layers[1].name, "Palette 0");
    EXPECT_EQ(s.width, 32);
    EXPECT_EQ(s.originY, 28);
    EXPECT_EQ(s.frames.size(), 8u);
    EXPECT_EQ(s.frames[3].duration, 3);
    // Each frame's pixels are what the preview shows, split by palette.
    const ParticleFrame f = renderParticles(fx, 3);
    for (int i = 0; i < 32 * 32; ++i) {
        const int layer = f.colors[size_t(i)] == 0 ? -1 : f.palettes[size_t(i)] == 2 ? 0 : 1;
        EXPECT_EQ(s.frames[3].pixels[0][size_t(i)], layer == 0 ? f.colors[size_t(i)] : 0);
        EXPECT_EQ(s.frames[3].pixels[1][size_t(i)], layer == 1 ? f.colors[size_t(i)] : 0);
    }
}

TEST(ParticleBake, IntoASpriteEdgeCases) {
    // A 16x16 sprite with its origin at (8, 8); the 32x32 effect's origin is (16, 16).
    struct Case {
        const char* what;
        int spriteFrames, spriteLayers;
        std::vector<int> palettes;
        int effectFrames;
        bool lastOnly;
        int first, count, mode, at, offsetX;
        bool loop;
        bool ok;
        int width, originX, frames, layers;
        std::vector<int> written;  // sprite frames holding a baked particle, ascending
    };
    const Case cases[] = {
        {"grows 8 on each side", 1, 1, {0}, 1, false, 0, 1, 1, 0, 0, false, true, 32, 16, 1, 1, {0}},
        {"136 wide is refused", 1, 1, {0}, 1, false, 0, 1, 1, 0, 112, false, false, 0, 0, 0, 0, {}},
        {"mode 2 at 7 layers", 1, 7, {0, 1}, 1, false, 0, 1, 2, 0, 0, false, false, 0, 0, 0, 0, {}},
        {"mode 0 needing a ninth layer", 1, 8, {0, 1}, 1, false, 0, 1, 0, 0, 0, false, false, 0, 0, 0, 0, {}},
        {"mode 0 at 7 layers adds one", 1, 7, {0, 1}, 1, false, 0, 1, 0, 0, 0, false, true, 32, 16, 2, 8, {1}},
        {"mode 1 from frame 2", 4, 1, {0}, 5, false, 0, 5, 1, 2, 0, false, true, 32, 16, 7, 1, {2, 3, 4, 5, 6}},
        {"mode 2 with loop", 4, 1, {0}, 5, false, 0, 5, 2, 2, 0, true, true, 32, 16, 4, 2, {0, 1, 2, 3}},
        {"mode 0 at -1 goes first", 2, 1, {0}, 3, false, 0, 3, 0, -1, 0, false, true, 32, 16, 5, 1, {0, 1, 2}},
        {"first 20 of 16", 1, 1, {0}, 16, true, 20, 16, 0, 0, 0, false, true, 32, 16, 2, 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Sprite s = spriteWith(16, 16, c.spriteFrames, c.spriteLayers);
        s.originX = s.originY = 8;
        const ParticleEffect fx = frameMarks(c.effectFrames, c.palettes, c.lastOnly);
        const Sprite before = s;
        const bool ok = bakeParticlesInto(s, fx, c.first, c.count, c.mode, c.at, c.offsetX, 0, false, c.loop);
        EXPECT_EQ(ok, c.ok);
        if (!ok) {
            EXPECT_TRUE(s == before) << "a refused bake leaves the sprite as it was";
            continue;
        }
        EXPECT_EQ(s.width, c.width);
        EXPECT_EQ(s.height, c.width);
        EXPECT_EQ(s.originX, c.originX);
        ASSERT_EQ(int(s.frames.size()), c.frames);
        EXPECT_EQ(int(s.layers.size()), c.layers);
        // The old art moved by the growth.
        int marks = 0;
        for (const SpriteFrame& f : s.frames) marks += f.pixels[0][8 * 32 + 8] == 1;
        int overwritten = 0;  // mode 1 clears the old frames it writes on
        for (int f : c.written) overwritten += c.mode == 1 && f < c.spriteFrames;
        EXPECT_EQ(marks, c.spriteFrames - overwritten);
        // The particle sits on the sprite's origin.
        const size_t origin = size_t(s.originY * s.width + s.originX);
        std::vector<int> written;
        for (size_t f = 0; f < s.frames.size(); ++f)
            for (size_t l = 0; l < s.layers.size(); ++l)
                if (s.frames[f].pixels[l][origin] != 0) {
                    written.push_back(int(f));
                    break;
                }
        EXPECT_EQ(written, c.written);
    }
}

TEST(ParticleBake, ModesKeepOrClearArtAndOrderTheFrames) {
    // Mode 0 at -1: effect frames 0, 1, 2 become sprite frames 0, 1, 2; only the last has a particle.
    const ParticleEffect fx = frameMarks(3, {0}, true);
    Sprite s = spriteWith(32, 32, 1, 1);
    s.originX = s.originY = 16;
    ASSERT_TRUE(bakeParticlesInto(s, fx, 0, 3, 0, -1, 0, 0, false, false));
    ASSERT_EQ(s.frames.size(), 4u);
    const size_t origin = 16 * 32 + 16;
    for (int k = 0; k < 3; ++k) EXPECT_EQ(s.frames[size_t(k)].pixels[0][origin], k == 2 ? 3 : 0) << k;
    EXPECT_EQ(s.frames[3].pixels[0][0], 1);  // the old frame, now last
    EXPECT_EQ(s.frames[0].duration, 1);

    // Mode 1 clears the target and sets its duration; mode 2 keeps both, on a new layer under the art.
    s = spriteWith(32, 32, 2, 1);
    s.originX = s.originY = 16;
    s.frames[1].duration = 9;
    Sprite layered = s;
    ASSERT_TRUE(bakeParticlesInto(s, fx, 2, 1, 1, 1, 0, 0, false, false));
    EXPECT_EQ(s.frames[1].pixels[0][0], 0);
    EXPECT_EQ(s.frames[1].pixels[0][origin], 3);
    EXPECT_EQ(s.frames[1].duration, 1);
    ASSERT_TRUE(bakeParticlesInto(layered, fx, 2, 1, 2, 1, 0, 0, true, false));
    ASSERT_EQ(layered.layers.size(), 2u);
    EXPECT_EQ(layered.layers[0].name, "Effect");
    EXPECT_EQ(layered.frames[1].pixels[0][origin], 3);
    EXPECT_EQ(layered.frames[1].pixels[1][0], 1);
    EXPECT_EQ(layered.frames[1].duration, 9);

    // Two palettes name their new layers after the effect and the palette.
    Sprite two = spriteWith(32, 32, 1, 1);
    ASSERT_TRUE(bakeParticlesInto(two, frameMarks(1, {2, 3}), 0, 1, 2, 0, 0, 0, false, false));
    ASSERT_EQ(two.layers.size(), 3u);
    EXPECT_EQ(two.layers[1].name, "Effect 2");
    EXPECT_EQ(two.layers[2].name, "Effect 3");
    EXPECT_EQ(two.layers[2].palette, 3);
}

// ---- Presets.

TEST(ParticlePresets, ShapeArt) {
    struct Row {
        int i;
        const char* name;
        const char* rows[6];
    } const rows[] = {
        {0, "Dot", {"......", "......", "..3...", "......", "......", "......"}},
        {1, "Round 3", {"......", "..3...", ".333..", "..3...", "......", "......"}},
        {2, "Round 5", {"......", ".333..", "33233.", "32123.", ".333..", "......"}},
        {3, "Plus", {"..3...", "..3...", "33333.", "..3...", "..3...", "......"}},
        {4, "Cross", {"3...3.", ".3.3..", "..3...", ".3.3..", "3...3.", "......"}},
        {5, "Star", {"..3...", ".333..", "33233.", ".333..", "..3...", "......"}},
        {6, "Ring", {".333..", "3...3.", "3...3.", "3...3.", ".333..", "......"}},
        {7, "Spark", {"..2...", "..3...", "23132.", "..3...", "..2...", "......"}},
    };
    for (const Row& r : rows) {
        const ParticleShape sh = particleShapePreset(r.i);
        EXPECT_EQ(sh.name, r.name);
        ASSERT_EQ(sh.pixels.size(), 36u);
        std::string art;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x) art += sh.pixels[size_t(y * 6 + x)] ? char('0' + sh.pixels[size_t(y * 6 + x)]) : '.';
        std::string want;
        for (const char* row : r.rows) want += row;
        EXPECT_EQ(art, want) << r.name;
    }
    EXPECT_EQ(particleShapePreset(99).name, "Spark");
    EXPECT_EQ(particleShapePreset(-3).name, "Dot");
}

TEST(ParticlePresets, Effects) {
    struct Row {
        const char* name;
        int originX, originY, frames, ticks, loop;
        std::vector<std::string> emitters;
        std::vector<int> forceKinds;
    } const rows[] = {
        {"Explosion", 16, 16, 12, 3, 0, {"Blast", "Sparks"}, {0}},
        {"Sparkle", 16, 16, 16, 4, 1, {"Twinkle"}, {}},
        {"Smoke", 16, 26, 16, 4, 1, {"Smoke"}, {3}},
        {"Fire", 16, 28, 8, 3, 1, {"Flames"}, {3, 1}},
        {"Rain", 16, 0, 8, 2, 1, {"Drops"}, {}},
        {"Snow", 16, 0, 24, 4, 1, {"Flakes"}, {3}},
        {"Dust puff", 16, 24, 10, 3, 0, {"Dust"}, {0}},
    };
    for (int i = 0; i < 7; ++i) {
        const Row& r = rows[i];
        const ParticleEffect fx = particlePreset(i);
        SCOPED_TRACE(r.name);
        EXPECT_EQ(fx.name, r.name);
        EXPECT_EQ(fx.name, kParticlePresetNames[i]);
        EXPECT_EQ(fx.w, 32);
        EXPECT_EQ(fx.originX, r.originX);
        EXPECT_EQ(fx.originY, r.originY);
        EXPECT_EQ(fx.frames, r.frames);
        EXPECT_EQ(fx.ticksPerFrame, r.ticks);
        EXPECT_EQ(fx.loop, r.loop);
        ASSERT_EQ(fx.emitters.size(), r.emitters.size());
        for (size_t k = 0; k < r.emitters.size(); ++k) EXPECT_EQ(fx.emitters[k].name, r.emitters[k]);
        ASSERT_EQ(fx.forces.size(), r.forceKinds.size());
        for (size_t k = 0; k < r.forceKinds.size(); ++k) {
            EXPECT_EQ(fx.forces[k].kind, r.forceKinds[k]);
            EXPECT_EQ(fx.forces[k].enabled, 1);
            EXPECT_EQ(fx.forces[k].affects, 0xFFFFFFFFu);
        }
        EXPECT_GT(renderParticles(fx, fx.frames / 2).count, 0);
    }
    // Details the rows above do not show.
    const ParticleEffect boom = particlePreset(0);
    for (const ParticleEmitter& em : boom.emitters) {
        EXPECT_EQ(em.emission, 1);
        EXPECT_EQ(em.burstTick, 0);
    }
    EXPECT_EQ(boom.emitters[1].burstCount, 14);
    EXPECT_EQ(boom.emitters[1].colors, (std::vector<int>{3, 2}));
    EXPECT_EQ(boom.emitters[0].colors, (std::vector<int>{3, 3, 2, 1}));
    const ParticleEffect fire = particlePreset(3);
    EXPECT_EQ(fire.forces[1].y, -14);
    EXPECT_EQ(fire.forces[1].radius, 18);
    EXPECT_FLOAT_EQ(fire.forces[0].turbulence, 0.08f);
    EXPECT_EQ(particlePreset(4).emitters[0].direction, 255);
    EXPECT_FLOAT_EQ(particlePreset(2).forces[0].gusts, 0.8f);
}

// ---- Shapes and the list edits.

TEST(ParticleEdits, DeletingShapesRenumbersLooks) {
    ParticleEffect fx;
    fx.shapes = {particleShapePreset(0), particleShapePreset(1), particleShapePreset(2)};
    ParticleEmitter em;
    em.looks = {{1, 1, 0, 0}, {1, 1, 1, 1}, {1, 1, 2, 0}, {0, 2, 2, 0}};
    fx.emitters = {em};
    deleteParticleShape(fx, 0);
    ASSERT_EQ(fx.shapes.size(), 2u);
    const std::vector<ParticleLook>& lk = fx.emitters[0].looks;
    EXPECT_EQ(lk[0].kind, 0);
    EXPECT_EQ(lk[0].size, 1);
    EXPECT_EQ(lk[1].kind, 1);
    EXPECT_EQ(lk[1].shape, 0);
    EXPECT_EQ(lk[2].shape, 1);
    EXPECT_EQ(lk[3].shape, 2);  // a dot look keeps its unused index

    ParticleEffect one;
    one.shapes = {particleShapePreset(5)};
    em.looks = {{1, 3, 0, 1}};
    one.emitters = {em};
    deleteParticleShape(one, 0);
    EXPECT_TRUE(one.shapes.empty());
    EXPECT_EQ(one.emitters[0].looks[0].kind, 0);
    EXPECT_EQ(one.emitters[0].looks[0].size, 1);

    // Shrinking to 4x3 and growing back keeps only the top-left 4x3.
    ParticleShape sh = particleShapePreset(4);
    resizeParticleShape(sh, 4, 3);
    resizeParticleShape(sh, 6, 6);
    const ParticleShape cross = particleShapePreset(4);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(sh.pixels[size_t(y * 6 + x)], x < 4 && y < 3 ? cross.pixels[size_t(y * 6 + x)] : 0) << x << "," << y;
}

TEST(ParticleEdits, EmitterDeleteAndMoveKeepForceMasks) {
    ParticleEffect fx;
    fx.emitters.resize(3);
    fx.emitters[2].name = "Third";
    ParticleForce f = particleForceDefaults(0);
    f.affects = 0b101;
    fx.forces = {f, f};
    fx.forces[1].affects = 0xFFFFFFFFu;
    deleteParticleEmitter(fx, 1);
    EXPECT_EQ(fx.emitters.size(), 2u);
    EXPECT_EQ(fx.emitters[1].name, "Third");
    EXPECT_EQ(fx.forces[0].affects, 0b11u | 0x80000000u);
    EXPECT_EQ(fx.forces[1].affects, 0xFFFFFFFFu);

    fx.emitters.resize(3);
    fx.forces[0].affects = 0b001;
    EXPECT_TRUE(moveParticleEmitter(fx, 0, +1));
    EXPECT_EQ(fx.emitters[0].name, "Third");
    EXPECT_EQ(fx.forces[0].affects, 0b010u);
    EXPECT_FALSE(moveParticleEmitter(fx, 0, -1));
    EXPECT_FALSE(moveParticleEmitter(fx, 2, +1));
    EXPECT_EQ(fx.forces[0].affects, 0b010u);
}

TEST(ParticleEdits, WindowValueRules) {
    struct Size {
        int in, out;
    } const sizes[] = {{13, 16}, {12, 16}, {11, 8}, {3, 8}, {70, 64}, {-20, 8}, {40, 40}};
    for (const Size& s : sizes) EXPECT_EQ(particleCanvasStep(s.in), s.out) << s.in;
    ParticleEffect fx;
    setParticleCanvas(fx, 48, 24);
    EXPECT_EQ(fx.w, 48);
    EXPECT_EQ(fx.originX, 24);
    EXPECT_EQ(fx.h, 24);
    EXPECT_EQ(fx.originY, 12);

    EXPECT_EQ(particleSeedFromInput(-5), 0u);
    EXPECT_EQ(particleSeedFromInput(77), 77u);
    EXPECT_EQ(particleSeedShown(0x80000005u), 5);

    ParticleEmitter em;
    setParticleLife(em, 50, 30);
    EXPECT_EQ(em.lifeMin, 50);
    EXPECT_EQ(em.lifeMax, 50);
    setParticleLife(em, 0, 0);
    EXPECT_EQ(em.lifeMin, 1);
    setParticleSpeed(em, -1, 2);
    EXPECT_EQ(em.speedMin, 0);
    EXPECT_EQ(em.speedMax, 2);

    struct Force {
        int kind;
        float x, angle, strength;
        int push;
    } const forces[] = {{0, 0, 270, 0.05f, 0}, {3, 0, 0, 0.01f, 0}, {1, 8, 270, 0.08f, 0}, {1, 8, 270, 0.08f, 1}, {2, 8, 270, 0.15f, 0}};
    for (int i = 0; i < 5; ++i) {
        const ParticleForce f = particleForceDefaults(i);
        EXPECT_EQ(f.kind, forces[i].kind);
        EXPECT_EQ(f.x, forces[i].x);
        EXPECT_EQ(f.y, 0);
        EXPECT_EQ(f.angle, forces[i].angle);
        EXPECT_FLOAT_EQ(f.strength, forces[i].strength);
        EXPECT_EQ(f.push, forces[i].push);
        EXPECT_EQ(f.enabled, 1);
        EXPECT_EQ(f.radius, 24);
        EXPECT_EQ(f.falloff, 1);
        EXPECT_EQ(f.blackHole, 0);
        EXPECT_EQ(f.gusts, 0);
        EXPECT_EQ(f.turbulence, 0);
        EXPECT_EQ(f.affects, 0xFFFFFFFFu);
    }
}

TEST(ParticleEdits, AProjectsParticleWorkIsBoundedWhenRead) {
    DocState s;
    ParticleEffect fx;
    ParticleEmitter em;
    em.lifeMin = 60000;
    em.lifeMax = 65535;
    em.rate = 1e9f;
    em.burstCount = 65535;
    fx.emitters = {em};
    s.particleEffects = {fx};
    DocState back;
    std::string message;
    ASSERT_TRUE(decodeProject(encodeProject(s), back, message)) << message;
    ASSERT_EQ(back.particleEffects.size(), 1u);
    const ParticleEmitter& r = back.particleEffects[0].emitters[0];
    EXPECT_EQ(r.lifeMin, 600);
    EXPECT_EQ(r.lifeMax, 600);
    EXPECT_EQ(r.rate, 8.0f);
    EXPECT_EQ(r.burstCount, 256);
}

}  // namespace
