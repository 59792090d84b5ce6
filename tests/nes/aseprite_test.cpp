// The Aseprite reader on files written byte by byte by tests/nes/aseprite_writer.h: rejections,
// palettes, layers, cels of every kind, composing, and hostile files that must stay cheap.
#include "nes/aseprite.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/cpu_time.h"
#include "tests/nes/aseprite_writer.h"

namespace {

using namespace asew;

// Packs red into the lowest byte and alpha into the highest, the order in which nes::Image holds
// its pixels, so results can be compared as whole numbers.
uint32_t rgba(int r, int g, int b, int a = 255) { return uint32_t(r) | g << 8 | b << 16 | uint32_t(a) << 24; }

bool parse(const std::vector<unsigned char>& bytes, nes::AseFile& out, std::string& error) {
    return nes::parseAseprite(bytes.data(), bytes.size(), out, error);
}

// The check is not fatal: after a failed parse the test goes on with whatever the file object
// holds, so callers assert the sizes they are about to index.
nes::AseFile parsed(const std::vector<unsigned char>& bytes) {
    nes::AseFile f;
    std::string error;
    EXPECT_TRUE(parse(bytes, f, error)) << error;
    return f;
}

// Rows follow one another without padding. There is no range check, so x and y must lie inside the
// picture.
uint32_t at(const nes::Image& img, int x, int y) { return img.pixels[size_t(y) * img.width + x]; }

// One frame with one layer and one 2x2 raw cel of the given colour.
Frame solidFrame(uint32_t colour, bool withLayer = true) {
    Frame f;
    // Layers belong to the whole file and are listed once, in its first frame. Later frames pass
    // false and still draw on layer 0; a second chunk would add another layer.
    if (withLayer) f.chunks.push_back(layer("Ink"));
    f.chunks.push_back(rawCel(0, 0, 0, 2, 2, rgbaBytes({colour, colour, colour, colour})));
    return f;
}

TEST(AsepriteReader, RefusesWhatCannotBeAnAsepriteFile) {
    // A valid file, cut below to 127 bytes: one short of the 128-byte header.
    std::vector<unsigned char> good = file({}, {solidFrame(rgba(1, 2, 3))});
    Header badMagic;
    badMagic.magic = 0x1234;
    Header depth24;
    depth24.depth = 24;
    Header wide, tooWide, noWidth, none, huge, bigForItsSize, manyFrames, smallFile, unfilled;
    // The side limit is tested on both sides of its edge, with a height of 1 so that the area
    // can't be what refuses the canvas.
    wide.width = 8192, wide.height = 1;
    tooWide.width = 8193, tooWide.height = 1;
    huge.width = huge.height = 16384;
    bigForItsSize.width = bigForItsSize.height = 8192;
    manyFrames.width = manyFrames.height = 8192;
    // An empty frame takes 16 bytes, so 65535 of them make a file of about a megabyte that still
    // holds no picture.
    manyFrames.frames = 65535;
    smallFile.width = smallFile.height = 4096;
    // 5000 x 5000 is 25,000,000 pixels, 8,222,784 more than 4096 x 4096. The single cel covers 4
    // of them, far too few to pay for the rest.
    unfilled.width = unfilled.height = 5000;
    noWidth.width = 0, noWidth.height = 10;
    Frame badFrame = solidFrame(rgba(1, 2, 3));
    std::vector<unsigned char> damaged = file({}, {badFrame});
    // The file header takes 128 bytes and the frame's own size 4 more, so this clears the low byte
    // of the first frame's magic number.
    damaged[128 + 4] = 0;  // frame magic
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"127 bytes", std::vector<unsigned char>(good.begin(), good.begin() + 127), "Not an Aseprite file (too short)."},
        {"wrong magic", file(badMagic, {solidFrame(0)}), "Not an Aseprite file."},
        {"depth 24", file(depth24, {solidFrame(0)}), "Unknown color depth 24."},
        {"8192 x 1", file(wide, {solidFrame(0)}), nullptr},
        {"8193 x 1", file(tooWide, {solidFrame(0)}), "The canvas is too large (8192 x 8192 at most)."},
        {"16384 x 16384", file(huge, {solidFrame(0)}), "The canvas is too large (8192 x 8192 at most)."},
        // 144 bytes cannot pay for a canvas of 256 MiB.
        {"8192 x 8192 in 144 bytes", file(bigForItsSize, {Frame()}), "The canvas is too large for a file of this size."},
        // A megabyte could hold the cels, but empty frames cover nothing of it.
        {"8192 x 8192 in a megabyte of empty frames", file(manyFrames, std::vector<Frame>(65535)),
         "The canvas is too large for the pictures in the file."},
        // Up to 4096 x 4096 the canvas needs no cel to fill it, whatever the file's size.
        {"4096 x 4096 in 190 bytes", file(smallFile, {solidFrame(0)}), nullptr},
        {"5000 x 5000 with one 2 x 2 cel", file(unfilled, {solidFrame(0)}),
         "The canvas is too large for the pictures in the file."},
        {"0 x 10", file(noWidth, {solidFrame(0)}), "Bad canvas size."},
        {"first frame damaged", damaged, "Damaged Aseprite file (frame 1)."},
        {"no frames", file(none, {}), "The file has no frames."},
    };
    // Exactly one header long, so the refusal of this file comes from its lack of frames and not
    // from the length check.
    EXPECT_EQ(file(none, {}).size(), 128u);
    for (const Case& c : cases) {
        nes::AseFile f;
        // A marker that no message equals: a successful parse has to leave the caller's error text
        // alone.
        std::string error = "untouched";
        bool ok = parse(c.bytes, f, error);
        EXPECT_EQ(ok, c.error == nullptr) << c.what;
        EXPECT_EQ(error, c.error ? c.error : "untouched") << c.what;
    }
    nes::AseFile f;
    std::string error;
    EXPECT_FALSE(nes::loadAseprite("/nonexistent/x.aseprite", f, error));
    EXPECT_EQ(error, "Could not read the file.");
    // The extension decides, in any letter case. A file named just "aseprite" has no extension and
    // is refused.
    EXPECT_TRUE(nes::isAsepritePath("a/Hero.ASEPRITE"));
    EXPECT_TRUE(nes::isAsepritePath("b.ase"));
    EXPECT_FALSE(nes::isAsepritePath("b.png"));
    EXPECT_FALSE(nes::isAsepritePath("aseprite"));
}

TEST(AsepriteReader, EarlyEndKeepsTheFramesRead) {
    Header h;
    // The header promises three frames while only two are written.
    h.frames = 3;
    nes::AseFile f = parsed(file(h, {solidFrame(rgba(9, 9, 9)), solidFrame(rgba(8, 8, 8), false)}));
    ASSERT_EQ(f.frames.size(), 2u);
    EXPECT_EQ(f.frames[1].cels.size(), 1u);
    EXPECT_EQ(f.warnings, std::vector<std::string>{"The file ends early: read 2 of 3 frames."});
}

