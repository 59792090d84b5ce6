/*
 * Exercises nes::Chr, a stack of tile layers with a derived composite picture, through the 16-byte
 * tile codec, compositing, file decode and encode, layer edits, tile operations and bank resizing.
 * The tests write pixels straight into layers[n].tiles and then read composite, which does not
 * follow such direct writes until recomposite, recompositeAll or an editing call rebuilds it.
 * Layer 0 is the bottom of the stack, and activeLayer picks the layer that flips change and that
 * new layers go above. Small helpers build solid tiles, lettered layer stacks and tiles drawn as
 * digits, and case tables hold the edge values.
 */
#include "nes/chr.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// The value is stored whole rather than cut to two bits, which lets a test hand the encoder an
// out-of-range pixel such as 0xFE.
nes::Tile filled(uint8_t v) {
    nes::Tile t;
    for (uint8_t& p : t.pixels) p = v;
    return t;
}

// A CHR of one bank whose layers are named "A", "B", ... so moves can be followed by name.
nes::Chr namedLayers(int count) {
    nes::Chr c;
    c.reset(1);
    c.layers[0].name = "A";
    for (int i = 1; i < count; ++i) {
        // addLayer inserts just above the active layer, so pointing activeLayer at the current top
        // makes each new layer land on top: for count 3, "B" goes to index 1 and "C" to index 2,
        // giving ABC.
        c.activeLayer = i - 1;
        c.addLayer(std::string(1, (char)('A' + i)));
    }
    return c;
}

// Lists the stack from bottom to top with one letter per layer, so an order can be compared as a
// short string. A layer with an empty name adds nothing.
std::string names(const nes::Chr& c) {
    std::string s;
    for (const nes::Layer& l : c.layers) s += l.name.substr(0, 1);
    return s;
}

TEST(ChrCodec, RoundTripsRandomTiles) {
    // The fixed seed gives the same 200 tiles on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int n = 0; n < 200; ++n) {
        uint8_t bytes[16], again[16];
        for (uint8_t& b : bytes) b = (uint8_t)rng();
        nes::Tile t;
        nes::Chr::decodeTile(bytes, t);
        for (uint8_t p : t.pixels) ASSERT_LE(p, 3);
        // The trip starts from bytes because every 16-byte pattern is a valid tile. Starting from
        // arbitrary pixels would not come back equal, as values above 3 lose their high bits.
        nes::Chr::encodeTile(t, again);
        ASSERT_EQ(0, memcmp(bytes, again, 16));
    }
}

TEST(ChrCodec, PlaneAndBitLayout) {
    struct Case {
        int x, y;
        uint8_t value;
        int byteLo, byteHi;  // -1: that plane stays clear
        uint8_t mask;
    };
    // Row y uses byte y for the low bit of the colour and byte y + 8 for the high bit, with the
    // leftmost pixel in the top bit. Pixel (3, 7) of colour 3 therefore sets both byte 7 and byte
    // 15 to 0x80 >> 3 = 0x10, while colour 1 touches only the low plane and colour 2 only the high
    // one.
    const Case cases[] = {
        {0, 0, 3, 0, 8, 0x80},
        {7, 0, 1, 0, -1, 0x01},
        {0, 5, 2, -1, 13, 0x80},
        {3, 7, 3, 7, 15, 0x10},
    };
    for (const Case& c : cases) {
        nes::Tile t;
        t.pixels[c.y * 8 + c.x] = c.value;
        uint8_t out[16];
        nes::Chr::encodeTile(t, out);
        // All 16 bytes are checked, not just the expected two, so a stray bit in another row or
        // plane fails as well.
        for (int i = 0; i < 16; ++i) {
            uint8_t want = (i == c.byteLo || i == c.byteHi) ? c.mask : 0;
            EXPECT_EQ(want, out[i]) << "pixel " << c.x << "," << c.y << " byte " << i;
        }
        nes::Tile back;
        nes::Chr::decodeTile(out, back);
        EXPECT_EQ(t, back);
    }
    // Only the two low bits of a pixel are encoded.
    nes::Tile t = filled(0xFE);
    uint8_t out[16];
    nes::Chr::encodeTile(t, out);
    nes::Tile back;
    nes::Chr::decodeTile(out, back);
    // 0xFE is 11111110 in binary, and its two low bits are 10, so each pixel comes back as 2.
    EXPECT_EQ(filled(2), back);
}

