// CHR data: banks of 256 8x8 tiles at two bits per pixel, painted on a stack of pixel layers
// and composited into the one set of tiles that every view, file and export reads.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/cow.h"

namespace nes {

// One 8x8 tile: 64 colour values 0-3, row by row (index y * 8 + x). In a layer 0 is transparent.
struct Tile {
    uint8_t pixels[64] = {};

    bool empty() const;
    bool operator==(const Tile& o) const;
    bool operator!=(const Tile& o) const { return !(*this == o); }
};

// One pixel layer over all banks; `tiles` always holds banks * 256 entries. Copies of a layer
// (undo snapshots) share the tiles until one of them is written.
struct Layer {
    std::string name;
    uint8_t visible = 1;
    uint8_t locked = 0;  // not tested here: painting code refuses locked layers
    CowVector<Tile> tiles;
};

// The document's CHR. Tile numbers that cross banks are bank * 256 + index in bank; callers keep
// tile arguments within 0 .. banks * 256 - 1. A default-constructed Chr is a new document's:
// two banks, one blank layer "Layer 1".
struct Chr {
    static constexpr int kMaxBanks = 256;
    static constexpr int kMaxLayers = 32;
    static constexpr int kTileBytes = 16;

    int banks = 2;
    int tileCount = 512;  // tiles in use: the length a CHR file is written with
    int activeLayer = 0;
    std::vector<Layer> layers;     // 1-32, index 0 at the bottom
    CowVector<Tile> composite;     // the visible result of the layers
    std::vector<uint8_t> tileProps;  // one property byte per tile; bit i is tile property i
    // The latest composite writes of recomposite, oldest first: each took the composite's piece
    // stamp from `before` to `after` by drawing `tile` again. A view that keeps a copy of the
    // composite follows a chain of them from the stamp it saw instead of comparing every tile.
    // Bounded; any other write breaks the chain, so the view compares the whole composite then.
    struct CompositeWrite {
        uint64_t before = 0, after = 0;
        int tile = 0;
    };
    std::vector<CompositeWrite> recentWrites;

    Chr();

    void reset(int n);
    bool setBanks(int n);
    void recomposite(int tile);
    void recompositeAll();

    static void decodeTile(const uint8_t* in16, Tile& out);
    static void encodeTile(const Tile& in, uint8_t* out16);

    std::vector<uint8_t> encode(int first, int count) const;
    std::vector<uint8_t> encodeLayer(int layer) const;
    int decode(const uint8_t* data, size_t size);
    bool decodeLayer(int layer, const uint8_t* data, size_t size);

    int addLayer(const std::string& name);
    int duplicateLayer(int layer);
    bool deleteLayer(int layer);
    bool moveLayer(int layer, int delta);
    bool mergeDown(int layer);
    void flatten();

    void flipH(int tile);
    void flipV(int tile);
    void rotateCW(int tile);
    bool floodFill(int tile, int x, int y, uint8_t colour);
    void swapTiles(int a, int b);
    void copyTile(int from, int to);

    size_t byteSize() const;
};

}  // namespace nes
