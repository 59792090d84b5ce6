// Screens, maps, CHR sheets and sprite frames as RGBA pictures, and their PNG and GIF output.
//
// Sections:
//   Helpers          palette lookups, tile copies, the screen drawer, PNG encoding
//   Screens          renderNametable, renderScreen, renderMap, screen and map PNG
//   CHR sheets       renderChrSheet, exportChrPng
//   Sprites          frame render, strip and GIF
//   PNG              encodePng, savePng
#include "nes/render.h"

#include <stb_image_write.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "nes/chranim.h"
#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/gifwrite.h"

// Debian's stb_image_write declares the in-memory PNG encoder only inside its implementation,
// though the compiled library exports it.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace nes {

PaletteColours::PaletteColours(const Palettes& pal) {
    // Rows 0 to 3 serve the background cells and rows 4 to 7 the sprites, as drawScreen and
    // renderSpriteFrame index them. The entries are finished pixel values, so drawTile only has to
    // copy them.
    for (int p = 0; p < 8; ++p)
        for (int j = 0; j < 4; ++j) c[p][j] = masterColorU32(pal.get(p, j));
}

void drawTile(const Tile& tile, const uint32_t* colours, unsigned int* dst, int stride) {
    for (int y = 0; y < 8; ++y) {
        // Tile pixels are one byte each, row after row, so row y starts at byte y * 8. The
        // destination steps by stride, which counts pixels and not bytes.
        const uint8_t* src = tile.pixels + y * 8;
        unsigned int* row = dst + y * stride;
        // The mask keeps the index inside the four colours whatever the byte holds.
        for (int x = 0; x < 8; ++x) row[x] = colours[src[x] & 3];
    }
}

namespace {

// What a cell whose tile lies outside the CHR shows: the live-screen texture and the map draw
// tile 0, a single screen the same tile number in its own bank.
enum class OutsideTile { First, RenderBank };

// Draws one nametable into a picture `stride` pixels wide at dst: bank clamped into the CHR,
// MMC5 bytes when the screen has them, and the CHR animations at `tick` (-1 none).
void drawScreen(const DocState& s, const Nametable& nt, int bank, const Palettes& pal, int tick, OutsideTile outside,
                unsigned int* dst, int stride) {
    const Chr& chr = s.chr;
    // A tile can be drawn only if it lies in a counted bank and is present in composite, so the
    // smaller number wins: 2 banks with 300 composite tiles give 300. A negative bank count
    // becomes 0 and ends the drawing.
    const long long limit = std::min((long long)std::max(0, chr.banks) * 256, (long long)chr.composite.size());
    if (limit <= 0) return;
    bank = std::clamp(bank, 0, std::max(0, chr.banks - 1));
    const PaletteColours colours(pal);
    std::vector<int> tileOver, palOver;
    // The override lists are read only when this is true. The tests below check it first, so lists
    // that were not filled are never indexed.
    const bool cells = tick >= 0 && chrAnimCells(s, nt, tick, tileOver, palOver);
    const bool animated = tick >= 0 && !s.chrAnims.empty();
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 32; ++c) {
            const int i = r * 32 + c;
            // A per-cell bank is not clamped as the common one is, so it can point past the CHR;
            // the limit test below catches that.
            const int cellBank = nt.mmc5 ? nt.exBank[i] : bank;
            // A negative override means the cell keeps the tile number of the nametable.
            const int t = cells && tileOver[(size_t)i] >= 0 ? tileOver[(size_t)i] : nt.tiles[i];
            long long tile = animated ? chrAnimTile(s, cellBank, t, tick) : (long long)cellBank * 256 + t;
            // With 512 tiles, cell bank 5 and tile 10 give 1290, which is outside. First then
            // draws tile 0, while RenderBank with bank 1 draws 266. Tile 0 always exists here, but
            // the other choice can still pass the limit when composite is shorter than the banks
            // claim, hence the second test.
            if (tile < 0 || tile >= limit) tile = outside == OutsideTile::First ? 0 : (long long)bank * 256 + t;
            if (tile >= limit) {
                // Nothing to show: the cell stays clear, whatever the picture held before.
                for (int y = 0; y < 8; ++y) std::fill_n(dst + (size_t)(r * 8 + y) * stride + c * 8, 8, 0u);
                continue;
            }
            // Masking with 3 keeps an override among the background sub-palettes, away from the
            // sprite ones in rows 4 to 7.
            const int p = cells && palOver[(size_t)i] >= 0 ? palOver[(size_t)i] & 3 : ntCellPalette(nt, i);
            // The offset is in pixels: in a picture 256 wide, row 2 and column 3 start at 2 * 8 *
            // 256 + 24 = 4120.
            drawTile(chr.composite[(size_t)tile], colours.c[p], dst + (size_t)r * 8 * stride + c * 8, stride);
        }
    }
}

