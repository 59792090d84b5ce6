// The picture decoders: every PNG layout to exact 8-bit RGBA, JPEG from libjpeg-turbo's own
// encoder, GIF from giflib's, foreign, broken or oversize files refused with a message before any
// pixel memory exists (the size read from each format's header), and, where ImageMagick is
// installed, files it writes against its own RGBA dump.
#include <gtest/gtest.h>

#include <png.h>
// jpeglib.h needs FILE declared before it.
#include <cstdio>
#include <jpeglib.h>
#ifdef PIXAROON_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <csetjmp>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "nes/aseprite.h"
#include "nes/fileio.h"
#include "nes/image.h"
#include "tests/nes/aseprite_writer.h"
#include "tests/imagemagick.h"
#include "tests/child_peak.h"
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

// A refused input: the decoder returns false, leaves the picture as it was and gives the text,
// or for "" any "Could not read the image (...)." with a reason.
struct Refused {
    const char* name;
    Bytes bytes;
    std::string error;
};

using Decoder = bool (*)(const unsigned char*, size_t, nes::Image&, std::string&, uint64_t);

void expectRefused(const Refused& c, Decoder decode) {
    SCOPED_TRACE(c.name);
    nes::Image image;
    image.width = 5;
    image.pixels = {42};
    std::string error;
    EXPECT_FALSE(decode(c.bytes.data(), c.bytes.size(), image, error, nes::kImageMaxPixels));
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
    for (const Refused& c : cases) expectRefused(c, nes::decodePng);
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

int channelAt(uint32_t p, int c) { return int(p >> (8 * c) & 0xFF); }

// An RGB JPEG of the given picture, baseline or progressive, at high quality.
Bytes writeJpeg(int w, int h, const std::vector<uint32_t>& pixels, bool progressive, int quality = 95) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &mem, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(w) * 3);
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = uint8_t(channelAt(pixels[info.next_scanline * w + x], c));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

// Smooth gradients survive JPEG closely; sharp edges would not.
std::vector<uint32_t> gradient(int w, int h) {
    std::vector<uint32_t> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(rgba(x * 255 / (w - 1), y * 255 / (h - 1), 128, 255));
    return px;
}

int maxDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        for (int c = 0; c < 4; ++c) worst = std::max(worst, std::abs(channelAt(a[i], c) - channelAt(b[i], c)));
    return worst;
}

TEST(DecodeImage, JpegBaselineAndProgressive) {
    const std::vector<uint32_t> px = gradient(40, 24);
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes jpeg = writeJpeg(40, 24, px, progressive);
        nes::Image image;
        std::string error = "kept";
        ASSERT_TRUE(nes::decodeImage(jpeg.data(), jpeg.size(), image, error)) << error;
        EXPECT_EQ(error, "kept");
        ASSERT_EQ(image.width, 40);
        ASSERT_EQ(image.height, 24);
        EXPECT_LE(maxDifference(image.pixels, px), 12);
    }
}

// The JPEG's frame header holds the size as two big-endian 16-bit values after the precision.
void setJpegSize(Bytes& jpeg, int w, int h) {
    for (size_t i = 2; i + 9 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
            jpeg[i + 5] = uint8_t(h >> 8);
            jpeg[i + 6] = uint8_t(h);
            jpeg[i + 7] = uint8_t(w >> 8);
            jpeg[i + 8] = uint8_t(w);
            return;
        }
    }
    ADD_FAILURE() << "no frame header";
}

#ifdef PIXAROON_HAVE_GIFLIB
int appendGif(GifFileType* gif, const GifByteType* data, int size) {
    Bytes* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// A GIF89a whose screen is sw x sh, holding one frame of fw x fh at (left, top) of the given
// indices into a four-colour map, index `transparent` see-through (-1 for none).
Bytes writeGif(int sw, int sh, int left, int top, int fw, int fh, const Bytes& indices, int transparent,
               bool interlace = false) {
    Bytes out;
    int err = 0;
    GifFileType* gif = EGifOpen(&out, appendGif, &err);
    EXPECT_NE(gif, nullptr);
    GifColorType colors[4] = {{0, 0, 0}, {255, 0, 0}, {0, 200, 40}, {10, 20, 250}};
    ColorMapObject* map = GifMakeMapObject(4, colors);
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, sw, sh, 2, 0, map);
    GraphicsControlBlock gcb{};
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
    EGifPutImageDesc(gif, left, top, fw, fh, interlace, nullptr);
    // Interlaced rows go out in pass order.
    std::vector<int> order;
    if (interlace) {
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < fh; y += step[pass]) order.push_back(y);
    } else {
        for (int y = 0; y < fh; ++y) order.push_back(y);
    }
    for (int y : order) EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + size_t(y) * fw), fw);
    EGifCloseFile(gif, &err);
    GifFreeMapObject(map);
    return out;
}

