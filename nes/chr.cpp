/*
 * Tile painting on a stack of layers, and conversion to and from 16-byte two-plane tiles. Edits
 * change layer pixels; recomposite then flattens the visible layers into the composite, which
 * encode reads, so a layer change stays unseen there until that call. Editing one tile redraws
 * that tile, while reordering, removing or merging layers redraws all of them. Swapping and
 * copying tiles carry the composite along instead. Layers, composite and tile properties are all
 * sized banks * 256, which reset, setBanks and recompositeAll establish.
 */
#include "nes/chr.h"

#include <algorithm>
#include <cstring>

#include "nes/names.h"

namespace nes {

bool Tile::empty() const {
    for (uint8_t p : pixels)
        if (p) return false;
    return true;
}

// The struct is a plain byte array without padding, so comparing memory compares exactly the 64
// colours.
bool Tile::operator==(const Tile& o) const { return std::memcmp(pixels, o.pixels, sizeof pixels) == 0; }

namespace {

// All pixels start at 0, which is transparent, so putting such a layer into the stack leaves the
// picture unchanged. addLayer relies on that and does not recomposite.
Layer blankLayer(const std::string& name, int tiles) {
    Layer l;
    l.name = name;
    l.tiles.assign((size_t)tiles, Tile{});
    return l;
}

// The active layer's tile t, null when either is out of range.
Tile* activeTile(Chr& chr, int t) {
    if (chr.activeLayer < 0 || chr.activeLayer >= (int)chr.layers.size()) return nullptr;
    Layer& l = chr.layers[(size_t)chr.activeLayer];
    if (t < 0 || (size_t)t >= l.tiles.size()) return nullptr;
    // This is write access, so tiles shared with a snapshot get separated here. The pointer must
    // not be kept across anything that resizes the layer list or its tiles.
    return &l.tiles[(size_t)t];
}

}  // namespace

Chr::Chr() { reset(2); }


void Chr::reset(int n) {
    // Out-of-range counts are clamped, not refused: reset(0) gives one bank.
    n = std::clamp(n, 1, kMaxBanks);
    banks = n;
    tileCount = n * 256;
    layers.clear();
    layers.push_back(blankLayer("Layer 1", n * 256));
    activeLayer = 0;
    composite.assign((size_t)n * 256, Tile{});
    tileProps.assign((size_t)n * 256, 0);
}

// Keeps the art, unlike reset: growing appends blank tiles and shrinking cuts the last banks off.
// Layers and composite change alike, so nothing has to be redrawn.
bool Chr::setBanks(int n) {
    if (n < 1 || n > kMaxBanks) return false;
    size_t count = (size_t)n * 256;
    for (Layer& l : layers) l.tiles.resize(count);
    composite.resize(count);
    tileProps.resize(count, 0);
    banks = n;
    tileCount = n * 256;
    return true;
}

void Chr::recomposite(int t) {
    if (t < 0 || (size_t)t >= composite.size() || layers.empty()) return;
    // Read before the write access below, because that access changes the stamp. Taken afterwards,
    // both ends of the record would be equal and a view could not follow it.
    const uint64_t before = composite.stamp();
    Tile& out = composite[(size_t)t];
    // The write access above gave the composite its new stamp.
    constexpr size_t kKept = 64;
    // Half the list goes at once, so the remaining records are shifted once in 32 writes instead
    // of at each write.
    if (recentWrites.size() >= kKept) recentWrites.erase(recentWrites.begin(), recentWrites.begin() + kKept / 2);
    recentWrites.push_back({before, composite.stamp(), t});
    // A single layer has nothing to blend with, so copying its tile gives the same pixels as the
    // loop below.
    if (layers.size() == 1) {
        const Layer& l = layers[0];
        if (l.visible && (size_t)t < l.tiles.size())
            out = l.tiles[(size_t)t];
        else
            out = Tile{};
        return;
    }
    out = Tile{};
    // Top layer first: each pixel keeps the first non-zero value found, so colour 0 never
    // covers a lower layer. Once every pixel is set the lower layers cannot show through.
    for (size_t i = layers.size(); i-- > 0;) {
        const Layer& l = layers[i];
        if (!l.visible || (size_t)t >= l.tiles.size()) continue;
        const uint8_t* src = l.tiles[(size_t)t].pixels;
        bool anyClear = false;
        for (int p = 0; p < 64; ++p) {
            // With 0 in the top layer, 2 in the next and 3 at the bottom, the pixel becomes 2; the
            // 3 is ignored because the pixel is already set.
            if (out.pixels[p] == 0) out.pixels[p] = src[p];
            if (out.pixels[p] == 0) anyClear = true;
        }
        if (!anyClear) break;
    }
}

void Chr::recompositeAll() {
    // Records built from outside data (a project file) may come in short; restore the
    // invariants before reading any layer.
    banks = std::clamp(banks, 1, kMaxBanks);
    size_t count = (size_t)banks * 256;
    if (layers.empty()) layers.push_back(blankLayer("Layer 1", (int)count));
    for (Layer& l : layers)
        if (l.tiles.size() != count) l.tiles.resize(count);
    // Needs the layer added above when the list was empty: otherwise the upper bound would be -1,
    // below the lower one, which std::clamp does not allow.
    activeLayer = std::clamp(activeLayer, 0, (int)layers.size() - 1);
    composite.resize(count);
    tileProps.resize(count, 0);
    for (int t = 0; t < (int)count; ++t) recomposite(t);
}

// Reads 16 bytes: byte y has the low bits of row y, byte y + 8 the high bits, with the leftmost
// pixel in bit 7. With in[0] = 0x80 and in[8] = 0xC0 the first row starts 3, 2, 0.
void Chr::decodeTile(const uint8_t* in, Tile& out) {
    for (int y = 0; y < 8; ++y) {
        uint8_t lo = in[y], hi = in[y + 8];
        for (int x = 0; x < 8; ++x) {
            int bit = 7 - x;
            out.pixels[y * 8 + x] = (uint8_t)(((lo >> bit) & 1) | (((hi >> bit) & 1) << 1));
        }
    }
}

// The inverse of decodeTile, writing 16 bytes. Just the low two bits of a pixel survive, so a 5
// would be stored as 1.
void Chr::encodeTile(const Tile& in, uint8_t* out) {
    for (int y = 0; y < 8; ++y) {
        uint8_t lo = 0, hi = 0;
        for (int x = 0; x < 8; ++x) {
            uint8_t v = in.pixels[y * 8 + x];
            int bit = 7 - x;
            lo |= (uint8_t)((v & 1) << bit);
            hi |= (uint8_t)(((v >> 1) & 1) << bit);
        }
        out[y] = lo;
        out[y + 8] = hi;
    }
}

// The count is cut at the end of the CHR and a bad start gives an empty result. With two banks,
// encode(500, 20) returns 12 tiles, or 192 bytes.
std::vector<uint8_t> Chr::encode(int first, int count) const {
    std::vector<uint8_t> out;
    int total = std::min(banks * 256, (int)composite.size());
    if (first < 0 || first >= total) return out;
    count = std::clamp(count, 0, total - first);
    out.resize((size_t)count * kTileBytes);
    for (int i = 0; i < count; ++i) encodeTile(composite[(size_t)(first + i)], &out[(size_t)i * kTileBytes]);
    return out;
}

std::vector<uint8_t> Chr::encodeLayer(int layer) const {
    std::vector<uint8_t> out;
    if (layer < 0 || layer >= (int)layers.size()) return out;
    const Layer& l = layers[(size_t)layer];
    // Sized by the banks and zeroed first, so a short layer is padded with blank tiles and the
    // result has the exact length decodeLayer asks for.
    out.assign((size_t)banks * 256 * kTileBytes, 0);
    size_t n = std::min(l.tiles.size(), (size_t)banks * 256);
    for (size_t i = 0; i < n; ++i) encodeTile(l.tiles[i], &out[i * kTileBytes]);
    return out;
}

int Chr::decode(const uint8_t* data, size_t size) {
    // Trailing bytes that do not fill a whole tile are ignored, and null data counts as no tiles.
    size_t count = data ? size / kTileBytes : 0;
    const size_t maxTiles = (size_t)kMaxBanks * 256;
    if (count > maxTiles) {
        reset(kMaxBanks);
        count = maxTiles;
    } else if (count > 256) {
        // Rounds up to whole banks: 300 tiles need (300 + 255) / 256 = 2.
        reset((int)((count + 255) / 256));
    } else {
        reset(1);
    }
    for (size_t i = 0; i < count; ++i) decodeTile(data + i * kTileBytes, layers[0].tiles[i]);
    // Set after reset, which had put the full bank size here. 300 tiles stay 300, although two
    // banks hold 512; empty input counts as 1.
    tileCount = count ? (int)count : 1;
    recompositeAll();
    return (int)count;
}

// The size must match the banks exactly. The composite is not redrawn, so call recompositeAll once
// the layers are loaded.
bool Chr::decodeLayer(int layer, const uint8_t* data, size_t size) {
    if (layer < 0 || layer >= (int)layers.size()) return false;
    if (!data || size != (size_t)banks * 256 * kTileBytes) return false;
    Layer& l = layers[(size_t)layer];
    l.tiles.resize((size_t)banks * 256);
    for (size_t i = 0; i < l.tiles.size(); ++i) decodeTile(data + i * kTileBytes, l.tiles[i]);
    return true;
}

int Chr::addLayer(const std::string& name) {
    if ((int)layers.size() >= kMaxLayers) return -1;
    // The new layer goes directly above the active one; the clamp keeps the insert position valid
    // even if activeLayer is not.
    int pos = std::clamp(activeLayer + 1, 0, (int)layers.size());
    layers.insert(layers.begin() + pos, blankLayer(name, banks * 256));
    activeLayer = pos;
    return pos;
}

int Chr::duplicateLayer(int layer) {
    if (layer < 0 || layer >= (int)layers.size() || (int)layers.size() >= kMaxLayers) return -1;
    Layer copy = layers[(size_t)layer];
    copy.name = copyName(layers, copy.name);
    layers.insert(layers.begin() + layer + 1, std::move(copy));
    activeLayer = layer + 1;
    recompositeAll();
    return layer + 1;
}

bool Chr::deleteLayer(int layer) {
    if (layers.size() <= 1 || layer < 0 || layer >= (int)layers.size()) return false;
    layers.erase(layers.begin() + layer);
    // Selects the layer below the deleted one, or the new bottom layer when layer 0 went.
    activeLayer = std::min(std::max(layer - 1, 0), (int)layers.size() - 1);
    recompositeAll();
    return true;
}

bool Chr::moveLayer(int layer, int delta) {
    int n = (int)layers.size();
    int other = layer + delta;
    if (layer < 0 || layer >= n || other < 0 || other >= n) return false;
    std::swap(layers[(size_t)layer], layers[(size_t)other]);
    // The selection follows the layer, not the position, whichever of the two was active.
    if (activeLayer == layer)
        activeLayer = other;
    else if (activeLayer == other)
        activeLayer = layer;
    recompositeAll();
    return true;
}

bool Chr::mergeDown(int layer) {
    if (layer <= 0 || layer >= (int)layers.size()) return false;
    const Layer& upper = layers[(size_t)layer];
    Layer& lower = layers[(size_t)layer - 1];
    // A hidden layer contributes nothing to the picture, so merging it drops its pixels.
    if (upper.visible) {
        size_t n = std::min(upper.tiles.size(), lower.tiles.size());
        for (size_t t = 0; t < n; ++t)
            for (int p = 0; p < 64; ++p)
                if (upper.tiles[t].pixels[p]) lower.tiles[t].pixels[p] = upper.tiles[t].pixels[p];
    }
    layers.erase(layers.begin() + layer);
    activeLayer = layer - 1;
    recompositeAll();
    return true;
}

void Chr::flatten() {
    // The composite must be current, as it becomes the only layer; pixels covered or hidden at
    // this moment are lost.
    recompositeAll();
    Layer l;
    l.name = "Layer 1";
    l.tiles = composite;
    layers.clear();
    layers.push_back(std::move(l));
    activeLayer = 0;
}

void Chr::flipH(int t) {
    Tile* tile = activeTile(*this, t);
    if (!tile) return;
    for (int y = 0; y < 8; ++y) std::reverse(tile->pixels + y * 8, tile->pixels + y * 8 + 8);
    recomposite(t);
}

void Chr::flipV(int t) {
    Tile* tile = activeTile(*this, t);
    if (!tile) return;
    // Stops at the middle: going on through all eight rows would swap each pair back.
    for (int y = 0; y < 4; ++y) std::swap_ranges(tile->pixels + y * 8, tile->pixels + y * 8 + 8, tile->pixels + (7 - y) * 8);
    recomposite(t);
}

void Chr::rotateCW(int t) {
    Tile* tile = activeTile(*this, t);
    if (!tile) return;
    Tile old = *tile;
    // The old left column, read bottom to top, becomes the new top row.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) tile->pixels[y * 8 + x] = old.pixels[(7 - x) * 8 + y];
    recomposite(t);
}

bool Chr::floodFill(int t, int x, int y, uint8_t colour) {
    Tile* tile = activeTile(*this, t);
    if (!tile || x < 0 || x > 7 || y < 0 || y > 7) return false;
    // Masked before the comparison below, so that 7 is treated as 3 there too.
    colour &= 3;
    uint8_t target = tile->pixels[y * 8 + x];
    // Filling with the same colour must stop here: recoloured pixels would still match the target
    // and be pushed again without end.
    if (target == colour) return false;
    // Each pixel is recoloured as it is pushed, so at most 64 positions are ever on the stack.
    int stack[64];
    int top = 0;
    tile->pixels[y * 8 + x] = colour;
    stack[top++] = y * 8 + x;
    while (top > 0) {
        int pos = stack[--top];
        int px = pos % 8, py = pos / 8;
        const int nx[4] = {px + 1, px - 1, px, px};
        const int ny[4] = {py, py, py + 1, py - 1};
        for (int k = 0; k < 4; ++k) {
            // Tested on x and y, since an x of 8 would turn into the first pixel of the next row
            // once made into an index.
            if (nx[k] < 0 || nx[k] > 7 || ny[k] < 0 || ny[k] > 7) continue;
            int q = ny[k] * 8 + nx[k];
            if (tile->pixels[q] != target) continue;
            tile->pixels[q] = colour;
            stack[top++] = q;
        }
    }
    recomposite(t);
    return true;
}

// The tile moves in all layers, hidden and locked ones included, along with its properties. As
// whole stacks change places, swapping the composite tiles gives the same picture as redrawing
// them.
void Chr::swapTiles(int a, int b) {
    if (a == b || a < 0 || b < 0) return;
    for (Layer& l : layers)
        if ((size_t)a < l.tiles.size() && (size_t)b < l.tiles.size()) std::swap(l.tiles[(size_t)a], l.tiles[(size_t)b]);
    if ((size_t)a < composite.size() && (size_t)b < composite.size()) std::swap(composite[(size_t)a], composite[(size_t)b]);
    if ((size_t)a < tileProps.size() && (size_t)b < tileProps.size()) std::swap(tileProps[(size_t)a], tileProps[(size_t)b]);
}

void Chr::copyTile(int from, int to) {
    if (from == to || from < 0 || to < 0) return;
    for (Layer& l : layers)
        if ((size_t)from < l.tiles.size() && (size_t)to < l.tiles.size()) l.tiles[(size_t)to] = l.tiles[(size_t)from];
    if ((size_t)from < composite.size() && (size_t)to < composite.size()) composite[(size_t)to] = composite[(size_t)from];
    if ((size_t)from < tileProps.size() && (size_t)to < tileProps.size()) tileProps[(size_t)to] = tileProps[(size_t)from];
}

// Counts 64 bytes per tile for the layers plus the composite, as if no tiles were shared. Two
// banks with one layer give 2 * 512 * 64 = 65536.
size_t Chr::byteSize() const { return (layers.size() + 1) * (size_t)banks * 256 * 64; }

}  // namespace nes
