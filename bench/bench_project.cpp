// Saves and loads a large project and prints how long each step takes: 64 CHR banks with 8
// layers, a 16x16 map of screens, and 64 sprites of 16 frames each (32x32, two layers).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/bench_timing.h"
#include "nes/document.h"
#include "nes/project.h"
#include "tests/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Keeps fractions of a millisecond, since the duration counts in doubles rather than whole ticks.
double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Derives all art and maps from loop indices, with no random numbers, so successive runs of the
// benchmark encode the same content and their figures can be compared.
nes::DocState largeState() {
    nes::DocState s;
    s.chr.setBanks(64);
    for (int i = 1; i < 8; i++) s.chr.addLayer("Layer " + std::to_string(i + 1));
    // Writes one tile in three, and in it 13 of the 64 pixels (0, 5, up to 60). The mask keeps
    // colours in 0 to 3: layer 1, tile 3, pixel 5 gives 9 & 3 = 1.
    for (size_t l = 0; l < s.chr.layers.size(); l++)
        for (size_t t = 0; t < s.chr.layers[l].tiles.size(); t += 3)
            for (int p = 0; p < 64; p += 5) s.chr.layers[l].tiles[t].pixels[p] = uint8_t((t + l + p) & 3);
    // The loops above write the layers directly, so the composite has to be rebuilt from them.
    s.chr.recompositeAll();

    s.mapWidth = 16;
    s.mapHeight = 16;
    nes::ensureMap(s);
    // Tile numbers wrap at 256: cell 255 of screen 1 gets tile 0.
    for (size_t i = 0; i < s.screens.size(); i++)
        for (int c = 0; c < 960; c++) s.screens[i].tiles[c] = uint8_t(c + i);
    s.nametable = s.screens[0];

    for (int i = 0; i < 64; i++) {
        nes::Sprite sp = nes::Sprite::make("Sprite " + std::to_string(i), 32, 32);
        sp.addLayer("Detail", 1, 0);
        // A new sprite already has frame 0, so 15 additions make 16.
        for (int f = 1; f < 16; f++) sp.addFrame(f - 1, false);
        for (nes::SpriteFrame& fr : sp.frames)
            for (auto& buf : fr.pixels)
                for (size_t p = 0; p < buf.size(); p++) buf[p] = uint8_t((p * 7 + i) & 3);
        s.sprites.push_back(std::move(sp));
    }
    return s;
}

// Best of several runs, in milliseconds.
template <class F>
double best(int runs, F&& f) {
    return 1000 * bestOf(runs, f);
}

}  // namespace

int main() {
    const int runs = 5;
    auto t0 = Clock::now();
    nes::Document doc;
    doc.state = largeState();
    std::printf("build the test project: %.1f ms\n", msSince(t0));

    // Declared outside the timed call because decoding below reads what the last encoding left
    // here.
    std::vector<unsigned char> bytes;
    double enc = best(runs, [&] { bytes = nes::encodeProject(doc.state); });
    std::printf("file size: %zu bytes (%.1f MiB)\n", bytes.size(), bytes.size() / 1048576.0);
    std::printf("encodeProject: %.1f ms (best of %d)\n", enc, runs);

    nes::DocState decoded;
    std::string msg;
    double dec = best(runs, [&] {
        if (!nes::decodeProject(bytes, decoded, msg)) std::printf("decode failed: %s\n", msg.c_str());
    });
    std::printf("decodeProject: %.1f ms (best of %d)\n", dec, runs);

    const TempDir dir("pixaroon_bench");
    const std::string path = dir / "bench.pxp";
    double save = best(runs, [&] {
        if (!nes::saveProject(doc, path, msg)) std::printf("save failed: %s\n", msg.c_str());
    });
    std::printf("saveProject (encode + write): %.1f ms (best of %d)\n", save, runs);

    // A separate document, so loading leaves `doc` alone. It reads the file written by the last
    // save, which therefore has to come first.
    nes::Document other;
    double load = best(runs, [&] {
        if (!nes::loadProject(other, path, msg)) std::printf("load failed: %s\n", msg.c_str());
    });
    std::printf("loadProject (read + decode + reset): %.1f ms (best of %d)\n", load, runs);
    return 0;
}
