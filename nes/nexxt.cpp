#include "nes/nexxt.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "nes/codegen.h"
#include "nes/screens.h"
#include "nes/fileio.h"
#include "nes/ines.h"
#include "nes/sprite_export.h"

namespace nes {

// --- Metasprite banks.

namespace {

// Whether an entry's place fits a slot's bytes around the grid point: y 0-254 (255 marks a free
// entry), x 0-255.
bool fitsGrid(const MetaEntry& e, int gridX, int gridY) {
    const long long y = (long long)e.y + gridY, x = (long long)e.x + gridX;
    return y >= 0 && y <= 254 && x >= 0 && x <= 255;
}

// The grid point for the slots: the preferred one (clamped to a byte) when every piece fits it,
// else of the points that fit the most pieces the one nearest the preferred.
void chooseGrid(const std::vector<std::vector<MetaEntry>>& slots, int& gridX, int& gridY) {
    gridX = std::clamp(gridX, 0, 255), gridY = std::clamp(gridY, 0, 255);
    bool all = true;
    for (const std::vector<MetaEntry>& slot : slots)
        for (const MetaEntry& e : slot) all = all && fitsGrid(e, gridX, gridY);
    if (all) return;
    // Each piece fits a rectangle of grid points: mark its corners, then two running sums count
    // the pieces every point fits.
    constexpr int N = 257;
    std::vector<int> count((size_t)N * N, 0);
    for (const std::vector<MetaEntry>& slot : slots)
        for (const MetaEntry& e : slot) {
            const long long x0 = std::max(0LL, -(long long)e.x), x1 = std::min(255LL, 255 - (long long)e.x);
            const long long y0 = std::max(0LL, -(long long)e.y), y1 = std::min(255LL, 254 - (long long)e.y);
            if (x0 > x1 || y0 > y1) continue;
            ++count[(size_t)(y0 * N + x0)];
            --count[(size_t)(y0 * N + x1 + 1)];
            --count[(size_t)((y1 + 1) * N + x0)];
            ++count[(size_t)((y1 + 1) * N + x1 + 1)];
        }
    for (int y = 0; y < N; ++y)
        for (int x = 1; x < N; ++x) count[(size_t)(y * N + x)] += count[(size_t)(y * N + x - 1)];
    for (int y = 1; y < N; ++y)
        for (int x = 0; x < N; ++x) count[(size_t)(y * N + x)] += count[(size_t)((y - 1) * N + x)];
    int best = -1, bestDistance = 0, bx = gridX, by = gridY;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int c = count[(size_t)(y * N + x)], distance = std::abs(x - gridX) + std::abs(y - gridY);
            if (c > best || (c == best && distance < bestDistance)) best = c, bestDistance = distance, bx = x, by = y;
        }
    gridX = bx, gridY = by;
}

// Each slot's entries into its 256 bytes around the grid point: 64 at most, each y, tile,
// attribute, x; an entry whose place doesn't fit is left out (y 255 marks a free one). The
// slots not written whole are named in the fit.
void writeMetaSlots(uint8_t* meta, const std::vector<std::vector<MetaEntry>>& slots,
                    const std::vector<std::string>& names, MetaspriteFit& fit,
                    const std::vector<std::vector<UnusedEntry>>& unused = {}) {
    chooseGrid(slots, fit.gridX, fit.gridY);
    for (size_t i = 0; i < slots.size() && i < 256; ++i) {
        // The unused entries a slot was read with go back where they stood; the used ones fill the
        // places between, in order.
        bool taken[64] = {};
        if (i < unused.size())
            for (const UnusedEntry& u : unused[i]) {
                if (u.index >= 64) continue;
                uint8_t* entry = meta + i * 256 + (size_t)u.index * 4;
                entry[0] = 0xFF, entry[1] = u.tile, entry[2] = u.attr, entry[3] = u.x;
                taken[u.index] = true;
            }
        int written = 0;
        size_t place = 0;
        for (const MetaEntry& e : slots[i]) {
            while (place < 64 && taken[place]) ++place;
            if (place >= 64) break;
            if (!fitsGrid(e, fit.gridX, fit.gridY)) continue;
            uint8_t* entry = meta + i * 256 + place * 4;
            entry[0] = (uint8_t)(e.y + fit.gridY), entry[1] = e.tile, entry[2] = e.attr, entry[3] = (uint8_t)(e.x + fit.gridX);
            ++written, ++place;
        }
        if (written < (int)slots[i].size())
            fit.cut.push_back({i < names.size() ? names[i] : "Metasprite " + std::to_string(i), (int)slots[i].size(), written});
    }
}

// "name (n of its m pieces ...)" for the first few cuts, then how many more.
std::string cutList(const std::vector<MetaspriteCut>& cuts, const char* what) {
    std::string t;
    const size_t shown = std::min<size_t>(cuts.size(), 6);
    for (size_t i = 0; i < shown; ++i) {
        const MetaspriteCut& c = cuts[i];
        const std::string count = c.pieces == 1 ? "its one piece"
                                  : c.kept == 0  ? "all its " + std::to_string(c.pieces) + " pieces"
                                                 : std::to_string(c.pieces - c.kept) + " of its " + std::to_string(c.pieces) + " pieces";
        t += (i ? ", " : "") + c.name + " (" + count + " " + what + ")";
    }
    if (cuts.size() > shown) t += " and " + std::to_string(cuts.size() - shown) + " more";
    return t;
}

}  // namespace

std::string metaspriteFitText(const MetaspriteFit& fit) {
    std::string t;
    if (!fit.cut.empty()) {
        const size_t n = fit.cut.size();
        t += n == 1 ? " Not written whole: " : " " + std::to_string(n) + " metasprites not written whole: ";
        t += cutList(fit.cut, "left out") + ".";
        bool over = false, apart = false;
        for (const MetaspriteCut& c : fit.cut) {
            over = over || c.pieces > 64;
            apart = apart || c.kept < std::min(c.pieces, 64);
        }
        if (over) t += " A NEXXT metasprite holds 64 pieces.";
        if (apart) t += " One grid point serves every metasprite, and their pieces lie further apart than its 255 pixels reach.";
    }
    if (fit.framesLeftOut > 0)
        t += " " + std::to_string(fit.framesLeftOut) + (fit.framesLeftOut == 1 ? " frame" : " frames") +
             " past the 256th left out: NEXXT holds 256 metasprites.";
    return t;
}

std::string metaspriteClipText(const std::vector<MetaspriteCut>& clipped) {
    if (clipped.empty()) return "";
    const size_t n = clipped.size();
    return (n == 1 ? std::string("1 metasprite is") : std::to_string(n) + " metasprites are") +
           " larger than a sprite's 128 x 128 pixels and " + (n == 1 ? "was" : "were") + " cut: " +
           cutList(clipped, "reaching past the edge");
}

bool importMsb(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& data, int& originX, int& originY,
               std::string& error) {
    if (bytes.size() != kMsbBytes) {
        error = "A NEXXT metasprite bank (.msb) is 65538 bytes.";
        return false;
    }
    originX = bytes[0];
    originY = bytes[1];
    data.assign(bytes.begin() + 2, bytes.end());
    return true;
}

