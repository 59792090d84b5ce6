#include "nes/aseprite.h"

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <map>

#include "nes/fileio.h"

namespace nes {

namespace {

// A little-endian cursor that never reads past `size`: a read that does not fit sets `failed`,
// moves to the end and gives zero, and every read after a failure fails too.
struct Reader {
    const unsigned char* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
    bool failed = false;

    bool fits(uint64_t n) {
        if (failed || pos > size || size - pos < n) {
            failed = true;
            pos = size;
            return false;
        }
        return true;
    }
    uint32_t u8() {
        if (!fits(1)) return 0;
        return data[pos++];
    }
    uint32_t u16() {
        if (!fits(2)) return 0;
        uint32_t v = data[pos] | uint32_t(data[pos + 1]) << 8;
        pos += 2;
        return v;
    }
    uint32_t u32() {
        if (!fits(4)) return 0;
        uint32_t v = data[pos] | uint32_t(data[pos + 1]) << 8 | uint32_t(data[pos + 2]) << 16 |
                     uint32_t(data[pos + 3]) << 24;
        pos += 4;
        return v;
    }
    int s16() { return int16_t(uint16_t(u16())); }
    void skip(uint64_t n) {
        if (fits(n)) pos += n;
    }
    std::string str() {
        uint32_t n = u16();
        if (!fits(n)) return std::string();
        std::string s(reinterpret_cast<const char*>(data + pos), n);
        pos += n;
        return s;
    }
};

struct Tileset {
    int count = 0;  // 0: unusable
    int tileWidth = 0;
    int tileHeight = 0;
    std::shared_ptr<const Image> image;  // tiles stacked top to bottom
    std::shared_ptr<const std::vector<bool>> pastPalette;  // as a cel's, null when none
};

// Inflates a zlib stream, stopping once `expected` bytes have come out: a stream that would give
// more is cut there, so a bomb costs no more than an honest picture. The buffer grows only as
// output arrives, so a file that only claims a large size allocates nothing for it.
bool inflate(const unsigned char* src, uint64_t length, uint64_t expected, std::vector<unsigned char>& out) {
    out.clear();
    if (length == 0 || length > uint64_t(INT_MAX) || expected == 0) return false;
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return false;
    zs.next_in = const_cast<unsigned char*>(src);
    zs.avail_in = uInt(length);
    size_t produced = 0;
    out.resize(size_t(std::min<uint64_t>(expected, 65536)));
    bool ok = false;
    for (;;) {
        zs.next_out = out.data() + produced;
        zs.avail_out = uInt(out.size() - produced);
        int rc = ::inflate(&zs, Z_NO_FLUSH);
        produced = out.size() - zs.avail_out;
        if (rc == Z_STREAM_END || produced == expected) {
            ok = true;
            break;
        }
        if (rc != Z_OK || zs.avail_out != 0) break;  // damaged, or the input ran out mid-stream
        out.resize(size_t(std::min<uint64_t>(expected, uint64_t(out.size()) * 2)));
    }
    inflateEnd(&zs);
    out.resize(ok ? produced : 0);
    return ok;
}

int bytesPerPixel(int depth) { return depth == 32 ? 4 : depth == 16 ? 2 : 1; }

// Converts w x h pixels of the file's depth; indexed pixels past the palette are transparent, and
// `past` marks them (left empty when there are none, so a clean picture costs nothing more).
bool toImage(const AseFile& file, const unsigned char* px, uint64_t length, int w, int h, bool background,
             Image& out, std::vector<bool>& past) {
    int bpp = bytesPerPixel(file.depth);
    if (w < 1 || h < 1 || length < uint64_t(w) * uint64_t(h) * uint64_t(bpp)) return false;
    out.width = w;
    out.height = h;
    out.pixels.assign(size_t(w) * size_t(h), 0);
    past.clear();
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        const unsigned char* p = px + i * bpp;
        if (file.depth == 32) {
            out.pixels[i] = p[0] | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        } else if (file.depth == 16) {
            uint32_t g = p[0];
            out.pixels[i] = g | g << 8 | g << 16 | uint32_t(p[1]) << 24;
        } else {
            int index = p[0];
            if (index == file.transparentIndex && !background) continue;
            if (size_t(index) < file.palette.size()) {
                out.pixels[i] = file.palette[index];
            } else {
                if (past.empty()) past.assign(out.pixels.size(), false);
                past[i] = true;
            }
        }
    }
    return true;
}

std::shared_ptr<const std::vector<bool>> shared(std::vector<bool>& past) {
    if (past.empty()) return nullptr;
    return std::make_shared<const std::vector<bool>>(std::move(past));
}

// Draws the cel; with `lost` (canvas-sized, or empty until a cel has pixels past the palette) it
// also marks where such a pixel lands and unmarks where a fully opaque pixel covers the place.
void drawCel(Image& canvas, const AseCel& cel, int opacity, std::vector<bool>* lost = nullptr) {
    if (!cel.image || opacity <= 0) return;
    const Image& img = *cel.image;
    const std::vector<bool>* past = lost ? cel.pastPalette.get() : nullptr;
    if (past && lost->empty()) lost->assign(canvas.pixels.size(), false);
    const bool marking = lost && !lost->empty();
    for (int cy = 0; cy < img.height; ++cy) {
        int y = cel.y + cy;
        if (y < 0 || y >= canvas.height) continue;
        for (int cx = 0; cx < img.width; ++cx) {
            int x = cel.x + cx;
            if (x < 0 || x >= canvas.width) continue;
            const size_t from = size_t(cy) * img.width + cx, to = size_t(y) * canvas.width + x;
            uint32_t s = img.pixels[from];
            uint32_t& d = canvas.pixels[to];
            uint32_t sa = s >> 24, da = d >> 24;
            uint32_t e = uint32_t(opacity) * sa;
            if (past && (*past)[from]) (*lost)[to] = true;
            if (e <= 254) continue;
            uint32_t f = e / 255;
            if (marking && e > 65024) (*lost)[to] = false;
            if (da == 0 || e > 65024) {
                d = (s & 0xFFFFFFu) | f << 24;
                continue;
            }
            uint32_t h = 255 - f;
            uint32_t a = f + da * h / 255;
            uint32_t out = a << 24;
            // The canvas colour's weight is divided only after the product, as Aseprite does; the
            // alpha is rounded down alone, so a faint pair could pass 255 without the cap.
            for (int sh = 0; sh < 24; sh += 8) {
                uint32_t sc = (s >> sh) & 0xFF, dc = (d >> sh) & 0xFF;
                out |= std::min<uint32_t>((sc * f + dc * da * h / 255) / a, 255) << sh;
            }
            d = out;
        }
    }
}

// Everything one parse carries besides the document.
struct Parse {
    AseFile& file;
    uint64_t budget;  // decoded pixels still allowed
    uint64_t memory;  // bytes of tilemap pictures still allowed
    uint64_t covered = 0;  // canvas pixels the decoded cels cover
    uint64_t compose = kAseComposePixels;  // composing work still allowed: canvases and cels drawn
    bool opacityValid = false;
    int levels[64];
    std::map<uint32_t, Tileset> tilesets;
    bool blendWarned = false, externalWarned = false, tooLargeTilesetWarned = false, composeWarned = false;
    bool newPalette = false;
    int frameIndex = 0;

