// Picture-to-screen conversion (sizes, background colour, palettes, dither, tiles, merging, bank
// matches, determinism) and placing the result into a bank and the document in one undo step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>

#include "nes/convert.h"
#include "nes/document.h"
#include "nes/palette.h"

namespace {

uint32_t master(int c) {
    const uint8_t* p = nes::masterPalette() + c * 3;
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | 0xFF000000u;
}

nes::Image filled(int w, int h, uint32_t colour) {
    nes::Image img;
    img.width = w;
    img.height = h;
    img.pixels.assign(size_t(w) * size_t(h), colour);
    return img;
}

// Cells of 8 x 8 in black and white: cell k has its first lit(k) pixels white, so neighbouring
// patterns differ in one pixel.
nes::Image stairs(int tilesW, int tilesH, int (*lit)(int)) {
    nes::Image img = filled(tilesW * 8, tilesH * 8, master(0x0F));
    for (int k = 0; k < tilesW * tilesH; ++k)
        for (int i = 0; i < lit(k); ++i)
            img.pixels[size_t(k / tilesW * 8 + i / 8) * img.width + size_t(k % tilesW * 8 + i % 8)] = master(0x30);
    return img;
}

int oneMorePerCell(int k) { return k + 1; }

void expectSame(const nes::ScreenResult& a, const nes::ScreenResult& b) {
    EXPECT_EQ(a.bgColor, b.bgColor);
    EXPECT_EQ(0, std::memcmp(a.palettes, b.palettes, sizeof a.palettes));
    EXPECT_EQ(a.attrs, b.attrs);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_EQ(a.cells, b.cells);
    EXPECT_EQ(a.tiles, b.tiles);
    EXPECT_EQ(a.mergedCount, b.mergedCount);
    EXPECT_EQ(a.merged, b.merged);
}

TEST(ConvertScreen, SizesAndEmptyPictures) {
    struct Case {
        const char* name;
        int w, h;
        bool exram;
        int tilesW, tilesH, attrW, attrH, attrCell;
    };
    const Case cases[] = {
        {"300 x 300", 300, 300, false, 32, 30, 16, 15, 2},
        {"300 x 300 exram", 300, 300, true, 32, 30, 32, 30, 1},
        {"20 x 20", 20, 20, false, 3, 3, 2, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nes::ScreenOptions opt;
        opt.exram = c.exram;
        const nes::ScreenResult r = nes::convertScreen(filled(c.w, c.h, master(0x21)), opt, nullptr);
        EXPECT_EQ(r.tilesW, c.tilesW);
        EXPECT_EQ(r.tilesH, c.tilesH);
        EXPECT_EQ(r.attrW, c.attrW);
        EXPECT_EQ(r.attrH, c.attrH);
        EXPECT_EQ(r.attrCell, c.attrCell);
        EXPECT_EQ(r.cells.size(), size_t(c.tilesW * c.tilesH));
        EXPECT_EQ(r.pixels.size(), size_t(c.tilesW * c.tilesH * 64));
    }
    // Beyond column 19 and row 19 of a 20 x 20 picture is transparent: background colour.
    const nes::ScreenResult small = nes::convertScreen(filled(20, 20, master(0x21)), {}, nullptr);
    EXPECT_EQ(small.bgColor, 0x21);
    EXPECT_EQ(small.pixels[20], 0);

    const nes::ScreenResult empty = nes::convertScreen(nes::Image{}, {}, nullptr);
    EXPECT_EQ(empty.attrCell, 2);
    EXPECT_EQ(empty.bgColor, 0x0F);
    EXPECT_TRUE(empty.tiles.empty() && empty.cells.empty() && empty.pixels.empty());

    // Fully transparent: background 0x0F, one blank tile on every cell.
    const nes::ScreenResult clear = nes::convertScreen(filled(64, 32, 0), {}, nullptr);
    EXPECT_EQ(clear.bgColor, 0x0F);
    EXPECT_EQ(clear.distinctTiles, 1);
    EXPECT_EQ(clear.useCount, std::vector<int>{32});
    EXPECT_EQ(clear.pixels, std::vector<uint8_t>(64 * 32, 0));
}

TEST(ConvertScreen, BackgroundAndPalettes) {
    // Mostly one blue with a little red: the blue is the background colour.
    nes::Image img = filled(32, 32, master(0x12));
    for (int i = 0; i < 40; ++i) img.pixels[size_t(i)] = master(0x16);
    nes::ScreenOptions opt;
    nes::ScreenResult r = nes::convertScreen(img, opt, nullptr);
    EXPECT_EQ(r.bgColor, 0x12);

    // One palette: every area takes it and palettes 1-3 are the background colour.
    opt.paletteCount = 1;
    r = nes::convertScreen(img, opt, nullptr);
    EXPECT_EQ(r.attrs, std::vector<uint8_t>(r.attrs.size(), 0));
    for (int p = 1; p < 4; ++p)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(r.palettes[p][c], 0x12) << p << c;
    EXPECT_EQ(r.palettes[0][0], 0x12);
    EXPECT_NE(std::find(r.palettes[0] + 1, r.palettes[0] + 4, 0x16), r.palettes[0] + 4);

    // A kept palette comes out exactly, whatever the picture.
    opt = {};
    opt.bgColor = 0x0F;
    opt.keepPalette[2] = 1;
    const uint8_t kept[4] = {0x3F, 0x05, 0x2A, 0x11};
    std::memcpy(opt.currentPalettes[2], kept, 4);
    r = nes::convertScreen(img, opt, nullptr);
    EXPECT_EQ(r.palettes[2][0], 0x0F);
    EXPECT_EQ(0, std::memcmp(r.palettes[2] + 1, kept + 1, 3));

    // A switched-off colour keeps the background colour; the fitted ones fill the rest darkest
    // first. No background allowed: no opaque pixel takes colour 0.
    opt = {};
    opt.bgColor = 0x30;
    opt.paletteCount = 1;
    opt.colorOff[0][2] = 1;
    opt.noBackground = 1;
    nes::Image two = filled(16, 16, master(0x0F));
    for (size_t i = 0; i < 128; ++i) two.pixels[i] = master(0x16);
    r = nes::convertScreen(two, opt, nullptr);
    EXPECT_EQ(r.palettes[0][2], 0x30);
    EXPECT_EQ(r.palettes[0][1], 0x0F);
    EXPECT_EQ(r.palettes[0][3], 0x16);
    EXPECT_EQ(std::count(r.pixels.begin(), r.pixels.end(), 0), 0);
    // All three colours off: the palette still offers the background colour.
    opt.colorOff[0][1] = opt.colorOff[0][3] = 1;
    r = nes::convertScreen(two, opt, nullptr);
    EXPECT_EQ(r.pixels, std::vector<uint8_t>(256, 0));

    // Given palettes are used as they are.
    nes::ScreenPalettes given;
    given.bgColor = 0x21;
    const uint8_t colours[4][4] = {{0, 1, 2, 3}, {0, 4, 5, 6}, {0, 7, 8, 9}, {0, 0x10, 0x11, 0x12}};
    std::memcpy(given.colors, colours, sizeof colours);
    r = nes::convertScreen(img, {}, &given);
    EXPECT_EQ(r.bgColor, 0x21);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(0, std::memcmp(r.palettes[p] + 1, colours[p] + 1, 3)) << p;
}

TEST(ConvertScreen, DitherModes) {
    // A gradient that no palette holds: ordered at strength 0 is None; diffusion differs.
    nes::Image img = filled(32, 16, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) img.pixels[size_t(y) * 32 + x] = 0xFF000000u | uint32_t(x * 8) | uint32_t(x * 8) << 8;
    nes::ScreenOptions opt;
    opt.paletteCount = 1;
    const nes::ScreenResult none = nes::convertScreen(img, opt, nullptr);
    opt.dither = 1;
    opt.strength = 0;
    expectSame(nes::convertScreen(img, opt, nullptr), none);
    opt.strength = 1;
    EXPECT_NE(nes::convertScreen(img, opt, nullptr).pixels, none.pixels);
    opt.dither = 2;
    EXPECT_NE(nes::convertScreen(img, opt, nullptr).pixels, none.pixels);
}

TEST(ConvertScreen, MergingTowardsTheBudget) {
    const nes::Image img = stairs(6, 5, oneMorePerCell);  // 30 distinct tiles
    nes::ScreenOptions opt;
    opt.tileBudget = 10;
    nes::ScreenResult r = nes::convertScreen(img, opt, nullptr);
    EXPECT_EQ(r.distinctTiles, 30);
    EXPECT_EQ(r.tiles.size(), 10u);
    EXPECT_FALSE(r.overBudget);
    int mergedCells = 0;
    for (uint8_t m : r.merged) mergedCells += m;
    EXPECT_EQ(mergedCells, 20);

    // Every tile kept exact: nothing merges and the count is over the budget.
    for (int c = 0; c < 30; ++c) opt.keepCells.push_back(c);
    opt.keepCells.push_back(999);  // ignored
    r = nes::convertScreen(img, opt, nullptr);
    EXPECT_EQ(r.tiles.size(), 30u);
    EXPECT_TRUE(r.overBudget);

    // mergePixels 1: a tile used once merges into the one-pixel-different tile used by four
    // cells; when its cell is kept exact it stays, and absorbs the common one instead.
    auto rare = [](int k) { return k == 4 ? 2 : 1; };
    const nes::Image five = stairs(5, 1, rare);
    opt = {};
    opt.mergePixels = 1;
    r = nes::convertScreen(five, opt, nullptr);
    EXPECT_EQ(r.tiles.size(), 1u);
    EXPECT_EQ(r.mergedCount, std::vector<int>{1});
    EXPECT_EQ(r.merged, (std::vector<uint8_t>{0, 0, 0, 0, 1}));
    const nes::Tile common = r.tiles[0];
    opt.keepCells = {4};
    r = nes::convertScreen(five, opt, nullptr);
    ASSERT_EQ(r.tiles.size(), 1u);
    EXPECT_NE(r.tiles[0], common);
    EXPECT_EQ(r.merged, (std::vector<uint8_t>{1, 1, 1, 1, 0}));
}

TEST(ConvertScreen, BankMatchesAndDeterminism) {
    const nes::Image img = stairs(4, 2, oneMorePerCell);
    nes::ScreenOptions opt;
    nes::ScreenResult r = nes::convertScreen(img, opt, nullptr);
    ASSERT_EQ(r.tiles.size(), 8u);
    opt.bankTiles.resize(300);
    opt.bankTiles[5] = opt.bankTiles[9] = r.tiles[3];
    opt.bankTiles[280] = r.tiles[6];  // beyond the first 256: not matched
    r = nes::convertScreen(img, opt, nullptr);
    EXPECT_EQ(r.bankMatch[3], 5);
    EXPECT_EQ(r.bankMatch[6], -1);

    // A busy picture with every option that draws on the random restarts.
    nes::Image busy = filled(96, 64, 0);
    for (size_t i = 0; i < busy.pixels.size(); ++i)
        busy.pixels[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8 & 0xFFFFFF);
    opt = {};
    opt.dither = 2;
    opt.tileBudget = 40;
    const nes::ScreenResult first = nes::convertScreen(busy, opt, nullptr);
    expectSame(nes::convertScreen(busy, opt, nullptr), first);
    expectSame(std::async(std::launch::async, [&] { return nes::convertScreen(busy, opt, nullptr); }).get(), first);
    EXPECT_EQ(first.tiles.size(), 40u);
}

// A result of n distinct made-up tiles over n cells in one row, without bank matches.
nes::ScreenResult madeUp(int n) {
    nes::ScreenResult r;
    r.width = n * 8;
    r.height = 8;
    r.tilesW = n;
    r.tilesH = 1;
    r.attrW = (n + 1) / 2;
    r.attrH = 1;
    r.attrs.assign(size_t(r.attrW), 0);
    for (int i = 0; i < n; ++i) {
        nes::Tile t;
        t.pixels[i % 64] = uint8_t(1 + i / 64);
        r.tiles.push_back(t);
        r.cells.push_back(i);
        r.useCount.push_back(1);
        r.mergedCount.push_back(0);
    }
    r.bankMatch.assign(size_t(n), -1);
    r.merged.assign(size_t(n), 0);
    r.distinctTiles = n;
    return r;
}

TEST(PlaceScreenTiles, NumbersAndMessages) {
    nes::Chr chr;  // two blank banks
    std::vector<int> numbers;
    int replaced = -1;
    std::string error = "kept";
    nes::ScreenResult r = madeUp(20);
    EXPECT_TRUE(nes::placeScreenTiles(r, {0, 0x10, 0, 0}, chr, numbers, replaced, error));
    EXPECT_EQ(error, "kept");
    EXPECT_EQ(numbers.front(), 0x10);
    EXPECT_EQ(numbers.back(), 0x10 + 19);
    EXPECT_EQ(replaced, 0);

    for (int bank : {5, -1}) {
        EXPECT_FALSE(nes::placeScreenTiles(r, {bank, 0, 0, 0}, chr, numbers, replaced, error));
        EXPECT_EQ(error, "Bank " + std::to_string(bank) + " doesn't exist yet. Add banks in the Tileset panel.");
    }
    EXPECT_FALSE(nes::placeScreenTiles(r, {1, 0xF0, 0, 0}, chr, numbers, replaced, error));
    EXPECT_EQ(error, "4 more tiles than fit from $F0. Lower the tile budget, raise the merging, or start at a lower tile.");
    EXPECT_EQ(numbers[15], 0xFF);
    EXPECT_EQ(numbers[16], -1);
    r = madeUp(17);
    EXPECT_FALSE(nes::placeScreenTiles(r, {1, 0xF0, 0, 0}, chr, numbers, replaced, error));
    EXPECT_EQ(error, "1 more tile than fit from $F0. Lower the tile budget, raise the merging, or start at a lower tile.");

    // A match keeps its number below firstTile and no new tile takes it; above 255 nothing new fits.
    r = madeUp(3);
    r.bankMatch[1] = 7;
    EXPECT_TRUE(nes::placeScreenTiles(r, {0, 6, 0, 0}, chr, numbers, replaced, error));
    EXPECT_EQ(numbers, (std::vector<int>{6, 7, 8}));
    EXPECT_FALSE(nes::placeScreenTiles(r, {0, 300, 0, 0}, chr, numbers, replaced, error));
    EXPECT_EQ(numbers, (std::vector<int>{-1, 7, -1}));

    // Replaced art: blank tiles and the same pattern do not count, other art does.
    r = madeUp(3);
    chr.layers[0].tiles[0x40 + 1].pixels[5] = 2;
    chr.layers[0].tiles[0x40 + 2] = r.tiles[2];
    chr.recompositeAll();
    EXPECT_TRUE(nes::placeScreenTiles(r, {0, 0x40, 0, 0}, chr, numbers, replaced, error));
    EXPECT_EQ(replaced, 1);
}

TEST(ApplyScreen, WritesEverythingInOneUndoStep) {
    nes::Document doc;
    doc.state.chr.layers.push_back(doc.state.chr.layers[0]);
    doc.state.chr.layers[1].name = "Layer 2";
    doc.state.chr.layers[1].tiles[256 + 3].pixels[0] = 3;
    doc.state.chr.recompositeAll();
    const nes::DocState before = doc.state;

    nes::ScreenResult r = nes::convertScreen(stairs(32, 30, [](int k) { return k % 64; }), {}, nullptr);
    ASSERT_EQ(r.tilesW, 32);
    r.attrs.assign(r.attrs.size(), 0);
    r.attrs[0] = 1;  // attribute cell (0, 0)
    r.attrs[1] = 2;
    const nes::ScreenPlacement place{1, 0, 2, 0};
    std::vector<int> numbers;
    int replaced = 0;
    std::string error;
    ASSERT_TRUE(nes::placeScreenTiles(r, place, doc.state.chr, numbers, replaced, error)) << error;
    doc.beginEdit(nes::EditTiles);
    nes::applyScreen(doc.state, r, place, numbers);

    const nes::Chr& chr = doc.state.chr;
    for (size_t t = 0; t < r.tiles.size(); ++t) {
        const size_t tile = 256 + size_t(numbers[t]);
        EXPECT_EQ(chr.layers[0].tiles[tile], r.tiles[t]);
        EXPECT_TRUE(chr.layers[1].tiles[tile].empty());
        EXPECT_EQ(chr.composite[tile], r.tiles[t]);
    }
    // x = 2 drops the two rightmost columns and shifts attributes one column.
    EXPECT_EQ(doc.state.nametable.tiles[2], uint8_t(numbers[size_t(r.cells[0])]));
    EXPECT_EQ(doc.state.nametable.tiles[31], uint8_t(numbers[size_t(r.cells[29])]));
    EXPECT_EQ(doc.state.nametable.attributes[1], 1);
    EXPECT_EQ(doc.state.nametable.attributes[2], 2);
    EXPECT_EQ(doc.state.nametable.attributes[0], before.nametable.attributes[0]);
    EXPECT_EQ(doc.state.palettes.get(0, 0), r.bgColor);
    EXPECT_EQ(doc.state.palettes.get(3, 2), r.palettes[3][2]);
    EXPECT_EQ(doc.state.palettes.get(5, 1), before.palettes.get(5, 1));
    EXPECT_EQ(doc.state.bgBank, 1);

    ASSERT_TRUE(doc.undo());
    EXPECT_TRUE(doc.state.chr.composite == before.chr.composite);
    EXPECT_TRUE(doc.state.chr.layers[1].tiles == before.chr.layers[1].tiles);
    EXPECT_EQ(0, std::memcmp(doc.state.nametable.tiles, before.nametable.tiles, sizeof before.nametable.tiles));
    EXPECT_EQ(0, std::memcmp(doc.state.nametable.attributes, before.nametable.attributes,
                             sizeof before.nametable.attributes));
    EXPECT_TRUE(doc.state.palettes == before.palettes);
    EXPECT_EQ(doc.state.bgBank, before.bgBank);
}

TEST(ApplyScreen, Mmc5SetsPerTileBytesAndLeavesAttributes) {
    nes::DocState state;
    state.nametable.mmc5 = 1;
    state.nametable.attributes[0] = 3;
    nes::ScreenResult r = madeUp(4);
    r.attrs = {1, 2};
    std::vector<int> numbers;
    int replaced = 0;
    std::string error;
    ASSERT_TRUE(nes::placeScreenTiles(r, {1, 0, 0, 0}, state.chr, numbers, replaced, error));
    nes::applyScreen(state, r, {1, 0, 0, 0}, numbers);
    EXPECT_EQ(state.nametable.attributes[0], 3);
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(state.nametable.exBank[c], 1);
        EXPECT_EQ(state.nametable.exPalette[c], c < 2 ? 1 : 2);
    }
    // Tile numbers that do not belong to the result change nothing.
    const nes::DocState kept = state;
    nes::applyScreen(state, r, {1, 0, 0, 0}, {1, 2});
    EXPECT_TRUE(state.chr.composite == kept.chr.composite);
}

}  // namespace
