#include "nes/image.h"

#include <png.h>
#include <zlib.h>
// jpeglib.h needs FILE declared before it.
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>
#ifdef PIXAROON_HAVE_GIFLIB
#include <gif_lib.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

#include "nes/dib.h"
#include "nes/fileio.h"

namespace nes {

namespace {

uint32_t bigEndian32(const unsigned char* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// libpng allocates an ancillary chunk's whole declared length before reading it, and for a chunk
// over its own limit it only warns, so a few bytes claiming a 1.5 GiB text chunk cost 1.5 GiB.
// The whole file is in memory: every chunk up to IEND must fit in what is there.
bool chunksFit(const unsigned char* data, size_t size) {
    size_t at = 8;
    while (size - at >= 8) {
        const uint32_t length = bigEndian32(data + at);
        if (length > size - at - 8 || size - at - 8 - length < 4) return false;
        if (std::memcmp(data + at + 4, "IEND", 4) == 0) break;
        at += 12 + size_t(length);
    }
    return true;
}

// The bytes of the unpacked rows of the IHDR's picture: a filter byte and the packed samples of
// every row, of each of the seven passes when interlaced. The chunks have been checked to fit the
// file; libpng has checked the header's fields.
uint64_t pngRowBytes(const unsigned char* data) {
    const uint64_t width = bigEndian32(data + 16), height = bigEndian32(data + 20);
    const unsigned depth = data[24], type = data[25];
    const uint64_t channels = type == 2 ? 3 : type == 4 ? 2 : type == 6 ? 4 : 1;
    const auto rows = [&](uint64_t w, uint64_t h) { return w == 0 ? 0 : h * (1 + (w * channels * depth + 7) / 8); };
    if (data[28] == 0) return rows(width, height);
    // Adam7: each pass starts at (x0, y0) and takes every dx-th column and dy-th row.
    static const unsigned kX0[7] = {0, 4, 0, 2, 0, 1, 0}, kY0[7] = {0, 0, 4, 0, 2, 0, 1};
    static const unsigned kDx[7] = {8, 8, 4, 4, 2, 2, 1}, kDy[7] = {8, 8, 8, 4, 4, 2, 2};
    uint64_t total = 0;
    for (int p = 0; p < 7; ++p) {
        const uint64_t w = width > kX0[p] ? (width - kX0[p] + kDx[p] - 1) / kDx[p] : 0;
        const uint64_t h = height > kY0[p] ? (height - kY0[p] + kDy[p] - 1) / kDy[p] : 0;
        total += rows(w, h);
    }
    return total;
}

// Whether the IDAT chunks unpack to all the rows the header claims. zlib turns 2 bits into 258
// bytes, so a few kilobytes may hold a picture of 8192 x 8192, and libpng would allocate the
// picture before it finds the data ending early: the data is unpacked once into a small buffer
// and thrown away, and only a picture whose rows are all there gets its memory.
bool pngDataInflates(const unsigned char* data, size_t size) {
    if (size < 8 + 8 + 13) return true;  // libpng has refused such a file already
    const uint64_t need = pngRowBytes(data);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    std::vector<unsigned char> scratch(size_t(1) << 16);
    uint64_t produced = 0;
    bool ended = false;
    for (size_t at = 8; size - at >= 12 && produced < need && !ended;) {
        const uint32_t length = bigEndian32(data + at);
        if (length > size - at - 12 || std::memcmp(data + at + 4, "IEND", 4) == 0) break;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0) {
            zs.next_in = const_cast<unsigned char*>(data + at + 8);
            zs.avail_in = uInt(length);
            while (zs.avail_in > 0 && produced < need) {
                zs.next_out = scratch.data();
                zs.avail_out = uInt(scratch.size());
                const int rc = inflate(&zs, Z_NO_FLUSH);
                produced += scratch.size() - zs.avail_out;
                if (rc == Z_STREAM_END || (rc != Z_OK && rc != Z_BUF_ERROR)) {
                    ended = true;
                    break;
                }
                if (rc == Z_BUF_ERROR && zs.avail_in > 0) break;
            }
        }
        at += 12 + size_t(length);
    }
    inflateEnd(&zs);
    return produced >= need;
}

// Makes room for `rows` rows of `width` pixels, of `height` in all: the room doubles, so a decoder
// that fills rows as its data proves them holds at most twice what it has decoded.
void growRows(std::vector<uint32_t>& pixels, size_t width, size_t rows, size_t height) {
    if (pixels.size() >= rows * width) return;
    const size_t room = std::min(height, std::max<size_t>(rows, std::max<size_t>(16, pixels.size() / width * 2)));
    pixels.reserve(room * width);
    pixels.resize(room * width, 0);
}

// libjpeg reports fatal errors through error_exit, which must not return: jump back to the
// decoder with libjpeg's own text of the error.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool endedEarly;   // the file ended, or a marker came, before the data did
    bool dataMissing;  // ... and the decoder needed bits that were not there
};

void jpegFail(j_common_ptr info) {
    JpegError* err = reinterpret_cast<JpegError*>(info->err);
    info->err->format_message(info, err->message);
    std::longjmp(err->jump, 1);
}

// Warnings are not shown, but a picture whose data ends early is refused: libjpeg would fill the
// rest with nothing and call it decoded, at the size the header claims.
void jpegQuiet(j_common_ptr info, int level) {
    JpegError* err = reinterpret_cast<JpegError*>(info->err);
    if (level < 0 && (info->err->msg_code == JWRN_JPEG_EOF || info->err->msg_code == JWRN_HIT_MARKER))
        err->endedEarly = true;
    if (level < 0 && info->err->msg_code == JWRN_HIT_MARKER) err->dataMissing = true;
}

// The bytes of entropy-coded data after every start of scan: the compressed picture itself, not
// its tables or comments.
uint64_t jpegScanBytes(const unsigned char* d, size_t n) {
    uint64_t total = 0;
    size_t at = 2;
    while (at + 1 < n) {
        if (d[at] != 0xFF || d[at + 1] == 0xFF) {  // junk or fill bytes before a marker
            ++at;
            continue;
        }
        const unsigned marker = d[at + 1];
        if (marker == 0xD9) break;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {
            at += 2;
            continue;
        }
        if (at + 3 >= n) break;
        const size_t length = size_t(d[at + 2]) << 8 | d[at + 3];
        if (length < 2) break;
        at += 2 + length;
        if (marker != 0xDA) continue;
        // The data runs to the next marker; a stuffed zero or a restart marker belongs to it.
        while (at < n) {
            if (d[at] == 0xFF && at + 1 < n && d[at + 1] != 0 && !(d[at + 1] >= 0xD0 && d[at + 1] <= 0xD7)) break;
            ++total;
            ++at;
        }
    }
    return total;
}

// The fewest bits of scan data that can code the picture: every 8 x 8 block of every component
// needs a code for its DC value, which takes a bit at least, and a sequential picture also an end
// of block; progressive pictures may code the rest of many blocks in one run. Arithmetic coding
// could pack flat blocks tighter, but no encoder in use writes it, and a file that needs it to
// fit its size is held to the same rule.
uint64_t jpegMinimumBits(const jpeg_decompress_struct& info) {
    uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c)
        blocks += uint64_t(info.comp_info[c].width_in_blocks) * info.comp_info[c].height_in_blocks;
    return info.progressive_mode ? blocks : blocks * 2;
}

