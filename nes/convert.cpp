/*
 * Turns a picture into a tile screen and writes that screen into a document. convertScreen sorts
 * the opaque pixels into colour bins and one histogram per attribute area, settles the background
 * colour, lets fitPalettes fill the palettes that are not given, then assigns each area a palette,
 * dithers, collects the distinct tiles and merges similar ones. The Fitting is filled first and
 * only read afterwards, while candidate palettes travel in FitSet copies. placeScreenTiles then
 * turns tile positions into bank tile numbers without touching the bank, and applyScreen needs
 * those numbers to write tiles, nametable and palettes.
 */
#include "nes/convert.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <random>

#include "nes/colormatch.h"
#include "nes/document.h"

namespace nes {

namespace {

using Pattern = std::array<uint8_t, 64>;

// The palettes while they are being chosen: up to three colours each (the switched-on slots in
// order, darkest first once fitted) and whether the palette is settled.
struct FitSet {
    std::vector<int> list[4];
    // Beside an empty list this tells a palette that has no colours by choice from one that is not
    // fitted yet.
    bool decided[4] = {};
};

// Everything the palette fitting reads, built once per conversion.
struct Fitting {
    ColorBins bins;
    Hist whole;
    // One histogram per attribute area, row by row; an area without opaque pixels keeps an empty
    // one.
    std::vector<Hist> areas;
    int used = 4;
    // Switched-on slots among 1 to 3, so 0 to 3 in value; slot 0 is governed by useBg instead.
    int freeCount[4] = {};
    bool useBg[4] = {};
    int bg = 0x0F;
    std::vector<int> fitList;

    std::vector<int> colorsOf(const FitSet& set, int p) const {
        std::vector<int> c = set.list[p];
        if (useBg[p]) c.push_back(bg);
        return c;
    }

    void fit(FitSet& set, int p, const Hist& hist) const {
        if (freeCount[p] == 0) {
            set.list[p].clear();
            return;
        }
        // The background goes in as a fixed colour, so the free slots are spent on what it covers
        // badly.
        set.list[p] = fitColors(bins, hist, useBg[p] ? std::vector<int>{bg} : std::vector<int>{}, freeCount[p]);
    }

    // The best palette of an area and its error; palette 0 with error 0 when none qualifies.
    int bestPalette(const FitSet& set, const Hist& hist, double& error) const {
        int best = -1;
        double bestErr = 0;
        for (int p = 0; p < used; ++p) {
            // A palette awaiting its fit is passed over: it would be judged on the background
            // alone, or on no colours at all, for which histError gives 0, a perfect match. A
            // palette without free slots still takes part with the background.
            if (set.list[p].empty() && !(set.decided[p] && freeCount[p] == 0)) continue;
            const double e = histError(bins, hist, colorsOf(set, p));
            // Strictly smaller, so equal errors keep the lower palette number.
            if (best < 0 || e < bestErr) {
                best = p;
                bestErr = e;
            }
        }
        error = best < 0 ? 0 : bestErr;
        return best < 0 ? 0 : best;
    }

    double totalError(const FitSet& set) const {
        double total = 0, e = 0;
        for (const Hist& h : areas) {
            bestPalette(set, h, e);
            total += e;
        }
        return total;
    }