namespace {

// The layer an entry is drawn into: its sprite palette and its priority bit.
struct LayerKey {
    uint8_t palette = 0, behind = 0;
    bool operator==(const LayerKey& o) const { return palette == o.palette && behind == o.behind; }
};

LayerKey keyOf(const uint8_t* e) { return {(uint8_t)(e[2] & 3), (uint8_t)((e[2] & 0x20) ? 1 : 0)}; }

// Calls put(x, y, value) for every opaque pixel (values 1-3) the entry draws, at its place from
// the slot's top-left corner (the entry's x and y bytes less minX and minY).
template <class Put>
void entryPixels(const uint8_t* e, const Chr& chr, int spriteBank, bool tall, int minX, int minY, Put put) {
    const int banks = std::max(1, chr.banks);
    const int left = e[3] - minX, top = e[0] - minY;
    auto tileAt = [&](int tile, int dy) {
        if (tile < 0 || (size_t)tile >= chr.composite.size()) return;
        const Tile& t = chr.composite[(size_t)tile];
        for (int ty = 0; ty < 8; ++ty)
            for (int tx = 0; tx < 8; ++tx) {
                const int sx = (e[2] & 0x40) ? 7 - tx : tx, sy = (e[2] & 0x80) ? 7 - ty : ty;
                const uint8_t v = t.pixels[sy * 8 + sx];
                if (v >= 1 && v <= 3) put(left + tx, top + dy + ty, v);
            }
    };
    if (tall) {
        const int bank = std::min(e[1] & 1, banks - 1);
        int upper = bank * 256 + (e[1] & 0xFE), lower = upper + 1;
        if (e[2] & 0x80) std::swap(upper, lower);
        tileAt(upper, 0);
        tileAt(lower, 8);
    } else {
        tileAt(std::min(banks - 1, std::max(spriteBank, 0)) * 256 + e[1], 0);
    }
}

// Which layer (bottom first) each used entry goes to, as the console stacks them: an earlier entry
// is in front of a later one. Walking from the last entry to the first, an entry joins the lowest
// layer of its palette and priority at or above every layer it overlaps (where it is then drawn
// over what that layer holds), or starts a new layer on top. Entries that overlap nothing of
// another kind share one layer per kind. Empty when that would take more layers than a sprite has.
std::vector<int> stackedLayers(const std::vector<const uint8_t*>& used, const Chr& chr, int spriteBank, bool tall, int minX,
                               int minY, int w, int h, std::vector<LayerKey>& keys) {
    std::vector<int> layerOf(used.size(), -1);
    std::vector<std::vector<uint8_t>> opaque;  // per layer, the canvas pixels it covers
    keys.clear();
    for (size_t k = used.size(); k-- > 0;) {
        std::vector<int> at;
        entryPixels(used[k], chr, spriteBank, tall, minX, minY, [&](int x, int y, uint8_t) {
            if (x >= 0 && x < w && y >= 0 && y < h) at.push_back(y * w + x);
        });
        int above = 0;
        for (size_t l = 0; l < opaque.size(); ++l)
            for (int i : at)
                if (opaque[l][(size_t)i]) {
                    above = (int)l;
                    break;
                }
        const LayerKey key = keyOf(used[k]);
        int target = -1;
        for (size_t l = (size_t)above; l < keys.size() && target < 0; ++l)
            if (keys[l] == key) target = (int)l;
        if (target < 0) {
            if ((int)keys.size() >= Sprite::kMaxLayers) return {};
            target = (int)keys.size();
            keys.push_back(key);
            opaque.emplace_back((size_t)w * h, 0);
        }
        for (int i : at) opaque[(size_t)target][(size_t)i] = 1;
        layerOf[k] = target;
    }
    return layerOf;
}

}  // namespace

std::vector<Sprite> metaspritesToSprites(const uint8_t* data, int originX, int originY, const Chr& chr, int spriteBank,
                                         bool tall, const std::vector<std::string>& names,
                                         std::vector<MetaspriteCut>* clipped) {
    std::vector<Sprite> out;
    if (!data) return out;
    const int th = tall ? 16 : 8;
    for (int i = 0; i < 256; ++i) {
        const uint8_t* meta = data + (size_t)i * 256;
        std::vector<const uint8_t*> used;
        for (int j = 0; j < 64; ++j)
            if (meta[j * 4] != 0xFF) used.push_back(meta + j * 4);
        if (used.empty()) continue;
        int minX = 255, minY = 255, right = 0, bottom = 0;
        for (const uint8_t* e : used) {
            minX = std::min(minX, (int)e[3]), minY = std::min(minY, (int)e[0]);
            right = std::max(right, e[3] + 8), bottom = std::max(bottom, e[0] + th);
        }
        const std::string name =
            (size_t)i < names.size() && !names[(size_t)i].empty() ? names[(size_t)i] : "Metasprite " + std::to_string(i);
        const int w = std::min(right - minX, Sprite::kMaxSize), h = std::min(bottom - minY, Sprite::kMaxSize);
        if (clipped && (w < right - minX || h < bottom - minY)) {
            int inside = 0;
            for (const uint8_t* e : used) inside += e[3] - minX + 8 <= w && e[0] - minY + th <= h;
            clipped->push_back({name, (int)used.size(), inside});
        }
        Sprite s = Sprite::make(name, w, h);
        s.originX = originX - minX;
        s.originY = originY - minY;
        s.layers.clear();
        s.frames[0].pixels.clear();
        std::vector<LayerKey> keys;
        std::vector<int> layerOf = stackedLayers(used, chr, spriteBank, tall, minX, minY, w, h, keys);
        if (layerOf.empty()) {
            // Too many changes of palette one over another for the layers a sprite has: one layer
            // per kind, the first met on top.
            keys.clear();
            for (const uint8_t* e : used)
                if (std::find(keys.begin(), keys.end(), keyOf(e)) == keys.end()) keys.push_back(keyOf(e));
            std::reverse(keys.begin(), keys.end());
            for (const uint8_t* e : used)
                layerOf.push_back((int)(std::find(keys.begin(), keys.end(), keyOf(e)) - keys.begin()));
        }
        for (const LayerKey& key : keys) {
            SpriteLayer layer;
            layer.name = "Palette " + std::to_string(key.palette) + (key.behind ? " behind" : "");
            layer.palette = key.palette;
            layer.behindBg = key.behind;
            s.layers.push_back(layer);
            s.frames[0].pixels.emplace_back((size_t)w * h, 0);
        }
        // Last to first: an earlier entry ends up over a later one in its layer.
        for (size_t k = used.size(); k-- > 0;) {
            std::vector<uint8_t>& px = s.frames[0].pixels[(size_t)layerOf[k]];
            entryPixels(used[k], chr, spriteBank, tall, minX, minY, [&](int x, int y, uint8_t v) {
                if (x >= 0 && x < w && y >= 0 && y < h) px[(size_t)y * w + x] = v;
            });
        }
        for (const uint8_t* e : used) {
            MetaEntry entry;
            entry.x = e[3] - originX;
            entry.y = e[0] - originY;
            entry.tile = e[1];
            entry.attr = e[2];
            s.frames[0].sourceEntries.push_back(entry);
        }
        s.frames[0].sourceSlot = i;
        // The unused entries before the last used one, and those after it that hold anything.
        int lastUsed = 0;
        for (int j = 0; j < 64; ++j)
            if (meta[j * 4] != 0xFF) lastUsed = j;
        for (int j = 0; j < 64; ++j) {
            const uint8_t* e = meta + j * 4;
            if (e[0] == 0xFF && (j < lastUsed || e[1] != 0xFF || e[2] != 0xFF || e[3] != 0xFF))
                s.frames[0].sourceUnused.push_back({(uint8_t)j, e[1], e[2], e[3]});
        }
        out.push_back(std::move(s));
    }
    return out;
}