TEST(DecodeImage, GifFirstFrameOnATransparentScreen) {
    // A 3 x 2 frame at (1, 1) of a 5 x 4 screen, index 0 transparent.
    const Bytes gif = writeGif(5, 4, 1, 1, 3, 2, {1, 2, 3, 0, 1, 2}, 0);
    nes::Image image;
    std::string error;
    ASSERT_TRUE(nes::decodeImage(gif.data(), gif.size(), image, error)) << error;
    const uint32_t R = rgba(255, 0, 0, 255), G = rgba(0, 200, 40, 255), B = rgba(10, 20, 250, 255);
    EXPECT_EQ(image.width, 5);
    EXPECT_EQ(image.height, 4);
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0, 0, 0, 0, 0,  //
                                                   0, R, G, B, 0,  //
                                                   0, 0, R, G, 0,  //
                                                   0, 0, 0, 0, 0}));

    // Interlaced rows land where they belong.
    Bytes indices;
    for (int y = 0; y < 11; ++y) indices.push_back(uint8_t(y % 4));
    const Bytes interlaced = writeGif(1, 11, 0, 0, 1, 11, indices, -1, true);
    ASSERT_TRUE(nes::decodeImage(interlaced.data(), interlaced.size(), image, error)) << error;
    const uint32_t colours[4] = {rgba(0, 0, 0, 255), R, G, B};
    for (int y = 0; y < 11; ++y) EXPECT_EQ(image.pixels[size_t(y)], colours[y % 4]) << y;
}
#endif

// A file's compressed data must be able to fill the size it claims before any pixel memory
// exists: zlib expands at most about 1032:1, every JPEG block takes a bit of scan data, every LZW
// code a few bits. Each hostile file below is refused with 64 MiB of address space to spare,
// where decoding its claim would take 256 MiB and more; flat pictures at the formats' best
// ratios still decode.
TEST(DecodeImage, DataTooShortForTheClaimedSizeIsRefusedBeforeAnythingIsAllocated) {
    const std::string tooShort = "Could not read the image (the picture data is too short for its size).";
    std::vector<Refused> cases;
    cases.push_back({"80-byte PNG of 8192 x 8192", claimedSize(8192, 8192), tooShort});
    Bytes progressive = writeJpeg(16, 16, gradient(16, 16), true);
    setJpegSize(progressive, 8192, 8192);
    cases.push_back({"progressive JPEG of 8192 x 8192", progressive, tooShort});
    Bytes baseline = writeJpeg(16, 16, gradient(16, 16), false);
    setJpegSize(baseline, 8192, 8192);
    cases.push_back({"baseline JPEG of 8192 x 8192", baseline, tooShort});
    // A progressive picture cut off inside its scans: libjpeg would fill the rest with grey.
    std::vector<uint32_t> busy(64 * 64);
    for (size_t i = 0; i < busy.size(); ++i) busy[i] = rgba(uint32_t(i * 37 % 256), uint32_t(i * 91 % 256), 99, 255);
    const Bytes whole = writeJpeg(64, 64, busy, true);
    cases.push_back({"progressive JPEG cut short", Bytes(whole.begin(), whole.begin() + whole.size() * 2 / 3),
                     "Could not read the image (the picture data ends early)."});
#ifdef PIXAROON_HAVE_GIFLIB
    const Bytes small = writeGif(4, 4, 0, 0, 4, 4, Bytes(16, 1), -1);
    const size_t desc = 13 + 12 + 8;  // header, four-colour table, graphics control block
    EXPECT_EQ(small[desc], 0x2C);
    Bytes screen = small;
    for (size_t at : {size_t(6), size_t(8)}) screen[at] = 0x00, screen[at + 1] = 0x20;  // 8192
    cases.push_back({"GIF screen of 8192 x 8192", screen, tooShort});
    Bytes frame = screen;
    for (size_t at : {desc + 5, desc + 7}) frame[at] = 0x00, frame[at + 1] = 0x20;
    cases.push_back({"GIF frame of 8192 x 8192", frame, tooShort});
#endif
    for (const Refused& c : cases) {
        // Refused under the cap with the message, checked once the cap is gone.
        Refused seen{c.name, {}, ""};
        nes::Image image;
        image.width = 5;
        image.pixels = {42};
        bool decoded = true;
        {
            AddressSpaceCap cap(64 << 20);
            try {
                decoded = nes::decodeImage(c.bytes.data(), c.bytes.size(), image, seen.error);
            } catch (const std::bad_alloc&) {
                seen.error = "out of memory";
            }
        }
        EXPECT_FALSE(decoded) << c.name;
        EXPECT_EQ(seen.error, c.error) << c.name;
        EXPECT_EQ(image.pixels, std::vector<uint32_t>{42}) << c.name;
    }

    // Flat pictures at their format's best ratio are not taken for short ones.
    PngLayout flat{2048, 2048, 8, PNG_COLOR_TYPE_GRAY, false, std::vector<Bytes>(2048, Bytes(2048, 0)), {}, {}};
    const Bytes flatPng = writePng(flat);
    EXPECT_LT(flatPng.size(), 2048u * 2048 / 1000);
    std::vector<Bytes> fine = {flatPng, writeJpeg(1024, 1024, std::vector<uint32_t>(1024 * 1024, rgba(50, 60, 70, 255)), true),
                               writeJpeg(1024, 1024, std::vector<uint32_t>(1024 * 1024, rgba(50, 60, 70, 255)), false)};
#ifdef PIXAROON_HAVE_GIFLIB
    fine.push_back(writeGif(1000, 1000, 0, 0, 1000, 1000, Bytes(1000 * 1000, 2), -1));
    EXPECT_LT(fine.back().size(), 1000u * 1000 / 200);
    // A first frame cropped to its art on a larger screen.
    fine.push_back(writeGif(1000, 1000, 10, 10, 2, 2, Bytes(4, 1), -1));
#endif
    for (const Bytes& bytes : fine) {
        nes::Image image;
        std::string error;
        EXPECT_TRUE(nes::decodeImage(bytes.data(), bytes.size(), image, error)) << error;
    }
}

