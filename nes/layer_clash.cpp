// Which palette wins each attribute area a layer shares with background art, and the layer's
// preview in its baked colours.
#include "nes/layer_clash.h"

#include <algorithm>

#include "nes/document.h"
#include "nes/palette.h"

namespace nes {

namespace {

std::vector<LayerClash> findClashes(const DocState& s, const Nametable& nt, int bank, int layer, const LayerOut& out) {
    std::vector<LayerClash> list;
    if (s.mmc5 || layer < 0 || layer >= (int)s.ntLayerDefs.size()) return list;
    const NtLayerContent* content = layer < (int)nt.layerContents.size() ? &nt.layerContents[(size_t)layer] : nullptr;
    const bool painted = content && content->paintedPalettes.size() == 960;
    bank = std::clamp(bank, 0, std::max(1, s.chr.banks) - 1);
    const int tileCount = s.chr.banks * 256;
    for (int ay = 0; ay < 15; ++ay)
        for (int ax = 0; ax < 16; ++ax) {
            const int cells[4] = {2 * ay * 32 + 2 * ax, 2 * ay * 32 + 2 * ax + 1, (2 * ay + 1) * 32 + 2 * ax,
                                  (2 * ay + 1) * 32 + 2 * ax + 1};
            bool skip = false;
            int counts[4] = {};
            bool any = false;
            for (int c : cells) {
                if (painted && content->paintedPalettes[(size_t)c] >= 0) skip = true;
                const int p = out.palettes[(size_t)c];
                if (p >= 0) {
                    ++counts[p & 3];
                    any = true;
                }
            }
            // A painted palette always wins; items with the automatic palette never clash.
            if (skip || !any) continue;
            LayerClash k;
            k.area = ay * 16 + ax;
            int used = 0;
            for (int p = 0; p < 4; ++p) {
                if (counts[p]) ++used;
                if (counts[p] > counts[k.layerPalette]) k.layerPalette = p;
            }
            k.mixed = used >= 2;
            for (int c : cells) {
                if (out.tiles[(size_t)c] != -1) continue;
                const int cx = c % 32, cy = c / 32;
                bool covered = false;
                for (int y = 0; y < 8 && !covered; ++y)
                    for (int x = 0; x < 8 && !covered; ++x) covered = out.pixels[(size_t)(cy * 8 + y) * 256 + cx * 8 + x] != 0;
                if (covered) continue;
                const int id = (nt.mmc5 ? nt.exBank[c] : bank) * 256 + nt.tiles[c];
                if (id >= tileCount || s.chr.composite[(size_t)id].empty()) continue;
                k.bgPalette = nt.mmc5 ? nt.exPalette[c] & 3 : nt.attributes[k.area] & 3;
                if (k.bgPalette != k.layerPalette) k.bgClash = 1;
            }
            if (!k.bgClash && !k.mixed) continue;
            const int rule = content && k.area < (int)content->clashOverrides.size() ? content->clashOverrides[(size_t)k.area] : -1;
            if (rule >= 0) {
                k.overridden = 1;
                k.bgWins = rule == 1;
            } else {
                k.bgWins = s.ntLayerDefs[(size_t)layer].clashRule == 1;
            }
            list.push_back(k);
        }
    return list;
}

}  // namespace

LayerOut layerOutput(const DocState& s, const Nametable& nt, int bank, int layer, int screen) {
    LayerOut out = rawLayerOutput(s, nt, bank, layer, screen);
    for (const LayerClash& k : findClashes(s, nt, bank, layer, out)) {
        if (!k.bgClash || !k.bgWins) continue;
        const int ax = k.area % 16, ay = k.area / 16;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) out.palettes[(size_t)(2 * ay + j) * 32 + 2 * ax + i] = -1;
    }
    return out;
}

std::vector<LayerClash> layerClashes(const DocState& s, const Nametable& nt, int bank, int layer, int screen) {
    return findClashes(s, nt, bank, layer, rawLayerOutput(s, nt, bank, layer, screen));
}

void renderLayerOverlay(const DocState& s, const Nametable& nt, int bank, int layer, std::vector<uint32_t>& rgba,
                        int screen) {
    rgba.assign(61440, 0);
    const LayerOut out = layerOutput(s, nt, bank, layer, screen);
    // The bake writes one palette per area: the last cell of the area that names one.
    int area[240];
    std::fill_n(area, 240, -1);
    if (!s.mmc5)
        for (int c = 0; c < 960; ++c)
            if (out.palettes[(size_t)c] >= 0) area[(c / 64) * 16 + (c % 32) / 2] = out.palettes[(size_t)c];
    const int tileCount = s.chr.banks * 256;
    for (int c = 0; c < 960; ++c) {
        const int cx = c % 32, cy = c / 32;
        int p = s.mmc5 ? out.palettes[(size_t)c] : area[(cy / 2) * 16 + cx / 2];
        if (p < 0) p = nt.mmc5 ? nt.exPalette[c] & 3 : nt.attributes[(cy / 2) * 16 + cx / 2] & 3;
        auto colour = [&](int v) { return masterColorU32(s.palettes.get(p, v)); };
        const int id = out.tiles[(size_t)c];
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const size_t at = (size_t)(cy * 8 + y) * 256 + cx * 8 + x;
                if (out.pixels[at]) rgba[at] = colour(out.pixels[at] - 1);
                else if (id >= 0 && id < tileCount) rgba[at] = colour(s.chr.composite[(size_t)id].pixels[y * 8 + x]);
            }
    }
}

}  // namespace nes