// A picture of width x height may be built and encoded: stb works in int bytes.
bool pngSizeOk(long long width, long long height) {
    // The product is formed in long long so that it cannot wrap before the comparison. A 16 x 16
    // map at scale 5 needs 1,572,864,000 bytes and passes; at scale 6 it needs 2,264,924,160 and
    // is refused.
    return width > 0 && height > 0 && width * height * 4 <= INT_MAX;
}

bool writePng(const std::string& path, int width, int height, const std::vector<unsigned int>& pixels,
              std::string& message) {
    std::vector<unsigned char> bytes;
    // The file is touched only after encoding has succeeded, so a failed encode leaves an existing
    // file as it was and keeps its own message.
    return encodePng(width, height, pixels, bytes, message) && writeFile(path, bytes, message);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Screens
// ---------------------------------------------------------------------------------------------

namespace {

// A screen-sized picture to draw into. drawScreen writes every cell, so a picture of the right
// size is drawn over as it is (clearing it first would cost as much as the drawing); only a CHR
// without tiles leaves it blank.
void screenCanvas(const DocState& state, std::vector<unsigned int>& out) {
    const size_t n = static_cast<size_t>(kScreenWidth) * kScreenHeight;
    // The second condition mirrors the early return in drawScreen, which would otherwise leave the
    // previous picture standing in a reused buffer. Change the two together.
    if (out.size() != n || std::min((long long)std::max(0, state.chr.banks) * 256, (long long)state.chr.composite.size()) <= 0)
        out.assign(n, 0);
}

}  // namespace

void renderNametable(const DocState& state, std::vector<unsigned int>& out, int tick) {
    screenCanvas(state, out);
    drawScreen(state, state.nametable, state.bgBank, state.palettes, tick, OutsideTile::First, out.data(), kScreenWidth);
}

void renderScreen(const DocState& state, const Nametable& nt, int bank, std::vector<unsigned int>& out, int tick,
                  const Palettes* palettes) {
    screenCanvas(state, out);
    drawScreen(state, nt, bank, palettes ? *palettes : state.palettes, tick, OutsideTile::RenderBank, out.data(),
               kScreenWidth);
}

void renderMap(const DocState& state, std::vector<unsigned int>& out, int& width, int& height, int tick) {
    int w, h;
    // mapSize returns at least 1 and at most 16 each way, so the divisions by w below are valid
    // and the picture is at most 4096 x 3840.
    mapSize(state, w, h);
    width = w * kScreenWidth;
    height = h * kScreenHeight;
    // Cleared in full because drawScreen writes nothing when the CHR has no tiles.
    out.assign(static_cast<size_t>(width) * height, 0);
    for (int m = 0; m < w * h; ++m) {
        const Palettes& pal = paletteSetAt(state, resolvedPalSet(state, state.curScreenItem, m));
        // Screen 5 of a map 3 wide sits at row 1, column 2, so it starts at 240 * 768 + 512 =
        // 184832. Passing the full map width as stride makes each pixel row skip over the
        // neighbouring screens.
        unsigned int* dst = out.data() + static_cast<size_t>(m / w) * kScreenHeight * width + (m % w) * kScreenWidth;
        drawScreen(state, screenAt(state, m), state.bgBank, pal, tick, OutsideTile::First, dst, width);
    }
}

bool screenPicture(const DocState& state, bool wholeMap, int scale, std::vector<unsigned int>& out, int& width,
                   int& height, std::string& error) {
    scale = std::clamp(scale, 1, 8);
    int w = kScreenWidth, h = kScreenHeight;
    if (wholeMap) {
        mapSize(state, w, h);
        w *= kScreenWidth;
        h *= kScreenHeight;
    }
    // Tests the scaled size, and does so before rendering, so an oversized request costs no
    // memory.
    if (!pngSizeOk((long long)w * scale, (long long)h * scale)) {
        error = "PNG encoding failed";
        return false;
    }
    std::vector<unsigned int> src;
    // The two paths differ for a cell outside the CHR: the map shows tile 0, the single screen
    // shows the same tile number in its own bank.
    if (wholeMap) renderMap(state, src, w, h, -1);
    else renderScreen(state, state.nametable, state.bgBank, src, -1, nullptr);
    width = w * scale;
    height = h * scale;
    out.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        // Integer division repeats source rows: at scale 3, output rows 0 to 2 all read source row
        // 0. Columns work the same way below.
        const unsigned int* row = src.data() + static_cast<size_t>(y / scale) * w;
        unsigned int* dst = out.data() + static_cast<size_t>(y) * width;
        // Alpha is forced on, so pixels left at 0 come out as opaque black instead of transparent.
        for (int x = 0; x < width; ++x) dst[x] = row[x / scale] | 0xFF000000u;
    }
    return true;
}