namespace {

// What a bank draws of a metasprite block's 8x8 entries: the metasprites with an opaque pixel,
// the entries with one and the opaque pixels, compared in that order.
struct BankDraws {
    int sprites = 0, entries = 0;
    long long pixels = 0;
    bool operator>(const BankDraws& o) const {
        if (sprites != o.sprites) return sprites > o.sprites;
        if (entries != o.entries) return entries > o.entries;
        return pixels > o.pixels;
    }
};

BankDraws bankDraws(const uint8_t* data, const Chr& chr, int bank) {
    BankDraws d;
    for (size_t slot = 0; slot < kMetaspriteBytes; slot += 256) {
        bool drawn = false;
        for (size_t e = slot; e < slot + 256; e += 4) {
            if (data[e] == 0xFF) continue;
            const size_t at = (size_t)bank * 256 + data[e + 1];
            if (at >= chr.composite.size()) continue;
            int opaque = 0;
            for (uint8_t v : chr.composite[at].pixels) opaque += v != 0;
            if (!opaque) continue;
            ++d.entries;
            d.pixels += opaque;
            drawn = true;
        }
        d.sprites += drawn;
    }
    return d;
}

}  // namespace

MetaEntryCount blankMetaEntries(const uint8_t* data, const Chr& chr, int spriteBank, bool tall) {
    MetaEntryCount n;
    if (!data) return n;
    for (size_t e = 0; e < kMetaspriteBytes; e += 4) {
        if (data[e] == 0xFF) continue;
        ++n.used;
        bool drawn = false;
        entryPixels(data + e, chr, spriteBank, tall, 0, 0, [&](int, int, uint8_t) { drawn = true; });
        n.blank += !drawn;
    }
    return n;
}

int guessSpriteBank(const uint8_t* data, const Chr& chr, int preferred) {
    const int banks = std::max(1, chr.banks);
    int best = std::clamp(preferred, 0, banks - 1);
    if (!data) return best;
    BankDraws most = bankDraws(data, chr, best);
    for (int bank = 0; bank < std::min(banks, 2); ++bank) {
        if (bank == best) continue;
        const BankDraws d = bankDraws(data, chr, bank);
        if (d > most) best = bank, most = d;
    }
    return best;
}

// --- Session text.

namespace {

using Entries = std::map<std::string, std::string>;

Entries parseEntries(const std::string& text) {
    Entries out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        size_t lineEnd = end;
        if (lineEnd > start && text[lineEnd - 1] == '\r') --lineEnd;
        size_t f = start;
        while (f <= lineEnd) {
            const size_t fe = (size_t)(std::find(text.begin() + (std::ptrdiff_t)f, text.begin() + (std::ptrdiff_t)lineEnd, '\t') - text.begin());
            const size_t eq = (size_t)(std::find(text.begin() + (std::ptrdiff_t)f, text.begin() + (std::ptrdiff_t)fe, '=') - text.begin());
            if (eq > f && eq < fe) {
                size_t k = f;
                while (k < eq && (text[k] == ' ' || text[k] == '\\')) ++k;
                out.emplace(text.substr(k, eq - k), text.substr(eq + 1, fe - eq - 1));
            }
            f = fe + 1;
        }
        start = end + 1;
    }
    return out;
}

bool has(const Entries& m, const char* key) { return m.find(key) != m.end(); }

int getInt(const Entries& m, const std::string& key, int def) {
    auto it = m.find(key);
    if (it == m.end()) return def;
    const char* s = it->second.c_str();
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE || v < INT_MIN || v > INT_MAX) return def;
    return (int)v;
}

// A hex block as runs of one byte: a pair of digits is a run of one, "[n]" makes the byte before
// it n copies in total (the count saturates). A bad pair ends the block, a bad bracket makes it
// missing (false). There are never more runs than the text has characters, whatever the counts.
struct ByteRun {
    uint8_t value;
    size_t count;
};
bool byteRuns(const Entries& m, const std::string& key, std::vector<ByteRun>& runs) {
    auto it = m.find(key);
    if (it == m.end()) return false;
    const std::string& v = it->second;
    runs.clear();
    size_t i = 0;
    uint8_t last = 0;
    while (i < v.size()) {
        if (v[i] == '[') {
            const size_t close = v.find(']', i + 1);
            if (close == std::string::npos) return false;
            size_t count = 0;
            for (size_t k = i + 1; k < close; ++k) {
                const int d = hexDigit(v[k]);
                if (d < 0) return false;
                count = std::min<size_t>(count * 16 + (size_t)d, (size_t)1 << 40);
            }
            if (count > 1) runs.push_back({last, count - 1});
            i = close + 1;
            continue;
        }
        if (i + 1 >= v.size()) break;
        const int hi = hexDigit(v[i]), lo = hexDigit(v[i + 1]);
        if (hi < 0 || lo < 0) break;
        last = (uint8_t)(hi * 16 + lo);
        runs.push_back({last, 1});
        i += 2;
    }
    return true;
}

// The top-left rows x cols of a block `width` bytes wide and `height` rows high (see byteRuns;
// zeros after its end), as rows of cols bytes; beyond (when given) counts the block's other bytes
// that are not zero. The work follows the runs and the corner, never the block's declared size,
// which a few bytes of text can make 16 MiB.
bool getCorner(const Entries& m, const std::string& key, size_t width, size_t height, size_t rows, size_t cols,
               std::vector<uint8_t>& corner, long long* beyond) {
    std::vector<ByteRun> runs;
    if (!byteRuns(m, key, runs)) return false;
    rows = std::min(rows, height);
    cols = std::min(cols, width);
    corner.assign(rows * cols, 0);
    if (beyond) *beyond = 0;
    const size_t total = width * height;
    size_t at = 0;
    for (const ByteRun& r : runs) {
        if (at >= total) break;
        const size_t count = std::min(r.count, total - at), end = at + count;
        size_t inside = 0;
        for (size_t row = at / width; row < rows && row * width < end; ++row) {
            const size_t from = std::max(at, row * width), to = std::min(end, row * width + cols);
            if (from >= to) continue;
            std::fill_n(corner.begin() + (std::ptrdiff_t)(row * cols + (from - row * width)), to - from, r.value);
            inside += to - from;
        }
        if (beyond && r.value != 0) *beyond += (long long)(count - inside);
        at = end;
    }
    return true;
}

// Fills out to len from a hex block (see byteRuns), never past len; zeros after its end.
bool getBytes(const Entries& m, const std::string& key, std::vector<uint8_t>& out, size_t len) {
    return getCorner(m, key, len, 1, 1, len, out, nullptr);
}

void putInt(std::string& t, const char* key, int value) {
    t += key;
    t += '=';
    t += std::to_string(value);
    t += '\n';
}

// A name can never start a new line or field of its own.
std::string cleanName(std::string s) {
    for (char& c : s)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return s;
}

void putBytes(std::string& t, const char* keyEq, const uint8_t* b, size_t size) {
    static const char kHex[] = "0123456789abcdef";
    t += "\n\n";
    t += keyEq;
    for (size_t i = 0; i < size;) {
        size_t run = 1;
        while (i + run < size && b[i + run] == b[i]) ++run;
        t += kHex[b[i] >> 4];
        t += kHex[b[i] & 15];
        if (run > 1) {
            char buf[24];
            std::snprintf(buf, sizeof buf, "[%zx]", run);
            t += buf;
        }
        i += run;
    }
    t += '\n';
}

void putBytes(std::string& t, const char* keyEq, const std::vector<uint8_t>& b) { putBytes(t, keyEq, b.data(), b.size()); }