// Every frame is composed at canvas size, so each one read costs a canvas of a fixed composing
// budget: a megabyte of empty frames pays for the canvases the budget allows, not one per frame,
// and a few bytes of frames at a large canvas are all read.
TEST(AsepriteReader, FramesAreChargedACanvasEachAgainstTheComposingBudget) {
    // The budget is 2^28 pixels. A 2048 x 2048 canvas takes 2^22, so 64 frames fit; 4096 x 4096
    // takes 2^24, so 16 fit. At 256 x 256 there is room for 4096 canvases and all 256 frames are
    // read.
    struct Case {
        int side, frames;
        size_t read;
    } cases[] = {{2048, 65535, 64}, {4096, 65535, 16}, {256, 256, 256}, {4096, 2, 2}};
    for (const Case& c : cases) {
        Header h;
        h.width = h.height = c.side;
        h.frames = c.frames;
        std::vector<unsigned char> bytes = file(h, std::vector<Frame>(size_t(c.frames)));
        nes::AseFile f = parsed(bytes);
        EXPECT_EQ(f.frames.size(), c.read) << c.side;
        // The warning is expected exactly when frames were dropped, and it must give both counts.
        if (c.read < size_t(c.frames))
            EXPECT_EQ(f.warnings, std::vector<std::string>{"The canvas is too large for this many frames: read " +
                                                           std::to_string(c.read) + " of " +
                                                           std::to_string(c.frames) + " frames."});
        else
            EXPECT_TRUE(f.warnings.empty()) << c.side;
    }
}

// Files that pack well, as real drawings do, are read whole: the memory of a picture comes from
// what its cel data gives once unpacked, not from the canvas weighed against the file's size.
TEST(AsepriteReader, CompressibleFilesAreReadWhole) {
    // The last case shows the rule past 4096 x 4096: 4100 x 4100 has 32,784 pixels more than that,
    // and a 256 x 256 cel brings 65,536, so the canvas is accepted.
    struct Case {
        const char* what;
        int canvas, cel, frames;
    } cases[] = {{"a 4096 x 4096 canvas with one 64 x 64 cel", 4096, 64, 1},
                 {"a 2896 x 2896 canvas with an opaque 2048 x 2048 cel", 2896, 2048, 1},
                 {"four frames of a 3800 x 3800 canvas", 3800, 1024, 4},
                 // Beyond 4096 x 4096 the cels must cover what the canvas has more.
                 {"a 4100 x 4100 canvas with a 256 x 256 cel", 4100, 256, 1}};
    for (const Case& c : cases) {
        // One repeated byte packs to a tiny fraction of its size, which makes the file very small
        // beside its pictures. Each frame's cel reuses this one stream.
        const std::vector<unsigned char> stream =
            zip(std::vector<unsigned char>(size_t(c.cel) * c.cel * 4, 0xC8), 1);  // opaque, colour C8C8C8
        std::vector<Frame> frames(size_t(c.frames));
        frames[0].chunks.push_back(layer("Art"));
        for (Frame& f : frames) f.chunks.push_back(zipCel(0, 0, 0, c.cel, c.cel, stream));
        Header h;
        h.width = h.height = c.canvas;
        nes::AseFile a = parsed(file(h, frames));
        EXPECT_TRUE(a.warnings.empty()) << c.what << ": " << (a.warnings.empty() ? "" : a.warnings[0]);
        ASSERT_EQ(a.frames.size(), size_t(c.frames)) << c.what;
        for (const nes::AseFrame& f : a.frames) {
            ASSERT_EQ(f.cels.size(), 1u) << c.what;
            EXPECT_EQ(f.cels[0].image->width, c.cel) << c.what;
            // Checking the last pixel shows that the stream was unpacked to its end. Alpha is 0xC8
            // as well, because the stream repeats a single byte for the four channels.
            EXPECT_EQ(f.cels[0].image->pixels.back(), rgba(0xC8, 0xC8, 0xC8, 0xC8)) << c.what;
        }
    }
}

TEST(AsepriteReader, PalettesOldAndNew) {
    Header h;
    h.depth = 8;
    // A new palette then an old one: the old one is ignored.
    Frame f1;
    // Both chunks start at entry 1, so they compete for it and entry 0 stays at its default,
    // opaque black.
    f1.chunks = {palette(4, 1, {rgba(10, 20, 30, 40)}), oldPalette(0x0004, 1, {rgba(1, 1, 1)})};
    nes::AseFile a = parsed(file(h, {f1}));
    ASSERT_EQ(a.palette.size(), 256u);  // the header's 0 colours mean 256
    EXPECT_EQ(a.palette[0], 0xFF000000u);
    EXPECT_EQ(a.palette[1], rgba(10, 20, 30, 40));
    // The other order applies both, the new one last.
    Frame f2;
    f2.chunks = {oldPalette(0x0004, 1, {rgba(1, 1, 1), rgba(2, 2, 2)}), palette(4, 1, {rgba(10, 20, 30, 40)})};
    nes::AseFile b = parsed(file(h, {f2}));
    EXPECT_EQ(b.palette[1], rgba(10, 20, 30, 40));
    // The new palette names only entry 1, so entry 2 keeps what the old chunk gave it.
    EXPECT_EQ(b.palette[2], rgba(2, 2, 2));
    // Six-bit channels scale to eight.
    Frame f3;
    // The three channels are 63, 32 and 0 out of 63. Each becomes v * 255 / 63 rounded down: 63
    // gives 255, and 32 gives 8160 / 63 = 129.
    f3.chunks = {oldPalette(0x0011, 0, {uint32_t(63 | 32 << 8 | 0 << 16)})};
    h.colours = 1;
    nes::AseFile c = parsed(file(h, {f3}));
    ASSERT_EQ(c.palette.size(), 1u);
    EXPECT_EQ(c.palette[0], rgba(255, 129, 0));
}

TEST(AsepriteReader, IndexedTransparencyAndBackgroundLayers) {
    Header h;
    h.depth = 8;
    h.transparent = 2;
    Frame f;
    // The flags 1 | 8 make Back visible and a background layer. It fills row 0 and Front fills row
    // 1, so index 2 is tested once on each kind of layer without one covering the other.
    f.chunks = {palette(4, 0, {rgba(0, 0, 0), rgba(10, 0, 0), rgba(20, 0, 0), rgba(30, 0, 0)}),
                layer("Back", 1 | 8), layer("Front"), rawCel(0, 0, 0, 2, 1, {2, 1}), rawCel(1, 0, 1, 2, 1, {2, 3})};
    nes::AseFile a = parsed(file(h, {f}));
    nes::Image img = nes::aseFlatten(a, 0, true);
    EXPECT_EQ(at(img, 0, 0), rgba(20, 0, 0));  // the background layer draws its transparent index
    EXPECT_EQ(at(img, 1, 0), rgba(10, 0, 0));
    // On an ordinary layer index 2 is the transparent one, and nothing lies below it in this row.
    EXPECT_EQ(at(img, 0, 1), 0u);
    EXPECT_EQ(at(img, 1, 1), rgba(30, 0, 0));
}

