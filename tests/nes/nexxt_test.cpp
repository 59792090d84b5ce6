// NEXXT metasprite banks and session text: the writer's bytes, the reader's leniency, and round
// trips through both.
#include "nes/nexxt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

#include "nes/screens.h"
#include "nes/fileio.h"
#include "nes/sprite_export.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {

MetaBuild oneSprite(const std::string& id, std::vector<std::vector<MetaEntry>> frames) {
    MetaBuild b;
    BuiltSprite s;
    s.id = id;
    s.frames = std::move(frames);
    b.sprites.push_back(s);
    return b;
}

MetaEntry entry(int x, int y, uint8_t tile = 0, uint8_t attr = 0) {
    MetaEntry e;
    e.x = x, e.y = y, e.tile = tile, e.attr = attr;
    return e;
}

// Metasprite data (65536 bytes) with the given entries in slot 0: y byte, tile, attribute, x byte.
std::vector<uint8_t> slot0(const std::vector<std::array<uint8_t, 4>>& entries) {
    std::vector<uint8_t> data(kMetaspriteBytes, 0xFF);
    for (size_t i = 0; i < entries.size(); ++i) std::copy(entries[i].begin(), entries[i].end(), data.begin() + (std::ptrdiff_t)(i * 4));
    return data;
}

// A CHR whose tile n of every bank is filled with the value (n % 3) + 1 and has a 3 at its top-left.
Chr markedChr(int banks) {
    Chr chr;
    chr.reset(banks);
    for (int t = 0; t < banks * 256; ++t) {
        Tile& tile = chr.layers[0].tiles[(size_t)t];
        for (uint8_t& p : tile.pixels) p = (uint8_t)((t % 256) % 3 + 1);
        tile.pixels[0] = 3;
    }
    chr.recompositeAll();
    return chr;
}

TEST(Msb, FramesTakeSlotsAndEntriesThatFit) {
    std::vector<std::string> names;
    const std::vector<uint8_t> msb =
        exportMsb(oneSprite("hero", {{entry(0, 0, 1)}, {entry(0, 190, 2), entry(191, 0, 3), entry(0, 191, 4)}, {}}), &names);
    ASSERT_EQ(msb.size(), kMsbBytes);
    EXPECT_EQ(msb[0], 64);
    EXPECT_EQ(msb[1], 64);
    EXPECT_EQ(names, (std::vector<std::string>{"hero_0", "hero_1", "hero_2"}));
    EXPECT_EQ(msb[2], 64);
    EXPECT_EQ(msb[3], 1);
    const uint8_t* s1 = &msb[2 + 256];
    EXPECT_EQ(s1[0], 254);  // y 190
    EXPECT_EQ(s1[1], 2);
    EXPECT_EQ(s1[4 + 3], 255);  // x 191
    EXPECT_EQ(s1[8], 0xFF);      // y 191 left out
    for (size_t i = 2 + 2 * 256; i < msb.size(); ++i) ASSERT_EQ(msb[i], 0xFF) << i;
}

TEST(Msb, ReadsOnlyTheExactSize) {
    std::vector<uint8_t> data;
    int ox = 0, oy = 0;
    std::string error;
    EXPECT_FALSE(importMsb(std::vector<uint8_t>(65537, 0), data, ox, oy, error));
    EXPECT_EQ(error, "A NEXXT metasprite bank (.msb) is 65538 bytes.");
    std::vector<uint8_t> bytes(kMsbBytes, 0xFF);
    bytes[0] = 10, bytes[1] = 20;
    ASSERT_TRUE(importMsb(bytes, data, ox, oy, error));
    EXPECT_EQ(ox, 10);
    EXPECT_EQ(oy, 20);
    EXPECT_EQ(data.size(), kMetaspriteBytes);
}