    // k-means over attribute areas: assign each area its best palette, refit every fitted
    // palette to the areas that chose it, until the assignment settles (12 rounds at most).
    double refine(FitSet& set) const {
        // No palette is numbered -1, so the first round cannot pass for settled.
        std::vector<int> previous(areas.size(), -1), assign(areas.size());
        std::vector<double> errors(areas.size());
        for (int round = 0; round < 12; ++round) {
            // These errors date from before the round's refits; they serve below to find the
            // worst-covered area.
            for (size_t a = 0; a < areas.size(); ++a) assign[a] = bestPalette(set, areas[a], errors[a]);
            if (assign == previous) break;
            previous = assign;
            for (int p : fitList) {
                Hist merged;
                for (size_t a = 0; a < areas.size(); ++a) {
                    if (assign[a] != p) continue;
                    merged.bins.insert(merged.bins.end(), areas[a].bins.begin(), areas[a].bins.end());
                    merged.weights.insert(merged.weights.end(), areas[a].weights.begin(), areas[a].weights.end());
                }
                merged.compact();
                if (!merged.bins.empty()) {
                    fit(set, p, merged);
                    continue;
                }
                size_t worst = 0;
                for (size_t a = 1; a < areas.size(); ++a)
                    if (errors[a] > errors[worst]) worst = a;
                // A palette that received no colours to cover restarts on the area with the
                // largest error. When every error is 0 it stays as it is.
                if (!areas.empty() && errors[worst] > 0) fit(set, p, areas[worst]);
            }
        }
        // Areas are assigned afresh here, because the twelfth round may have refitted palettes
        // after the errors were taken.
        return totalError(set);
    }
};

// Reals in [0, 1) from two 32-bit outputs, the same on every platform.
double drawReal(std::mt19937& gen) {
    const double a = double(gen()), b = double(gen());
    // The outputs form one 64-bit number, b the high half, divided by 2 to the 64th: a = 0 and b =
    // 2147483648 give 0.5.
    const double v = (a + b * 4294967296.0) / 18446744073709551616.0;
    // The largest sums round to exactly 1.0 in a double, so they are stepped down to keep the
    // range open at the top.
    return v < 1.0 ? v : std::nextafter(1.0, 0.0);
}

// Fits the palettes of the fit list with seeded restarts; the set with the lowest total error wins.
FitSet fitPalettes(const Fitting& f, const FitSet& setup) {
    // The fixed seed makes the restarts draw the same sequence on every call.
    std::mt19937 gen(0x50495841u);
    const int restarts = f.fitList.size() == 1 ? 1 : 8;
    FitSet best = setup;
    double bestErr = 1e300;
    const size_t areaCount = f.areas.size();
    std::vector<double> weights(areaCount);
    for (int r = 0; r < restarts; ++r) {
        // Later restarts begin from the best set so far and replace its fitted palettes one after
        // another, each weighed against the lists as they stand at that moment.
        FitSet work = best;
        for (size_t i = 0; i < f.fitList.size(); ++i) {
            const int p = f.fitList[i];
            if (r == 0 && i == 0) {
                f.fit(work, p, f.whole);
                continue;
            }
            bool anyList = false;
            for (int q = 0; q < f.used; ++q) anyList = anyList || !work.list[q].empty();
            double sum = 0;
            for (size_t a = 0; a < areaCount; ++a) {
                double e = 0;
                // An area weighs as much as its error under the present lists; while all lists are
                // empty, its number of distinct bins stands in.
                if (anyList)
                    f.bestPalette(work, f.areas[a], e);
                else
                    e = double(f.areas[a].bins.size());
                weights[a] = e;
                sum += e;
            }
            // No area has any error left to aim at, so the palette is fitted to the whole picture.
            if (!(sum > 0)) {
                f.fit(work, p, f.whole);
                continue;
            }
            size_t pick = 0;
            // The first pass takes the worst area outright; later passes draw one at random in
            // proportion to its error, which gives them different starting points.
            if (r == 0) {
                for (size_t a = 1; a < areaCount; ++a)
                    if (weights[a] > weights[pick]) pick = a;
            } else {
                // Weights 1, 3, 0, 4 sum to 8, and a draw of 0.5 starts at 4. Two areas reduce it
                // to 3 and 0, the third is passed because 0 is not above 0, and the fourth is
                // picked.
                double left = drawReal(gen) * sum;
                // The last area is the fallback should rounding carry the draw past all weights.
                pick = areaCount - 1;
                for (size_t a = 0; a < areaCount; ++a) {
                    if (weights[a] > left) {
                        pick = a;
                        break;
                    }
                    left -= weights[a];
                }
            }
            f.fit(work, p, f.areas[pick]);
        }
        const double err = f.refine(work);
        // The small margin keeps mere rounding differences from replacing an earlier set.
        if (err < bestErr - 1e-6) {
            best = work;
            bestErr = err;
        }
    }
    return best;
}

}  // namespace

ScreenResult convertScreen(const Image& picture, const ScreenOptions& opt, const ScreenPalettes* reuse) {
    ScreenResult res;
    res.width = std::min(picture.width, 256);
    res.height = std::min(picture.height, 240);
    // An empty picture, or one with fewer pixels than its size calls for, returns with only the
    // clipped size filled in.
    if (res.width <= 0 || res.height <= 0 || picture.pixels.size() < size_t(picture.width) * size_t(picture.height))
        return res;
    res.attrCell = opt.exram ? 1 : 2;
    // Sizes round up: 250 pixels make 32 tiles and, at two tiles per area, 16 areas; 100 pixels
    // make 13 tiles and 7 areas.
    res.tilesW = (res.width + 7) / 8;
    res.tilesH = (res.height + 7) / 8;
    res.attrW = (res.tilesW + res.attrCell - 1) / res.attrCell;
    res.attrH = (res.tilesH + res.attrCell - 1) / res.attrCell;
    const int padW = res.tilesW * 8, padH = res.tilesH * 8, areaSize = res.attrCell * 8;
    const size_t padCount = size_t(padW) * size_t(padH);
    auto areaOf = [&](int x, int y) { return size_t(y / areaSize) * size_t(res.attrW) + size_t(x / areaSize); };

    // Colour bins and histograms of the opaque pixels.
    Fitting f;
    // Pixels that only pad the last tiles stay 0 here, so they are treated as transparent
    // throughout.
    std::vector<uint8_t> opaque(padCount, 0);
    f.areas.resize(size_t(res.attrW) * size_t(res.attrH));
    for (int y = 0; y < res.height; ++y) {
        for (int x = 0; x < res.width; ++x) {
            const uint32_t p = picture.pixels[size_t(y) * size_t(picture.width) + size_t(x)];
            if ((p >> 24) < 128) continue;
            opaque[size_t(y) * padW + x] = 1;
            const int bin = f.bins.add(p);
            Hist& area = f.areas[areaOf(x, y)];
            area.bins.push_back(bin);
            area.weights.push_back(1.0f);
            f.whole.bins.push_back(bin);
            f.whole.weights.push_back(1.0f);
        }
    }
    // The distances that the vote and the fitting read are computed here, so every pixel must be
    // binned before.
    f.bins.finish();
    for (Hist& h : f.areas) h.compact();
    f.whole.compact();

    // The background colour: given, or the candidate most of the picture is nearest to.
    const int askedBg = reuse ? reuse->bgColor : opt.bgColor;
    // A negative background in the reused palettes falls back to the option, and a negative option
    // to the vote.
    const int asked = askedBg >= 0 ? askedBg : opt.bgColor;
    if (asked >= 0) {
        f.bg = asked & 63;
    } else if (!f.whole.bins.empty()) {
        std::vector<double> votes(64, 0.0);
        const int cc = f.bins.candidateCount;
        for (size_t k = 0; k < f.whole.bins.size(); ++k) {
            const float* d = &f.bins.dist[size_t(f.whole.bins[k]) * size_t(cc)];
            int nearest = 0;
            for (int j = 1; j < cc; ++j)
                if (d[j] < d[nearest]) nearest = j;
            // The weight is the bin's pixel count, so a large flat region outvotes several rare
            // shades. On equal votes the lower colour number wins below.
            votes[size_t((*f.bins.candidates)[size_t(nearest)])] += f.whole.weights[k];
        }
        int winner = 0;
        for (int c = 1; c < 64; ++c)
            if (votes[size_t(c)] > votes[size_t(winner)]) winner = c;
        f.bg = winner;
    }
    res.bgColor = f.bg;

    // Palette setup.
    f.used = std::clamp(opt.paletteCount, 1, 4);
    bool on[4][4] = {};
    for (int p = 0; p < 4; ++p) {
        for (int c = 1; c < 4; ++c) {
            on[p][c] = !opt.colorOff[p][c];
            f.freeCount[p] += on[p][c];
        }
        // A palette with no free slot keeps the background even when it is switched off, so that
        // it has at least one colour to show.
        f.useBg[p] = !opt.noBackground || f.freeCount[p] == 0;
    }
    FitSet set;
    for (int p = 0; p < f.used; ++p) {
        // Reused palettes take precedence over kept ones; without either the palette is fitted.
        const uint8_t(*source)[4] = reuse ? reuse->colors : opt.keepPalette[p] ? opt.currentPalettes : nullptr;
        if (source) {
            // Switched-off slots are left out, so a list position is not a slot number; the
            // result's palettes are spread back over the slots later.
            for (int c = 1; c < 4; ++c)
                if (on[p][c]) set.list[p].push_back(source[p][c] & 63);
            set.decided[p] = true;
        } else if (f.freeCount[p] > 0) {
            f.fitList.push_back(p);
        } else {
            set.decided[p] = true;
        }
    }
    if (!f.fitList.empty()) set = fitPalettes(f, set);

    // Attributes and the result's palettes.
    res.attrs.resize(f.areas.size());
    for (size_t a = 0; a < f.areas.size(); ++a) {
        double e = 0;
        res.attrs[a] = uint8_t(f.bestPalette(set, f.areas[a], e));
    }
    for (int p = 0; p < 4; ++p) {
        const uint8_t(*source)[4] = reuse ? reuse->colors : opt.keepPalette[p] ? opt.currentPalettes : nullptr;
        res.palettes[p][0] = uint8_t(f.bg);
        size_t next = 0;
        for (int c = 1; c < 4; ++c) {
            int colour = source ? source[p][c] & 63 : f.bg;
            // With slots 1 and 3 on and a list of 0x16, 0x27, slot 1 takes 0x16 and slot 3 takes
            // 0x27, while slot 2 shows the given colour or the background.
            if (p < f.used && on[p][c] && next < set.list[p].size()) colour = set.list[p][next++];
            res.palettes[p][c] = uint8_t(colour);
        }
    }

    // Pixel colours, with ordered or serpentine diffusion dither in Lab.
    const float strength = std::clamp(opt.strength, 0.0f, 1.0f);
    const std::vector<Lab>& master = masterLab();
    std::vector<Lab> work(padCount);
    std::vector<uint8_t> skip(padCount), index(padCount, 0);
    for (size_t i = 0; i < padCount; ++i) {
        skip[i] = !opaque[i];
        if (opaque[i]) {
            // The padded buffer and the picture have different row lengths, so the index is split
            // into row and column. Padding may lie outside the picture, hence the opaque test
            // first.
            const uint32_t p = picture.pixels[(i / padW) * size_t(picture.width) + i % padW];
            work[i] = toLab(uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16));
        }
    }
    Lab choices[4][4];
    for (int p = 0; p < 4; ++p) {
        for (int c = 0; c < 4; ++c) {
            const bool allowed = c == 0 ? f.useBg[p] : !opt.colorOff[p][c];
            // A forbidden slot keeps its place, so that positions remain slot numbers, but lies
            // too far off to be nearest to a picture colour.
            choices[p][c] = allowed ? master[res.palettes[p][c] & 63] : Lab{1e6f, 1e6f, 1e6f};
        }
    }
    for (int y = 0; y < padH; ++y) {
        // Under diffusion odd rows run right to left, and dir tells diffuseError which side is
        // still ahead.
        const int dir = opt.dither == 2 && y % 2 ? -1 : 1;
        for (int k = 0; k < padW; ++k) {
            const int x = dir > 0 ? k : padW - 1 - k;
            const size_t i = size_t(y) * padW + x;
            if (!opaque[i]) continue;
            const Lab* labs = choices[res.attrs[areaOf(x, y)] & 3];
            int best = 0, second = -1;
            nearestTwo(work[i], labs, 4, best, second);
            int pick = best;
            if (opt.dither == 1 && second >= 0 && second != best &&
                ditherToSecond(work[i], labs[best], labs[second], strength, x, y))
                pick = second;
            index[i] = uint8_t(pick);
            if (opt.dither == 2) {
                // The error is measured from the working colour, which already contains what
                // earlier pixels passed on. A strength of 0 passes on nothing.
                const Lab e{(work[i].L - labs[pick].L) * strength, (work[i].a - labs[pick].a) * strength,
                            (work[i].b - labs[pick].b) * strength};
                diffuseError(work, skip, padW, padH, x, y, dir, e);
            }
        }
    }

