// A nametable layer rendered on one screen: which whole tile each cell gets, which background
// sub-palette, and the pixels painted on top. Showing a layer, finding its clashes and baking it
// all start here.
#pragma once
#include <cstdint>
#include <functional>
#include <vector>

namespace nes {

struct DocState;
struct Nametable;
struct NtPath;
struct NtStamp;

struct LayerOut {
    std::vector<int> tiles = std::vector<int>(960, -1);          // per cell: bank * 256 + tile placed whole, -1 none
    std::vector<int8_t> palettes = std::vector<int8_t>(960, -1);  // per cell: 0-3, -1 keeps the background's
    std::vector<uint8_t> pixels = std::vector<uint8_t>(61440, 0);  // 256 x 240: 0 nothing, else colour + 1

    bool any() const;
};

// The layer as its items draw it, before the clash rule decides the palettes of clashing areas.
// `screen` is the map screen `nt` is (items of the other map screens overhang into it), or -1.
LayerOut rawLayerOutput(const DocState& s, const Nametable& nt, int bank, int layer, int screen);
// The same, listing in `tilesRead` (sorted, each once) the CHR tiles whose pixels it copied: the
// picture follows those tiles' pixels and no others (tiles placed whole are named, not copied).
// With `copied`, also the pixels that show a tile's pixel, in pixel order: each (tile + 1) << 38 | the
// index of the tile's pixel << 32 | the picture's pixel, so a change of those tiles' pixels can
// be copied in without rendering again (layerPixelsFromTiles).
LayerOut rawLayerOutput(const DocState& s, const Nametable& nt, int bank, int layer, int screen,
                        std::vector<int>* tilesRead, std::vector<uint64_t>* copied = nullptr);
// Copies the pixels of the tiles `changed` (sorted) into `out` where `copied` says they went.
void layerPixelsFromTiles(const DocState& s, LayerOut& out, const std::vector<uint64_t>& copied,
                          const std::vector<int>& changed);

// The items of the layer on the other map screens that overhang into map screen `screen`, as
// rendering gathers them: screen by screen in increasing order, each item with the offset (dx,
// dy) that moves it into this screen's pixels; `take` gets a path or a stamp, the other null.
// Nothing when `screen` is -1 or the map has one screen.
void forEachOverhang(const DocState& s, int layer, int screen,
                     const std::function<void(const NtPath*, const NtStamp*, int dx, int dy)>& take);

}  // namespace nes