TEST(Msb, MakesSpritesFromSlots) {
    const Chr chr = markedChr(2);
    // Two palette-1 entries side by side.
    std::vector<Sprite> s = metaspritesToSprites(slot0({{64, 1, 1, 64}, {64, 1, 1, 72}}).data(), 64, 64, chr, 1, false, {});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].name, "Metasprite 0");
    EXPECT_EQ(s[0].width, 16);
    EXPECT_EQ(s[0].height, 8);
    EXPECT_EQ(s[0].originX, 0);
    EXPECT_EQ(s[0].originY, 0);
    ASSERT_EQ(s[0].layers.size(), 1u);
    EXPECT_EQ(s[0].layers[0].name, "Palette 1");
    EXPECT_EQ(s[0].layers[0].palette, 1);

    // Palettes 2, 0, 2: palette 0 at the bottom, 2 on top; the earlier entry's pixels show.
    s = metaspritesToSprites(slot0({{0, 1, 2, 0}, {0, 2, 0, 0}, {0, 0, 2, 4}}).data(), 0, 0, chr, 0, false, {"named"});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].name, "named");
    ASSERT_EQ(s[0].layers.size(), 2u);
    EXPECT_EQ(s[0].layers[0].name, "Palette 0");
    EXPECT_EQ(s[0].layers[1].name, "Palette 2");
    const std::vector<uint8_t>& top = s[0].frames[0].pixels[1];
    EXPECT_EQ(top[5], 2);  // tile 1 (value 2) over tile 0 (value 1) where they overlap
    EXPECT_EQ(top[0], 3);  // tile 1's own top-left marker
    EXPECT_EQ(top[4], 2);  // the earlier entry covers the later one's marker
    EXPECT_EQ(top[12 * 0 + 11], 1);  // only the later entry covers x 11
    EXPECT_EQ(s[0].frames[0].pixels[0][0], 3);

    // 8x16: tile byte 5 draws tiles 4 and 5 of bank 1; with a vertical flip 5 is above 4.
    s = metaspritesToSprites(slot0({{0, 5, 0, 0}}).data(), 0, 0, chr, 0, true, {});
    ASSERT_EQ(s[0].height, 16);
    EXPECT_EQ(s[0].frames[0].pixels[0][1], 4 % 3 + 1);
    EXPECT_EQ(s[0].frames[0].pixels[0][8 * 8 + 1], 5 % 3 + 1);
    s = metaspritesToSprites(slot0({{0, 5, 0x80, 0}}).data(), 0, 0, chr, 0, true, {});
    EXPECT_EQ(s[0].frames[0].pixels[0][1], 5 % 3 + 1);
    EXPECT_EQ(s[0].frames[0].pixels[0][7 * 8], 3);  // the flipped marker: bottom row of the upper tile
    // One bank: both halves come from bank 0 (same marks here, so check it does not fail).
    EXPECT_EQ(metaspritesToSprites(slot0({{0, 5, 0, 0}}).data(), 0, 0, markedChr(1), 0, true, {}).size(), 1u);

    EXPECT_TRUE(metaspritesToSprites(slot0({}).data(), 0, 0, chr, 0, false, {}).empty());
}

TEST(Msb, ExportImportExportIsTheSame) {
    const MetaBuild b = oneSprite("a", {{entry(-8, -16, 7, 0x41), entry(0, -16, 8, 0x82)}, {entry(-64, 5, 1, 3)}});
    const std::vector<uint8_t> first = exportMsb(b, nullptr);
    std::vector<uint8_t> data;
    int ox, oy;
    std::string error;
    ASSERT_TRUE(importMsb(first, data, ox, oy, error));
    // Back to entries through the file's own layout, and out again.
    MetaBuild again;
    for (int slot = 0; slot < 256; ++slot) {
        std::vector<MetaEntry> frame;
        for (int j = 0; j < 64; ++j) {
            const uint8_t* e = &data[(size_t)slot * 256 + (size_t)j * 4];
            if (e[0] != 0xFF) frame.push_back(entry(e[3] - ox, e[0] - oy, e[1], e[2]));
        }
        if (!frame.empty()) {
            BuiltSprite s;
            s.frames.push_back(frame);
            again.sprites.push_back(s);
        }
    }
    EXPECT_EQ(exportMsb(again, nullptr), first);
}

// --- Session text.

