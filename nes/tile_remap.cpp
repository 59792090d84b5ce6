#include "nes/tile_remap.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "nes/document.h"

namespace nes {

std::vector<int> tileBlock(int start, int w, int h) {
    const int cols = std::clamp(w, 1, 16), rows = std::clamp(h, 1, 16);
    const int bank = start / 256, i = start % 256, sx = i % 16, sy = i / 16;
    std::vector<int> out;
    out.reserve((size_t)cols * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) out.push_back(bank * 256 + ((sy + r) % 16) * 16 + (sx + c) % 16);
    return out;
}

bool blocksOverlap(const std::vector<int>& a, const std::vector<int>& b) {
    for (int t : a)
        if (std::find(b.begin(), b.end(), t) != b.end()) return true;
    return false;
}

std::string moveTiles(DocState& state, const std::vector<int>& from, const std::vector<int>& to, bool copy) {
    const size_t n = std::min(from.size(), to.size());
    const int total = state.chr.banks * 256;
    std::vector<std::array<int, 2>> pairs;
    for (size_t i = 0; i < n; ++i) {
        if (from[i] < 0 || from[i] >= total || to[i] < 0 || to[i] >= total) continue;
        if (copy) {
            state.chr.copyTile(from[i], to[i]);
        } else {
            state.chr.swapTiles(from[i], to[i]);
            pairs.push_back({from[i], to[i]});
        }
    }
    const char* plural = n > 1 ? "s" : "";
    if (copy) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Copied tile%s to $%02X.", plural, n ? to[0] % 256 : 0);
        return buf;
    }
    remapBgTiles(state, pairs);
    return std::string("Swapped tile") + plural + "; the screens, terrains, metatiles and Bake layers follow them.";
}

void remapBgTiles(DocState& s, const std::vector<std::array<int, 2>>& pairs) {
    std::map<int, int> m;
    for (const auto& p : pairs) {
        if (p[0] == p[1]) continue;
        m[p[0]] = p[1];
        m[p[1]] = p[0];
    }
    if (m.empty()) return;
    auto map = [&](int t) {
        auto it = m.find(t);
        return it == m.end() ? t : it->second;
    };
    // A byte that names a tile of `bank`: renumbered only when its partner lies in the same bank,
    // since one byte cannot name a tile of another bank.
    auto inBank = [&](int bank, int t) -> int {
        const int n = map(bank * 256 + t);
        return n / 256 == bank ? n % 256 : t;
    };

    forEachNametable(s, [&](Nametable& nt, int bank) {
        for (uint8_t& t : nt.tiles) t = (uint8_t)inBank(bank, t);
        for (NtLayerContent& lc : nt.layerContents) {
            for (NtStamp& st : lc.stamps) st.tile = map(st.tile);
            for (NtPath& p : lc.paths) {
                p.brushTile = map(p.brushTile);
                p.fillTile = map(p.fillTile);
            }
            for (int& t : lc.bakeTiles) t = map(t);
            for (NtBakeCell& c : lc.bakeCells) {
                const int ob = nt.mmc5 ? c.oldBank : bank;
                const int nb = nt.mmc5 ? c.newBank : bank;
                c.oldTile = (uint8_t)inBank(ob, c.oldTile);
                c.newTile = (uint8_t)inBank(nb, c.newTile);
            }
        }
    });

    const int bg = s.bgBank;
    auto slot = [&](int16_t& v) {
        if (v >= 0) v = (int16_t)inBank(bg, v);
    };
    for (TerrainSet& t : s.terrainSets) {
        // Metatile pieces name metatiles, not tiles.
        if (t.pieceKind == 2) continue;
        for (int16_t& v : t.slots) slot(v);
        for (int i = 0; i < 4; ++i) {
            slot(t.thin[i]);
            slot(t.innerCorners[i]);
            slot(t.slopes[i]);
            slot(t.slopeFills[i]);
        }
        slot(t.interior);
        slot(t.eraseTile);
    }
    for (Metatile& mt : s.metatiles)
        for (uint8_t& e : mt.tiles) e = (uint8_t)inBank(bg, e);
    for (ChrAnim& a : s.chrAnims) {
        if (a.kind == 1) {
            for (int& t : a.targets)
                if (t >= 0) t = inBank(bg, t);
            for (auto& frame : a.sources)
                for (int& v : frame)
                    if (v >= 0) v = map(v);
        } else if (a.kind == 2) {
            // Cell values carry a palette above the tile byte: only the tile byte moves.
            for (auto& frame : a.sources)
                for (int& c : frame) {
                    if (c < 0) continue;
                    const int n = map(bg * 256 + (c & 0xFF));
                    if (n / 256 == bg) c = (n % 256) | (c & ~0xFF);
                }
        }
    }
}

}  // namespace nes
