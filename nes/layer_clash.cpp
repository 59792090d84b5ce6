// Which palette wins each attribute area a layer shares with background art, and the layer's
// preview in its baked colours.
#include "nes/layer_clash.h"

#include <algorithm>
#include <cstring>

#include "nes/document.h"
#include "nes/palette.h"

namespace nes {

// Decides, for each 2 by 2 cell area, whether a layer's palette conflicts with the background's or
// with itself, and colours the layer's preview accordingly. layerClashesOf lists the conflicts
// from a raw render, applyClashRule then removes the layer's palettes where the background wins,
// and layerOverlayPixels fills such gaps with the screen's own palette. That order is fixed, since
// the clash list can no longer be derived once the rule has been applied. No state is kept between
// calls.
std::vector<LayerClash> layerClashesOf(const DocState& s, const Nametable& nt, int bank, int layer,
                                       const LayerOut& out) {
    std::vector<LayerClash> list;
    // With MMC5 each cell carries its own palette, so there are no shared areas to fight over.
    if (s.mmc5 || layer < 0 || layer >= (int)s.ntLayerDefs.size()) return list;
    const NtLayerContent* content = layer < (int)nt.layerContents.size() ? &nt.layerContents[(size_t)layer] : nullptr;
    // Painted palettes count only when the list covers all 960 cells; at any other size it is
    // ignored.
    const bool painted = content && content->paintedPalettes.size() == 960;
    bank = std::clamp(bank, 0, std::max(1, s.chr.banks) - 1);
    const int tileCount = s.chr.banks * 256;
    for (int ay = 0; ay < 15; ++ay)
        for (int ax = 0; ax < 16; ++ax) {
            // The area's cells in the 32-wide grid: area 17 has ax 1 and ay 1, giving cells 66,
            // 67, 98 and 99.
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
                // Only a larger count takes over, so a later palette with an equal count does not.
                // Counts of 1, 0, 2, 1 give palette 2.
                if (counts[p] > counts[k.layerPalette]) k.layerPalette = p;
            }
            k.mixed = used >= 2;
            for (int c : cells) {
                // A whole tile of the layer replaces the background tile, so no background is left
                // in this cell to clash.
                if (out.tiles[(size_t)c] != -1) continue;
                const int cx = c % 32, cy = c / 32;
                // One drawn pixel is enough for the cell to count as the layer's.
                bool covered = false;
                for (int y = 0; y < 8 && !covered; ++y)
                    for (int x = 0; x < 8 && !covered; ++x) covered = out.pixels[(size_t)(cy * 8 + y) * 256 + cx * 8 + x] != 0;
                if (covered) continue;
                const int id = (nt.mmc5 ? nt.exBank[c] : bank) * 256 + nt.tiles[c];
                // A blank background tile shows no palette of its own worth keeping. The range
                // test must stay first, as it guards the lookup.
                if (id >= tileCount || s.chr.composite[(size_t)id].empty()) continue;
                k.bgPalette = nt.mmc5 ? nt.exPalette[c] & 3 : nt.attributes[k.area] & 3;
                if (k.bgPalette != k.layerPalette) k.bgClash = 1;
            }
            if (!k.bgClash && !k.mixed) continue;
            // An override of 1 lets the background win, 0 or any other positive value the layer;
            // -1 leaves it to the layer's own rule.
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

// Clears the palettes of all four cells but leaves tiles and pixels, so the layer is still drawn,
// in the background's colours. Areas that are only mixed keep their palettes.
void applyClashRule(LayerOut& out, const std::vector<LayerClash>& clashes) {
    for (const LayerClash& k : clashes) {
        if (!k.bgClash || !k.bgWins) continue;
        const int ax = k.area % 16, ay = k.area / 16;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) out.palettes[(size_t)(2 * ay + j) * 32 + 2 * ax + i] = -1;
    }
}

LayerOut layerOutput(const DocState& s, const Nametable& nt, int bank, int layer, int screen) {
    LayerOut out = rawLayerOutput(s, nt, bank, layer, screen);
    applyClashRule(out, layerClashesOf(s, nt, bank, layer, out));
    return out;
}

// Works from the raw render, not from layerOutput, where areas won by the background no longer
// name a palette and would drop out of the list.
std::vector<LayerClash> layerClashes(const DocState& s, const Nametable& nt, int bank, int layer, int screen) {
    return layerClashesOf(s, nt, bank, layer, rawLayerOutput(s, nt, bank, layer, screen));
}

void renderLayerOverlay(const DocState& s, const Nametable& nt, int bank, int layer, std::vector<uint32_t>& rgba,
                        int screen) {
    layerOverlayPixels(s, nt, layerOutput(s, nt, bank, layer, screen), rgba);
}

void layerOverlayPixels(const DocState& s, const Nametable& nt, const LayerOut& out, std::vector<uint32_t>& rgba) {
    // 256 by 240 pixels, all fully transparent until something is drawn.
    rgba.assign(61440, 0);
    // The bake writes one palette per area: the last cell of the area that names one.
    int area[240];
    std::fill_n(area, 240, -1);
    if (!s.mmc5)
        for (int c = 0; c < 960; ++c)
            if (out.palettes[(size_t)c] >= 0) area[(c / 64) * 16 + (c % 32) / 2] = out.palettes[(size_t)c];
    uint32_t colours[4][4];
    for (int p = 0; p < 4; ++p)
        for (int v = 0; v < 4; ++v) colours[p][v] = masterColorU32(s.palettes.get(p, v));
    const int tileCount = s.chr.banks * 256;
    for (int c = 0; c < 960; ++c) {
        const int cx = c % 32, cy = c / 32;
        const int id = out.tiles[(size_t)c];
        // A tile number beyond the CHR is treated as no tile, and only the layer's own pixels are
        // drawn.
        const bool whole = id >= 0 && id < tileCount;
        const uint8_t* cell = &out.pixels[(size_t)cy * 8 * 256 + cx * 8];
        if (!whole) {
            // Most cells of a layer hold nothing: eight rows of eight zero bytes.
            uint64_t any = 0;
            for (int y = 0; y < 8; ++y) {
                uint64_t row;
                std::memcpy(&row, cell + y * 256, 8);
                any |= row;
            }
            if (!any) continue;
        }
        int p = s.mmc5 ? out.palettes[(size_t)c] : area[(cy / 2) * 16 + cx / 2];
        // Reached when the layer names no palette here, including areas where applyClashRule
        // cleared it.
        if (p < 0) p = nt.mmc5 ? nt.exPalette[c] & 3 : nt.attributes[(cy / 2) * 16 + cx / 2] & 3;
        const uint32_t* colour = colours[p & 3];
        const uint8_t* tile = whole ? s.chr.composite[(size_t)id].pixels : nullptr;
        for (int y = 0; y < 8; ++y) {
            uint32_t* dst = &rgba[(size_t)(cy * 8 + y) * 256 + cx * 8];
            for (int x = 0; x < 8; ++x) {
                const uint8_t v = cell[y * 256 + x];
                // Layer pixels are stored one higher than their colour, leaving 0 for nothing
                // drawn: 1 is colour 0 and 4 is colour 3. Drawn pixels lie over the whole tile,
                // which otherwise fills its cell, colour 0 included.
                if (v) dst[x] = colour[(v - 1) & 3];
                else if (tile) dst[x] = colour[tile[y * 8 + x] & 3];
            }
        }
    }
}

}  // namespace nes