// libjpeg's own work memory besides the picture: row buffers and tables.
constexpr long kJpegWorkMemory = 16L << 20;
// Coefficient memory of a progressive picture per byte of scan data: 128 bytes a block, and at
// least a bit of data a block.
constexpr long kJpegBytesPerScanByte = 8 * 128;

// A progressive file can hold any number of scans, each a pass over the whole picture; real
// encoders write about ten, so thousands only burn time.
constexpr int kJpegMaxScans = 500;

void jpegScanLimit(j_common_ptr info) {
    j_decompress_ptr d = reinterpret_cast<j_decompress_ptr>(info);
    if (d->is_decompressor && d->input_scan_number > kJpegMaxScans) {
        JpegError* err = reinterpret_cast<JpegError*>(info->err);
        std::snprintf(err->message, sizeof err->message, "more than %d scans", kJpegMaxScans);
        std::longjmp(err->jump, 1);
    }
}

// Everything the decoder allocates lives in this state so that a jump out of libjpeg leaves
// nothing behind: locals changed after setjmp would be unreliable there.
struct JpegState {
    jpeg_decompress_struct info{};
    JpegError err{};
    jpeg_progress_mgr progress{};
    std::vector<uint32_t> pixels;
    std::vector<unsigned char> row;
};

bool decodeJpeg(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels) {
    auto state = std::make_unique<JpegState>();
    jpeg_decompress_struct& info = state->info;
    info.err = jpeg_std_error(&state->err.mgr);
    state->err.mgr.error_exit = jpegFail;
    state->err.mgr.emit_message = jpegQuiet;
    if (setjmp(state->err.jump)) {
        error = unreadableImage(state->err.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    state->progress.progress_monitor = jpegScanLimit;
    info.progress = &state->progress;
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    if (!imageSizeAllowed(info.image_width, info.image_height, maxPixels, error)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    const uint64_t scanBytes = jpegScanBytes(data, size);
    if (scanBytes * 8 < jpegMinimumBits(info)) {
        error = unreadableImage("the picture data is too short for its size");
        jpeg_destroy_decompress(&info);
        return false;
    }
    // A progressive picture keeps every coefficient until its last scan is in; what it may take
    // follows from the data present, and libjpeg refuses to go past it rather than swap.
    info.mem->max_memory_to_use =
        kJpegWorkMemory + long(std::min<uint64_t>(scanBytes, uint64_t(1) << 19)) * kJpegBytesPerScanByte;
    // libjpeg converts neither CMYK nor YCCK to RGB: ask for CMYK and do it here.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&info);
    // A progressive picture has read all its scans by now, before any pixel memory exists.
    if (info.progressive_mode && state->err.endedEarly) {
        error = unreadableImage("the picture data ends early");
        jpeg_destroy_decompress(&info);
        return false;
    }
    const size_t width = info.output_width, height = info.output_height;
    if (info.output_components != 4) {
        error = unreadableImage("unexpected colour layout");
        jpeg_destroy_decompress(&info);
        return false;
    }
    state->row.resize(width * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {state->row.data()};
        const size_t y = info.output_scanline;
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        // A sequential picture's rows are decoded as its data arrives, and its memory grows with
        // them: data that ends early costs what it held, not what the header claims.
        if (state->err.dataMissing) {
            error = unreadableImage("the picture data ends early");
            jpeg_destroy_decompress(&info);
            return false;
        }
        growRows(state->pixels, width, y + 1, height);
        uint32_t* dst = state->pixels.data() + y * width;
        const unsigned char* p = state->row.data();
        for (size_t x = 0; x < width; ++x, p += 4) {
            if (cmyk) {
                // Adobe writes CMYK inverted, which is what every CMYK JPEG in use carries.
                const unsigned k = p[3];
                dst[x] = (p[0] * k + 127) / 255 | ((p[1] * k + 127) / 255) << 8 | ((p[2] * k + 127) / 255) << 16 |
                         0xFF000000u;
            } else {
                std::memcpy(&dst[x], p, 4);
            }
        }
    }
    if (info.output_scanline < info.output_height) {
        error = unreadableImage("the picture data ends early");
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out.width = int(width);
    out.height = int(height);
    out.pixels = std::move(state->pixels);
    return true;
}

#ifdef PIXAROON_HAVE_GIFLIB
struct GifSource {
    const unsigned char* data;
    size_t size;
    size_t at = 0;
};

int gifRead(GifFileType* gif, GifByteType* to, int count) {
    GifSource* src = static_cast<GifSource*>(gif->UserData);
    const size_t n = std::min(size_t(std::max(count, 0)), src->size - src->at);
    std::memcpy(to, src->data + src->at, n);
    src->at += n;
    return int(n);
}

std::string gifReason(int code) {
    const char* text = GifErrorString(code);
    return unreadableImage(text ? text : "damaged GIF data");
}

// The most pixels `bytes` of LZW codes can give. Since the last clear code, the j-th code stands
// for at most j pixels (each table entry is one longer than the code before it) and never more
// than the table's 4096; a code takes at least the starting code size plus one bit, and the code
// size grows with the table, to 12 bits once 4096 codes have passed.
uint64_t lzwMaxPixels(uint64_t bytes, int minCodeSize) {
    uint64_t bits = bytes * 8, pixels = 0;
    for (uint64_t j = 1; j <= 4096; ++j) {
        int floorLog2 = 0;
        while ((j >> (floorLog2 + 1)) != 0) ++floorLog2;
        const uint64_t width = uint64_t(std::max(minCodeSize + 1, std::min(12, floorLog2)));
        if (bits < width) return pixels;
        bits -= width;
        pixels += j;
    }
    return pixels + bits / 12 * 4096;
}

// What the LZW data of a GIF holds, walked from its blocks: the first frame's starting code size
// and bytes, and the bytes of every frame. A walk that runs off the end stops there; giflib
// reports the damage itself.
struct GifData {
    int firstCodeSize = 0;
    uint64_t firstBytes = 0, allBytes = 0;
    bool firstSeen = false;
};

GifData gifData(const unsigned char* d, size_t n) {
    GifData out;
    size_t at = 13;
    if (n < at) return out;
    if (d[10] & 0x80) at += 3u << ((d[10] & 7) + 1);
    const auto subBlocks = [&](uint64_t* sum) {
        while (at < n) {
            const size_t length = d[at++];
            if (length == 0) return true;
            if (length > n - at) {
                if (sum) *sum += n - at;
                at = n;
                return false;
            }
            if (sum) *sum += length;
            at += length;
        }
        return false;
    };
    while (at < n) {
        const unsigned char kind = d[at++];
        if (kind == 0x21) {
            ++at;  // the extension's label
            if (!subBlocks(nullptr)) break;
        } else if (kind == 0x2C) {
            if (n - at < 10) break;
            const unsigned char flags = d[at + 8];
            at += 9;
            if (flags & 0x80) at += 3u << ((flags & 7) + 1);
            if (at >= n) break;
            const int codeSize = d[at++];
            uint64_t bytes = 0;
            const bool whole = subBlocks(&bytes);
            if (!out.firstSeen) {
                out.firstSeen = true;
                out.firstCodeSize = codeSize;
                out.firstBytes = bytes;
            }
            out.allBytes += bytes;
            if (!whole) break;
        } else {
            break;
        }
    }
    return out;
}

// Reads the first frame, drawing it on `canvas` (the logical screen's pixels) when that is not
// null; `width` and `height` are set to the screen's size, which is checked before the frame is
// read, and `inside` to how many of the frame's pixels fall on the screen. Read record by
// record: the whole-file reader would allocate every frame of an animation, each as large as its
// header claims.
bool readFirstGifFrame(const unsigned char* data, size_t size, uint64_t maxPixels, uint32_t* canvas, int& width,
                       int& height, uint64_t& inside, std::string& error) {
    GifSource src{data, size};
    int code = 0;
    GifFileType* gif = DGifOpen(&src, gifRead, &code);
    if (!gif) {
        error = gifReason(code);
        return false;
    }
    struct Closer {
        GifFileType* gif;
        ~Closer() {
            int ignored = 0;
            DGifCloseFile(gif, &ignored);
        }
    } closer{gif};
    width = gif->SWidth, height = gif->SHeight;
    if (!imageSizeAllowed(uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0)), maxPixels, error)) return false;
    if (width <= 0 || height <= 0) {
        error = unreadableImage("the picture has no size");
        return false;
    }
    // The first frame is filled from its own codes, and a size they cannot reach is refused
    // before anything is allocated. Encoders may crop the first frame to its art, so the screen
    // around it may be larger than the codes: up to kImageFreePixels, or what the codes of all
    // frames could fill.
    const GifData lzw = gifData(data, size);
    if (uint64_t(width) * uint64_t(height) > std::max(kImageFreePixels, lzwMaxPixels(lzw.allBytes, 0))) {
        error = unreadableImage("the picture data is too short for its size");
        return false;
    }
    int transparent = -1;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            error = gifReason(gif->Error);
            return false;
        }
        if (type == TERMINATE_RECORD_TYPE) {
            error = unreadableImage("the file holds no picture");
            return false;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int extCode = 0;
            GifByteType* ext = nullptr;
            if (DGifGetExtension(gif, &extCode, &ext) == GIF_ERROR) {
                error = gifReason(gif->Error);
                return false;
            }
            if (extCode == GRAPHICS_EXT_FUNC_CODE && ext) {
                GraphicsControlBlock gcb{};
                if (DGifExtensionToGCB(ext[0], ext + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            while (ext) {
                if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) {
                    error = gifReason(gif->Error);
                    return false;
                }
            }
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(gif) == GIF_ERROR) {
            error = gifReason(gif->Error);
            return false;
        }
        const GifImageDesc& frame = gif->Image;
        // A frame may claim more than the screen; its rows are read in full and clipped.
        if (frame.Width <= 0 || frame.Height <= 0 || frame.Width > kImageMaxSide || frame.Height > kImageMaxSide) {
            error = frame.Width <= 0 || frame.Height <= 0 ? unreadableImage("the frame has no size")
                                                          : "The image is too large (8192 x 8192 at most).";
            return false;
        }
        if (uint64_t(frame.Width) * uint64_t(frame.Height) > lzwMaxPixels(lzw.firstBytes, lzw.firstCodeSize)) {
            error = unreadableImage("the picture data is too short for its size");
            return false;
        }
        const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
        if (!map || !map->Colors) {
            error = unreadableImage("the picture has no colour table");
            return false;
        }
        const int64_t left = std::max(0, frame.Left), right = std::min<int64_t>(width, int64_t(frame.Left) + frame.Width);
        const int64_t top = std::max(0, frame.Top), bottom = std::min<int64_t>(height, int64_t(frame.Top) + frame.Height);
        inside = right > left && bottom > top ? uint64_t(right - left) * uint64_t(bottom - top) : 0;
        std::vector<GifPixelType> line(size_t(frame.Width));
        // Interlaced frames store every eighth row from 0, then from 4, every fourth from 2, every
        // second from 1.
        static const int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
        const int passes = frame.Interlace ? 4 : 1;
        for (int pass = 0; pass < passes; ++pass) {
            const int start = frame.Interlace ? kStart[pass] : 0, step = frame.Interlace ? kStep[pass] : 1;
            for (int fy = start; fy < frame.Height; fy += step) {
                if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) {
                    error = gifReason(gif->Error);
                    return false;
                }
                const int y = frame.Top + fy;
                if (!canvas || y < 0 || y >= height) continue;
                for (int fx = 0; fx < frame.Width; ++fx) {
                    const int x = frame.Left + fx, index = line[size_t(fx)];
                    if (x < 0 || x >= width || index == transparent || index >= map->ColorCount) continue;
                    const GifColorType& c = map->Colors[index];
                    canvas[size_t(y) * size_t(width) + size_t(x)] =
                        uint32_t(c.Red) | uint32_t(c.Green) << 8 | uint32_t(c.Blue) << 16 | 0xFF000000u;
                }
            }
        }
        return true;
    }
}

// The first frame drawn on a transparent canvas of the logical screen's size, the way a browser
// shows a GIF before it animates.
bool decodeGif(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels) {
    // LZW codes that clear their table or stop early give far fewer pixels than the most they
    // could, so the frame is decoded once with nothing kept, and only a frame that is all there
    // pays for its canvas; the screen around it costs at most kImageFreePixels more.
    int width = 0, height = 0;
    uint64_t inside = 0;
    if (!readFirstGifFrame(data, size, maxPixels, nullptr, width, height, inside, error)) return false;
    if (uint64_t(width) * uint64_t(height) > inside + kImageFreePixels) {
        error = unreadableImage("the picture data is too short for its size");
        return false;
    }
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0);
    if (!readFirstGifFrame(data, size, maxPixels, pixels.data(), width, height, inside, error)) return false;
    out.width = width;
    out.height = height;
    out.pixels = std::move(pixels);
    return true;
}
#endif

}  // namespace

