// ROM images and other binaries held whole in memory: the iNES / NES 2.0 header, NES tiles read
// from any byte offset, and bounded overwrites for writing CHR back into the image.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/nametable.h"

namespace nes {

// The parsed 16-byte header. Every field 0 for a file that is not an iNES image.
struct RomInfo {
    uint8_t valid = 0;      // at least 16 bytes starting "NES" 0x1A
    uint8_t nes2 = 0;       // byte 7 has bit 3 set and bit 2 clear
    int mapper = 0;
    uint8_t trainer = 0;    // a 512-byte trainer precedes the PRG data
    size_t prgOffset = 0;   // 16, or 528 with a trainer
    size_t prgSize = 0;     // PRG units x 16384
    size_t chrOffset = 0;   // prgOffset + prgSize
    size_t chrSize = 0;     // CHR units x 8192, cut to whole tiles the file holds; 0 for CHR RAM
    uint8_t mirroring = 0;  // byte 6 bit 0
};

// Fills info from the header. True for a file that is no iNES image (valid 0: a raw binary) and
// for a header that fits the file; false with a message in error when the header claims more
// bytes than the file holds (info is still filled, its chrSize cut to what is there).
bool parseRom(const std::vector<uint8_t>& bytes, RomInfo& info, std::string& error);

// `count` 2bpp planar tiles from `offset` on into pixels (64 values 0-3 per tile, row by row);
// bytes at or past the end of the image read as 0.
void decodeTilesAt(const std::vector<uint8_t>& bytes, size_t offset, int count, std::vector<uint8_t>& pixels);

// Copies data into bytes at offset when it fits wholly; otherwise "That would run past the end of
// the file." and nothing is written. The image never grows.
bool patchBytes(std::vector<uint8_t>& bytes, size_t offset, const std::vector<uint8_t>& data, std::string& error);

// A named offset in a ROM or binary, kept in a text file beside it.
struct RomBookmark {
    size_t offset = 0;
    std::string name;
};

// Bookmark file lines: the offset in bare upper-case hex, a TAB, the name. Reading skips lines that
// are empty or have no TAB, drops a CR before the LF, takes an optional "0x", stops the number at
// the first other character (unreadable gives 0) and keeps further TABs in the name.
std::vector<RomBookmark> parseRomBookmarks(const std::string& text);
std::string formatRomBookmarks(const std::vector<RomBookmark>& bookmarks);  // LF line ends

// The screen formats the nametable reader offers, in this order.
enum RomNtFormat : int { RomNtRaw1024 = 0, RomNtRaw960 = 1, RomNtRle = 2, RomNtLz4 = 3 };

// Reads the bytes at offset as a screen in the given format into nt (cleared first). message says
// what was read or why nothing was; true when nt holds a decoded screen.
bool readRomNametable(const std::vector<uint8_t>& bytes, size_t offset, int format, Nametable& nt, std::string& message);

}  // namespace nes
