/*
 * Rearranges CHR tiles and renumbers what points at them. A clean-up has two stages: a table
 * function turns a bank's usage into new numbers without touching the document, then remapBank
 * applies that table to pixels, property bytes, references and the text map. Block moves and
 * similar-tile merges change tiles their own way but renumber through the same walkTileRefs
 * callback. Functions taking DocState change it directly; those taking Document wrap them with
 * beginEdit before and a new revision after, so undo comes only from that upper level.
 */
#include "nes/tile_remap.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "nes/document.h"
#include "nes/tile_refs.h"
#include "nes/tileplan.h"

namespace nes {

std::vector<int> tileBlock(int start, int w, int h) {
    const int cols = std::clamp(w, 1, 16), rows = std::clamp(h, 1, 16);
    // Row and column wrap separately, so the block never leaves its bank. Example: start 511 is
    // bank 1, column 15, row 15; a 2 x 2 block from there is 511, 496, 271, 256.
    const int bank = start / 256, i = start % 256, sx = i % 16, sy = i / 16;
    std::vector<int> out;
    out.reserve((size_t)cols * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) out.push_back(bank * 256 + ((sy + r) % 16) * 16 + (sx + c) % 16);
    return out;
}

bool blocksOverlap(const std::vector<int>& a, const std::vector<int>& b) {
    for (int t : a)
        if (std::find(b.begin(), b.end(), t) != b.end()) return true;
    return false;
}

// The two blocks must not overlap for a swap: pixels are swapped one pair after another, but
// references are renumbered in a single step. With {1,2} to {2,3}, picture 1 ends up in tile 3
// while its references go to tile 2.
std::string moveTiles(DocState& state, const std::vector<int>& from, const std::vector<int>& to, bool copy) {
    const size_t n = std::min(from.size(), to.size());
    const int total = state.chr.banks * 256;
    std::vector<std::array<int, 2>> pairs;
    for (size_t i = 0; i < n; ++i) {
        // A pair with either end outside the CHR is dropped whole, before it is recorded, so
        // references follow only the tiles that really moved.
        if (from[i] < 0 || from[i] >= total || to[i] < 0 || to[i] >= total) continue;
        if (copy) {
            state.chr.copyTile(from[i], to[i]);
        } else {
            state.chr.swapTiles(from[i], to[i]);
            pairs.push_back({from[i], to[i]});
        }
    }
    const char* plural = n > 1 ? "s" : "";
    // A copy leaves the source pictures where they were, so no reference needs to change.
    if (copy) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Copied tile%s to $%02X.", plural, n ? to[0] % 256 : 0);
        return buf;
    }
    remapBgTiles(state, pairs);
    return std::string("Swapped tile") + plural + "; the screens, terrains, metatiles and Bake layers follow them.";
}

void remapBgTiles(DocState& s, const std::vector<std::array<int, 2>>& pairs) {
    // Holding both directions lets one walk do the exchange: each reference is looked up once by
    // its old number. Two passes, a to b and then b to a, would leave both sets of references on
    // a.
    std::map<int, int> m;
    for (const auto& p : pairs) {
        if (p[0] == p[1]) continue;
        m[p[0]] = p[1];
        m[p[1]] = p[0];
    }
    if (m.empty()) return;
    walkTileRefs(s, [&](const TileRef& r) {
        auto it = m.find(r.full);
        return it == m.end() ? r.full : it->second;
    });
}

// ---------------------------------------------------------------------------------------
// Remap tables

RemapTable remapMergeDuplicates(const BankUsage& u) {
    RemapTable m;
    // A negative dupOf marks a tile that has no earlier copy. With dupOf[9] = 4, references to 9
    // go to 4, and remapBank leaves slot 9 empty because no tile maps there.
    for (int t = 0; t < 256; ++t) m[t] = u.dupOf[t] >= 0 ? u.dupOf[t] : t;
    return m;
}

RemapTable remapClearUnused(const BankUsage& u) {
    RemapTable m;
    for (int t = 0; t < 256; ++t) m[t] = !u.blank[t] && u.uses[t] == 0 ? -1 : t;
    return m;
}

