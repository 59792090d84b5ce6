// Time of makeGameFiles, which runs on the user-interface thread when a game build starts: a
// 16x16-screen MMC3 map with objects and HUDs (the cartridge takes at most 14 banks of screens,
// so it stops at the bank count; the largest MMC3 world that builds, 14x15, is timed beside it),
// the same 16x16 map on NROM, and the small NROM project of the tests.
#include <cstdio>
#include <random>
#include <string>

#include "bench/bench_timing.h"
#include "nes/gamedata.h"
#include "tests/nes/gamedata_fixtures.h"

namespace {

// A w x h map of distinct screens, each with a row of ground, a few tiles of art and three
// objects on its Object layer, plus a bottom HUD and three scroll splits beside the top HUD.
fixtures::GameInput bigMap(int w, int h, int mapper, bool world) {
    fixtures::GameInput in = fixtures::baseGame();
    in.option("MAPPER", mapper);
    in.type.dataKind = world ? 1 : 0;
    fixtures::setMap(in, w, h);
    std::mt19937 rng(7);
    for (int i = 0; i < w * h; ++i) {
        nes::Nametable& nt = fixtures::mapScreen(in, i);
        for (int c = 0; c < 32; ++c) nt.tiles[26 * 32 + c] = 1;
        for (int k = 0; k < 40; ++k) nt.tiles[rng() % 960] = static_cast<uint8_t>(rng() % 4);
        nt.tiles[0] = static_cast<uint8_t>(i);
        nt.tiles[1] = static_cast<uint8_t>(i >> 8);
        fixtures::place(nt, 1, static_cast<int>(rng() % 256), 150);
        fixtures::place(nt, 1, static_cast<int>(rng() % 256), 100, true);
        fixtures::place(nt, 2, 40, 100);
    }
    fixtures::place(fixtures::mapScreen(in, 0), 0, 32, 160);
    in.doc.huds.push_back(fixtures::itemsBar());
    for (int line : {60, 100, 140}) {
        nes::DocState::ScrollSplit s;
        s.scanline = line;
        s.mode = 2;
        in.doc.scrollSplits.push_back(s);
    }
    fixtures::syncLive(in);
    return in;
}

void report(const char* what, const fixtures::GameInput& in) {
    nes::GameFiles f;
    const double seconds = bestOf(5, [&] { f = in.make(); });
    std::printf("%-52s %8.2f ms  (%zu bytes of game_data.s, %zu of chr.bin%s%s)\n", what, seconds * 1000.0, f.gameData.size(), f.chr.size(),
                f.error.empty() ? "" : "; stops: ", f.error.c_str());
}

}  // namespace

int main() {
    report("16x16 MMC3 map with objects and HUDs", bigMap(16, 16, 4, true));
    report("14x15 MMC3 world (largest that builds)", bigMap(14, 15, 4, true));
    report("16x16 NROM level map with objects and HUDs", bigMap(16, 16, 0, false));
    report("small NROM project (2x1)", fixtures::nromLevel());
    return 0;
}
