// Screens, maps and sprite frames as pictures, the CHR animations they show, and their PNG and GIF
// exports read back with stb_image.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "nes/chranim.h"
#include "nes/document.h"
#include "nes/render.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {

using Pixels = std::vector<unsigned int>;

// Tile t of the CHR is one flat colour, t % 4: tile 5 and tile 261 (bank 1) colour 1, tile 262
// colour 2.
DocState flatChr(int banks) {
    DocState s;
    s.chr.reset(banks);
    for (int t = 0; t < banks * 256; ++t)
        for (auto& p : s.chr.layers[0].tiles[(size_t)t].pixels) p = (uint8_t)(t % 4);
    s.chr.recompositeAll();
    return s;
}

uint32_t colour(const Palettes& p, int sub, int entry) { return masterColorU32(p.get(sub, entry)); }

uint32_t at(const Pixels& px, int width, int x, int y) { return px[(size_t)y * width + x]; }

// Colours told apart: entry 1 of background sub-palette 0 is `tag`.
Palettes tagged(uint8_t tag) {
    Palettes p;
    p.colors[1] = tag;
    return p;
}

struct Png {
    int w = 0, h = 0;
    Pixels px;
};

Png decodePngBytes(const std::vector<unsigned char>& bytes) {
    Png p;
    int comp = 0;
    unsigned char* d = stbi_load_from_memory(bytes.data(), (int)bytes.size(), &p.w, &p.h, &comp, 4);
    if (!d) return Png{};
    p.px.resize((size_t)p.w * p.h);
    for (size_t i = 0; i < p.px.size(); ++i)
        p.px[i] = d[i * 4] | d[i * 4 + 1] << 8 | d[i * 4 + 2] << 16 | (uint32_t)d[i * 4 + 3] << 24;
    stbi_image_free(d);
    return p;
}

Png decodePngFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
    return decodePngBytes(bytes);
}

// A sprite of w x h with `frames` frames; frame f has colour 1 + f % 3 at pixel (0, 0).
Sprite spriteOf(int w, int h, int frames) {
    Sprite s = Sprite::make("Hero", w, h);
    while ((int)s.frames.size() < frames) s.addFrame((int)s.frames.size() - 1, false);
    for (size_t f = 0; f < s.frames.size(); ++f) s.frames[f].pixels[0][0] = (uint8_t)(1 + f % 3);
    return s;
}

}  // namespace

// --- CHR animation lookups.

TEST(ChrAnimLookup, FramesAtTicks) {
    ChrAnim a;
    EXPECT_EQ(chrAnimFrame(a, 0), -1);  // no durations
    a.kind = 0;
    a.durations = {8, 8};
    EXPECT_EQ(chrAnimFrame(a, 0), -1);  // a bank swap without pages
    a.pages = {1, 2, 3};                // the extra page is ignored
    EXPECT_EQ(chrAnimFrameCount(a), 2);
    const int ticks[] = {0, 7, 8, 15, 16, -1};
    const int frames[] = {0, 0, 1, 1, 0, 1};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(chrAnimFrame(a, ticks[i]), frames[i]) << ticks[i];
    a.durations = {0, 5};  // 0 counts as 1: a cycle of 6
    EXPECT_EQ(chrAnimFrame(a, 0), 0);
    EXPECT_EQ(chrAnimFrame(a, 1), 1);
    EXPECT_EQ(chrAnimFrame(a, 5), 1);
    EXPECT_EQ(chrAnimFrame(a, 6), 0);
}

TEST(ChrAnimLookup, TilesAndCells) {
    DocState s = flatChr(2);
    ChrAnim swap;
    swap.regionStart = 0xC0;
    swap.regionSize = 64;
    swap.pages = {7};
    swap.durations = {4};
    s.chrAnims = {swap, swap};
    s.chrAnims[1].pages = {6};
    EXPECT_EQ(chrAnimTile(s, 0, 0xC5, 0), 7 * 64 + 5);  // the first in the list wins
    EXPECT_EQ(chrAnimTile(s, 1, 0xC5, 3), 453);
    EXPECT_EQ(chrAnimTile(s, 1, 0xBF, 0), 256 + 0xBF);  // outside the region
    s.chr.reset(1);
    EXPECT_EQ(chrAnimTile(s, 0, 0xC5, 0), 0xC5);  // the result would lie outside the CHR

    ChrAnim cells;
    cells.kind = 2;
    cells.targets = {33, 100, 2000};
    cells.sources = {{0x0142, 0x0042, 0x0105}};
    cells.durations = {1};
    s.chrAnims = {cells};
    std::vector<int> tiles = {9}, pals = {9};
    const Nametable copy = s.nametable;
    EXPECT_FALSE(chrAnimCells(s, copy, 0, tiles, pals));  // an equal copy is not the screen
    EXPECT_EQ(tiles, std::vector<int>{9});
    ASSERT_TRUE(chrAnimCells(s, s.nametable, 0, tiles, pals));
    ASSERT_EQ(tiles.size(), 960u);
    EXPECT_EQ(tiles[33], 0x42);
    EXPECT_EQ(tiles[100], 0x42);
    for (int c : {0, 1, 32, 33}) EXPECT_EQ(pals[(size_t)c], 0) << c;  // the whole 16x16 area
    EXPECT_EQ(pals[100], -1);  // no palette part: as drawn
    EXPECT_EQ(tiles[34], -1);
    s.nametable.mmc5 = 1;
    ASSERT_TRUE(chrAnimCells(s, s.nametable, 0, tiles, pals));
    EXPECT_EQ(pals[33], 0);
    EXPECT_EQ(pals[32], -1);  // per-tile palettes: the one cell
}