// Indexed pixels past the palette are drawn transparent, and the picture says how many of its
// places show one: each place once, whatever the layers, frames, links or tiles that put it there;
// the transparent index is no such pixel, except on a background layer.
TEST(AsepriteReader, PixelsPastThePaletteAreCountedOncePerPicturePixel) {
    // Four entries, so an index of 4 or more lies past the palette.
    const Chunk pal = palette(4, 0, {rgba(0, 0, 0), rgba(10, 0, 0), rgba(20, 0, 0), rgba(30, 0, 0)});
    // Tile 1 is {past, colour 1}; drawn twice, once flipped.
    const Chunk tiles = tileset(7, 2, 2, 1, {0, 0, 4, 1});
    struct Case {
        const char* what;
        std::vector<Frame> frames;
        int frame;
        bool visibleOnly;
        // Follows from what ends up on top at each place. With {5, 5} below and {1, 9} above,
        // colour 1 hides the first 5 while 9, the transparent index, leaves the second showing:
        // the count is 1.
        uint64_t count;
    } cases[] = {
        {"none", {{100, {pal, layer("Back"), rawCel(0, 0, 0, 2, 1, {0, 1}), rawCel(0, 0, 1, 2, 1, {2, 3})}}}, 0, true, 0},
        {"one", {{100, {pal, layer("Back"), rawCel(0, 0, 0, 2, 1, {0, 1}), rawCel(0, 0, 1, 2, 1, {4, 3})}}}, 0, true, 1},
        {"the same place on two layers counts once",
         {{100, {pal, layer("Back"), layer("Front"), rawCel(0, 0, 0, 2, 1, {5, 1}), rawCel(1, 0, 0, 2, 1, {200, 9})}}},
         0, true, 1},
        {"an opaque pixel above covers one, a transparent one does not",
         {{100, {pal, layer("Back"), layer("Front"), rawCel(0, 0, 0, 2, 1, {5, 5}), rawCel(1, 0, 0, 2, 1, {1, 9})}}},
         0, true, 1},
        {"one above an opaque pixel still counts",
         {{100, {pal, layer("Back"), layer("Front"), rawCel(0, 0, 0, 2, 1, {1, 1}), rawCel(1, 0, 0, 2, 1, {5, 2})}}},
         0, true, 1},
        {"the transparent index counts only on a background layer",
         {{100, {pal, layer("Back", 1 | 8), layer("Front"), rawCel(0, 0, 0, 2, 1, {9, 1}), rawCel(1, 0, 1, 2, 1, {9, 9})}}},
         0, true, 1},
        {"a hidden layer's are not in the visible picture",
         {{100, {pal, layer("Hidden", 0), rawCel(0, 0, 0, 2, 1, {7, 7})}}}, 0, true, 0},
        {"a hidden layer's are in the whole picture", {{100, {pal, layer("Hidden", 0), rawCel(0, 0, 0, 2, 1, {7, 7})}}},
         0, false, 2},
        {"a cel at opacity 0 draws none", {{100, {pal, layer("Ghost"), rawCel(0, 0, 0, 2, 1, {7, 7}, 0)}}}, 0, true, 0},
        {"only the part on the canvas", {{100, {pal, layer("Edge"), rawCel(0, 3, 1, 2, 1, {7, 7})}}}, 0, true, 1},
        {"a tile drawn twice counts twice",
         {{100, {pal, layer("Map", 1, 2, 0, 0, 255, 7), tiles, tilemapCel(0, 0, 0, 2, 1, {1, 1 | 0x20000000})}}}, 0, true,
         2},
        {"the frame asked for, a link's among them",
         {{100, {pal, layer("Back"), rawCel(0, 0, 0, 2, 1, {5, 5})}}, {100, {linkCel(0, 0)}}, {100, {}}}, 1, true, 2},
        {"a frame without them", {{100, {pal, layer("Back"), rawCel(0, 0, 0, 2, 1, {5, 5})}}, {100, {}}}, 1, true, 0},
    };
    for (const Case& c : cases) {
        Header h;
        h.width = 4;
        h.height = 2;
        h.depth = 8;
        h.colours = 4;
        h.transparent = 9;  // itself past the palette
        nes::AseFile a = parsed(file(h, c.frames));
        EXPECT_TRUE(a.warnings.empty()) << c.what;
        // Starts at a value no case expects, so a count of 0 has to be written by aseFlatten and
        // can't be left over.
        uint64_t count = 99;
        const nes::Image img = nes::aseFlatten(a, c.frame, c.visibleOnly, &count);
        EXPECT_EQ(count, c.count) << c.what;
        // Asking for the count must not change the picture.
        EXPECT_EQ(img.pixels, nes::aseFlatten(a, c.frame, c.visibleOnly).pixels) << c.what;
    }
    // Drawn transparent: what lies below shows.
    Header h;
    h.width = 2;
    h.height = 1;
    h.depth = 8;
    h.colours = 4;
    // Indices 6 and 8 on Front lie past the palette, so index 2 of the layer below shows in both
    // places.
    Frame f{100, {pal, layer("Back"), layer("Front"), rawCel(0, 0, 0, 2, 1, {2, 2}), rawCel(1, 0, 0, 2, 1, {6, 8})}};
    const nes::AseFile a = parsed(file(h, {f}));
    EXPECT_EQ(nes::aseFlatten(a, 0, true).pixels, (std::vector<uint32_t>{rgba(20, 0, 0), rgba(20, 0, 0)}));
}

TEST(AsepriteReader, PixelsPastThePaletteAreSaidOfThePicture) {
    // 41586 of a 256 x 240 picture past a 16-colour palette.
    Header h;
    h.width = 256;
    h.height = 240;
    h.depth = 8;
    h.colours = 16;
    std::vector<unsigned char> px(256 * 240, 1);
    // Spreads the 41586 pixels over the 61440. The step is about 1.48, more than one, so no place
    // is hit twice, and the last falls on 61438, inside the picture. The values run from 16 to
    // 255, past the 16 entries in each case.
    for (size_t i = 0; i < 41586; ++i) px[i * 61440 / 41586] = uint8_t(16 + i % 240);
    std::vector<uint32_t> colours(16, rgba(1, 2, 3));
    Frame f{100, {palette(16, 0, colours), layer("Art"), zipCel(0, 0, 0, 256, 240, zip(px))}};
    nes::AseFile a = parsed(file(h, {f}));
    uint64_t count = 0;
    nes::aseFlatten(a, 0, true, &count);
    EXPECT_EQ(count, 41586u);
    // The total in the message is the canvas, 256 * 240 = 61440, not the number of pixels drawn.
    // One pixel needs its own grammar, and zero gives no message at all.
    EXPECT_EQ(nes::asePastPaletteMessage(a, count),
              "41586 of 61440 pixels use colors past the file's 16-color palette; they show as transparent.");
    EXPECT_EQ(nes::asePastPaletteMessage(a, 1),
              "1 of 61440 pixels uses a color past the file's 16-color palette; it shows as transparent.");
    EXPECT_EQ(nes::asePastPaletteMessage(a, 0), "");
}

