// libFuzzer target for CHR animation records in any state, as a loaded project may hold them:
// every lookup, write count, write list and both exports must run without crashing or reading
// outside a list, whatever the lengths, kinds, pages, targets and values.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "nes/chranim.h"
#include "nes/chranim_export.h"
#include "nes/document.h"

namespace {

struct Reader {
    const uint8_t* p;
    size_t n;
    int byte() { return n ? (--n, *p++) : 0; }
    // Small values mostly, with the edges now and then.
    int value() {
        const int k = byte();
        if (k < 200) return k - 4;
        if (k < 230) return (k - 200) * 300 + byte();
        const int edges[] = {-2, -1, 255, 256, 959, 960, 0x7FFFFFFF, (int)0x80000000, 65535, 65536};
        return edges[k % 10];
    }
    std::vector<int> list(int most) {
        std::vector<int> v((size_t)(byte() % (most + 1)));
        for (int& x : v) x = value();
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Reader r{data, size};
    nes::DocState s;
    s.chr.reset(1 + r.byte() % 3);
    s.bgBank = r.value();
    s.nametable.mmc5 = (uint8_t)(r.byte() & 1);
    s.curScreen = r.value();
    if (r.byte() & 1) s.screens.resize(4);
    const int count = r.byte() % 5;
    for (int k = 0; k < count; ++k) {
        nes::ChrAnim a;
        a.kind = r.value();
        a.regionStart = r.value();
        a.regionSize = (r.byte() & 1) ? 64 << (r.byte() % 3) : r.value();
        a.pages = r.list(6);
        a.durations = r.list(6);
        a.targets = r.list(20);
        const int lists = r.byte() % 6;
        for (int f = 0; f < lists; ++f) a.sources.push_back(r.list(20));
        a.screen = r.value();
        a.frameLimit = r.value();
        s.chrAnims.push_back(std::move(a));
    }
    const int tick = (int)((uint32_t)r.value() * 7919u);  // wraps on purpose: any tick at all
    std::vector<int> tiles, palettes;
    nes::chrAnimCells(s, s.nametable, tick, tiles, palettes);
    for (int t = 0; t < 256; t += 17) nes::chrAnimTile(s, r.value(), t, tick);
    for (const nes::ChrAnim& a : s.chrAnims) {
        const int n = nes::chrAnimFrameCount(a);
        nes::chrAnimFrame(a, tick);
        for (int f = -1; f <= n; ++f) {
            nes::chrAnimWrites(s, a, f);
            nes::animFrameWrites(s, a, f);
        }
    }
    std::string text, error;
    if (!nes::chrAnimsAsm(s, text, error) && (error.empty() || !text.empty())) __builtin_trap();
    if (!nes::chrAnimsC(s, text, error) && (error.empty() || !text.empty())) __builtin_trap();
    return 0;
}