// --- Screens and maps.

TEST(ScreenRender, BanksOutOfRangeFallBackPerRenderer) {
    DocState s = flatChr(2);
    s.palettes.set(1, 1, 0x16);
    s.palettes.set(1, 2, 0x27);
    Nametable& nt = s.nametable;
    nt.mmc5 = 1;
    nt.tiles[0] = 6;  // tile 6 is colour 2
    nt.exBank[0] = 9;  // past the last bank
    nt.exPalette[0] = 1;
    nt.tiles[1] = 5;
    nt.exBank[1] = 1;  // tile 261: colour 1
    nt.exPalette[1] = 1;

    Pixels px;
    renderScreen(s, nt, 7, px, -1, nullptr);  // bank 7 is clamped to 1
    ASSERT_EQ(px.size(), 256u * 240);
    EXPECT_EQ(at(px, 256, 3, 3), colour(s.palettes, 1, 2));  // the render bank's tile 6
    EXPECT_EQ(at(px, 256, 11, 3), colour(s.palettes, 1, 1));
    for (unsigned v : px) ASSERT_EQ(v >> 24, 0xFFu);  // every pixel opaque

    int w = 0, h = 0;
    renderMap(s, px, w, h, -1);
    ASSERT_EQ(w, 256);
    ASSERT_EQ(h, 240);
    EXPECT_EQ(at(px, 256, 3, 3), colour(s.palettes, 1, 0));  // tile 0 of the CHR
    EXPECT_EQ(at(px, 256, 11, 3), colour(s.palettes, 1, 1));

    // Palettes other than the live ones.
    nt.mmc5 = 0;
    nt.tiles[0] = 1;
    const Palettes other = tagged(0x2B);
    renderScreen(s, nt, 0, px, -1, &other);
    EXPECT_EQ(at(px, 256, 0, 0), masterColorU32(0x2B));
}

TEST(ScreenRender, AnimationsOnlyFromTickZero) {
    DocState s = flatChr(2);
    s.nametable.tiles[1] = 2;   // cell (1, 0): colour 2
    s.nametable.tiles[97] = 1;  // cell (1, 3): colour 1, in the area of cell (0, 2)
    ChrAnim copy;
    copy.kind = 1;
    copy.targets = {2};
    copy.sources = {{3}};  // tile 2 shows tile 3 (colour 3)
    copy.durations = {1};
    ChrAnim cells;
    cells.kind = 2;
    cells.targets = {64};  // cell (0, 2)
    cells.sources = {{0x0301}};  // tile 1, palette 2
    cells.durations = {1};
    s.chrAnims = {copy, cells};
    s.palettes.set(2, 1, 0x1A);

    Pixels px;
    renderScreen(s, s.nametable, 0, px, -1, nullptr);
    EXPECT_EQ(at(px, 256, 9, 0), colour(s.palettes, 0, 2));
    EXPECT_EQ(at(px, 256, 0, 16), colour(s.palettes, 0, 0));
    EXPECT_EQ(at(px, 256, 8, 24), colour(s.palettes, 0, 1));
    renderScreen(s, s.nametable, 0, px, 0, nullptr);
    EXPECT_EQ(at(px, 256, 9, 0), colour(s.palettes, 0, 3));
    EXPECT_EQ(at(px, 256, 0, 16), colour(s.palettes, 2, 1));
    EXPECT_EQ(at(px, 256, 8, 24), colour(s.palettes, 2, 1));  // the rest of the 16x16 area
    int w, h;
    renderMap(s, px, w, h, 0);
    EXPECT_EQ(at(px, 256, 9, 0), colour(s.palettes, 0, 3));
}

