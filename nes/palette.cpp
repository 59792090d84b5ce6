#include "nes/palette.h"

#include <cstring>

namespace nes {

namespace {

// The 64 master colours 0xRRGGBB, index = master index.
constexpr uint32_t kMaster[64] = {
    0x7C7C7C, 0x0000FC, 0x0000BC, 0x4428BC, 0x940084, 0xA80020, 0xA81000, 0x881400,
    0x503000, 0x007800, 0x006800, 0x005800, 0x004058, 0x000000, 0x000000, 0x000000,
    0xBCBCBC, 0x0078F8, 0x0058F8, 0x6844FC, 0xD800CC, 0xE40058, 0xF83800, 0xE45C10,
    0xAC7C00, 0x00B800, 0x00A800, 0x00A844, 0x008888, 0x000000, 0x000000, 0x000000,
    0xF8F8F8, 0x3CBCFC, 0x6888FC, 0x9878F8, 0xF878F8, 0xF85898, 0xF87858, 0xFCA044,
    0xF8B800, 0xB8F818, 0x58D854, 0x58F898, 0x00E8D8, 0x787878, 0x000000, 0x000000,
    0xFCFCFC, 0xA4E4FC, 0xB8B8F8, 0xD8B8F8, 0xF8B8F8, 0xF8A4C0, 0xF0D0B0, 0xFCE0A8,
    0xF8D878, 0xD8F878, 0xB8F8B8, 0xB8F8D8, 0x00FCFC, 0xF8D8F8, 0x000000, 0x000000,
};

// Colour emphasis factors in percent for red, green and blue; row = display mask >> 5.
constexpr float kEmphasis[8][3] = {
    {100.0f, 100.0f, 100.0f}, {123.9f, 91.5f, 74.3f}, {79.4f, 108.6f, 88.2f}, {101.9f, 98.0f, 65.3f},
    {90.5f, 102.6f, 127.7f},  {102.3f, 90.8f, 97.9f}, {74.1f, 98.7f, 100.1f}, {75.0f, 75.0f, 75.0f},
};

constexpr uint8_t kDefaultColors[16] = {
    0x0F, 0x00, 0x10, 0x30, 0x0F, 0x01, 0x21, 0x31, 0x0F, 0x06, 0x16, 0x26, 0x0F, 0x09, 0x19, 0x29,
};

uint8_t g_displayMask = 0;

uint32_t emphasise(uint32_t channel, float factor) {
    float v = (float)channel * factor / 100.0f;
    return v < 255.0f ? (uint32_t)v : 255u;
}

}  // namespace

Palettes::Palettes() { setDefault(); }

void Palettes::setDefault() {
    std::memcpy(colors, kDefaultColors, 16);
    std::memcpy(colors + 16, kDefaultColors, 16);
}

uint8_t Palettes::get(int palette, int entry) const {
    if ((entry & 3) == 0) return colors[0];
    return colors[((palette * 4) & 31) + (entry & 3)];
}

void Palettes::set(int palette, int entry, uint8_t value) {
    value &= 0x3F;
    // Entry 0 of every sub-palette is the one universal colour: writing it writes all eight.
    if ((entry & 3) == 0) {
        for (int p = 0; p < 8; ++p) colors[p * 4] = value;
        return;
    }
    colors[((palette * 4) & 31) + (entry & 3)] = value;
}

void Palettes::syncUniversal() {
    for (int p = 1; p < 8; ++p) colors[p * 4] = colors[0];
}

bool Palettes::decode(const uint8_t* data, size_t size) {
    if (!data || (size != 16 && size != 32)) return false;
    for (size_t i = 0; i < size; ++i) colors[i] = data[i] & 0x3F;
    syncUniversal();
    return true;
}

bool Palettes::operator==(const Palettes& o) const { return std::memcmp(colors, o.colors, sizeof colors) == 0; }

const uint8_t* masterPalette() {
    // Built once under the guarded initialisation of a local static: the picture-conversion
    // worker reads it off the user-interface thread.
    struct Table {
        uint8_t rgb[192];
        Table() {
            for (int i = 0; i < 64; ++i) {
                rgb[i * 3 + 0] = (uint8_t)(kMaster[i] >> 16);
                rgb[i * 3 + 1] = (uint8_t)(kMaster[i] >> 8);
                rgb[i * 3 + 2] = (uint8_t)kMaster[i];
            }
        }
    };
    static const Table table;
    return table.rgb;
}

void setDisplayMask(uint8_t mask) { g_displayMask = mask; }

uint8_t displayMask() { return g_displayMask; }

uint32_t masterColorU32(uint8_t index) {
    uint8_t m = g_displayMask;
    // Greyscale keeps only the brightness row: the grey column 0x00, 0x10, 0x20 or 0x30.
    int i = (m & 1) ? (index & 0x30) : (index & 0x3F);
    uint32_t r = (kMaster[i] >> 16) & 0xFF, g = (kMaster[i] >> 8) & 0xFF, b = kMaster[i] & 0xFF;
    if (m >= 32) {
        const float* f = kEmphasis[m >> 5];
        r = emphasise(r, f[0]);
        g = emphasise(g, f[1]);
        b = emphasise(b, f[2]);
    }
    return 0xFF000000u | b << 16 | g << 8 | r;
}

}  // namespace nes
