// Decoding every picture format through one entry: JPEG from libjpeg-turbo's own encoder, GIF
// from giflib's, the exact failure texts, sizes refused from the header before any picture-sized
// allocation, and (where ImageMagick is installed) files it writes against its own RGBA dump.
#include <gtest/gtest.h>

#include <png.h>
// jpeglib.h needs FILE declared before it.
#include <cstdio>
#include <jpeglib.h>
#ifdef PIXAROON_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include <cstdlib>
#include <cstring>
#include <string>

#include "nes/fileio.h"
#include "nes/image.h"
#include "tests/temp_dir.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Red sits in the lowest byte and alpha in the highest, so opaque red, rgba(255, 0, 0, 255), is
// 0xFF0000FF. On a little-endian machine the bytes in memory then run R, G, B, A, which the
// ImageMagick comparison relies on.
uint32_t rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return r | g << 8 | b << 16 | a << 24; }

// c counts from 0 for red to 3 for alpha. The result is a signed int so that maxDifference can
// subtract two of them.
int channelAt(uint32_t p, int c) { return int(p >> (8 * c) & 0xFF); }

// An RGB JPEG of the given picture, baseline or progressive, at high quality.
Bytes writeJpeg(int w, int h, const std::vector<uint32_t>& pixels, bool progressive, int quality = 95) {
    jpeg_compress_struct info{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before the compressor is created, since creating it can
    // already report an error. The standard one prints its message and exits the process, so a
    // failed encode ends the test program.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* mem = nullptr;
    unsigned long size = 0;
    // With a null buffer and size 0 the library allocates the memory itself and grows it as
    // needed; the caller releases it with free.
    jpeg_mem_dest(&info, &mem, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. Quality and progression
    // come after, because this call would overwrite them.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    Bytes row(size_t(w) * 3);
    // jpeg_write_scanlines advances next_scanline, so the loop has no counter of its own. All rows
    // must be written before jpeg_finish_compress.
    while (info.next_scanline < info.image_height) {
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) row[size_t(x) * 3 + c] = uint8_t(channelAt(pixels[info.next_scanline * w + x], c));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    // Finishing flushes the last output and sets mem and size to their final values, so the copy
    // is made only after it. Destroying the compressor does not free mem.
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    Bytes out(mem, mem + size);
    std::free(mem);
    return out;
}

// Smooth gradients survive JPEG closely; sharp edges would not.
std::vector<uint32_t> gradient(int w, int h) {
    std::vector<uint32_t> px;
    // Dividing by w - 1 and h - 1 makes the last column and row reach exactly 255: at width 40, x
    // = 1 gives 255 / 39 = 6 and x = 39 gives 255. Both sizes must be at least 2.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px.push_back(rgba(x * 255 / (w - 1), y * 255 / (h - 1), 128, 255));
    return px;
}

// Gives the largest difference in a single channel, alpha included. It stops at the end of the
// shorter list and says nothing of a length mismatch, so its callers assert the picture's size
// first.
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
        // A marker text: a successful decode must leave the caller's error string as it was.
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
    // The scan starts after the two-byte start marker, and the bound keeps the writes up to i + 8
    // inside the data. C0 marks a baseline frame and C2 a progressive one. Two length bytes and
    // the precision follow the marker, then height before width: 60000 is written as EA 60.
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
// The write callback for giflib: UserData is the Bytes pointer handed to EGifOpen. Returning the
// full size reports that everything was written; a smaller count would count as a write error.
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
    // The version goes out with the screen descriptor, so it must be chosen before that call.
    EGifSetGifVersion(gif, true);
    EGifPutScreenDesc(gif, sw, sh, 2, 0, map);
    GraphicsControlBlock gcb{};
    // giflib takes -1 as no transparent colour and leaves the flag in the extension clear.
    gcb.TransparentColor = transparent;
    GifByteType ext[4];
    const size_t len = EGifGCBToExtension(&gcb, ext);
    // A graphics control extension applies to the image that follows it, so it is written before
    // the image descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(len), ext);
    EGifPutImageDesc(gif, left, top, fw, fh, interlace, nullptr);
    // Interlaced rows go out in pass order.
    std::vector<int> order;
    if (interlace) {
        // The four GIF passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd
        // from 1. For 11 rows the order is 0, 8, 4, 2, 6, 10, 1, 3, 5, 7, 9.
        const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = start[pass]; y < fh; y += step[pass]) order.push_back(y);
    } else {
        for (int y = 0; y < fh; ++y) order.push_back(y);
    }
    // The indices stay in picture order and only the order of writing changes. The cast is there
    // because EGifPutLine takes a non-const pointer.
    for (int y : order) EGifPutLine(gif, const_cast<GifPixelType*>(indices.data() + size_t(y) * fw), fw);
    // Closing still writes the trailer through appendGif, so out is complete only after this call
    // and must outlive gif.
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
    // Pixels outside the frame and pixels of the transparent index both come out as 0, with no
    // colour left under the zero alpha.
    EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0, 0, 0, 0, 0,  //
                                                   0, R, G, B, 0,  //
                                                   0, 0, R, G, 0,  //
                                                   0, 0, 0, 0, 0}));

    // Interlaced rows land where they belong.
    Bytes indices;
    // Neighbouring rows get different colours, so a row put in the wrong place next to its own
    // shows up.
    for (int y = 0; y < 11; ++y) indices.push_back(uint8_t(y % 4));
    const Bytes interlaced = writeGif(1, 11, 0, 0, 1, 11, indices, -1, true);
    ASSERT_TRUE(nes::decodeImage(interlaced.data(), interlaced.size(), image, error)) << error;
    // No index is transparent in this file, so index 0 is opaque black here and not 0 as above.
    const uint32_t colours[4] = {rgba(0, 0, 0, 255), R, G, B};
    for (int y = 0; y < 11; ++y) EXPECT_EQ(image.pixels[size_t(y)], colours[y % 4]) << y;
}
#endif