DocState sampleState() {
    DocState s;
    s.chr = markedChr(2);
    s.chr.tileProps[3] = 0x05;
    s.chr.tileProps[300] = 0x80;
    s.tilePropNames[2] = "Rope";
    s.palettes.set(0, 1, 0x16);
    s.palettes.set(5, 3, 0x2A);
    s.nametable.tiles[33] = 7;
    s.nametable.attributes[17] = 2;
    s.bgBank = 1;
    s.ppuMask = 0x21;
    Sprite sp = Sprite::make("Hero", 16, 8);
    sp.layers[0].palette = 1;
    for (int x = 0; x < 12; ++x) sp.frames[0].pixels[0][(size_t)(3 * 16 + x)] = (uint8_t)(x % 3 + 1);
    sp.originX = 8;
    sp.originY = 8;
    s.sprites.push_back(sp);
    return s;
}

TEST(Nss, ExportThenImportGivesTheDocumentBack) {
    DocState s = sampleState();
    MetaBuild build = buildMetasprites(s.sprites, s.spriteHw);
    ASSERT_TRUE(build.error.empty());
    writeTilesToChr(build, s.chr);  // the metasprites' tiles must be in the CHR to come back
    s.chr.recompositeAll();
    const std::string text = exportNss(s, &build);
    EXPECT_EQ(text.compare(0, 10, "NSTssTXT\n\n"), 0);

    DocState back;
    std::string error, summary;
    ASSERT_TRUE(importNss(text, back, error, &summary)) << error;
    EXPECT_EQ(back.chr.banks, 2);
    EXPECT_EQ(back.chr.encode(0, 512), s.chr.encode(0, 512));
    EXPECT_EQ(back.chr.tileProps, s.chr.tileProps);
    EXPECT_EQ(back.tilePropNames[2], "Rope");
    EXPECT_EQ(back.palettes, s.palettes);
    EXPECT_EQ(back.nametable.tiles[33], 7);
    EXPECT_EQ(back.nametable.attributes[17], 2);
    EXPECT_EQ(std::vector<uint8_t>(back.nametable.attributes, back.nametable.attributes + 240),
              std::vector<uint8_t>(s.nametable.attributes, s.nametable.attributes + 240));
    EXPECT_EQ(back.bgBank, 1);
    EXPECT_EQ(back.ppuMask, 0x21);
    EXPECT_EQ(summary, "2 CHR banks, nametable 32x30 tiles, 1 metasprite (tiles from bank 1)");
    ASSERT_EQ(back.sprites.size(), 1u);
    const Sprite& got = back.sprites[0];
    EXPECT_EQ(got.name, "hero_0");
    // Every opaque pixel lands where it was, relative to the origin.
    int opaque = 0;
    for (size_t l = 0; l < got.layers.size(); ++l) {
        for (int y = 0; y < got.height; ++y) {
            for (int x = 0; x < got.width; ++x) {
                const uint8_t v = got.frames[0].pixels[l][(size_t)(y * got.width + x)];
                if (!v) continue;
                ++opaque;
                const int ox = x - got.originX + 8, oy = y - got.originY + 8;
                ASSERT_TRUE(ox >= 0 && ox < 16 && oy >= 0 && oy < 8);
                EXPECT_EQ(v, s.sprites[0].frames[0].pixels[0][(size_t)(oy * 16 + ox)]);
            }
        }
    }
    EXPECT_EQ(opaque, 12);
}

TEST(Nss, MultiScreenMapAndAttributeGrid) {
    DocState s;
    resizeMap(s, 2, 2);
    for (int i = 0; i < 4; ++i) {
        switchScreen(s, i);
        s.nametable.tiles[0] = (uint8_t)(10 + i);
        s.nametable.attributes[14 * 16 + 15] = (uint8_t)(i & 3);  // the last area row: half a byte row
        s.nametable.attributes[0] = (uint8_t)((i + 1) & 3);
    }
    switchScreen(s, 0);
    DocState back;
    std::string error, summary;
    ASSERT_TRUE(importNss(exportNss(s, nullptr), back, error, &summary));
    EXPECT_EQ(summary, "2 CHR banks, nametable 64x60 tiles (2x2 screens)");
    std::vector<uint8_t> t1, a1, t2, a2;
    mapTiles(s, t1, a1);
    mapTiles(back, t2, a2);
    EXPECT_EQ(t1, t2);
    EXPECT_EQ(a1, a2);
    EXPECT_TRUE(back.sprites.empty());
}

