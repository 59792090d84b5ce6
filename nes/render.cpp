// The live screen and CHR sheets as RGBA pictures, and PNG output.
#include "nes/render.h"

#include <stb_image_write.h>

#include <climits>
#include <cstdlib>

#include "nes/document.h"
#include "nes/fileio.h"

// Debian's stb_image_write declares the in-memory PNG encoder only inside its implementation,
// though the compiled library exports it.
extern "C" unsigned char* stbi_write_png_to_mem(const unsigned char* pixels, int stride_bytes, int x, int y, int n,
                                                int* out_len);

namespace nes {

namespace {

// The four colours of every sub-palette under the current display mask, looked up once per picture
// instead of once per pixel.
struct PaletteColours {
    uint32_t c[8][4];
    explicit PaletteColours(const Palettes& pal) {
        for (int p = 0; p < 8; ++p)
            for (int j = 0; j < 4; ++j) c[p][j] = masterColorU32(pal.get(p, j));
    }
};

void drawTile(const Tile& tile, const uint32_t* colours, unsigned int* dst, int stride) {
    for (int y = 0; y < 8; ++y) {
        const uint8_t* src = tile.pixels + y * 8;
        unsigned int* row = dst + y * stride;
        for (int x = 0; x < 8; ++x) row[x] = colours[src[x] & 3];
    }
}

bool writePng(const std::string& path, int width, int height, const std::vector<unsigned int>& pixels,
              std::string& message) {
    // stb works in int: the whole picture must fit, and the buffer must hold every pixel asked for.
    const long long count = static_cast<long long>(width) * height;
    if (width <= 0 || height <= 0 || count * 4 > INT_MAX || pixels.size() < static_cast<size_t>(count)) {
        message = "PNG encoding failed";
        return false;
    }
    std::vector<unsigned char> rgba(static_cast<size_t>(count) * 4);
    for (size_t i = 0; i < static_cast<size_t>(count); ++i) {
        const unsigned int v = pixels[i];
        rgba[i * 4 + 0] = static_cast<unsigned char>(v & 0xFF);
        rgba[i * 4 + 1] = static_cast<unsigned char>((v >> 8) & 0xFF);
        rgba[i * 4 + 2] = static_cast<unsigned char>((v >> 16) & 0xFF);
        rgba[i * 4 + 3] = static_cast<unsigned char>(v >> 24);
    }
    int len = 0;
    unsigned char* png = stbi_write_png_to_mem(rgba.data(), width * 4, width, height, 4, &len);
    if (!png || len <= 0) {
        std::free(png);
        message = "PNG encoding failed";
        return false;
    }
    const std::vector<unsigned char> bytes(png, png + len);
    std::free(png);
    if (!writeFile(path, bytes, message)) return false;
    return true;
}

}  // namespace

void renderNametable(const DocState& state, std::vector<unsigned int>& out) {
    out.assign(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0);
    const Chr& chr = state.chr;
    const int banks = chr.banks;
    const size_t tileLimit = static_cast<size_t>(banks > 0 ? banks : 0) * 256;
    if (tileLimit == 0 || chr.composite.empty()) return;
    int bank = state.bgBank;
    if (bank > banks - 1) bank = banks - 1;
    if (bank < 0) bank = 0;
    const size_t base = static_cast<size_t>(bank) * 256;
    const PaletteColours colours(state.palettes);
    const Nametable& nt = state.nametable;
    for (int r = 0; r < 30; ++r) {
        for (int c = 0; c < 32; ++c) {
            const int cell = r * 32 + c;
            size_t tile;
            int pal;
            if (nt.mmc5) {
                // MMC5 extended attributes pick bank and palette per tile, ignoring the screen's bank.
                tile = static_cast<size_t>(nt.exBank[cell]) * 256 + nt.tiles[cell];
                pal = nt.exPalette[cell] & 3;
            } else {
                tile = base + nt.tiles[cell];
                pal = nt.attributes[(r / 2) * 16 + c / 2] & 3;
            }
            if (tile >= tileLimit) tile = 0;
            if (tile >= chr.composite.size()) continue;
            drawTile(chr.composite[tile], colours.c[pal], out.data() + (r * 8) * kScreenWidth + c * 8, kScreenWidth);
        }
    }
}

void renderChrSheet(const DocState& state, int palette, int firstBank, int bankCount, std::vector<unsigned int>& out) {
    if (bankCount < 0) bankCount = 0;
    out.assign(static_cast<size_t>(bankCount) * kSheetWidth * kSheetBankHeight, 0);
    const Chr& chr = state.chr;
    uint32_t colours[4];
    for (int j = 0; j < 4; ++j) colours[j] = masterColorU32(state.palettes.get(palette & 7, j));
    for (int j = 0; j < bankCount; ++j) {
        const long long bank = static_cast<long long>(firstBank) + j;
        if (bank < 0) continue;
        if (bank >= chr.banks) break;
        unsigned int* sheet = out.data() + static_cast<size_t>(j) * kSheetWidth * kSheetBankHeight;
        for (int k = 0; k < 256; ++k) {
            const size_t tile = static_cast<size_t>(bank) * 256 + k;
            if (tile >= chr.composite.size()) break;
            drawTile(chr.composite[tile], colours, sheet + (k / 16) * 8 * kSheetWidth + (k % 16) * 8, kSheetWidth);
        }
    }
}

bool exportChrPng(const DocState& state, int palette, const std::string& path, std::string& message) {
    std::vector<unsigned int> pixels;
    renderChrSheet(state, palette, 0, state.chr.banks, pixels);
    return writePng(path, kSheetWidth, state.chr.banks * kSheetBankHeight, pixels, message);
}

bool exportNametablePng(const DocState& state, const std::string& path, std::string& message) {
    std::vector<unsigned int> pixels;
    renderNametable(state, pixels);
    return writePng(path, kScreenWidth, kScreenHeight, pixels, message);
}

bool savePng(const std::string& path, int width, int height, const std::vector<unsigned int>& pixels,
             std::string& message) {
    return writePng(path, width, height, pixels, message);
}

}  // namespace nes
