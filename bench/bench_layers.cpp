// Time of rendering nametable layers (nes::layerOutput, the clash rule included) on a busy
// screen: 100 stamps (sprite frames, metatiles, tile blocks, some off the 8-pixel grid) and 10
// paths (terrain lines, metatile, tile and sprite brushes, and one closed path filled with
// terrain). Printed: one screen, and the nine screens of a 3 x 3 map that the Map view renders
// after an edit, every screen holding the same items, so each also gathers its neighbours'
// overhanging ones (the worst case); the nine again through the kept pictures, after one stamp
// of the middle screen moved and after a revision that changed nothing; and the same nine when
// only the middle screen is busy.
// Goal for the nine: one 60 Hz frame (16.7 ms). Last, "Bake map" of a 4 x 4 map whose screens
// each hold twenty stamps off the tile grid (the first screen makes the new tiles, the others
// reuse them). Headless.
#include <cstdio>
#include <random>

#include "bench/bench_timing.h"
#include "nes/document.h"
#include "nes/layer_bake.h"
#include "nes/layer_cache.h"
#include "nes/layer_clash.h"
#include "nes/ntlayer_model.h"

namespace {

nes::NtLayerContent busyContent(std::mt19937& rng) {
    nes::NtLayerContent c;
    std::uniform_int_distribution<int> px(-16, 255), py(-16, 239), kind(0, 2);
    for (int i = 0; i < 100; ++i) {
        nes::NtStamp st;
        st.kind = (uint8_t)kind(rng);
        st.x = px(rng);
        st.y = py(rng);
        if (i % 2 == 0) {
            st.x &= ~7;
            st.y &= ~7;
        }
        st.index = 0;
        st.metatile = i % 4;
        st.tile = 16 + i;
        st.width = 1 + i % 4;
        st.height = 1 + i % 3;
        st.palette = (uint8_t)(i % 5);
        st.flipH = (uint8_t)(i % 7 == 0);
        c.stamps.push_back(st);
    }
    for (int i = 0; i < 9; ++i) {
        nes::NtPath p;
        const int y = 20 + i * 24;
        p.points = {{-20, y}, {80, y - 30}, {180, y + 20}, {280, y}};
        p.curve = (uint8_t)(i % 2);
        p.brush = (uint8_t)(i % 4);
        p.brushMetatile = 1;
        p.brushIndex = 0;
        p.brushTile = 40;
        p.brushWidth = 2;
        p.brushHeight = 2;
        p.widthCells = 1 + i % 3;
        c.paths.push_back(p);
    }
    nes::NtPath fill;
    fill.points = {{40, 60}, {200, 50}, {220, 200}, {30, 180}};
    fill.closed = 1;
    fill.fillKind = 1;
    fill.fillTerrain = 0;
    c.paths.push_back(fill);
    return c;
}

}  // namespace