TEST(Nss, WriterRunsAndCleanNames) {
    DocState s;
    s.tilePropNames[0] = "Evil\nVarCHRBanks=1\tVarPPUMask=1\r";
    std::string text = exportNss(s, nullptr);
    EXPECT_NE(text.find("MetaSprites=ff[10000]\n"), std::string::npos);
    DocState back;
    std::string error;
    ASSERT_TRUE(importNss(text, back, error));
    EXPECT_EQ(back.chr.banks, 2);
    EXPECT_EQ(back.ppuMask, 0);
    EXPECT_EQ(back.tilePropNames[0], "Evil VarCHRBanks=1 VarPPUMask=1 ");

    // The run syntax itself: 00 00 00 0f and 64 x ff.
    s = DocState();
    s.palettes.colors[0] = s.palettes.colors[1] = s.palettes.colors[2] = 0;
    s.palettes.colors[3] = 0x0F;
    s.chr.reset(1);
    for (int i = 0; i < 64; ++i) s.chr.tileProps[(size_t)i] = 0xFF;
    s.chr.layers[0].tiles[0].pixels[7] = 1;  // plane 0 byte 0 = 01
    for (int i = 0; i < 8; ++i) s.chr.layers[0].tiles[1].pixels[i] = 3;  // 16 bytes: ff 00 ... ff 00 ...
    s.chr.recompositeAll();
    text = exportNss(s, nullptr);
    EXPECT_NE(text.find("\n\nPalette=00[3]0f"), std::string::npos);
    EXPECT_NE(text.find("\n\nCHRMain=0100[f]ff00[7]ff00[fe7]\n"), std::string::npos);
    EXPECT_NE(text.find("\n\n8_TileCollisionProperties=ff[40]00[c0]\n"), std::string::npos);
}

std::string session(const std::string& lines) { return "NSTssTXT\n\n" + lines; }

TEST(Nss, ReaderQuirks) {
    auto import = [](const std::string& lines, DocState& out, std::string* summary = nullptr) {
        std::string error;
        const bool ok = importNss(session(lines), out, error, summary);
        EXPECT_TRUE(ok) << error;
        return ok;
    };
    DocState d;
    // Banks: missing means 4 (16384 bytes), 0 clamps to 1 (4096 bytes).
    std::string summary;
    import("CHRMain=00\n", d, &summary);
    EXPECT_EQ(d.chr.banks, 4);
    EXPECT_EQ(summary, "4 CHR banks");
    import("VarCHRBanks=0\nCHRMain=00\n", d, &summary);
    EXPECT_EQ(d.chr.banks, 1);
    EXPECT_EQ(summary, "1 CHR bank");

    // Keys: leading spaces and backslashes go, TAB splits fields, CR is dropped, the first wins.
    import("  \\VarPPUMask=255\r\nVarPPUMask=0\nCHRMain=00\tVarBankActive=4096\n", d);
    EXPECT_EQ(d.ppuMask, 0xE1);
    EXPECT_EQ(d.bgBank, 1);
    import("VarBankActive=-5\nCHRMain=00\n", d);
    EXPECT_EQ(d.bgBank, 0);
    import("VarCHRBanks=1\nVarBankActive=8192\nCHRMain=00\n", d);
    EXPECT_EQ(d.bgBank, 0);
    import("VarBankActive=99999999999\nCHRMain=00\n", d);
    EXPECT_EQ(d.bgBank, 0);

    // Blocks: "ff[" is missing; "ffzz00" is one byte ff and zeros after; runs stop at the length.
    std::string error;
    EXPECT_FALSE(importNss(session("CHRMain=ff[\n"), d, error));
    EXPECT_EQ(error, "The session has no CHR data.");
    EXPECT_FALSE(importNss(session("CHRMain=ff[1g]\n"), d, error));
    import("VarCHRBanks=1\nCHRMain=ffzz00\n", d);
    EXPECT_EQ(d.chr.encode(0, 1)[0], 0xFF);
    EXPECT_EQ(d.chr.encode(0, 1)[1], 0x00);
    import("VarCHRBanks=1\nCHRMain=[5]07[ffffffffffffffffffffffffff]08\n", d);
    const std::vector<uint8_t> all = d.chr.encode(0, 256);
    EXPECT_EQ(all[3], 0x00);  // a run before the first byte repeats 0
    EXPECT_EQ(all[4], 0x07);
    EXPECT_EQ(all[4095], 0x07);  // the saturated run fills the room left, the 08 falls off the end

    // Palettes: without PixarooSpritePalSet the background set serves both.
    std::string pal(128, '0');
    pal.replace(2 * 32, 2, "21");      // set 2, entry 0
    pal.replace(2 * 33, 2, "d6");      // set 2, entry 1 with the top bits set
    import("VarPalBank=2\nCHRMain=00\nPalette=" + pal + "\n", d);
    EXPECT_EQ(d.palettes.get(0, 0), 0x21);
    EXPECT_EQ(d.palettes.get(0, 1), 0x16);
    EXPECT_EQ(d.palettes.get(4, 1), 0x16);

    // Map sizes: 40 wide makes two screens across, zeros after column 39; 5000 high resets to 32x30.
    import("VarNameW=40\nVarNameH=30\nCHRMain=00\nNameTable=01[4b0]\n", d, &summary);
    EXPECT_EQ(d.mapWidth, 2);
    EXPECT_EQ(d.mapHeight, 1);
    ASSERT_EQ(d.screens.size(), 2u);
    EXPECT_EQ(d.screens[1].tiles[7], 1);
    EXPECT_EQ(d.screens[1].tiles[8], 0);
    EXPECT_EQ(summary, "4 CHR banks, nametable 40x30 tiles (2x1 screens)");
    import("VarNameW=32\nVarNameH=5000\nCHRMain=00\nNameTable=02[3c0]\n", d, &summary);
    EXPECT_EQ(d.mapHeight, 1);
    EXPECT_EQ(d.nametable.tiles[959], 2);
    EXPECT_EQ(summary, "4 CHR banks, nametable 32x30 tiles");
}