    // Distinct tiles in order of first appearance.
    const int cellCount = res.tilesW * res.tilesH;
    std::vector<Pattern> patterns;
    std::vector<int> own(static_cast<size_t>(cellCount));
    std::map<Pattern, int> seen;
    for (int cell = 0; cell < cellCount; ++cell) {
        // With 32 tiles a row, cell 35 is column 3 of row 1, so its pixels start at (24, 8).
        const int cx = cell % res.tilesW * 8, cy = cell / res.tilesW * 8;
        Pattern pat;
        for (int r = 0; r < 8; ++r) std::memcpy(&pat[size_t(r) * 8], &index[size_t(cy + r) * padW + cx], 8);
        // emplace leaves an existing entry alone and returns its number. Only colour indices are
        // compared, so cells with different palettes can share a tile.
        auto [it, fresh] = seen.emplace(pat, int(patterns.size()));
        if (fresh) patterns.push_back(pat);
        own[size_t(cell)] = it->second;
    }
    const int distinct = int(patterns.size());
    res.distinctTiles = distinct;
    // parent is -1 for a tile that stands for itself, otherwise the tile it was merged into.
    std::vector<int> use(size_t(distinct), 0), mergedInto(size_t(distinct), 0), parent(size_t(distinct), -1);
    std::vector<uint8_t> alive(size_t(distinct), 1), keep(size_t(distinct), 0);
    for (int cell = 0; cell < cellCount; ++cell) ++use[size_t(own[size_t(cell)])];
    for (int cell : opt.keepCells)
        if (cell >= 0 && cell < cellCount) keep[size_t(own[size_t(cell)])] = 1;
    const int budget = std::max(opt.tileBudget, 1);