    explicit Parse(AseFile& f, uint64_t fileSize) : file(f) {
        budget = std::min(kAseMaxPixels, kAseBasePixels + fileSize * kAsePixelsPerByte);
        memory = kAseBaseMemory + fileSize * kAseMemoryPerByte;
        std::fill(std::begin(levels), std::end(levels), -1);
    }

    void warnFrame(const char* before, const char* after) {
        file.warnings.push_back(before + std::to_string(frameIndex + 1) + after);
    }

    // A cel or tilemap picture of w x h pixels may be decoded: under the side cap, and within the
    // file's budget, which it then spends. Otherwise the caller leaves it out after the warning here.
    bool sideOk(uint64_t w, uint64_t h) {
        if (w <= uint64_t(kAseMaxSide) && h <= uint64_t(kAseMaxSide)) return true;
        warnFrame("A cel in frame ", " is larger than 16384 pixels a side; it was left out.");
        return false;
    }
    // Whether w x h more pixels fit the file's budget of decoded pixels; if so it is spent. The
    // budget is spent before the work, so data that then fails to decode costs it all the same.
    bool afford(uint64_t w, uint64_t h) {
        if (w * h > budget) return false;
        budget -= w * h;
        return true;
    }
    bool spend(uint64_t w, uint64_t h) {
        if (afford(w, h)) return true;
        warnFrame("A cel in frame ", " was left out: the file's pictures are too large to read.");
        return false;
    }
    // The part of a w x h cel at (x, y) that lies on the canvas.
    uint64_t onCanvas(int x, int y, uint64_t w, uint64_t h) const {
        const int64_t x0 = std::max<int64_t>(x, 0), y0 = std::max<int64_t>(y, 0);
        const int64_t x1 = std::min<int64_t>(int64_t(x) + int64_t(w), file.width);
        const int64_t y1 = std::min<int64_t>(int64_t(y) + int64_t(h), file.height);
        return x1 > x0 && y1 > y0 ? uint64_t(x1 - x0) * uint64_t(y1 - y0) : 0;
    }
    // Every cel kept, a link as much as a picture, is drawn whenever its frame is composed: its
    // part on the canvas is spent from the composing budget, or the cel is left out.
    bool drawable(int x, int y, uint64_t w, uint64_t h) {
        const uint64_t area = onCanvas(x, y, w, h);
        if (area <= compose) {
            compose -= area;
            return true;
        }
        if (!composeWarned) warnFrame("Cels from frame ", " on were left out: the frames are too large to compose.");
        composeWarned = true;
        return false;
    }

