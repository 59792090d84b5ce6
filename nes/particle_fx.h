// Particle effects at work: the simulation that computes any frame of an effect on its own from the
// effect's seed (or carries the particles on from the frame before), baking frames into sprites,
// the built-in presets and painted shapes, and the list
// edits whose index bookkeeping the Particles window shares.
#pragma once
#include <cstdint>
#include <vector>

#include "nes/particles.h"
#include "nes/sprite.h"

namespace nes {

// One rendered frame: colour indices 0-3 (0 nothing) and the sprite palette of each pixel.
struct ParticleFrame {
    std::vector<uint8_t> colors;    // W*H, row-major
    std::vector<uint8_t> palettes;  // W*H, 0 where nothing is drawn
    int count = 0;                  // particles that put at least one pixel on the canvas
};

// The stateless hash behind every random choice: a float in [0, 1) from the seed and the
// particle's identity. Exposed so its values can be checked against an independent reference.
float particleRnd(uint32_t seed, int a, int b, int c, int d);
// The effect with its `rotate` applied to emitter positions and rotations, well and swirl
// centres and gravity and wind angles; `rotate` becomes 0.
ParticleEffect particleRotated(const ParticleEffect& effect);
// Work one rendered frame may do, in particle steps times (1 + the forces acting on them), counted
// as if every live particle were integrated from its birth. An effect at the window's largest
// values would otherwise take a tenth of a second per frame and far more with many emitters. The
// scan of births is charged first; the rest is shared fairly between the emitters (none gets more
// than it needs, the others split what is left), and each emitter leaves out its own oldest
// particles once its share is spent. Presets use about a hundredth of it.
constexpr long long kParticleWorkBudget = 500000;
// Frame `frame` (0-based) of the effect; a pure function of its arguments.
ParticleFrame renderParticles(const ParticleEffect& effect, int frame);

// The particles of the last frame rendered through it, so that frames asked for in order carry
// their particles forward instead of integrating each one again from its birth. The result is
// bit for bit the frame renderParticles(effect, frame) gives; a different effect or an earlier
// frame simply starts again from the births.
struct ParticleRun {
    struct Carried {
        int t, k;  // birth tick (unwrapped) and number on that tick
        float x, y, vx, vy;
        bool alive;  // false once a black hole took it
    };
    ParticleEffect effect;  // as given, before its rotation is applied
    int frame = -1;         // -1: nothing rendered yet
    std::vector<std::vector<Carried>> emitters;  // per emitter, newest tick first, then k
};
ParticleFrame renderParticles(ParticleRun& run, const ParticleEffect& effect, int frame);

// ---- Baking.
// The palettes the effect's enabled emitters draw with, in emitter order, each once; {0} for none.
std::vector<int> particlePalettes(const ParticleEffect& effect);
// A new sprite holding every frame of the effect, one layer per palette used. `frames`, when given,
// holds the effect's frames already rendered (index i is frame i) and saves rendering them again.
Sprite bakeParticles(const ParticleEffect& effect, const std::vector<ParticleFrame>* frames = nullptr);
// The sprite bakeParticles would make, holding only one rendered frame of the effect.
Sprite bakeParticleFrame(const ParticleEffect& effect, const ParticleFrame& frame);
// Bakes `count` effect frames from `first` into the sprite. Mode 0 adds new frames after sprite
// frame `at` (-1: before the first), 1 writes over frames from `at`, 2 adds layers on the frames
// from `at` (`loop`: wraps onto the first frames instead of adding frames). False when the bake
// does not fit (canvas over 128 pixels or more than 8 layers). `frames` as for bakeParticles.
bool bakeParticlesInto(Sprite& sprite, const ParticleEffect& effect, int first, int count, int mode, int at,
                       int offsetX, int offsetY, bool underArt, bool loop,
                       const std::vector<ParticleFrame>* frames = nullptr);

// ---- Presets.
extern const char* const kParticleShapeNames[8];
extern const char* const kParticlePresetNames[7];
ParticleShape particleShapePreset(int i);   // i clamped to 0..7
ParticleEffect particlePreset(int i);       // i in 0..6

// ---- Edits whose bookkeeping reaches beyond the record edited.
// Removes shape `j`: looks on it become one-pixel dots, looks on later shapes move down by one.
void deleteParticleShape(ParticleEffect& effect, int j);
// The shape at a new size, keeping the pixels both sizes have (sides kept in 1..6).
void resizeParticleShape(ParticleShape& shape, int w, int h);
// Removes emitter `k` and keeps every force's `affects` bits on the same emitters; bit 31 is set
// afterwards so emitters from 31 on stay acted on.
void deleteParticleEmitter(ParticleEffect& effect, int k);
// Swaps emitters b and b + d (d -1 or +1) with their `affects` bits; false when out of range.
bool moveParticleEmitter(ParticleEffect& effect, int b, int d);

// ---- The Particles window's value rules.
int particleCanvasStep(int v);  // nearest multiple of 8 (halves up), kept in 8..64
// A new canvas size: sides snapped with particleCanvasStep, the origin moved by half the change.
void setParticleCanvas(ParticleEffect& effect, int w, int h);
uint32_t particleSeedFromInput(int v);  // a negative entry stores 0
int particleSeedShown(uint32_t seed);   // the seed with bit 31 cleared
void setParticleLife(ParticleEmitter& em, int lo, int hi);
void setParticleSpeed(ParticleEmitter& em, float lo, float hi);
// A force as the Forces tab's add menu makes it: 0 Gravity, 1 Wind, 2 Well: pull, 3 Well: push,
// 4 Swirl.
ParticleForce particleForceDefaults(int item);
// Keeps values read from a project within the ranges the window offers where an unbounded value
// would cost unbounded work: life up to 600 ticks, rate up to 8 per tick, bursts up to 256.
void clampParticleWork(ParticleEffect& effect);

}  // namespace nes