// A BMP file: the 14-byte file header, then a 40-byte bitmap header of w x h at the given depth
// and the rows (zeros) the header promises.
Bytes bmp(int w, int h, int bits) {
    const size_t rowSize = (size_t(w) * bits + 31) / 32 * 4, table = bits <= 8 ? 4u << bits : 0;
    Bytes b(14 + 40 + table + rowSize * size_t(h), 0);
    const auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, uint32_t(b.size()));
    put32(10, uint32_t(14 + 40 + table));
    put32(14, 40);
    put32(18, uint32_t(w));
    put32(22, uint32_t(h));
    b[26] = 1;
    b[28] = uint8_t(bits);
    return b;
}

// An uncompressed true-colour TGA (image type 2; 10 is run-length) whose header claims w x h
// 24-bit pixels, followed by `bytes` bytes of pixel data.
Bytes tga(int w, int h, size_t bytes, int type = 2) {
    Bytes b(18 + bytes, 0x40);
    std::fill(b.begin(), b.begin() + 18, 0);
    b[2] = uint8_t(type);
    b[12] = uint8_t(w), b[13] = uint8_t(w >> 8), b[14] = uint8_t(h), b[15] = uint8_t(h >> 8);
    b[16] = 24;
    return b;
}

TEST(DecodeImage, BmpAndTgaDecode) {
    // A 2 x 2 bottom-up 24-bit BMP whose header puts the rows 4 bytes past the table.
    Bytes file = bmp(2, 2, 24);
    file.insert(file.begin() + 54, {0xEE, 0xEE, 0xEE, 0xEE});
    file[10] = 58;
    const unsigned char rows[16] = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    std::copy(rows, rows + 16, file.begin() + 58);
    nes::Image image;
    std::string error;
    ASSERT_TRUE(nes::decodeImage(file.data(), file.size(), image, error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{rgba(9, 8, 7, 255), rgba(12, 11, 10, 255),
                                                   rgba(3, 2, 1, 255), rgba(6, 5, 4, 255)}));
    // A top-left TGA of 2 x 1 with 32-bit pixels (blue, green, red, alpha).
    Bytes t = tga(2, 1, 8);
    t[16] = 32;
    t[17] = 0x28;
    const unsigned char px[8] = {1, 2, 3, 4, 5, 6, 7, 0};
    std::copy(px, px + 8, t.begin() + 18);
    ASSERT_TRUE(nes::decodeImage(t.data(), t.size(), image, error)) << error;
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{rgba(3, 2, 1, 4), rgba(7, 6, 5, 0)}));
    // 8192 wide decodes.
    const Bytes wide = tga(8192, 1, 8192 * 3);
    ASSERT_TRUE(nes::decodeImage(wide.data(), wide.size(), image, error)) << error;
    EXPECT_EQ(image.width, 8192);
    EXPECT_EQ(image.pixels[8191], rgba(0x40, 0x40, 0x40, 255));
    // A run-length file: one packet of 128 copies and one of 2 literal pixels.
    Bytes rle = tga(130, 1, 4 + 7, 10);
    const unsigned char packets[11] = {0xFF, 10, 20, 30, 0x01, 1, 2, 3, 4, 5, 6};
    std::copy(packets, packets + 11, rle.begin() + 18);
    ASSERT_TRUE(nes::decodeImage(rle.data(), rle.size(), image, error)) << error;
    EXPECT_EQ(image.pixels[127], rgba(30, 20, 10, 255));
    EXPECT_EQ(image.pixels[129], rgba(6, 5, 4, 255));
}