// Colours of two 16-byte palette banks that differ, leaving out entry 0 of each palette: the
// hardware shows the universal background colour there for sprites too, and loading a set copies
// its universal colour into every sprite palette.
int differingColours(const uint8_t* a, const uint8_t* b) {
    int n = 0;
    for (int i = 0; i < 16; ++i) n += (i % 4 != 0 && a[i] != b[i]);
    return n;
}

// A session's four palette banks hold 16 background colours each, and the sprite colours live in
// one of them. The palette sets take banks 0 to 3 in order (the current set always among them, in
// place of the fourth when it comes later) and the live sprite colours the bank after them (set B
// for a single set). With four sets every bank is a set, so the sprite colours share the set
// nearest them, as in NEXXT's own sessions where they are one of the sets; where that set differs
// the sprite colours cannot be kept, and `spritesLost` counts them. Banks left over repeat the ones
// written. Gives the current set's bank, the sprite bank and how many banks are palette sets.
void paletteBanks(const DocState& s, uint8_t pal[64], int& bgBank, int& sprBank, int& setBanks, int& spritesLost) {
    const int count = std::max(1, (int)s.paletteSets.size());
    const int cur = std::clamp(s.curPaletteSet, 0, count - 1);
    std::vector<int> order;
    for (int i = 0; i < count && order.size() < 4; ++i) order.push_back(i);
    if (cur > order.back()) order.back() = cur;
    const uint8_t* sprites = s.palettes.colors + 16;
    sprBank = -1;
    spritesLost = 0;
    if (order.size() == 4) {
        int fewest = 17;
        for (size_t k = 0; k < order.size(); ++k) {
            const int d = differingColours(sprites, paletteSetAt(s, order[k]).colors);
            if (d < fewest) fewest = d, sprBank = (int)k;
        }
        spritesLost = fewest;
    }
    for (size_t k = 0; k < order.size(); ++k) {
        std::copy_n(paletteSetAt(s, order[k]).colors, 16, pal + 16 * k);
        if (order[k] == cur) bgBank = (int)k;
    }
    setBanks = (int)order.size();
    int written = setBanks;
    if (sprBank < 0) {
        std::copy_n(sprites, 16, pal + 16 * written);
        sprBank = written++;
    }
    for (int k = written; k < 4; ++k) std::copy_n(pal + 16 * (k % written), 16, pal + 16 * k);
}

// The session's own name table size, when it was read from one and the map still holds nothing
// outside it: no tile but 0 and no attribute area starting outside it but 0.
bool sessionSizeFits(const DocState& s, const std::vector<uint8_t>& tiles, const std::vector<uint8_t>& areas, int mw,
                     int mh) {
    const int u = s.nssWidth, t = s.nssHeight;
    if (u < 1 || t < 1 || u > mw * 32 || t > mh * 30) return false;
    for (int row = 0; row < mh * 30; ++row)
        for (int col = 0; col < mw * 32; ++col)
            if ((row >= t || col >= u) && tiles[(size_t)row * (size_t)(mw * 32) + (size_t)col]) return false;
    for (int r = 0; r < mh * 15; ++r)
        for (int c = 0; c < mw * 16; ++c)
            if ((2 * r >= t || 2 * c >= u) && areas[(size_t)r * (size_t)(mw * 16) + (size_t)c]) return false;
    return true;
}

// The map as the session's name table grid (row by row, nameW x nameH tiles) and its attribute grid.
void sessionNameTable(const DocState& s, std::vector<uint8_t>& tiles, std::vector<uint8_t>& attr, int& nameW, int& nameH) {
    std::vector<uint8_t> mapGrid, areas;
    mapTiles(s, mapGrid, areas);
    // mapTiles gives the map as it is drawn, whatever size the fields claim.
    int mw = 1, mh = 1;
    mapSize(s, mw, mh);
    // A session read in keeps its size on the way out (a 16 x 16 one is not padded to a screen).
    nameW = mw * 32, nameH = mh * 30;
    if (sessionSizeFits(s, mapGrid, areas, mw, mh)) nameW = s.nssWidth, nameH = s.nssHeight;
    tiles.assign((size_t)nameW * (size_t)nameH, 0);
    for (int row = 0; row < nameH; ++row)
        std::copy_n(mapGrid.begin() + (std::ptrdiff_t)row * mw * 32, nameW, tiles.begin() + (std::ptrdiff_t)row * nameW);
    const size_t W = ((size_t)nameW + 3) / 4, rows = ((size_t)nameH + 3) / 4;
    attr.assign(W * rows, 0);
    for (int r = 0; 2 * r < nameH; ++r)
        for (int c = 0; 2 * c < nameW; ++c)
            attr[W * (size_t)(r / 2) + (size_t)(c / 2)] |=
                (uint8_t)((areas[(size_t)r * (size_t)(mw * 16) + (size_t)c] & 3) << (2 * (c % 2) + 4 * (r % 2)));
    // Where the grid ends with a screen's row 29 in the upper half of an attribute byte row, the
    // lower half holds rows 30 and 31, which no edit reaches: they go back as they came in.
    for (int sy = 0; sy < mh; ++sy) {
        const int row = sy * 30 + 28;
        if (row % 4 != 0 || nameH <= row || nameH > row + 2) continue;
        for (int sx = 0; sx < mw; ++sx) {
            const Nametable& nt = screenAt(s, sy * mw + sx);
            for (size_t i = 0; i < 8 && (size_t)sx * 8 + i < W; ++i)
                attr[W * (size_t)(row / 4) + (size_t)sx * 8 + i] |= (uint8_t)(nt.belowScreen[i] & 0xF0);
        }
    }
}

// --- The session's metasprites and where their tiles go.

// One or two tiles (8x16) as 8-pixel rows, top tile first.
using SlotPicture = std::array<uint8_t, 128>;

SlotPicture flippedPicture(const SlotPicture& p, int rows, bool horizontal, bool vertical) {
    SlotPicture out{};
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 8; ++c)
            out[(size_t)(r * 8 + c)] = p[(size_t)((vertical ? rows - 1 - r : r) * 8 + (horizontal ? 7 - c : c))];
    return out;
}

// The frame as the console would show it, canvas pixel by pixel: 0 where nothing shows, else
// 1 + colour + 4 x palette + 16 for a sprite behind the background.
std::vector<int> framePixels(const Sprite& sp, int frame) {
    std::vector<int> out((size_t)sp.width * (size_t)sp.height, 0);
    for (int y = 0; y < sp.height; ++y)
        for (int x = 0; x < sp.width; ++x) {
            const int l = sp.topLayerAt(frame, x, y);
            if (l < 0) continue;
            const SpriteLayer& layer = sp.layers[(size_t)l];
            const uint8_t v = sp.frames[(size_t)frame].pixels[(size_t)l][(size_t)y * sp.width + x] & 3;
            out[(size_t)y * sp.width + x] = 1 + v + 4 * (layer.palette & 3) + (layer.behindBg ? 16 : 0);
        }
    return out;
}

// Whether the entries a frame was read from still draw it exactly from this CHR (earlier entries
// in front, as on the console), by the same rules the reading used.
bool entriesDrawFrame(const Sprite& sp, int frame, const Chr& chr, int spriteBank, bool tall) {
    const SpriteFrame& f = sp.frames[(size_t)frame];
    if (f.sourceEntries.empty() || f.sourceEntries.size() > 64 || f.handPlaced) return false;
    std::vector<int> drawn((size_t)sp.width * (size_t)sp.height, 0);
    bool inside = true;
    for (const MetaEntry& e : f.sourceEntries) {
        const uint8_t bytes[4] = {0, e.tile, e.attr, 0};
        entryPixels(bytes, chr, spriteBank, tall, -(sp.originX + e.x), -(sp.originY + e.y), [&](int x, int y, uint8_t v) {
            if (x < 0 || y < 0 || x >= sp.width || y >= sp.height) {
                inside = false;
                return;
            }
            int& at = drawn[(size_t)y * sp.width + x];
            if (!at) at = 1 + v + 4 * (e.attr & 3) + ((e.attr & 0x20) ? 16 : 0);
        });
    }
    return inside && drawn == framePixels(sp, frame);
}