TEST(AsepriteReader, LayersTreeAndBlendWarning) {
    Frame f;
    f.chunks = {layer("Group", 0, 1, 0),  // a hidden group
                layer("Inside", 1, 0, 1, 3), layer("Top", 1, 0, 0, 5),
                rawCel(1, 0, 0, 1, 1, rgbaBytes({rgba(1, 0, 0)})), rawCel(2, 1, 0, 1, 1, rgbaBytes({rgba(2, 0, 0)}))};
    nes::AseFile a = parsed(file({}, {f}));
    ASSERT_EQ(a.layers.size(), 3u);
    EXPECT_EQ(a.layers[1].parent, 0);
    EXPECT_EQ(a.layers[2].parent, -1);
    // Inside is given blend 3 and Top blend 5, yet a single warning is expected, naming the first
    // of them.
    EXPECT_EQ(a.warnings, std::vector<std::string>{"Layer \"Inside\" uses a blend mode; it is drawn as Normal."});
    // Inside is switched on itself; it is hidden because its parent group is.
    EXPECT_FALSE(a.layerShown(1));
    EXPECT_TRUE(a.layerShown(2));
    nes::Image shown = nes::aseFlatten(a, 0, true);
    EXPECT_EQ(at(shown, 0, 0), 0u);
    EXPECT_EQ(at(shown, 1, 0), rgba(2, 0, 0));
    // With visibleOnly false the hidden group no longer matters, and a layer asked for by number
    // is drawn whether it shows or not.
    EXPECT_EQ(at(nes::aseFlatten(a, 0, false), 0, 0), rgba(1, 0, 0));
    EXPECT_EQ(at(nes::aseLayerImage(a, 0, 1), 0, 0), rgba(1, 0, 0));
}

TEST(AsepriteReader, LinkedCels) {
    Frame f0;
    f0.chunks = {layer("A"), rawCel(0, 3, 4, 1, 1, rgbaBytes({rgba(7, 7, 7)}), 200)};
    Frame f1;
    // The first link brings its own opacity of 100 and z-index of 2. The second, to frame 1 from
    // within frame 1, has nothing to resolve to and is dropped, which leaves one cel.
    f1.chunks = {linkCel(0, 0, 100, 2), linkCel(0, 1)};  // the second links to its own frame
    nes::AseFile a = parsed(file({}, {f0, f1}));
    ASSERT_EQ(a.frames[1].cels.size(), 1u);
    const nes::AseCel& c = a.frames[1].cels[0];
    // The position comes from the cel linked to (3, 4), while opacity and z-index come from the
    // link: 100, not the 200 of the original.
    EXPECT_EQ(c.x, 3);
    EXPECT_EQ(c.y, 4);
    EXPECT_EQ(c.opacity, 100);
    EXPECT_EQ(c.zIndex, 2);
    EXPECT_EQ(c.image.get(), a.frames[0].cels[0].image.get());  // shared, not copied
}

TEST(AsepriteReader, ZIndexOrdersDrawing) {
    Frame f;
    // Cels are drawn in rising order of layer number plus z-index, and on a tie the lower z-index
    // goes first. So L0 with z 2 gets key 2, lands above L1 at x = 0, and beats L2 on the tie at x
    // = 1.
    f.chunks = {layer("L0"), layer("L1"), layer("L2"),
                rawCel(0, 0, 0, 1, 1, rgbaBytes({rgba(1, 0, 0)}), 255, 2),   // key 2
                rawCel(1, 0, 0, 1, 1, rgbaBytes({rgba(2, 0, 0)}), 255, 0),   // key 1
                rawCel(2, 1, 0, 1, 1, rgbaBytes({rgba(3, 0, 0)}), 255, 0),   // key 2, z 0: before z 2
                rawCel(0, 1, 0, 1, 1, rgbaBytes({rgba(4, 0, 0)}), 255, 2)};  // key 2, z 2
    nes::AseFile a = parsed(file({}, {f}));
    nes::Image img = nes::aseFlatten(a, 0, true);
    EXPECT_EQ(at(img, 0, 0), rgba(1, 0, 0));
    EXPECT_EQ(at(img, 1, 0), rgba(4, 0, 0));
}

TEST(AsepriteReader, TagsAreClampedToTheFrames) {
    Frame f0 = solidFrame(0);
    // The file has frames 0 to 3. The tag running from 5 to 2 starts past the end and is held to
    // 3; its end is then raised to 3 too, so a tag never ends before it starts.
    f0.chunks.push_back(tags({{5, 2, 0, "late"}, {1, 2, 2, "run"}}));
    nes::AseFile a = parsed(file({}, {f0, solidFrame(0, false), solidFrame(0, false), solidFrame(0, false)}));
    ASSERT_EQ(a.tags.size(), 2u);
    EXPECT_EQ(a.tags[0].from, 3);
    EXPECT_EQ(a.tags[0].to, 3);
    EXPECT_EQ(a.tags[1].name, "run");
    EXPECT_EQ(a.tags[1].direction, 2);
}

TEST(AsepriteReader, DrawingWithAlphaAndOpacity) {
    // Each column: what the back layer holds there, then what a half-transparent pixel drawn over it
    // gives: (s * f + d * da * h / 255) / A, the products taken before dividing.
    const uint32_t s = rgba(200, 100, 0, 128), faint = rgba(255, 255, 255, 1);
    const struct Column {
        const char* name;
        uint32_t back, front, result;
    } columns[] = {
        {"onto transparent: colour kept", 0, s, s},
        {"onto opaque", rgba(0, 50, 255), s, rgba(200 * 128 / 255, (100 * 128 + 50 * 127) / 255, 255 * 127 / 255, 255)},
        // A = 128 + 100 * 127 / 255 = 177; blue (255 * 100 * 127 / 255) / 177 = 71, not 70.
        {"onto semi-transparent", rgba(0, 50, 255, 100), s,
         rgba(200 * 128 / 177, (100 * 128 + 50 * 100 * 127 / 255) / 177, 255 * 100 * 127 / 255 / 177, 177)},
        // A = 1 + 254 / 255 = 1: the sum 255 + 254 is held to 255.
        {"faint onto faint", faint, faint, faint},
    };
    std::vector<uint32_t> back, front;
    for (const Column& c : columns) back.push_back(c.back), front.push_back(c.front);
    const int n = int(std::size(columns));
    Frame f;
    // Ghost repeats the front pixels at cel opacity 0, so the results hold only if it draws
    // nothing.
    f.chunks = {layer("Back"), layer("Front"), layer("Ghost"), rawCel(0, 0, 0, n, 1, rgbaBytes(back)),
                rawCel(1, 0, 0, n, 1, rgbaBytes(front)), rawCel(2, 0, 0, n, 1, rgbaBytes(front), 0)};
    nes::AseFile a = parsed(file({}, {f}));
    nes::Image img = nes::aseFlatten(a, 0, true);
    for (int x = 0; x < n; ++x) EXPECT_EQ(at(img, x, 0), columns[x].result) << columns[x].name;
}