// Example with merge and keepZero, where tile 0 is blank, 3 is used art, 5 is a used blank and 7
// is a used duplicate of 3: the table gives 0 to 0, 3 to 1, 5 to 0 and 7 to 1.
RemapTable remapCompact(const BankUsage& u, bool drop, bool merge, bool keepZero) {
    RemapTable m;
    m.fill(-1);
    int next = 0, sharedBlank = -1, first = 0;
    if (keepZero) {
        // Tile 0 is settled here and the main loop starts at 1, so nothing else is numbered 0
        // except blanks sharing a blank tile 0 and, when merging, its duplicates.
        m[0] = 0;
        next = first = 1;
        if (u.blank[0]) sharedBlank = 0;
    }
    std::array<bool, 256> used;
    for (int t = 0; t < 256; ++t) used[t] = u.uses[t] > 0;
    // A first copy nothing uses still carries the picture its used duplicates are merged into.
    if (drop && merge)
        for (int t = 0; t < 256; ++t)
            if (u.dupOf[t] >= 0 && used[t]) used[u.dupOf[t]] = true;
    for (int t = first; t < 256; ++t) {
        if (u.blank[t] && !u.hiddenArt[t]) {
            if (!used[t]) continue;
            if (sharedBlank < 0) sharedBlank = next++;
            m[t] = sharedBlank;
        } else if (u.blank[t]) {
            // Art the user cannot see right now (a hidden layer) is never packed away.
            m[t] = next++;
        } else if ((used[t] || !drop) && (u.dupOf[t] < 0 || !merge)) {
            m[t] = next++;
        }
    }
    // This waits until the numbering is finished because duplicates were left at -1 above and
    // their first copies now have final numbers. Duplicates of a dropped first copy stay at -1
    // with it.
    if (merge)
        for (int t = 0; t < 256; ++t)
            if (u.dupOf[t] >= 0) m[t] = m[u.dupOf[t]];
    return m;
}

// ---------------------------------------------------------------------------------------
// Applying a table

namespace {

// Keeps every character on the picture it showed. The map is only rewritten when some
// character's tile moves, so a map that follows its layout rule stays that way otherwise.
void remapTextMap(TextMap& map, const RemapTable& m) {
    int fresh[96];
    bool changed = false;
    for (int code = 32; code <= 127; ++code) {
        const int t = map.tileFor(code);
        fresh[code - 32] = t < 0 ? -1 : m[t];
        changed |= fresh[code - 32] != t;
    }
    if (!changed) return;
    // Once one character moves, all 96 entries become explicit. The results were gathered
    // beforehand because tileFor answers from the map being overwritten here.
    for (int i = 0; i < 96; ++i) map.overrides[i] = (int16_t)fresh[i];
    // -1 means "follow the layout" (or the capital), which may still give a tile: say "none".
    for (int i = 0; i < 96; ++i)
        if (fresh[i] < 0 && map.tileFor(32 + i) >= 0) map.overrides[i] = -2;
}

void clearTile(Chr& chr, size_t n) {
    for (Layer& l : chr.layers)
        if (n < l.tiles.size()) l.tiles[n] = Tile{};
    if (n < chr.tileProps.size()) chr.tileProps[n] = 0;
    // The composite is derived from the layers, so it is refreshed after they have been emptied.
    chr.recomposite((int)n);
}

}  // namespace