    // Merging: pairs by the number of pixels they differ in, closest first.
    if (opt.mergePixels > 0 || (opt.fitBudget && distinct > budget)) {
        // A pair differs in 0 to 64 pixels; bucket 0 stays empty because the patterns are
        // distinct.
        std::vector<std::vector<std::pair<int, int>>> buckets(65);
        // Every pair is compared, at most 460,320 for the 960 cells of a full screen.
        for (int i = 0; i < distinct; ++i) {
            for (int j = i + 1; j < distinct; ++j) {
                int diff = 0;
                for (int k = 0; k < 64; ++k) diff += patterns[size_t(i)][size_t(k)] != patterns[size_t(j)][size_t(k)];
                buckets[size_t(diff)].emplace_back(i, j);
            }
        }
        int remaining = distinct;
        // Pairs within mergePixels merge whatever the budget; wider ones only while the budget is
        // exceeded. With mergePixels 2, pairs differing in 3 pixels merge only until the count is
        // down to the budget.
        auto going = [&](int d) { return opt.mergePixels >= d || (opt.fitBudget && remaining > budget); };
        for (int d = 1; d <= 64 && going(d); ++d) {
            for (const auto& [i, j] : buckets[size_t(d)]) {
                // Asked again for each pair, since the budget can be met in the middle of a
                // bucket.
                if (!going(d)) break;
                // Two kept tiles are not merged with each other, so the count can stay above the
                // budget.
                if (!alive[size_t(i)] || !alive[size_t(j)] || (keep[size_t(i)] && keep[size_t(j)])) continue;
                int survivor = i, loser = j;
                // A kept tile survives, otherwise the one used by more cells, and on a tie the
                // earlier one.
                if (keep[size_t(j)] || (!keep[size_t(i)] && use[size_t(j)] > use[size_t(i)])) std::swap(survivor, loser);
                alive[size_t(loser)] = 0;
                parent[size_t(loser)] = survivor;
                use[size_t(survivor)] += use[size_t(loser)];
                // The loser brings along the tiles it had absorbed: one that had taken in 2 adds
                // 3.
                mergedInto[size_t(survivor)] += mergedInto[size_t(loser)] + 1;
                --remaining;
            }
        }
        res.overBudget = remaining > budget;
    } else {
        res.overBudget = distinct > budget;
    }

