/*
 * Checks a nametable's starting values, the packing of its 16 x 15 area values into 64 attribute
 * bytes and back, its 960 and 1024 byte file forms, and what clearing and equality cover. Packing
 * is tested first against worked bytes, then by a round trip over random ones. Each test builds
 * its own objects, so their order does not matter.
 */
#include "nes/nametable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

// Areas lie row by row, 16 to a row: area 14,14 is index 238. The value goes in uncut, which the
// packing case with 7 needs.
void setArea(nes::Nametable& n, int ax, int ay, uint8_t v) { n.attributes[ay * 16 + ax] = v; }

TEST(Nametable, NewScreen) {
    nes::Nametable n;
    for (int i = 0; i < 960; ++i) ASSERT_EQ(0, n.tiles[i] | n.exBank[i] | n.exPalette[i]);
    for (int i = 0; i < 240; ++i) ASSERT_EQ(0, n.attributes[i]);
    EXPECT_EQ(0, n.mmc5);
    EXPECT_TRUE(n.layerContents.empty());
    EXPECT_EQ(-1, n.soundIndex);
    EXPECT_EQ(-1, n.paletteSetIndex);
}

TEST(NametableAttributes, PackingCases) {
    struct Area {
        int ax, ay;
        uint8_t v;
    };
    struct Case {
        const char* what;
        std::vector<Area> areas;
        int byte;
        uint8_t want;
    };
    // Area ax,ay belongs in byte ay / 2 * 8 + ax / 2, shifted by 2 for an odd ax and by 4 for an
    // odd ay. The first case gives 1 + (2 << 2) + (3 << 4) = 0x39; area 0,13 lands in byte 48 as 1
    // << 4 = 0x10.
    const Case cases[] = {
        {"four quadrants", {{0, 0, 1}, {1, 0, 2}, {0, 1, 3}, {1, 1, 0}}, 0, 0x39},
        {"bottom right", {{3, 3, 3}}, 9, 0xC0},
        {"values cut to two bits", {{2, 0, 7}}, 1, 0x03},
        {"last row keeps top half", {{14, 14, 2}, {15, 14, 3}}, 63, 0x0E},
        {"block row 6", {{0, 13, 1}}, 48, 0x10},
    };
    for (const Case& c : cases) {
        nes::Nametable n;
        for (const Area& a : c.areas) setArea(n, a.ax, a.ay, a.v);
        std::array<uint8_t, 64> packed = n.packAttributes();
        // The other 63 bytes must be 0, so a value spilling into a neighbour fails too.
        for (int b = 0; b < 64; ++b) EXPECT_EQ(b == c.byte ? c.want : 0, packed[(size_t)b]) << c.what << " byte " << b;
    }
}

TEST(NametableAttributes, UnpackOfTheLastRowTouchesOnlyAreaRow14) {
    nes::Nametable n;
    uint8_t packed[64] = {};
    // Bytes 56 to 63 span area rows 14 and 15, but the grid ends at row 14, so their upper four
    // bits have no area to go to.
    for (int b = 56; b < 64; ++b) packed[b] = 0xFF;
    n.unpackAttributes(packed);
    for (int ay = 0; ay < 15; ++ay)
        for (int ax = 0; ax < 16; ++ax) EXPECT_EQ(ay == 14 ? 3 : 0, n.attributes[ay * 16 + ax]) << ax << "," << ay;
}

TEST(NametableAttributes, PackAfterUnpackClearsOnlyTheMissingRow) {
    // The fixed seed makes a failing round repeat.
    std::mt19937 rng(99);
    for (int round = 0; round < 50; ++round) {
        uint8_t packed[64];
        for (uint8_t& b : packed) b = (uint8_t)rng();
        nes::Nametable n;
        n.unpackAttributes(packed);
        for (uint8_t a : n.attributes) ASSERT_LE(a, 3);
        std::array<uint8_t, 64> again = n.packAttributes();
        // In the last eight bytes only the low half survives: 0xB7 comes back as 0x07.
        for (int b = 0; b < 64; ++b) ASSERT_EQ(b >= 56 ? (packed[b] & 0x0F) : packed[b], again[(size_t)b]) << b;
    }
}

