#include "nes/palette.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Restores the process-wide display mask after each test.
struct MaskGuard {
    uint8_t saved = nes::displayMask();
    ~MaskGuard() { nes::setDisplayMask(saved); }
};

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | b << 16 | g << 8 | r; }

TEST(MasterColour, DisplayMaskCases) {
    struct Case {
        uint8_t mask, index;
        uint32_t want;
    };
    const Case cases[] = {
        {0x00, 0x16, 0xFF0038F8},
        {0x00, 0x0D, rgb(0, 0, 0)},
        {0x00, 0x56, 0xFF0038F8},                 // above 0x3F counts as index & 0x3F
        {0x01, 0x16, rgb(0xBC, 0xBC, 0xBC)},      // greyscale: the grey of the row
        {0x01, 0x3D, rgb(0xFC, 0xFC, 0xFC)},
        {0x01, 0x0C, rgb(0x7C, 0x7C, 0x7C)},
        {0x20, 0x30, rgb(255, 230, 187)},         // red emphasis: 312.2 clamps to 255
        {0xE0, 0x30, rgb(189, 189, 189)},         // all three: three quarters, truncated
        {0x40, 0x30, rgb(200, 255, 222)},         // 79.4, 108.6, 88.2 of 252
        {0x80, 0x16, rgb(224, 57, 0)},            // 90.5 of 248, 102.6 of 56
        {0x1E, 0x16, 0xFF0038F8},                 // bits 1-4 are ignored
        {0x21, 0x16, rgb(232, 172, 139)},         // greyscale and emphasis together: BCBCBC emphasised
    };
    MaskGuard guard;
    for (const Case& c : cases) {
        nes::setDisplayMask(c.mask);
        EXPECT_EQ(c.mask, nes::displayMask());
        EXPECT_EQ(c.want, nes::masterColorU32(c.index))
            << std::hex << "mask " << (int)c.mask << " index " << (int)c.index;
    }
}

TEST(MasterColour, MasterPaletteIgnoresTheMask) {
    MaskGuard guard;
    nes::setDisplayMask(0xE1);
    const uint8_t* p = nes::masterPalette();
    EXPECT_EQ(0xF8, p[0x16 * 3 + 0]);
    EXPECT_EQ(0x38, p[0x16 * 3 + 1]);
    EXPECT_EQ(0x00, p[0x16 * 3 + 2]);
    nes::setDisplayMask(0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(rgb(p[i * 3], p[i * 3 + 1], p[i * 3 + 2]), nes::masterColorU32((uint8_t)i)) << i;
}

TEST(Palettes, DefaultsAndUniversalColour) {
    nes::Palettes p;
    const uint8_t want[32] = {0x0F, 0x00, 0x10, 0x30, 0x0F, 0x01, 0x21, 0x31, 0x0F, 0x06, 0x16,
                              0x26, 0x0F, 0x09, 0x19, 0x29, 0x0F, 0x00, 0x10, 0x30, 0x0F, 0x01,
                              0x21, 0x31, 0x0F, 0x06, 0x16, 0x26, 0x0F, 0x09, 0x19, 0x29};
    for (int i = 0; i < 32; ++i) EXPECT_EQ(want[i], p.colors[i]) << i;

    p.set(3, 0, 0x21);
    for (int pal = 0; pal < 8; ++pal) {
        EXPECT_EQ(0x21, p.get(pal, 0));
        EXPECT_EQ(0x21, p.colors[pal * 4]);
    }
    p.set(2, 1, 0xFF);
    EXPECT_EQ(0x3F, p.colors[9]);
    EXPECT_EQ(0x3F, p.get(2, 1));
    EXPECT_EQ(0x3F, p.get(10, 5));  // palette counts modulo 8, entry modulo 4
    p.set(-1, 3, 0x12);
    EXPECT_EQ(0x12, p.colors[31]);

    // Entry 4 names entry 0 again; it must not split the universal colour.
    p.set(5, 4, 0x2A);
    for (int pal = 0; pal < 8; ++pal) EXPECT_EQ(0x2A, p.colors[pal * 4]);

    p.setDefault();
    EXPECT_EQ(nes::Palettes(), p);
}

TEST(Palettes, Decode) {
    nes::Palettes p;
    p.colors[17] = 0x2C;
    const nes::Palettes before = p;
    std::vector<uint8_t> bytes(40, 0x11);
    for (size_t bad : {0u, 15u, 17u, 31u, 33u}) {
        EXPECT_FALSE(p.decode(bytes.data(), bad)) << bad;
        EXPECT_EQ(before, p) << bad;
    }

    // 16 bytes: the background palettes only; the sprites keep theirs with the universal colour.
    std::vector<uint8_t> bg(16, 0x05);
    bg[0] = 0x4F;
    bg[1] = 0xC1;
    ASSERT_TRUE(p.decode(bg.data(), bg.size()));
    for (int pal = 0; pal < 8; ++pal) EXPECT_EQ(0x0F, p.colors[pal * 4]);
    EXPECT_EQ(0x01, p.colors[1]);
    EXPECT_EQ(0x2C, p.colors[17]);

    std::vector<uint8_t> all(32);
    for (int i = 0; i < 32; ++i) all[(size_t)i] = (uint8_t)(i + 0x40);
    ASSERT_TRUE(p.decode(all.data(), all.size()));
    for (int pal = 0; pal < 8; ++pal) EXPECT_EQ(0x00, p.colors[pal * 4]);  // entry 0 wins
    EXPECT_EQ(0x1F, p.colors[31]);
}

}  // namespace
