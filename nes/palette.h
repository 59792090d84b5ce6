// Sub-palettes, the NES master colours and the display mask (greyscale and colour emphasis).
#pragma once
#include <cstddef>
#include <cstdint>

namespace nes {

// Eight sub-palettes of four master indices 0x00-0x3F: 0-3 background, 4-7 sprites. Entry 0 of
// every sub-palette is the one universal background colour; the operations keep its eight copies equal.
struct Palettes {
    uint8_t colors[32];  // entry i of sub-palette p is colors[p * 4 + i]

    Palettes();
    void setDefault();
    uint8_t get(int palette, int entry) const;
    void set(int palette, int entry, uint8_t value);
    void syncUniversal();
    bool decode(const uint8_t* data, size_t size);

    bool operator==(const Palettes& o) const;
    bool operator!=(const Palettes& o) const { return !(*this == o); }
};

// The 64 master colours as 192 bytes R, G, B, ...; ignores the display mask. Safe from any thread.
const uint8_t* masterPalette();

// The mask byte in effect for masterColorU32: bit 0 greyscale, bits 5-7 emphasis. UI thread only.
void setDisplayMask(uint8_t mask);
uint8_t displayMask();

// The colour to draw for a master index under the current display mask, packed with red in the
// low byte and alpha 0xFF in the high byte.
uint32_t masterColorU32(uint8_t index);

}  // namespace nes