TEST(ChrCompositing, TopmostNonZeroVisiblePixelWins) {
    nes::Chr c;
    c.reset(1);
    c.addLayer("Top");
    c.layers[0].tiles[4] = filled(1);
    c.layers[1].tiles[4].pixels[0] = 2;  // the rest of the top layer is 0: transparent
    // Rebuilds tile 4 alone. Pixel 0 takes the top layer's 2, while pixel 1 falls through the top
    // layer's 0 to the 1 below.
    c.recomposite(4);
    EXPECT_EQ(2, c.composite[4].pixels[0]);
    EXPECT_EQ(1, c.composite[4].pixels[1]);

    // Changing visible directly leaves the composite as it was, so each change here is followed by
    // another recomposite before the check.
    c.layers[1].visible = 0;
    c.recomposite(4);
    EXPECT_EQ(filled(1), c.composite[4]);

    c.layers[0].visible = 0;
    c.recomposite(4);
    EXPECT_TRUE(c.composite[4].empty());

    // A single hidden layer composites to nothing.
    nes::Chr one;
    one.reset(1);
    one.layers[0].tiles[0] = filled(3);
    one.layers[0].visible = 0;
    one.recompositeAll();
    EXPECT_TRUE(one.composite[0].empty());
    one.layers[0].visible = 1;
    one.recomposite(0);
    EXPECT_EQ(filled(3), one.composite[0]);
}

TEST(ChrCompositing, OpaqueTopLayerHidesEverythingBelow) {
    nes::Chr c = namedLayers(3);
    c.layers[0].tiles[0] = filled(1);
    c.layers[1].tiles[0].pixels[9] = 2;
    c.layers[2].tiles[0] = filled(3);
    c.recompositeAll();
    EXPECT_EQ(filled(3), c.composite[0]);
}

TEST(ChrDecode, SizesAndBanks) {
    struct Case {
        size_t bytes;
        int banks, tileCount, result;
    };
    // The result is the number of whole 16-byte tiles, so 17 bytes still give one. Banks round up:
    // 4112 bytes are 257 tiles and need a second bank. Empty data keeps one bank and a tileCount
    // of 1 although the result is 0, and a 257th bank of input is ignored, stopping at 65536
    // tiles.
    const Case cases[] = {
        {0, 1, 1, 0},
        {16, 1, 1, 1},
        {17, 1, 1, 1},
        {4096, 1, 256, 256},
        {4112, 2, 257, 257},
        {(size_t)256 * 4096, 256, 65536, 65536},
        {(size_t)256 * 4096 + 4096, 256, 65536, 65536},
    };
    for (const Case& k : cases) {
        std::vector<uint8_t> data(k.bytes, 0xFF);
        nes::Chr c;
        // A second layer, which addLayer also makes active, shows that decode goes back to one
        // layer with index 0 active instead of filling the existing stack.
        c.addLayer("extra");
        int n = c.decode(data.data(), data.size());
        EXPECT_EQ(k.result, n) << k.bytes;
        EXPECT_EQ(k.banks, c.banks) << k.bytes;
        EXPECT_EQ(k.tileCount, c.tileCount) << k.bytes;
        ASSERT_EQ(1u, c.layers.size());
        EXPECT_EQ(0, c.activeLayer);
        EXPECT_EQ((size_t)k.banks * 256, c.composite.size());
        EXPECT_EQ((size_t)k.banks * 256, c.tileProps.size());
        // Bytes of 0xFF set both planes, so decoded tiles are solid 3. The last decoded tile and
        // the one after it are checked to catch a count that is off by one in either direction.
        if (k.result > 0) EXPECT_EQ(filled(3), c.composite[(size_t)k.result - 1]);
        if ((size_t)k.result < c.composite.size()) EXPECT_TRUE(c.composite[(size_t)k.result].empty());
    }
}