TEST(AsepriteReader, CompressedAndTilemapCels) {
    Header h;
    h.depth = 16;  // grey and alpha
    // Two bytes a pixel, grey then alpha. Tile 1 reads 10 11 over 12 13 and tile 2 reads 20 21
    // over 22 23, so each output pixel tells which tile and corner it came from.
    std::vector<unsigned char> tilePx;
    for (int t = 0; t < 3; ++t)  // three 2x2 tiles, grey 10*t + pixel number
        for (int p = 0; p < 4; ++p) tilePx.insert(tilePx.end(), {uint8_t(10 * t + p), 255});
    Frame f;
    // The tilemap layer names tileset 7, and the map's 3 x 1 cells of 2 x 2 pixels become one 6 x
    // 2 picture. The bit 0x20000000 in the second cell mirrors tile 2, so its top row comes out as
    // 21 20.
    f.chunks = {layer("Grey"), layer("Map", 1, 2, 0, 0, 255, 7), tileset(7, 3, 2, 2, tilePx),
                zipCel(0, 0, 0, 2, 1, zip({5, 255, 6, 128})),
                tilemapCel(1, 0, 2, 3, 1, {1, 2 | 0x20000000, 0}),
                zipCel(0, 0, 0, 2, 1, {1, 2, 3})};  // not a zlib stream
    nes::AseFile a = parsed(file(h, {f}));
    // The broken third cel is dropped with a warning, and the two around it are kept.
    ASSERT_EQ(a.frames[0].cels.size(), 2u);
    const nes::Image& grey = *a.frames[0].cels[0].image;
    EXPECT_EQ(grey.pixels, (std::vector<uint32_t>{rgba(5, 5, 5), rgba(6, 6, 6, 128)}));
    const nes::Image& map = *a.frames[0].cels[1].image;
    ASSERT_EQ(map.width, 6);
    ASSERT_EQ(map.height, 2);
    auto g = [](int v) { return rgba(v, v, v); };
    // Tile 1 as it is, tile 2 flipped left to right, id 0 empty.
    EXPECT_EQ(map.pixels, (std::vector<uint32_t>{g(10), g(11), g(21), g(20), 0, 0, g(12), g(13), g(23), g(22), 0, 0}));
    EXPECT_EQ(a.warnings, std::vector<std::string>{"A cel in frame 1 could not be decompressed."});
}

TEST(AsepriteReader, ExternalTilesetLeavesItsLayerEmpty) {
    Frame f;
    // Two chunks for tilesets stored elsewhere, but one warning: the message is not repeated for
    // each.
    f.chunks = {layer("Map", 1, 2, 0, 0, 255, 1), tileset(1, 4, 8, 8, {}, false), tileset(1, 4, 8, 8, {}, false),
                tilemapCel(0, 0, 0, 1, 1, {1})};
    nes::AseFile a = parsed(file({}, {f}));
    EXPECT_TRUE(a.frames[0].cels.empty());
    EXPECT_EQ(a.warnings, std::vector<std::string>{"A tileset lives in another file; its tilemap layer is left empty."});
}

// Each hostile file is small, reads fast, drops the part over a cap with a warning and keeps
// reading: the good cel after it is still there.
struct Hostile {
    const char* what;
    std::vector<Chunk> chunks;
    // nullptr means that the file must be read without a warning.
    const char* warning;
};

std::vector<Hostile> hostileFiles() {
    // 64 MiB of zeros, packed to a small stream. The cel that carries it claims only 4 x 4 pixels.
    std::vector<unsigned char> bomb = zip(std::vector<unsigned char>(64u << 20, 0), 9);
    std::vector<Hostile> list;
    list.push_back({"a 40-byte cel claiming 65535 x 65535",
                    {layer("A"), rawCel(0, 0, 0, 65535, 65535, std::vector<unsigned char>(40, 1))},
                    "A cel in frame 1 is larger than 16384 pixels a side; it was left out."});
    list.push_back({"a compressed cel claiming 65535 x 65535",
                    {layer("A"), zipCel(0, 0, 0, 65535, 65535, zip(std::vector<unsigned char>(40, 1)))},
                    "A cel in frame 1 is larger than 16384 pixels a side; it was left out."});
    // Each side is exactly at the 16384 limit, so the size check lets it pass. The area, 2^28
    // pixels, is what has to stop it, before the few bytes of data are unpacked.
    list.push_back({"a cel over the file's pixel budget",
                    {layer("A"), zipCel(0, 0, 0, 16384, 16384, {0x78, 0x9C, 1, 2})},
                    "A cel in frame 1 was left out: the file's pictures are too large to read."});
    list.push_back({"a zlib bomb in a 4 x 4 cel", {layer("A"), zipCel(0, 0, 0, 4, 4, bomb)}, nullptr});
    list.push_back({"a tilemap whose width times its tile width overflows int",
                    {layer("Map", 1, 2, 0, 0, 255, 3), tileset(3, 1, 16384, 1, std::vector<unsigned char>(65536, 9)),
                     tilemapCel(0, 0, 0, 65535, 1, {1})},
                    "A cel in frame 1 is larger than 16384 pixels a side; it was left out."});
    // Built as a small valid tileset and then patched, since the sizes wanted here could not be
    // backed by real pixels. Bytes 8 to 11 hold the tile count, and 13 and 15 are the high bytes
    // of the 16-bit width and height.
    Chunk hugeSet = tileset(5, 1, 8, 8, {1, 2, 3});
    hugeSet.data[8] = hugeSet.data[9] = hugeSet.data[10] = hugeSet.data[11] = 0xFF;  // count 2^32 - 1
    hugeSet.data[13] = hugeSet.data[15] = 1;  // tiles of 256 x 256: the product needs 48 bits
    list.push_back({"a tileset whose count x width x height overflows",
                    {layer("Map", 1, 2, 0, 0, 255, 5), hugeSet, tilemapCel(0, 0, 0, 1, 1, {1})},
                    "A tileset is too large to read; its tilemap layer is left empty."});
    return list;
}