    // Final tiles in order of first use, and the screen as they show it.
    std::vector<int> finalOf(size_t(distinct), -1);
    res.cells.resize(size_t(cellCount));
    res.merged.resize(size_t(cellCount));
    for (int cell = 0; cell < cellCount; ++cell) {
        // A survivor can lose a later merge, so the links are followed until a tile without a
        // parent.
        int root = own[size_t(cell)];
        while (parent[size_t(root)] >= 0) root = parent[size_t(root)];
        if (finalOf[size_t(root)] < 0) {
            finalOf[size_t(root)] = int(res.tiles.size());
            Tile t;
            std::memcpy(t.pixels, patterns[size_t(root)].data(), 64);
            res.tiles.push_back(t);
            res.mergedCount.push_back(mergedInto[size_t(root)]);
        }
        res.cells[size_t(cell)] = finalOf[size_t(root)];
        res.merged[size_t(cell)] = root != own[size_t(cell)];
    }
    res.useCount.assign(res.tiles.size(), 0);
    for (int t : res.cells) ++res.useCount[size_t(t)];
    // Rebuilt from the final tiles, so merged cells show the survivor's pixels instead of their
    // own.
    res.pixels.assign(padCount, 0);
    for (int cell = 0; cell < cellCount; ++cell) {
        const int cx = cell % res.tilesW * 8, cy = cell / res.tilesW * 8;
        const Tile& t = res.tiles[size_t(res.cells[size_t(cell)])];
        for (int r = 0; r < 8; ++r) std::memcpy(&res.pixels[size_t(cy + r) * padW + cx], &t.pixels[r * 8], 8);
    }