// The CHR bank a build's entries draw from. In 8x16 mode the tile byte's low bit picks the pattern
// table, as the reader takes it.
int metaBank(const MetaBuild& build, const Chr& chr) {
    const int banks = std::max(1, chr.banks);
    return build.tall ? std::min(build.bank & 1, banks - 1) : std::clamp(build.bank, 0, banks - 1);
}

// One metasprite slot of an export: a frame of the build, the sprite it was built from (null when
// the build is not of the state's sprites), whether the frame keeps the entries it was read from,
// and the slot of the bank it goes to.
struct MetaSlot {
    const BuiltSprite* built;
    const Sprite* sprite;
    int frame;
    bool kept;
    int slot;
};

// The build's frames in slot order, 256 at most (the others counted in leftOut). A frame the user
// didn't change since it was read from a NEXXT file (its entries still draw it exactly from chr,
// blank tiles too) keeps those entries: a rebuild from its pixels would drop the pieces that draw
// nothing and may place the others elsewhere. A frame read from a bank goes back to the slot it
// was read from, edited or not (a game names its metasprites by number), while no frame before it
// took that slot; every other frame takes the lowest free slot, in the build's order.
std::vector<MetaSlot> metaSlots(const DocState* s, const MetaBuild& build, const Chr& chr, int& leftOut) {
    std::vector<MetaSlot> frames;
    const bool ofState = s && build.sprites.size() == s->sprites.size();
    const int bank = metaBank(build, chr);
    bool taken[256] = {};
    for (size_t k = 0; k < build.sprites.size(); ++k)
        for (size_t f = 0; f < build.sprites[k].frames.size(); ++f) {
            const Sprite* sp = ofState ? &s->sprites[k] : nullptr;
            const bool kept = sp && f < sp->frames.size() && entriesDrawFrame(*sp, (int)f, chr, bank, build.tall != 0);
            int slot = sp && f < sp->frames.size() ? sp->frames[f].sourceSlot : -1;
            if (slot < 0 || slot > 255 || taken[slot]) slot = -1;
            else taken[slot] = true;
            frames.push_back({&build.sprites[k], sp, (int)f, kept, slot});
        }
    int next = 0;
    std::vector<MetaSlot> slots;
    for (MetaSlot& m : frames) {
        if (m.slot < 0) {
            while (next < 256 && taken[next]) ++next;
            if (next == 256) {
                ++leftOut;
                continue;
            }
            m.slot = next;
            taken[next] = true;
        }
        slots.push_back(m);
    }
    std::stable_sort(slots.begin(), slots.end(), [](const MetaSlot& a, const MetaSlot& b) { return a.slot < b.slot; });
    return slots;
}

// The build's tile slot (in 8x8 or 8x16 units) a piece of a built frame shows, or -1: the build
// names it, as the tile byte wraps where the build's tiles overflow the bank (builds made elsewhere
// may not: then the tile byte tells).
int buildTileOf(const MetaBuild& build, const BuiltSprite& b, int frame, size_t j) {
    const int per = build.tall ? 2 : 1, slots = (int)build.tiles.size() / per;
    const MetaEntry& e = b.frames[(size_t)frame][j];
    int slot = build.tall ? ((e.tile & 0xFE) - build.firstTile) / 2 : e.tile - build.firstTile;
    if ((size_t)frame < b.tileSlots.size() && j < b.tileSlots[(size_t)frame].size()) slot = b.tileSlots[(size_t)frame][j];
    return slot >= 0 && slot < slots ? slot : -1;
}

struct SessionSprites {
    std::vector<uint8_t> meta = std::vector<uint8_t>(kMetaspriteBytes, 0xFF);
    std::vector<std::string> names;
    int bank = 0;
    int leftOut = 0;
    int tilesWanted = 0;  // new tiles the frames left out needed
    int tilesFree = 0;    // tiles of the bank still free at the end
    MetaspriteFit fit;
};