    void oldPalette(Reader& r, bool sixBit) {
        if (newPalette) return;
        uint32_t packets = r.u16();
        uint32_t index = 0;
        for (uint32_t p = 0; p < packets; ++p) {
            index += r.u8();
            uint32_t count = r.u8();
            if (r.failed) return;
            if (count == 0) count = 256;
            for (uint32_t c = 0; c < count; ++c, ++index) {
                if (r.pos >= r.size) return;
                uint32_t rgb[3];
                for (uint32_t& v : rgb) {
                    v = r.u8();
                    if (sixBit) v = std::min<uint32_t>(v * 255 / 63, 255);
                }
                // Pixels index at most 65536 entries; further colours only cost memory.
                if (index >= 65536) continue;
                if (index >= file.palette.size()) file.palette.resize(index + 1, 0xFF000000u);
                file.palette[index] = rgb[0] | rgb[1] << 8 | rgb[2] << 16 | 0xFF000000u;
            }
        }
    }

    void layer(Reader& r) {
        AseLayer l;
        l.flags = int(r.u16());
        l.type = int(r.u16());
        l.childLevel = int(r.u16());
        r.skip(4);
        l.blendMode = int(r.u16());
        uint32_t opacity = r.u8();
        l.opacity = opacityValid ? int(opacity) : 255;
        r.skip(3);
        l.name = r.str();
        if (l.type == 2) l.tileset = int(r.u32());
        int index = int(file.layers.size());
        if (l.childLevel < 64) {
            l.parent = l.childLevel > 0 ? levels[l.childLevel - 1] : -1;
            levels[l.childLevel] = index;
            for (int i = l.childLevel + 1; i < 64; ++i) levels[i] = -1;
        }
        if (l.blendMode != 0 && l.type != 1 && !blendWarned) {
            blendWarned = true;
            file.warnings.push_back("Layer \"" + l.name + "\" uses a blend mode; it is drawn as Normal.");
        }
        file.layers.push_back(std::move(l));
    }

