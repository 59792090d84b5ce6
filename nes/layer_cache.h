// Rendered nametable layers kept between frames. A layer picture depends on the layer's items on
// its screen, the items of other map screens that overhang into it, the tiles and palettes of the
// screen and of its neighbours (terrain joins them), and the art it draws from. Stamps of those
// inputs key each picture, so an edit renders again only the pictures whose inputs it changed,
// and the overlay, the clash list and the bake preview all read the one rendering.
#pragma once
#include <climits>
#include <cstdint>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "nes/chr.h"
#include "nes/layer_clash.h"

namespace nes {

struct Palettes;

struct Chr;

// When each CHR tile last changed, found by comparing the composite with a private copy whenever
// the composite's piece stamp moved, so views that draw a few tiles follow exactly those.
struct TileVersions {
    uint64_t composite = 0;           // piece stamp of the composite `seen` was taken from
    std::vector<Tile> seen;           // the composite as last compared
    std::vector<uint64_t> version;    // per tile: the clock when it was last seen to change
    std::vector<uint8_t> blank;       // per tile: Tile::empty()
    uint64_t clock = 0;

    // Compares again when the composite may have changed; returns the clock.
    uint64_t update(const Chr& chr);
    // The latest change of any of `ids` (ids outside the CHR count as changed now).
    uint64_t latest(const std::vector<int>& ids) const;
    uint64_t of(int id) const { return id >= 0 && (size_t)id < version.size() ? version[(size_t)id] : clock; }
};

// A stamp of the art layer pictures draw from, the same for every screen and layer: the CHR's
// shape (its tiles follow TileVersions), sprites, metatiles, terrain sets, object types and the
// game objects naming their sprites, the layer definitions, the MMC5 flag and the map's shape.
uint64_t layerArtStamp(const DocState& s);
// A stamp of what the layer draws on one screen apart from the art: its own items, painted
// palettes and clash overrides, the overhanging items of the other map screens with their
// offsets, the screen's cell bytes, the tile bytes of its map neighbours, the bank and the screen's
// place on the map. Arguments as rawLayerOutput's.
uint64_t layerContentStamp(const DocState& s, const Nametable& nt, int bank, int layer, int screen);

// One rendering of a layer on a screen.
struct LayerPicture {
    LayerOut out;                     // as layerOutput gives it: the clash rule applied
    std::vector<LayerClash> clashes;  // as layerClashes gives them
    uint64_t key = 0;                 // the stamps it was rendered for
    std::vector<int> tilesRead;       // tiles whose pixels `out` copies (rawLayerOutput's list)
    std::vector<int> wholeTiles;      // tiles `out` places whole: the overlay shows their pixels
    uint64_t tilesClock = 0;          // the tile versions' clock its pixels are up to date with
    std::vector<uint64_t> copied;     // where those tiles' pixels went (rawLayerOutput's list)
};

// The pictures, by nametable record, screen, layer and bank. Stamps are taken again only when the
// document revision moves; pictures are rendered again only when their stamps change.
struct LayerPictures {
    struct Entry {
        LayerPicture picture;
        int revision = INT_MIN;  // the revision its key was checked at
        uint64_t lastUse = 0;
    };
    std::map<std::tuple<const Nametable*, int, int, int>, Entry> entries;
    int revision = INT_MIN;  // the revision `art` was taken at
    uint64_t art = 0;
    // The cells stamp of each screen (its part of layerContentStamp, the same for every layer),
    // taken at `cellsRevision`.
    std::map<std::pair<const Nametable*, int>, uint64_t> cells;
    int cellsRevision = INT_MIN;
    TileVersions tiles;  // brought up to date with `art`
    uint64_t uses = 0;
    long long renders = 0;  // renders made, for the benchmarks and the tests
    long long patches = 0;  // pictures brought up to date by copying in changed tiles' pixels
};

// The art stamp of the document at `revision`, taken again only when the revision moved (the
// tile versions are brought up to date with it).
uint64_t layerArtAt(LayerPictures& cache, const DocState& s, int revision);
// A stamp of the CHR pixels a screen shows with `bank` (MMC5 cells name their own banks): the
// latest change of the tiles its cells name, the emptiness of each cell's tile and the CHR's size.
// `versions` must be up to date.
uint64_t screenTilesStamp(const TileVersions& versions, const Chr& chr, const Nametable& nt, int bank);
// A stamp of a screen's cell bytes: tiles, attributes and the MMC5 bytes.
uint64_t screenCellsStamp(const Nametable& nt);
// A stamp of everything a screen's picture drawn with `bank` and `pal` reads: its cells, the CHR
// tiles they name and the colours. `versions` must be up to date.
uint64_t screenPictureStamp(const TileVersions& versions, const Chr& chr, const Nametable& nt, int bank,
                            const Palettes& pal);

// The picture of the layer on `nt` (arguments as rawLayerOutput's; bank clamped into the CHR) for
// the document at `revision`, rendered when its stamps differ from the last rendering's. The
// nametable record must belong to the document; a temporary copy is rendered without the cache.
// The reference stays good until the next call.
const LayerPicture& layerPicture(LayerPictures& cache, const DocState& s, int revision, const Nametable& nt, int bank,
                                 int layer, int screen);

}  // namespace nes