TEST(ScreenRender, MapScreensUseTheirPaletteSets) {
    DocState s = flatChr(2);
    s.mapWidth = 3;
    s.mapHeight = 2;
    s.screens.resize(6);
    for (auto& nt : s.screens) nt.tiles[0] = 1;
    s.nametable.tiles[0] = 1;
    s.palettes = tagged(0x21);
    s.paletteSets = {{"A", tagged(0x21)}, {"B", tagged(0x22)}, {"C", tagged(0x23)}};
    s.screens[4].paletteSetIndex = 2;
    s.screenItems.resize(1);
    s.screenItems[0].paletteSetIndex = 1;
    s.screens[5].paletteSetIndex = 0;
    s.palettes = tagged(0x30);  // live edits of the current set A

    Pixels px;
    int w = 0, h = 0;
    renderMap(s, px, w, h, -1);
    ASSERT_EQ(w, 768);
    ASSERT_EQ(h, 480);
    ASSERT_EQ(px.size(), 768u * 480);
    EXPECT_EQ(at(px, w, 0, 0), masterColorU32(0x22));         // screen 0: its entry's set
    EXPECT_EQ(at(px, w, 256, 240), masterColorU32(0x23));     // screen 4: its own
    EXPECT_EQ(at(px, w, 512, 240), masterColorU32(0x30));     // screen 5: the current set, live

    // Sizes from a project file are clamped.
    s.mapWidth = 1000;
    s.mapHeight = 0;
    renderMap(s, px, w, h, -1);
    EXPECT_EQ(w, 16 * 256);
    EXPECT_EQ(h, 240);
    EXPECT_EQ(px.size(), (size_t)w * h);
}

TEST(ScreenRender, ScreenAndMapPngAtScale) {
    TempDir dir;
    DocState s = flatChr(2);
    s.nametable.tiles[0] = 1;
    std::string error;
    struct Case {
        bool wholeMap;
        int mapW, mapH, scale, w, h;
    };
    for (const Case& c : {Case{true, 3, 2, 3, 2304, 1440}, Case{false, 3, 2, 0, 256, 240},
                          Case{false, 1, 1, 12, 2048, 1920}, Case{true, 2, 1, -4, 512, 240}}) {
        s.mapWidth = c.mapW;
        s.mapHeight = c.mapH;
        s.screens.assign((size_t)(c.mapW * c.mapH == 1 ? 0 : c.mapW * c.mapH), Nametable());
        const std::string path = dir / "map.png";
        ASSERT_TRUE(exportScreenPng(s, c.wholeMap, c.scale, path, error)) << error;
        const Png p = decodePngFile(path);
        EXPECT_EQ(p.w, c.w) << c.scale;
        EXPECT_EQ(p.h, c.h) << c.scale;
        const int scale = c.w / (c.wholeMap ? c.mapW * 256 : 256);
        // The live screen's cell (0, 0) is colour 1, the next cell colour 0.
        EXPECT_EQ(p.px[(size_t)(8 * scale - 1)], colour(s.palettes, 0, 1));
        EXPECT_EQ(p.px[(size_t)(8 * scale)], colour(s.palettes, 0, 0));
    }
    EXPECT_FALSE(exportScreenPng(s, false, 1, dir / "missing/x.png", error));
    EXPECT_EQ(error.rfind("Could not write ", 0), 0u) << error;
}

// --- Sprites.

TEST(SpriteRender, FramesLayersAndScale) {
    Sprite s = spriteOf(4, 2, 2);
    s.addLayer("Top", 2, 0);
    s.frames[0].pixels[1][1] = 3;  // pixel (1, 0) on the top layer
    s.frames[0].pixels[0][1] = 2;  // under it
    s.frames[0].pixels[0][4] = 1;  // pixel (0, 1), bottom layer only
    Palettes pal;
    pal.set(4, 1, 0x11);
    pal.set(6, 3, 0x36);

    Pixels px = renderSpriteFrame(s, pal, 0, 0);  // scale 0 is 1
    ASSERT_EQ(px.size(), 8u);
    EXPECT_EQ(px[0], colour(pal, 4, 1));
    EXPECT_EQ(px[1], colour(pal, 6, 3));  // the topmost layer, in its own sub-palette
    EXPECT_EQ(px[2], 0u);                 // colour 0 everywhere: transparent
    EXPECT_EQ(px[4], colour(pal, 4, 1));
    s.layers[1].visible = 0;
    px = renderSpriteFrame(s, pal, 0, 1);
    EXPECT_EQ(px[1], colour(pal, 4, 2));  // a hidden layer shows what lies under it

    px = renderSpriteFrame(s, pal, 0, 40);  // clamped to 16
    ASSERT_EQ(px.size(), 64u * 32);
    EXPECT_EQ(px[15 * 64 + 15], colour(pal, 4, 1));
    EXPECT_EQ(px[15 * 64 + 16], colour(pal, 4, 2));
    px = renderSpriteFrame(s, pal, 5, 2);
    ASSERT_EQ(px.size(), 32u);
    for (unsigned v : px) EXPECT_EQ(v, 0u);
}

