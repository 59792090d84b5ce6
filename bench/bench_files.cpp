// Throughput of the CHR codecs and the renderers on 1 MiB of CHR (256 banks) made of tiles
// that look like game art: blank and flat tiles, bricks, outlines, dithered gradients, text and
// sprite-like shapes, repeated and flipped the way a real tileset repeats itself.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "nes/codec.h"
#include "nes/document.h"
#include "nes/render.h"

namespace {

// Picks one of eight patterns and two inks a and b, each 1 to 3, so neither is ever the background
// 0. The number of random draws depends on the pattern (speckle takes 64 more), so a changed case
// here also changes the tiles that follow.
nes::Tile artTile(std::mt19937& rng) {
    nes::Tile t;
    auto set = [&](int x, int y, int c) { t.pixels[(y & 7) * 8 + (x & 7)] = static_cast<uint8_t>(c & 3); };
    const int kind = static_cast<int>(rng() % 8);
    const int a = 1 + static_cast<int>(rng() % 3), b = 1 + static_cast<int>(rng() % 3);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            switch (kind) {
                case 0: set(x, y, 0); break;  // blank
                case 1: set(x, y, a); break;  // flat
                case 2: set(x, y, (y % 4 == 3 || x == ((y / 4) * 4 + 1) % 8) ? 3 : a); break;  // bricks
                // Joints in ink 3 fill rows 3 and 7; the upright joint is column 1 in rows 0 to 3
                // and column 5 in rows 4 to 7, which staggers the courses.
                case 3: set(x, y, (x == 0 || y == 0 || x == 7 || y == 7) ? b : 0); break;  // frame
                case 4: set(x, y, ((x + y) & 1) && y > 3 ? a : (y > 5 ? a : 0)); break;  // dithered ground
                // Rows 0 to 3 stay 0, rows 4 and 5 are a checkerboard, and rows 6 and 7 are solid.
                case 5: {  // round shape
                    // Doubled coordinates put the centre between pixels 3 and 4 without fractions:
                    // the middle pixels get d = 2 and ink 3, the corners d = 98 and 0.
                    const int dx = 2 * x - 7, dy = 2 * y - 7;
                    const int d = dx * dx + dy * dy;
                    set(x, y, d < 20 ? 3 : d < 40 ? a : d < 56 ? 1 : 0);
                    break;
                }
                case 6: set(x, y, (rng() % 5 == 0) ? a : 0); break;  // speckle, like grass tops
                default: set(x, y, (x > 1 && x < 6 && y > 0 && y < 7 && ((x ^ y) % 3 != 0)) ? b : 0); break;  // glyph
            }
        }
    return t;
}

// Each output pixel reads its mirrored source, so with h set, x = 0 takes the input's x = 7; both
// flags together turn the tile by 180 degrees.
nes::Tile flipped(const nes::Tile& in, bool h, bool v) {
    nes::Tile out;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) out.pixels[y * 8 + x] = in.pixels[(v ? 7 - y : y) * 8 + (h ? 7 - x : x)];
    return out;
}

}  // namespace

