// Pixel sprites: a canvas of up to 128x128 pixels with up to 8 layers (one sprite sub-palette
// each), up to 256 timed frames, an origin, a play mode, markers and hand-placed hardware sprites.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/cow.h"

namespace nes {

// The document's sprite hardware settings.
struct SpriteHwSettings {
    uint8_t tall = 0;   // 8x16 sprite mode for the whole game
    int bank = 1;       // CHR bank of the sprite tiles
    int firstTile = 0;  // first tile in that bank used for sprite tiles

    bool operator==(const SpriteHwSettings& o) const {
        return tall == o.tall && bank == o.bank && firstTile == o.firstTile;
    }
    bool operator!=(const SpriteHwSettings& o) const { return !(*this == o); }
};

enum class MarkerType : uint8_t { Point = 0, Box = 1 };

struct MarkerDef {
    std::string name;
    MarkerType type = MarkerType::Point;
    uint32_t color = 0xFF40C0FF;  // 0xAABBGGRR

    bool operator==(const MarkerDef& o) const;
    bool operator!=(const MarkerDef& o) const { return !(*this == o); }
};

// One frame's value of one marker.
struct Mark {
    uint8_t set = 0;  // the marker has a value on this frame
    int x = 0, y = 0;  // sprite pixels
    int w = 8, h = 8;  // box size

    bool operator==(const Mark& o) const;
    bool operator!=(const Mark& o) const { return !(*this == o); }
};

// A hardware sprite placed by hand on a frame; replaces the automatic cut on frames marked
// hand-placed. The layer operations keep `layer` pointing at the same sprite layer.
struct HandPiece {
    int x = 0, y = 0;  // top-left, sprite pixels; may lie partly outside the canvas
    int layer = 0;     // the sprite layer whose pixels it shows
    uint8_t behind = 0;  // drawn behind the background (attribute priority bit)

    bool operator==(const HandPiece& o) const;
    bool operator!=(const HandPiece& o) const { return !(*this == o); }
};

struct SpriteLayer {
    std::string name;
    uint8_t palette = 0;  // sprite sub-palette 0-3
    uint8_t visible = 1;  // hidden layers are not drawn, cut or exported
    uint8_t locked = 0;   // painting code refuses locked layers
    uint8_t behindBg = 0;

    bool operator==(const SpriteLayer& o) const;
    bool operator!=(const SpriteLayer& o) const { return !(*this == o); }
};

// One hardware sprite of a metasprite, as the sprite build writes it and a metasprite file gives it.
struct MetaEntry {
    int x = 0, y = 0;  // from the sprite's origin; the format holds -128..127
    uint8_t tile = 0;
    uint8_t attr = 0;  // palette in bits 0-1, 0x20 behind, 0x40 horizontal flip, 0x80 vertical flip
};

// An entry of a metasprite slot that the file marks unused (its Y byte $FF) and yet keeps: one
// whose other bytes are not all $FF (NEXXT leaves the tile byte when it clears an entry), or one
// that stands before a used entry. Where it stood among the slot's 64, and its bytes.
struct UnusedEntry {
    uint8_t index = 0;
    uint8_t tile = 0xFF, attr = 0xFF, x = 0xFF;
};

struct SpriteFrame {
    int duration = 6;  // hold time in 60 Hz frames
    uint8_t disabled = 0;  // left out of the play order
    // One width*height buffer per layer, values 0-3; copies of a frame share them until written.
    CowVector<std::vector<uint8_t>> pixels;
    uint8_t handPlaced = 0;
    std::vector<HandPiece> handPieces;
    std::vector<Mark> marks;  // in marker order; may be shorter than the markers
    // The metasprite entries a frame read from a NEXXT file was drawn from, in the file's order.
    // A session export writes them again, tiles and all, while they still draw the frame exactly
    // (so a sprite that was not edited keeps its own tiles); it checks that against the pixels,
    // so nothing here needs to follow edits. Not compared; the project keeps it.
    std::vector<MetaEntry> sourceEntries;
    // The metasprite slot (0-255) of the bank the frame was read from; -1 when it was read from
    // none. A bank export puts the frame back in that slot, so a game that names its metasprites
    // by number finds each where it was, gaps and all.
    int sourceSlot = -1;
    // The unused entries of that slot as read. A bank export of a frame that keeps its entries
    // writes them back where they stood, the used entries in the places between, so a bank nobody
    // edited is written as it was read. Not compared; the project keeps it.
    std::vector<UnusedEntry> sourceUnused;

    bool operator==(const SpriteFrame& o) const;
    bool operator!=(const SpriteFrame& o) const { return !(*this == o); }
};

struct Sprite {
    static constexpr int kMaxSize = 128;
    static constexpr int kMaxLayers = 8;
    static constexpr int kMaxFrames = 256;

    std::string name;
    int width = 8, height = 8;      // 1-128
    int originX = 0, originY = 0;   // may lie outside the canvas
    int beat = 6;                   // one beat in NES frames
    uint8_t playMode = 0;           // 0 forward, 1 reverse, 2 ping-pong
    std::vector<SpriteLayer> layers;  // 1-8, index 0 at the bottom
    std::vector<SpriteFrame> frames;  // 1-256
    std::vector<MarkerDef> markers;

    static Sprite make(const std::string& name, int w, int h);

    int addLayer(const std::string& name, uint8_t palette, int after);
    int duplicateLayer(int layer);
    bool deleteLayer(int layer);
    bool moveLayer(int layer, int delta);
    bool mergeDown(int layer);
    int topLayerAt(int frame, int x, int y) const;

    int addFrame(int after, bool copy);
    bool deleteFrame(int frame);
    bool moveFrame(int frame, int delta);

    bool resize(int w, int h);

    std::vector<int> playOrder() const;
    int totalDuration() const;

    Mark mark(int frame, int marker) const;
    Mark& markRef(int frame, int marker);
    int addMarker(const std::string& name, MarkerType type);
    void deleteMarker(int marker);

    size_t byteSize() const;

    bool operator==(const Sprite& o) const;
    bool operator!=(const Sprite& o) const { return !(*this == o); }
};

}  // namespace nes
