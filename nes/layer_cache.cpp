// Stamps of what a layer picture draws from, and the pictures kept against them. The stamps are
// hashes: each field is mixed in on its own (struct padding holds no defined bytes), large byte
// runs four words at a time.
#include "nes/layer_cache.h"

#include <algorithm>
#include <cstring>

#include "nes/document.h"
#include "nes/ntlayer_model.h"
#include "nes/palette.h"

namespace nes {

namespace {

// Hashes the inputs of a layer's picture and renders the picture again only when its hash moves.
// Control enters at layerPicture: layerArtAt first refreshes the art stamp and the tile versions
// for the revision, then item, cell and blank-tile stamps are mixed with the art into one key. A
// new key leads to a full render with its clashes; the same key with newer copied tiles leads to a
// patch of their pixels. The state lives in the caller's LayerPictures. Whatever a render starts
// to read must also enter a stamp, or old pictures stay on show.
constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;

// Xor with a right shift and multiplication by an odd number can both be undone, so two different
// inputs cannot fold to the same output.
uint64_t fold(uint64_t h) {
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

// Each word is folded over the state left by the words before it, so order counts. Callers mix a
// list's size ahead of its elements; without that, an element moving from the end of one list to
// the start of the next could leave the stamp unchanged.
struct Hasher {
    uint64_t h = 0x243F6A8885A308D3ull;

    // The added constant matters when h equals v: the product is then zero, and fold(0) is zero.
    void word(uint64_t v) { h = fold((h ^ v) * kMul + 0x632BE59BD9B4E019ull); }
    void num(long long v) { word((uint64_t)v); }
    // Four lanes each take 8 bytes of a 32-byte round and are folded into h together afterwards. A
    // run of 70 bytes takes two rounds, then 6 single bytes as words, then its length. Words are
    // read in the machine's byte order, so stamps are for comparing in memory, not for storing in
    // files shared between machines.
    void bytes(const void* data, size_t n) {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        uint64_t lane[4] = {h, h ^ 0x9E37ull, h ^ 0x85EBCA6Bull, h ^ 0xC2B2AE35ull};
        size_t i = 0;
        for (; i + 32 <= n; i += 32)
            for (int k = 0; k < 4; ++k) {
                uint64_t v;
                // Copied rather than read through a cast pointer, as the data need not be aligned
                // for 8-byte reads.
                std::memcpy(&v, p + i + 8 * k, 8);
                lane[k] = (lane[k] ^ v) * kMul;
                lane[k] ^= lane[k] >> 29;
            }
        for (int k = 0; k < 4; ++k) word(lane[k]);
        for (; i < n; ++i) word(p[i]);
        num((long long)n);
    }
    // Hashes the elements' memory as it lies, so T must be a plain type without padding. An empty
    // vector may have a null data pointer and mixes a single zero instead.
    template <class T>
    void vec(const std::vector<T>& v) {
        if (!v.empty()) bytes(v.data(), v.size() * sizeof(T));
        else num(0);
    }
    void str(const std::string& s) { bytes(s.data(), s.size()); }
};

// The offset is added to the position, so an item of another screen is stamped where it lands on
// this one: x 30 with dx -32 is mixed as -2. A new field that affects drawing has to join this
// list.
void mixStamp(Hasher& k, const NtStamp& st, int dx, int dy) {
    for (long long v : {(long long)st.kind, (long long)st.x + dx, (long long)st.y + dy, (long long)st.index,
                        (long long)st.frame, (long long)st.metatile, (long long)st.tile, (long long)st.width,
                        (long long)st.height, (long long)st.palette, (long long)st.flipH, (long long)st.flipV})
        k.num(v);
}

void mixPath(Hasher& k, const NtPath& p, int dx, int dy) {
    k.num((long long)p.points.size());
    for (const auto& q : p.points) {
        k.num((long long)q[0] + dx);
        k.num((long long)q[1] + dy);
    }
    for (long long v : {(long long)p.curve, (long long)p.closed, (long long)p.brush, (long long)p.terrain,
                        (long long)p.brushMetatile, (long long)p.brushIndex, (long long)p.brushFrame,
                        (long long)p.brushTile, (long long)p.brushWidth, (long long)p.brushHeight,
                        (long long)p.palette, (long long)p.fillKind, (long long)p.fillTerrain,
                        (long long)p.fillMetatile, (long long)p.fillTile, (long long)p.fillWidth,
                        (long long)p.fillHeight, (long long)p.fillPalette, (long long)p.spacing,
                        (long long)p.widthCells, (long long)p.randomFlips, (long long)p.solidSide, (long long)p.seed})
        k.num(v);
}

// The extra MMC5 bytes count only while the flag is set, so leftovers in them do not disturb the
// stamp of an ordinary screen.
void mixCells(Hasher& k, const Nametable& nt) {
    k.bytes(nt.tiles, sizeof nt.tiles);
    k.bytes(nt.attributes, sizeof nt.attributes);
    k.num(nt.mmc5);
    if (nt.mmc5) {
        k.bytes(nt.exBank, sizeof nt.exBank);
        k.bytes(nt.exPalette, sizeof nt.exPalette);
    }
}

// Pictures kept at most; older ones go first. Nine screens of a few layers fit with room to
// switch screens and back.
constexpr size_t kMaxPictures = 96;

}  // namespace

// Of the CHR only the size goes in. Its pixels are followed tile by tile in TileVersions,
// otherwise one pixel edit would change the key of every picture.
uint64_t layerArtStamp(const DocState& s) {
    Hasher k;
    k.num(s.chr.banks);
    // The composite can be shorter than the bank count implies, so the smaller size is taken. The
    // inner max keeps a negative bank count from becoming a huge unsigned number.
    k.num((long long)std::min(s.chr.composite.size(), (size_t)std::max(0, s.chr.banks) * 256));
    k.num(s.mmc5);
    k.num(s.mapWidth);
    k.num(s.mapHeight);
    k.num((long long)s.screens.size());
    k.num(s.metatileSize);
    k.num((long long)s.metatiles.size());
    for (const Metatile& m : s.metatiles) {
        k.bytes(m.tiles, sizeof m.tiles);
        k.bytes(m.palettes, sizeof m.palettes);
    }
    k.num((long long)s.sprites.size());
    for (const Sprite& sp : s.sprites) {
        k.str(sp.name);
        for (int v : {sp.width, sp.height, sp.originX, sp.originY}) k.num(v);
        k.num((long long)sp.layers.size());
        for (const SpriteLayer& l : sp.layers) k.num(l.visible);
        k.num((long long)sp.frames.size());
        for (const SpriteFrame& f : sp.frames) {
            // The frame's pixels are one copy-on-write piece: its stamp moves with every write.
            k.num((long long)f.pixels.stamp());
        }
    }
    k.num((long long)s.terrainSets.size());
    for (const TerrainSet& t : s.terrainSets) {
        k.bytes(t.slots, sizeof t.slots);
        k.bytes(t.thin, sizeof t.thin);
        k.bytes(t.innerCorners, sizeof t.innerCorners);
        k.bytes(t.slopes, sizeof t.slopes);
        k.bytes(t.slopeFills, sizeof t.slopeFills);
        for (long long v : {(long long)t.eraseTile, (long long)t.edgeConnects, (long long)t.pieceKind,
                            (long long)t.interior})
            k.num(v);
    }
    k.num((long long)s.ntObjTypes.size());
    for (const NtObjType& t : s.ntObjTypes) {
        k.num(t.sprite);
        k.num(t.gameObject);
        k.num(t.decoration);
    }
    k.num((long long)s.gameObjects.size());
    for (const GameObject& g : s.gameObjects) {
        k.num((long long)g.actions.size());
        for (const ObjectAction& a : g.actions) {
            k.num((long long)a.dirs.size());
            for (const ObjectDir& d : a.dirs) k.str(d.sprite);
        }
    }
    k.num((long long)s.ntLayerDefs.size());
    for (const NtLayerDef& d : s.ntLayerDefs) {
        k.num(d.kind);
        k.num(d.clashRule);
    }
    return k.h;
}

namespace {

// The layer's own items and those overhanging from other map screens.
uint64_t itemsStamp(const DocState& s, const Nametable& nt, int bank, int layer, int screen) {
    Hasher k;
    k.num(layer);
    // A layer number without a definition gets a stamp of the number alone; the layer's contents
    // are not looked up.
    if (layer < 0 || layer >= (int)s.ntLayerDefs.size()) return k.h;
    // Clamped the same way as in layerPicture, so out-of-range banks share a stamp with the bank
    // really used: with 2 banks, bank 5 counts as 1.
    k.num(std::clamp(bank, 0, std::max(1, s.chr.banks) - 1));
    const bool onMap = screen >= 0 && screenCount(s) >= 2;
    // With fewer than two screens, or a negative screen number, the position has no influence and
    // -1 stands in for it.
    k.num(onMap ? screen : -1);
    if (const NtLayerContent* c = layerContentIf(nt, layer)) {
        k.num((long long)c->stamps.size());
        for (const NtStamp& st : c->stamps) mixStamp(k, st, 0, 0);
        k.num((long long)c->paths.size());
        for (const NtPath& p : c->paths) mixPath(k, p, 0, 0);
        k.num((long long)c->objects.size());
        for (const NtObject& o : c->objects)
            for (long long v : {(long long)o.type, (long long)o.x, (long long)o.y, (long long)o.flipped}) k.num(v);
        k.vec(c->paintedPalettes);
        k.vec(c->clashOverrides);
    } else {
        // Differs from the zero counts of a content record that exists but is empty.
        k.num(-1);
    }
    if (!onMap) return k.h;
    // The callback gets either a path or a stamp, the other pointer being null. The leading 1 or 2
    // keeps the two kinds apart in the hash.
    forEachOverhang(s, layer, screen, [&](const NtPath* p, const NtStamp* st, int dx, int dy) {
        if (p) {
            k.num(1);
            mixPath(k, *p, dx, dy);
        } else {
            k.num(2);
            mixStamp(k, *st, dx, dy);
        }
    });
    return k.h;
}

// The screen's cell bytes and, on a map, its neighbours' tile bytes, which terrain reads across
// the screen's edges. The same for every layer.
uint64_t cellsStamp(const DocState& s, const Nametable& nt, int screen) {
    Hasher k;
    mixCells(k, nt);
    if (screen < 0 || screenCount(s) < 2) return k.h;
    // At least one column and row, so the division below is defined even for a map size of zero.
    const int W = std::max(1, s.mapWidth), H = std::max(1, s.mapHeight);
    const int col = screen % W, row = screen / W;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int c = col + dx, r = row + dy;
            // Leaves out the screen itself and places beyond the map's edge. On a map 3 wide and 3
            // high, screen 4 has eight neighbours, while screen 0 has only 1, 3 and 4.
            if ((dx == 0 && dy == 0) || c < 0 || c >= W || r < 0 || r >= H) continue;
            const Nametable& other = screenAt(s, r * W + c);
            // The index goes in with the bytes, so the same tiles on a different neighbour give a
            // different stamp.
            k.num(r * W + c);
            k.bytes(other.tiles, sizeof other.tiles);
        }
    return k.h;
}

// Only the first argument is multiplied, so swapping the two changes the result.
uint64_t combine(uint64_t items, uint64_t cells) { return fold(items * kMul ^ cells); }

// Which cells of the screen show a blank tile: the clash list reads only that of the background's
// pixels.
uint64_t blankCellsStamp(const TileVersions& versions, const DocState& s, const Nametable& nt, int bank) {
    const int tileCount = s.chr.banks * 256;
    // One bit per cell, 15 words of 64 bits for 960 cells: cell 130 is bit 2 of word 2.
    uint64_t bits[15] = {};
    for (int c = 0; c < Nametable::kTiles; ++c) {
        const int id = (nt.mmc5 ? nt.exBank[c] : bank) * 256 + nt.tiles[c];
        // A tile beyond the CHR counts as blank, as it does in layerClashesOf. The size tests come
        // first and guard the lookup.
        const bool blank = id >= tileCount || (size_t)id >= versions.blank.size() || versions.blank[(size_t)id];
        bits[c / 64] |= (uint64_t)blank << (c % 64);
    }
    Hasher k;
    for (uint64_t b : bits) k.word(b);
    return k.h;
}

}  // namespace

uint64_t layerContentStamp(const DocState& s, const Nametable& nt, int bank, int layer, int screen) {
    return combine(itemsStamp(s, nt, bank, layer, screen), cellsStamp(s, nt, screen));
}

// Tries three ways, cheapest first: nothing moved, a known chain of single-tile writes, a full
// comparison. The clock rises on each of the last two, but a tile takes the new value only if its
// 64 bytes differ from the private copy.
uint64_t TileVersions::update(const Chr& chr) {
    const CowVector<Tile>& now = chr.composite;
    // A composite stamp of 0 does not take this shortcut, since 0 is also the value before the
    // first comparison.
    if (now.stamp() == composite && now.stamp() != 0 && seen.size() == now.size()) return clock;
    const size_t n = now.size();
    const Tile* tiles = now.get().data();
    // A chain of recomposite writes from the stamp last seen to the current one: only their
    // tiles can differ.
    const std::vector<Chr::CompositeWrite>& writes = chr.recentWrites;
    if (composite != 0 && seen.size() == n && !writes.empty() && writes.back().after == now.stamp()) {
        size_t first = writes.size() - 1;
        bool chained = true;
        // Walks back from the newest write to the one that started at the stamp last seen. With
        // writes 5 to 6, 6 to 7 and 7 to 8 and a last seen stamp of 6, it stops at the second. A
        // gap between two writes means unrecorded changes, and the full comparison takes over.
        while (writes[first].before != composite) {
            if (first == 0 || writes[first - 1].after != writes[first].before) {
                chained = false;
                break;
            }
            --first;
        }
        if (chained) {
            ++clock;
            for (size_t w = first; w < writes.size(); ++w) {
                const size_t i = (size_t)writes[w].tile;
                // Also skips a tile the chain wrote twice: the first pass already copied its final
                // pixels.
                if (i >= n || std::memcmp(seen[i].pixels, tiles[i].pixels, 64) == 0) continue;
                seen[i] = tiles[i];
                version[i] = clock;
                blank[i] = tiles[i].empty();
            }
            composite = now.stamp();
            return clock;
        }
    }
    ++clock;
    // Tiles below this index have an earlier copy to compare with. Those above are new and are
    // taken as changed now.
    const size_t kept = std::min(n, seen.size());
    seen.resize(n);
    version.resize(n, clock);
    blank.resize(n);
    // A bank at a time first: an edit changes a few tiles of a large CHR.
    static_assert(sizeof(Tile) == 64, "tiles compare as their 64 bytes");
    constexpr size_t kRun = 256;
    for (size_t start = 0; start < n; start += kRun) {
        const size_t end = std::min(n, start + kRun);
        // The shortcut needs the whole run to have earlier copies; a run that reaches past them is
        // checked tile by tile.
        if (end <= kept && std::memcmp(seen.data() + start, tiles + start, (end - start) * sizeof(Tile)) == 0) continue;
        for (size_t i = start; i < end; ++i) {
            const Tile& t = tiles[i];
            if (i < kept && std::memcmp(seen[i].pixels, t.pixels, 64) == 0) continue;
            seen[i] = t;
            version[i] = clock;
            blank[i] = t.empty();
        }
    }
    composite = now.stamp();
    return clock;
}

// An empty list gives 0, which is not later than any clock, so a picture that copies no tiles is
// not patched.
uint64_t TileVersions::latest(const std::vector<int>& ids) const {
    uint64_t v = 0;
    for (int id : ids) v = std::max(v, of(id));
    return v;
}

// Any different revision counts, also a lower one. Art and tile versions are renewed together, so
// code that reads cache.tiles for a revision has to call this first.
uint64_t layerArtAt(LayerPictures& cache, const DocState& s, int revision) {
    if (cache.revision != revision) {
        cache.art = layerArtStamp(s);
        cache.tiles.update(s.chr);
        cache.revision = revision;
    }
    return cache.art;
}

uint64_t screenTilesStamp(const TileVersions& versions, const Chr& chr, const Nametable& nt, int bank) {
    const long long limit = std::min((long long)std::max(0, chr.banks) * 256, (long long)chr.composite.size());
    bank = std::clamp(bank, 0, std::max(0, chr.banks - 1));
    // The maximum is enough, because a changed tile takes a clock value above all earlier ones:
    // versions 3, 7 and 5 give 7, and a change to any of them at clock 9 gives 9. Which tiles the
    // cells name is left to screenCellsStamp.
    uint64_t latest = 0;
    for (int i = 0; i < Nametable::kTiles; ++i) {
        long long id = (long long)(nt.mmc5 ? nt.exBank[i] : bank) * 256 + nt.tiles[i];
        // A cell naming a bank beyond the CHR falls back to the given bank, and is left out if
        // that is beyond it too.
        if (id >= limit) id = (long long)bank * 256 + nt.tiles[i];
        if (id < limit) latest = std::max(latest, versions.of((int)id));
    }
    Hasher k;
    k.num(limit);
    k.num(bank);
    k.word(latest);
    return k.h;
}

uint64_t screenCellsStamp(const Nametable& nt) {
    Hasher k;
    mixCells(k, nt);
    return k.h;
}

uint64_t screenPictureStamp(const TileVersions& versions, const Chr& chr, const Nametable& nt, int bank,
                            const Palettes& pal) {
    Hasher k;
    k.word(screenCellsStamp(nt));
    k.word(screenTilesStamp(versions, chr, nt, bank));
    k.num(bank);
    // The looked-up colours are mixed, not the palette entries, so entries that show the same
    // colour leave the stamp alone.
    for (int p = 0; p < 8; ++p)
        for (int c = 0; c < 4; ++c) k.word(masterColorU32(pal.get(p, c)));
    return k.h;
}

const LayerPicture& layerPicture(LayerPictures& cache, const DocState& s, int revision, const Nametable& nt, int bank,
                                 int layer, int screen) {
    bank = std::clamp(bank, 0, std::max(1, s.chr.banks) - 1);
    layerArtAt(cache, s, revision);
    // The key holds the record's address, not its contents. References into a std::map survive
    // inserting and erasing other entries, so e stays valid through the eviction below.
    LayerPictures::Entry& e = cache.entries[std::make_tuple(&nt, screen, layer, bank)];
    e.lastUse = ++cache.uses;
    // Stamps are checked once per entry and revision; further calls at the same revision return
    // the picture directly. A document changed without a new revision would therefore show its old
    // picture.
    if (e.revision != revision) {
        e.revision = revision;
        // The cells stamp is shared by all layers of a screen, so it is computed for the first one
        // and dropped when the revision moves.
        if (cache.cellsRevision != revision) {
            cache.cells.clear();
            cache.cellsRevision = revision;
        }
        auto cells = cache.cells.find({&nt, screen});
        if (cells == cache.cells.end())
            cells = cache.cells.emplace(std::make_pair(&nt, screen), cellsStamp(s, nt, screen)).first;
        // Of the CHR's pixels the picture reads only those of the tiles it copies (their versions
        // below) and which background cells are blank (for the clashes).
        uint64_t key = combine(itemsStamp(s, nt, bank, layer, screen),
                               combine(cells->second, blankCellsStamp(cache.tiles, s, nt, bank)));
        key ^= cache.art * 0xA24BAED4963EE407ull;
        // A new entry has key 0, so a real key must differ from it for the first render to happen.
        key += key == 0;  // 0 stands for nothing rendered
        LayerPicture& p = e.picture;
        if (key == p.key && cache.tiles.latest(p.tilesRead) > p.tilesClock) {
            // Only pixels of tiles it copies changed: what lies where, the palettes and the
            // clashes (which see a copied pixel as covered whatever its value) stay, the new
            // pixels are copied in where those tiles' pixels went.
            std::vector<int> changed;
            for (int id : p.tilesRead)
                if (cache.tiles.of(id) > p.tilesClock) changed.push_back(id);
            layerPixelsFromTiles(s, p.out, p.copied, changed);
            p.tilesClock = cache.tiles.clock;
            ++cache.patches;
        } else if (key != p.key) {
            p.out = rawLayerOutput(s, nt, bank, layer, screen, &p.tilesRead, &p.copied);
            // The clashes have to be found before the rule is applied, because applyClashRule
            // wipes the palettes they are counted from.
            p.clashes = layerClashesOf(s, nt, bank, layer, p.out);
            applyClashRule(p.out, p.clashes);
            p.wholeTiles.clear();
            for (int id : p.out.tiles)
                if (id >= 0) p.wholeTiles.push_back(id);
            // Sorted and without repeats: placed tiles 7, 3, 7 become 3, 7.
            std::sort(p.wholeTiles.begin(), p.wholeTiles.end());
            p.wholeTiles.erase(std::unique(p.wholeTiles.begin(), p.wholeTiles.end()), p.wholeTiles.end());
            p.tilesClock = cache.tiles.clock;
            p.key = key;
            ++cache.renders;
        }
    }
    // A call adds at most one entry, so removing the least recently used one keeps the limit. The
    // entry about to be returned is passed over.
    if (cache.entries.size() > kMaxPictures) {
        auto oldest = cache.entries.end();
        for (auto it = cache.entries.begin(); it != cache.entries.end(); ++it)
            if (&it->second != &e && (oldest == cache.entries.end() || it->second.lastUse < oldest->second.lastUse))
                oldest = it;
        if (oldest != cache.entries.end()) cache.entries.erase(oldest);
    }
    return e.picture;
}

}  // namespace nes