TEST(ChrDecode, EncodeGivesBackTheFile) {
    std::mt19937 rng(7);
    // 300 tiles do not fill the two banks they need, so the 512 slots exceed tileCount. Encoding
    // tileCount tiles gives back the original length without the padding.
    std::vector<uint8_t> data(300 * 16);
    for (uint8_t& b : data) b = (uint8_t)rng();
    nes::Chr c;
    c.decode(data.data(), data.size());
    EXPECT_EQ(data, c.encode(0, c.tileCount));
    EXPECT_EQ(std::vector<uint8_t>(data.begin() + 16 * 10, data.begin() + 16 * 12), c.encode(10, 2));
    // A negative count gives an empty result, and a range that runs over the end is shortened:
    // from tile 510 of 512 only two tiles remain, which is 32 bytes.
    EXPECT_TRUE(c.encode(5, -3).empty());
    EXPECT_EQ((size_t)16 * 2, c.encode(510, 100).size());  // cut at the end of the banks

    std::vector<uint8_t> layer = c.encodeLayer(0);
    ASSERT_EQ((size_t)c.banks * 4096, layer.size());
    nes::Chr d;
    d.reset(2);
    // decodeLayer wants the full size of the layer, 2 * 4096 = 8192 bytes here, and refuses data
    // that is even one tile short.
    EXPECT_FALSE(d.decodeLayer(0, layer.data(), layer.size() - 16));
    EXPECT_TRUE(d.decodeLayer(0, layer.data(), layer.size()));
    EXPECT_TRUE(d.composite[0].empty());  // the composite waits for the caller
    d.recompositeAll();
    EXPECT_EQ(c.composite, d.composite);
}

TEST(ChrLayers, AddAndActiveLayer) {
    nes::Chr c = namedLayers(3);
    c.activeLayer = 1;
    // With "B" active at index 1 the new layer goes to index 2, below "C", and becomes the active
    // one. The return value is its index.
    EXPECT_EQ(2, c.addLayer("N"));
    EXPECT_EQ("ABNC", names(c));
    EXPECT_EQ(2, c.activeLayer);
    EXPECT_EQ(1, c.layers[2].visible);
    EXPECT_EQ(0, c.layers[2].locked);
    EXPECT_EQ(c.layers[0].tiles.size(), c.layers[2].tiles.size());

    while ((int)c.layers.size() < nes::Chr::kMaxLayers) ASSERT_GE(c.addLayer("x"), 0);
    // At kMaxLayers both ways of adding a layer return -1, and the copy taken here shows that the
    // refusal changes neither the stack nor the active index.
    nes::Chr before = c;
    EXPECT_EQ(-1, c.addLayer("x"));
    EXPECT_EQ(-1, c.duplicateLayer(0));
    EXPECT_EQ(before.layers.size(), c.layers.size());
    EXPECT_EQ(before.activeLayer, c.activeLayer);
}

TEST(ChrLayers, DuplicateCopiesAbove) {
    nes::Chr c;
    c.reset(1);
    c.layers[0].tiles[3] = filled(2);
    c.layers[0].locked = 1;
    EXPECT_EQ(1, c.duplicateLayer(0));
    ASSERT_EQ(2u, c.layers.size());
    EXPECT_EQ("Layer 1 copy", c.layers[1].name);
    EXPECT_EQ(1, c.layers[1].locked);
    EXPECT_EQ(filled(2), c.layers[1].tiles[3]);
    EXPECT_EQ(1, c.activeLayer);
    // Tile 3 was written directly and never recomposited by the test, so this passes only because
    // duplicateLayer rebuilds the composite itself.
    EXPECT_EQ(filled(2), c.composite[3]);
    EXPECT_EQ(-1, c.duplicateLayer(2));
    EXPECT_EQ(-1, c.duplicateLayer(-1));
}