TEST(SpriteRender, StripFollowsThePlayOrder) {
    Sprite s = spriteOf(2, 2, 4);  // frames 0-3 show colours 1, 2, 3, 1
    s.frames[3].pixels[0][0] = 0;
    s.frames[3].pixels[0][1] = 1;  // frame 3: pixel (1, 0) instead
    s.playMode = 2;                 // ping-pong: 0 1 2 3 2 1
    Palettes pal;
    TempDir dir;
    std::string error;
    ASSERT_TRUE(exportSpriteStrip(s, pal, 3, dir / "strip.png", error)) << error;
    const Png p = decodePngFile(dir / "strip.png");
    ASSERT_EQ(p.w, 6 * 2 * 3);
    ASSERT_EQ(p.h, 2 * 3);
    const int order[6] = {0, 1, 2, 3, 2, 1};
    for (int k = 0; k < 6; ++k) {
        const uint32_t first = p.px[(size_t)k * 6];
        if (order[k] == 3) {
            EXPECT_EQ(first, 0u);
            EXPECT_EQ(p.px[(size_t)k * 6 + 3], colour(pal, 4, 1));
        } else {
            EXPECT_EQ(first, colour(pal, 4, 1 + order[k] % 3)) << k;
        }
    }

    for (auto& f : s.frames) f.disabled = 1;
    EXPECT_FALSE(exportSpriteStrip(s, pal, 1, dir / "none.png", error));
    EXPECT_EQ(error, "Every frame is disabled.");
    EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
}

TEST(SpriteRender, GifDelaysAndTransparency) {
    Sprite s = spriteOf(3, 3, 5);
    const int durations[5] = {0, 1, 3, 5, 6};
    for (int f = 0; f < 5; ++f) s.frames[(size_t)f].duration = durations[f];
    s.playMode = 1;  // reverse
    Palettes pal;
    std::vector<uint8_t> gif;
    std::string error;
    ASSERT_TRUE(spriteGif(s, pal, 2, gif, error)) << error;
    int* delays = nullptr;
    int w = 0, h = 0, frames = 0, comp = 0;
    unsigned char* px = stbi_load_gif_from_memory(gif.data(), (int)gif.size(), &delays, &w, &h, &frames, &comp, 4);
    ASSERT_NE(px, nullptr);
    EXPECT_EQ(w, 6);
    EXPECT_EQ(h, 6);
    ASSERT_EQ(frames, 5);
    const int hundredths[5] = {10, 8, 5, 2, 2};  // reverse order of 6, 5, 3, 1, 0 ticks
    for (int i = 0; i < 5; ++i) EXPECT_EQ(delays[i], hundredths[i] * 10) << i;
    EXPECT_EQ(px[3], 255);               // frame 4's pixel (0, 0)
    EXPECT_EQ(px[(2 * 6 + 2) * 4 + 3], 0);  // colour 0: transparent
    stbi_image_free(px);
    stbi_image_free(delays);

    TempDir dir;
    for (auto& f : s.frames) f.disabled = 1;
    EXPECT_FALSE(exportSpriteGif(s, pal, 2, dir / "none.gif", error));
    EXPECT_EQ(error, "Every frame is disabled.");
    EXPECT_EQ(dir.entries(), 0u);
}

TEST(ScreenRender, PngEncoderRefusesWhatItCannotHold) {
    std::vector<unsigned char> bytes;
    std::string error;
    EXPECT_FALSE(encodePng(4, 4, Pixels(15), bytes, error));
    EXPECT_EQ(error, "PNG encoding failed");
    EXPECT_FALSE(encodePng(0, 4, Pixels(), bytes, error));
    ASSERT_TRUE(encodePng(2, 1, Pixels{0xFF0000FFu, 0x80FF0000u}, bytes, error));
    const Png p = decodePngBytes(bytes);
    ASSERT_EQ(p.px.size(), 2u);
    EXPECT_EQ(p.px[0], 0xFF0000FFu);
    EXPECT_EQ(p.px[1], 0x80FF0000u);
}