TEST(AsepriteReader, HostileFilesStayBounded) {
    for (const Hostile& h : hostileFiles()) {
        Frame f;
        f.chunks = h.chunks;
        f.chunks.push_back(layer("Good"));
        // Counts the layer chunks (type 0x2004) already in the file. "Good" is added after them,
        // so that count is its layer number.
        int good = 0;
        for (const Chunk& c : h.chunks) good += c.type == 0x2004;
        f.chunks.push_back(rawCel(good, 0, 0, 1, 1, rgbaBytes({rgba(1, 2, 3)})));
        // CPU time instead of wall time, so a busy machine doesn't fail the limit.
        const double start = processCpuSeconds();
        nes::AseFile a = parsed(file({}, {f}));
        const double seconds = processCpuSeconds() - start;
        EXPECT_LT(seconds, 2.0) << h.what;
        // Fatal, because the next line takes the last cel.
        ASSERT_FALSE(a.frames[0].cels.empty()) << h.what;
        EXPECT_EQ(at(*a.frames[0].cels.back().image, 0, 0), rgba(1, 2, 3)) << h.what;
        if (h.warning) {
            EXPECT_EQ(a.warnings, std::vector<std::string>{h.warning}) << h.what;
            // The one cel left is the good one: the refused picture leaves no empty cel behind.
            EXPECT_EQ(a.frames[0].cels.size(), 1u) << h.what;
        } else {
            // The bomb stops at the 4 x 4 x 4 bytes its cel claims.
            EXPECT_TRUE(a.warnings.empty()) << h.what;
            ASSERT_EQ(a.frames[0].cels.size(), 2u) << h.what;
            EXPECT_EQ(a.frames[0].cels[0].image->pixels.size(), 16u);
        }
    }
}

TEST(AsepriteReader, LongChainOfLinkedCelsSharesOnePicture) {
    std::vector<Frame> frames(3000);
    frames[0].chunks = {layer("A"), rawCel(0, 0, 0, 64, 64, std::vector<unsigned char>(64 * 64 * 4, 200))};
    // Each frame links to the one before it, not to frame 0, so the reader must resolve a chain of
    // 2999 links without copying 16 KiB a step.
    for (size_t i = 1; i < frames.size(); ++i) frames[i].chunks = {linkCel(0, int(i - 1))};
    const double start = processCpuSeconds();
    nes::AseFile a = parsed(file({}, frames));
    EXPECT_LT(processCpuSeconds() - start, 2.0);
    ASSERT_EQ(a.frames.back().cels.size(), 1u);
    // One owner for each of the 3000 frames: the picture is shared, and nothing left over from
    // reading still holds it.
    EXPECT_EQ(a.frames.back().cels[0].image.use_count(), 3000);
}

// A frame of many links to one big picture would draw it again for each: every cel kept pays its
// area on the canvas from the composing budget, and those beyond it are left out.
TEST(AsepriteReader, LinksToABigPictureKeepToTheComposingBudget) {
    Header h;
    h.width = h.height = 1024;
    std::vector<Frame> frames(2);
    frames[0].chunks = {layer("A"), zipCel(0, 0, 0, 1024, 1024, zip(std::vector<unsigned char>(1024 * 1024 * 4, 0), 9))};
    for (int i = 0; i < 300; ++i) frames[1].chunks.push_back(linkCel(0, 0));
    // The budget of 2^28 pixels is 256 canvases of 1024 x 1024. Two go to the frames and one to
    // the first cel, which leaves 253 of the 300 links; the other 47 are dropped under a single
    // warning.
    nes::AseFile a = parsed(file(h, frames));
    // 2^28 pixels, less two canvases and the first cel, leave 253 canvases' worth.
    EXPECT_EQ(a.frames[1].cels.size(), 253u);
    EXPECT_EQ(a.warnings,
              std::vector<std::string>{"Cels from frame 2 on were left out: the frames are too large to compose."});
}

// With PIXAROON_ASE_SEEDS set to a folder, the fixtures above are written there as the fuzz
// target's starting corpus.
TEST(AsepriteReader, WritesFuzzSeeds) {
    const char* dir = std::getenv("PIXAROON_ASE_SEEDS");
    // A normal run has no such folder and reports the test as skipped, not as passed.
    if (!dir) GTEST_SKIP() << "PIXAROON_ASE_SEEDS not set";
    int n = 0;
    // Numbers the files in the order they are saved, so adding a seed in the middle renames the
    // later ones.
    auto save = [&](const std::vector<unsigned char>& bytes) {
        std::ofstream(std::filesystem::path(dir) / ("seed" + std::to_string(n++) + ".aseprite"), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    };
    Header h8;
    h8.depth = 8;
    h8.colours = 4;  // tiles and cels with pixels past it
    Frame f;
    // Puts many chunk kinds into one file, old and new palettes, a group, a background layer, a
    // tilemap and tags, so that the fuzzer starts with each of these paths already reached.
    f.chunks = {palette(4, 0, {rgba(0, 0, 0), rgba(10, 0, 0)}), oldPalette(0x0011, 2, {rgba(63, 32, 1)}),
                layer("G", 1, 1), layer("A", 9, 0, 1, 2), layer("Map", 1, 2, 0, 0, 255, 7),
                tileset(7, 2, 2, 2, {1, 1, 1, 1, 1, 7, 1, 1}), rawCel(1, 1, 1, 2, 1, {0, 5}),
                zipCel(1, 0, 0, 2, 2, zip({1, 0, 1, 0})), tilemapCel(2, 0, 0, 2, 1, {1, 0x20000001}),
                tags({{0, 1, 2, "run"}})};
    Frame f2;
    f2.chunks = {linkCel(1, 0, 128, -1)};
    save(file(h8, {f, f2}));
    save(file({}, {solidFrame(rgba(1, 2, 3, 128)), solidFrame(rgba(3, 2, 1), false)}));
    for (const Hostile& hf : hostileFiles()) {
        // The match is on the wording of `what`, so rewording that entry would put the file into
        // the corpus.
        if (std::string(hf.what).find("bomb") != std::string::npos) continue;  // too big for a seed
        Frame x;
        x.chunks = hf.chunks;
        save(file({}, {x}));
    }
}

}  // namespace

// ---- Aseprite to sprites

#include "nes/aseprite_sprites.h"

