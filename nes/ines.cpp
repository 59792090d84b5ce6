/*
 * Reads and edits a ROM or raw binary held as one byte vector. Offsets count from the first byte
 * of the file, header included, so the chrOffset that parseRom works out can be passed on
 * unchanged to the tile reader or the patcher. The functions share no state and compare offsets
 * with the vector's size before touching bytes. Bookmarks are converted between text and offsets
 * without looking at any image.
 */
#include "nes/ines.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "nes/codegen.h"
#include "nes/codec.h"

namespace nes {

bool parseRom(const std::vector<uint8_t>& b, RomInfo& info, std::string& error) {
    info = RomInfo();
    // The size test comes first, so the header bytes indexed here and below are known to exist.
    if (b.size() < 16 || b[0] != 0x4E || b[1] != 0x45 || b[2] != 0x53 || b[3] != 0x1A) return true;
    info.valid = 1;
    info.nes2 = (b[7] & 0x0C) == 0x08;
    info.trainer = (b[6] & 0x04) != 0;
    info.mirroring = b[6] & 0x01;
    // Byte 6 gives the low four bits and byte 7 the next four: 0x41 and 0x10 make mapper 0x14, or
    // 20.
    info.mapper = (b[7] & 0xF0) | (b[6] >> 4);
    size_t prgUnits = b[4], chrUnits = b[5];
    if (info.nes2) {
        // NES 2.0 adds bits 8-11 of the mapper and of both unit counts. With byte 4 at 0x02 and a
        // low nibble of 1 in byte 9, PRG is 0x102 = 258 units.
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
    // The comparison keeps the subtraction from wrapping when the file ends before CHR. With 100
    // bytes left, 96 are kept, six whole tiles. prgSize stays as claimed.
    info.chrSize = b.size() > info.chrOffset ? (b.size() - info.chrOffset) / 16 * 16 : 0;
    return false;
}

void decodeTilesAt(const std::vector<uint8_t>& bytes, size_t offset, int count, std::vector<uint8_t>& pixels) {
    // A negative count would turn into a huge size in the cast below.
    if (count < 0) count = 0;
    pixels.assign((size_t)count * 64, 0);
    const size_t size = bytes.size();
    auto at = [&](size_t k) -> uint8_t {
        // offset + k may wrap for offsets near SIZE_MAX; such bytes are past the end as well.
        return offset < size && k < size - offset ? bytes[offset + k] : 0;
    };
    for (int j = 0; j < count; ++j) {
        for (int r = 0; r < 8; ++r) {
            // A tile takes 16 bytes: eight rows of the low bit plane, then eight of the high one.
            const uint8_t p0 = at((size_t)j * 16 + r), p1 = at((size_t)j * 16 + 8 + r);
            // Bit 7 is the leftmost pixel. With p0 0x80 and p1 0xC0 the row starts 3, 2, then
            // zeros.
            for (int x = 0; x < 8; ++x)
                pixels[(size_t)j * 64 + r * 8 + x] = (uint8_t)(((p0 >> (7 - x)) & 1) | (((p1 >> (7 - x)) & 1) << 1));
        }
    }
}

bool patchBytes(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& data, std::string& error) {
    // Testing offset first keeps the subtraction from wrapping. Empty data exactly at the end is
    // accepted.
    if (offset > bytes.size() || bytes.size() - offset < data.size()) {
        error = "That would run past the end of the file.";
        return false;
    }
    std::copy(data.begin(), data.end(), bytes.begin() + (std::ptrdiff_t)offset);
    return true;
}

std::vector<RomBookmark> parseRomBookmarks(const std::string& text) {
    std::vector<RomBookmark> out;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t tab = line.find('\t');
        if (line.empty() || tab == std::string::npos) continue;
        size_t i = 0;
        // Requiring two characters before the TAB keeps the prefix test within the number.
        if (tab >= 2 && line[0] == '0' && (line[1] == 'x' || line[1] == 'X')) i = 2;
        size_t value = 0;
        for (; i < tab; ++i) {
            const int d = hexDigit(line[i]);
            if (d < 0) break;
            if (value > (SIZE_MAX >> 4)) break;  // a longer number than any file: keep what fits
            value = value * 16 + (size_t)d;
        }
        RomBookmark b;
        b.offset = value;
        b.name = line.substr(tab + 1);
        out.push_back(std::move(b));
    }
    return out;
}

std::string formatRomBookmarks(const std::vector<RomBookmark>& bookmarks) {
    std::string out;
    for (const RomBookmark& b : bookmarks) {
        char buf[32];
        // Only the number goes through the fixed buffer, so a name can have any length.
        std::snprintf(buf, sizeof buf, "%zX\t", b.offset);
        out += buf;
        out += b.name;
        out += '\n';
    }
    return out;
}

bool readRomNametable(const std::vector<uint8_t>& bytes, size_t offset, int format, Nametable& nt, std::string& message) {
    nt.clear();
    const size_t left = offset < bytes.size() ? bytes.size() - offset : 0;
    static const uint8_t kNone = 0;
    // With nothing left, the decoders still get a valid pointer along with a length of 0.
    const uint8_t* at = left ? bytes.data() + offset : &kNone;
    if (format == RomNtRaw1024 || format == RomNtRaw960) {
        const size_t count = format == RomNtRaw1024 ? 1024 : 960;
        if (left < count) {
            message = "Not enough bytes left in the file.";
            return false;
        }
        message = "Read " + std::to_string(count) + " bytes.";
        return nt.decode(at, count);
    }
    std::vector<unsigned char> out;
    // Any format value other than the two raw ones and RLE is treated as LZ4.
    const bool ok = format == RomNtRle ? rleDecode(at, left, out) : lz4Decompress(at, left, out, 1024);
    if (!ok) {
        message = format == RomNtRle ? "No valid neslib RLE data starts here." : "No valid LZ4 block starts here.";
        return false;
    }
    message = "Unpacked " + std::to_string(out.size()) + " bytes.";
    // Data can unpack without error and still be no screen: only 960 tile bytes, or those plus 64
    // attribute bytes, go on to nt.
    if (out.size() != 960 && out.size() != 1024) {
        message = "Unpacks to " + std::to_string(out.size()) + " bytes, not a nametable (960 or 1024).";
        return false;
    }
    return nt.decode(out.data(), out.size());
}

}  // namespace nes