bool exportScreenPng(const DocState& state, bool wholeMap, int scale, const std::string& path, std::string& error) {
    std::vector<unsigned int> pixels;
    int w = 0, h = 0;
    return screenPicture(state, wholeMap, scale, pixels, w, h, error) && writePng(path, w, h, pixels, error);
}

// ---------------------------------------------------------------------------------------------
// CHR sheets
// ---------------------------------------------------------------------------------------------

void renderChrSheet(const DocState& state, int palette, int firstBank, int bankCount, std::vector<unsigned int>& out) {
    // A negative count would turn into a huge size in the unsigned product below.
    if (bankCount < 0) bankCount = 0;
    out.assign(static_cast<size_t>(bankCount) * kSheetWidth * kSheetBankHeight, 0);
    const Chr& chr = state.chr;
    uint32_t colours[4];
    for (int j = 0; j < 4; ++j) colours[j] = masterColorU32(state.palettes.get(palette & 7, j));
    for (int j = 0; j < bankCount; ++j) {
        // Added in long long so that a firstBank near the int limit cannot overflow.
        const long long bank = static_cast<long long>(firstBank) + j;
        // A bank below 0 still takes its place in the sheet: firstBank -1 with three banks leaves
        // the first block blank and puts bank 0 in the second.
        if (bank < 0) continue;
        if (bank >= chr.banks) break;
        unsigned int* sheet = out.data() + static_cast<size_t>(j) * kSheetWidth * kSheetBankHeight;
        for (int k = 0; k < 256; ++k) {
            const size_t tile = static_cast<size_t>(bank) * 256 + k;
            if (tile >= chr.composite.size()) break;
            // Tiles run 16 to a row, so tile 37 is at row 2, column 5, which is pixel offset 2 * 8
            // * 128 + 40 = 2088 within the bank's block.
            drawTile(chr.composite[tile], colours, sheet + (k / 16) * 8 * kSheetWidth + (k % 16) * 8, kSheetWidth);
        }
    }
}

bool exportChrPng(const DocState& state, int palette, const std::string& path, std::string& message) {
    std::vector<unsigned int> pixels;
    renderChrSheet(state, palette, 0, state.chr.banks, pixels);
    // Without banks the height is 0, which encodePng refuses, so no empty file is written.
    return writePng(path, kSheetWidth, state.chr.banks * kSheetBankHeight, pixels, message);
}

bool exportNametablePng(const DocState& state, const std::string& path, std::string& message) {
    std::vector<unsigned int> pixels;
    // The pixels go out with the alpha they were drawn with; unlike screenPicture, cells that stay
    // clear remain transparent in the file.
    renderNametable(state, pixels);
    return writePng(path, kScreenWidth, kScreenHeight, pixels, message);
}

// ---------------------------------------------------------------------------------------------
// Sprites
// ---------------------------------------------------------------------------------------------

namespace {

// A sprite's size as drawn; a project file may hold anything.
int spriteSide(int v) { return std::clamp(v, 0, 128); }

// The frames an export shows, in play order, each rendered at `scale`; false with a message when
// every frame is disabled.
bool playOrderFrames(const Sprite& s, const Palettes& pal, int scale, std::vector<std::vector<unsigned int>>& frames,
                     std::vector<int>& order, std::string& error) {
    order = s.playOrder();
    if (order.empty()) {
        error = "Every frame is disabled.";
        return false;
    }
    frames.clear();
    // A frame that occurs twice in the order is rendered twice, so frames[k] always belongs to
    // order[k]. spriteGif relies on this to pair pictures with delays.
    for (int f : order) frames.push_back(renderSpriteFrame(s, pal, f, scale));
    return true;
}

}  // namespace

std::vector<unsigned int> renderSpriteFrame(const Sprite& s, const Palettes& pal, int frame, int scale) {
    scale = std::clamp(scale, 1, 16);
    const int sw = spriteSide(s.width), sh = spriteSide(s.height), w = sw * scale;
    std::vector<unsigned int> out(static_cast<size_t>(w) * sh * scale, 0);
    // A bad index still returns a blank picture of the full size, so callers can copy from it
    // without a special case.
    if (frame < 0 || frame >= (int)s.frames.size()) return out;
    const std::vector<std::vector<uint8_t>>& layers = s.frames[(size_t)frame].pixels;
    for (int y = 0; y < sh; ++y) {
        for (int x = 0; x < sw; ++x) {
            const int l = s.topLayerAt(frame, x, y);
            if (l < 0) continue;
            // The row step is the stored width, not the clamped sw: in a sprite 200 wide, pixel
            // (3, 2) is at 2 * 200 + 3 = 403 even though only 128 columns are drawn.
            const int v = layers[(size_t)l][(size_t)y * s.width + x] & 3;
            // Sprite sub-palettes start at 4, so a layer palette of 2 reads row 6.
            const unsigned int c = masterColorU32(pal.get(4 + (s.layers[(size_t)l].palette & 3), v));
            for (int dy = 0; dy < scale; ++dy)
                std::fill_n(out.begin() + static_cast<size_t>(y * scale + dy) * w + x * scale, scale, c);
        }
    }
    return out;
}