int main() {
    nes::DocState s;
    for (int t = 0; t < s.chr.banks * 256; ++t) {
        for (int i = 0; i < 64; ++i) s.chr.layers[0].tiles[(size_t)t].pixels[i] = (uint8_t)((i * 7 + t) % 4);
        s.chr.recomposite(t);
    }
    nes::TerrainSet set;
    for (int i = 0; i < 16; ++i) set.slots[i] = (int16_t)(200 + i);
    set.interior = 220;
    set.slopes[0] = 225;
    set.slopes[2] = 227;
    s.terrainSets = {set};
    for (int i = 0; i < 4; ++i) {
        nes::Metatile m;
        for (int k = 0; k < 4; ++k) m.tiles[k] = (uint8_t)(i * 4 + k);
        m.palettes[0] = (uint8_t)i;
        s.metatiles.push_back(m);
    }
    nes::Sprite sp = nes::Sprite::make("walker", 16, 24);
    for (size_t i = 0; i < sp.frames[0].pixels[0].size(); ++i) sp.frames[0].pixels[0][i] = (uint8_t)(i % 4);
    s.sprites.push_back(sp);
    s.ntLayerDefs.push_back(nes::NtLayerDef{"Busy", 1});

    std::mt19937 rng(7);
    s.nametable.layerContents = {busyContent(rng)};
    const double one = bestOf(20, [&] { nes::layerOutput(s, s.nametable, 0, 0, -1); });
    std::printf("layerOutput, one screen, 100 stamps and 10 paths: %.3f ms\n", one * 1e3);

    s.mapWidth = s.mapHeight = 3;
    nes::ensureMap(s);
    for (nes::Nametable& nt : s.screens) nt.layerContents = {busyContent(rng)};
    s.nametable.layerContents = s.screens[0].layerContents;
    const double nine = bestOf(10, [&] {
        for (int k = 0; k < 9; ++k) nes::layerOutput(s, nes::screenAt(s, k), 0, 0, k);
    });
    std::printf("layerOutput, the nine screens of a 3 x 3 map, every one busy: %.3f ms (goal 16.7 ms)\n", nine * 1e3);

    // What an edit costs with the pictures kept between passes (the Map view's nine screens):
    // one stamp of the middle screen moves, and the pictures its old and new place reach are
    // rendered again. The figure includes taking the stamps of all 27 inputs.
    {
        nes::LayerPictures cache;
        int revision = 1;
        const auto pass = [&] {
            for (int k = 0; k < 9; ++k) nes::layerPicture(cache, s, revision, nes::screenAt(s, k), 0, 0, k);
        };
        pass();
        nes::NtStamp& moved = nes::layerContent(s.screens[4], 0).stamps[1];
        const long long before = cache.renders;
        int step = 0;
        const double changed = bestOf(10, [&] {
            moved.x += (step++ % 2) ? -8 : 8;
            ++revision;
            pass();
        });
        std::printf("layerPicture, the nine busy screens, one stamp of the middle one moved: %.3f ms (%.1f pictures "
                    "rendered a pass; goal 1.5 ms)\n",
                    changed * 1e3, (double)(cache.renders - before) / 10);
        const double unchanged = bestOf(10, [&] {
            ++revision;
            pass();
        });
        std::printf("layerPicture, the nine busy screens, a revision that changed nothing: %.3f ms\n", unchanged * 1e3);
    }

    // The usual case: the edited screen in the middle is busy, its neighbours hold nothing but
    // draw what overhangs from it.
    for (nes::Nametable& nt : s.screens) nt.layerContents.clear();
    s.curScreen = 4;
    s.nametable.layerContents = {busyContent(rng)};
    const double centre = bestOf(10, [&] {
        for (int k = 0; k < 9; ++k) nes::layerOutput(s, nes::screenAt(s, k), 0, 0, k);
    });
    std::printf("layerOutput, the nine screens of a 3 x 3 map, the middle one busy: %.3f ms (goal 16.7 ms)\n",
                centre * 1e3);

    // Bake map on a 4 x 4 map: bank 0 holds art in its first 64 tiles, the rest is free.
    nes::DocState b;
    for (int t = 1; t < 64; ++t) {
        for (int i = 0; i < 64; ++i) b.chr.layers[0].tiles[(size_t)t].pixels[i] = (uint8_t)((i * 7 + t) % 4);
        b.chr.recomposite(t);
    }
    b.mapWidth = b.mapHeight = 4;
    nes::ensureMap(b);
    b.ntLayerDefs.push_back(nes::NtLayerDef{"Stamps", 1});
    nes::NtLayerContent twenty;
    for (int i = 0; i < 20; ++i) {
        nes::NtStamp st;
        st.kind = 2;
        st.x = 12 + (i % 5) * 48;
        st.y = 20 + (i / 5) * 56;
        st.tile = 1 + i;
        st.width = 2;
        st.height = 2;
        st.palette = (uint8_t)(i % 4);
        twenty.stamps.push_back(st);
    }
    for (nes::Nametable& nt : b.screens) nt.layerContents = {twenty};
    b.nametable.layerContents = {twenty};
    nes::BakeResult r;
    const double bake = bestOf(3, [&] {
        nes::DocState copy = b;
        r = nes::bakeLayerScreens(copy, 0, true, nullptr, true);
    });
    std::printf("Bake map, 4 x 4 screens of 20 stamps: %.3f ms (%s, %d screens, %d new tiles)\n", bake * 1e3,
                r.ok ? "ok" : r.message.c_str(), r.screens, r.newTiles);
    return 0;
}