    // Tiles that exist in the destination bank already; the lowest number wins.
    res.bankMatch.assign(res.tiles.size(), -1);
    if (!opt.bankTiles.empty()) {
        std::map<Pattern, int> bank;
        const int n = int(std::min<size_t>(opt.bankTiles.size(), 256));
        for (int i = 0; i < n; ++i) {
            Pattern pat;
            std::memcpy(pat.data(), opt.bankTiles[size_t(i)].pixels, 64);
            bank.emplace(pat, i);
        }
        for (size_t t = 0; t < res.tiles.size(); ++t) {
            Pattern pat;
            std::memcpy(pat.data(), res.tiles[t].pixels, 64);
            auto it = bank.find(pat);
            if (it != bank.end()) res.bankMatch[t] = it->second;
        }
    }
    return res;
}

bool placeScreenTiles(const ScreenResult& result, const ScreenPlacement& place, const Chr& chr,
                      std::vector<int>& numbers, int& replaced, std::string& error) {
    replaced = 0;
    // -1 marks a tile without a number; after a failure some can remain.
    numbers.assign(result.tiles.size(), -1);
    if (place.bank < 0 || place.bank >= chr.banks) {
        error = "Bank " + std::to_string(place.bank) + " doesn't exist yet. Add banks in the Tileset panel.";
        return false;
    }
    bool taken[256] = {};
    const bool matched = result.bankMatch.size() == result.tiles.size();
    if (matched) {
        for (size_t t = 0; t < result.tiles.size(); ++t) {
            const int m = result.bankMatch[t];
            if (m < 0 || m > 255) continue;
            numbers[t] = m;
            // Matched numbers are all reserved before new tiles are placed, so no new tile
            // overwrites one the screen relies on. They may lie below firstTile.
            taken[m] = true;
        }
    }
    const int first = std::clamp(place.firstTile, 0, 256);
    int next = first, missing = 0;
    for (size_t t = 0; t < result.tiles.size(); ++t) {
        if (numbers[t] >= 0) continue;
        while (next < 256 && taken[next]) ++next;
        if (next >= 256) {
            // Counting goes on so that the message gives the full shortfall: four new tiles from
            // 254, with both numbers free, take 254 and 255 and leave 2 missing.
            ++missing;
            continue;
        }
        numbers[t] = next;
        taken[next] = true;
        const size_t tile = size_t(place.bank) * 256 + size_t(next);
        if (tile < chr.composite.size()) {
            const Tile& old = chr.composite[tile];
            // Only overwritten art counts, not empty tiles or identical ones.
            if (!old.empty() && old != result.tiles[t]) ++replaced;
        }
        ++next;
    }
    if (missing > 0) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", first);
        error = std::to_string(missing) + " more tile" + (missing == 1 ? "" : "s") + " than fit from $" + hex +
                ". Lower the tile budget, raise the merging, or start at a lower tile.";
        return false;
    }
    return true;
}

