// NEXXT metasprite banks and session text: the writer's bytes, the reader's leniency, and round
// trips through both.
#include "nes/nexxt.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>

#include "nes/screens.h"
#include "nes/fileio.h"
#include "nes/project.h"
#include "nes/sprite_export.h"
#include "tests/nes/nexxt_session.h"
#include "tests/temp_dir.h"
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

// A .msb bank read as the Sprites window takes it: its sprites over the given CHR's bank 0,
// with the grid point it was read with and its metasprite bytes.
struct ReadBank {
    DocState doc;
    std::vector<uint8_t> data;
    int gx = 0, gy = 0;
};
bool readMsbInto(const std::vector<uint8_t>& file, const Chr& chr, ReadBank& read, std::string& error) {
    if (!importMsb(file, read.data, read.gx, read.gy, error)) return false;
    read.doc.chr = chr;
    read.doc.spriteHw.bank = 0;
    read.doc.sprites = metaspritesToSprites(read.data.data(), read.gx, read.gy, read.doc.chr, 0, false, {});
    return true;
}

TEST(Msb, FramesTakeSlotsAroundAGridPointThatFitsThem) {
    std::vector<std::string> names;
    // At the grid point 64, 64 the entry at y 191 would reach 255, the mark of a free entry: the
    // grid point moves up one.
    const std::vector<uint8_t> msb =
        exportMsb(oneSprite("hero", {{entry(0, 0, 1)}, {entry(0, 190, 2), entry(191, 0, 3), entry(0, 191, 4)}, {}}), &names);
    ASSERT_EQ(msb.size(), kMsbBytes);
    EXPECT_EQ(msb[0], 64);
    EXPECT_EQ(msb[1], 63);
    EXPECT_EQ(names, (std::vector<std::string>{"hero_0", "hero_1", "hero_2"}));
    EXPECT_EQ(msb[2], 63);
    EXPECT_EQ(msb[3], 1);
    const uint8_t* s1 = &msb[2 + 256];
    EXPECT_EQ(s1[0], 253);  // y 190
    EXPECT_EQ(s1[1], 2);
    EXPECT_EQ(s1[4 + 3], 255);  // x 191
    EXPECT_EQ(s1[8], 254);      // y 191
    EXPECT_EQ(s1[12], 0xFF);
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

    // Palettes 2, 0, 2, each entry over the next as on the console: the last one (palette 2, at
    // x 4) at the bottom, palette 0 over it, the first one (palette 2) on top.
    s = metaspritesToSprites(slot0({{0, 1, 2, 0}, {0, 2, 0, 0}, {0, 0, 2, 4}}).data(), 0, 0, chr, 0, false, {"named"});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].name, "named");
    ASSERT_EQ(s[0].layers.size(), 3u);
    EXPECT_EQ(s[0].layers[0].name, "Palette 2");
    EXPECT_EQ(s[0].layers[1].name, "Palette 0");
    EXPECT_EQ(s[0].layers[2].name, "Palette 2");
    const std::vector<uint8_t>& top = s[0].frames[0].pixels[2];
    EXPECT_EQ(top[5], 2);  // tile 1 (value 2) over tile 0 (value 1) where they overlap
    EXPECT_EQ(top[0], 3);  // tile 1's own top-left marker
    EXPECT_EQ(top[4], 2);
    EXPECT_EQ(top[11], 0);  // only the last entry covers x 11, in the bottom layer
    EXPECT_EQ(s[0].frames[0].pixels[0][11], 1);
    EXPECT_EQ(s[0].frames[0].pixels[0][4], 3);  // its marker, hidden by the entries over it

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

// What the console shows of a slot's entries over a CHR: at each place the first entry (in OAM
// order) with an opaque pixel there, as 16 x behind + 4 x palette + colour.
std::map<std::pair<int, int>, int> consolePicture(const std::vector<std::array<uint8_t, 4>>& entries, const Chr& chr,
                                                  int bank, int originX, int originY) {
    std::map<std::pair<int, int>, int> out;
    for (const auto& e : entries)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int sx = (e[2] & 0x40) ? 7 - x : x, sy = (e[2] & 0x80) ? 7 - y : y;
                const uint8_t v = chr.composite[(size_t)(bank * 256 + e[1])].pixels[sy * 8 + sx];
                if (v) out.emplace(std::make_pair(e[3] + x - originX, e[0] + y - originY), (e[2] & 0x20 ? 16 : 0) + 4 * (e[2] & 3) + v);
            }
    return out;
}