    void cel(Reader& r, AseFrame& frame) {
        if (r.size - r.pos < 16) return;
        AseCel cel;
        cel.layer = int(r.u16());
        cel.x = r.s16();
        cel.y = r.s16();
        cel.opacity = int(r.u8());
        uint32_t type = r.u16();
        cel.zIndex = r.s16();
        r.skip(5);
        if (size_t(cel.layer) >= file.layers.size()) return;
        bool background = (file.layers[cel.layer].flags & 8) != 0;
        if (type == 0 || type == 2) {
            uint32_t w = r.u16(), h = r.u16();
            if (r.failed) return;
            const unsigned char* px = r.data + r.pos;
            uint64_t length = r.size - r.pos;
            if (w < 1 || h < 1 || !sideOk(w, h)) return;
            // Raw pixels are all in the file: a cel short of them is dropped before it costs budget.
            if (type == 0 && length < uint64_t(w) * h * bytesPerPixel(file.depth)) return;
            if (!drawable(cel.x, cel.y, w, h) || !spend(w, h)) return;
            // The picture is allocated only once its pixels are there: a compressed cel is unpacked
            // first, into a buffer that grows only as the stream gives bytes.
            auto img = std::make_shared<Image>();
            std::vector<bool> past;
            if (type == 0) {
                if (!toImage(file, px, length, int(w), int(h), background, *img, past)) return;
            } else {
                std::vector<unsigned char> raw;
                uint64_t expected = uint64_t(w) * h * bytesPerPixel(file.depth);
                if (!inflate(px, length, expected, raw) ||
                    !toImage(file, raw.data(), raw.size(), int(w), int(h), background, *img, past)) {
                    warnFrame("A cel in frame ", " could not be decompressed.");
                    return;
                }
            }
            covered += onCanvas(cel.x, cel.y, w, h);
            cel.image = std::move(img);
            cel.pastPalette = shared(past);
        } else if (type == 1) {
            uint32_t linked = r.u16();
            if (r.failed || linked >= file.frames.size()) return;
            const AseCel* source = nullptr;
            for (const AseCel& c : file.frames[linked].cels)
                if (c.layer == cel.layer) {
                    source = &c;
                    break;
                }
            if (!source || !drawable(source->x, source->y, uint64_t(source->image->width), uint64_t(source->image->height)))
                return;
            cel.x = source->x;
            cel.y = source->y;
            cel.image = source->image;  // shared: a chain of links costs no copies
            cel.pastPalette = source->pastPalette;
        } else if (type == 3) {
            if (!tilemap(r, cel)) return;
        } else {
            return;
        }
        frame.cels.push_back(std::move(cel));
    }

    bool tilemap(Reader& r, AseCel& cel) {
        uint32_t tw = r.u16(), th = r.u16(), bits = r.u16();
        uint32_t idMask = r.u32(), xMask = r.u32(), yMask = r.u32(), dMask = r.u32();
        r.skip(10);
        if (r.failed || tw == 0 || th == 0 || (bits != 8 && bits != 16 && bits != 32)) return false;
        auto found = tilesets.find(uint32_t(file.layers[cel.layer].tileset));
        if (found == tilesets.end() || found->second.count == 0) return false;
        const Tileset& set = found->second;
        uint64_t w = uint64_t(tw) * uint64_t(set.tileWidth), h = uint64_t(th) * uint64_t(set.tileHeight);
        uint64_t bytes = bits / 8;
        uint64_t expected = bytes * tw * th;
        if (!sideOk(w, h) || !drawable(cel.x, cel.y, w, h)) return false;
        // Its pixels repeat the tileset's, so the picture also keeps to the file's memory budget
        // (with its marks of pixels past the palette, a bit each, when the tileset has some).
        const uint64_t cost = w * h * 4 + (set.pastPalette ? (w * h + 7) / 8 : 0);
        if (cost > memory) {
            warnFrame("A cel in frame ", " was left out: the file's pictures are too large to read.");
            return false;
        }
        if (!spend(w, h)) return false;
        memory -= cost;
        std::vector<unsigned char> raw;
        if (!inflate(r.data + r.pos, r.size - r.pos, expected, raw) || raw.size() < expected) return false;
        auto img = std::make_shared<Image>();
        img->width = int(w);
        img->height = int(h);
        img->pixels.assign(size_t(w * h), 0);
        const Image& src = *set.image;
        const std::vector<bool>* srcPast = set.pastPalette.get();
        std::vector<bool> past;
        if (srcPast) past.assign(img->pixels.size(), false);
        int tws = set.tileWidth, ths = set.tileHeight;
        for (uint32_t ty = 0; ty < th; ++ty)
            for (uint32_t tx = 0; tx < tw; ++tx) {
                const unsigned char* p = raw.data() + (uint64_t(ty) * tw + tx) * bytes;
                uint32_t v = p[0];
                if (bytes >= 2) v |= uint32_t(p[1]) << 8;
                if (bytes == 4) v |= uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
                uint32_t id = v & idMask;
                if (id == 0 || id >= uint32_t(set.count)) continue;
                bool fx = v & xMask, fy = v & yMask, diag = (v & dMask) && tws == ths;
                for (int py = 0; py < ths; ++py)
                    for (int px = 0; px < tws; ++px) {
                        int sx = diag ? py : px, sy = diag ? px : py;
                        int col = fx ? tws - 1 - sx : sx;
                        uint64_t row = uint64_t(id) * ths + (fy ? ths - 1 - sy : sy);
                        const uint64_t to = (uint64_t(ty) * ths + py) * w + uint64_t(tx) * tws + px;
                        img->pixels[to] = src.pixels[row * tws + col];
                        if (srcPast) past[to] = (*srcPast)[row * tws + col];
                    }
            }
        cel.image = std::move(img);
        cel.pastPalette = shared(past);
        return true;
    }

