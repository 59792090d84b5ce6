/*
 * Keeps sprite indices stored around the document on the same sprites when the sprite list
 * changes. A builder makes the old-to-new table from the list's length before the change, and
 * remapSpriteRefs applies it. Apply a table once per change, as a second pass would shift the
 * numbers again.
 */
#include "nes/sprite_refs.h"

#include <algorithm>
#include <numeric>

namespace nes {

void remapSpriteRefs(DocState& s, const std::vector<int>& map) {
    auto remap = [&](int& v) {
        if (v >= 0 && v < (int)map.size()) v = map[(size_t)v];
    };
    forEachNametable(s, [&](Nametable& nt, int) {
        for (NtLayerContent& lc : nt.layerContents) {
            for (NtStamp& st : lc.stamps)
                if (st.kind == 0) remap(st.index);
            for (NtPath& p : lc.paths)
                if (p.brush == 3) remap(p.brushIndex);
        }
    });
    for (NtObjType& t : s.ntObjTypes) remap(t.sprite);
    for (BossSetup& b : s.bossSetups)
        for (BossPart& part : b.parts) remap(part.sprite);
}

std::vector<int> spriteMapRemove(int count, int removed) {
    std::vector<int> map((size_t)std::max(count, 0));
    for (int i = 0; i < count; ++i) map[(size_t)i] = i < removed ? i : (i == removed ? -1 : i - 1);
    return map;
}

std::vector<int> spriteMapInsert(int count, int at) {
    std::vector<int> map((size_t)std::max(count, 0));
    for (int i = 0; i < count; ++i) map[(size_t)i] = i < at ? i : i + 1;
    return map;
}

std::vector<int> spriteMapMove(int count, int from, int to) {
    std::vector<int> order((size_t)std::max(count, 0));
    std::iota(order.begin(), order.end(), 0);
    if (from >= 0 && from < count && to >= 0 && to < count) {
        // Erasing first makes `to` the final position. For count 4, from 0, to 2, the order
        // becomes 1, 2, 0, 3 and the map 2, 0, 1, 3.
        order.erase(order.begin() + from);
        order.insert(order.begin() + to, from);
    }
    std::vector<int> map(order.size());
    for (size_t i = 0; i < order.size(); ++i) map[(size_t)order[i]] = (int)i;
    return map;
}

}  // namespace nes
