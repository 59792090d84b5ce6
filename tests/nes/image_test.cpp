// The picture decoder: every PNG layout to exact 8-bit RGBA, and foreign, broken or oversize
// files refused with a message before any pixel memory exists.
#include <gtest/gtest.h>

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "nes/image.h"
#include "tests/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// A PNG as libpng's full writer makes it: rows are the raw packed samples of each row.
struct PngLayout {
    int width, height, bitDepth, colorType;
    bool interlaced;
    std::vector<Bytes> rows;
    std::vector<png_color> palette;
    Bytes trns;                   // palette alphas
    png_color_16 trnsColor{};     // the transparent grey or colour of a file without a palette
    bool hasTrnsColor = false;
};

void appendBytes(png_structp png, png_bytep data, size_t size) {
    Bytes* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

Bytes writePng(const PngLayout& layout) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the test picture";
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    png_set_IHDR(png, info, layout.width, layout.height, layout.bitDepth, layout.colorType,
                 layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!layout.palette.empty()) png_set_PLTE(png, info, layout.palette.data(), int(layout.palette.size()));
    if (!layout.trns.empty()) png_set_tRNS(png, info, layout.trns.data(), int(layout.trns.size()), nullptr);
    if (layout.hasTrnsColor) png_set_tRNS(png, info, nullptr, 0, &layout.trnsColor);
    std::vector<png_bytep> rows;
    for (const Bytes& row : layout.rows) rows.push_back(const_cast<png_bytep>(row.data()));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// 16-bit samples are stored big-endian; v * 257 is exactly 8-bit v.
void put16(Bytes& row, int v) {
    row.push_back(uint8_t(v * 257 >> 8));
    row.push_back(uint8_t(v * 257));
}

// The 9 x 9 pattern of the interlaced case reaches every one of the seven passes.
PngLayout interlacedRgb(std::vector<uint32_t>& expect) {
    PngLayout layout{9, 9, 8, PNG_COLOR_TYPE_RGB, true, {}, {}, {}};
    for (int y = 0; y < 9; ++y) {
        Bytes row;
        for (int x = 0; x < 9; ++x) {
            const int r = x * 28, g = y * 28, b = (x * 9 + y) & 0xFF;
            row.insert(row.end(), {uint8_t(r), uint8_t(g), uint8_t(b)});
            expect.push_back(rgba(r, g, b, 255));
        }
        layout.rows.push_back(row);
    }
    return layout;
}

struct Decodes {
    const char* name;
    PngLayout layout;
    int width, height;
    std::vector<uint32_t> pixels;
};

std::vector<Decodes> decodeCases() {
    std::vector<Decodes> cases;
    cases.push_back({"rgba 8-bit",
                     {3, 1, 8, PNG_COLOR_TYPE_RGBA, false, {{1, 2, 3, 4, 255, 0, 128, 255, 0, 0, 0, 0}}, {}, {}},
                     3, 1, {rgba(1, 2, 3, 4), rgba(255, 0, 128, 255), 0}});
    cases.push_back({"grey 8-bit",
                     {2, 2, 8, PNG_COLOR_TYPE_GRAY, false, {{0, 0x40}, {0x80, 0xFF}}, {}, {}},
                     2, 2, {rgba(0, 0, 0, 255), rgba(0x40, 0x40, 0x40, 255), rgba(0x80, 0x80, 0x80, 255),
                            rgba(255, 255, 255, 255)}});
    // Two bits a sample, packed four to a byte: 0, 1, 2, 3 scale to 0, 85, 170, 255.
    cases.push_back({"grey 2-bit",
                     {4, 1, 2, PNG_COLOR_TYPE_GRAY, false, {{0x1B}}, {}, {}},
                     4, 1, {rgba(0, 0, 0, 255), rgba(85, 85, 85, 255), rgba(170, 170, 170, 255),
                            rgba(255, 255, 255, 255)}});
    cases.push_back({"grey and alpha 8-bit",
                     {2, 1, 8, PNG_COLOR_TYPE_GRAY_ALPHA, false, {{0x30, 0x00, 0xC0, 0x99}}, {}, {}},
                     2, 1, {rgba(0x30, 0x30, 0x30, 0), rgba(0xC0, 0xC0, 0xC0, 0x99)}});
    {
        PngLayout grey{3, 1, 8, PNG_COLOR_TYPE_GRAY, false, {{7, 8, 7}}, {}, {}};
        grey.trnsColor.gray = 7;
        grey.hasTrnsColor = true;
        cases.push_back({"grey with a transparent grey", grey, 3, 1,
                         {rgba(7, 7, 7, 0), rgba(8, 8, 8, 255), rgba(7, 7, 7, 0)}});
    }
    // Four-bit indices, the last entry without an alpha in tRNS and so opaque.
    cases.push_back({"palette 4-bit with tRNS",
                     {3, 1, 4, PNG_COLOR_TYPE_PALETTE, false, {{0x01, 0x20}},
                      {{10, 20, 30}, {200, 100, 50}, {0, 255, 0}}, {0x00, 0x80}},
                     3, 1, {rgba(10, 20, 30, 0), rgba(200, 100, 50, 0x80), rgba(0, 255, 0, 255)}});
    {
        PngLayout deep{2, 1, 16, PNG_COLOR_TYPE_RGBA, false, {{}}, {}, {}};
        for (int v : {0, 128, 255, 255, 1, 2, 3, 77}) put16(deep.rows[0], v);
        cases.push_back({"rgba 16-bit", deep, 2, 1, {rgba(0, 128, 255, 255), rgba(1, 2, 3, 77)}});
    }
    {
        PngLayout deep{2, 2, 16, PNG_COLOR_TYPE_GRAY, false, {{}, {}}, {}, {}};
        for (int v : {0, 17}) put16(deep.rows[0], v);
        for (int v : {200, 255}) put16(deep.rows[1], v);
        cases.push_back({"grey 16-bit", deep, 2, 2,
                         {rgba(0, 0, 0, 255), rgba(17, 17, 17, 255), rgba(200, 200, 200, 255),
                          rgba(255, 255, 255, 255)}});
    }
    {
        Decodes interlaced{"interlaced rgb", {}, 9, 9, {}};
        interlaced.layout = interlacedRgb(interlaced.pixels);
        cases.push_back(interlaced);
    }
    return cases;
}

TEST(DecodePng, EveryLayoutGivesTheExactPixels) {
    for (const Decodes& c : decodeCases()) {
        SCOPED_TRACE(c.name);
        const Bytes png = writePng(c.layout);
        nes::Image image;
        std::string error = "kept";
        ASSERT_TRUE(nes::decodePng(png.data(), png.size(), image, error)) << error;
        EXPECT_EQ(error, "kept");
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.height);
        EXPECT_EQ(image.pixels, c.pixels);
    }
}