TEST(ChrLayers, DeleteMoveMergeSetTheActiveLayer) {
    struct Case {
        const char* what;
        int layers, active;
        int op;  // 0 delete, 1 move, 2 merge down
        int layer, delta;
        bool ok;
        const char* order;
        int activeAfter;
    };
    // After a delete or a merge the layer below the removed one is active, or index 0 when there
    // is none: deleting index 2 of three gives 1. A move keeps the same layer active rather than
    // the same index, so moving "A" over the active "B" takes B from 1 to 0. A refused call leaves
    // order and active index as they were.
    const Case cases[] = {
        {"delete first", 3, 2, 0, 0, 0, true, "BC", 0},
        {"delete middle", 3, 0, 0, 1, 0, true, "AC", 0},
        {"delete last", 3, 0, 0, 2, 0, true, "AB", 1},
        {"delete only", 1, 0, 0, 0, 0, false, "A", 0},
        {"delete out of range", 2, 1, 0, 2, 0, false, "AB", 1},
        {"move active up", 2, 0, 1, 0, 1, true, "BA", 1},
        {"move onto active", 3, 1, 1, 0, 1, true, "BAC", 0},
        {"move other", 3, 2, 1, 0, 1, true, "BAC", 2},
        {"move past top", 2, 0, 1, 1, 1, false, "AB", 0},
        {"move below bottom", 2, 0, 1, 0, -1, false, "AB", 0},
        {"merge bottom", 2, 1, 2, 0, 0, false, "AB", 1},
        {"merge past top", 2, 1, 2, 2, 0, false, "AB", 1},
        {"merge top", 3, 0, 2, 2, 0, true, "AB", 1},
    };
    for (const Case& k : cases) {
        nes::Chr c = namedLayers(k.layers);
        c.activeLayer = k.active;
        bool ok = k.op == 0 ? c.deleteLayer(k.layer) : k.op == 1 ? c.moveLayer(k.layer, k.delta) : c.mergeDown(k.layer);
        EXPECT_EQ(k.ok, ok) << k.what;
        EXPECT_EQ(k.order, names(c)) << k.what;
        EXPECT_EQ(k.activeAfter, c.activeLayer) << k.what;
    }
}

TEST(ChrLayers, MergeDownCopiesOnlyVisibleOpaquePixels) {
    for (int hidden = 0; hidden < 2; ++hidden) {
        nes::Chr c = namedLayers(2);
        c.layers[0].tiles[0] = filled(1);
        c.layers[0].visible = 0;  // the lower layer's visibility does not matter
        c.layers[1].tiles[0].pixels[5] = 3;
        // A hidden upper layer adds no pixels but is still removed by the merge. Pixel 5 is then 1
        // from the lower layer instead of 3, and pixel 4 is 1 both times because the upper layer
        // is transparent there.
        c.layers[1].visible = hidden ? 0 : 1;
        ASSERT_TRUE(c.mergeDown(1));
        ASSERT_EQ(1u, c.layers.size());
        EXPECT_EQ(hidden ? 1 : 3, c.layers[0].tiles[0].pixels[5]);
        EXPECT_EQ(1, c.layers[0].tiles[0].pixels[4]);
    }
}

TEST(ChrLayers, MoveRecompositesAndFlattenKeepsThePicture) {
    nes::Chr c = namedLayers(2);
    c.layers[0].tiles[1] = filled(1);
    c.layers[1].tiles[1].pixels[0] = 2;
    c.recompositeAll();
    ASSERT_TRUE(c.moveLayer(1, -1));
    EXPECT_EQ(1, c.composite[1].pixels[0]);  // the opaque layer is now on top

    ASSERT_TRUE(c.moveLayer(0, 1));
    c.addLayer("hidden");
    c.layers[c.activeLayer].tiles[1] = filled(3);
    c.layers[c.activeLayer].visible = 0;
    // The picture can be saved without another recomposite, because the layer just filled is
    // hidden and adds nothing to it. Flattening has to drop that layer's pixels too.
    std::vector<nes::Tile> picture = c.composite;
    c.flatten();
    ASSERT_EQ(1u, c.layers.size());
    EXPECT_EQ("Layer 1", c.layers[0].name);
    EXPECT_EQ(0, c.activeLayer);
    EXPECT_EQ(picture, c.layers[0].tiles);
    EXPECT_EQ(picture, c.composite);
}

TEST(ChrTileOps, FlipsAndRotation) {
    nes::Chr c;
    c.reset(1);
    nes::Tile& t = c.layers[0].tiles[7];
    // Each row holds the same 0, 1, 2, 3 pattern, so without the marker a vertical flip would
    // change nothing. The marker sets pixel 0 to 3, where pixel 56 below it is 0.
    for (int i = 0; i < 64; ++i) t.pixels[i] = (uint8_t)(i % 4);
    t.pixels[0 * 8 + 0] = 3;  // top-left marker
    // A copy, not a reference: t refers to the live tile and changes with each operation.
    const nes::Tile original = t;

    c.flipH(7);
    EXPECT_EQ(original.pixels[0], c.layers[0].tiles[7].pixels[7]);
    EXPECT_EQ(c.layers[0].tiles[7], c.composite[7]);
    c.flipH(7);
    EXPECT_EQ(original, c.layers[0].tiles[7]);

    c.flipV(7);
    EXPECT_EQ(original.pixels[0], c.layers[0].tiles[7].pixels[56]);
    c.flipV(7);
    EXPECT_EQ(original, c.layers[0].tiles[7]);

    // Clockwise: the old left column, bottom to top, becomes the new top row.
    c.rotateCW(7);
    const nes::Tile& r = c.layers[0].tiles[7];
    for (int x = 0; x < 8; ++x) EXPECT_EQ(original.pixels[(7 - x) * 8], r.pixels[x]) << x;
    EXPECT_EQ(original.pixels[0], r.pixels[7]);
    // Three more quarter turns complete the circle. r refers to the live tile, so it is read
    // before this loop.
    for (int i = 0; i < 3; ++i) c.rotateCW(7);
    EXPECT_EQ(original, c.layers[0].tiles[7]);
}