namespace {

using namespace asew;

// Gives each layer one red pixel at x = layer % width, so up to `width` layers don't cover each
// other. `count` has to be at least 1, as the layers are put into the first frame.
nes::AseFile frames(int count, int width = 8, int height = 8, int layers = 1) {
    std::vector<Frame> list(static_cast<size_t>(count));
    for (int l = 0; l < layers; ++l) list[0].chunks.push_back(layer("L" + std::to_string(l)));
    for (Frame& f : list)
        for (int l = 0; l < layers; ++l) f.chunks.push_back(rawCel(l, l % width, 0, 1, 1, rgbaBytes({rgba(255, 0, 0)})));
    Header h;
    h.width = width, h.height = height;
    return parsed(file(h, list));
}

TEST(AsepriteSprites, TicksAndTagDirections) {
    // A tick is a sixtieth of a second, rounded to the nearest and never less than 1: 24 ms is
    // 1.44 and gives 1, 25 ms is 1.5 and gives 2, and 0 ms still gives 1.
    for (auto [ms, ticks] : std::vector<std::pair<int, int>>{{16, 1}, {24, 1}, {25, 2}, {100, 6}, {125, 8}, {1000, 60}, {0, 1}})
        EXPECT_EQ(nes::aseMsToTicks(ms), ticks) << ms;
    nes::AseFile f = frames(6);
    // The last number is the direction: 0 forward, 1 backward, 2 there and back, 3 the same
    // starting from the end. The turning frames are not repeated, so 2 to 5 with direction 2 ends
    // in 4, 3 before looping, and a tag of two frames is simply 0, 1.
    f.tags = {{"f", 2, 5, 0}, {"r", 2, 5, 1}, {"p", 2, 5, 2}, {"q", 2, 5, 3}, {"p2", 0, 1, 2}, {"p3", 0, 2, 2}, {"one", 4, 4, 3}};
    std::vector<std::vector<int>> want = {{2, 3, 4, 5}, {5, 4, 3, 2}, {2, 3, 4, 5, 4, 3}, {5, 4, 3, 2, 3, 4},
                                          {0, 1},       {0, 1, 2, 1}, {4}};
    for (size_t t = 0; t < want.size(); ++t) EXPECT_EQ(nes::aseTagFrames(f, int(t)), want[t]) << t;
    // A tag number that doesn't exist selects every frame.
    EXPECT_EQ(nes::aseTagFrames(f, 99), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(AsepriteSprites, GroupsLayersAndTheFrameCap) {
    nes::AseSpriteOptions o;
    nes::AseSpritePlan plan;
    std::vector<std::string> messages;
    std::string error;
    nes::AseFile nine = frames(1, 16, 8, 9);
    ASSERT_TRUE(nes::asePlanSprites(nine, o, plan, messages, error)) << error;
    // A layer number of -1 stands for the whole picture flattened. Nine layers are one over the
    // limit; the eight below are kept apart.
    EXPECT_EQ(plan.layers, std::vector<int>{-1});
    EXPECT_EQ(messages, std::vector<std::string>{
                            "The file has 9 visible layers (Pixaroon sprites have up to 8), so they were flattened into one."});
    EXPECT_EQ(nes::aseBuildSprites(nine, o, plan, {0}, {})[0].layers[0].name, "Flattened");
    // Cleared so that what is checked next comes from the next call alone.
    messages.clear();
    ASSERT_TRUE(nes::asePlanSprites(frames(1, 16, 8, 8), o, plan, messages, error));
    EXPECT_EQ(plan.layers.size(), 8u);
    EXPECT_TRUE(messages.empty());

    nes::AseFile many = frames(300);
    ASSERT_TRUE(nes::asePlanSprites(many, o, plan, messages, error));
    EXPECT_EQ(plan.groups[0].frames.size(), 256u);
    EXPECT_EQ(messages, std::vector<std::string>{"Only the first 256 frames were kept."});

    // One sprite per tag on a file without tags: one sprite named after the base name alone.
    messages.clear();
    // Frame mode 1 asks for one sprite per tag. Without tags the file is treated as a single
    // group, with no tag name added to the sprite's.
    o.frameMode = 1;
    o.name = "Hero";
    ASSERT_TRUE(nes::asePlanSprites(frames(3), o, plan, messages, error));
    std::vector<nes::Sprite> s = nes::aseBuildSprites(frames(3), o, plan, {0}, {});
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].name, "Hero");
    EXPECT_EQ(s[0].frames.size(), 3u);

    nes::AseFile hidden = frames(1);
    // Hides the layer in the parsed data, so no special file has to be built.
    hidden.layers[0].flags = 0;
    o.frameMode = 0;
    EXPECT_FALSE(nes::asePlanSprites(hidden, o, plan, messages, error));
    EXPECT_EQ(error, "The file has no visible layers.");
}

TEST(AsepriteSprites, AreaTrimAndOrigin) {
    nes::AseSpriteOptions o;
    nes::AseSpritePlan plan;
    std::vector<std::string> messages;
    std::string error;
    auto artFile = [](int w, int h, int x, int y, int aw, int ah) {
        Frame f;
        f.chunks = {layer("Art"), rawCel(0, x, y, aw, ah, rgbaBytes(std::vector<uint32_t>(size_t(aw) * ah, rgba(9, 9, 9))))};
        Header hd;
        hd.width = w, hd.height = h;
        return parsed(file(hd, {f}));
    };
    nes::AseFile big = artFile(200, 150, 30, 40, 64, 48);
    // Without trim the whole canvas counts, and 200 x 150 is over the limit although the art is
    // only 64 x 48. With trim below, the same file fits.
    o.trim = 0;
    EXPECT_FALSE(nes::asePlanSprites(big, o, plan, messages, error));
    EXPECT_EQ(error, "The art is 200\u00D7150 pixels; Pixaroon sprites can be at most 128\u00D7128. Use the Import window "
                     "to cut a part, or crop the canvas in Aseprite.");
    o.trim = 1;
    ASSERT_TRUE(nes::asePlanSprites(big, o, plan, messages, error)) << error;
    EXPECT_EQ(plan.width, 64);
    EXPECT_EQ(plan.height, 48);
    // The picture is already cut: its first pixel is the art's corner, which was at (30, 40) on
    // the canvas.
    EXPECT_EQ(plan.pictures.at({0, 0}).pixels[0], rgba(9, 9, 9));

    nes::AseFile small = artFile(32, 32, 10, 20, 10, 12);
    ASSERT_TRUE(nes::asePlanSprites(small, o, plan, messages, error));
    EXPECT_EQ(std::vector<int>({plan.x, plan.y, plan.width, plan.height}), std::vector<int>({10, 20, 10, 12}));
    nes::Sprite s = nes::aseBuildSprites(small, o, plan, {2}, {})[0];
    // The origin stays at the middle of the canvas's bottom edge, moved into the trimmed picture:
    // 32 / 2 - 10 = 6 and 32 - 20 = 12. The middle of the trimmed width would have been 5.
    EXPECT_EQ(s.originX, 6);
    EXPECT_EQ(s.originY, 12);
    EXPECT_EQ(s.layers[0].palette, 2);
    EXPECT_EQ(s.layers[0].name, "Art");

    nes::AseFile empty = artFile(32, 32, 0, 0, 1, 1);
    empty.frames[0].cels.clear();
    EXPECT_FALSE(nes::asePlanSprites(empty, o, plan, messages, error));
    EXPECT_EQ(error, "The frames are empty (every pixel is transparent).");

    // Art spread over a large canvas is refused with its full size and nothing held.
    nes::AseFile spread = artFile(1000, 1000, 0, 0, 1, 1);
    // Two single pixels at (0, 0) and (899, 9) span 900 x 10. Trimming can't bring that under 128,
    // and the message gives the trimmed size.
    spread.frames[0].cels.push_back(spread.frames[0].cels[0]);
    spread.frames[0].cels.back().x = 899;
    spread.frames[0].cels.back().y = 9;
    EXPECT_FALSE(nes::asePlanSprites(spread, o, plan, messages, error));
    // rfind with position 0 looks only at the start of the text, so this is a test for a prefix.
    EXPECT_EQ(error.rfind("The art is 900\u00D710 pixels;", 0), 0u) << error;
    EXPECT_TRUE(plan.pictures.empty());
}

// A request that will be refused is refused before the canvas is composed: a 2000 x 2000
// canvas without trim costs nothing.
TEST(AsepriteSprites, HugeCanvasIsRefusedBeforeComposing) {
    Header h;
    h.width = h.height = 2000;
    std::vector<Frame> list(4);
    list[0].chunks = {layer("A")};
    for (Frame& f : list) f.chunks.push_back(rawCel(0, 0, 0, 1, 1, rgbaBytes({rgba(1, 1, 1)})));
    nes::AseFile f = parsed(file(h, list));
    nes::AseSpriteOptions o;
    o.trim = 0;
    nes::AseSpritePlan plan;
    std::vector<std::string> messages;
    std::string error;
    const double start = processCpuSeconds();
    EXPECT_FALSE(nes::asePlanSprites(f, o, plan, messages, error));
    EXPECT_LT(processCpuSeconds() - start, 0.5);
    EXPECT_EQ(error.rfind("The art is 2000\u00D72000 pixels;", 0), 0u) << error;
}

TEST(AsepriteSprites, DurationsAndBeat) {
    // The beat is the greatest common divisor of the durations in ticks. 100, 200 and 300 ms are
    // 6, 12 and 18 ticks and give 6; 100 and 150 ms are 6 and 9 and give 3.
    for (auto [ms, beat] : std::vector<std::pair<std::vector<int>, int>>{{{100, 200, 300}, 6}, {{100, 150}, 3}}) {
        nes::AseFile f = frames(int(ms.size()));
        for (size_t i = 0; i < ms.size(); ++i) f.frames[i].duration = ms[i];
        nes::AseSpriteOptions o;
        nes::AseSpritePlan plan;
        std::vector<std::string> messages;
        std::string error;
        ASSERT_TRUE(nes::asePlanSprites(f, o, plan, messages, error));
        nes::Sprite s = nes::aseBuildSprites(f, o, plan, {0}, {})[0];
        EXPECT_EQ(s.beat, beat);
        // A frame's duration is stored in ticks, not in beats: 100 ms is 6 in both cases.
        EXPECT_EQ(s.frames[0].duration, 6);
    }
}

}  // namespace

