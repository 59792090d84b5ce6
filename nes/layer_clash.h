// Palette clashes of a rendered layer: one background sub-palette serves a whole 16 x 16 area, so
// where a layer's palette and the background art's meet in one area, the layer's clash rule (or
// the area's override) decides which wins. The overlay shows the layer in its baked colours.
#pragma once
#include <cstdint>
#include <vector>

#include "nes/layer_render.h"

namespace nes {

struct LayerClash {
    int area = 0;          // row * 16 + column, 0-239
    int layerPalette = 0;  // the palette most of the layer's coloured cells use; ties to the lowest
    int bgPalette = -1;    // palette of the background art in the uncovered cells, -1 none
    uint8_t mixed = 0;     // the layer itself uses more than one palette in the area
    uint8_t bgClash = 0;   // background art there has a palette other than layerPalette
    uint8_t bgWins = 0;    // the rule in force gives the area to the background's palette
    uint8_t overridden = 0;  // the rule is the area's own override, not the layer's
};

// The clashes of the layer as `raw` (rawLayerOutput's answer for the same arguments) renders it.
std::vector<LayerClash> layerClashesOf(const DocState& s, const Nametable& nt, int bank, int layer, const LayerOut& raw);
// Gives the areas of `clashes` that the background wins back to the background's palette.
void applyClashRule(LayerOut& out, const std::vector<LayerClash>& clashes);
// The layer rendered with the clash rule applied: areas the background wins keep its palette.
LayerOut layerOutput(const DocState& s, const Nametable& nt, int bank, int layer, int screen);
// The clashes of what the layer asks for (rendered without the rule), in area order.
std::vector<LayerClash> layerClashes(const DocState& s, const Nametable& nt, int bank, int layer, int screen);
// The layer in the colours it will have after baking, 256 x 240 packed colours, 0 transparent.
void renderLayerOverlay(const DocState& s, const Nametable& nt, int bank, int layer, std::vector<uint32_t>& rgba,
                        int screen);
// The same from the layer already rendered on `nt` (layerOutput's answer).
void layerOverlayPixels(const DocState& s, const Nametable& nt, const LayerOut& out, std::vector<uint32_t>& rgba);

}  // namespace nes