TEST(ChrTileOps, TileOpsChangeOnlyTheActiveLayer) {
    nes::Chr c = namedLayers(2);
    c.activeLayer = 0;
    c.layers[0].tiles[0].pixels[0] = 1;
    c.layers[1].tiles[0].pixels[0] = 2;
    c.flipH(0);
    EXPECT_EQ(1, c.layers[0].tiles[0].pixels[7]);
    EXPECT_EQ(2, c.layers[1].tiles[0].pixels[0]);
}

// Rows of 8 characters: the tile to fill.
nes::Tile tileFrom(const char* rows) {
    nes::Tile t;
    for (int i = 0; i < 64; ++i) t.pixels[i] = (uint8_t)(rows[i] - '0');
    return t;
}

TEST(ChrTileOps, FloodFillStaysFourConnectedInsideTheTile) {
    struct Case {
        const char* what;
        const char* before;
        int x, y;
        uint8_t colour;
        bool ok;
        const char* after;
    };
    const Case cases[] = {
        {"outside a closed ring",
         "00000000" "01111100" "01000100" "01000100" "01111100" "00000000" "00000000" "00000000", 0, 0, 2, true,
         "22222222" "21111122" "21000122" "21000122" "21111122" "22222222" "22222222" "22222222"},
        {"diagonal neighbours are not connected",
         "10000000" "01000000" "00000000" "00000000" "00000000" "00000000" "00000000" "00000000", 0, 0, 3, true,
         "30000000" "01000000" "00000000" "00000000" "00000000" "00000000" "00000000" "00000000"},
        {"same colour refused",
         "11111111" "11111111" "11111111" "11111111" "11111111" "11111111" "11111111" "11111111", 4, 4, 1, false,
         "11111111" "11111111" "11111111" "11111111" "11111111" "11111111" "11111111" "11111111"},
        {"colour cut to two bits",
         "00000000" "00000000" "00000000" "00000000" "00000000" "00000000" "00000000" "00000000", 7, 7, 6, true,
         "22222222" "22222222" "22222222" "22222222" "22222222" "22222222" "22222222" "22222222"},
    };
    for (const Case& k : cases) {
        nes::Chr c;
        c.reset(1);
        c.layers[0].tiles[9] = tileFrom(k.before);
        // The next tile gets the same content, so a fill that ran over the tile's edge would find
        // matching pixels there and show up.
        c.layers[0].tiles[10] = tileFrom(k.before);
        EXPECT_EQ(k.ok, c.floodFill(9, k.x, k.y, k.colour)) << k.what;
        EXPECT_EQ(tileFrom(k.after), c.layers[0].tiles[9]) << k.what;
        EXPECT_EQ(tileFrom(k.before), c.layers[0].tiles[10]) << k.what;  // never leaves the tile
        // The tiles were written directly, so the composite is compared only after a fill that
        // succeeded and rebuilt it.
        if (k.ok) EXPECT_EQ(tileFrom(k.after), c.composite[9]) << k.what;
    }
}