// ---- Palettes and reduction

#include "nes/colormatch.h"
#include "nes/palette.h"

namespace {

using namespace asew;

// The exact colour of an NES palette index, three bytes an entry. Art painted with it has a
// perfect match, so the tests know the result to expect.
uint32_t master(int index) {
    const uint8_t* m = nes::masterPalette() + index * 3;
    return rgba(m[0], m[1], m[2]);
}

// One frame, one layer per colour list; layer k's pixels run along row k.
nes::AseFile coloredLayers(const std::vector<std::vector<uint32_t>>& layers) {
    Frame f;
    for (size_t k = 0; k < layers.size(); ++k) f.chunks.push_back(layer("L" + std::to_string(k)));
    for (size_t k = 0; k < layers.size(); ++k)
        f.chunks.push_back(rawCel(int(k), 0, int(k), int(layers[k].size()), 1, rgbaBytes(layers[k])));
    return parsed(file({}, {f}));
}

TEST(AsepriteSprites, BestMatchTakesThePaletteThatFitsExactly) {
    nes::Palettes pal;
    pal.setDefault();
    // Sprite palettes follow the four background ones, hence 4 + p. Palette 2 alone gets 17 18 19;
    // the others share 02 03 04, so only one fits layer 0 exactly.
    for (int p = 0; p < 4; ++p)
        for (int e = 1; e < 4; ++e) pal.set(4 + p, e, uint8_t(p == 2 ? 0x16 + e : 0x01 + e));  // palette 2: 17 18 19
    // Layer 0 in palette 2's colours, with a half-transparent pixel; layer 1 without opaque pixels.
    nes::AseFile f = coloredLayers({{master(0x17), master(0x19), master(0x18), master(0x17) & 0x7FFFFFFF},
                                    {rgba(255, 255, 255, 10)}});
    nes::AseSpriteOptions o;
    o.trim = 0;
    nes::AseSpriteResult r;
    std::string error;
    nes::Palettes before = pal;
    ASSERT_TRUE(nes::aseToSprites(f, o, pal, r, error)) << error;
    // Matching only reads the project's palettes; the copy proves that none was touched.
    EXPECT_EQ(pal, before);
    EXPECT_FALSE(r.palettesChanged);
    ASSERT_EQ(r.sprites.size(), 1u);
    const nes::Sprite& s = r.sprites[0];
    EXPECT_EQ(s.layers[0].palette, 2);
    // A layer with no opaque pixel has nothing to match and gets palette 0.
    EXPECT_EQ(s.layers[1].palette, 0);
    const std::vector<uint8_t>& px = s.frames[0].pixels[0];
    // 17, 19 and 18 are entries 1, 3 and 2 of the palette. The fourth pixel is the
    // half-transparent one and the fifth lies past the drawn row.
    EXPECT_EQ(std::vector<uint8_t>(px.begin(), px.begin() + 5), (std::vector<uint8_t>{1, 3, 2, 0, 0}));
    EXPECT_EQ(std::count(s.frames[0].pixels[1].begin(), s.frames[0].pixels[1].end(), 0), long(s.width * s.height));
}

TEST(AsepriteSprites, FitModeSharesPalettesBeyondFourLayers) {
    nes::Palettes pal;
    pal.setDefault();
    nes::AseFile f = coloredLayers({{master(0x16)}, {master(0x2A)}, {master(0x12)}, {master(0x28)}, {master(0x11)}});
    nes::AseSpriteOptions o;
    // Palette mode 2 builds the sprite palettes from the art, so unlike the matching above it
    // changes `pal`.
    o.paletteMode = 2;
    nes::AseSpriteResult r;
    std::string error;
    ASSERT_TRUE(nes::aseToSprites(f, o, pal, r, error)) << error;
    EXPECT_TRUE(r.palettesChanged);
    std::vector<int> palettes;
    for (const nes::SpriteLayer& l : r.sprites[0].layers) palettes.push_back(l.palette);
    // Four sprite palettes exist, so the fifth layer wraps around to palette 0.
    EXPECT_EQ(palettes, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_EQ(r.messages, std::vector<std::string>{"More than 4 layers: some layers share a sprite palette."});
    // Layers 1 and 5 fed sprite palette 0 together: both their colours are in it.
    std::vector<int> p0 = {pal.get(4, 1), pal.get(4, 2), pal.get(4, 3)};
    EXPECT_NE(std::find(p0.begin(), p0.end(), 0x16), p0.end());
    EXPECT_NE(std::find(p0.begin(), p0.end(), 0x11), p0.end());

    // A refused request leaves the palettes as they were.
    nes::Palettes kept = pal;
    Header big;
    big.width = 200, big.height = 150;
    Frame fr = solidFrame(master(0x30));
    o.trim = 0;
    // The palettes are fitted only once the sprites are known to be possible. `r` still holds the
    // sprites of the call above, so the refusal has to empty it too.
    EXPECT_FALSE(nes::aseToSprites(parsed(file(big, {fr})), o, pal, r, error));
    EXPECT_EQ(pal, kept);
    EXPECT_TRUE(r.sprites.empty());
}

}  // namespace