    void tags(Reader& r) {
        uint32_t count = r.u16();
        r.skip(8);
        for (uint32_t i = 0; i < count; ++i) {
            AseTag t;
            t.from = int(r.u16());
            t.to = int(r.u16());
            t.direction = int(r.u8());
            t.repeat = int(r.u16());
            r.skip(10);
            t.name = r.str();
            if (r.failed) return;
            file.tags.push_back(std::move(t));
        }
    }

    void palette(Reader& r) {
        uint32_t size = r.u32(), first = r.u32(), last = r.u32();
        r.skip(8);
        if (r.failed || size > 65536 || last < first || last >= size) return;
        if (file.palette.size() < size) file.palette.resize(size, 0xFF000000u);
        for (uint32_t i = first; i <= last; ++i) {
            uint32_t flags = r.u16();
            uint32_t red = r.u8(), green = r.u8(), blue = r.u8(), alpha = r.u8();
            if (flags & 1) r.str();
            if (r.failed) break;
            file.palette[i] = red | green << 8 | blue << 16 | alpha << 24;
        }
        newPalette = true;
    }

    void tileset(Reader& r) {
        uint32_t id = r.u32(), flags = r.u32(), count = r.u32();
        uint32_t tw = r.u16(), th = r.u16();
        r.skip(16);
        r.str();
        if (flags & 1) r.skip(8);
        Tileset set;
        if (flags & 2) {
            uint32_t length = r.u32();
            if (r.failed || tw == 0 || th == 0 || count < 1 || length > r.size - r.pos) return;
            uint64_t h = uint64_t(th) * count;  // count < 2^32 and th < 2^16: no overflow
            if (tw > uint32_t(kAseMaxSide) || th > uint32_t(kAseMaxSide) || h > uint64_t(INT_MAX) || !afford(tw, h)) {
                if (!tooLargeTilesetWarned)
                    file.warnings.push_back("A tileset is too large to read; its tilemap layer is left empty.");
                tooLargeTilesetWarned = true;
                tilesets[id] = set;
                return;
            }
            std::vector<unsigned char> raw;
            auto img = std::make_shared<Image>();
            std::vector<bool> past;
            uint64_t expected = uint64_t(tw) * h * bytesPerPixel(file.depth);
            if (inflate(r.data + r.pos, length, expected, raw) &&
                toImage(file, raw.data(), raw.size(), int(tw), int(h), false, *img, past)) {
                set.count = int(count);
                set.tileWidth = int(tw);
                set.tileHeight = int(th);
                set.image = std::move(img);
                set.pastPalette = shared(past);
            }
        } else {
            if (r.failed || tw == 0 || th == 0 || count < 1) return;
            if (!externalWarned)
                file.warnings.push_back("A tileset lives in another file; its tilemap layer is left empty.");
            externalWarned = true;
        }
        tilesets[id] = set;
    }
};

}  // namespace

