// Aseprite documents (".aseprite", ".ase"): the binary format of the Aseprite pixel-art editor,
// read into memory with its layer tree, frames, cels, palette and tags, and composed back into
// pictures. The reader takes files from anywhere: everything that does not fit is skipped, what the
// user should know is kept as warnings, and memory stays bounded by what the file's data proves
// (pictures are allocated once their data is there, with a side cap and a budget of decoded pixels
// for the whole file, since a few bytes of zlib or a tilemap can ask for gigabytes).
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
    // The pixels of image whose palette index lies past the file's palette (drawn transparent), row
    // by row; null when it has none. Kept beside the picture, as a transparent pixel cannot tell.
    std::shared_ptr<const std::vector<bool>> pastPalette;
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

// Caps of the reader. A picture whose pixels are in the file (a raw or compressed cel, a
// tileset) is allocated only once its data is all there, so its memory is what the data proves;
// a cel or tileset side is at most kAseMaxSide, and the decoded pixels of a whole file stay within
// a budget that bounds the work (kAseBasePixels plus kAsePixelsPerByte for every byte of the file,
// zlib's best ratio, at most kAseMaxPixels). A picture over a cap is left out with a warning and
// the rest of the file is still read.
constexpr int kAseMaxSide = 16384;
constexpr uint64_t kAseBasePixels = uint64_t(16) << 20;
constexpr uint64_t kAsePixelsPerByte = 1032;  // zlib's best ratio: legitimate files stay inside
constexpr uint64_t kAseMaxPixels = uint64_t(1) << 27;
// A tilemap repeats its tileset's pixels, so its picture is not proven by its data: tilemap
// pictures (4 bytes a pixel) stay within kAseBaseMemory plus kAseMemoryPerByte for every byte of
// the file, as a file of that size could hold their pixels.
constexpr uint64_t kAseBaseMemory = uint64_t(56) << 20;
constexpr uint64_t kAseMemoryPerByte = 8;
// The canvas is composed at its size whenever a frame is shown: up to kAseFreeCanvasPixels
// (4096 x 4096, 64 MiB) it costs nothing more, a larger one must be covered by the cels the file
// decodes (their area on the canvas), and it keeps to the picture limits of nes/image.h.
constexpr uint64_t kAseFreeCanvasPixels = uint64_t(1) << 24;
// Every frame is composed at canvas size when shown or turned into sprites, so each one read
// costs a canvas of a fixed composing budget, whatever the file's size, and each cel kept (a
// link as much as a picture) its area on the canvas: a few bytes of empty frames or of links to
// one big picture cannot ask for endless drawing. A frame or cel over it is left out with a warning.
constexpr uint64_t kAseComposePixels = uint64_t(1) << 28;

// Reads the regular file at path (UTF-8) and parses it; "Could not read the file." when it
// cannot be read.
bool loadAseprite(const std::string& path, AseFile& out, std::string& error);
// False with one message when the bytes cannot be an Aseprite file at all ("Not an Aseprite file
// (too short).", "Not an Aseprite file.", "Unknown color depth N.", "Bad canvas size.",
// "The canvas is too large (8192 x 8192 at most).", "The canvas is too large for a file of this
// size.", "The canvas is too large for the pictures in the file.", "Damaged Aseprite file (frame
// 1).", "The file has no frames."); on true error is untouched and out.warnings says what was
// read imperfectly. Pixels of an indexed file past its palette are said per picture, by aseFlatten.
bool parseAseprite(const unsigned char* data, size_t size, AseFile& out, std::string& error);
// ".aseprite" or ".ase", any case.
bool isAsepritePath(const std::string& path);

// The frame composed at canvas size; transparent for a frame index out of range. pastPalette, when
// given, gets how many of its pixels show a colour past the file's palette, each counted once: a
// pixel whose index is past it marks its place, and a later fully opaque pixel there unmarks it.
Image aseFlatten(const AseFile& file, int frame, bool visibleOnly, uint64_t* pastPalette = nullptr);
// What the user is told of a picture with that many pixels past the palette ("41586 of 61440
// pixels use colors past the file's 16-color palette; they show as transparent."); empty for none.
std::string asePastPaletteMessage(const AseFile& file, uint64_t pixels);
// Only that layer's cels of that frame, at canvas size, whatever its visibility.
Image aseLayerImage(const AseFile& file, int frame, int layer);

}  // namespace nes
