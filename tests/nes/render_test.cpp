// The screen and CHR-sheet renderers and PNG output, read back with the picture decoder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/image.h"
#include "nes/render.h"
#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Pixels = std::vector<unsigned int>;

// Every tile is one flat colour: tile t of bank b has colour (t + b) % 4, except that tile 0 of
// each bank is colour 0 everywhere.
void flatTiles(nes::DocState& s, int banks) {
    s.chr.reset(banks);
    for (int t = 0; t < banks * 256; ++t) {
        const uint8_t c = (t % 256 == 0) ? 0 : static_cast<uint8_t>((t % 256 + t / 256) % 4);
        for (auto& p : s.chr.layers[0].tiles[t].pixels) p = c;
    }
    s.chr.recompositeAll();
}

// Puts a tile whose pixel (x, y) has colour (x + y) % 4 at tile number t.
void gradientTile(nes::DocState& s, int t) {
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) s.chr.layers[0].tiles[t].pixels[y * 8 + x] = static_cast<uint8_t>((x + y) % 4);
    s.chr.recompositeAll();
}

uint32_t colour(const nes::DocState& s, int pal, int entry) { return nes::masterColorU32(s.palettes.get(pal, entry)); }

uint32_t at(const Pixels& px, int width, int x, int y) { return px[static_cast<size_t>(y) * width + x]; }

bool loadPng(const std::string& path, int& w, int& h, Pixels& out) {
    nes::Image image;
    std::string error;
    if (!nes::loadImageFile(path, image, error)) return false;
    w = image.width;
    h = image.height;
    out = std::move(image.pixels);
    return true;
}

// The display mask is process-wide: put it back whatever a test does.
struct MaskGuard {
    ~MaskGuard() { nes::setDisplayMask(0); }
};

TEST(Render, ScreenUsesAttributesAndClampedBank) {
    nes::DocState s;
    flatTiles(s, 2);
    gradientTile(s, 256 + 9);
    s.nametable.tiles[0] = 9;                 // cell (0, 0), area (0, 0)
    s.nametable.tiles[2] = 3;                 // cell (2, 0), area (1, 0)
    s.nametable.attributes[1] = 2;
    s.palettes.set(2, 3, 0x16);

    struct Case {
        int bgBank, drawnBank;
    };
    for (const Case c : {Case{1, 1}, Case{3, 1}, Case{-1, 0}, Case{0, 0}}) {
        s.bgBank = c.bgBank;
        Pixels px;
        nes::renderNametable(s, px);
        ASSERT_EQ(px.size(), 256u * 240);
        if (c.drawnBank == 1) {
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x) ASSERT_EQ(at(px, 256, x, y), colour(s, 0, (x + y) % 4)) << c.bgBank;
        } else {
            EXPECT_EQ(at(px, 256, 4, 4), colour(s, 0, 9 % 4)) << c.bgBank;
        }
        // Tile 3 in area (1, 0) with sub-palette 2.
        EXPECT_EQ(at(px, 256, 17, 1), colour(s, 2, (3 + c.drawnBank) % 4)) << c.bgBank;
    }
    // Colour 0 is the universal colour whatever the sub-palette: tile 0 fills the rest.
    s.palettes.set(0, 0, 0x21);
    s.nametable.attributes[5] = 3;
    Pixels px;
    nes::renderNametable(s, px);
    EXPECT_EQ(at(px, 256, 10 * 8 + 3, 5), nes::masterColorU32(0x21));
    EXPECT_EQ(at(px, 256, 255, 239), nes::masterColorU32(0x21));
}

TEST(Render, Mmc5CellsPickTheirOwnBankAndPalette) {
    nes::DocState s;
    flatTiles(s, 3);
    s.bgBank = 1;
    s.nametable.mmc5 = 1;
    s.nametable.attributes[0] = 1;  // ignored in MMC5 mode
    s.nametable.tiles[0] = 5;
    s.nametable.exBank[0] = 2;      // tile 517
    s.nametable.exPalette[0] = 3;
    s.nametable.tiles[1] = 6;
    s.nametable.exBank[1] = 9;      // past the last bank: tile 0
    s.nametable.exPalette[1] = 1;
    gradientTile(s, 517);
    Pixels px;
    nes::renderNametable(s, px);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(at(px, 256, x, y), colour(s, 3, (x + y) % 4));
    EXPECT_EQ(at(px, 256, 12, 3), colour(s, 1, 0));
}