// Overlapping entries of different palettes (and priorities) come in stacked as the console draws
// them: the earlier entry in front.
TEST(Msb, OverlappingEntriesKeepTheConsolesOrder) {
    const Chr chr = markedChr(1);
    // Each entry: y byte, tile, attribute, x byte.
    const struct Case {
        const char* what;
        std::vector<std::array<uint8_t, 4>> entries;
        size_t layers;
    } cases[] = {
        {"a palette between two of another", {{64, 1, 1, 64}, {64, 2, 2, 68}, {64, 4, 1, 72}}, 3},
        {"palettes 2, 0, 2 over each other", {{0, 1, 2, 0}, {0, 2, 0, 0}, {0, 0, 2, 4}}, 3},
        {"no overlap: one layer per palette", {{0, 1, 1, 0}, {0, 2, 2, 8}, {0, 4, 1, 16}}, 2},
        {"a sprite behind the background", {{0, 1, 0x21, 0}, {0, 2, 1, 4}}, 2},
        {"flipped and overlapping", {{3, 5, 0xC3, 2}, {0, 7, 0, 0}, {6, 8, 0x43, 5}}, 3},
        {"more changes than a sprite has layers",
         {{0, 1, 0, 0}, {0, 2, 1, 0}, {0, 4, 0, 0}, {0, 5, 1, 0}, {0, 7, 0, 0}, {0, 8, 1, 0}, {0, 1, 0, 0}, {0, 2, 1, 0},
          {0, 4, 0, 0}, {0, 5, 1, 0}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<Sprite> s = metaspritesToSprites(slot0(c.entries).data(), 0, 0, chr, 0, false, {});
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].layers.size(), c.layers);
        EXPECT_EQ(framePicture(s[0], 0), consolePicture(c.entries, chr, 0, 0, 0));
        ASSERT_EQ(s[0].frames[0].sourceEntries.size(), c.entries.size());
        EXPECT_EQ(s[0].frames[0].sourceEntries[0].tile, c.entries[0][1]);
    }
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

// An integer line of session text.
int intLine(const std::string& text, const std::string& key) {
    const size_t at = text.find("\n" + key + "=");
    EXPECT_NE(at, std::string::npos) << key;
    return std::stoi(text.substr(at + key.size() + 2));
}

// Pieces far from the origin, through both exports and back: a 16 x 96 character standing on its
// origin (its top 96 pixels above it), a 96 x 16 one with its origin at its right edge, and a boss
// of 72 pieces, more than a NEXXT metasprite holds, which the export names.
TEST(Msb, PiecesFarFromTheOriginComeBackOrAreNamed) {
    const struct Case {
        const char* what;
        int w, h, originX, originY;
        const char* leftOut;  // the export's account of what it left out
    } cases[] = {
        {"tall, origin at its feet", 16, 96, 8, 96, ""},
        {"wide, origin at its right edge", 96, 16, 96, 8, ""},
        {"the same, far off the other way", 96, 16, -100, 8, ""},
        {"a boss of 72 pieces", 96, 48, 48, 48,
         " Not written whole: boss_0 (8 of its 72 pieces left out). A NEXXT metasprite holds 64 pieces."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocState s;
        s.sprites.push_back(solidSprite("Boss", c.w, c.h, c.originX, c.originY));
        const MetaBuild build = buildMetasprites(s.sprites, s.spriteHw);
        ASSERT_TRUE(build.error.empty()) << build.error;
        writeTilesToChr(build, s.chr);
        const bool whole = !*c.leftOut;

        MetaspriteFit fit;
        const std::vector<uint8_t> msb = exportMsb(build, nullptr, &fit);
        EXPECT_EQ(metaspriteFitText(fit), c.leftOut);
        EXPECT_EQ(msb[0], fit.gridX);
        EXPECT_EQ(msb[1], fit.gridY);
        std::vector<uint8_t> data;
        int ox = 0, oy = 0;
        std::string error;
        ASSERT_TRUE(importMsb(msb, data, ox, oy, error));
        const std::vector<Sprite> fromMsb = metaspritesToSprites(data.data(), ox, oy, s.chr, 1, false, {});
        ASSERT_EQ(fromMsb.size(), 1u);

        NssExportReport report;
        const std::string text = exportNss(s, &build, &report);
        // The session names a sprite of one frame by its own name.
        std::string named = c.leftOut;
        if (!named.empty()) named.replace(named.find("boss_0"), 6, "Boss");
        EXPECT_EQ(metaspriteFitText(report.fit), named);
        EXPECT_EQ(intLine(text, "VarSpriteGridX"), report.fit.gridX);
        EXPECT_EQ(intLine(text, "VarSpriteGridY"), report.fit.gridY);
        DocState back;
        ASSERT_TRUE(importNss(text, back, error)) << error;
        ASSERT_EQ(back.sprites.size(), 1u);

        const auto original = framePicture(s.sprites[0], 0);
        for (const Sprite* read : std::initializer_list<const Sprite*>{&fromMsb[0], &back.sprites[0]}) {
            const auto picture = framePicture(*read, 0);
            if (whole) {
                EXPECT_EQ(picture, original);
                continue;
            }
            // The 64 pieces written are where they were; the rest are missing.
            for (const auto& px : picture) EXPECT_EQ(original.at(px.first), px.second);
            EXPECT_EQ(picture.size(), original.size() - 8 * 64);
        }
    }
}

// One grid point serves a whole bank: the preferred one where every piece fits it, else the
// nearest that fits the most, and the pieces none can reach are named.
TEST(Msb, GridPointKeptWhereItFitsElseTheNearest) {
    const struct Case {
        const char* what;
        std::vector<std::vector<MetaEntry>> frames;
        int preferX, preferY, gridX, gridY;
        const char* leftOut;
    } cases[] = {
        {"fits the preferred", {{entry(-100, -60), entry(120, 100)}}, 100, 70, 100, 70, ""},
        {"nearest that fits", {{entry(-100, 0), entry(0, 180)}}, 64, 64, 100, 64, ""},
        {"a piece 200 below the origin", {{entry(0, 200)}}, 64, 64, 64, 54, ""},
        {"further apart than a byte reaches",
         {{entry(-200, 0), entry(-190, 0)}, {entry(150, 0)}},
         64,
         64,
         200,
         64,
         " Not written whole: hero_1 (its one piece left out). One grid point serves every metasprite, and their "
         "pieces lie further apart than its 255 pixels reach."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MetaspriteFit fit;
        exportMsb(oneSprite("hero", c.frames), nullptr, &fit, c.preferX, c.preferY);
        EXPECT_EQ(fit.gridX, c.gridX);
        EXPECT_EQ(fit.gridY, c.gridY);
        EXPECT_EQ(metaspriteFitText(fit), c.leftOut);
    }
    // Frames past the 256th have no slot, and the account says so.
    MetaspriteFit fit;
    exportMsb(oneSprite("many", std::vector<std::vector<MetaEntry>>(258, {entry(0, 0)})), nullptr, &fit);
    EXPECT_EQ(metaspriteFitText(fit), " 2 frames past the 256th left out: NEXXT holds 256 metasprites.");
}

// A metasprite wider than a sprite's canvas comes in cut at 128 pixels, and the import says which.
TEST(Msb, ImportSaysWhatTheCanvasCut) {
    const Chr chr = markedChr(1);
    std::vector<MetaspriteCut> clipped;
    std::vector<uint8_t> data = slot0({{64, 1, 0, 0}, {64, 2, 0, 8}, {64, 1, 0, 200}});
    const std::vector<Sprite> s = metaspritesToSprites(data.data(), 64, 64, chr, 0, false, {"Long"}, &clipped);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].width, 128);
    EXPECT_EQ(metaspriteClipText(clipped),
              "1 metasprite is larger than a sprite's 128 x 128 pixels and was cut: Long (1 of its 3 pieces reaching past the edge)");
    clipped.clear();
    metaspritesToSprites(slot0({{64, 1, 0, 0}, {64, 1, 0, 120}}).data(), 64, 64, chr, 0, false, {}, &clipped);
    EXPECT_TRUE(clipped.empty());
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
    EXPECT_EQ(got.name, "Hero");  // a sprite of one frame keeps its name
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

// A session's own grid point goes back out while every piece fits around it, and its name table
// size with it, also through a project; a piece that no longer fits moves the grid point as little
// as it must.
TEST(Nss, SessionKeepsItsGridPointAndSizeThroughAProject) {
    NexxtSession n;
    n.resize(16, 16);
    n.art(1, 1, 30);
    n.entry(0, 0, 100, 40, 1, 0);
    n.entry(0, 1, 108, 40, 1, 0x40);
    n.lines = "VarSpriteGridX=100\nVarSpriteGridY=40\n";
    DocState read, kept;
    std::string error;
    ASSERT_TRUE(importNss(n.text(), read, error)) << error;
    ASSERT_TRUE(decodeProject(encodeProject(read), kept, error)) << error;
    MetaBuild build = buildMetasprites(kept.sprites, kept.spriteHw);
    std::string text = exportNss(kept, &build);
    EXPECT_EQ(intLine(text, "VarNameW"), 16);
    EXPECT_EQ(intLine(text, "VarNameH"), 16);
    EXPECT_EQ(intLine(text, "VarSpriteGridX"), 100);
    EXPECT_EQ(intLine(text, "VarSpriteGridY"), 40);
    EXPECT_EQ(block(text, "MetaSprites"), n.meta);

    // The sprite's origin 60 pixels lower: its pieces start 60 above it, which the grid point
    // at y 40 cannot reach.
    kept.sprites[0].originY += 60;
    build = buildMetasprites(kept.sprites, kept.spriteHw);
    NssExportReport report;
    text = exportNss(kept, &build, &report);
    EXPECT_EQ(intLine(text, "VarSpriteGridX"), 100);
    EXPECT_EQ(intLine(text, "VarSpriteGridY"), 60);
    EXPECT_TRUE(report.fit.cut.empty());
    DocState back;
    ASSERT_TRUE(importNss(text, back, error)) << error;
    ASSERT_EQ(back.sprites.size(), 1u);
    EXPECT_EQ(framePicture(back.sprites[0], 0), framePicture(kept.sprites[0], 0));
}

// What a session holds beyond what a map or a sprite can: the summary names it.
TEST(Nss, ImportSaysWhatItCouldNotKeep) {
    NexxtSession wide;
    wide.entry(0, 0, 0, 64, 0, 0);
    wide.entry(0, 1, 200, 64, 0, 0);
    wide.art(1, 0, 20);
    const struct Case {
        const char* what;
        std::string text;
        const char* summary;
    } cases[] = {
        {"4096 x 4096 tiles", session("VarNameW=4096\nVarNameH=4096\nCHRMain=00\nNameTable=05[1000000]\n"),
         "4 CHR banks, nametable 4096x4096 tiles (16x16 screens), of which the map holds the top-left 512x480 (a map is at "
         "most 16x16 screens): 3584 columns and 3616 rows left out, holding 16531456 tiles other than tile 0"},
        {"600 x 30 blank tiles", session("VarNameW=600\nVarNameH=30\nCHRMain=00\nNameTable=00[4650]\n"),
         "4 CHR banks, nametable 600x30 tiles (16x1 screens), of which the map holds the top-left 512x30 (a map is at most "
         "16x16 screens): 88 columns left out"},
        {"a metasprite 208 pixels wide", wide.text(),
         "2 CHR banks, nametable 32x30 tiles, 1 metasprite (tiles from bank 1); 1 metasprite is larger than a sprite's 128 x "
         "128 pixels and was cut: Metasprite 0 (1 of its 2 pieces reaching past the edge)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocState d;
        std::string error, summary;
        ASSERT_TRUE(importNss(c.text, d, error, &summary)) << error;
        EXPECT_EQ(summary, c.summary);
    }
}

// A few bytes of session text can declare a name table of 4096 x 4096 tiles by repeats: the
// reader keeps the map's corner and counts the rest, so its memory follows the text and the
// corner, never the declared 16 MiB (a reader that unpacks the table whole fails under the cap).
TEST(Nss, AShortTextDeclaringAHugeNameTableIsReadWithinItsCorner) {
    const std::string text = session(
        "VarNameW=4096\nVarNameH=4096\nCHRMain=00\nNameTable=07[200]05[fffdfd]09[3]\nAttrTable=e4[100000]\n");
    ASSERT_LT(text.size(), 160u);
    DocState d;
    std::string error, summary;
    bool ok = false;
    {
        const AddressSpaceCap cap(12 << 20);
        try {
            ok = importNss(text, d, error, &summary);
        } catch (const std::bad_alloc&) {
            ADD_FAILURE() << "the reader unpacked more than the map's corner";
        }
    }
    ASSERT_TRUE(ok) << error;
    // The runs land where they belong: 512 tiles of 7 make row 0's kept 512 columns, the 5s follow
    // (what lies past the corner is counted, not kept), three 9s end the table.
    ASSERT_EQ(d.screens.size(), 256u);
    EXPECT_EQ(d.screens[0].tiles[0], 7);
    EXPECT_EQ(d.screens[15].tiles[31], 7);
    EXPECT_EQ(d.screens[0].tiles[32], 5);
    EXPECT_EQ(d.screens[255].tiles[959], 5);
    EXPECT_EQ(d.screens[0].attributes[0], 0);  // e4: 0 top left, 1 top right, 2 and 3 below
    EXPECT_EQ(d.screens[0].attributes[1], 1);
    EXPECT_EQ(d.screens[0].attributes[16], 2);
    EXPECT_EQ(d.screens[0].attributes[17], 3);
    // Every tile of the 4096 x 4096 is not tile 0: all but the corner's 512 x 480 are counted.
    EXPECT_NE(summary.find("holding " + std::to_string(4096LL * 4096 - 512 * 480) + " tiles other than tile 0"),
              std::string::npos)
        << summary;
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
    // The files the session replaced come back with the state, and go again on redo.
    EXPECT_EQ(doc.chrPath, "old.chr");
    EXPECT_FALSE(doc.chrDirty || doc.palDirty || doc.namDirty || doc.projectDirty);
    ASSERT_TRUE(doc.redo());
    EXPECT_TRUE(doc.chrPath.empty());
    EXPECT_TRUE(doc.chrDirty && doc.projectDirty);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.chrPath, "old.chr");
    EXPECT_FALSE(loadNss(doc, dir / "missing.nss", error));
    EXPECT_EQ(error, "Could not read " + (dir / "missing.nss"));
    EXPECT_TRUE(loadByExtension(doc, dir / "s.nss", error)) << error;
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

// A build whose own tiles overflow the bank (from tile $FF on, so its second tile byte wraps to 0)
// still gives the session its metasprite, each piece on a tile of the session's bank with room.
TEST(Nss, BuildOverflowingTheBankStillGivesTheMetasprites) {
    DocState s = sampleState();
    s.spriteHw.firstTile = 255;
    const MetaBuild build = buildMetasprites(s.sprites, s.spriteHw);
    ASSERT_FALSE(build.error.empty());
    ASSERT_EQ(build.tiles.size(), 2u);
    NssExportReport report;
    const std::string text = exportNss(s, &build, &report);
    EXPECT_EQ(report.metaspritesLeftOut, 0);
    EXPECT_NE(text.find("\nMetaSprite0=Hero\n"), std::string::npos);
    DocState back;
    std::string error;
    ASSERT_TRUE(importNss(text, back, error)) << error;
    ASSERT_EQ(back.sprites.size(), 1u);
    EXPECT_EQ(framePicture(back.sprites[0], 0), framePicture(s.sprites[0], 0));
}

// Sessions that do not name the sprite bank the way this program does: NEXXT's own key for it
// first, else the bank of 0 and 1 that draws more of the metasprites (then more entries and
// pixels), bank 1 when they draw alike.
TEST(Nss, SpriteBankGuess) {
    using Art = std::vector<std::pair<int, int>>;  // tile, opaque pixels
    const struct Case {
        const char* what;
        Art bank0, bank1;
        std::vector<std::vector<int>> slots;  // the tiles of each metasprite
        std::string lines;
        bool tall;
        int bank;
        const char* note;
    } cases[] = {
        {"art in bank 0 only", {{5, 20}}, {}, {{5}}, "", false, 0, ", which draws more of them than bank 1"},
        {"art in both banks", {{5, 20}}, {{5, 20}}, {{5}}, "", false, 1, ""},
        {"blank in both", {}, {}, {{5}}, "", false, 1, ""},
        {"one piece's art in each bank", {{5, 20}}, {{6, 20}}, {{5, 6}}, "", false, 1, ""},
        {"placeholders in bank 1 for some sprites", {{5, 20}, {6, 20}, {7, 20}}, {{5, 1}}, {{5}, {6}, {7}}, "", false, 0,
         ", which draws more of them than bank 1"},
        {"placeholders in bank 1 for some pieces", {{5, 20}, {6, 20}}, {{5, 1}}, {{5, 6}}, "", false, 0,
         ", which draws more of them than bank 1"},
        {"bank 1 draws more", {{5, 20}}, {{5, 20}, {6, 20}}, {{5}, {6}}, "", false, 1, ""},
        {"NEXXT's key names bank 0", {{5, 1}}, {{5, 20}, {6, 20}}, {{5}, {6}}, "VarBankActive_msprBuffer=0\n", false, 0, ""},
        {"NEXXT's key as a bank number", {{5, 20}}, {{5, 1}}, {{5}}, "VarBankActive_msprBuffer=1\n", false, 1, ""},
        {"NEXXT's key as an offset", {{5, 20}}, {{5, 1}}, {{5}}, "VarBankActive_msprBuffer=4096\n", false, 1, ""},
        {"our own key first", {{5, 20}}, {}, {{5}}, "PixarooSpriteBank=1\nVarBankActive_msprBuffer=0\n", false, 1, ""},
        {"8x16 mode", {{4, 20}}, {}, {{4}}, "BtnSprite8x16=1\n", true, 1, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NexxtSession n;
        for (const auto& a : c.bank0) n.art(0, a.first, a.second);
        for (const auto& a : c.bank1) n.art(1, a.first, a.second);
        for (size_t k = 0; k < c.slots.size(); ++k)
            for (size_t j = 0; j < c.slots[k].size(); ++j) n.entry((int)k, (int)j, 64 + 8 * (int)j, 64, c.slots[k][j], 0);
        n.lines = c.lines;
        DocState back;
        std::string error, summary;
        ASSERT_TRUE(importNss(n.text(), back, error, &summary)) << error;
        EXPECT_EQ(back.sprites.size(), c.slots.size());
        EXPECT_EQ(summary, "2 CHR banks, nametable 32x30 tiles, " + std::to_string(c.slots.size()) + " metasprite" +
                               (c.slots.size() == 1 ? "" : "s") + " (tiles from bank " + std::to_string(c.bank) + c.note + ")");
        if (!c.tall) EXPECT_EQ(back.spriteHw.bank, c.bank);
    }
}

// NEXXT draws a session's metasprites from the bank its own key names and knows nothing of ours:
// the export writes that key too, so a reader of it alone takes the bank the tiles are in, also
// where both banks draw them alike.
TEST(Nss, ExportNamesTheSpriteBankInNexxtsOwnKey) {
    for (int bank : {0, 1}) {
        SCOPED_TRACE(bank);
        NexxtSession n;
        n.art(0, 5, 20);
        n.art(1, 5, 20);
        n.entry(0, 0, 64, 64, 5, 0);
        n.lines = "VarBankActive_msprBuffer=" + std::to_string(bank * 4096) + "\n";
        DocState d;
        std::string error;
        ASSERT_TRUE(importNss(n.text(), d, error)) << error;
        ASSERT_EQ(d.spriteHw.bank, bank);
        const MetaBuild build = buildMetasprites(d.sprites, d.spriteHw);
        std::string text = exportNss(d, &build);
        EXPECT_NE(text.find("\nVarBankActive_msprBuffer=" + std::to_string(bank * 4096) + "\n"), std::string::npos);
        const std::string ours = "PixarooSpriteBank=" + std::to_string(bank) + "\n";
        const size_t at = text.find(ours);
        ASSERT_NE(at, std::string::npos);
        text.erase(at, ours.size());
        DocState back;
        ASSERT_TRUE(importNss(text, back, error)) << error;
        EXPECT_EQ(back.spriteHw.bank, bank);
    }
}

// What a session export does with the tiles of the metasprites: a frame read from the session
// and not edited keeps its entries and their tiles; a new or edited picture takes a tile no screen
// shows (never one the name table uses), or the frame is left out when there is none.
TEST(Nss, SessionExportKeepsTheBackground) {
    const struct Case {
        const char* what;
        bool shared;  // the metasprites' tiles are in the name table's bank
        bool edit;    // a pixel of the first sprite changes after the import
        bool full;    // the name table uses every tile of that bank
        int leftOut;
    } cases[] = {
        {"sprites in their own bank", false, false, false, 0},
        {"sprites share the name table's bank", true, false, false, 0},
        {"shared bank, an edited sprite", true, true, false, 0},
        {"own bank, an edited sprite", false, true, false, 0},
        {"shared bank full, an edited sprite", true, true, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The title screen draws tiles $00-$0F (the filler $0D most of all); three metasprites use
        // tiles $10-$14 of their bank, one of them twice and one flipped.
        NexxtSession n;
        const int sprBank = c.shared ? 0 : 1;
        for (int t = 0; t < 16; ++t) n.art(0, t, 4 + t);
        for (size_t i = 0; i < n.names.size(); ++i) n.names[i] = i % 7 ? 0x0D : (uint8_t)(i % 16);
        if (c.full)
            for (int t = 0; t < 256; ++t) n.names[(size_t)t * 3] = (uint8_t)t;
        for (int t = 0x10; t <= 0x14; ++t) n.art(sprBank, t, 30 + t);
        n.entry(0, 0, 60, 56, 0x10, 1);
        n.entry(0, 1, 68, 56, 0x11, 1);
        n.entry(0, 2, 60, 64, 0x12, 0x41);
        n.entry(1, 0, 64, 64, 0x13, 2);
        n.entry(1, 1, 64, 72, 0x13, 0x82);
        n.entry(2, 0, 61, 60, 0x14, 3);
        n.entry(2, 1, 64, 64, 0x10, 0);
        n.lines = "VarBankActive_msprBuffer=" + std::to_string(sprBank * 4096) + "\nMetaSprite0=PuzzleCursor\n";
        DocState d;
        std::string error;
        ASSERT_TRUE(importNss(n.text(), d, error)) << error;
        ASSERT_EQ(d.sprites.size(), 3u);
        ASSERT_EQ(d.spriteHw.bank, sprBank);
        if (c.edit) {
            Sprite& sp = d.sprites[0];
            sp.frames[0].pixels[0][(size_t)(3 * sp.width + 3)] ^= 1;
        }
        const MetaBuild build = buildMetasprites(d.sprites, d.spriteHw);
        ASSERT_TRUE(build.error.empty()) << build.error;
        NssExportReport report;
        const std::string text = exportNss(d, &build, &report);
        EXPECT_EQ(report.metaspritesLeftOut, c.leftOut);
        EXPECT_EQ(report.spriteTileBank, sprBank);

        // The background comes back whole: every tile a screen draws, and the name table.
        const std::vector<uint8_t> chrOut = block(text, "CHRMain");
        ASSERT_EQ(chrOut.size(), n.chr.size());
        for (uint8_t t : n.names)
            EXPECT_TRUE(std::equal(n.chr.begin() + t * 16, n.chr.begin() + t * 16 + 16, chrOut.begin() + t * 16)) << int(t);
        EXPECT_EQ(block(text, "NameTable"), n.names);
        const std::vector<uint8_t> metaOut = block(text, "MetaSprites");
        if (!c.edit) {
            // Nothing was edited: the CHR and the metasprites are the session's own.
            EXPECT_EQ(chrOut, n.chr);
            EXPECT_EQ(metaOut, n.meta);
        } else {
            // The untouched sprites keep their entries.
            EXPECT_TRUE(std::equal(n.meta.begin() + 256, n.meta.end(), metaOut.begin() + 256));
        }
        // What the session draws is what the document holds, sprite by sprite.
        DocState back;
        ASSERT_TRUE(importNss(text, back, error)) << error;
        ASSERT_EQ(back.sprites.size(), d.sprites.size() - (size_t)c.leftOut);
        for (size_t k = (size_t)c.leftOut; k < d.sprites.size(); ++k)
            EXPECT_EQ(framePicture(back.sprites[k - (size_t)c.leftOut], 0), framePicture(d.sprites[k], 0)) << k;
    }
}

// Reading a session back and writing it again gives the same text: names, the attribute bits
// below the last screen row, the metasprites and the CHR do not drift from round to round.
TEST(Nss, SecondExportOfAnImportedSessionIsTheFirst) {
    NexxtSession n;
    n.resize(64, 30);
    for (size_t i = 0; i < n.names.size(); ++i) n.names[i] = (uint8_t)(i % 5);
    for (int t = 0; t < 5; ++t) n.art(0, t, 10 + t);
    for (size_t i = 0; i < n.attr.size(); ++i) n.attr[i] = (uint8_t)(i * 37);
    n.attr[113] = 0xF0;  // rows 30 and 31 only, below the screen
    for (int t = 0x20; t < 0x24; ++t) n.art(1, t, 20 + t % 8);
    n.entry(0, 0, 120, 120, 0x20, 1);
    n.entry(0, 1, 128, 120, 0x21, 0x42);
    n.entry(1, 0, 124, 124, 0x22, 0x23);
    n.entry(1, 1, 120, 120, 0x23, 0);
    n.entry(3, 0, 128, 128, 0x21, 0);
    n.entry(3, 1, 132, 128, 0x22, 0);  // over the one before, in the same palette
    n.lines = "VarSpriteGridX=128\nVarSpriteGridY=128\nMetaSprite0=PuzzleCursor\nMetaSprite1=Cursor Blink\n";
    DocState first, second;
    std::string error;
    ASSERT_TRUE(importNss(n.text(), first, error)) << error;
    MetaBuild build = buildMetasprites(first.sprites, first.spriteHw);
    const std::string once = exportNss(first, &build);
    // Slot 3 stays slot 3, and the empty slot 2 has no name.
    EXPECT_NE(once.find("\nMetaSprite0=PuzzleCursor\nMetaSprite1=Cursor Blink\nMetaSprite3=Metasprite 3\n"),
              std::string::npos);
    EXPECT_EQ(block(once, "MetaSprites"), n.meta);
    EXPECT_EQ(block(once, "AttrTable"), n.attr);
    EXPECT_EQ(block(once, "CHRMain"), n.chr);
    ASSERT_TRUE(importNss(once, second, error)) << error;
    build = buildMetasprites(second.sprites, second.spriteHw);
    EXPECT_EQ(exportNss(second, &build), once);
    // Kept as a project in between, the same again.
    DocState kept;
    ASSERT_TRUE(decodeProject(encodeProject(first), kept, error)) << error;
    build = buildMetasprites(kept.sprites, kept.spriteHw);
    const std::string viaProject = exportNss(kept, &build);
    EXPECT_EQ(block(viaProject, "MetaSprites"), block(once, "MetaSprites"));
    EXPECT_EQ(block(viaProject, "CHRMain"), block(once, "CHRMain"));
}

}  // namespace

// A bank of our own whose pieces partly show tiles that are blank in bank 0 (a CHR smaller than
// the one they were drawn with), with flips, palettes, the priority bit and pieces 1 pixel apart:
// imported and exported again without an edit it is the same file, byte for byte, its empty
// slots too, and so after the project is saved and opened again. A metasprite the user changed is
// built anew in its own slot; the others keep their pieces.
TEST(Msb, AnUnchangedBankComesBackByteForByte) {
    Chr chr;
    chr.reset(2);
    for (int t = 1; t <= 3; ++t) {
        for (int i = 0; i < 64; ++i) chr.layers[0].tiles[(size_t)t].pixels[i] = uint8_t((i * 7 + t) % 4);
    }
    chr.recompositeAll();
    const int ox = 0x50, oy = 0x60;
    const std::vector<std::vector<std::array<uint8_t, 4>>> metasprites = {
        // y, tile, attribute, x: four pieces of tiles blank in bank 0.
        {{oy, 0x10, 0x00, ox}, {oy, 0x11, 0x01, ox + 8}, {oy + 8, 0x12, 0x02, ox}, {oy + 8, 0x13, 0x03, ox + 8}},
        {{oy - 1, 1, 0x40, ox - 7}, {oy - 1, 2, 0x81, ox + 1}, {oy + 7, 3, 0x22, ox - 6}, {oy + 7, 0x20, 0x00, ox + 2}},
        {{oy, 1, 0x00, ox}},
    };
    const size_t kSlots[] = {0, 3, 7};  // a game's bank with room kept between its metasprites
    std::vector<uint8_t> file(kMsbBytes, 0xFF);
    file[0] = ox, file[1] = oy;
    for (size_t m = 0; m < metasprites.size(); ++m)
        for (size_t j = 0; j < metasprites[m].size(); ++j)
            std::copy(metasprites[m][j].begin(), metasprites[m][j].end(),
                      file.begin() + 2 + (std::ptrdiff_t)(kSlots[m] * 256 + j * 4));
    auto slotBytes = [](const std::vector<uint8_t>& f, size_t slot) {
        return std::vector<uint8_t>(f.begin() + 2 + (std::ptrdiff_t)(slot * 256), f.begin() + 2 + (std::ptrdiff_t)(slot * 256 + 256));
    };

    ReadBank read;
    std::string error;
    ASSERT_TRUE(readMsbInto(file, chr, read, error)) << error;
    DocState& s = read.doc;
    const int gx = read.gx, gy = read.gy;
    ASSERT_EQ(s.sprites.size(), 3u);
    EXPECT_EQ(blankMetaEntries(read.data.data(), s.chr, 0, false).blank, 5);

    MetaspriteFit fit;
    std::vector<std::string> names;
    EXPECT_EQ(exportMsb(buildMetasprites(s.sprites, s.spriteHw), &names, &fit, gx, gy, &s), file);
    EXPECT_EQ(names.size(), 3u);
    EXPECT_EQ(fit.pieces, 9);
    EXPECT_TRUE(fit.cut.empty());

    DocState reopened;
    ASSERT_TRUE(decodeProject(encodeProject(s), reopened, error)) << error;
    EXPECT_EQ(exportMsb(buildMetasprites(reopened.sprites, reopened.spriteHw), nullptr, nullptr, gx, gy, &reopened), file);
    // A session keeps the slots too.
    const MetaBuild build = buildMetasprites(s.sprites, s.spriteHw);
    DocState session;
    ASSERT_TRUE(importNss(exportNss(s, &build), session, error)) << error;
    ASSERT_EQ(session.sprites.size(), 3u);
    for (size_t m = 0; m < 3; ++m) EXPECT_EQ(session.sprites[m].frames[0].sourceSlot, (int)kSlots[m]);

    // The last metasprite painted over: it alone is built from its pixels, in its own slot; a new
    // sprite takes the first empty one.
    s.sprites[2].frames[0].pixels[0][0] = 3;
    s.sprites.push_back(s.sprites[1]);
    s.sprites.back().frames[0].sourceSlot = -1;
    const std::vector<uint8_t> edited = exportMsb(buildMetasprites(s.sprites, s.spriteHw), nullptr, nullptr, gx, gy, &s);
    EXPECT_EQ(slotBytes(edited, 0), slotBytes(file, 0));
    EXPECT_EQ(slotBytes(edited, 3), slotBytes(file, 3));
    EXPECT_NE(slotBytes(edited, 7), slotBytes(file, 7));
    EXPECT_NE(slotBytes(edited, 7), std::vector<uint8_t>(256, 0xFF));
    EXPECT_NE(slotBytes(edited, 1), std::vector<uint8_t>(256, 0xFF));
    EXPECT_EQ(slotBytes(edited, 2), std::vector<uint8_t>(256, 0xFF));
}

// NEXXT clears an entry by its Y byte alone and leaves the others: entries marked unused (Y $FF)
// that still hold a tile byte, between used ones and after them, come back where they stood when
// nothing was edited, after the project is saved and opened again too, and in a session. A frame
// built anew is written without them.
TEST(Msb, UnusedEntriesComeBackAsRead) {
    const Chr chr = markedChr(2);
    const int ox = 0x40, oy = 0x40;
    std::vector<uint8_t> file(kMsbBytes, 0xFF);
    file[0] = ox, file[1] = oy;
    auto put = [&](size_t slot, size_t j, std::array<uint8_t, 4> e) {
        std::copy(e.begin(), e.end(), file.begin() + 2 + (std::ptrdiff_t)(slot * 256 + j * 4));
    };
    put(0, 0, {oy, 1, 0x00, ox});
    put(0, 1, {0xFF, 5, 0xFF, 0xFF});  // a cleared entry between used ones
    // entry 2: all $FF, yet it stands before a used one
    put(0, 3, {oy, 2, 0x41, ox + 8});
    put(0, 4, {0xFF, 7, 0x01, 0x20});  // cleared entries after the last used one
    put(0, 9, {0xFF, 0x00, 0x00, 0x00});
    put(4, 0, {oy + 8, 3, 0x02, ox});
    put(4, 1, {0xFF, 3, 0x02, ox + 8});

    ReadBank read;
    std::string error;
    ASSERT_TRUE(readMsbInto(file, chr, read, error)) << error;
    DocState& s = read.doc;
    const int gx = read.gx, gy = read.gy;
    ASSERT_EQ(s.sprites.size(), 2u);
    EXPECT_EQ(s.sprites[0].frames[0].sourceEntries.size(), 2u);
    EXPECT_EQ(exportMsb(buildMetasprites(s.sprites, s.spriteHw), nullptr, nullptr, gx, gy, &s), file);

    DocState reopened;
    ASSERT_TRUE(decodeProject(encodeProject(s), reopened, error)) << error;
    EXPECT_EQ(exportMsb(buildMetasprites(reopened.sprites, reopened.spriteHw), nullptr, nullptr, gx, gy, &reopened), file);

    const MetaBuild build = buildMetasprites(s.sprites, s.spriteHw);
    DocState session;
    ASSERT_TRUE(importNss(exportNss(s, &build), session, error)) << error;
    EXPECT_EQ(exportMsb(buildMetasprites(session.sprites, session.spriteHw), nullptr, nullptr, gx, gy, &session), file);

    // The second metasprite painted over: built anew from its pixels, without the cleared entry.
    s.sprites[1].frames[0].pixels[0][0] = 0;
    const std::vector<uint8_t> edited = exportMsb(buildMetasprites(s.sprites, s.spriteHw), nullptr, nullptr, gx, gy, &s);
    EXPECT_TRUE(std::equal(edited.begin() + 2, edited.begin() + 2 + 256, file.begin() + 2));
    const uint8_t* slot4 = edited.data() + 2 + 4 * 256;
    EXPECT_NE(slot4[0], 0xFF);
    EXPECT_TRUE(std::all_of(slot4 + 4, slot4 + 256, [](uint8_t b) { return b == 0xFF; }));
}