int main() {
    std::mt19937 rng(2024);
    std::vector<nes::Tile> library;
    for (int i = 0; i < 400; ++i) library.push_back(artTile(rng));

    nes::DocState state;
    state.chr.reset(256);
    std::vector<nes::Tile>& tiles = state.chr.layers[0].tiles.mut();
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (rng() % 4 == 0) continue;  // a quarter of every bank stays blank, as in real sets
        const nes::Tile& src = library[rng() % library.size()];
        tiles[i] = flipped(src, rng() % 6 == 0, rng() % 10 == 0);
    }
    // The loop above wrote straight into layer 0, so the composite is rebuilt before anything
    // encodes or draws it.
    state.chr.recompositeAll();
    const std::vector<unsigned char> raw = state.chr.encode(0, 65536);
    const double mb = raw.size() / 1048576.0;
    std::printf("CHR: %zu bytes (256 banks), %d distinct art tiles, flips and blanks\n", raw.size(),
                static_cast<int>(library.size()));

    std::vector<unsigned char> rle;
    std::string why;
    const double rleEnc = bestOf(9, [&] { rle = nes::rleEncode(raw, &why); });
    // An empty result counts as a refusal; there is then nothing to decode, and the reason is
    // printed instead.
    if (rle.empty()) {
        std::printf("RLE encode: refused (%s)\n", why.c_str());
    } else {
        std::vector<unsigned char> back;
        bool ok = true;
        // The decode stands left of && so that it still runs, and is timed, after an earlier
        // failure; one failure keeps ok false.
        const double rleDec = bestOf(9, [&] { ok = nes::rleDecode(rle.data(), rle.size(), back) && ok; });
        std::printf("RLE encode   %8.1f MB/s   (%zu -> %zu bytes, %.1f%%)\n", mb / rleEnc, raw.size(), rle.size(),
                    100.0 * rle.size() / raw.size());
        // The RLE decoder stops at 1 MiB by design, so a 1 MiB CHR is just within its reach.
        std::printf("RLE decode   %8.1f MB/s   (%s)\n", mb / rleDec, ok && back == raw ? "round trip ok" : "MISMATCH");
    }

    std::vector<unsigned char> lz;
    const double lzEnc = bestOf(9, [&] { lz = nes::lz4Compress(raw); });
    std::vector<unsigned char> back;
    bool ok = true;
    // This has its own output buffer and flag, so the RLE outcome can't affect the LZ4 check. The
    // comparison with raw comes after the timing and covers the last run's output.
    const double lzDec = bestOf(9, [&] { ok = nes::lz4Decompress(lz.data(), lz.size(), back, raw.size()) && ok; });
    std::printf("LZ4 compress %8.1f MB/s   (%zu -> %zu bytes, %.1f%%)\n", mb / lzEnc, raw.size(), lz.size(),
                100.0 * lz.size() / raw.size());
    std::printf("LZ4 decomp.  %8.1f MB/s   (%s)\n", mb / lzDec, ok && back == raw ? "round trip ok" : "MISMATCH");

    std::vector<unsigned int> px;
    const double sheetOne = bestOf(50, [&] { nes::renderChrSheet(state, 1, 7, 1, px); });
    const double sheetAll = bestOf(5, [&] { nes::renderChrSheet(state, 1, 0, 256, px); });
    // These draws come after the codec runs, so changing them leaves the CHR data as it was.
    for (int i = 0; i < 960; ++i) state.nametable.tiles[i] = static_cast<uint8_t>(rng());
    for (int i = 0; i < 240; ++i) state.nametable.attributes[i] = static_cast<uint8_t>(rng() % 4);
    state.bgBank = 3;
    const double screen = bestOf(50, [&] { nes::renderNametable(state, px); });
    // The flag stays set from here on, so the plain screen has to be timed before it.
    state.nametable.mmc5 = 1;
    for (int i = 0; i < 960; ++i) state.nametable.exBank[i] = static_cast<uint8_t>(rng());
    const double screenMmc5 = bestOf(50, [&] { nes::renderNametable(state, px); });
    nes::setDisplayMask(0xE1);
    // The MMC5 cells are still on, so the mask's own cost is the difference from screenMmc5, not
    // from screen.
    const double screenMask = bestOf(50, [&] { nes::renderNametable(state, px); });
    nes::setDisplayMask(0);
    std::printf("CHR sheet, one bank (128x128)       %8.3f ms\n", sheetOne * 1e3);
    std::printf("CHR sheet, 256 banks (128x32768)    %8.3f ms\n", sheetAll * 1e3);
    std::printf("Screen (256x240)                    %8.3f ms\n", screen * 1e3);
    std::printf("Screen, MMC5 cells                  %8.3f ms\n", screenMmc5 * 1e3);
    std::printf("Screen, greyscale + emphasis mask   %8.3f ms\n", screenMask * 1e3);
    return 0;
}