bool AseFile::layerShown(int layer) const {
    int i = layer;
    while (i >= 0 && size_t(i) < layers.size()) {
        if (!(layers[i].flags & 1)) return false;
        if (layers[i].parent == -1) return true;
        // A parent always comes before its child, so the walk ends.
        if (layers[i].parent >= i) return true;
        i = layers[i].parent;
    }
    return true;
}

bool parseAseprite(const unsigned char* data, size_t size, AseFile& out, std::string& error) {
    out = AseFile();
    out.width = 0;
    out.height = 0;
    if (size < 128) {
        error = "Not an Aseprite file (too short).";
        return false;
    }
    Reader file{data, size, 0, false};
    file.skip(4);
    if (file.u16() != 0xA5E0) {
        error = "Not an Aseprite file.";
        return false;
    }
    uint32_t frameCount = file.u16();
    out.width = int(file.u16());
    out.height = int(file.u16());
    out.depth = int(file.u16());
    uint32_t flags = file.u32();
    file.skip(2);
    file.skip(8);
    out.transparentIndex = int(file.u8());
    file.skip(3);
    uint32_t colours = file.u16();
    if (out.depth != 8 && out.depth != 16 && out.depth != 32) {
        error = "Unknown color depth " + std::to_string(out.depth) + ".";
        return false;
    }
    if (out.width < 1 || out.height < 1) {
        error = "Bad canvas size.";
        return false;
    }
    // The canvas is a picture like any other, and each frame is composed at its size.
    std::string tooLarge;
    if (!imageSizeAllowed(uint64_t(out.width), uint64_t(out.height), kImageMaxPixels, tooLarge)) {
        error = "The canvas is too large (8192 x 8192 at most).";
        return false;
    }
    if (out.depth == 8) out.palette.assign(colours == 0 ? 256 : colours, 0xFF000000u);

    Parse parse(out, size);
    parse.opacityValid = flags & 1;
    // A canvas beyond the free size must be covered by cels, and no file of this size can hold
    // enough of them.
    const uint64_t canvas = uint64_t(out.width) * uint64_t(out.height);
    if (canvas > kAseFreeCanvasPixels + parse.budget) {
        error = "The canvas is too large for a file of this size.";
        return false;
    }
    bool framesTooLarge = false;
    if (frameCount > 0) {
        uint64_t frameEnd = 128;
        bool early = false;
        while (true) {
            uint64_t start = frameEnd;
            file.pos = start;
            uint32_t frameSize = file.u32();
            uint32_t magic = file.u16();
            if (file.failed || magic != 0xF1FA || frameSize < 16 || frameSize > size - start) {
                early = true;
                break;
            }
            if (canvas > parse.compose) {
                framesTooLarge = true;
                break;
            }
            parse.compose -= canvas;
            frameEnd = start + frameSize;
            uint32_t oldCount = file.u16();
            AseFrame frame;
            frame.duration = int(file.u16());
            file.skip(2);
            uint32_t newCount = file.u32();
            uint32_t chunks = newCount != 0 ? newCount : oldCount;
            parse.frameIndex = int(out.frames.size());
            uint64_t chunkStart = start + 16;
            uint32_t handled = 0;
            while (chunks > 0 && frameEnd - chunkStart >= 6) {
                Reader head{data, frameEnd, chunkStart, false};
                uint32_t chunkSize = head.u32();
                uint32_t type = head.u16();
                if (chunkSize < 6 || chunkSize > frameEnd - chunkStart) break;
                Reader r{data, chunkStart + chunkSize, chunkStart + 6, false};
                switch (type) {
                case 0x0004: parse.oldPalette(r, false); break;
                case 0x0011: parse.oldPalette(r, true); break;
                case 0x2004: parse.layer(r); break;
                case 0x2005: parse.cel(r, frame); break;
                case 0x2018: parse.tags(r); break;
                case 0x2019: parse.palette(r); break;
                case 0x2023: parse.tileset(r); break;
                default: break;
                }
                chunkStart += chunkSize;
                if (++handled == chunks) break;
            }
            out.frames.push_back(std::move(frame));
            file.pos = frameEnd;
            if (out.frames.size() == frameCount) break;
        }
        if (framesTooLarge)
            out.warnings.push_back("The canvas is too large for this many frames: read " +
                                   std::to_string(out.frames.size()) + " of " + std::to_string(frameCount) +
                                   " frames.");
        if (early) {
            if (out.frames.empty()) {
                error = "Damaged Aseprite file (frame 1).";
                return false;
            }
            out.warnings.push_back("The file ends early: read " + std::to_string(out.frames.size()) + " of " +
                                   std::to_string(frameCount) + " frames.");
        }
    }
    if (out.frames.empty()) {
        error = "The file has no frames.";
        return false;
    }
    if (canvas > kAseFreeCanvasPixels + parse.covered) {
        error = "The canvas is too large for the pictures in the file.";
        return false;
    }
    int last = int(out.frames.size()) - 1;
    for (AseTag& t : out.tags) {
        t.from = std::clamp(t.from, 0, last);
        t.to = std::clamp(std::max(t.to, t.from), 0, last);
    }
    return true;
}