TEST(DecodeImage, FailuresLeaveThePictureAndGiveTheirText) {
    const Bytes bmpWide = bmp(8193, 1, 24), bmp2 = bmp(2, 2, 2);
    const Bytes jpeg = writeJpeg(16, 16, gradient(16, 16), false);
    Bytes jpegHuge = jpeg;
    setJpegSize(jpegHuge, 60000, 60000);
    Bytes jpegWide = jpeg;
    setJpegSize(jpegWide, 8193, 1);
    const std::string tooLarge = "The image is too large (8192 x 8192 at most).";
    std::vector<Refused> cases = {
        {"nothing", {}, "The image is empty or too large."},
        {"junk", Bytes(100, 0x5A), "Could not read the image (not a PNG, BMP, GIF, JPEG or TGA picture)."},
        {"BMP file header cut short", {'B', 'M', 0, 0, 0, 0}, "Could not read the image (the bitmap file header is cut short)."},
        {"BMP of 8193 x 1", bmpWide, tooLarge},
        {"BMP of 2 bits", bmp2, "Could not read the image (2-bit bitmaps are not supported)."},
        {"TGA of 8193 x 1", tga(8193, 1, 8193 * 3), tooLarge},
        {"TGA of 60000 x 60000", tga(60000, 60000, 64), tooLarge},
        {"TGA cut short", tga(100, 100, 100 * 100 * 3 - 1), "Could not read the image (the file is shorter than its picture)."},
        {"RLE TGA cut short", tga(1000, 1000, 7800, 10), "Could not read the image (the file is shorter than its picture)."},
        {"JPEG start only", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}, ""},
        {"JPEG of 60000 x 60000", jpegHuge, tooLarge},
        {"JPEG of 8193 x 1", jpegWide, tooLarge},
        {"GIF header only", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, ""},
    };
#ifdef PIXAROON_HAVE_GIFLIB
    Bytes gifHuge = writeGif(4, 4, 0, 0, 4, 4, Bytes(16, 1), -1);
    gifHuge[6] = 0x60;  // screen width 60000 (0xEA60), little-endian
    gifHuge[7] = 0xEA;
    gifHuge[8] = 0x60;
    gifHuge[9] = 0xEA;
    cases.push_back({"GIF of 60000 x 60000", gifHuge, tooLarge});
    Bytes gifWide = writeGif(4, 4, 0, 0, 4, 4, Bytes(16, 1), -1);
    gifWide[6] = 0x01;  // 8193 = 0x2001
    gifWide[7] = 0x20;
    cases.push_back({"GIF of 8193 x 4", gifWide, tooLarge});
    const Bytes gif = writeGif(4, 4, 0, 0, 4, 4, Bytes(16, 1), -1);
    cases.push_back({"GIF cut short", Bytes(gif.begin(), gif.end() - 8), ""});
