// The body of the sound preview fuzz targets: one decoder forced, the bytes decoded the way the
// Sounds window plays them. Any bytes must be refused with a message or decoded within the frame
// bound, never read out of bounds or hang.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/audio.h"

inline int fuzzPreview(const uint8_t* data, size_t size, audio::Format format) {
    // Enough for every decoder to run through many blocks, few enough to keep runs fast.
    constexpr unsigned long long kMaxFrames = 1u << 17;
    audio::Decoded out;
    std::string error;
    if (audio::decode(data, size, format, kMaxFrames, out, "fuzz", error)) {
        if (out.frames > kMaxFrames || (out.frames > 0 && out.channels == 0)) __builtin_trap();
    } else if (error.empty()) {
        __builtin_trap();
    }
    return 0;
}
