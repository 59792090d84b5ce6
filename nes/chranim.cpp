#include "nes/chranim.h"

#include <algorithm>

#include "nes/document.h"

namespace nes {

int chrAnimFrameCount(const ChrAnim& a) {
    const size_t other = a.kind == 0 ? a.pages.size() : a.sources.size();
    return (int)std::min(a.durations.size(), other);
}

int chrAnimFrame(const ChrAnim& a, int tick) {
    const int n = chrAnimFrameCount(a);
    if (n == 0) return -1;
    long long total = 0;
    for (int i = 0; i < n; ++i) total += std::max(1, a.durations[(size_t)i]);
    long long t = ((long long)tick % total + total) % total;
    for (int i = 0; i < n; ++i) {
        t -= std::max(1, a.durations[(size_t)i]);
        if (t < 0) return i;
    }
    return n - 1;
}

int chrAnimTile(const DocState& s, int bank, int tile, int tick) {
    const long long limit = (long long)std::max(0, s.chr.banks) * 256;
    for (const ChrAnim& a : s.chrAnims) {
        long long result = -1;
        if (a.kind == 0) {
            if (tile < a.regionStart || tile >= (long long)a.regionStart + a.regionSize) continue;
            const int f = chrAnimFrame(a, tick);
            if (f < 0) continue;
            result = (long long)tile - a.regionStart + (long long)a.regionSize * a.pages[(size_t)f];
        } else if (a.kind == 1) {
            auto it = std::find(a.targets.begin(), a.targets.end(), tile);
            if (it == a.targets.end()) continue;
            const int f = chrAnimFrame(a, tick);
            const size_t j = (size_t)(it - a.targets.begin());
            if (f < 0 || j >= a.sources[(size_t)f].size()) continue;
            result = a.sources[(size_t)f][j];
        } else {
            continue;
        }
        if (result >= 0 && result < limit) return (int)result;
    }
    return bank * 256 + tile;
}

// The nametable a cells animation changes: its map screen, or the live screen standing in for
// the current one and for any index the map does not hold.
static const Nametable& animScreen(const DocState& s, const ChrAnim& a) {
    if (a.screen == s.curScreen || a.screen < 0 || a.screen >= (int)s.screens.size()) return s.nametable;
    return s.screens[(size_t)a.screen];
}

bool chrAnimCells(const DocState& s, const Nametable& nt, int tick, std::vector<int>& tiles,
                  std::vector<int>& palettes) {
    bool found = false;
    for (const ChrAnim& a : s.chrAnims) {
        if (a.kind != 2 || a.targets.empty() || &animScreen(s, a) != &nt) continue;
        const int f = chrAnimFrame(a, tick);
        if (f < 0) continue;
        if (!found) {
            tiles.assign(Nametable::kTiles, -1);
            palettes.assign(Nametable::kTiles, -1);
            found = true;
        }
        const std::vector<int>& values = a.sources[(size_t)f];
        const size_t n = std::min(a.targets.size(), values.size());
        for (size_t i = 0; i < n; ++i) {
            const int v = values[i], c = a.targets[i];
            if (v < 0 || c < 0 || c >= Nametable::kTiles) continue;
            tiles[(size_t)c] = v & 0xFF;
            if (v < 256) continue;
            const int p = (v >> 8) - 1;
            if (nt.mmc5) {
                palettes[(size_t)c] = p;
                continue;
            }
            // Without per-tile palettes the attribute covers the 2x2 cells of its 16x16 area.
            const int x = (c % 32) & ~1, y = (c / 32) & ~1;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) palettes[(size_t)((y + dy) * 32 + x + dx)] = p;
        }
    }
    return found;
}

}  // namespace nes
