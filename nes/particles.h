// Particle effect records: emitters that throw out particles, forces that push them and painted
// particle shapes, simulated from a seed into small sprite pictures. Positions are canvas pixels
// from the effect's origin, angles degrees (0 right, 90 up), time 60 Hz ticks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nes {

// One entry of an emitter's looks over a particle's life.
struct ParticleLook {
    int kind = 0;          // 0 a dot of `size`, 1 a painted shape
    int size = 1;          // 1 a pixel, 2 a 2x2 block, 3 a round dot of 5 pixels
    int shape = 0;         // index into ParticleEffect::shapes
    uint8_t takeColor = 0; // shape pixels take the particle's current colour

    bool operator==(const ParticleLook& o) const {
        return kind == o.kind && size == o.size && shape == o.shape && takeColor == o.takeColor;
    }
    bool operator!=(const ParticleLook& o) const { return !(*this == o); }
};

// A painted particle shape of at most 6x6 pixels: 0 transparent, 1-3 colour index.
struct ParticleShape {
    std::string name = "Shape";
    int w = 6, h = 6;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(36, 0);  // rows top to bottom

    bool operator==(const ParticleShape& o) const { return name == o.name && w == o.w && h == o.h && pixels == o.pixels; }
    bool operator!=(const ParticleShape& o) const { return !(*this == o); }
};

struct ParticleEmitter {
    std::string name = "Emitter";
    uint8_t enabled = 1;
    int shape = 0;            // birth area: 0 Point, 1 Line, 2 Circle, 3 Box
    float x = 0, y = 0;
    float size1 = 8, size2 = 8;  // Line length / Circle radius / Box width; Box height
    float angle = 0;          // direction of a Line
    int emission = 0;         // 0 continuously, 1 one burst
    float rate = 1.0f;        // particles per tick when continuous
    int burstCount = 24;
    int burstTick = 0;
    int lifeMin = 20, lifeMax = 40;       // ticks
    float speedMin = 0.4f, speedMax = 1.2f;  // pixels per tick
    float direction = 90;
    float spread = 360;
    float drag = 0;           // fraction of the velocity lost each tick
    int sizeStart = 1, sizeEnd = 1;
    int palette = 0;          // sprite palette 0-3
    std::vector<int> colors{3, 2, 1};  // colour over life, first to last; 0 draws nothing
    float rotation = 0;       // turns the shape and the launch direction together
    std::vector<ParticleLook> looks;   // empty: dot size follows sizeStart/sizeEnd
    uint8_t olderOnTop = 0;

    bool operator==(const ParticleEmitter& o) const {
        return name == o.name && enabled == o.enabled && shape == o.shape && x == o.x && y == o.y &&
               size1 == o.size1 && size2 == o.size2 && angle == o.angle && emission == o.emission &&
               rate == o.rate && burstCount == o.burstCount && burstTick == o.burstTick &&
               lifeMin == o.lifeMin && lifeMax == o.lifeMax && speedMin == o.speedMin && speedMax == o.speedMax &&
               direction == o.direction && spread == o.spread && drag == o.drag && sizeStart == o.sizeStart &&
               sizeEnd == o.sizeEnd && palette == o.palette && colors == o.colors && rotation == o.rotation &&
               looks == o.looks && olderOnTop == o.olderOnTop;
    }
    bool operator!=(const ParticleEmitter& o) const { return !(*this == o); }
};

// A force. The window and the presets set every field; the defaults only keep a fresh record
// defined, with `affects` on every emitter as a new force has it.
struct ParticleForce {
    int kind = 0;            // 0 Gravity, 1 Well, 2 Swirl, 3 Wind
    uint8_t enabled = 0;
    float x = 0, y = 0;      // centre of a Well or Swirl
    float angle = 0;         // direction of Gravity and Wind (270 pulls down)
    float strength = 0;
    float radius = 0;
    int falloff = 0;         // 0 Even, 1 Linear, 2 Sharp
    uint8_t push = 0;
    uint8_t blackHole = 0;
    float gusts = 0;
    float turbulence = 0;
    uint32_t affects = 0xFFFFFFFFu;  // bit i: acts on emitter i; emitters from 32 on always

    bool operator==(const ParticleForce& o) const {
        return kind == o.kind && enabled == o.enabled && x == o.x && y == o.y && angle == o.angle &&
               strength == o.strength && radius == o.radius && falloff == o.falloff && push == o.push &&
               blackHole == o.blackHole && gusts == o.gusts && turbulence == o.turbulence && affects == o.affects;
    }
    bool operator!=(const ParticleForce& o) const { return !(*this == o); }
};

struct ParticleEffect {
    std::string name = "Effect";
    int w = 32, h = 32;          // canvas, kept in 8..128
    int originX = 16, originY = 16;
    int frames = 16;             // 1..256
    int ticksPerFrame = 4;       // 1..255
    uint32_t seed = 1;
    uint8_t loop = 1;
    std::vector<ParticleEmitter> emitters;
    std::vector<ParticleForce> forces;
    std::vector<ParticleShape> shapes;
    float rotate = 0;            // turns the whole effect around its origin

    bool operator==(const ParticleEffect& o) const {
        return name == o.name && w == o.w && h == o.h && originX == o.originX && originY == o.originY &&
               frames == o.frames && ticksPerFrame == o.ticksPerFrame && seed == o.seed && loop == o.loop &&
               emitters == o.emitters && forces == o.forces && shapes == o.shapes && rotate == o.rotate;
    }
    bool operator!=(const ParticleEffect& o) const { return !(*this == o); }
};

}  // namespace nes
