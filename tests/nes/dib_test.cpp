// The bitmap block decoder: each layout the clipboard and BMP files carry, the refusals, and
// ImageMagick's own BMP files with their file header dropped.
#include <gtest/gtest.h>

#include "nes/dib.h"
#include "tests/imagemagick.h"
#include "tests/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

void put32(Bytes& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A bitmap block: the header (its size, the size fields, depth, compression, colours used), the
// masks (inside a longer header, after a 40-byte one), the colour table, then the rows as given
// (already padded).
struct Dib {
    uint32_t header = 40;
    int32_t width = 1, height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t coloursUsed = 0;
    std::vector<uint32_t> masks;
    Bytes table;
    Bytes rows;

    Bytes bytes() const {
        Bytes b(header, 0);
        put32(b, 0, header);
        if (header == 12) {  // OS/2: 16-bit sizes and depth, no compression or count
            b[4] = uint8_t(width), b[5] = uint8_t(width >> 8);
            b[6] = uint8_t(height), b[7] = uint8_t(height >> 8);
            b[8] = 1;
            b[10] = uint8_t(bits);
        } else {
            put32(b, 4, uint32_t(width));
            put32(b, 8, uint32_t(height));
            b[12] = 1;
            b[14] = uint8_t(bits);
            b[15] = uint8_t(bits >> 8);
            put32(b, 16, compression);
            put32(b, 32, coloursUsed);
        }
        for (size_t i = 0; i < masks.size(); ++i) put32(b, 40 + 4 * i, masks[i]);
        b.insert(b.end(), table.begin(), table.end());
        b.insert(b.end(), rows.begin(), rows.end());
        return b;
    }
};

Bytes le32s(std::initializer_list<uint32_t> values) {
    Bytes b;
    for (uint32_t v : values) put32(b, b.size(), v);
    return b;
}

struct Decoded {
    const char* name;
    Dib dib;
    int width, height;
    std::vector<uint32_t> pixels;
};

std::vector<Decoded> decodedCases() {
    std::vector<Decoded> cases;
    // Bottom-up 32-bit rows: stored row 0 is the picture's last. The fourth bytes are all 0, as
    // many programs write them: opaque.
    cases.push_back({"32-bit, every alpha 0", {40, 2, 2, 32, 0, 0, {}, {},
                     {0x10, 0x20, 0x30, 0, 0x11, 0x21, 0x31, 0, 0x40, 0x50, 0x60, 0, 0x41, 0x51, 0x61, 0}},
                     2, 2, {rgba(0x60, 0x50, 0x40, 255), rgba(0x61, 0x51, 0x41, 255),
                            rgba(0x30, 0x20, 0x10, 255), rgba(0x31, 0x21, 0x11, 255)}});
    // A version-5 header with an alpha mask: alpha 0 stays transparent when another pixel is not.
    cases.push_back({"v5 with alpha", {124, 2, 1, 32, 3, 0, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000}, {},
                     le32s({0xFF112233, 0x00445566})},
                     2, 1, {rgba(0x11, 0x22, 0x33, 255), rgba(0x44, 0x55, 0x66, 0)}});
    // Negative height: rows stored top-down. 24-bit rows of one pixel pad to four bytes.
    cases.push_back({"24-bit top-down", {40, 1, -3, 24, 0, 0, {}, {},
                     {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}},
                     1, 3, {rgba(3, 2, 1, 255), rgba(6, 5, 4, 255), rgba(9, 8, 7, 255)}});
    // Two table entries; index 2 lies beyond them. Rows of three bytes pad to four.
    cases.push_back({"8-bit, short table", {40, 3, 1, 8, 0, 2, {}, {10, 20, 30, 99, 40, 50, 60, 0}, {1, 0, 2, 0}},
                     3, 1, {rgba(60, 50, 40, 255), rgba(30, 20, 10, 255), rgba(0, 0, 0, 255)}});
    {
        // Colours used 0 means 256 entries, the last one reachable.
        Dib dib{40, 1, 1, 8, 0, 0, {}, Bytes(1024, 0), {255, 0, 0, 0}};
        dib.table[1020] = 7, dib.table[1021] = 8, dib.table[1022] = 9;
        cases.push_back({"8-bit, full table", dib, 1, 1, {rgba(9, 8, 7, 255)}});
        // A table claiming 300 entries: 256 are read, the pixels follow all 300.
        dib.coloursUsed = 300;
        dib.table.resize(1200, 0);
        cases.push_back({"8-bit, 300 entries", dib, 1, 1, {rgba(9, 8, 7, 255)}});
    }
    // 10-10-10 masks after a 40-byte header; values stretch to 0..255 and no alpha mask means
    // opaque.
    cases.push_back({"masks after the header", {40, 1, 1, 32, 3, 0, {0x3FF00000, 0x000FFC00, 0x000003FF}, {},
                     le32s({0x3FF00000u | 512u << 10})},
                     1, 1, {rgba(255, 127, 0, 255)}});
    // A 32-bit mask needs 64 bits to scale; channels without a mask are full.
    cases.push_back({"all-bits mask", {40, 2, 1, 32, 3, 0, {0xFFFFFFFF, 0, 0}, {}, le32s({0xFFFFFFFF, 0x80000000})},
                     2, 1, {rgba(255, 255, 255, 255), rgba(127, 255, 255, 255)}});
    // With compression 3 but 24 bits the masks are ignored and the pixels are plain.
    cases.push_back({"24-bit with masks", {40, 1, 1, 24, 3, 0, {1, 2, 4}, {}, {1, 2, 3, 0}},
                     1, 1, {rgba(3, 2, 1, 255)}});
    // One bit a pixel from the top bit down; nine pixels spill into a second byte.
    const Bytes twoColours = {10, 20, 30, 0, 40, 50, 60, 0};
    const uint32_t c0 = rgba(30, 20, 10, 255), c1 = rgba(60, 50, 40, 255);
    cases.push_back({"1-bit", {40, 9, 1, 1, 0, 2, {}, twoColours, {0xA1, 0x80, 0, 0}},
                     9, 1, {c1, c0, c1, c0, c0, c0, c0, c1, c1}});
    {
        // Four bits a pixel, high half first; a table of 0 entries means 16.
        Dib dib{40, 3, 1, 4, 0, 0, {}, Bytes(64, 0), {0x10, 0xF0, 0, 0}};
        dib.table[4] = 9, dib.table[60] = 7;
        cases.push_back({"4-bit", dib, 3, 1, {rgba(0, 0, 9, 255), rgba(0, 0, 0, 255), rgba(0, 0, 7, 255)}});
    }
    // 16 bits without masks: five bits a channel, the top bit unused, widened by repeating their
    // top bits (7 = 00111 gives 00111001); with masks, 5-6-5, and alpha masks in longer headers
    // (4-4-4-4 and 1-5-5-5, whose one alpha bit means opaque or not).
    cases.push_back({"16-bit, five bits a channel", {40, 3, 1, 16, 0, 0, {}, {}, {0xFF, 0xFF, 0x1F, 0x7C, 0x07, 0, 0, 0}},
                     3, 1, {rgba(255, 255, 255, 255), rgba(255, 0, 255, 255), rgba(0, 0, 57, 255)}});
    cases.push_back({"16-bit 5-6-5", {40, 1, 1, 16, 3, 0, {0xF800, 0x07E0, 0x001F}, {}, {0x1F, 0x04, 0, 0}},
                     1, 1, {rgba(0, 130, 255, 255)}});
    cases.push_back({"16-bit 4-4-4-4", {56, 2, 1, 16, 3, 0, {0x0F00, 0x00F0, 0x000F, 0xF000}, {}, {0x0F, 0x8F, 0, 0}},
                     2, 1, {rgba(255, 0, 255, 136), rgba(0, 0, 0, 0)}});
    cases.push_back({"16-bit 1-5-5-5", {124, 2, 1, 16, 3, 0, {0x7C00, 0x03E0, 0x001F, 0x8000}, {}, {0x00, 0xFC, 0x1F, 0}},
                     2, 1, {rgba(255, 0, 0, 255), rgba(0, 0, 255, 0)}});
    // 8-bit runs, bottom-up: a run of 2 and a literal stretch of 3 (padded to an even count; index
    // 9 lies past the table), end of row; a jump of one right and one up leaves pixels transparent,
    // then a run of 1 and the end of the picture.
    const Bytes threeColours = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
    const uint32_t k0 = rgba(1, 1, 1, 255), k1 = rgba(2, 2, 2, 255), k2 = rgba(3, 3, 3, 255), black = rgba(0, 0, 0, 255);
    cases.push_back({"8-bit runs", {40, 5, 3, 8, 1, 3, {}, threeColours,
                                    {2, 1, 0, 3, 0, 2, 9, 0, 0, 0, 0, 2, 1, 1, 1, 2, 0, 1}},
                     5, 3, {0, k2, 0, 0, 0, 0, 0, 0, 0, 0, k1, k1, k0, k2, black}});
    // 4-bit runs alternate their two halves; a literal stretch of 5 takes three bytes, padded to
    // four; the last row ends the picture without its own end mark.
    cases.push_back({"4-bit runs", {40, 10, 1, 4, 2, 3, {}, threeColours,
                                    {3, 0x12, 0, 5, 0x21, 0x02, 0x10, 0, 2, 0x22, 0, 0}},
                     10, 1, {k1, k2, k1, k2, k1, k0, k2, k1, k2, k2}});
    {
        // The OS/2 header: as many three-byte table entries as the depth allows.
        Dib dib{12, 3, 2, 4, 0, 0, {}, Bytes(48, 0), {0x01, 0x20, 0, 0, 0x22, 0x10, 0, 0}};
        dib.table[3] = 4, dib.table[4] = 5, dib.table[5] = 6, dib.table[6] = 7, dib.table[7] = 8, dib.table[8] = 9;
        const uint32_t e0 = rgba(0, 0, 0, 255), e1 = rgba(6, 5, 4, 255), e2 = rgba(9, 8, 7, 255);
        cases.push_back({"OS/2, 4-bit", dib, 3, 2, {e2, e2, e1, e0, e1, e2}});
    }
    return cases;
}

