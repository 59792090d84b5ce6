// Aseprite documents turned into the program's pixel sprites: which frames make which sprite
// (all frames, one tag, one sprite per tag), which layers stay apart, the area the sprites cover,
// and the sprites themselves with their durations, origin and beat. The planning step refuses a
// request that cannot fit before it composes anything at canvas size, and keeps only pictures
// cropped to the art, so a huge canvas costs no more than the art on it.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "nes/aseprite.h"
#include "nes/palette.h"
#include "nes/sprite.h"

namespace nes {

struct AseSpriteOptions {
    uint8_t keepLayers = 1;  // each visible layer its own sprite layer (up to 8); off: flattened
    int paletteMode = 0;     // 0 best match per layer, 1 one palette, 2 fit new colours
    int palette = 0;         // the sprite palette of paletteMode 1
    int frameMode = 0;       // 0 all frames, 1 one sprite per tag, 2 the frames of one tag
    int tag = 0;             // the tag of frameMode 2
    uint8_t trim = 1;        // crop to the pixels used
    int dither = 0;
    float strength = 1.0f;
    std::string name;  // base name; "Aseprite" when empty
};

struct AseSpriteResult {
    std::vector<Sprite> sprites;
    uint16_t palettesChanged = 0;  // the entries the fitting set: aseFittedBit of each; 0 none
    std::vector<std::string> messages;
};

// The bit of AseSpriteResult::palettesChanged for entry e (1-3) of sprite palette p (0-3).
constexpr uint16_t aseFittedBit(int p, int e) { return uint16_t(1u << (p * 4 + e)); }

// 60 Hz ticks for a frame of ms milliseconds, rounded to nearest, at least 1.
int aseMsToTicks(int ms);
// The tag's frames in play order (its direction unrolled); all frames for an index outside the tags.
std::vector<int> aseTagFrames(const AseFile& file, int tag);

// What one conversion will make, before any colour work.
struct AseSpritePlan {
    struct Group {
        std::string name;         // the tag's name; empty for all frames
        std::vector<int> frames;  // document frame indices in play order, repeats allowed
    };
    std::vector<Group> groups;
    std::vector<int> layers;    // Aseprite layer indices, or the single -1 for the flattened layer
    std::vector<int> frameSet;  // every frame used, sorted, once each
    int x = 0, y = 0, width = 0, height = 0;  // the area on the canvas
    // (frame, layer position) -> that layer of that frame cropped to the area, RGBA.
    std::map<std::pair<int, int>, Image> pictures;
};

// Groups, the frame cap, the layer list and the area; composes each (frame, layer) once and
// keeps it cropped to the area. False with the message when no layer is visible, every pixel is
// transparent (with trim) or the area is larger than a sprite can be; messages gets the notes of
// the frame cap and of flattening.
bool asePlanSprites(const AseFile& file, const AseSpriteOptions& options, AseSpritePlan& plan,
                    std::vector<std::string>& messages, std::string& error);

// The sprites of a plan, one per group, given each layer position's sprite palette and each
// (frame, layer position)'s picture reduced to palette indices (area-sized, values 0-3).
std::vector<Sprite> aseBuildSprites(const AseFile& file, const AseSpriteOptions& options, const AseSpritePlan& plan,
                                    const std::vector<int>& layerPalettes,
                                    const std::map<std::pair<int, int>, std::vector<uint8_t>>& indices);

// The whole conversion: plans, picks or fits each layer's sprite palette (sprite palette p is
// sub-palette 4 + p), reduces every picture to it and builds the sprites. The result is cleared
// first; on false error says why, sprites is empty and the palettes are untouched. Only
// paletteMode 2 writes into the palettes, after every check that can fail. On true messages end
// with the document's warnings.
bool aseToSprites(const AseFile& file, const AseSpriteOptions& options, Palettes& palettes, AseSpriteResult& result,
                  std::string& error);

}  // namespace nes
