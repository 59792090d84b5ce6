// Emulator memory dumps: files saved from a paused game (PPU or CPU memory, pattern tables,
// nametable RAM, palette RAM, sprite memory) recognised by their size and name and collected into
// one record, and the game's hardware sprites turned back into editor sprites.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/nametable.h"
#include "nes/palette.h"
#include "nes/sprite.h"

namespace nes {

struct EmuDump {
    std::vector<uint8_t> chr;           // 2bpp tiles, 8 KB or a multiple; empty when no file gave tiles
    std::vector<uint8_t> nametables[4];  // $2000, $2400, $2800, $2C00: empty, 960 or 1024 bytes
    std::vector<uint8_t> palette;       // empty or 32 bytes of palette RAM
    std::vector<uint8_t> oam;           // empty or 256 bytes of sprite memory
    std::vector<std::string> report;    // "name: what was taken" per file offered
    int oamPage = -1;                   // CPU page of the sprites of the last CPU dump

    bool empty() const;
    int ntCount() const;
};

// Classifies one file by its size (and, for 16 and 64 KB, a name containing "chr" or "pattern")
// and stores what it holds. Appends a report line either way; false when the file was skipped.
bool addDumpFile(EmuDump& dump, const std::vector<uint8_t>& bytes, const std::string& name, std::string& description);

// The CPU page 1-7 that most likely holds the game's sprite table; 2 when none qualifies.
int findOamPage(const std::vector<uint8_t>& cpu);

// Nametable slot 0-3 of the dump into nt; false (nt untouched) when the slot is out of range or empty.
bool dumpNametable(const EmuDump& dump, int slot, Nametable& nt);
// The dump's eight sub-palettes sharing byte 0 as the background colour; false without palette RAM.
bool dumpPalette(const EmuDump& dump, Palettes& pal);

// One on-screen sprite-memory entry.
struct OamSprite {
    int x = 0;         // left edge, 0-255
    int y = 0;         // top line: OAM Y + 1
    uint8_t tile = 0;
    uint8_t attr = 0;  // palette bits 0-1, 0x20 behind, 0x40 flip left-right, 0x80 flip top-bottom
    int index = 0;     // 0-63; a lower index is drawn in front
};

// The entries with Y 238 or less, in increasing index; empty without 256 bytes of OAM.
std::vector<OamSprite> visibleOam(const EmuDump& dump);

// Calls fn(column, value) for the opaque pixels (values 1-3) of row k (0 to 7, or 15 for 8x16
// sprites) of one entry as the console shows it, flips applied; nothing for a row past the CHR.
template <class Fn>
void oamSpriteRow(const std::vector<uint8_t>& chr, const OamSprite& s, int table, bool tall, int k, Fn&& fn) {
    const int h = tall ? 16 : 8;
    const int r = (s.attr & 0x80) ? h - 1 - k : k;
    const int t = tall ? (s.tile & 0xFE) + (r > 7 ? 1 : 0) + 256 * (s.tile & 1) : 256 * table + s.tile;
    const size_t addr = (size_t)t * 16 + (size_t)(r & 7);
    if (addr + 8 >= chr.size()) return;
    const uint8_t lo = chr[addr], hi = chr[addr + 8];
    for (int c = 0; c < 8; ++c) {
        const int sh = (s.attr & 0x40) ? c : 7 - c;
        const int v = 2 * ((hi >> sh) & 1) + ((lo >> sh) & 1);
        if (v) fn(c, v);
    }
}

// Groups the visible entries whose boxes lie at most joinGap pixels apart (chains included) and
// paints each group, in reading order, into a sprite with one layer per sub-palette it uses.
// `table` is the pattern table of 8x8 sprites; 8x16 sprites take theirs from the tile's bit 0.
std::vector<Sprite> dumpSprites(const EmuDump& dump, int table, bool tall, int joinGap);

// Paints the visible entries over a 256 x 240 picture of packed colours (red in the low byte) the
// way the console shows them: the lower index in front, every sprite over the background.
void paintOamSprites(const EmuDump& dump, int table, bool tall, const Palettes& pal, std::vector<uint32_t>& picture);

}  // namespace nes