#endif
    for (const Refused& c : cases) expectRefused(c, nes::decodeImage);
}

// Rewrites an uncompressed 4- or 8-bit BMP as run-length data, the way GIMP and Windows write it
// (ImageMagick writes 8-bit runs only): runs of equal pixels, stretches of differing ones given one
// by one, an end of row after each row and an end of picture.
void runLengthBmp(Bytes& file) {
    const auto get32 = [&file](size_t at) {
        return uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 | uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24;
    };
    const auto put32 = [&file](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
    };
    const uint32_t offset = get32(10), width = get32(18), height = get32(22), bits = file[28];
    ASSERT_TRUE((bits == 4 || bits == 8) && get32(30) == 0);
    const size_t rowSize = (width * bits + 31) / 32 * 4;
    Bytes runs;
    for (uint32_t y = 0; y < height; ++y) {
        const unsigned char* row = &file[offset + y * rowSize];
        std::vector<int> idx(width);
        for (uint32_t x = 0; x < width; ++x) idx[x] = bits == 8 ? row[x] : (x & 1 ? row[x / 2] & 15 : row[x / 2] >> 4);
        for (uint32_t x = 0; x < width;) {
            uint32_t run = 1, n = 0;
            while (x + run < width && run < 255 && idx[x + run] == idx[x]) ++run;
            while (run == 1 && x + n < width && n < 255 && !(x + n + 1 < width && idx[x + n + 1] == idx[x + n])) ++n;
            if (run > 1 || n < 3) {
                runs.insert(runs.end(), {uint8_t(run), uint8_t(bits == 8 ? idx[x] : idx[x] * 17)});
                x += run;
                continue;
            }
            runs.insert(runs.end(), {0, uint8_t(n)});
            const size_t start = runs.size();
            for (uint32_t i = 0; i < n; ++i) {
                if (bits == 8) runs.push_back(uint8_t(idx[x + i]));
                else if (i % 2 == 0) runs.push_back(uint8_t(idx[x + i] << 4));
                else runs.back() |= uint8_t(idx[x + i]);
            }
            if ((runs.size() - start) % 2) runs.push_back(0);
            x += n;
        }
        runs.insert(runs.end(), {0, 0});
    }
    runs.insert(runs.end(), {0, 1});
    file.resize(offset);
    file.insert(file.end(), runs.begin(), runs.end());
    put32(2, uint32_t(file.size()));
    put32(30, bits == 8 ? 1 : 2);
    put32(34, uint32_t(runs.size()));
}

// ImageMagick writes 16-bit pixels with their masks; without them the five bits a channel are meant.
void dropMasks(Bytes& file) {
    ASSERT_EQ(file[28], 16);
    ASSERT_EQ(file[54], 0x00);  // the red mask 0x7C00
    ASSERT_EQ(file[55], 0x7C);
    file[30] = 0;
}

