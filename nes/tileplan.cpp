#include "nes/tileplan.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "nes/chranim.h"
#include "nes/document.h"
#include "nes/metasprite.h"
#include "nes/tile_refs.h"

namespace nes {

namespace {

using Content = std::array<uint8_t, 64>;

Content contentOf(const Tile& t) {
    Content c;
    std::memcpy(c.data(), t.pixels, 64);
    return c;
}

bool artInAnyLayer(const Chr& chr, size_t tile) {
    for (const Layer& l : chr.layers)
        if (tile < l.tiles.size() && !l.tiles[tile].empty()) return true;
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Analysis

BankUsage analyzeBank(const DocState& s, int bank, const UsageSources& src, const MetaBuild* build) {
    BankUsage u;
    if (bank < 0 || bank >= s.chr.banks) return u;

    auto add = [&](int full) {
        if (full >= 0 && full / 256 == bank) ++u.uses[full % 256];
    };
    walkTileRefs(s, [&](const TileRef& r) {
        // Stored copies of the live screen would count its cells twice.
        if (r.stale) return r.full;
        bool on = false;
        switch (r.kind) {
            case TileRefKind::Cell:
            case TileRefKind::LayerItem:
            case TileRefKind::BakeOld: on = src.nametables; break;
            case TileRefKind::Metatile: on = src.metatiles; break;
            case TileRefKind::Terrain:
            case TileRefKind::AnimTarget:
            case TileRefKind::AnimSource: on = src.terrainAnims; break;
            // What the last bake wrote is counted where the screen still shows it; a tile it
            // created is freed by taking the bake back when nothing else uses it.
            case TileRefKind::BakeNew:
            case TileRefKind::BakeCreated:
            case TileRefKind::MetatileSpare: break;
        }
        if (!on) return r.full;
        if (r.w == 1 && r.h == 1) add(r.full);
        else if (r.full >= 0)
            for (int t : tileBlock(r.full, r.w, r.h)) add(t);
        return r.full;
    });

    if (src.terrainAnims) {
        // A bank swap shows whole pages of the CHR in the animated region: every tile of a page
        // some frame shows is on screen at some time.
        for (const ChrAnim& a : s.chrAnims) {
            if (a.kind != 0) continue;
            const long long size = std::clamp(a.regionSize, 1, 256);
            const size_t frames = (size_t)chrAnimFrameCount(a);
            for (size_t f = 0; f < frames; ++f) {
                const long long first = a.pages[f] * size;
                if (first < 0 || first / 256 > bank || (first + size - 1) / 256 < bank) continue;
                for (long long t = first; t < first + size; ++t) add((int)t);
            }
        }
    }

    if (src.sprites && build && build->error.empty() && build->bank == bank && !build->tiles.empty() &&
        build->firstTile <= 255) {
        const long long last = std::min<long long>(255, (long long)build->firstTile + build->tiles.size() - 1);
        for (long long t = std::max(0, build->firstTile); t <= last; ++t) ++u.uses[(size_t)t];
    }

    if (src.textFont && s.textMap.bank == bank)
        for (int code = 32; code <= 126; ++code) {
            const int t = s.textMap.tileFor(code);
            if (t >= 0) ++u.uses[t];
        }

    std::map<Content, int> seen;
    for (int j = 0; j < 256; ++j) {
        const size_t idx = (size_t)bank * 256 + j;
        const Tile& tile = s.chr.composite[idx];
        if (tile.empty()) {
            u.blank[j] = true;
            u.hiddenArt[j] = artInAnyLayer(s.chr, idx);
            ++u.blanks;
            continue;
        }
        if (u.uses[j] == 0) ++u.unusedWithArt;
        auto it = seen.emplace(contentOf(tile), j);
        if (!it.second) {
            u.dupOf[j] = it.first->second;
            ++u.duplicates;
        }
    }
    return u;
}

// ---------------------------------------------------------------------------------------
// Planning

TextTilePlan planTextTiles(const DocState& s, const Nametable& nt, int bank, const std::vector<uint8_t>& pixels,
                           int w, int h, int x, int y, const BankUsage& usage) {
    TextTilePlan plan;
    const int banks = s.chr.banks;
    bank = std::clamp(bank, 0, banks - 1);

    // Ascending with emplace keeps the lowest tile of each content. Blank tiles take part: a cell
    // painted all colour 0 reuses the lowest blank tile.
    std::map<Content, int> contents;
    for (int t = 0; t < 256; ++t) contents.emplace(contentOf(s.chr.composite[(size_t)bank * 256 + t]), t);

    std::vector<int> freeList;
    for (int t = 0; t < 256; ++t)
        if (usage.freeSlot(t)) freeList.push_back(t);
    plan.freeSlots = (int)freeList.size();
    size_t cursor = 0;

    if (w <= 0 || h <= 0 || pixels.size() < (size_t)w * (size_t)h) return plan;

    // 248 and 232 are the left edges of the last column and row: a picture that reaches the
    // screen's right or bottom edge is clipped there.
    const long long right = (long long)x + w, bottom = (long long)y + h;
    const int c0 = x < 0 ? 0 : x / 8, c1 = right > 248 ? 31 : (int)((right - 1) / 8);
    const int r0 = y < 0 ? 0 : y / 8, r1 = bottom > 232 ? 29 : (int)((bottom - 1) / 8);

    std::map<Content, int> planned;
    std::array<bool, 256> handedOut{}, keep{};
    for (int cy = r0; cy <= r1; ++cy)
        for (int cx = c0; cx <= c1; ++cx) {
            const int i = cy * 32 + cx;
            const int t = nt.tiles[i];
            const long long base = nt.mmc5 ? nt.exBank[i] : bank;
            const long long src = base * 256 + t < (long long)banks * 256 ? base * 256 + t : (long long)bank * 256 + t;
            TextTilePlan::Cell cell;
            cell.x = cx;
            cell.y = cy;
            std::memcpy(cell.pixels.data(), s.chr.composite[(size_t)src].pixels, 64);
            bool touched = false;
            for (int r = 0; r < 8; ++r) {
                const long long py = (long long)cy * 8 + r - y;
                if (py < 0 || py >= h) continue;
                for (int c = 0; c < 8; ++c) {
                    const long long px = (long long)cx * 8 + c - x;
                    if (px < 0 || px >= w) continue;
                    const uint8_t v = pixels[(size_t)py * w + (size_t)px];
                    if (!v) continue;
                    cell.pixels[r * 8 + c] = (uint8_t)((v - 1) & 3);
                    touched = true;
                }
            }
            if (!touched) continue;
            int reuse = -1;
            auto found = contents.find(cell.pixels);
            if (found != contents.end()) {
                reuse = found->second;
                // Only the blank picture can sit in a free slot. Once a new tile has been given
                // that slot it will no longer be blank, so a blank cell takes the next blank tile.
                for (int t = reuse; t < 256 && handedOut[reuse]; ++t)
                    if (s.chr.composite[(size_t)bank * 256 + t].empty() && !handedOut[t]) reuse = t;
                if (handedOut[reuse]) reuse = -1;
            }
            if (reuse >= 0) {
                cell.tile = reuse;
                keep[reuse] = true;
                ++plan.reused;
            } else {
                cell.isNew = true;
                auto again = planned.find(cell.pixels);
                if (again != planned.end()) {
                    cell.tile = again->second;
                } else {
                    // A free slot a blank cell of this plan already shows stays blank.
                    while (cursor < freeList.size() && keep[freeList[cursor]]) ++cursor;
                    cell.tile = cursor < freeList.size() ? freeList[cursor++] : -1;
                    if (cell.tile >= 0) handedOut[cell.tile] = true;
                    planned.emplace(cell.pixels, cell.tile);
                    ++plan.newTiles;
                }
            }
            if (cell.tile < 0) plan.ok = false;
            plan.cells.push_back(cell);
        }
    return plan;
}

bool applyTextTiles(DocState& s, const TextTilePlan& plan, int bank) {
    if (!plan.ok) return false;
    bank = std::clamp(bank, 0, s.chr.banks - 1);
    Nametable& nt = s.nametable;
    for (const TextTilePlan::Cell& c : plan.cells) {
        if (c.tile < 0 || c.tile > 255 || c.x < 0 || c.x > 31 || c.y < 0 || c.y > 29) continue;
        if (c.isNew) {
            // The new picture lives in the active layer alone, so the composite shows exactly it.
            const size_t n = (size_t)bank * 256 + c.tile;
            const int active = std::clamp(s.chr.activeLayer, 0, (int)s.chr.layers.size() - 1);
            for (size_t l = 0; l < s.chr.layers.size(); ++l) {
                Tile& t = s.chr.layers[l].tiles[n];
                if ((int)l == active) std::memcpy(t.pixels, c.pixels.data(), 64);
                else t = Tile{};
            }
            s.chr.recomposite((int)n);
        }
        const int i = c.y * 32 + c.x;
        nt.tiles[i] = (uint8_t)c.tile;
        if (nt.mmc5) nt.exBank[i] = (uint8_t)bank;
    }
    return true;
}

bool commitTextTiles(Document& doc, const TextTilePlan& plan, int bank, const std::string& context) {
    if (!plan.ok) return false;
    doc.editContext = context;
    doc.beginEdit(EditNametable);
    applyTextTiles(doc.state, plan, bank);
    // New tiles change the CHR data too, which the Nametable step alone would not mark.
    for (const TextTilePlan::Cell& c : plan.cells)
        if (c.isNew) {
            doc.chrDirty = 1;
            break;
        }
    ++doc.revision;
    return true;
}

// ---------------------------------------------------------------------------------------
// Attribute clashes

std::vector<AttrClash> attributeClashes(const DocState& s, const Nametable& nt, int bank) {
    std::vector<AttrClash> out;
    bank = std::clamp(bank, 0, s.chr.banks - 1);
    static_assert(Nametable::kTiles == 960, "32 x 30 cells");
    std::vector<std::array<int, 4>> counts(256, std::array<int, 4>{});
    for (int i = 0; i < Nametable::kTiles; ++i) ++counts[nt.tiles[i]][ntCellPalette(nt, i)];
    for (int i = 0; i < Nametable::kTiles; ++i) {
        const int t = nt.tiles[i];
        const Tile& tile = s.chr.composite[(size_t)bank * 256 + t];
        if (tile.empty()) continue;
        const int p = ntCellPalette(nt, i);
        int usual = 0;
        for (int q = 1; q < 4; ++q)
            if (counts[t][q] > counts[t][usual]) usual = q;
        const uint8_t bg = s.palettes.get(p, 0) & 0x3F;
        bool allZero = true;
        for (uint8_t v : tile.pixels)
            if (v && (s.palettes.get(p, v) & 0x3F) != bg) {
                allZero = false;
                break;
            }
        if ((p != usual && counts[t][p] < counts[t][usual]) || allZero)
            out.push_back({i % 32, i / 32, t, p, usual, allZero});
    }
    return out;
}

}  // namespace nes
