// One NES background screen: 32x30 tile numbers, a sub-palette per 16x16-pixel area, the MMC5
// per-tile bytes, this screen's content of each nametable layer, and its sound and palette-set links.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nes {

// --- Nametable layer content: the per-screen records of the nametable layers. The nametable owns
// them, so they are declared here; the layer operations work on them elsewhere.

// One placed item of a Bake layer. Only the fields of its kind mean anything.
struct NtStamp {
    uint8_t kind = 0;  // 0 sprite frame, 1 metatile, 2 tile block
    int x = 0, y = 0;  // screen pixels; may overhang into neighbouring screens
    int index = 0;     // sprite of a sprite-frame stamp
    int frame = 0;     // its frame, clamped to the sprite's frames when drawn
    int metatile = 0;
    int tile = 0;      // first tile of a tile block, bank * 256 + tile
    int width = 0, height = 0;  // tile-block size in tiles
    uint8_t palette = 0;  // 0-3 a background palette, 4 automatic
    uint8_t flipH = 0, flipV = 0;

    bool operator==(const NtStamp& o) const;
    bool operator!=(const NtStamp& o) const { return !(*this == o); }
};

// One path of a Bake layer.
struct NtPath {
    std::vector<std::array<int, 2>> points;  // screen pixels, in drawing order
    uint8_t curve = 0;   // points alternate anchor, control, anchor ...
    uint8_t closed = 0;
    uint8_t brush = 0;   // 0 Terrain, 1 Metatile, 2 Tiles, 3 Sprite
    int terrain = 0;     // terrain set of a Terrain brush
    int brushMetatile = -1;  // metatile of a Metatile brush
    int brushIndex = -1;     // sprite of a Sprite brush, -1 none
    int brushFrame = 0;
    int brushTile = 0;   // first tile of a Tiles brush, bank * 256 + tile
    int brushWidth = 1, brushHeight = 1;
    uint8_t palette = 0;  // 0-3, or 4 automatic
    uint8_t fillKind = 0;  // inside of a closed path: 0 Nothing, 1 Terrain, 2 Tiles, 3 Metatile
    int fillTerrain = 0;
    int fillMetatile = -1;
    int fillTile = 0;
    int fillWidth = 1, fillHeight = 1;
    uint8_t fillPalette = 4;
    int spacing = 0;      // pixels between repeats; below 1 the brush's own size
    int widthCells = 1;   // width of a terrain path in cells
    uint8_t randomFlips = 0;
    uint8_t solidSide = 0;  // 0 Auto .. 5 Below
    uint32_t seed = 1;    // seed of the random flips

    bool operator==(const NtPath& o) const;
    bool operator!=(const NtPath& o) const { return !(*this == o); }
};

// One object on an Object layer.
struct NtObject {
    int type = 0;       // index into the document's object types
    int x = 0, y = 0;   // anchor at the foot, screen pixels
    std::vector<int> props;  // one value per property of its type
    uint8_t flipped = 0;

    bool operator==(const NtObject& o) const;
    bool operator!=(const NtObject& o) const { return !(*this == o); }
};

// One cell changed by the last bake (8 bytes). Taking the bake back restores the cell only while
// it still holds the new values.
struct NtBakeCell {
    int16_t cell = 0;  // row * 32 + column, 0-959
    uint8_t oldTile = 0, newTile = 0;
    uint8_t oldBank = 0, newBank = 0;        // MMC5 extended bank byte
    uint8_t oldPalette = 0, newPalette = 0;  // MMC5 per-tile palette byte

    bool operator==(const NtBakeCell& o) const;
    bool operator!=(const NtBakeCell& o) const { return !(*this == o); }
};

// One attribute area changed by the last bake (4 bytes).
struct NtBakeAttr {
    int16_t area = 0;  // row * 16 + column, 0-239
    uint8_t oldPalette = 0, newPalette = 0;

    bool operator==(const NtBakeAttr& o) const;
    bool operator!=(const NtBakeAttr& o) const { return !(*this == o); }
};

// One screen's content of one nametable layer.
struct NtLayerContent {
    std::vector<NtStamp> stamps;      // Bake layers, drawn in list order
    std::vector<NtPath> paths;        // Bake layers
    std::vector<NtObject> objects;    // Object layers
    std::vector<NtBakeCell> bakeCells;
    std::vector<NtBakeAttr> bakeAttrs;
    std::vector<int> bakeTiles;       // tiles the last bake created, bank * 256 + tile
    // The created tiles as the bake wrote them, parallel to bakeTiles: taking the bake back clears
    // a tile only while it still shows this. Kept in memory only (not saved, not compared), so
    // after loading a project an unused created tile is kept rather than cleared unseen.
    std::vector<std::array<uint8_t, 64>> bakeTileArt;
    std::vector<int8_t> paintedPalettes;  // empty, or 960 cells: -1 none, else 0-3
    std::vector<int8_t> clashOverrides;   // empty, or 240 areas: -1 the layer's rule, else 0 or 1

    // Compares every list element by element, in order: the same stamps in another order differ.
    bool operator==(const NtLayerContent& o) const;
    bool operator!=(const NtLayerContent& o) const { return !(*this == o); }
};

// --- The nametable.

struct Nametable {
    static constexpr int kTiles = 960;       // 32 x 30
    static constexpr int kAreas = 240;       // 16 x 15 areas of 16x16 pixels
    static constexpr int kAttrBytes = 64;    // packed attribute table
    static constexpr int kFileSize = 1024;

    uint8_t tiles[kTiles];         // ty * 32 + tx, an index within the screen's CHR bank
    uint8_t attributes[kAreas];    // ay * 16 + ax, sub-palette 0-3; tile (tx, ty) uses (tx / 2, ty / 2)
    uint8_t mmc5;                  // set: exBank and exPalette apply instead of attributes and the bank
    uint8_t exBank[kTiles];        // MMC5 CHR bank of each tile
    uint8_t exPalette[kTiles];     // MMC5 sub-palette 0-3 of each tile
    std::vector<NtLayerContent> layerContents;  // parallel to the layer definitions
    int soundIndex;                // music of this screen, -1 none
    int paletteSetIndex;           // linked palette set, -1 none
    // The upper halves of the last eight attribute bytes (rows 30 and 31, below the screen) as the
    // nametable file this screen was read from had them: no edit reaches them, so a save gives
    // them back. 0 for a screen made here.
    uint8_t belowScreen[8];

    Nametable();
    void clear();
    std::array<uint8_t, kAttrBytes> packAttributes() const;
    void unpackAttributes(const uint8_t* packed64);
    std::vector<uint8_t> encode(bool withAttributes) const;
    bool decode(const uint8_t* data, size_t size);

    // Every member, the layer contents included (dirty detection of the live screen).
    bool operator==(const Nametable& o) const;
    bool operator!=(const Nametable& o) const { return !(*this == o); }
};

// The sub-palette (0-3) cell i (row * 32 + column) shows: its own in MMC5 mode, else its 2x2 area's.
int ntCellPalette(const Nametable& nt, int i);

}  // namespace nes
