#include "nes/ines.h"

#include <algorithm>

namespace nes {

bool parseRom(const std::vector<uint8_t>& b, RomInfo& info, std::string& error) {
    info = RomInfo();
    if (b.size() < 16 || b[0] != 0x4E || b[1] != 0x45 || b[2] != 0x53 || b[3] != 0x1A) return true;
    info.valid = 1;
    info.nes2 = (b[7] & 0x0C) == 0x08;
    info.trainer = (b[6] & 0x04) != 0;
    info.mirroring = b[6] & 0x01;
    info.mapper = (b[7] & 0xF0) | (b[6] >> 4);
    size_t prgUnits = b[4], chrUnits = b[5];
    if (info.nes2) {
        info.mapper |= (b[8] & 0x0F) << 8;
        // The high nibble 0xF selects the exponent form, which is not read: the low byte stays.
        if ((b[9] & 0x0F) != 0x0F) prgUnits |= (size_t)(b[9] & 0x0F) << 8;
        if ((b[9] >> 4) != 0x0F) chrUnits |= (size_t)(b[9] >> 4) << 8;
    }
    info.prgSize = prgUnits * 16384;
    info.chrSize = chrUnits * 8192;
    info.prgOffset = info.trainer ? 528 : 16;
    info.chrOffset = info.prgOffset + info.prgSize;
    const size_t need = info.chrOffset + info.chrSize;
    if (b.size() >= need) return true;
    error = "The header says the ROM is bigger than the file (" + std::to_string(need) + " bytes, file has " +
            std::to_string(b.size()) + ").";
    info.chrSize = b.size() > info.chrOffset ? (b.size() - info.chrOffset) / 16 * 16 : 0;
    return false;
}

void decodeTilesAt(const std::vector<uint8_t>& bytes, size_t offset, int count, std::vector<uint8_t>& pixels) {
    if (count < 0) count = 0;
    pixels.assign((size_t)count * 64, 0);
    const size_t size = bytes.size();
    auto at = [&](size_t k) -> uint8_t {
        // offset + k may wrap for offsets near SIZE_MAX; such bytes are past the end as well.
        return offset < size && k < size - offset ? bytes[offset + k] : 0;
    };
    for (int j = 0; j < count; ++j) {
        for (int r = 0; r < 8; ++r) {
            const uint8_t p0 = at((size_t)j * 16 + r), p1 = at((size_t)j * 16 + 8 + r);
            for (int x = 0; x < 8; ++x)
                pixels[(size_t)j * 64 + r * 8 + x] = (uint8_t)(((p0 >> (7 - x)) & 1) | (((p1 >> (7 - x)) & 1) << 1));
        }
    }
}

bool patchBytes(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& data, std::string& error) {
    if (offset > bytes.size() || bytes.size() - offset < data.size()) {
        error = "That would run past the end of the file.";
        return false;
    }
    std::copy(data.begin(), data.end(), bytes.begin() + (std::ptrdiff_t)offset);
    return true;
}

}  // namespace nes
