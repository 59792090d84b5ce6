// libFuzzer target for ROM images: any bytes parse (as a ROM or as a raw binary) without reading
// outside the image, the cut CHR always lies inside the file, and tiles decode from any offset.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/ines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    nes::RomInfo info;
    std::string error;
    const bool ok = nes::parseRom(bytes, info, error);
    if (!ok && error.empty()) __builtin_trap();
    if (!ok && info.chrSize && info.chrOffset + info.chrSize > bytes.size()) __builtin_trap();
    std::vector<uint8_t> pixels;
    const size_t offset = size ? data[0] * 7u : 0;
    nes::decodeTilesAt(bytes, offset, 4, pixels);
    nes::decodeTilesAt(bytes, info.chrOffset, 2, pixels);
    std::vector<uint8_t> patch(size / 3, 0xAA);
    const bool patched = nes::patchBytes(bytes, offset, patch, error);
    if (bytes.size() != size) __builtin_trap();
    if (patched != (offset <= size && size - offset >= patch.size())) __builtin_trap();
    nes::Nametable nt;
    for (int format = 0; format < 4; ++format) {
        if (!nes::readRomNametable(bytes, offset, format, nt, error) && error.empty()) __builtin_trap();
    }
    const std::vector<nes::RomBookmark> marks = nes::parseRomBookmarks(std::string(data, data + size));
    if (nes::parseRomBookmarks(nes::formatRomBookmarks(marks)).size() > marks.size()) __builtin_trap();
    return 0;
}
