// Cutting one sprite frame into the console's hardware sprites: the pieces the user placed by hand
// on the frame, or an automatic cut that covers every opaque pixel of each visible layer with as
// few 8x8 (or 8x16) pieces as it finds, few of them sharing a scanline.
#pragma once
#include <cstdint>
#include <vector>

#include "nes/sprite.h"

namespace nes {

// One hardware sprite of a cut.
struct HwPiece {
    int x = 0;          // left edge in canvas pixels; may reach past the right edge
    int y = 0;          // top edge; automatic pieces may start above the canvas
    int layer = 0;      // sprite layer the pixels come from
    uint8_t palette = 0;
    uint8_t behind = 0;  // drawn behind the background
    int handIndex = -1;  // position in the frame's hand-placed list; -1 for automatic pieces
    uint8_t pixels[16][8] = {};  // colour values 0-3; rows 8-15 only in 8x16 mode
};

struct FrameCut {
    std::vector<HwPiece> pieces;  // top layer first; strips top to bottom, left to right
    int maxPerLine = 0;           // most pieces covering one canvas row
    int uncovered = 0;            // opaque visible pixels no hand-placed piece covers
};

// The frame's hand-placed pieces when it is marked hand-placed, else the automatic cut.
// `frame` must name an existing frame; any other index gives an empty cut.
FrameCut cutFrame(const Sprite& sprite, int frame, bool tall);
// The automatic cut, whatever the frame's hand-placed flag says.
FrameCut autoCutFrame(const Sprite& sprite, int frame, bool tall);
// Per canvas row (height rows), how many of the cut's pieces cover it.
std::vector<int> scanlineCounts(const FrameCut& cut, int height, bool tall);

}  // namespace nes
