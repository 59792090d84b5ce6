// libFuzzer target for emulator dumps: the first byte picks a file size class and a name, the rest
// is the file; classification, the sprite page search, the nametable and palette readers, the
// sprites made from OAM and the preview painting must never crash or read outside the data.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/dump.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    static const size_t kSizes[] = {0, 32, 256, 960, 1024, 2048, 4096, 8192, 16384, 24576, 65536};
    const uint8_t pick = data[0], opts = data[1];
    data += 2, size -= 2;
    nes::EmuDump dump;
    std::string desc;
    // The fuzzer's bytes repeated to a recognised size, so every row of the table is reached.
    for (int f = 0; f < 3; ++f) {
        const size_t n = (pick >> f) & 1 ? size : kSizes[(pick + f * 5) % 11];
        std::vector<uint8_t> file(n);
        for (size_t i = 0; i < n; ++i) file[i] = size ? data[(i * 31 + f) % size] : 0;
        const char* names[] = {"ppu.dmp", "game_CHR.bin", "pattern", "oam.bin"};
        nes::addDumpFile(dump, file, names[(opts + f) & 3], desc);
        if (desc.empty() || dump.report.size() != (size_t)f + 1) __builtin_trap();
    }
    nes::Nametable nt;
    for (int slot = -1; slot <= 4; ++slot) nes::dumpNametable(dump, slot, nt);
    nes::Palettes pal;
    nes::dumpPalette(dump, pal);
    const int gap = opts & 15;
    for (const nes::Sprite& s : nes::dumpSprites(dump, (opts >> 4) & 1, (opts >> 5) & 1, gap)) {
        if (s.width < 1 || s.width > 128 || s.height < 1 || s.height > 128) __builtin_trap();
        for (const auto& px : s.frames[0].pixels)
            if (px.size() != (size_t)s.width * s.height) __builtin_trap();
    }
    std::vector<uint32_t> picture(256 * 240);
    nes::paintOamSprites(dump, (opts >> 4) & 1, (opts >> 5) & 1, pal, picture);
    return 0;
}