bool spriteStrip(const Sprite& s, const Palettes& pal, int scale, std::vector<unsigned int>& out, int& width,
                 int& height, std::string& error) {
    // Must use the same range as renderSpriteFrame, because the frame width computed below has to
    // match the buffers it returns.
    scale = std::clamp(scale, 1, 16);
    std::vector<std::vector<unsigned int>> frames;
    std::vector<int> order;
    if (!playOrderFrames(s, pal, scale, frames, order, error)) return false;
    const int fw = spriteSide(s.width) * scale, n = (int)frames.size();
    width = fw * n;
    height = spriteSide(s.height) * scale;
    out.assign(static_cast<size_t>(width) * height, 0);
    // Frame k fills the columns from k * fw on: with 16 pixels at scale 2, frame 3 starts at
    // column 96.
    for (int k = 0; k < n; ++k)
        for (int y = 0; y < height; ++y)
            std::copy_n(frames[(size_t)k].begin() + static_cast<size_t>(y) * fw, fw,
                        out.begin() + static_cast<size_t>(y) * width + static_cast<size_t>(k) * fw);
    return true;
}

bool exportSpriteStrip(const Sprite& s, const Palettes& pal, int scale, const std::string& path, std::string& error) {
    std::vector<unsigned int> pixels;
    int w = 0, h = 0;
    return spriteStrip(s, pal, scale, pixels, w, h, error) && writePng(path, w, h, pixels, error);
}

bool spriteGif(const Sprite& s, const Palettes& pal, int scale, std::vector<uint8_t>& out, std::string& error) {
    scale = std::clamp(scale, 1, 16);
    std::vector<std::vector<unsigned int>> frames;
    std::vector<int> order;
    if (!playOrderFrames(s, pal, scale, frames, order, error)) return false;
    // 60 Hz frames to hundredths, rounded; browsers play anything shorter than 2 at a crawl.
    std::vector<int> delays;
    for (int f : order) {
        // A duration of 10 gives 16.67 and becomes 17. Each frame is rounded by itself, so the
        // total can drift slightly from the exact time.
        const double d = std::round(s.frames[(size_t)f].duration * 100.0 / 60.0);
        // Clamped while still a double, so a very long duration cannot overflow the conversion to
        // int. The top value is the largest a GIF's 16-bit delay holds.
        delays.push_back((int)std::clamp(d, 2.0, 65535.0));
    }
    return rgbaFramesToGif(spriteSide(s.width) * scale, spriteSide(s.height) * scale, frames, delays, out, error);
}

bool exportSpriteGif(const Sprite& s, const Palettes& pal, int scale, const std::string& path, std::string& error) {
    std::vector<uint8_t> bytes;
    return spriteGif(s, pal, scale, bytes, error) && writeFile(path, bytes, error);
}

// ---------------------------------------------------------------------------------------------
// PNG
// ---------------------------------------------------------------------------------------------

bool encodePng(int width, int height, const std::vector<unsigned int>& pixels, std::vector<unsigned char>& out,
               std::string& message) {
    const long long count = static_cast<long long>(width) * height;
    // The size test comes first, so the cast of count is reached only for a positive value. A
    // buffer longer than needed is accepted and its tail ignored.
    if (!pngSizeOk(width, height) || pixels.size() < static_cast<size_t>(count)) {
        message = "PNG encoding failed";
        return false;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(count) * 4);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const unsigned int v = pixels[i];
        // Taking the bytes out by shifts gives R, G, B, A order whatever the byte order of the
        // machine: 0xFF0000FF becomes FF 00 00 FF, opaque red.
        rgba[i * 4 + 0] = static_cast<unsigned char>(v & 0xFF);
        rgba[i * 4 + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
        rgba[i * 4 + 2] = static_cast<unsigned char>((v >> 16) & 0xFF);
        rgba[i * 4 + 3] = static_cast<unsigned char>(v >> 24);
    }
    int len = 0;
    // The row size width * 4 fits an int because pngSizeOk has limited the whole picture. The
    // returned block belongs to the caller and is released with free.
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), width * 4, width, height, 4, &len);
    if (!png || len <= 0) {
        // Also covers a block returned with no length; free does nothing for null.
        std::free(png);
        message = "PNG encoding failed";
        return false;
    }
    out.assign(png, png + len);
    std::free(png);
    return true;
}

bool savePng(const std::string& path, int width, int height, const std::vector<unsigned int>& pixels,
             std::string& message) {
    return writePng(path, width, height, pixels, message);
}

}  // namespace nes