TEST(DecodeImage, FailuresLeaveThePictureAndGiveTheirText) {
    const Bytes jpeg = writeJpeg(16, 16, gradient(16, 16), false);
    Bytes jpegHuge = jpeg;
    // Only the header changes; the compressed data is still that of a 16 x 16 picture.
    setJpegSize(jpegHuge, 60000, 60000);
    Bytes jpegWide = jpeg;
    // One past the limit in width with a height of 1: the limit holds for each side, however few
    // pixels there are in total.
    setJpegSize(jpegWide, 8193, 1);
    const std::string tooLarge = "The image is too large (8192 x 8192 at most).";
    struct Refused {
        const char* name;
        Bytes bytes;
        std::string error;  // "" for any "Could not read the image (...)."
    };
    std::vector<Refused> cases = {
        {"nothing", {}, "The image is empty or too large."},
        {"junk", Bytes(100, 0x5A), "Could not read the image (not a PNG, JPEG or GIF picture)."},
        {"BMP", {'B', 'M', 0, 0, 0, 0}, "Could not read the image (not a PNG, JPEG or GIF picture)."},
        {"JPEG start only", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00}, ""},
        {"JPEG of 60000 x 60000", jpegHuge, tooLarge},
        {"JPEG of 8193 x 1", jpegWide, tooLarge},
        {"GIF header only", {'G', 'I', 'F', '8', '9', 'a', 1, 0}, ""},
    };
#ifdef PIXAROON_HAVE_GIFLIB
    Bytes gifHuge = writeGif(4, 4, 0, 0, 4, 4, Bytes(16, 1), -1);
    // The six signature bytes come first, then the width in bytes 6 and 7 and the height in bytes
    // 8 and 9.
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
    // The file ends with a block terminator and a trailer byte, so losing eight bytes also cuts
    // into the frame's pixel data.
    cases.push_back({"GIF cut short", Bytes(gif.begin(), gif.end() - 8), ""});