std::string unreadableImage(const char* reason) { return std::string("Could not read the image (") + reason + ")."; }

bool imageSizeAllowed(uint64_t width, uint64_t height, uint64_t maxPixels, std::string& error) {
    const uint64_t count = width * height;
    if (width <= uint64_t(kImageMaxSide) && height <= uint64_t(kImageMaxSide) && count <= maxPixels) return true;
    error = count > maxPixels && maxPixels < kImageMaxPixels && width <= uint64_t(kImageMaxSide) &&
                    height <= uint64_t(kImageMaxSide)
                ? "The image is too large (" + std::to_string(maxPixels) + " pixels at most)."
                : "The image is too large (8192 x 8192 at most).";
    return false;
}

bool gifSupported() {
#ifdef PIXAROON_HAVE_GIFLIB
    return true;
#else
    return false;
#endif
}

bool decodeImage(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels) {
    if (!data || size == 0 || size > kImageMaxBytes) {
        error = "The image is empty or too large.";
        return false;
    }
    if (size >= 8 && png_sig_cmp(data, 0, 8) == 0) return decodePng(data, size, out, error, maxPixels);
    if (size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF)
        return decodeJpeg(data, size, out, error, maxPixels);
    if (size >= 6 && (std::memcmp(data, "GIF87a", 6) == 0 || std::memcmp(data, "GIF89a", 6) == 0)) {
#ifdef PIXAROON_HAVE_GIFLIB
        return decodeGif(data, size, out, error, maxPixels);
#else
        error = unreadableImage("this build reads no GIF pictures");
        return false;
#endif
    }
    if (size >= 2 && data[0] == 'B' && data[1] == 'M') return decodeBmp(data, size, out, error, maxPixels);
    if (looksLikeTga(data, size)) return decodeTga(data, size, out, error, maxPixels);
    error = unreadableImage("not a PNG, BMP, GIF, JPEG or TGA picture");
    return false;
}

