// Baking a layer: render it, write its whole tiles, plan its pixels into the background bank,
// write its palettes, and record the difference against the screen as it was, so that taking the
// bake back can restore exactly the cells nobody has touched since.
#include "nes/layer_bake.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "nes/document.h"
#include "nes/screens.h"
#include "nes/layer_clash.h"
#include "nes/ntlayer_model.h"
#include "nes/tileplan.h"

namespace nes {

int bakeBank(const DocState& s) { return std::clamp(s.bgBank, 0, std::max(1, s.chr.banks) - 1); }

namespace {

bool validLayer(const DocState& s, int layer) { return layer >= 0 && layer < (int)s.ntLayerDefs.size(); }

// The layer rendered on the live screen with its whole tiles already written into the screen;
// returns the pixel plane the tile planner still has to turn into tiles.
LayerOut placeWholeTiles(DocState& s, int layer, int bank) {
    LayerOut out = layerOutput(s, s.nametable, bank, layer, s.curScreen);
    Nametable& nt = s.nametable;
    for (int i = 0; i < Nametable::kTiles; ++i) {
        const int id = out.tiles[(size_t)i];
        if (id < 0) continue;
        nt.tiles[i] = (uint8_t)(id % 256);
        if (nt.mmc5) nt.exBank[i] = (uint8_t)(id / 256);
    }
    return out;
}

std::string notEnoughTiles(const char* lead, const TextTilePlan& plan, int bank, const char* middle) {
    return lead + std::to_string(plan.newTiles) + middle + std::to_string(bank) + " has " +
           std::to_string(plan.freeSlots) + " free.";
}

// Writes the layer's whole tiles into the live screen and plans its pixels into the bank; `out`
// gets the rendered layer.
TextTilePlan planBake(DocState& s, int layer, const MetaBuild* build, int bank, LayerOut& out) {
    out = placeWholeTiles(s, layer, bank);
    // Taken after the whole tiles are in place, so the layer's own tiles are never free slots.
    const BankUsage usage = analyzeBank(s, bank, UsageSources{}, build);
    return planTextTiles(s, s.nametable, bank, out.pixels, 256, 240, 0, 0, usage);
}

void takePlanCounts(BakeResult& r, const TextTilePlan& plan) {
    r.newTiles = plan.newTiles;
    r.reusedTiles = plan.reused;
    r.freeAfter = plan.freeSlots - plan.newTiles;
}

bool hasBakeRecords(const Nametable& nt, int layer) {
    const NtLayerContent* c = layerContentIf(nt, layer);
    return c && (!c->bakeCells.empty() || !c->bakeAttrs.empty());
}

bool isDecoration(const DocState& s, const NtObject& o) {
    return o.type >= 0 && o.type < (int)s.ntObjTypes.size() && s.ntObjTypes[(size_t)o.type].decoration;
}

void dropBakeRecords(NtLayerContent& c) {
    c.bakeCells.clear();
    c.bakeAttrs.clear();
    c.bakeTiles.clear();
    c.bakeTileArt.clear();
}

// What a bake that is not kept removes: an Object layer its decorations, a Bake layer its stamps
// and paths, and, for a map bake that is made final, also its painted palettes and overrides.
void removeBakedItems(const DocState& s, int layer, NtLayerContent& c, bool paletteWork) {
    if (s.ntLayerDefs[(size_t)layer].kind == 2) {
        c.objects.erase(std::remove_if(c.objects.begin(), c.objects.end(),
                                       [&](const NtObject& o) { return isDecoration(s, o); }),
                        c.objects.end());
        return;
    }
    c.stamps.clear();
    c.paths.clear();
    if (paletteWork) {
        c.paintedPalettes.clear();
        c.clashOverrides.clear();
    }
}

BakeResult noSuchLayer() {
    BakeResult r;
    r.ok = false;
    r.message = "No such layer.";
    return r;
}

// bakeLayer on a valid layer, except that a bake that runs out of tiles leaves the document half
// changed: the caller holds the copy to go back to.
BakeResult bakeLive(DocState& s, int layer, bool keep, const MetaBuild* build) {
    BakeResult r;
    unbakeLayer(s, layer, build);
    const Nametable before = s.nametable;
    const int bank = bakeBank(s);

    LayerOut out;
    const TextTilePlan plan = planBake(s, layer, build, bank, out);
    if (!plan.ok) {
        r.ok = false;
        r.message = notEnoughTiles("Not enough free tiles: the layer needs ", plan, bank, " new tiles and bank ");
        return r;
    }

    std::vector<int> created;
    for (const TextTilePlan::Cell& c : plan.cells) {
        if (!c.isNew || c.tile < 0) continue;
        const int id = bank * 256 + c.tile;
        if (std::find(created.begin(), created.end(), id) == created.end()) created.push_back(id);
    }
    applyTextTiles(s, plan, bank);

    Nametable& nt = s.nametable;
    for (int i = 0; i < Nametable::kTiles; ++i) {
        const int p = out.palettes[(size_t)i];
        if (p < 0) continue;
        if (nt.mmc5) nt.exPalette[i] = (uint8_t)p;
        else nt.attributes[(i / 32 / 2) * 16 + (i % 32) / 2] = (uint8_t)p;
    }

    NtLayerContent& content = layerContent(nt, layer);
    content.bakeCells.clear();
    content.bakeAttrs.clear();
    for (int i = 0; i < Nametable::kTiles; ++i) {
        const bool changed = nt.tiles[i] != before.tiles[i] ||
                             (nt.mmc5 && (nt.exBank[i] != before.exBank[i] || nt.exPalette[i] != before.exPalette[i]));
        if (!changed) continue;
        NtBakeCell b;
        b.cell = (int16_t)i;
        b.oldTile = before.tiles[i];
        b.newTile = nt.tiles[i];
        b.oldBank = before.exBank[i];
        b.newBank = nt.exBank[i];
        b.oldPalette = before.exPalette[i];
        b.newPalette = nt.exPalette[i];
        content.bakeCells.push_back(b);
    }
    r.cells = (int)content.bakeCells.size();
    for (int a = 0; a < Nametable::kAreas; ++a)
        if (nt.attributes[a] != before.attributes[a])
            content.bakeAttrs.push_back(NtBakeAttr{(int16_t)a, before.attributes[a], nt.attributes[a]});
    content.bakeTiles = created;
    content.bakeTileArt.clear();
    for (int id : created) {
        std::array<uint8_t, 64> art;
        std::memcpy(art.data(), s.chr.composite[(size_t)id].pixels, 64);
        content.bakeTileArt.push_back(art);
    }

    takePlanCounts(r, plan);

    if (!keep) {
        removeBakedItems(s, layer, content, false);
        dropBakeRecords(content);
    }
    return r;
}

}  // namespace

BakeResult bakeLayer(DocState& s, int layer, bool keep, const MetaBuild* build) {
    if (!validLayer(s, layer)) return noSuchLayer();
    const DocState backup = s;
    const BakeResult r = bakeLive(s, layer, keep, build);
    if (!r.ok) s = backup;
    return r;
}

BakeResult bakeLayerScreens(DocState& s, int layer, bool keep, const MetaBuild* build, bool allScreens) {
    BakeResult r;
    if (!validLayer(s, layer)) return noSuchLayer();
    ensureMap(s);
    const int home = s.curScreen;
    const int n = screenCount(s);

    std::vector<int> list{home};
    if (n >= 2) {
        const std::vector<int> reached = layerScreensReached(s, layer, home);
        for (int S = 0; S < n; ++S) {
            if (S == home) continue;
            if (allScreens || hasBakeRecords(screenAt(s, S), layer) ||
                std::find(reached.begin(), reached.end(), S) != reached.end())
                list.push_back(S);
        }
    }

    const DocState backup = s;
    for (int S : list) {
        switchScreen(s, S);
        // One copy of the document serves every screen: a failure goes back to it.
        const BakeResult one = bakeLive(s, layer, true, build);
        if (!one.ok) {
            s = backup;
            r.ok = false;
            r.message = n >= 2 ? "Screen " + std::to_string(S) + ": " + one.message : one.message;
            return r;
        }
        r.cells += one.cells;
        r.newTiles += one.newTiles;
        r.reusedTiles += one.reusedTiles;
        r.freeAfter = one.freeAfter;
    }
    switchScreen(s, home);
    r.screens = (int)list.size();

    if (!keep) {
        for (int S : list) {
            switchScreen(s, S);
            NtLayerContent& c = layerContent(s.nametable, layer);
            dropBakeRecords(c);
            // Without a map bake the neighbours keep their own items: baked, but no longer recorded.
            if (S == home || allScreens) removeBakedItems(s, layer, c, true);
        }
        switchScreen(s, home);
    }
    return r;
}

void unbakeLayer(DocState& s, int layer, const MetaBuild* build) {
    if (!validLayer(s, layer)) return;
    Nametable& nt = s.nametable;
    NtLayerContent& c = layerContent(nt, layer);

    for (const NtBakeCell& b : c.bakeCells) {
        if (b.cell < 0 || b.cell >= Nametable::kTiles) continue;
        const int i = b.cell;
        if (nt.tiles[i] != b.newTile) continue;
        if (!nt.mmc5) {
            nt.tiles[i] = b.oldTile;
        } else if (nt.exBank[i] == b.newBank && nt.exPalette[i] == b.newPalette) {
            nt.tiles[i] = b.oldTile;
            nt.exBank[i] = b.oldBank;
            nt.exPalette[i] = b.oldPalette;
        }
    }
    for (const NtBakeAttr& a : c.bakeAttrs)
        if (a.area >= 0 && a.area < Nametable::kAreas && nt.attributes[a.area] == a.newPalette)
            nt.attributes[a.area] = a.oldPalette;

    const std::vector<int> created = std::move(c.bakeTiles);
    const std::vector<std::array<uint8_t, 64>> art = std::move(c.bakeTileArt);
    dropBakeRecords(c);

    std::map<int, BankUsage> usage;
    const long long total = (long long)s.chr.banks * 256;
    for (size_t k = 0; k < created.size(); ++k) {
        const int id = created[k];
        if (id < 0 || id >= total || (size_t)id >= s.chr.composite.size()) continue;
        const int bank = id / 256;
        auto it = usage.find(bank);
        if (it == usage.end()) it = usage.emplace(bank, analyzeBank(s, bank, UsageSources{}, build)).first;
        if (it->second.uses[(size_t)(id % 256)] != 0) continue;
        // A tile drawn on since the bake is the user's art now, and so is one whose bake-time
        // picture is unknown (a bake loaded from a project).
        if (k >= art.size() || std::memcmp(art[k].data(), s.chr.composite[(size_t)id].pixels, 64) != 0) continue;
        for (auto& l : s.chr.layers)
            if ((size_t)id < l.tiles.size()) l.tiles[(size_t)id] = Tile{};
        s.chr.recomposite(id);
    }
}

void unbakeLayerScreens(DocState& s, int layer, const MetaBuild* build) {
    if (!validLayer(s, layer)) return;
    ensureMap(s);
    const int home = s.curScreen;
    const int n = screenCount(s);
    for (int S = 0; S < n; ++S) {
        if (S != home && !hasBakeRecords(screenAt(s, S), layer)) continue;
        switchScreen(s, S);
        unbakeLayer(s, layer, build);
    }
    switchScreen(s, home);
}

BakeResult bakePreview(const DocState& doc, int layer, const MetaBuild* build, const LayerOut* rendered,
                       const BankUsage* bankUse) {
    BakeResult r;
    if (!validLayer(doc, layer)) return r;
    const int bank = bakeBank(doc);
    TextTilePlan plan;
    const NtLayerContent* c = layerContentIf(doc.nametable, layer);
    if (rendered && (!c || (c->bakeCells.empty() && c->bakeAttrs.empty() && c->bakeTiles.empty()))) {
        // With no bake to take back first, the bake renders exactly the picture the caller holds:
        // plan from it on a copy of the screen's cells alone. The bank's use counts change only
        // by the cells the whole tiles replace, counted as the analysis counts the live screen.
        const Nametable& live = doc.nametable;
        Nametable nt;
        std::memcpy(nt.tiles, live.tiles, sizeof nt.tiles);
        std::memcpy(nt.attributes, live.attributes, sizeof nt.attributes);
        std::memcpy(nt.exBank, live.exBank, sizeof nt.exBank);
        std::memcpy(nt.exPalette, live.exPalette, sizeof nt.exPalette);
        nt.mmc5 = live.mmc5;
        BankUsage usage = bankUse ? *bankUse : analyzeBank(doc, bank, UsageSources{}, build);
        const auto count = [&](int full, int delta) {
            if (full >= 0 && full / 256 == bank) usage.uses[(size_t)(full % 256)] += delta;
        };
        for (int i = 0; i < Nametable::kTiles; ++i) {
            const int id = rendered->tiles[(size_t)i];
            if (id < 0) continue;
            count((nt.mmc5 ? (int)nt.exBank[i] : doc.bgBank) * 256 + nt.tiles[i], -1);
            nt.tiles[i] = (uint8_t)(id % 256);
            if (nt.mmc5) nt.exBank[i] = (uint8_t)(id / 256);
            count((nt.mmc5 ? (int)nt.exBank[i] : doc.bgBank) * 256 + nt.tiles[i], 1);
        }
        plan = planTextTiles(doc, nt, bank, rendered->pixels, 256, 240, 0, 0, usage);
    } else {
        DocState s = doc;
        unbakeLayer(s, layer, build);
        LayerOut out;
        plan = planBake(s, layer, build, bank, out);
    }
    r.ok = plan.ok;
    r.cells = (int)plan.cells.size();
    takePlanCounts(r, plan);
    if (!plan.ok) r.message = notEnoughTiles("Needs ", plan, bank, " new tiles; bank ");
    return r;
}

}  // namespace nes