#endif
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.name);
        nes::Image image;
        // Marker values that do not form a real picture; finding them again below shows that a
        // refusal wrote nothing to the image.
        image.width = 5;
        image.pixels = {42};
        std::string error;
        EXPECT_FALSE(nes::decodeImage(c.bytes.data(), c.bytes.size(), image, error));
        if (c.error.empty()) {
            // rfind from position 0 can match only at the start, so this tests the prefix. The
            // detail in brackets is left open.
            EXPECT_EQ(error.rfind("Could not read the image", 0), 0u) << error;
            EXPECT_EQ(error.back(), '.') << error;
        } else {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(image.width, 5);
        EXPECT_EQ(image.pixels, std::vector<uint32_t>{42});
    }
}

// The real ImageMagick, not a stand-in: the tests below check our decoders against its output.
bool haveImageMagick() {
    FILE* p = popen("convert -version 2>/dev/null", "r");
    if (!p) return false;
    char buf[256] = {};
    const size_t n = fread(buf, 1, sizeof buf - 1, p);
    pclose(p);
    // The output is searched for the name because another program could also be called convert.
    return std::string(buf, n).find("Version: ImageMagick") != std::string::npos;
}

bool run(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(DecodeImage, FilesWrittenByImageMagickMatchItsOwnDump) {
    if (!haveImageMagick()) GTEST_SKIP() << "ImageMagick is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    const std::string base = dir / "base.png";
    // A busy 37 x 23 source with a transparent corner, made by ImageMagick itself.
    ASSERT_TRUE(run("convert -size 37x23 gradient:red-blue \\( -size 37x23 plasma:fractal -seed 7 \\) "
                    "-compose blend -define compose:args=50 -composite " + base));
    struct Made {
        const char* file;
        // Placed directly before the output path on the command line. It therefore ends either in
        // a format prefix such as PNG8: or in a space.
        const char* options;
        // The largest channel difference allowed: 0 for the palette, grey and GIF files, 1 where
        // 16-bit samples are reduced to 8, and 6 for JPEG, whose decoders may round differently.
        int tolerance;
    };
    std::vector<Made> made = {
        {"palette.png", "-colors 16 -fill none -draw 'color 0,0 floodfill' -type PaletteAlpha PNG8:", 0},
        {"grey.png", "-colorspace Gray -type Grayscale PNG8:", 0},
        {"deep.png", "-depth 16 PNG48:", 1},
        {"baseline.jpg", "-quality 92 ", 6},
        {"progressive.jpg", "-quality 92 -interlace Plane ", 6},
    };
    if (nes::gifSupported()) made.push_back({"picture.gif", "-colors 32 ", 0});
    for (const Made& m : made) {
        SCOPED_TRACE(m.file);
        const std::string file = dir / m.file, dump = dir / (std::string(m.file) + ".rgba");
        ASSERT_TRUE(run("convert " + base + " " + m.options + file));
        // The dump is made from the converted file, not from base.png, so what the encoding lost
        // is missing on both sides and only the decoders are compared. It is raw data without a
        // header, four bytes a pixel.
        ASSERT_TRUE(run("convert " + file + " -depth 8 rgba:" + dump));
        nes::Image image;
        std::string error;
        ASSERT_TRUE(nes::loadImageFile(file, image, error)) << error;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(dump, bytes));
        ASSERT_EQ(image.width, 37);
        ASSERT_EQ(image.height, 23);
        // This must hold before the memcpy below, which copies bytes.size() bytes into a buffer
        // sized from the decoded picture.
        ASSERT_EQ(bytes.size(), image.pixels.size() * 4);
        std::vector<uint32_t> expect(image.pixels.size());
        std::memcpy(expect.data(), bytes.data(), bytes.size());
        EXPECT_LE(maxDifference(image.pixels, expect), m.tolerance);
    }
}

}  // namespace
