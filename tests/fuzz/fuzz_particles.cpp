// libFuzzer target for particle effects read from a project: whatever the file holds, rendering
// and baking its effects must finish quickly without crashing or reading outside the records
// (shape sizes that disagree with their pixels, looks on missing shapes, odd kinds and falloffs).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/particle_fx.h"
#include "nes/project.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    nes::DocState state;
    std::string message;
    if (!nes::decodeProject(bytes, state, message)) return 0;
    size_t n = 0;
    for (const nes::ParticleEffect& fx : state.particleEffects) {
        if (++n > 4) break;
        const nes::ParticleFrame a = nes::renderParticles(fx, 0);
        const nes::ParticleFrame b = nes::renderParticles(fx, fx.frames - 1);
        if (a.colors.size() != a.palettes.size() || b.colors.size() != b.palettes.size()) __builtin_trap();
        nes::Sprite s = nes::Sprite::make("S", 16, 16);
        nes::bakeParticlesInto(s, fx, 0, 2, int(n % 3), 0, 0, 0, n & 1, true);
    }
    return 0;
}
