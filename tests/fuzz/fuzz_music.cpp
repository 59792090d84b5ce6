// libFuzzer target for the music check on FamiStudio exports users pick: any song text, sound
// effects text, sound engine source and sample size must give a result without crashing or
// hanging, whose include always says what goes in and never lets sound effects or samples in
// without music.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <string>

#include "nes/gamemusic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    uint32_t dpcm = 0;
    std::memcpy(&dpcm, data, 4);
    data += 4;
    size -= 4;
    // The rest is the song text, then (after the first NUL) the sound effects text, then (after
    // the next) the sound engine's source.
    const std::string all(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(all.find('\0'), all.size());
    const std::string music = all.substr(0, split);
    const std::string rest = split < all.size() ? all.substr(split + 1) : std::string();
    const size_t split2 = std::min(rest.find('\0'), rest.size());
    const std::string sfx = rest.substr(0, split2);
    const std::string engine = split2 < rest.size() ? rest.substr(split2 + 1) : std::string();
    const nes::MusicBuild b = nes::musicConfig(music, sfx, dpcm % 70000, engine);
    if (!b.hasMusic && (b.hasSfx || b.hasDpcm || b.includeText != nes::musicDefaultsInc())) __builtin_trap();
    if (b.hasDpcm && (b.dpcmStart < 0xC000 || b.dpcmStart % 64 != 0 || b.dpcmStart + (int)(dpcm % 70000) > nes::kDpcmEnd))
        __builtin_trap();
    if (!b.hasDpcm && b.dpcmStart != nes::kDpcmEnd) __builtin_trap();
    if (b.includeText.empty() || b.includeText.back() != '\n') __builtin_trap();
    return 0;
}
