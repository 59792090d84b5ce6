// Time of what a pixel stroke on the Nametable costs every frame: one analysis of the background
// bank and the plan of a whole-screen picture, on a busy screen where every cell is repainted to a
// picture of its own (960 lookups that all miss, the worst case). Goal: within 4 ms.
#include <cstdio>
#include <random>
#include <vector>

#include "bench/bench_timing.h"
#include "nes/document.h"
#include "nes/metasprite.h"
#include "nes/tileplan.h"

int main() {
    nes::DocState s;
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> colour(0, 3);
    // A busy bank: 200 tiles of noise, the rest blank; two layers, as drawn documents have.
    s.chr.addLayer("Details");
    for (int t = 0; t < 200; ++t)
        for (int p = 0; p < 64; ++p) s.chr.layers[p % 2].tiles[t].pixels[p] = (uint8_t)colour(rng);
    s.chr.recompositeAll();
    for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = (uint8_t)(rng() % 200);
    for (int i = 0; i < 240; ++i) s.nametable.attributes[i] = (uint8_t)(i % 4);
    s.metatiles.resize(64);
    for (nes::Metatile& m : s.metatiles)
        for (uint8_t& t : m.tiles) t = (uint8_t)(rng() % 200);
    nes::MetaBuild build;
    build.bank = 1;
    build.tiles.resize(64);

    // Every pixel of the screen repainted: each cell a new picture.
    std::vector<uint8_t> picture(256 * 240);
    for (uint8_t& v : picture) v = (uint8_t)(1 + colour(rng));

    nes::TextTilePlan plan;
    const int runs = 200;
    const double single = bestOf(runs, [&] {
        const nes::BankUsage u = nes::analyzeBank(s, s.bgBank, nes::UsageSources{}, &build);
        plan = nes::planTextTiles(s, s.nametable, s.bgBank, picture, 256, 240, 0, 0, u);
    });
    std::printf("analyzeBank + planTextTiles, one busy screen, full repaint: %.3f ms (best of %d; %zu cells, "
                "%d new contents, %d free slots)\n",
                single * 1000.0, runs, plan.cells.size(), plan.newTiles, plan.freeSlots);

    // The same on a larger project: a 4 x 4 map and three more Screens entries of 16 screens.
    s.mapWidth = s.mapHeight = 4;
    nes::ensureMap(s);
    for (nes::Nametable& nt : s.screens) nt = s.nametable;
    for (int e = 0; e < 4; ++e) {
        nes::ScreenItem item;
        item.mapWidth = item.mapHeight = 4;
        item.nametable = s.nametable;
        item.screens.assign(16, s.nametable);
        s.screenItems.push_back(item);
    }
    const double project = bestOf(runs, [&] {
        const nes::BankUsage u = nes::analyzeBank(s, s.bgBank, nes::UsageSources{}, &build);
        plan = nes::planTextTiles(s, s.nametable, s.bgBank, picture, 256, 240, 0, 0, u);
    });
    std::printf("the same with 64 screens in 4 Screens entries: %.3f ms\n", project * 1000.0);
    return 0;
}
