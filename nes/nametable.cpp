/*
 * Compares, clears, packs and unpacks nametables. encode and decode are counterparts for the
 * 1024-byte form: the tiles, then 64 packed attribute bytes, with belowScreen holding the bits of
 * the last eight bytes that no visible area uses. In memory each 16x16 area has its own attributes
 * entry, and ntCellPalette chooses between that grid and the per-tile palettes.
 */
#include "nes/nametable.h"

#include <cstring>

namespace nes {

// A field left out of this list would let two stamps that differ in it compare equal; the same
// goes for the other operators below.
bool NtStamp::operator==(const NtStamp& o) const {
    return kind == o.kind && x == o.x && y == o.y && index == o.index && frame == o.frame && metatile == o.metatile &&
           tile == o.tile && width == o.width && height == o.height && palette == o.palette && flipH == o.flipH &&
           flipV == o.flipV;
}

bool NtPath::operator==(const NtPath& o) const {
    return points == o.points && curve == o.curve && closed == o.closed && brush == o.brush && terrain == o.terrain &&
           brushMetatile == o.brushMetatile && brushIndex == o.brushIndex && brushFrame == o.brushFrame &&
           brushTile == o.brushTile && brushWidth == o.brushWidth && brushHeight == o.brushHeight &&
           palette == o.palette && fillKind == o.fillKind && fillTerrain == o.fillTerrain &&
           fillMetatile == o.fillMetatile && fillTile == o.fillTile && fillWidth == o.fillWidth &&
           fillHeight == o.fillHeight && fillPalette == o.fillPalette && spacing == o.spacing &&
           widthCells == o.widthCells && randomFlips == o.randomFlips && solidSide == o.solidSide && seed == o.seed;
}

bool NtObject::operator==(const NtObject& o) const {
    return type == o.type && x == o.x && y == o.y && props == o.props && flipped == o.flipped;
}

bool NtBakeCell::operator==(const NtBakeCell& o) const {
    return cell == o.cell && oldTile == o.oldTile && newTile == o.newTile && oldBank == o.oldBank &&
           newBank == o.newBank && oldPalette == o.oldPalette && newPalette == o.newPalette;
}

bool NtBakeAttr::operator==(const NtBakeAttr& o) const {
    return area == o.area && oldPalette == o.oldPalette && newPalette == o.newPalette;
}

bool NtLayerContent::operator==(const NtLayerContent& o) const {
    return stamps == o.stamps && paths == o.paths && objects == o.objects && bakeCells == o.bakeCells &&
           bakeAttrs == o.bakeAttrs && bakeTiles == o.bakeTiles && paintedPalettes == o.paintedPalettes &&
           clashOverrides == o.clashOverrides;
}

// Both indices start at -1, which cannot be mistaken for the first entry of a list.
Nametable::Nametable()
    : tiles{}, attributes{}, mmc5(0), exBank{}, exPalette{}, soundIndex(-1), paletteSetIndex(-1), belowScreen{} {}

// mmc5, exBank, layerContents and the two indices keep their values, so a cleared nametable need
// not equal a new one.
void Nametable::clear() {
    std::memset(tiles, 0, sizeof tiles);
    std::memset(attributes, 0, sizeof attributes);
    std::memset(exPalette, 0, sizeof exPalette);
    std::memset(belowScreen, 0, sizeof belowScreen);
}

// Each attribute byte covers a 32x32-pixel block of four 16x16 areas: top left in bits 0-1, top
// right 2-3, bottom left 4-5, bottom right 6-7. The screen is 15 areas tall, so the last block
// row has no bottom half: its bits 4-7 are written 0 and ignored when read.
std::array<uint8_t, Nametable::kAttrBytes> Nametable::packAttributes() const {
    std::array<uint8_t, kAttrBytes> out{};
    for (int by = 0; by < 8; ++by) {
        for (int bx = 0; bx < 8; ++bx) {
            int ax = bx * 2, ay = by * 2;
            uint8_t v = (uint8_t)((attributes[ay * 16 + ax] & 3) | (attributes[ay * 16 + ax + 1] & 3) << 2);
            // In the last block row ay is 14, and area row 15 would start at entry 240, past the
            // end of the 16x15 grid.
            if (ay + 1 < 15)
                v |= (uint8_t)((attributes[(ay + 1) * 16 + ax] & 3) << 4 | (attributes[(ay + 1) * 16 + ax + 1] & 3) << 6);
            out[(size_t)(by * 8 + bx)] = v;
        }
    }
    return out;
}

// Reads 64 bytes without a check, so the caller must have verified the length, as decode does.
void Nametable::unpackAttributes(const uint8_t* packed) {
    for (int by = 0; by < 8; ++by) {
        for (int bx = 0; bx < 8; ++bx) {
            uint8_t v = packed[by * 8 + bx];
            int ax = bx * 2, ay = by * 2;
            attributes[ay * 16 + ax] = v & 3;
            attributes[ay * 16 + ax + 1] = (v >> 2) & 3;
            if (ay + 1 < 15) {
                attributes[(ay + 1) * 16 + ax] = (v >> 4) & 3;
                attributes[(ay + 1) * 16 + ax + 1] = (v >> 6) & 3;
            }
        }
    }
}

std::vector<uint8_t> Nametable::encode(bool withAttributes) const {
    std::vector<uint8_t> out(tiles, tiles + kTiles);
    if (withAttributes) {
        std::array<uint8_t, kAttrBytes> attr = packAttributes();
        // packAttributes leaves bits 4-7 of these bytes at zero, so OR is enough to put the kept
        // bits back: a $F5 taken in by decode comes out as $F5 while its areas are unchanged.
        for (int i = 0; i < 8; ++i) attr[(size_t)(56 + i)] |= (uint8_t)(belowScreen[i] & 0xF0);
        out.insert(out.end(), attr.begin(), attr.end());
    }
    return out;
}

bool Nametable::decode(const uint8_t* data, size_t size) {
    // Both checks come before the first write, so a rejected buffer leaves the nametable as it
    // was.
    if (!data || (size != (size_t)kTiles && size != (size_t)kFileSize)) return false;
    std::memcpy(tiles, data, kTiles);
    if (size == (size_t)kFileSize) {
        unpackAttributes(data + kTiles);
        for (int i = 0; i < 8; ++i) belowScreen[i] = data[kTiles + 56 + i] & 0xF0;
    } else {
        std::memset(attributes, 0, sizeof attributes);
        // Without this, bits kept from an earlier 1024-byte load would reappear in the next encode
        // with attributes.
        std::memset(belowScreen, 0, sizeof belowScreen);
    }
    return true;
}

bool Nametable::operator==(const Nametable& o) const {
    // Stored bytes are compared as they are: exBank and exPalette count even while mmc5 is 0.
    return std::memcmp(tiles, o.tiles, sizeof tiles) == 0 && std::memcmp(attributes, o.attributes, sizeof attributes) == 0 &&
           mmc5 == o.mmc5 && std::memcmp(exBank, o.exBank, sizeof exBank) == 0 &&
           std::memcmp(exPalette, o.exPalette, sizeof exPalette) == 0 && layerContents == o.layerContents &&
           soundIndex == o.soundIndex && paletteSetIndex == o.paletteSetIndex &&
           std::memcmp(belowScreen, o.belowScreen, sizeof belowScreen) == 0;
}

int ntCellPalette(const Nametable& nt, int i) {
    // Cell 935 is row 29, column 7: 935 / 64 = 14 and 7 / 2 = 3, so it reads attributes entry 227.
    // The index is not checked and must be 0 to 959.
    return (nt.mmc5 ? nt.exPalette[i] : nt.attributes[(i / 64) * 16 + (i % 32) / 2]) & 3;
}

}  // namespace nes
