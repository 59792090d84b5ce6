// Time of one undo snapshot (beginEdit), of the first pixel written after it, and of one undo on a
// small and a large document, and the bytes each snapshot holds. A snapshot shares the big pixel
// pieces and the first write copies the one piece it touches, so together these figures bound
// how heavy a document can get before strokes stutter.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "nes/document.h"

namespace {

using Clock = std::chrono::steady_clock;

// Heap and inline bytes a copy of the state really holds (the big buffers; strings and small
// records are left out).
size_t heldBytes(const nes::DocState& s) {
    size_t n = sizeof(nes::DocState);
    for (const nes::Layer& l : s.chr.layers) n += l.tiles.size() * sizeof(nes::Tile);
    n += s.chr.composite.size() * sizeof(nes::Tile) + s.chr.tileProps.size();
    for (const nes::Sprite& sp : s.sprites)
        for (const nes::SpriteFrame& f : sp.frames)
            for (const std::vector<uint8_t>& buf : f.pixels) n += buf.size();
    n += s.screens.size() * sizeof(nes::Nametable);
    return n;
}

nes::Document makeDocument(int banks, int layers, int sprites) {
    nes::Document d;
    d.state.chr.reset(banks);
    for (int i = 1; i < layers; ++i) d.state.chr.addLayer("Layer");
    // Some art in every layer, so nothing is left for the allocator to share.
    for (nes::Layer& l : d.state.chr.layers)
        for (size_t t = 0; t < l.tiles.size(); t += 3) l.tiles[t].pixels[t % 64] = 1 + t % 3;
    d.state.chr.recompositeAll();
    for (int i = 0; i < sprites; ++i) {
        nes::Sprite sp = nes::Sprite::make("Sprite", 32, 32);
        sp.addLayer("Detail", 1, 0);
        for (int f = 1; f < 8; ++f) sp.addFrame(f - 1, true);
        d.state.sprites.push_back(std::move(sp));
    }
    return d;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void run(const char* title, int banks, int layers, int sprites) {
    nes::Document d = makeDocument(banks, layers, sprites);
    const int kRuns = 300;  // enough to fill the history of the small document too
    std::vector<double> filling, full, undo, write;
    const size_t copiedBefore = nes::sharedPieceBytesCopied();
    for (int i = 0; i < kRuns; ++i) {
        size_t before = d.undoStack.size();
        auto t0 = Clock::now();
        d.beginEdit(nes::EditTiles);
        auto t1 = Clock::now();
        d.state.chr.layers[0].tiles[i % 512].pixels[0] ^= 1;
        d.state.chr.recomposite(i % 512);
        ++d.revision;
        auto t2 = Clock::now();
        d.undo();
        auto t3 = Clock::now();
        d.redo();  // keep the history growing as real editing does
        double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        (d.undoStack.size() > before ? filling : full).push_back(ms);
        write.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        undo.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    // The same copy into memory that is already mapped: what beginEdit costs without the
    // first-touch page faults of fresh allocations.
    std::vector<double> warm;
    nes::DocState into = d.state;
    for (int i = 0; i < kRuns; ++i) {
        auto t0 = Clock::now();
        into = d.state;
        auto t1 = Clock::now();
        warm.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::printf("%s: %d banks, %d layers, %d sprites (32x32, 2 layers, 8 frames)\n", title, banks,
                layers, sprites);
    std::printf("  beginEdit snapshot: %8.3f ms while the history fills (median of %zu)\n",
                median(filling), filling.size());
    std::printf("  beginEdit snapshot: %8.3f ms with the history full (median of %zu)\n",
                median(full), full.size());
    std::printf("  copy, reused memory:%8.3f ms (median of %d)\n", median(warm), kRuns);
    std::printf("  first pixel written:%8.3f ms after the snapshot (median of %d), %zu bytes a write copied\n",
                median(write), kRuns, (nes::sharedPieceBytesCopied() - copiedBefore) / kRuns);
    std::printf("  undo:               %8.3f ms (median of %d)\n", median(undo), kRuns);
    std::printf("  snapshot bytes:     %10zu held, %10zu by the undo estimate\n",
                heldBytes(d.state), nes::Document::stateBytes(d.state));
    std::printf("  undo states kept:   %zu of %d edits\n", d.undoStack.size(), kRuns);
}

}  // namespace

int main() {
    run("Small document", 2, 1, 0);
    run("Large document", 64, 8, 64);
    return 0;
}