bool loadAseprite(const std::string& path, AseFile& out, std::string& error) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) {
        error = "Could not read the file.";
        return false;
    }
    return parseAseprite(bytes.data(), bytes.size(), out, error);
}

bool isAsepritePath(const std::string& path) {
    std::string ext = lowerExt(path);
    return ext == ".aseprite" || ext == ".ase";
}

static Image canvasOf(const AseFile& file) {
    Image img;
    img.width = file.width;
    img.height = file.height;
    img.pixels.assign(size_t(std::max(file.width, 0)) * size_t(std::max(file.height, 0)), 0);
    return img;
}

Image aseFlatten(const AseFile& file, int frame, bool visibleOnly, uint64_t* pastPalette) {
    Image canvas = canvasOf(file);
    if (pastPalette) *pastPalette = 0;
    if (frame < 0 || size_t(frame) >= file.frames.size()) return canvas;
    std::vector<const AseCel*> cels;
    for (const AseCel& c : file.frames[frame].cels) {
        if (size_t(c.layer) >= file.layers.size() || file.layers[c.layer].type == 1) continue;
        if (visibleOnly && !file.layerShown(c.layer)) continue;
        cels.push_back(&c);
    }
    std::stable_sort(cels.begin(), cels.end(), [](const AseCel* a, const AseCel* b) {
        int ka = a->layer + a->zIndex, kb = b->layer + b->zIndex;
        if (ka != kb) return ka < kb;
        return a->zIndex < b->zIndex;
    });
    // Each place of the picture counts once, however many cels put such pixels there.
    std::vector<bool> lost;
    for (const AseCel* c : cels)
        drawCel(canvas, *c, file.layers[c->layer].opacity * c->opacity / 255, pastPalette ? &lost : nullptr);
    if (pastPalette) *pastPalette = uint64_t(std::count(lost.begin(), lost.end(), true));
    return canvas;
}

std::string asePastPaletteMessage(const AseFile& file, uint64_t pixels) {
    if (pixels == 0) return std::string();
    const bool one = pixels == 1;
    return std::to_string(pixels) + " of " + std::to_string(uint64_t(file.width) * uint64_t(file.height)) +
           (one ? " pixels uses a color" : " pixels use colors") + " past the file's " +
           std::to_string(file.palette.size()) + "-color palette; " + (one ? "it shows" : "they show") +
           " as transparent.";
}

Image aseLayerImage(const AseFile& file, int frame, int layer) {
    Image canvas = canvasOf(file);
    if (frame < 0 || size_t(frame) >= file.frames.size()) return canvas;
    for (const AseCel& c : file.frames[frame].cels)
        if (c.layer == layer && size_t(layer) < file.layers.size())
            drawCel(canvas, c, file.layers[layer].opacity * c.opacity / 255);
    return canvas;
}

}  // namespace nes
