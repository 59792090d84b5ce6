/*
 * Keeps the layer definitions and every screen's layer contents aligned by index, and works out
 * where a layer's items fall on the map. The add, delete and move functions change the definition
 * list first; delete and move then make the same change on the live nametable and each map slot,
 * since a layer has no identity beyond its position. The two map queries only read: they fetch a
 * content with layerContentIf, take stamp sizes from stampBox, and turn screen-relative pixels
 * into neighbouring screens or map pixels.
 */
#include "nes/ntlayer_model.h"

#include <algorithm>
#include <climits>
#include <set>
#include <utility>

#include "nes/document.h"

namespace nes {

namespace {

// The live screen and every map slot: the nametables whose contents follow the current
// entry's layer list.
template <class Fn>
void forEntryScreens(DocState& s, Fn&& fn) {
    // The live nametable is visited besides the slots; leaving either out would keep its contents
    // in the old layer order while the definitions have the new one.
    fn(s.nametable);
    for (Nametable& nt : s.screens) fn(nt);
}

// Pixels relative to the layer's own screen, held wide so that adding the margin to an extreme int
// coordinate can't overflow.
struct Box {
    long long x0, y0, x1, y1;
};

// The boxes the layer's paths (points widened by the margin) and stamps cover, paths first.
std::vector<Box> itemBoxes(const DocState& s, const NtLayerContent& c, int margin) {
    std::vector<Box> boxes;
    for (const NtPath& p : c.paths) {
        // A path without points would keep the inverted start values, a box that lies nowhere.
        if (p.points.empty()) continue;
        Box b{LLONG_MAX, LLONG_MAX, LLONG_MIN, LLONG_MIN};
        for (const auto& pt : p.points) {
            b.x0 = std::min<long long>(b.x0, pt[0]);
            b.y0 = std::min<long long>(b.y0, pt[1]);
            b.x1 = std::max<long long>(b.x1, pt[0]);
            b.y1 = std::max<long long>(b.y1, pt[1]);
        }
        boxes.push_back({b.x0 - margin, b.y0 - margin, b.x1 + margin, b.y1 + margin});
    }
    for (const NtStamp& st : c.stamps) {
        int x0, y0, x1, y1;
        stampBox(s, st, x0, y0, x1, y1);
        boxes.push_back({x0, y0, x1, y1});
    }
    return boxes;
}

}  // namespace

int addNtLayer(DocState& s, uint8_t kind, const std::string& name) {
    NtLayerDef d;
    d.name = name;
    d.kind = kind;
    // Contents lists may now be shorter than the definitions; layerContentIf reads the gap as
    // null, and layerContent fills it when the layer is first edited.
    s.ntLayerDefs.push_back(d);
    return (int)s.ntLayerDefs.size() - 1;
}

void deleteNtLayer(DocState& s, int layer) {
    if (layer < 0 || layer >= (int)s.ntLayerDefs.size()) return;
    s.ntLayerDefs.erase(s.ntLayerDefs.begin() + layer);
    forEntryScreens(s, [&](Nametable& nt) {
        // A list too short to hold this layer holds no later one either, so it is already in step.
        if (layer < (int)nt.layerContents.size()) nt.layerContents.erase(nt.layerContents.begin() + layer);
    });
}

void moveNtLayer(DocState& s, int layer, int delta) {
    const int n = (int)s.ntLayerDefs.size();
    // Summed wide, so an extreme delta is refused by the range test instead of wrapping round to a
    // valid index.
    const long long target = (long long)layer + delta;
    if (layer < 0 || layer >= n || target < 0 || target >= n) return;
    const int t = (int)target;
    std::swap(s.ntLayerDefs[layer], s.ntLayerDefs[t]);
    forEntryScreens(s, [&](Nametable& nt) {
        // Called only for its growth: the higher index makes both elements exist. Swapping layers
        // 0 and 2 in a list of one element first grows it to three.
        layerContent(nt, std::max(layer, t));
        std::swap(nt.layerContents[layer], nt.layerContents[t]);
    });
}

NtLayerContent& layerContent(Nametable& nt, int layer) {
    if (layer < 0) layer = 0;  // callers pass valid ids; a stray negative one must not write out of bounds
    // Growing can move the elements, so a reference from an earlier call on the same nametable
    // must not be held across this one.
    if ((int)nt.layerContents.size() < layer + 1) nt.layerContents.resize((size_t)layer + 1);
    return nt.layerContents[(size_t)layer];
}

const NtLayerContent* layerContentIf(const Nametable& nt, int layer) {
    if (layer < 0 || layer >= (int)nt.layerContents.size()) return nullptr;
    return &nt.layerContents[(size_t)layer];
}

void stampBox(const DocState& s, const NtStamp& stamp, int& x0, int& y0, int& x1, int& y1) {
    // Sizes and positions come from project files: the sums are taken wide and kept in int range.
    long long w = 8, h = 8;
    // A sprite stamp whose index is out of range, or a stamp of another kind, keeps the 8 x 8
    // default, so the box is never left unset.
    if (stamp.kind == 0) {
        if (stamp.index >= 0 && stamp.index < (int)s.sprites.size()) {
            w = s.sprites[(size_t)stamp.index].width;
            h = s.sprites[(size_t)stamp.index].height;
        }
    } else if (stamp.kind == 1) {
        w = h = s.metatileSize == 4 ? 32 : 16;
    } else if (stamp.kind == 2) {
        w = stamp.width * 8LL;
        h = stamp.height * 8LL;
    }
    auto fit = [](long long v) { return (int)std::clamp<long long>(v, INT_MIN, INT_MAX); };
    x0 = stamp.x;
    y0 = stamp.y;
    x1 = fit(stamp.x + w);
    y1 = fit(stamp.y + h);
}

std::vector<int> layerScreensReached(const DocState& s, int layer, int screen) {
    if (layer < 0 || layer >= (int)s.ntLayerDefs.size() || screenCount(s) <= 1) return {};
    const NtLayerContent* c = layerContentIf(screenAt(s, screen), layer);
    if (!c) return {};
    // At least 1 each, since the width divides the screen number below.
    const long long W = std::max(1, s.mapWidth), H = std::max(1, s.mapHeight);
    const long long col = screen % W, row = screen / W;
    std::set<long long> reached;
    for (const Box& b : itemBoxes(s, *c, 16)) {
        // An item wholly inside its own screen reaches no other; x1 and y1 are exclusive, so 256
        // and 240 still count as inside.
        if (b.x0 >= 0 && b.y0 >= 0 && b.x1 <= 256 && b.y1 <= 240) continue;
        // Only offsets that land inside the map matter, so the walk is clamped to the map; a
        // hostile point far away cannot make it long.
        const long long dx0 = std::max(screenOffsetOf(b.x0, 256), -col), dx1 = std::min(screenOffsetOf(b.x1 - 1, 256), W - 1 - col);
        const long long dy0 = std::max(screenOffsetOf(b.y0, 240), -row), dy1 = std::min(screenOffsetOf(b.y1 - 1, 240), H - 1 - row);
        // On a map 4 screens wide, a box from x = 250 to 266 on screen 5 (column 1, row 1) gives
        // dx 0 to 1; with dy 0 that adds screen 2 + 1 * 4 = 6. A box wholly off the map gives an
        // empty range, and the loop doesn't run.
        for (long long dy = dy0; dy <= dy1; ++dy)
            for (long long dx = dx0; dx <= dx1; ++dx)
                if (dx != 0 || dy != 0) reached.insert((col + dx) + (row + dy) * W);
    }
    // The set has already merged screens reached by several items and sorted them.
    return std::vector<int>(reached.begin(), reached.end());
}

bool layerOffMap(const DocState& s, int layer, int screen) {
    if (layer < 0 || layer >= (int)s.ntLayerDefs.size()) return false;
    const NtLayerContent* c = layerContentIf(screenAt(s, screen), layer);
    if (!c) return false;
    const long long W = std::max(1, s.mapWidth), H = std::max(1, s.mapHeight);
    const long long ox = (screen % W) * 256, oy = (screen / W) * 240;
    for (const NtPath& p : c->paths)
        for (const auto& pt : p.points) {
            // A point is a pixel, so x = 256 is already outside a map one screen wide, whereas a
            // stamp's exclusive end of 256 below still fits. Points are tested without the brush
            // margin.
            const long long x = ox + pt[0], y = oy + pt[1];
            if (x < 0 || y < 0 || x >= W * 256 || y >= H * 240) return true;
        }
    for (const NtStamp& st : c->stamps) {
        int x0, y0, x1, y1;
        stampBox(s, st, x0, y0, x1, y1);
        if (ox + x0 < 0 || oy + y0 < 0 || ox + x1 > W * 256 || oy + y1 > H * 240) return true;
    }
    return false;
}

}  // namespace nes
