// libFuzzer target for the music check on FamiStudio exports users pick: any song text, sound
// effects text and sample size must give a result without crashing or hanging, whose include
// always says what goes in and never lets sound effects or samples in without music.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "nes/gamemusic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t dpcm = 0;
    std::memcpy(&dpcm, data, 4);
    data += 4;
    size -= 4;
    // The rest is the song text, then (after the first NUL) the sound effects text.
    const char* p = reinterpret_cast<const char*>(data);
    const void* nul = std::memchr(p, 0, size);
    const size_t split = nul ? (size_t)(static_cast<const char*>(nul) - p) : size;
    const std::string music(p, split);
    const std::string sfx = nul ? std::string(p + split + 1, size - split - 1) : std::string();
    const nes::MusicBuild b = nes::musicConfig(music, sfx, dpcm % 70000);
    if (!b.hasMusic && (b.hasSfx || b.hasDpcm || b.includeText != nes::musicDefaultsInc())) __builtin_trap();
    if (b.hasDpcm && (b.dpcmStart < 0xC000 || b.dpcmStart % 64 != 0 || b.dpcmStart + (int)(dpcm % 70000) > nes::kDpcmEnd))
        __builtin_trap();
    if (!b.hasDpcm && b.dpcmStart != nes::kDpcmEnd) __builtin_trap();
    if (b.includeText.empty() || b.includeText.back() != '\n') __builtin_trap();
    return 0;
}
