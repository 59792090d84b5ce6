// Aseprite documents (".aseprite", ".ase"): the binary format of the Aseprite pixel-art editor,
// read into memory with its layer tree, frames, cels, palette and tags, and composed back into
// pictures. The reader takes files from anywhere: everything that does not fit is skipped, what the
// user should know is kept as warnings, and memory stays bounded by the file's size (pictures have
// a side cap and the whole file budgets of decoded pixels and of memory, since a few bytes of zlib
// or a tilemap can ask for gigabytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "nes/image.h"

namespace nes {

struct AseLayer {
    std::string name;  // as stored, UTF-8
    int flags = 0;     // bit 0 visible, bit 3 background (its transparent index is drawn opaque)
    int type = 0;      // 0 image, 1 group (no pixels), 2 tilemap
    int childLevel = 0;
    int parent = -1;  // index of the enclosing group, -1 for none
    int opacity = 255;
    int blendMode = 0;  // as stored; every layer is drawn as Normal
    int tileset = 0;    // tilemap layers: the id of their tileset
};

struct AseCel {
    int layer = 0;
    int x = 0, y = 0;  // top-left on the canvas, may be negative
    int opacity = 255;
    int zIndex = 0;
    // Linked cels share the picture of the cel they link to; never null in a parsed document.
    std::shared_ptr<const Image> image;
};

struct AseFrame {
    int duration = 0;  // milliseconds
    std::vector<AseCel> cels;
};

struct AseTag {
    std::string name;
    int from = 0, to = 0;  // inclusive frame indices
    int direction = 0;     // 0 forward, 1 reverse, 2 ping-pong, 3 ping-pong reverse
    int repeat = 0;
};

struct AseFile {
    int width = 0;
    int height = 0;
    int depth = 32;  // 32 RGBA, 16 grey and alpha, 8 indexed
    int transparentIndex = 0;
    std::vector<uint32_t> palette;  // Image pixel layout
    std::vector<AseLayer> layers;   // bottom first; a cel's layer indexes this
    std::vector<AseFrame> frames;
    std::vector<AseTag> tags;
    std::vector<std::string> warnings;

    // The layer and every group above it are visible; negative or unknown indices count as shown.
    bool layerShown(int layer) const;
};

// Caps of the reader: a cel, tilemap or tileset side, and the decoded pixels of a whole file
// (kAseBasePixels plus kAsePixelsPerByte for every byte of the file, at most kAseMaxPixels).
// A picture over a cap is left out with a warning and the rest of the file is still read. The
// canvas keeps to the picture limits of nes/image.h, and every frame read costs one canvas of the
// budget, since each is composed at canvas size.
constexpr int kAseMaxSide = 16384;
constexpr uint64_t kAseBasePixels = uint64_t(16) << 20;
constexpr uint64_t kAsePixelsPerByte = 1032;  // zlib's best ratio: legitimate files stay inside
constexpr uint64_t kAseMaxPixels = uint64_t(1) << 27;
// The pixel budget bounds the work; memory has a budget of its own, since zlib's ratio lets a
// small file unpack pictures that pass the pixel budget and still take gigabytes. The pictures
// the document keeps (cels, tilesets, tilemaps, 4 bytes a pixel), the one canvas a frame is
// composed on, and each picture's unpacked bytes while it is read stay within kAseBaseMemory
// plus kAseMemoryPerByte for every byte of the file: with the file's own bytes, a read and a
// composed frame take at most 10 times the file's size plus 64 MiB. A canvas over it refuses the
// file; a cel over it is left out with the pixel budget's warning.
constexpr uint64_t kAseBaseMemory = uint64_t(56) << 20;
constexpr uint64_t kAseMemoryPerByte = 8;

// Reads the regular file at path (UTF-8) and parses it; "Could not read the file." when it
// cannot be read.
bool loadAseprite(const std::string& path, AseFile& out, std::string& error);
// False with one message when the bytes cannot be an Aseprite file at all ("Not an Aseprite file
// (too short).", "Not an Aseprite file.", "Unknown color depth N.", "Bad canvas size.",
// "The canvas is too large (8192 x 8192 at most).", "The canvas is too large for a file of this
// size.", "Damaged Aseprite file (frame 1).", "The file has no frames."); on true error is
// untouched and out.warnings says what was read imperfectly.
bool parseAseprite(const unsigned char* data, size_t size, AseFile& out, std::string& error);
// ".aseprite" or ".ase", any case.
bool isAsepritePath(const std::string& path);

// The frame composed at canvas size; transparent for a frame index out of range.
Image aseFlatten(const AseFile& file, int frame, bool visibleOnly);
// Only that layer's cels of that frame, at canvas size, whatever its visibility.
Image aseLayerImage(const AseFile& file, int frame, int layer);

}  // namespace nes