void remapBank(DocState& s, int bank, const RemapTable& table) {
    if (bank < 0 || bank >= s.chr.banks) return;
    RemapTable m;
    // Entries outside 0-255 are treated as "clear", so the code below can index with any entry
    // that is not negative.
    for (int t = 0; t < 256; ++t) m[t] = table[t] >= 0 && table[t] <= 255 ? table[t] : -1;

    const size_t base = (size_t)bank * 256;
    Chr& chr = s.chr;
    // The old pixels of the whole bank are saved first because old and new numbers overlap: with 1
    // to 2 and 2 to 1, writing in place would lose one of the pictures.
    std::vector<std::vector<Tile>> old(chr.layers.size());
    for (size_t l = 0; l < chr.layers.size(); ++l) {
        std::vector<Tile>& tiles = chr.layers[l].tiles.mut();
        old[l].assign(tiles.begin() + base, tiles.begin() + base + 256);
        std::fill(tiles.begin() + base, tiles.begin() + base + 256, Tile{});
    }
    std::vector<uint8_t> oldProps(chr.tileProps.begin() + base, chr.tileProps.begin() + base + 256);
    std::fill(chr.tileProps.begin() + base, chr.tileProps.begin() + base + 256, 0);
    bool written[256] = {};
    for (int k = 0; k < 256; ++k) {
        const int t = m[k];
        // Old tiles are visited in ascending order and the first to claim a slot keeps it. If 4
        // and 9 both map to 4, the pixels and property byte of 4 stay and those of 9 are dropped.
        if (t < 0 || written[t]) continue;
        written[t] = true;
        for (size_t l = 0; l < chr.layers.size(); ++l) chr.layers[l].tiles[base + t] = old[l][k];
        chr.tileProps[base + t] = oldProps[k];
    }
    // All 256 are rebuilt, since slots that received nothing must turn blank in the composite too.
    for (int t = 0; t < 256; ++t) chr.recomposite((int)base + t);

    walkTileRefs(s, [&](const TileRef& r) {
        if (r.full < 0 || r.full / 256 != bank) return r.full;
        const int n = m[r.full % 256];
        return bank * 256 + (n < 0 ? 0 : n);
    });
    if (s.textMap.bank == bank) remapTextMap(s.textMap, m);
}

// ---------------------------------------------------------------------------------------
// Similar tiles

std::vector<SimilarGroup> findSimilarTiles(const DocState& s, int bank, int maxDiff, bool flips) {
    std::vector<SimilarGroup> out;
    if (bank < 0 || bank >= s.chr.banks) return out;
    // Tiles are compared by the composite, so differences within single layers count only where
    // they show there.
    const Tile* tiles = &s.chr.composite[(size_t)bank * 256];
    auto diff = [&](const Tile& a, const Tile& b, int orient) {
        int d = 0;
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                // Bit 0 of orient mirrors columns and bit 1 mirrors rows. With orient 3, pixel
                // (0,0) of a is compared with pixel (7,7) of b.
                const int br = orient & 2 ? 7 - r : r, bc = orient & 1 ? 7 - c : c;
                d += a.pixels[r * 8 + c] != b.pixels[br * 8 + bc];
            }
        return d;
    };
    bool grouped[256] = {};
    for (int j = 0; j < 256; ++j) {
        if (grouped[j] || tiles[j].empty()) continue;
        SimilarGroup g;
        g.tiles = {j};
        g.diffs = {0};
        g.flips = {0};
        // Each candidate is measured against the group's first tile only, not against the other
        // members. With maxDiff 4, two members of the same orientation can therefore differ from
        // each other in up to 8 pixels.
        for (int k = j + 1; k < 256; ++k) {
            if (grouped[k] || tiles[k].empty()) continue;
            int best = diff(tiles[j], tiles[k], 0), orient = 0;
            for (int o = 1; flips && o <= 3 && best > 0; ++o) {
                const int d = diff(tiles[j], tiles[k], o);
                // A flip must be strictly better, so ties stay with the lower orientation:
                // differences of 3, 3, 5 and 1 choose orient 3, while 3, 3, 5 and 4 stay
                // unflipped.
                if (d < best) {
                    best = d;
                    orient = o;
                }
            }
            if (best > maxDiff) continue;
            g.tiles.push_back(k);
            g.diffs.push_back(best);
            g.flips.push_back((uint8_t)orient);
            grouped[k] = true;
        }
        // A tile without matches needs no mark, because later rounds only look at higher numbers.
        if (g.tiles.size() > 1) {
            grouped[j] = true;
            out.push_back(std::move(g));
        }
    }
    return out;
}

int mergeTiles(DocState& s, int bank, int keep, const std::vector<int>& others) {
    if (bank < 0 || bank >= s.chr.banks || keep < 0 || keep > 255) return 0;
    RemapTable to;
    for (int t = 0; t < 256; ++t) to[t] = t;
    // The kept tile is skipped even when listed, so it stays mapped to itself and is not cleared
    // at the end.
    for (int o : others)
        if (o >= 0 && o <= 255 && o != keep) to[o] = keep;
    int changed = 0;
    walkTileRefs(s, [&](const TileRef& r) {
        if (r.full < 0 || r.full / 256 != bank) return r.full;
        const int n = bank * 256 + to[r.full % 256];
        // Stale copies are renumbered like the rest but not counted, otherwise one visible place
        // would be reported twice.
        if (n != r.full && !r.stale) ++changed;
        return n;
    });
    // Characters moved here are not part of the returned count.
    if (s.textMap.bank == bank)
        for (int code = 32; code <= 127; ++code) {
            const int t = s.textMap.tileFor(code);
            if (t >= 0 && to[t] != t) s.textMap.overrides[code - 32] = (int16_t)keep;
        }
    for (int t = 0; t < 256; ++t)
        if (to[t] != t) clearTile(s.chr, (size_t)bank * 256 + t);
    return changed;
}