TEST(Render, ChrSheetPlacesTilesAndLeavesMissingBanksTransparent) {
    nes::DocState s;
    flatTiles(s, 2);
    gradientTile(s, 256 + 17);  // bank 1, tile 17: column 1, row 1
    s.palettes.set(5, 1, 0x2A);
    Pixels px;
    nes::renderChrSheet(s, 13, 1, 2, px);  // palette 13 counts as 5
    ASSERT_EQ(px.size(), 128u * 256);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(at(px, 128, 8 + x, 8 + y), colour(s, 5, (x + y) % 4));
    EXPECT_EQ(at(px, 128, 16 * 0 + 2 * 8 + 1, 0), colour(s, 5, (2 + 1) % 4));  // tile 2 of bank 1
    for (int y = 128; y < 256; ++y)
        for (int x = 0; x < 128; ++x) ASSERT_EQ(at(px, 128, x, y), 0u) << x << "," << y;
    nes::renderChrSheet(s, 0, -1, 1, px);
    for (unsigned v : px) ASSERT_EQ(v, 0u);
    nes::renderChrSheet(s, 0, 0, 0, px);
    EXPECT_TRUE(px.empty());
}

TEST(Render, ExportsDecodeToTheRenderedPixels) {
    MaskGuard guard;
    TempDir dir;
    nes::DocState s;
    flatTiles(s, 3);
    gradientTile(s, 300);
    std::string msg;
    ASSERT_TRUE(nes::exportChrPng(s, 2, dir / "sheet.png", msg)) << msg;
    int w = 0, h = 0;
    Pixels png, rendered;
    ASSERT_TRUE(loadPng(dir / "sheet.png", w, h, png));
    EXPECT_EQ(w, 128);
    EXPECT_EQ(h, 384);
    nes::renderChrSheet(s, 2, 0, 3, rendered);
    EXPECT_EQ(png, rendered);

    // Greyscale reaches the export as it reaches the textures.
    for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = static_cast<uint8_t>(i * 7);
    for (int i = 0; i < 240; ++i) s.nametable.attributes[i] = static_cast<uint8_t>(i % 4);
    nes::setDisplayMask(0x01);
    ASSERT_TRUE(nes::exportNametablePng(s, dir / "screen.png", msg)) << msg;
    ASSERT_TRUE(loadPng(dir / "screen.png", w, h, png));
    EXPECT_EQ(w, 256);
    EXPECT_EQ(h, 240);
    nes::renderNametable(s, rendered);
    EXPECT_EQ(png, rendered);
    for (unsigned v : png) {
        const unsigned r = v & 0xFF, g = (v >> 8) & 0xFF, b = (v >> 16) & 0xFF;
        ASSERT_TRUE(r == g && g == b) << std::hex << v;  // the master palette's grey column
    }
}

TEST(Render, SavePngKeepsEveryPixelAndAlpha) {
    TempDir dir;
    Pixels px(37 * 11);
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<unsigned>(i * 2654435761u);
    std::string msg;
    ASSERT_TRUE(nes::savePng(dir / "odd.png", 37, 11, px, msg)) << msg;
    int w = 0, h = 0;
    Pixels back;
    ASSERT_TRUE(loadPng(dir / "odd.png", w, h, back));
    EXPECT_EQ(w, 37);
    EXPECT_EQ(h, 11);
    EXPECT_EQ(back, px);

    // Failures: a buffer that does not hold the picture, a size of 0, a folder that is not there.
    const std::pair<std::string, Pixels> bad[] = {{dir / "short.png", Pixels(37 * 10)}};
    EXPECT_FALSE(nes::savePng(bad[0].first, 37, 11, bad[0].second, msg));
    EXPECT_EQ(msg, "PNG encoding failed");
    EXPECT_FALSE(fs::exists(dir / "short.png"));
    EXPECT_FALSE(nes::savePng(dir / "zero.png", 0, 5, px, msg));
    EXPECT_FALSE(nes::savePng(dir / "no/such.png", 37, 11, px, msg));
    EXPECT_EQ(msg, "Could not write " + (dir / "no/such.png") + ": No such file or directory");
}

}  // namespace
