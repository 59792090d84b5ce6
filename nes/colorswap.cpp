/*
 * Exchanges two colour indices in place, in a tile bank, in a sprite or between two entries of one
 * sub-palette. The bank and sprite versions pass each pixel buffer to swapColorValues and add up
 * its counts.
 */
#include "nes/colorswap.h"

#include "nes/chr.h"
#include "nes/palette.h"
#include "nes/sprite.h"

namespace nes {

int swapColorValues(uint8_t* pixels, size_t count, int a, int b) {
    if (a == b) return 0;
    int n = 0;
    for (size_t i = 0; i < count; ++i) {
        // Each byte is tested once as read, so a pixel just turned from a into b is not turned
        // back.
        if (pixels[i] == a) pixels[i] = (uint8_t)b;
        else if (pixels[i] == b) pixels[i] = (uint8_t)a;
        else continue;
        ++n;
    }
    return n;
}

int swapColorsInBank(Chr& chr, int bank, int a, int b) {
    if (bank < 0 || bank >= chr.banks) return 0;
    const size_t first = (size_t)bank * 256;
    int n = 0;
    for (Layer& layer : chr.layers)
        for (size_t t = first; t < first + 256 && t < layer.tiles.size(); ++t)
            n += swapColorValues(layer.tiles[t].pixels, 64, a, b);
    for (int t = 0; t < 256; ++t) chr.recomposite(bank * 256 + t);
    return n;
}

int swapColorsInSprite(Sprite& sprite, int a, int b) {
    int n = 0;
    for (SpriteFrame& frame : sprite.frames)
        for (std::vector<uint8_t>& buffer : frame.pixels) n += swapColorValues(buffer.data(), buffer.size(), a, b);
    return n;
}

bool paletteSwappable(int a, int b) { return a != b && a > 0 && a < 4 && b > 0 && b < 4; }

bool swapPaletteEntries(Palettes& palettes, int sub, int a, int b) {
    if (!paletteSwappable(a, b) || sub < 0 || sub > 7) return false;
    // Both colours are read before either is written, otherwise one would be lost.
    const uint8_t ca = palettes.get(sub, a), cb = palettes.get(sub, b);
    palettes.set(sub, a, cb);
    palettes.set(sub, b, ca);
    return true;
}

}  // namespace nes