TEST(DecodeImage, FilesWrittenByImageMagickMatchItsOwnDump) {
    ASSERT_TRUE(haveImageMagick()) << "ImageMagick is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    const std::string base = dir / "base.png";
    // A busy 37 x 23 source with a transparent corner, made by ImageMagick itself.
    ASSERT_TRUE(runCommand("convert -size 37x23 gradient:red-blue \\( -size 37x23 plasma:fractal -seed 7 \\) "
                    "-compose blend -define compose:args=50 -composite " + base));
    struct Made {
        const char* file;
        const char* options;
        int tolerance;
        void (*rewrite)(Bytes&);  // turns ImageMagick's file into a layout it does not write itself
    };
    std::vector<Made> made = {
        {"palette.png", "-colors 16 -fill none -draw 'color 0,0 floodfill' -type PaletteAlpha PNG8:", 0},
        {"grey.png", "-colorspace Gray -type Grayscale PNG8:", 0},
        {"deep.png", "-depth 16 PNG48:", 1},
        {"baseline.jpg", "-quality 92 ", 6},
        {"progressive.jpg", "-quality 92 -interlace Plane ", 6},
        {"v3.bmp", "BMP3:", 0},
        {"palette.bmp", "-colors 200 -type Palette -compress None BMP3:", 0},
        {"alpha.bmp", "-fill none -draw 'color 0,0 floodfill' -type TrueColorAlpha BMP:", 0},
        {"bilevel.bmp", "-type Bilevel BMP3:", 0},
        {"palette16.bmp", "-colors 16 -type Palette -compress None BMP3:", 0},
        // ImageMagick's default for a BMP of 256 colours or fewer: 8-bit runs.
        {"rle8.bmp", "-colors 200 -type Palette BMP3:", 0},
        {"rle8-v5.bmp", "-colors 16 -type Palette BMP:", 0},
        {"rle8-literal.bmp", "-colors 200 -type Palette -compress None BMP3:", 0, runLengthBmp},
        {"rle4.bmp", "-colors 16 -type Palette -compress None BMP3:", 0, runLengthBmp},
        {"rgb565.bmp", "-define bmp:subtype=RGB565 BMP:", 0},
        {"rgb555.bmp", "-define bmp:subtype=RGB555 BMP:", 0},
        {"rgb555-plain.bmp", "-define bmp:subtype=RGB555 BMP:", 0, dropMasks},
        // ImageMagick writes 1-5-5-5 and 4-4-4-4 pixels with alpha too, but reads them back wrong
        // itself (an opaque 1-bit alpha as 128, four bits v as 16 v): tests/nes/dib_test.cpp checks
        // those layouts.
        // The OS/2 header of 12 bytes, with three-byte colour table entries.
        {"os2.bmp", "BMP2:", 0},
        {"os2-palette.bmp", "-colors 200 -type Palette BMP2:", 0},
        {"os2-palette16.bmp", "-colors 16 -type Palette BMP2:", 0},
        {"os2-bilevel.bmp", "-type Bilevel BMP2:", 0},
        // ImageMagick writes TGA rows from the top but, unless told the orientation, marks them as
        // stored from the bottom: both origins are read here.
        {"picture.tga", "-type TrueColor ", 0},
        {"alpha.tga", "-fill none -draw 'color 0,0 floodfill' -type TrueColorAlpha -orient TopLeft ", 0},
        {"rle.tga", "-fill none -draw 'color 0,0 floodfill' -compress RLE -orient TopLeft ", 0},
        {"palette.tga", "-colors 50 -type Palette -orient TopLeft ", 0},
        {"grey.tga", "-colorspace Gray -type Grayscale ", 0},
    };
    if (nes::gifSupported()) made.push_back({"picture.gif", "-colors 32 ", 0});
    for (const Made& m : made) {
        SCOPED_TRACE(m.file);
        const std::string file = dir / m.file, dump = dir / (std::string(m.file) + ".rgba");
        ASSERT_TRUE(runCommand("convert " + base + " " + m.options + file));
        if (m.rewrite) {
            Bytes bytes;
            ASSERT_TRUE(nes::readFile(file, bytes));
            m.rewrite(bytes);
            writeBytes(file, bytes);
        }
        nes::Image image;
        std::string error;
        ASSERT_TRUE(nes::loadImageFile(file, image, error)) << error;
        const std::vector<uint32_t> expect = imageMagickPixels(file, dump);
        ASSERT_EQ(image.width, 37);
        ASSERT_EQ(image.height, 23);
        ASSERT_EQ(expect.size(), image.pixels.size());
        EXPECT_LE(maxDifference(image.pixels, expect), m.tolerance);
    }
}

// A zlib stream of `bytes` zero bytes, deflated a megabyte at a time.
Bytes zippedZeros(size_t bytes) {
    z_stream zs{};
    deflateInit(&zs, 9);
    const Bytes zeros(size_t(1) << 20, 0);
    Bytes out, buffer(size_t(1) << 16);
    for (size_t left = bytes;;) {
        const size_t n = std::min(left, zeros.size());
        zs.next_in = const_cast<unsigned char*>(zeros.data());
        zs.avail_in = uInt(n);
        left -= n;
        const int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            zs.next_out = buffer.data();
            zs.avail_out = uInt(buffer.size());
            rc = deflate(&zs, flush);
            out.insert(out.end(), buffer.data(), buffer.data() + (buffer.size() - zs.avail_out));
        } while (zs.avail_out == 0);
        if (rc == Z_STREAM_END) break;
    }
    deflateEnd(&zs);
    return out;
}

// Bytes no marker or escape can be taken from, the same every run.
Bytes noise(size_t n) {
    Bytes b(n);
    uint32_t x = 12345;
    for (unsigned char& c : b) {
        x = x * 1103515245u + 12345u;
        c = uint8_t((x >> 16) % 255);
    }
    return b;
}