// ---------------------------------------------------------------------------------------
// Clean-up edits

std::string applyRemapEdit(Document& doc, int bank, const RemapTable& table, const std::string& message) {
    // beginEdit comes before the first change so that the undo step holds the old state. The edit
    // context is not set here; the caller's applies.
    doc.beginEdit(EditTiles);
    doc.namDirty = 1;
    remapBank(doc.state, bank, table);
    ++doc.revision;
    return message + " in bank " + std::to_string(bank) + ". Undo with Ctrl+Z.";
}

namespace {

// The members merged into the kept one: those of its orientation, since a background tile cannot
// be shown flipped.
std::vector<int> mergedMembers(const SimilarGroup& g, int keepIndex) {
    // The kept index must have passed validKeep, as its flip is read unchecked. With flips
    // {0,1,1,0} and member 1 kept, only member 2 is merged: both are mirrored alike, so they match
    // as stored.
    std::vector<int> out;
    for (size_t i = 0; i < g.tiles.size(); ++i)
        if ((int)i != keepIndex && i < g.flips.size() && g.flips[i] == g.flips[(size_t)keepIndex])
            out.push_back(g.tiles[i]);
    return out;
}

// The first tile of a group from findSimilarTiles has flip 0, so any other value means two
// orientations are present and some member is left out, whichever one is kept.
bool anyFlipped(const SimilarGroup& g) {
    for (uint8_t f : g.flips)
        if (f) return true;
    return false;
}

bool validKeep(const SimilarGroup& g, int k) {
    return k >= 0 && (size_t)k < g.tiles.size() && (size_t)k < g.flips.size();
}

}  // namespace

std::string mergeSimilarEdit(Document& doc, int bank, const SimilarGroup& group, int keepIndex) {
    // Refusing before beginEdit keeps a rejected call from leaving an empty undo step.
    if (bank < 0 || bank >= doc.state.chr.banks || !validKeep(group, keepIndex)) return {};
    const std::vector<int> others = mergedMembers(group, keepIndex);
    const int kept = group.tiles[(size_t)keepIndex];
    doc.editContext = "Merge similar tiles";
    doc.beginEdit(EditTiles);
    doc.namDirty = 1;
    const int places = mergeTiles(doc.state, bank, kept, others);
    ++doc.revision;
    char buf[160];
    std::snprintf(buf, sizeof buf, "Merged %d tiles into $%02X (%d places updated).%s", (int)others.size(), kept & 0xFF,
                  places, anyFlipped(group) ? " Flipped matches were left alone (background tiles can't flip)." : "");
    return buf;
}

std::string mergeAllSimilarEdit(Document& doc, int bank, const std::vector<SimilarGroup>& groups,
                                const std::vector<int>& keepIndex) {
    if (bank < 0 || bank >= doc.state.chr.banks || groups.empty()) return {};
    doc.editContext = "Merge similar tiles";
    doc.beginEdit(EditTiles);
    doc.namDirty = 1;
    int tiles = 0, places = 0;
    for (size_t g = 0; g < groups.size(); ++g) {
        const int k = g < keepIndex.size() ? keepIndex[g] : 0;
        // A group with a bad kept index is passed over and the others are still merged.
        if (!validKeep(groups[g], k)) continue;
        const std::vector<int> others = mergedMembers(groups[g], k);
        tiles += (int)others.size();
        // Groups from one findSimilarTiles call share no tiles, so merging one does not disturb
        // the members of the next.
        places += mergeTiles(doc.state, bank, groups[g].tiles[(size_t)k], others);
    }
    ++doc.revision;
    return "Merged " + std::to_string(tiles) + " similar tiles (" + std::to_string(places) + " places updated).";
}

}  // namespace nes