// The metasprite block of a session and the tiles it needs, written into chr (the session's copy).
SessionSprites sessionSprites(const DocState& s, const MetaBuild& build, Chr& chr) {
    SessionSprites out;
    const bool tall = build.tall != 0;
    const int per = tall ? 2 : 1, rows = 8 * per, banks = std::max(1, chr.banks);
    const int bank = metaBank(build, chr);
    const uint8_t tableBit = tall ? (uint8_t)(build.bank & 1) : 0;
    out.bank = bank;

    // Tiles no write may change: those a screen shows with this bank, then those the kept entries
    // draw and those pieces are matched to.
    bool keep[256] = {};
    forEachNametable(s, [&](const Nametable& nt, int ntBank) {
        for (int i = 0; i < Nametable::kTiles; ++i)
            if ((nt.mmc5 ? nt.exBank[i] : ntBank) == bank) keep[nt.tiles[i]] = true;
    });

    // The frames in slot order, and which of them keep their own entries.
    using Slot = MetaSlot;
    const std::vector<Slot> slots = metaSlots(&s, build, chr, out.fit.framesLeftOut);
    for (const Slot& sl : slots) {
        if (!sl.kept) continue;
        for (const MetaEntry& e : sl.sprite->frames[(size_t)sl.frame].sourceEntries) {
            if (!tall) keep[e.tile] = true;
            else if (std::min(e.tile & 1, banks - 1) == bank) keep[e.tile & 0xFE] = keep[(e.tile & 0xFE) + 1] = true;
        }
    }

    // The bank's pictures, for pieces whose picture a tile already shows.
    auto pictureAt = [&](int index) {
        SlotPicture p{};
        for (int half = 0; half < per; ++half) {
            const size_t at = (size_t)bank * 256 + (size_t)index + (size_t)half;
            if (at < chr.composite.size()) std::copy_n(chr.composite[at].pixels, 64, p.begin() + 64 * half);
        }
        return p;
    };
    std::map<SlotPicture, int> shown;
    for (int i = 255 - (per - 1); i >= 0; i -= per) shown[pictureAt(i)] = i;  // the lowest index wins
    const int slotCount = (int)build.tiles.size() / per;
    auto slotPicture = [&](int slot) {
        SlotPicture p{};
        for (int half = 0; half < per; ++half)
            std::copy_n(build.tiles[(size_t)(slot * per + half)].pixels, 64, p.begin() + 64 * half);
        return p;
    };
    std::vector<int> placeOf((size_t)slotCount, -1);
    std::vector<uint8_t> flipsOf((size_t)slotCount, 0);
    auto slotOfEntry = [&](const Slot& sl, size_t j) { return buildTileOf(build, *sl.built, sl.frame, j); };
    std::vector<uint8_t> wanted((size_t)slotCount, 0);  // the pieces of frames left out

    // By slot: the slots between two frames stay empty and unnamed.
    std::vector<std::vector<MetaEntry>> slotEntries(slots.empty() ? 0 : (size_t)slots.back().slot + 1);
    std::vector<std::vector<UnusedEntry>> slotUnused(slotEntries.size());
    out.names.resize(slotEntries.size());
    for (size_t i = 0; i < slots.size(); ++i) {
        const Slot& sl = slots[i];
        std::vector<MetaEntry>& entries = slotEntries[(size_t)sl.slot];
        out.names[(size_t)sl.slot] = sl.sprite && sl.sprite->frames.size() == 1 && !sl.sprite->name.empty()
                                         ? sl.sprite->name
                                         : sl.built->id + "_" + std::to_string(sl.frame);
        if (sl.kept) {
            entries = sl.sprite->frames[(size_t)sl.frame].sourceEntries;
            slotUnused[(size_t)sl.slot] = sl.sprite->frames[(size_t)sl.frame].sourceUnused;
        } else {
            // Pieces whose picture (or its mirror image) a tile shows use that tile; the others need
            // a tile of their own, and the frame is left empty when the bank has too few left.
            std::vector<int> fresh;
            const std::vector<MetaEntry>& pieces = sl.built->frames[(size_t)sl.frame];
            for (size_t j = 0; j < pieces.size(); ++j) {
                const int slot = slotOfEntry(sl, j);
                if (slot < 0 || placeOf[(size_t)slot] >= 0 ||
                    std::find(fresh.begin(), fresh.end(), slot) != fresh.end())
                    continue;
                const SlotPicture pic = slotPicture(slot);
                static const struct { bool h, v; uint8_t bits; } kVariants[] = {
                    {false, false, 0}, {true, false, 0x40}, {false, true, 0x80}, {true, true, 0xC0}};
                for (const auto& v : kVariants) {
                    const auto hit = shown.find(flippedPicture(pic, rows, v.h, v.v));
                    if (hit == shown.end()) continue;
                    placeOf[(size_t)slot] = hit->second;
                    flipsOf[(size_t)slot] = v.bits;
                    for (int half = 0; half < per; ++half) keep[hit->second + half] = true;
                    break;
                }
                if (placeOf[(size_t)slot] < 0) fresh.push_back(slot);
            }
            std::vector<int> room;
            for (int pass = 0; pass < 2 && room.size() < fresh.size(); ++pass)
                for (int n = 0; n < 256 && room.size() < fresh.size(); n += per) {
                    const int index = ((build.firstTile & 0xFF & ~(per - 1)) + n) & 0xFF;
                    bool free = true, blank = true;
                    for (int half = 0; half < per; ++half) {
                        free = free && !keep[index + half];
                        const size_t at = (size_t)bank * 256 + (size_t)(index + half);
                        blank = blank && (at >= chr.composite.size() || chr.composite[at].empty());
                    }
                    if (free && blank == (pass == 0)) room.push_back(index);
                }
            if (room.size() < fresh.size()) {
                ++out.leftOut;
                for (int slot : fresh) wanted[(size_t)slot] = 1;
                continue;
            }
            for (size_t n = 0; n < fresh.size(); ++n) {
                const int slot = fresh[n], index = room[n];
                placeOf[(size_t)slot] = index;
                for (int half = 0; half < per; ++half) {
                    keep[index + half] = true;
                    const size_t at = (size_t)bank * 256 + (size_t)(index + half);
                    if (at < chr.composite.size()) chr.composite[at] = build.tiles[(size_t)(slot * per + half)];
                }
                shown[slotPicture(slot)] = index;
            }
            for (size_t j = 0; j < pieces.size(); ++j) {
                const int slot = slotOfEntry(sl, j);
                if (slot < 0) continue;
                MetaEntry e = pieces[j];
                e.tile = (uint8_t)(placeOf[(size_t)slot] | tableBit);
                e.attr ^= flipsOf[(size_t)slot];
                entries.push_back(e);
            }
        }
    }
    // One grid point for them all: the session's own while every piece fits around it.
    out.fit.gridX = s.nssGridX, out.fit.gridY = s.nssGridY;
    writeMetaSlots(out.meta.data(), slotEntries, out.names, out.fit, slotUnused);
    // What the frames left out would have needed, against what is left: a piece matched later to
    // a tile a placed frame drew needs none.
    for (int slot = 0; slot < slotCount; ++slot) out.tilesWanted += wanted[(size_t)slot] && placeOf[(size_t)slot] < 0 ? per : 0;
    for (int n = 0; n < 256; n += per) out.tilesFree += !keep[n] && !keep[n + per - 1] ? per : 0;
    return out;
}

}  // namespace

std::vector<uint8_t> exportMsb(const MetaBuild& build, std::vector<std::string>* names, MetaspriteFit* fit, int gridX,
                               int gridY, const DocState* state) {
    std::vector<uint8_t> out(kMsbBytes, 0xFF);
    std::vector<std::vector<MetaEntry>> slots;
    std::vector<std::vector<UnusedEntry>> unused;
    std::vector<std::string> slotNames;
    MetaspriteFit placed;
    placed.gridX = gridX, placed.gridY = gridY;
    // The CHR as the sprites are drawn from it: a frame still drawn exactly by the entries it was
    // read from is written with them, tiles, attributes and places as read, blank tiles too.
    Chr chr;
    if (state) {
        chr = state->chr;
        chr.recompositeAll();
    }
    std::vector<uint8_t> named(build.tiles.size(), 0);  // the build's tiles that frames built anew name
    for (const MetaSlot& sl : metaSlots(state, build, chr, placed.framesLeftOut)) {
        // Slots between two frames stay empty.
        slots.resize((size_t)sl.slot + 1);
        unused.resize((size_t)sl.slot + 1);
        slotNames.resize((size_t)sl.slot + 1);
        slotNames.back() = sl.built->id + "_" + std::to_string(sl.frame);
        slots.back() = sl.kept ? sl.sprite->frames[(size_t)sl.frame].sourceEntries : sl.built->frames[(size_t)sl.frame];
        if (sl.kept) unused.back() = sl.sprite->frames[(size_t)sl.frame].sourceUnused;
        else
            for (size_t j = 0; j < sl.built->frames[(size_t)sl.frame].size(); ++j) {
                const int tile = buildTileOf(build, *sl.built, sl.frame, j);
                if (tile >= 0) named[(size_t)tile] = 1;
            }
        placed.pieces += (int)slots.back().size();
        if (names) names->push_back(slotNames.back());
    }
    writeMetaSlots(&out[2], slots, slotNames, placed, unused);
    // Where the CHR doesn't hold those tiles as the build drew them, a piece names a tile that
    // shows another picture.
    const bool inChr = build.bank >= 0 && build.bank < chr.banks && build.firstTile >= 0 && build.firstTile <= 255;
    const int per = build.tall ? 2 : 1;
    for (size_t slot = 0; slot < named.size(); ++slot) {
        if (!named[slot]) continue;
        for (int half = 0; half < per; ++half) {
            const size_t i = slot * (size_t)per + (size_t)half, at = (size_t)build.bank * 256 + (size_t)build.firstTile + i;
            placed.tilesMissing += i < build.tiles.size() &&
                                   (!inChr || build.firstTile + (int)i > 255 || at >= chr.composite.size() ||
                                    chr.composite[at] != build.tiles[i]);
        }
    }
    out[0] = (uint8_t)placed.gridX;
    out[1] = (uint8_t)placed.gridY;
    if (fit) *fit = std::move(placed);
    return out;
}