bool decodePng(const unsigned char* data, size_t size, Image& out, std::string& error, uint64_t maxPixels) {
    if (!data || size == 0 || size > kImageMaxBytes) {
        error = "The image is empty or too large.";
        return false;
    }
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        error = unreadableImage("not a PNG picture");
        return false;
    }
    if (!chunksFit(data, size)) {
        error = unreadableImage("a chunk runs past the end of the file");
        return false;
    }
    // The simplified reader keeps libpng's longjmp error handling inside libpng and reads only
    // the chunks before the pixel data here, so the size is known before anything large exists.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, size)) {
        error = unreadableImage(image.message);
        png_image_free(&image);
        return false;
    }
    const size_t count = size_t(image.width) * image.height;
    if (!imageSizeAllowed(image.width, image.height, maxPixels, error)) {
        png_image_free(&image);
        return false;
    }
    if (!pngDataInflates(data, size)) {
        error = unreadableImage("the picture data is too short for its size");
        png_image_free(&image);
        return false;
    }
    // Without this libpng treats 16-bit samples as linear light and brightens them on the way to
    // 8 bits; editors write them as sRGB.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint32_t> pixels(count);
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        error = unreadableImage(image.message);
        png_image_free(&image);
        return false;
    }
    out.width = int(image.width);
    out.height = int(image.height);
    out.pixels = std::move(pixels);
    return true;
}

bool loadImageFile(const std::string& path, Image& out, std::string& error, uint64_t maxPixels) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) {
        error = "Could not open " + path;
        return false;
    }
    return decodeImage(bytes.data(), bytes.size(), out, error, maxPixels);
}

}  // namespace nes