void put32le(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

// A run-length 8-bit BMP of side x side with the given data; its colour table is black but for
// index 7, blue.
Bytes rle8Bmp(uint32_t side, const Bytes& data) {
    Bytes b = bmp(1, 1, 8);
    b.resize(14 + 40 + 1024);
    put32le(b, 18, side);
    put32le(b, 22, side);
    put32le(b, 30, 1);
    b[54 + 4 * 7] = 200;
    b.insert(b.end(), data.begin(), data.end());
    put32le(b, 2, uint32_t(b.size()));
    return b;
}

// Small files that claim a large picture and do not hold it: each reader takes at most ten times
// the file's size plus 64 MiB (the growth of a child process's resident set) or refuses the
// file. Real pictures of the same sizes, small because they are flat, still decode: their memory
// comes as their data proves it.
TEST(DecodeImage, SmallFilesThatClaimLargePicturesStayWithinTenTimesTheirSize) {
    struct Hostile {
        const char* name;
        Bytes bytes;
        bool aseprite;
    };
    std::vector<Hostile> cases;

    // PNG: a picture of 8192 x 8192 grey whose zlib data holds 70 KB of rows: past zlib's best
    // ratio for the size, but it unpacks to eight rows.
    {
        Bytes png = claimedSize(8192, 8192);
        png.resize(8 + 25);
        png[8 + 8 + 9] = PNG_COLOR_TYPE_GRAY;
        const uint32_t crc = chunkCrc(Bytes(png.begin() + 12, png.begin() + 29));
        for (int i = 0; i < 4; ++i) png[29 + i] = uint8_t(crc >> (24 - 8 * i));
        appendChunk(png, "IDAT", asew::zip(noise(70000), 0));
        appendChunk(png, "IEND", {});
        cases.push_back({"PNG of 8192 x 8192 with 70 KB of rows", png, false});
    }
    // JPEG: a baseline picture of 8192 x 8192 with enough scan data for its blocks, which is noise
    // that ends long before the picture.
    {
        Bytes jpeg = writeJpeg(16, 16, gradient(16, 16), false);
        setJpegSize(jpeg, 8192, 8192);
        const Bytes junk = noise(450000);
        jpeg.insert(jpeg.end() - 2, junk.begin(), junk.end());
        cases.push_back({"baseline JPEG of 8192 x 8192 whose data ends early", jpeg, false});
    }
#ifdef PIXAROON_HAVE_GIFLIB
    // GIF: a screen and frame of 8192 x 8192 whose 40 KB of codes could fill it, but every code
    // clears the table, and the data stops without an end.
    {
        Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x20, 0x00, 0x20, 0x80, 0, 0, 0, 0, 0, 255, 255, 255};
        gif.insert(gif.end(), {0x2C, 0, 0, 0, 0, 0x00, 0x20, 0x00, 0x20, 0, 2});
        Bytes codes;
        uint32_t bits = 0;
        int count = 0;
        while (codes.size() < 40000) {  // clear code 4 in 3 bits, packed from the low bit up
            bits |= 4u << count;
            count += 3;
            while (count >= 8) {
                codes.push_back(uint8_t(bits));
                bits >>= 8;
                count -= 8;
            }
        }
        for (size_t at = 0; at < codes.size(); at += 255) {
            const size_t n = std::min<size_t>(255, codes.size() - at);
            gif.push_back(uint8_t(n));
            gif.insert(gif.end(), codes.begin() + std::ptrdiff_t(at), codes.begin() + std::ptrdiff_t(at + n));
        }
        cases.push_back({"GIF of 8192 x 8192 whose codes clear the table and end early", gif, false});
    }
#endif
    // RLE8 BMP: 8192 x 8192 with the bytes runs would need, whose first escape ends the picture.
    {
        Bytes data(527000, 0);
        data[1] = 1;
        cases.push_back({"RLE8 BMP of 8192 x 8192 that ends at once", rle8Bmp(8192, data), false});
    }
    // Run-length TGA: 8192 x 8192 grey with as many bytes as whole runs would need, in packets
    // that each promise 128 pixels given one by one and hold 128 bytes: they end at an eighth.
    {
        Bytes t = tga(8192, 8192, 1048600, 11);
        t[16] = 8;
        std::fill(t.begin() + 18, t.end(), 0x7F);
        cases.push_back({"run-length TGA of 8192 x 8192 whose packets end early", t, false});
    }

    for (const Hostile& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_LT(c.bytes.size(), size_t(1100000));
        const double boundMb = double(c.bytes.size()) * 10 / 1048576 + 64;
        const ChildPeak peak = peakInChild([&c](std::string& error) {
            if (!c.aseprite) {
                nes::Image image;
                return nes::decodeImage(c.bytes.data(), c.bytes.size(), image, error);
            }
            nes::AseFile file;
            return nes::parseAseprite(c.bytes.data(), c.bytes.size(), file, error) &&
                   !nes::aseFlatten(file, 0, true).pixels.empty();
        });
        ASSERT_TRUE(peak.reported);
        EXPECT_LE(peak.mb, boundMb);
        EXPECT_FALSE(peak.ok);
        EXPECT_NE(peak.error, "");
    }

    // Aseprite: a canvas of 8192 x 8192 with one cel as large, all zeros: 256 MiB in 261 KB. The
    // cel's data proves the picture once unpacked, so it opens, as a PNG of it does; it takes the
    // unpacked cel and the flattened picture, no more.
    {
        asew::Header h;
        h.width = h.height = 8192;
        asew::Frame f;
        f.chunks = {asew::layer("A"), asew::zipCel(0, 0, 0, 8192, 8192, zippedZeros(size_t(8192) * 8192 * 4))};
        const Bytes bytes = asew::file(h, {f});
        const double pictureMb = 8192.0 * 8192 * 4 / 1048576;
        const ChildPeak peak = peakInChild([&bytes](std::string& error) {
            nes::AseFile file;
            return nes::parseAseprite(bytes.data(), bytes.size(), file, error) &&
                   !nes::aseFlatten(file, 0, true).pixels.empty();
        });
        ASSERT_TRUE(peak.reported);
        EXPECT_TRUE(peak.ok) << peak.error;
        EXPECT_LE(peak.mb, 2 * pictureMb + 64);
    }

    // Flat pictures of 4096 x 4096 in a few kilobytes.
    std::vector<std::pair<const char*, Bytes>> real;
    const Bytes flatPng = writePng({4096, 4096, 1, PNG_COLOR_TYPE_GRAY, false, std::vector<Bytes>(4096, Bytes(512, 0)), {}, {}});
    EXPECT_LT(flatPng.size(), 4000u);
    real.push_back({"1-bit PNG", flatPng});
    real.push_back({"interlaced 1-bit PNG",
                    writePng({4096, 4096, 1, PNG_COLOR_TYPE_GRAY, true, std::vector<Bytes>(4096, Bytes(512, 0)), {}, {}})});
    real.push_back({"baseline JPEG", writeJpeg(4096, 4096, std::vector<uint32_t>(4096 * 4096, rgba(50, 60, 70, 255)), false)});
#ifdef PIXAROON_HAVE_GIFLIB
    real.push_back({"GIF", writeGif(4096, 4096, 0, 0, 4096, 4096, Bytes(size_t(4096) * 4096, 2), -1)});
#endif
    {
        Bytes runs;
        for (int y = 0; y < 4096; ++y) {
            for (int i = 0; i < 16; ++i) runs.insert(runs.end(), {255, 7});
            runs.insert(runs.end(), {16, 7, 0, 0});
        }
        runs.insert(runs.end(), {0, 1});
        real.push_back({"RLE8 BMP", rle8Bmp(4096, runs)});
    }
    {
        Bytes t = tga(4096, 4096, size_t(4096) * 4096 / 128 * 2, 11);
        t[16] = 8;
        for (size_t at = 18; at < t.size(); at += 2) t[at] = 0xFF, t[at + 1] = 0x80;
        real.push_back({"run-length TGA", t});
    }
    for (const auto& [name, bytes] : real) {
        SCOPED_TRACE(name);
        nes::Image image;
        std::string error;
        ASSERT_TRUE(nes::decodeImage(bytes.data(), bytes.size(), image, error)) << error;
        EXPECT_EQ(image.width, 4096);
        ASSERT_EQ(image.pixels.size(), size_t(4096) * 4096);
        EXPECT_EQ(image.pixels.back(), image.pixels.front());
        EXPECT_EQ(image.pixels.back() >> 24, 255u);
    }
}

}  // namespace