// The chunk checksum PNG uses (CRC-32, polynomial 0xEDB88320) over type and data.
uint32_t chunkCrc(const Bytes& typeAndData) {
    uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : typeAndData) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

void appendChunk(Bytes& png, const char* type, const Bytes& data) {
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    const uint32_t length = uint32_t(data.size()), crc = chunkCrc(body);
    png.insert(png.end(), {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)});
    png.insert(png.end(), body.begin(), body.end());
    png.insert(png.end(), {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)});
}

// A well-formed file whose header claims width x height RGBA pixels, followed by a few bytes of
// pixel data: all a hostile file needs to ask for any amount of memory.
Bytes claimedSize(uint32_t width, uint32_t height) {
    Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Bytes ihdr;
    for (uint32_t v : {width, height}) ihdr.insert(ihdr.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
    ihdr.insert(ihdr.end(), {8, PNG_COLOR_TYPE_RGBA, 0, 0, 0});
    appendChunk(png, "IHDR", ihdr);
    appendChunk(png, "IDAT", {0x78, 0x9C, 0x63, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01});
    appendChunk(png, "IEND", {});
    return png;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// The signature and header of a 1 x 1 picture, then a text chunk that claims 1.5 GiB and holds
// a few bytes: libpng would allocate the claimed length before finding the file too short.
Bytes hugeTextChunk() {
    Bytes png = claimedSize(1, 1);
    png.resize(8 + 25);
    png.insert(png.end(), {0x60, 0x00, 0x00, 0x00, 'i', 'T', 'X', 't'});
    png.resize(png.size() + 24, 'x');
    return png;
}

TEST(DecodePng, ForeignBrokenAndOversizeFilesAreRefused) {
    // 16-bit grey PGM header: the file that crashed the old all-formats decoder.
    Bytes pgm = text("P5\n1024 1024\n65535\n");
    pgm.resize(pgm.size() + 64, 0xAB);
    const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01};
    std::vector<uint32_t> unused;
    PngLayout layout = interlacedRgb(unused);
    const Bytes whole = writePng(layout);
    const Bytes truncated(whole.begin(), whole.begin() + whole.size() / 2);
    Bytes badCrc = whole;
    badCrc[whole.size() / 2] ^= 0x10;  // inside the compressed pixels
    layout.width = 8193;
    layout.height = 1;
    layout.interlaced = false;
    layout.rows.assign(1, Bytes(8193 * 3, 9));
    const Bytes wide = writePng(layout);

    const std::string notPng = "Could not read the image (not a PNG picture).";
    const std::string tooLarge = "The image is too large (8192 x 8192 at most).";
    struct Refused {
        const char* name;
        Bytes bytes;
        std::string error;  // "" for any "Could not read the image (...)." from libpng
    };
    const Refused cases[] = {
        {"nothing", {}, "The image is empty or too large."},
        {"16-bit PGM", pgm, notPng},
        {"JPEG header", jpeg, notPng},
        {"signature only", Bytes(whole.begin(), whole.begin() + 8), ""},
        {"chunk past the end", hugeTextChunk(), "Could not read the image (a chunk runs past the end of the file)."},
        {"truncated", truncated, ""},
        {"damaged pixel data", badCrc, ""},
        {"100000 x 100000", claimedSize(100000, 100000), tooLarge},
        {"8193 x 1", wide, tooLarge},
        {"4 x 2^31-1", claimedSize(4, 0x7FFFFFFF), ""},  // libpng's own limits see to this one
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        nes::Image image;
        image.width = 5;
        image.pixels = {42};
        std::string error;
        EXPECT_FALSE(nes::decodePng(c.bytes.data(), c.bytes.size(), image, error));
        if (c.error.empty()) {
            EXPECT_EQ(error.rfind("Could not read the image (", 0), 0u) << error;
            EXPECT_GT(error.size(), std::strlen("Could not read the image ()."));
            EXPECT_EQ(error.substr(error.size() - 2), ").") << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(image.width, 5);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.pixels, std::vector<uint32_t>{42});
    }
}

TEST(DecodePng, SizeLimits) {
    // 8192 wide is allowed.
    PngLayout layout{8192, 1, 8, PNG_COLOR_TYPE_GRAY, false, {Bytes(8192, 0x22)}, {}, {}};
    Bytes png = writePng(layout);
    nes::Image image;
    std::string error;
    ASSERT_TRUE(nes::decodePng(png.data(), png.size(), image, error)) << error;
    EXPECT_EQ(image.pixels, std::vector<uint32_t>(8192, rgba(0x22, 0x22, 0x22, 255)));

    // A caller's smaller pixel budget: exactly at it decodes, one row more is refused.
    layout = {16, 16, 8, PNG_COLOR_TYPE_GRAY, false, std::vector<Bytes>(16, Bytes(16, 1)), {}, {}};
    png = writePng(layout);
    EXPECT_TRUE(nes::decodePng(png.data(), png.size(), image, error, 256));
    EXPECT_EQ(image.width, 16);
    layout.height = 17;
    layout.rows.push_back(Bytes(16, 1));
    png = writePng(layout);
    EXPECT_FALSE(nes::decodePng(png.data(), png.size(), image, error, 256));
    EXPECT_EQ(error, "The image is too large (256 pixels at most).");
    EXPECT_EQ(image.height, 16);
}

TEST(LoadImageFile, ReadsWhateverTheExtension) {
    TempDir dir;
    std::vector<uint32_t> expect;
    const Bytes png = writePng(interlacedRgb(expect));
    writeBytes(dir.path / "picture.bmp", png);
    nes::Image image;
    std::string error;
    ASSERT_TRUE(nes::loadImageFile(dir / "picture.bmp", image, error)) << error;
    EXPECT_EQ(image.pixels, expect);

    EXPECT_FALSE(nes::loadImageFile(dir / "none.png", image, error));
    EXPECT_EQ(error, "Could not open " + (dir / "none.png"));
    EXPECT_FALSE(nes::loadImageFile(dir / "picture.bmp", image, error, 80));
    EXPECT_EQ(error, "The image is too large (80 pixels at most).");
}

}  // namespace