TEST(ChrBanks, SetBanks) {
    nes::Chr c;  // two banks
    c.addLayer("Top");
    // Tile 300 lies in the second bank and tile 10 in the first, so growing must keep both and
    // shrinking to one bank keeps only tile 10.
    c.layers[0].tiles[300] = filled(1);
    c.layers[1].tiles[10] = filled(2);
    c.recompositeAll();
    c.tileProps[300] = 5;

    ASSERT_TRUE(c.setBanks(3));
    EXPECT_EQ(3, c.banks);
    EXPECT_EQ(768, c.tileCount);
    EXPECT_EQ(1, c.activeLayer);
    for (const nes::Layer& l : c.layers) EXPECT_EQ(768u, l.tiles.size());
    EXPECT_EQ(768u, c.composite.size());
    EXPECT_EQ(768u, c.tileProps.size());
    EXPECT_EQ(filled(1), c.composite[300]);
    EXPECT_EQ(5, c.tileProps[300]);
    EXPECT_TRUE(c.composite[600].empty());

    nes::Chr before = c;
    // setBanks refuses counts outside 1 to 256 and changes nothing, unlike reset, which clamps
    // them.
    EXPECT_FALSE(c.setBanks(0));
    EXPECT_FALSE(c.setBanks(257));
    EXPECT_EQ(before.banks, c.banks);
    EXPECT_EQ(before.composite, c.composite);

    ASSERT_TRUE(c.setBanks(1));
    for (const nes::Layer& l : c.layers) EXPECT_EQ(256u, l.tiles.size());
    EXPECT_EQ(filled(2), c.layers[1].tiles[10]);
    EXPECT_EQ(256u, c.tileProps.size());
}

TEST(ChrTileOps, SwapAndCopyTiles) {
    nes::Chr c = namedLayers(2);
    c.layers[0].tiles[5] = filled(1);
    c.layers[1].tiles[6] = filled(2);
    c.recompositeAll();
    c.tileProps[5] = 0x11;
    c.tileProps[6] = 0x22;
    nes::Chr before = c;

    // Source and destination being the same tile must leave layers, composite and properties as
    // they were.
    c.swapTiles(5, 5);
    c.copyTile(5, 5);
    EXPECT_EQ(before.layers[0].tiles, c.layers[0].tiles);
    EXPECT_EQ(before.composite, c.composite);
    EXPECT_EQ(before.tileProps, c.tileProps);

    // A swap goes through every layer and takes the tile properties along, whichever layer is
    // active.
    c.swapTiles(5, 6);
    EXPECT_EQ(filled(1), c.layers[0].tiles[6]);
    EXPECT_EQ(filled(2), c.layers[1].tiles[5]);
    EXPECT_EQ(filled(2), c.composite[5]);
    EXPECT_EQ(0x22, c.tileProps[5]);
    EXPECT_EQ(0x11, c.tileProps[6]);

    c.copyTile(6, 100);
    EXPECT_EQ(filled(1), c.layers[0].tiles[100]);
    // Copying takes the empty tile of the upper layer as well. Without it, old pixels there could
    // cover the copied picture.
    EXPECT_TRUE(c.layers[1].tiles[100].empty());
    EXPECT_EQ(filled(1), c.composite[100]);
    EXPECT_EQ(0x11, c.tileProps[100]);
}

TEST(ChrState, NewCHRAndByteSize) {
    nes::Chr c;
    EXPECT_EQ(2, c.banks);
    EXPECT_EQ(512, c.tileCount);
    ASSERT_EQ(1u, c.layers.size());
    EXPECT_EQ("Layer 1", c.layers[0].name);
    EXPECT_EQ(512u, c.tileProps.size());
    // The size is 64 bytes for each tile of each layer, plus one more such set: 2 * 512 * 64 =
    // 65536 for one layer, and 32768 more for the second.
    EXPECT_EQ((size_t)2 * 2 * 256 * 64, c.byteSize());
    c.addLayer("x");
    EXPECT_EQ((size_t)3 * 2 * 256 * 64, c.byteSize());

    c.reset(0);
    EXPECT_EQ(1, c.banks);
    c.reset(999);
    EXPECT_EQ(256, c.banks);
}

TEST(ChrState, RecompositeAllRepairsShortRecords) {
    nes::Chr c;
    // An empty stack with an active index beyond it gets one full layer back and index 0. Below, a
    // layer cut to 3 tiles is padded to the 512 of two banks.
    c.layers.clear();
    c.activeLayer = 7;
    c.recompositeAll();
    ASSERT_EQ(1u, c.layers.size());
    EXPECT_EQ(0, c.activeLayer);
    EXPECT_EQ(512u, c.layers[0].tiles.size());

    c.addLayer("short");
    c.layers[1].tiles.resize(3);
    c.recompositeAll();
    EXPECT_EQ(512u, c.layers[1].tiles.size());
}

}  // namespace