void applyScreen(DocState& state, const ScreenResult& result, const ScreenPlacement& place,
                 const std::vector<int>& numbers) {
    Chr& chr = state.chr;
    if (place.bank < 0 || place.bank >= chr.banks || numbers.size() != result.tiles.size()) return;
    const bool matched = result.bankMatch.size() == result.tiles.size();
    for (size_t t = 0; t < result.tiles.size(); ++t) {
        const int b = numbers[t];
        // A matched tile is in the bank already, so its layers are left untouched.
        if (b < 0 || b > 255 || (matched && result.bankMatch[t] >= 0)) continue;
        const size_t tile = size_t(place.bank) * 256 + size_t(b);
        for (size_t l = 0; l < chr.layers.size(); ++l) {
            if (tile >= chr.layers[l].tiles.size()) continue;
            // The art goes into the first layer and the tile is cleared in the others, so no older
            // pixels remain there; the composite is rebuilt once all are written.
            chr.layers[l].tiles[tile] = l == 0 ? result.tiles[t] : Tile{};
        }
        chr.recomposite(int(tile));
    }
    Nametable& nt = state.nametable;
    const bool perTile = result.attrCell == 1 || nt.mmc5;
    for (int r = 0; r < result.tilesH; ++r) {
        for (int c = 0; c < result.tilesW; ++c) {
            const int nx = c + place.x, ny = r + place.y;
            const int cell = result.cells[size_t(r) * result.tilesW + c];
            // Cells placed outside the 32 x 30 nametable are dropped, so a screen may hang over an
            // edge.
            if (nx < 0 || nx >= 32 || ny < 0 || ny >= 30 || numbers[size_t(cell)] < 0) continue;
            const size_t at = size_t(ny) * 32 + size_t(nx);
            nt.tiles[at] = uint8_t(numbers[size_t(cell)]);
            if (!perTile) continue;
            // Tile row 5, column 7 at two tiles per area reads area row 2, column 3.
            const uint8_t pal =
                result.attrs[size_t(r / result.attrCell) * result.attrW + size_t(c / result.attrCell)] & 3;
            if (nt.mmc5) {
                nt.exPalette[at] = pal;
                nt.exBank[at] = uint8_t(place.bank);
            } else {
                // One entry serves 2 x 2 tiles, 16 to a row: column 5, row 3 is entry 18.
                nt.attributes[size_t(ny / 2) * 16 + size_t(nx / 2)] = pal;
            }
        }
    }
    // Here areas and attribute entries have the same size, so they are copied one to one with the
    // position halved.
    if (!perTile) {
        for (int i = 0; i < result.attrH; ++i) {
            for (int j = 0; j < result.attrW; ++j) {
                const int ax = j + place.x / 2, ay = i + place.y / 2;
                if (ax < 0 || ax >= 16 || ay < 0 || ay >= 15) continue;
                nt.attributes[size_t(ay) * 16 + size_t(ax)] = result.attrs[size_t(i) * result.attrW + j] & 3;
            }
        }
    }
    // The background is written once, through sub-palette 0; the loop below sets only entries 1 to
    // 3 of the first four sub-palettes.
    state.palettes.set(0, 0, uint8_t(result.bgColor));
    for (int p = 0; p < 4; ++p)
        for (int c = 1; c < 4; ++c) state.palettes.set(p, c, result.palettes[p][c]);
    // The nametable's numbers refer to this bank, so the background has to be switched to it.
    state.bgBank = place.bank;
}

}  // namespace nes