// The bytes of a block the writer wrote: hex pairs, "[n]" making n copies in all.
std::vector<uint8_t> block(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    std::vector<uint8_t> out;
    for (size_t i = at + key.size() + 2; i < text.size() && text[i] != '\n';) {
        if (text[i] == '[') {
            const size_t close = text.find(']', i);
            out.insert(out.end(), std::stoul(text.substr(i + 1, close - i - 1), nullptr, 16) - 1, out.back());
            i = close + 1;
        } else {
            out.push_back((uint8_t)std::stoul(text.substr(i, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

int intLine(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    return std::stoi(text.substr(at + key.size() + 2));
}

TEST(Nss, FourPaletteBanksComeBackAsTheyWere) {
    // A NEXXT session: four banks of background colours, the second one active, sprites sharing it.
    std::string pal;
    char hex[3];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 16; ++i) {
            std::snprintf(hex, sizeof hex, "%02x", i % 4 ? 0x10 * (i % 4) + k * 3 + i / 4 : 0x0F);
            pal += hex;
        }
    const std::string text = session("VarPalBank=1\nCHRMain=00\nPalette=" + pal + "\n");
    DocState d;
    std::string error;
    ASSERT_TRUE(importNss(text, d, error)) << error;
    ASSERT_EQ(d.paletteSets.size(), 4u);
    EXPECT_EQ(d.curPaletteSet, 1);
    EXPECT_EQ(d.paletteSets[3].name, "Palette D");
    EXPECT_EQ(d.paletteSets[2].palettes.get(1, 2), 0x27);
    EXPECT_EQ(d.palettes.get(0, 1), 0x13);
    EXPECT_EQ(d.palettes.get(4, 1), 0x13);
    const std::string back = exportNss(d, nullptr);
    EXPECT_EQ(block(back, "Palette"), block(text, "Palette"));
    EXPECT_EQ(intLine(back, "VarPalBank"), 1);
    EXPECT_EQ(intLine(back, "PixarooSpritePalSet"), 1);

    // Three sets of ours, the last current: they take banks 0-2 and the sprite colours bank 3.
    DocState ours;
    ours.palettes.set(0, 1, 0x11);
    for (int k = 1; k < 3; ++k) {
        addPaletteSet(ours, "", true, nullptr);
        ours.palettes.set(0, 1, uint8_t(0x11 + k));
    }
    ours.palettes.set(5, 2, 0x2A);
    ASSERT_EQ(ours.paletteSets.size(), 3u);
    ASSERT_EQ(ours.curPaletteSet, 2);
    const std::string mine = exportNss(ours, nullptr);
    EXPECT_EQ(intLine(mine, "PixarooPaletteSets"), 3);
    EXPECT_EQ(intLine(mine, "VarPalBank"), ours.curPaletteSet);
    DocState again;
    ASSERT_TRUE(importNss(mine, again, error)) << error;
    ASSERT_EQ(again.paletteSets.size(), 3u);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(paletteSetAt(again, k).get(0, 1), paletteSetAt(ours, k).get(0, 1)) << k;
    EXPECT_TRUE(again.palettes == ours.palettes);

    // One set, as every session this program wrote before: background, sprites, background, sprites.
    const std::vector<uint8_t> one = block(exportNss(DocState(), nullptr), "Palette");
    const Palettes plain;
    EXPECT_EQ(std::vector<uint8_t>(one.begin(), one.begin() + 32), std::vector<uint8_t>(plain.colors, plain.colors + 32));
    EXPECT_EQ(std::vector<uint8_t>(one.begin() + 32, one.end()), std::vector<uint8_t>(one.begin(), one.begin() + 32));
}

TEST(Nss, SessionKeepsItsNameTableSize) {
    const struct Case {
        const char* name;
        int width, height;
        int paintX, paintY;  // a tile painted after the import; -1 none
        int wroteW, wroteH;
    } cases[] = {
        {"16 x 16", 16, 16, -1, -1, 16, 16},
        {"32 x 32", 32, 32, -1, -1, 32, 32},
        {"40 x 30", 40, 30, -1, -1, 40, 30},
        {"16 x 16, painted inside", 16, 16, 15, 15, 16, 16},
        {"16 x 16, painted outside", 16, 16, 16, 3, 32, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char lines[200];
        std::snprintf(lines, sizeof lines, "VarNameW=%d\nVarNameH=%d\nCHRMain=00\nNameTable=05[%x]\nAttrTable=e4[%x]\n", c.width,
                      c.height, c.width * c.height, (c.width + 3) / 4 * ((c.height + 3) / 4));
        DocState d;
        std::string error;
        ASSERT_TRUE(importNss(session(lines), d, error)) << error;
        if (c.paintX >= 0) d.nametable.tiles[c.paintY * 32 + c.paintX] = 9;
        const std::string text = exportNss(d, nullptr);
        EXPECT_EQ(intLine(text, "VarNameW"), c.wroteW);
        EXPECT_EQ(intLine(text, "VarNameH"), c.wroteH);
        EXPECT_EQ(block(text, "NameTable").size(), size_t(c.wroteW * c.wroteH));
        EXPECT_EQ(block(text, "AttrTable").size(), size_t((c.wroteW + 3) / 4 * ((c.wroteH + 3) / 4)));
        // What was read comes back the same.
        DocState back;
        ASSERT_TRUE(importNss(text, back, error)) << error;
        std::vector<uint8_t> t1, a1, t2, a2;
        mapTiles(d, t1, a1);
        mapTiles(back, t2, a2);
        EXPECT_EQ(t1, t2);
        EXPECT_EQ(a1, a2);
    }
}

TEST(Nss, RefusesWhatIsNoSession) {
    DocState d;
    d.bgBank = 1;
    std::string error;
    EXPECT_FALSE(importNss("NESSTses....", d, error));
    EXPECT_EQ(error, "This is an old binary NES Screen Tool session. Open and save it in NEXXT first to update it.");
    EXPECT_FALSE(importNss("NSTses00", d, error));
    EXPECT_EQ(error, "This is an old binary NES Screen Tool session. Open and save it in NEXXT first to update it.");
    EXPECT_FALSE(importNss("NSTss", d, error));
    EXPECT_EQ(error, "Not a NEXXT session (.nss) file.");
    EXPECT_FALSE(importNss(session("VarCHRBanks=2\n"), d, error));
    EXPECT_EQ(error, "The session has no CHR data.");
    EXPECT_EQ(d.bgBank, 1);
}

TEST(Nss, BuildErrorGivesAnEmptyMetaspriteBlock) {
    DocState s = sampleState();
    MetaBuild build = buildMetasprites(s.sprites, s.spriteHw);
    build.error = "too many tiles";
    const std::string text = exportNss(s, &build);
    EXPECT_NE(text.find("MetaSprites=ff[10000]\n"), std::string::npos);
    EXPECT_EQ(text.find("MetaSprite0="), std::string::npos);
}

TEST(Nss, LoaderReplacesTheDocumentAsOneUndoStep) {
    TempDir dir;
    DocState s = sampleState();
    dir.write("s.nss", exportNss(s, nullptr));
    Document doc;
    doc.chrPath = "old.chr";
    std::string error;
    ASSERT_TRUE(loadNss(doc, dir / "s.nss", error)) << error;
    EXPECT_EQ(doc.state.bgBank, 1);
    EXPECT_TRUE(doc.chrPath.empty());
    EXPECT_TRUE(doc.chrDirty && doc.palDirty && doc.namDirty && doc.projectDirty);
    EXPECT_EQ(doc.undoStack.size(), 1u);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.state.bgBank, 0);
    EXPECT_FALSE(loadNss(doc, dir / "missing.nss", error));
    EXPECT_EQ(error, "Could not read " + (dir / "missing.nss"));
    EXPECT_TRUE(loadByExtension(doc, dir / "s.nss", error)) << error;
}

// A sprite frame as the eye sees it: palette * 4 + colour of the top visible layer at each opaque
// pixel, by its place relative to the origin.
std::map<std::pair<int, int>, int> framePicture(const Sprite& sp, int frame) {
    std::map<std::pair<int, int>, int> out;
    for (int y = 0; y < sp.height; ++y)
        for (int x = 0; x < sp.width; ++x) {
            const int l = sp.topLayerAt(frame, x, y);
            if (l < 0) continue;
            const uint8_t v = sp.frames[(size_t)frame].pixels[(size_t)l][(size_t)(y * sp.width + x)];
            out[{x - sp.originX, y - sp.originY}] = sp.layers[(size_t)l].palette * 4 + v;
        }
    return out;
}

// Two sprites whose tiles were never built into the CHR, which holds other art on every tile: two
// layers of different palettes overlapping, a second frame, and a mirrored half that the build
// lays as one tile drawn flipped.
DocState unbuiltSprites() {
    DocState s;
    s.chr = markedChr(2);
    Sprite hero = Sprite::make("Hero", 16, 16);
    hero.layers[0].palette = 1;
    hero.addLayer("Belt", 2, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) hero.frames[0].pixels[0][(size_t)(y * 16 + x)] = (uint8_t)((x * 3 + y) % 4);
    for (int x = 2; x < 12; ++x) hero.frames[0].pixels[1][(size_t)(9 * 16 + x)] = 3;
    hero.addFrame(0, true);
    hero.frames[1].pixels[0][5] = 2;
    hero.originX = 8, hero.originY = 16;
    Sprite coin = Sprite::make("Coin", 16, 8);
    coin.layers[0].palette = 3;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t v = (uint8_t)(1 + (x + 2 * y) % 3);
            coin.frames[0].pixels[0][(size_t)(y * 16 + x)] = v;
            coin.frames[0].pixels[0][(size_t)(y * 16 + 15 - x)] = v;
        }
    coin.originX = 4, coin.originY = 2;
    s.sprites = {hero, coin};
    return s;
}

TEST(Nss, MetaspritesDrawnFromTheSessionEqualTheSprites) {
    const DocState s = unbuiltSprites();
    const MetaBuild build = buildMetasprites(s.sprites, s.spriteHw);
    ASSERT_TRUE(build.error.empty()) << build.error;
    ASSERT_GT(countMissingTiles(build, s.chr), 0);  // not built into the CHR
    const std::vector<uint8_t> chrBefore = s.chr.encode(0, 512);
    const std::string text = exportNss(s, &build);
    EXPECT_EQ(s.chr.encode(0, 512), chrBefore);  // the document keeps its CHR

    // Each metasprite, drawn from the exported file alone, is its frame's picture; and a second
    // round through the file draws the same again.
    DocState back, again;
    std::string error;
    ASSERT_TRUE(importNss(text, back, error)) << error;
    const MetaBuild backBuild = buildMetasprites(back.sprites, back.spriteHw);
    ASSERT_TRUE(importNss(exportNss(back, &backBuild), again, error)) << error;
    for (const DocState* read : {&back, &again}) {
        size_t k = 0;
        for (const Sprite& sp : s.sprites)
            for (int f = 0; f < (int)sp.frames.size(); ++f, ++k) {
                ASSERT_LT(k, read->sprites.size());
                EXPECT_EQ(framePicture(read->sprites[k], 0), framePicture(sp, f)) << sp.name << " frame " << f;
            }
        EXPECT_EQ(read->sprites.size(), k);
    }
}

// The sprite tiles replace tiles of the session's background bank only where its name table uses
// them and the picture changes.
TEST(Nss, ReportsNameTableTilesTheSpriteTilesReplace) {
    const struct Case {
        const char* what;
        int bgBank;
        std::vector<uint8_t> used;  // tiles the name table uses besides tile 0
        bool built;                 // the build's tiles already in the CHR
        int expect;
    } cases[] = {
        {"background in the sprite bank", 1, {1, 200}, false, 2},
        {"background in another bank", 0, {1, 200}, false, 0},
        {"tiles used past the build's", 1, {200, 201}, false, 1},
        {"tiles already built", 1, {1, 200}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocState s = unbuiltSprites();
        const MetaBuild build = buildMetasprites(s.sprites, s.spriteHw);
        ASSERT_GE(build.tiles.size(), 2u);
        ASSERT_LT(build.tiles.size(), 200u);
        if (c.built) writeTilesToChr(build, s.chr);
        s.bgBank = c.bgBank;
        for (size_t i = 0; i < c.used.size(); ++i) s.nametable.tiles[i + 1] = c.used[i];
        NssExportReport report;
        exportNss(s, &build, &report);
        EXPECT_EQ(report.nameTableTilesReplaced, c.expect);
    }
}

// Sessions that do not name the sprite bank: bank 1 unless the metasprites' tiles are all blank
// there and some hold art in bank 0.
TEST(Nss, SpriteBankGuess) {
    const struct Case {
        const char* what;
        bool art0, art1;   // tile 5 holds art in bank 0, in bank 1
        bool second;       // a second entry names tile 6, art in bank 1 only
        bool named, tall;
        int bank;
        const char* note;
    } cases[] = {
        {"art in bank 0 only", true, false, false, false, false, 0, ", as bank 1 is blank where they point"},
        {"art in both", true, true, false, false, false, 1, ""},
        {"blank in both", false, false, false, false, false, 1, ""},
        {"one tile with art in bank 1", true, false, true, false, false, 1, ""},
        {"the session names bank 1", true, false, false, true, false, 1, ""},
        {"8x16 mode", true, false, false, false, true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocState s;
        s.chr.reset(2);
        if (c.art0) s.chr.layers[0].tiles[5].pixels[9] = 2;
        if (c.art1) s.chr.layers[0].tiles[256 + 5].pixels[9] = 2;
        s.chr.layers[0].tiles[256 + 6].pixels[9] = 1;
        s.chr.recompositeAll();
        s.spriteHw.tall = c.tall;
        std::string text = exportNss(s, nullptr);
        if (!c.named) text.erase(text.find("PixarooSpriteBank="), std::strlen("PixarooSpriteBank=1\n"));
        const std::string entries = c.second ? "40050040400600" "48ff[fff8]" : "40050040ff[fffc]";
        text.replace(text.find("MetaSprites=ff[10000]"), std::strlen("MetaSprites=ff[10000]"), "MetaSprites=" + entries);
        DocState back;
        std::string error, summary;
        ASSERT_TRUE(importNss(text, back, error, &summary)) << error;
        ASSERT_EQ(back.sprites.size(), 1u);
        EXPECT_EQ(summary, "2 CHR banks, nametable 32x30 tiles, 1 metasprite (tiles from bank " + std::to_string(c.bank) +
                               c.note + ")");
        if (!c.tall) EXPECT_EQ(back.spriteHw.bank, c.bank);
    }
}

}  // namespace