std::string exportNss(const DocState& s, const MetaBuild* build, NssExportReport* report) {
    // The CHR as the session carries it, rebuilt from the visible layers, with the tiles of the
    // metasprites where they go. The document keeps its own CHR.
    Chr chr = s.chr;
    chr.recompositeAll();
    // A build whose tiles overflow the bank still gives every frame that keeps its own entries,
    // and the others where the session's bank has room for them.
    SessionSprites sprites;
    if (build) {
        sprites = sessionSprites(s, *build, chr);
    } else {
        sprites.bank = std::clamp(s.spriteHw.bank, 0, std::max(1, chr.banks) - 1);
        sprites.fit.gridX = std::clamp(s.nssGridX, 0, 255), sprites.fit.gridY = std::clamp(s.nssGridY, 0, 255);
    }
    const int banks = chr.banks;
    const std::vector<uint8_t> chrBytes = chr.encode(0, banks * 256);
    std::vector<uint8_t> props = chr.tileProps;
    props.resize((size_t)banks * 256, 0);

    std::vector<uint8_t> tiles, attr;
    int nameW = 32, nameH = 30;
    sessionNameTable(s, tiles, attr, nameW, nameH);

    uint8_t pal[64];
    int bgBank = 0, sprBank = 1, setBanks = 1, spritesLost = 0;
    paletteBanks(s, pal, bgBank, sprBank, setBanks, spritesLost);
    if (report) {
        report->spritePaletteBank = sprBank;
        report->spriteColoursLost = spritesLost;
        report->spriteTileBank = sprites.bank;
        report->metaspritesLeftOut = sprites.leftOut;
        report->tilesWanted = sprites.tilesWanted;
        report->tilesFree = sprites.tilesFree;
        report->fit = sprites.fit;
        report->nameW = nameW, report->nameH = nameH;
    }
    const std::vector<uint8_t>& meta = sprites.meta;
    const std::vector<std::string>& names = sprites.names;

    std::string t = "NSTssTXT\n\n";
    for (const char* k : {"VarCHRBanks", "VarCHRBanksUndo", "VarCheckpoint_CHRBanks", "VarCheckpoint_CHRBanksUndo"})
        putInt(t, k, banks);
    putInt(t, "VarNameW", nameW);
    putInt(t, "VarNameH", nameH);
    putInt(t, "VarNameViewX", 0);
    putInt(t, "VarNameViewY", 0);
    for (const char* k : {"VarNameSelectionL", "VarNameSelectionR", "VarNameSelectionT", "VarNameSelectionB"}) putInt(t, k, -1);
    putInt(t, "VarBankActive", s.bgBank * 4096);
    // NEXXT's own key for the bank the metasprites draw their tiles from (a byte offset, like the
    // one above): NEXXT knows nothing of ours, which stays for this program's older readers.
    putInt(t, "VarBankActive_msprBuffer", sprites.bank * 4096);
    putInt(t, "VarPalBank", bgBank);
    for (const char* k : {"VarBgPalCur", "VarPalActive", "VarTileActive"}) putInt(t, k, 0);
    putInt(t, "VarPPUMask", s.ppuMask);
    putInt(t, "VarSpriteGridX", sprites.fit.gridX);
    putInt(t, "VarSpriteGridY", sprites.fit.gridY);
    putInt(t, "BtnSprite8x16", s.spriteHw.tall ? 1 : 0);
    putInt(t, "BtnGridAll", 1);
    putInt(t, "BtnGridTile", 1);
    putInt(t, "PixarooSpritePalSet", sprBank);
    putInt(t, "PixarooPaletteSets", setBanks);
    putInt(t, "PixarooSpriteBank", s.spriteHw.bank);
    for (int i = 0; i < 8; ++i) t += "propertyCHRlabel" + std::to_string(i) + "=" + cleanName(s.tilePropNames[i]) + "\n";
    t += '\n';
    for (size_t k = 0; k < names.size(); ++k)
        if (!names[k].empty()) t += "MetaSprite" + std::to_string(k) + "=" + cleanName(names[k]) + "\n";

    putBytes(t, "Palette=", pal, 64);
    putBytes(t, "PalUndo=", pal, 64);
    putBytes(t, "CHRMain=", chrBytes);
    putBytes(t, "CHRUndo=", chrBytes);
    putBytes(t, "NameTable=", tiles);
    putBytes(t, "NameUndo=", tiles);
    putBytes(t, "AttrTable=", attr);
    putBytes(t, "AttrUndo=", attr);
    putBytes(t, "MetaSprites=", meta);
    putBytes(t, "MetaSpritesUndo=", meta);
    putBytes(t, "8_TileCollisionProperties=", props);
    putBytes(t, "8_TileCollisionPropertiesUndo=", props);
    putBytes(t, "Checkpoint_Palette=", pal, 64);
    putBytes(t, "Checkpoint_CHRMain=", chrBytes);
    putBytes(t, "Checkpoint_NameTable=", tiles);
    putBytes(t, "Checkpoint_AttrTable=", attr);
    return t;
}