TEST(NametableFile, EncodeAndDecode) {
    nes::Nametable n;
    for (int i = 0; i < 960; ++i) n.tiles[i] = (uint8_t)(i * 7);
    for (int i = 0; i < 240; ++i) n.attributes[i] = (uint8_t)(i % 4);
    n.mmc5 = 1;
    n.exBank[3] = 9;
    n.soundIndex = 2;

    std::vector<uint8_t> plain = n.encode(false);
    std::vector<uint8_t> full = n.encode(true);
    ASSERT_EQ(960u, plain.size());
    ASSERT_EQ(1024u, full.size());
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), full.begin()));
    for (int b = 1016; b < 1024; ++b) EXPECT_EQ(0, full[(size_t)b] & 0xF0) << b;

    // The file has no room for the MMC5 data and links, so they are set by hand to make the full
    // comparison hold.
    nes::Nametable m;
    m.mmc5 = 1;
    m.exBank[3] = 9;
    m.soundIndex = 2;
    ASSERT_TRUE(m.decode(full.data(), full.size()));
    EXPECT_EQ(n, m);

    // 960 bytes: tiles only, the attributes are cleared.
    ASSERT_TRUE(m.decode(plain.data(), plain.size()));
    for (uint8_t a : m.attributes) ASSERT_EQ(0, a);
    EXPECT_EQ(9, m.exBank[3]);  // MMC5 data and links are not touched
    EXPECT_EQ(2, m.soundIndex);

    const nes::Nametable before = m;
    // As long as the largest size tried, so that even a decode reading all of it stays inside the
    // buffer.
    std::vector<uint8_t> odd(1025, 1);
    for (size_t size : {0u, 959u, 961u, 1000u, 1023u, 1025u}) {
        EXPECT_FALSE(m.decode(odd.data(), size)) << size;
        // A refused size must leave the nametable as it was, with no partial write.
        EXPECT_EQ(before, m) << size;
    }
}

TEST(Nametable, ClearKeepsBanksFlagAndLinks) {
    nes::Nametable n;
    n.mmc5 = 1;
    n.tiles[5] = 1;
    n.attributes[5] = 2;
    n.exBank[5] = 3;
    n.exPalette[5] = 3;
    n.layerContents.resize(2);
    n.soundIndex = 4;
    n.paletteSetIndex = 1;
    // Of the two MMC5 arrays, only the palettes are wiped.
    n.clear();
    EXPECT_EQ(0, n.tiles[5]);
    EXPECT_EQ(0, n.attributes[5]);
    EXPECT_EQ(0, n.exPalette[5]);
    EXPECT_EQ(3, n.exBank[5]);
    EXPECT_EQ(1, n.mmc5);
    EXPECT_EQ(2u, n.layerContents.size());
    EXPECT_EQ(4, n.soundIndex);
    EXPECT_EQ(1, n.paletteSetIndex);
}

TEST(NtLayerContent, EqualityIsOrderedAndFieldByField) {
    nes::NtStamp a, b;
    a.x = 10;
    b.kind = 1;
    nes::NtLayerContent one, two;
    one.stamps = {a, b};
    two.stamps = {b, a};
    EXPECT_NE(one, two);
    two.stamps = {a, b};
    EXPECT_EQ(one, two);

    // Each member takes part.
    nes::NtLayerContent base = one;
    // One copy per change; stamps are tried twice, by value and by count.
    std::vector<nes::NtLayerContent> changed(9, base);
    changed[0].stamps[1].flipV = 1;
    changed[1].paths.emplace_back();
    changed[2].objects.emplace_back();
    changed[3].bakeCells.emplace_back();
    changed[4].bakeAttrs.emplace_back();
    changed[5].bakeTiles.push_back(3);
    changed[6].paintedPalettes.assign(960, -1);
    changed[7].clashOverrides.assign(240, -1);
    changed[8].stamps.pop_back();
    for (size_t i = 0; i < changed.size(); ++i) EXPECT_NE(base, changed[i]) << i;

    nes::NtPath p, q;
    q.points = {{1, 2}};
    EXPECT_NE(p, q);
    // Copying p back leaves the seed as the only difference.
    q = p;
    q.seed = 2;
    EXPECT_NE(p, q);
    nes::NtObject o1, o2;
    o2.props = {0};
    EXPECT_NE(o1, o2);

    // The nametable compares its layer contents too.
    nes::Nametable n, m;
    n.layerContents = {base};
    // Both hold one layer content, so only a comparison reaching into its bake tiles tells them
    // apart.
    m.layerContents = {changed[5]};
    EXPECT_NE(n, m);
}

TEST(NtPath, Defaults) {
    nes::NtPath p;
    EXPECT_EQ(-1, p.brushIndex);
    EXPECT_EQ(-1, p.brushMetatile);
    EXPECT_EQ(-1, p.fillMetatile);
    EXPECT_EQ(4, p.fillPalette);
    EXPECT_EQ(1, p.widthCells);
    EXPECT_EQ(1u, p.seed);
    EXPECT_EQ(8u, sizeof(nes::NtBakeCell));
    EXPECT_EQ(4u, sizeof(nes::NtBakeAttr));
}

}  // namespace
