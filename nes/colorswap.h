// Exchanging two colour indices in pixel art: every pixel of colour a becomes b and every pixel
// of colour b becomes a. With the two sub-palette entries exchanged as well the art looks the
// same but is drawn with the other index (handy before a palette is shared with other art).
//
// None of these records an undo step or raises the revision; the caller opens the step first.
#pragma once
#include <cstddef>
#include <cstdint>

namespace nes {

struct Chr;
struct Sprite;
struct Palettes;

// Swaps a and b in `count` bytes; returns how many bytes changed.
int swapColorValues(uint8_t* pixels, size_t count, int a, int b);

// The 256 tiles of `bank` in every layer, hidden and locked ones too (the swap is about the
// art's indices, not about what shows), then the bank's composites are rebuilt. A bank outside
// the CHR changes nothing. Returns the number of changed pixels.
int swapColorsInBank(Chr& chr, int bank, int a, int b);

// Every layer buffer of every frame. Returns the number of changed pixels.
int swapColorsInSprite(Sprite& sprite, int a, int b);

// Colour 0 is the one background colour every sub-palette shares, so it never moves inside one.
bool paletteSwappable(int a, int b);

// Exchanges entries a and b of sub-palette `sub` (0-7); false and nothing changed when they are
// not swappable.
bool swapPaletteEntries(Palettes& palettes, int sub, int a, int b);

}  // namespace nes