bool importNss(const std::string& text, DocState& out, std::string& error, std::string* summary) {
    if (text.compare(0, 8, "NSTssTXT") != 0) {
        if (text.compare(0, 8, "NESSTses") == 0 || text.compare(0, 8, "NSTses00") == 0)
            error = "This is an old binary NES Screen Tool session. Open and save it in NEXXT first to update it.";
        else
            error = "Not a NEXXT session (.nss) file.";
        return false;
    }
    const Entries m = parseEntries(text);
    DocState s;
    const int banks = std::clamp(getInt(m, "VarCHRBanks", 4), 1, 256);
    std::vector<uint8_t> bytes;
    if (!getBytes(m, "CHRMain", bytes, (size_t)banks * 4096)) {
        error = "The session has no CHR data.";
        return false;
    }
    s.chr.decode(bytes.data(), bytes.size());
    std::string sum = std::to_string(banks) + " CHR bank" + (banks == 1 ? "" : "s");

    if (getBytes(m, "8_TileCollisionProperties", bytes, (size_t)banks * 256)) {
        bytes.resize((size_t)s.chr.banks * 256, 0);
        s.chr.tileProps = bytes;
    }
    for (int i = 0; i < 8; ++i) {
        auto it = m.find("propertyCHRlabel" + std::to_string(i));
        if (it != m.end() && !it->second.empty()) s.tilePropNames[i] = it->second;
    }

    std::vector<uint8_t> pal;
    if (!getBytes(m, "Palette", pal, 64)) pal.assign(64, 0);
    const int bgSet = std::clamp(getInt(m, "VarPalBank", 0), 0, 3);
    const int sprSet = has(m, "PixarooSpritePalSet") ? std::clamp(getInt(m, "PixarooSpritePalSet", bgSet), 0, 3) : bgSet;
    uint8_t colours[32];
    for (int i = 0; i < 16; ++i) {
        colours[i] = pal[(size_t)(bgSet * 16 + i)] & 0x3F;
        colours[16 + i] = pal[(size_t)(sprSet * 16 + i)] & 0x3F;
    }
    s.palettes.decode(colours, 32);
    // Every bank a palette set of its own, with the same sprite colours, so none is lost on the way
    // back out; a session this program wrote says how many banks are sets. Older ones of ours held
    // the live colours alone.
    int sets = has(m, "PixarooPaletteSets") ? std::clamp(getInt(m, "PixarooPaletteSets", 1), 1, 4)
                                            : has(m, "PixarooSpritePalSet") ? 1 : 4;
    sets = std::max(sets, bgSet + 1);
    if (sets > 1) {
        for (int k = 0; k < sets; ++k) {
            for (int i = 0; i < 16; ++i) colours[i] = pal[(size_t)(k * 16 + i)] & 0x3F;
            PaletteSet set;
            set.name = std::string("Palette ") + char('A' + k);
            set.palettes.decode(colours, 32);
            s.paletteSets.push_back(std::move(set));
        }
        s.curPaletteSet = bgSet;
    }

    s.bgBank = std::min(std::max(getInt(m, "VarBankActive", 0), 0) / 4096, banks - 1);
    s.ppuMask = (uint8_t)(getInt(m, "VarPPUMask", 0) & 0xE1);

    int u = getInt(m, "VarNameW", 32), t = getInt(m, "VarNameH", 30);
    if (u < 1 || u > 4096 || t < 1 || t > 4096) u = 32, t = 30;
    // A map holds 16 x 16 screens: of a larger name table only their corner is read, with a count
    // of the other tiles that are not tile 0, so a short text that declares a huge table by
    // repeats costs no more than the corner.
    const int across = std::min((u + 31) / 32, 16), down = std::min((t + 29) / 30, 16);
    const size_t keptCols = (size_t)std::min(u, across * 32), keptRows = (size_t)std::min(t, down * 30);
    std::vector<uint8_t> names;
    long long beyond = 0;
    if (getCorner(m, "NameTable", (size_t)u, (size_t)t, keptRows, keptCols, names, &beyond)) {
        const size_t aw = ((size_t)u + 3) / 4, ah = ((size_t)t + 3) / 4;
        const size_t attrCols = std::min(aw, (size_t)across * 8), attrRows = (keptRows + 3) / 4;
        std::vector<uint8_t> attr;
        if (!getCorner(m, "AttrTable", aw, ah, attrRows, attrCols, attr, nullptr)) attr.assign(attrRows * attrCols, 0);
        std::vector<Nametable> screens((size_t)across * down);
        for (int sy = 0; sy < down; ++sy) {
            for (int sx = 0; sx < across; ++sx) {
                Nametable& nt = screens[(size_t)sy * across + sx];
                for (int y = 0; y < 30; ++y) {
                    for (int x = 0; x < 32; ++x) {
                        const int row = sy * 30 + y, col = sx * 32 + x;
                        nt.tiles[y * 32 + x] = row < t && col < u ? names[(size_t)row * keptCols + (size_t)col] : 0;
                    }
                }
                for (int ay = 0; ay < 15; ++ay) {
                    for (int ax = 0; ax < 16; ++ax) {
                        const int row = sy * 30 + 2 * ay, col = sx * 32 + 2 * ax;
                        uint8_t v = 0;
                        if (row < t && col < u) {
                            const uint8_t b = attr[attrCols * (size_t)(row / 4) + (size_t)(col / 4)];
                            v = (uint8_t)((b >> ((row % 4 >= 2 ? 4 : 0) + (col % 4 >= 2 ? 2 : 0))) & 3);
                        }
                        nt.attributes[ay * 16 + ax] = v;
                    }
                }
                // Rows 30 and 31 below the grid's last screen row, kept for the way out.
                const int row = sy * 30 + 28;
                if (row % 4 == 0 && t > row && t <= row + 2)
                    for (size_t i = 0; i < 8 && (size_t)sx * 8 + i < aw; ++i)
                        nt.belowScreen[i] = attr[attrCols * (size_t)(row / 4) + (size_t)sx * 8 + i] & 0xF0;
            }
        }
        if (screens.size() == 1) {
            s.nametable = screens[0];
        } else {
            s.mapWidth = across;
            s.mapHeight = down;
            s.curScreen = 0;
            s.nametable = screens[0];
            s.screens = std::move(screens);
        }
        s.nssWidth = u;
        s.nssHeight = t;
        sum += ", nametable " + std::to_string(u) + "x" + std::to_string(t) + " tiles";
        if (across * down > 1) sum += " (" + std::to_string(across) + "x" + std::to_string(down) + " screens)";
        // What lies past the map's screens stays behind, and the summary says so.
        if (u > across * 32 || t > down * 30) {
            sum += ", of which the map holds the top-left " + std::to_string(across * 32) + "x" + std::to_string(down * 30) +
                   " (a map is at most 16x16 screens): ";
            if (u > across * 32) sum += std::to_string(u - across * 32) + " columns";
            if (u > across * 32 && t > down * 30) sum += " and ";
            if (t > down * 30) sum += std::to_string(t - down * 30) + " rows";
            sum += " left out";
            if (beyond > 0) sum += ", holding " + std::to_string(beyond) + " tiles other than tile 0";
        }
    }

    std::vector<uint8_t> meta;
    if (getBytes(m, "MetaSprites", meta, kMetaspriteBytes)) {
        const bool tall = getInt(m, "BtnSprite8x16", 0) != 0;
        // The bank the session names: ours, else NEXXT's own key for the metasprite editor's bank
        // (a byte offset like VarBankActive's, or the bank number itself). Without one, the bank
        // of banks 0 and 1 that draws more of the metasprites, bank 1 when they draw alike.
        const int fallback = banks > 1 ? 1 : 0;
        int bank = -1;
        if (has(m, "PixarooSpriteBank")) {
            bank = std::clamp(getInt(m, "PixarooSpriteBank", 1), 0, banks - 1);
        } else if (has(m, "VarBankActive_msprBuffer")) {
            const int v = getInt(m, "VarBankActive_msprBuffer", -1);
            if (v >= 0 && v % 4096 == 0) bank = std::min(v / 4096, banks - 1);
            else if (v >= 0 && v < banks) bank = v;
        }
        const bool guessed = bank < 0 && !tall;
        if (bank < 0) bank = tall ? fallback : guessSpriteBank(meta.data(), s.chr, fallback);
        std::vector<std::string> spriteNames(256);
        for (int i = 0; i < 256; ++i) {
            auto it = m.find("MetaSprite" + std::to_string(i));
            if (it != m.end()) spriteNames[(size_t)i] = it->second;
        }
        // The grid point is a place in the slots' byte range.
        s.nssGridX = std::clamp(getInt(m, "VarSpriteGridX", 64), 0, 255);
        s.nssGridY = std::clamp(getInt(m, "VarSpriteGridY", 64), 0, 255);
        std::vector<MetaspriteCut> clipped;
        s.sprites = metaspritesToSprites(meta.data(), s.nssGridX, s.nssGridY, s.chr, bank, tall, spriteNames, &clipped);
        s.spriteHw.tall = tall;
        s.spriteHw.bank = tall ? 0 : bank;
        if (!s.sprites.empty())
            sum += ", " + std::to_string(s.sprites.size()) + " metasprite" + (s.sprites.size() == 1 ? "" : "s") +
                   " (tiles from bank " + std::to_string(bank) +
                   (guessed && bank != fallback ? ", which draws more of them than bank " + std::to_string(fallback) : "") +
                   ")";
        if (!clipped.empty()) sum += "; " + metaspriteClipText(clipped);
    }
    if (summary) *summary = sum;
    out = std::move(s);
    return true;
}

void adoptImportedState(Document& doc, DocState&& state) {
    doc.beginReplace();
    // Another document, bound to no file, with every part unsaved. What the files held of the
    // parts short forms leave out is kept: no file of the new document holds anything yet.
    const DocFiles was = doc.files();
    DocFiles none;
    none.identity = doc.identity;
    none.chrDirty = none.palDirty = none.namDirty = none.projectDirty = 1;
    std::copy(std::begin(was.spriteColorsOnFile), std::end(was.spriteColorsOnFile), none.spriteColorsOnFile);
    std::copy(std::begin(was.attributesOnFile), std::end(was.attributesOnFile), none.attributesOnFile);
    doc.replace(std::move(state), none);
}

bool loadNss(Document& doc, const std::string& path, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes, kNssMaxBytes)) {
        error = "Could not read " + path;
        return false;
    }
    DocState s;
    if (!importNss(std::string(bytes.begin(), bytes.end()), s, error, nullptr)) return false;
    adoptImportedState(doc, std::move(s));
    return true;
}

}  // namespace nes