TEST(DecodeDib, EveryLayoutGivesItsPixels) {
    for (const Decoded& c : decodedCases()) {
        SCOPED_TRACE(c.name);
        const Bytes block = c.dib.bytes();
        nes::Image image;
        std::string error = "kept";
        ASSERT_TRUE(nes::decodeDib(block.data(), block.size(), image, error)) << error;
        EXPECT_EQ(error, "kept");
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

TEST(DecodeDib, PixelsMayStartFurtherOn) {
    Dib dib{40, 1, 1, 24, 0, 0, {}, {}, {0xEE, 0xEE, 0xEE, 0xEE, 1, 2, 3, 0}};
    const Bytes block = dib.bytes();
    nes::Image image;
    std::string error;
    ASSERT_TRUE(nes::decodeDib(block.data(), block.size(), image, error, nes::kImageMaxPixels, 44));
    EXPECT_EQ(image.pixels, std::vector<uint32_t>{rgba(3, 2, 1, 255)});
    // A start inside the header is no start: the rows follow the header.
    ASSERT_TRUE(nes::decodeDib(block.data(), block.size(), image, error, nes::kImageMaxPixels, 20));
    EXPECT_EQ(image.pixels, std::vector<uint32_t>{rgba(0xEE, 0xEE, 0xEE, 255)});
    // Past the end: refused.
    EXPECT_FALSE(nes::decodeDib(block.data(), block.size(), image, error, nes::kImageMaxPixels, 48));
}

TEST(DecodeDib, RefusesWhatItCannotRead) {
    const std::string tooLarge = "The image is too large (8192 x 8192 at most).";
    Dib wide{40, 8193, 1, 24, 0, 0, {}, {}, Bytes(8193 * 3 + 1, 0)};
    Dib tall{40, 1, -8193, 24, 0, 0, {}, {}, Bytes(8193 * 4, 0)};
    Dib cut{40, 2, 2, 24, 0, 0, {}, {}, Bytes(15, 0)};
    Dib headerPastEnd{40, 1, 1, 24, 0, 0, {}, {}, {}};
    Bytes pastEnd = headerPastEnd.bytes();
    put32(pastEnd, 0, 200);
    Dib lowest{40, 1, INT32_MIN, 32, 0, 0, {}, {}, Bytes(64, 0)};
    struct Case {
        const char* name;
        Bytes bytes;
        std::string error;
    } cases[] = {
        // Depths and packings no common program writes.
        {"2-bit", Dib{40, 2, 1, 2, 0, 4, {}, Bytes(16, 0), {0x12, 0, 0, 0}}.bytes(),
         "Could not read the image (2-bit bitmaps are not supported)."},
        {"JPEG inside", Dib{40, 1, 1, 24, 4, 0, {}, {}, {0xFF, 0xD8, 0xFF, 0}}.bytes(),
         "Could not read the image (compressed bitmaps are not supported)."},
        {"runs at 24 bits", Dib{40, 1, 1, 24, 1, 0, {}, {}, {1, 0, 0, 1}}.bytes(),
         "Could not read the image (the run-length compression does not fit the bitmap's depth)."},
        {"OS/2 2.x header", Dib{16, 1, 1, 24, 0, 0, {}, {}, Bytes(40, 0)}.bytes(),
         "Could not read the image (an unknown bitmap header)."},
        // Runs that stop before the picture is done, and a picture far larger than its runs could
        // ever fill, refused before anything is allocated for it.
        {"runs cut short", Dib{40, 2, 2, 8, 1, 1, {}, Bytes(4, 0), {2, 0, 0, 0}}.bytes(),
         "Could not read the image (the pixel data is cut short)."},
        {"literal stretch cut short", Dib{40, 4, 1, 8, 1, 1, {}, Bytes(4, 0), {0, 4, 1, 2}}.bytes(),
         "Could not read the image (the pixel data is cut short)."},
        {"8192 x 8192 from one end mark", Dib{40, 8192, 8192, 8, 1, 1, {}, Bytes(4, 0), {0, 1}}.bytes(),
         "Could not read the image (the pixel data is cut short)."},
        {"OS/2 table cut short", Dib{12, 1, 1, 8, 0, 0, {}, Bytes(700, 0), {}}.bytes(),
         "Could not read the image (the colour table is cut short)."},
        {"8193 wide", wide.bytes(), tooLarge},
        {"8193 tall, top-down", tall.bytes(), tooLarge},
        {"height -2^31", lowest.bytes(), tooLarge},
        {"rows cut short", cut.bytes(), "Could not read the image (the pixel data is cut short)."},
        {"table cut short", Dib{40, 1, 1, 8, 0, 0, {}, Bytes(1020, 0), {0, 0, 0, 0}}.bytes(), ""},
        {"table of 2^32-1", Dib{40, 1, 1, 8, 0, 0xFFFFFFFF, {}, Bytes(64, 0), {}}.bytes(), ""},
        {"39 bytes", Bytes(39, 0), "Could not read the image (the bitmap header is cut short)."},
        {"header past the end", pastEnd, ""},
        {"masks cut short", Dib{40, 1, 1, 32, 3, 0, {}, {}, {1, 2, 3, 4, 5, 6, 7, 8}}.bytes(), ""},
        {"no width", Dib{40, 0, 1, 24, 0, 0, {}, {}, Bytes(8, 0)}.bytes(), ""},
        {"no height", Dib{40, 1, 0, 24, 0, 0, {}, {}, Bytes(8, 0)}.bytes(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        nes::Image image;
        image.width = 3;
        image.pixels = {7};
        std::string error;
        EXPECT_FALSE(nes::decodeDib(c.bytes.data(), c.bytes.size(), image, error));
        if (c.error.empty())
            EXPECT_EQ(error.rfind("Could not read the image (", 0), 0u) << error;
        else
            EXPECT_EQ(error, c.error);
        EXPECT_EQ(image.width, 3);
        EXPECT_EQ(image.pixels, std::vector<uint32_t>{7});
    }
}

// What other programs hand over: ImageMagick's version-3 and version-5 files without their file
// header, the rows right after the header, its table or its masks.
TEST(DecodeDib, ImageMagickBitmapsWithoutTheFileHeader) {
    ASSERT_TRUE(haveImageMagick()) << "ImageMagick is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    const std::string base = dir / "base.png";
    ASSERT_TRUE(runCommand("convert -size 29x17 gradient:yellow-navy -fill none -draw 'rectangle 0,0 5,5' " + base));
    struct Made {
        const char* file;
        const char* options;
        uint32_t header;
    } made[] = {
        {"v3.bmp", "-alpha off BMP3:", 40},
        {"v3-palette.bmp", "-alpha off -colors 60 -type Palette -compress None BMP3:", 40},
        {"v5.bmp", "-type TrueColorAlpha BMP:", 124},
    };
    for (const Made& m : made) {
        SCOPED_TRACE(m.file);
        const std::string file = dir / m.file;
        ASSERT_TRUE(runCommand("convert " + base + " " + m.options + file));
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(file, bytes));
        ASSERT_GT(bytes.size(), 14u + 40u);
        EXPECT_EQ(bytes[14], m.header);
        nes::Image image;
        std::string error;
        ASSERT_TRUE(nes::decodeDib(bytes.data() + 14, bytes.size() - 14, image, error)) << error;
        ASSERT_EQ(image.width, 29);
        ASSERT_EQ(image.height, 17);
        EXPECT_EQ(image.pixels, imageMagickPixels(file, dir / "dump.rgba"));
    }
}

}  // namespace
