#include "nes/colormatch.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "nes/palette.h"
#include "nes/raster.h"

namespace nes {

namespace {

float linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

float labF(float t) { return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 0.13793103f; }

bool opaque(uint32_t p) { return (p >> 24) >= 128; }

Lab pixelLab(uint32_t p) { return toLab(uint8_t(p), uint8_t(p >> 8), uint8_t(p >> 16)); }

}  // namespace

Lab toLab(uint8_t r8, uint8_t g8, uint8_t b8) {
    const float r = linear(r8 / 255.0f), g = linear(g8 / 255.0f), b = linear(b8 / 255.0f);
    const float x = (0.4124f * r + 0.3576f * g + 0.1805f * b) / 0.95047f;
    const float y = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    const float z = (0.0193f * r + 0.1192f * g + 0.9505f * b) / 1.08883f;
    const float fx = labF(x), fy = labF(y), fz = labF(z);
    return {116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz)};
}

const std::vector<Lab>& masterLab() {
    static const std::vector<Lab> table = [] {
        std::vector<Lab> labs(64);
        const uint8_t* rgb = masterPalette();
        for (int i = 0; i < 64; ++i) labs[i] = toLab(rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]);
        return labs;
    }();
    return table;
}

const std::vector<int>& candidateColors() {
    static const std::vector<int> list = [] {
        std::vector<int> out;
        for (int c = 0; c < 64; ++c) {
            const bool left = c == 0x0D || c == 0x0E || (c >= 0x1D && c <= 0x20) || c == 0x2E || c == 0x2F ||
                              c == 0x3E || c == 0x3F;
            if (!left) out.push_back(c);
        }
        return out;
    }();
    return list;
}

int nearestNesColor(uint32_t rgb) {
    const std::vector<int>& cands = candidateColors();
    const std::vector<Lab>& master = masterLab();
    const Lab p = pixelLab(rgb);
    int best = 0x0F;
    float bestD = 0;
    for (size_t i = 0; i < cands.size(); ++i) {
        const float d = labDistance(p, master[size_t(cands[i])]);
        if (i == 0 || d < bestD) {
            best = cands[i];
            bestD = d;
        }
    }
    return best;
}

float bayerThreshold(int x, int y) { return (float(raster::bayer4(x, y)) + 0.5f) / 16.0f; }

void nearestTwo(const Lab& p, const Lab* labs, int n, int& best, int& second) {
    best = second = -1;
    float bestD = 0, secondD = 0;
    for (int i = 0; i < n; ++i) {
        const float d = labDistance(p, labs[i]);
        if (best < 0 || d < bestD) {
            second = best;
            secondD = bestD;
            best = i;
            bestD = d;
        } else if (second < 0 || d < secondD) {
            second = i;
            secondD = d;
        }
    }
}

bool ditherToSecond(const Lab& p, const Lab& B, const Lab& S, float strength, int x, int y) {
    const float sl = S.L - B.L, sa = S.a - B.a, sb = S.b - B.b;
    const float len = sl * sl + sa * sa + sb * sb;
    float t = len > 0 ? ((p.L - B.L) * sl + (p.a - B.a) * sa + (p.b - B.b) * sb) / len : 0.0f;
    t = t < 0 ? 0.0f : std::min(t, 0.5f);
    return t * strength > bayerThreshold(x, y);
}

void diffuseError(std::vector<Lab>& work, const std::vector<uint8_t>& skip, int w, int h, int x, int y, int dir,
                  const Lab& e) {
    static const struct {
        int dx, dy;
        float w;
    } kShares[4] = {{1, 0, 7 / 16.0f}, {-1, 1, 3 / 16.0f}, {0, 1, 5 / 16.0f}, {1, 1, 1 / 16.0f}};
    for (const auto& sh : kShares) {
        const int nx = x + sh.dx * dir, ny = y + sh.dy;
        if (nx < 0 || nx >= w || ny >= h) continue;
        const size_t j = size_t(ny) * size_t(w) + size_t(nx);
        if (skip[j]) continue;
        work[j].L += e.L * sh.w;
        work[j].a += e.a * sh.w;
        work[j].b += e.b * sh.w;
    }
}

void quantizeImage(const Image& img, const QuantizeOptions& opt, std::vector<uint8_t>& slots,
                   std::vector<uint8_t>& mask) {
    const int w = std::max(img.width, 0), h = std::max(img.height, 0);
    const size_t n = size_t(w) * size_t(h);
    slots.assign(n, 0);
    mask.assign(n, 0);
    int slotOf[4];
    Lab labs[4];
    int active = 0;
    for (int s = 0; s < 4; ++s) {
        if (opt.colors[s] < 0) continue;
        slotOf[active] = s;
        labs[active++] = masterLab()[size_t(opt.colors[s] & 63)];
    }
    if (active == 0 || n == 0 || img.pixels.size() < n) return;
    auto transparent = [&](uint32_t p) {
        return !opaque(p) || (opt.useTransparent && (p & 0xFFFFFF) == (opt.transparentColor & 0xFFFFFF));
    };
    const float s = std::clamp(opt.strength, 0.0f, 1.0f);
    if (opt.dither != 2) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = size_t(y) * w + x;
                if (transparent(img.pixels[i])) continue;
                const Lab p = pixelLab(img.pixels[i]);
                int best = 0, second = -1;
                nearestTwo(p, labs, active, best, second);
                int pick = best;
                if (opt.dither == 1 && second >= 0 && second != best && ditherToSecond(p, labs[best], labs[second], s, x, y))
                    pick = second;
                slots[i] = uint8_t(slotOf[pick]);
                mask[i] = 1;
            }
        }
        return;
    }
    std::vector<Lab> work(n);
    std::vector<uint8_t> clear(n);
    for (size_t i = 0; i < n; ++i) {
        clear[i] = transparent(img.pixels[i]);
        if (!clear[i]) work[i] = pixelLab(img.pixels[i]);
    }
    for (int y = 0; y < h; ++y) {
        const int dir = y % 2 ? -1 : 1;
        for (int k = 0; k < w; ++k) {
            const int x = dir > 0 ? k : w - 1 - k;
            const size_t i = size_t(y) * w + x;
            if (clear[i]) continue;
            int best = 0, second = -1;
            nearestTwo(work[i], labs, active, best, second);
            slots[i] = uint8_t(slotOf[best]);
            mask[i] = 1;
            const Lab e{(work[i].L - labs[best].L) * s, (work[i].a - labs[best].a) * s, (work[i].b - labs[best].b) * s};
            diffuseError(work, clear, w, h, x, y, dir, e);
        }
    }
}

int ColorBins::add(uint32_t pixel) {
    const int r = int(pixel & 0xFF), g = int(pixel >> 8 & 0xFF), b = int(pixel >> 16 & 0xFF);
    const int key = (r >> 3) | (g >> 3) << 5 | (b >> 3) << 10;
    auto [it, fresh] = index.emplace(key, int(counts.size()));
    if (fresh) {
        counts.push_back(0);
        sums.insert(sums.end(), {0.0f, 0.0f, 0.0f});
    }
    const int bin = it->second;
    counts[size_t(bin)] += 1;
    sums[size_t(bin) * 3] += float(r);
    sums[size_t(bin) * 3 + 1] += float(g);
    sums[size_t(bin) * 3 + 2] += float(b);
    return bin;
}

void ColorBins::finish() {
    candidates = &candidateColors();
    candidateCount = int(candidates->size());
    const std::vector<Lab>& master = masterLab();
    const size_t n = counts.size();
    labs.resize(n);
    dist.resize(n * size_t(candidateCount));
    for (size_t i = 0; i < n; ++i) {
        const float c = std::max(counts[i], 1.0f);
        const auto mean = [&](int ch) { return uint8_t(std::clamp(std::lround(sums[i * 3 + ch] / c), 0L, 255L)); };
        labs[i] = toLab(mean(0), mean(1), mean(2));
        for (int j = 0; j < candidateCount; ++j)
            dist[i * candidateCount + j] = labDistance(labs[i], master[size_t((*candidates)[size_t(j)])]);
    }
}

void Hist::compact() {
    std::vector<std::pair<int, float>> pairs(bins.size());
    for (size_t i = 0; i < bins.size(); ++i) pairs[i] = {bins[i], weights[i]};
    std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    bins.clear();
    weights.clear();
    for (const auto& [bin, weight] : pairs) {
        if (!bins.empty() && bins.back() == bin) {
            weights.back() += weight;
        } else {
            bins.push_back(bin);
            weights.push_back(weight);
        }
    }
}

double histError(const ColorBins& bins, const Hist& hist, const std::vector<int>& colors) {
    if (colors.empty()) return 0;
    const std::vector<Lab>& master = masterLab();
    double total = 0;
    for (size_t k = 0; k < hist.bins.size(); ++k) {
        const Lab& p = bins.labs[size_t(hist.bins[k])];
        float best = 0;
        for (size_t c = 0; c < colors.size(); ++c) {
            const float d = labDistance(p, master[size_t(colors[c] & 63)]);
            if (c == 0 || d < best) best = d;
        }
        total += double(hist.weights[k]) * best;
    }
    return total;
}

std::vector<int> fitColors(const ColorBins& bins, const Hist& hist, const std::vector<int>& fixed, int count) {
    if (count <= 0) return {};
    const std::vector<int>& cands = candidateColors();
    const int nc = int(cands.size());
    const std::vector<Lab>& master = masterLab();
    std::vector<uint8_t> excluded(size_t(nc), 0);
    for (int j = 0; j < nc; ++j)
        for (int f : fixed)
            if ((f & 63) == cands[size_t(j)]) excluded[size_t(j)] = 1;
    const size_t entries = hist.bins.size();
    // Distance of histogram entry k to candidate j, from the bins' table.
    auto dist = [&](size_t k, int j) { return bins.dist[size_t(hist.bins[k]) * size_t(bins.candidateCount) + j]; };
    std::vector<float> dF(entries, 1e30f);
    for (size_t k = 0; k < entries; ++k)
        for (int f : fixed) dF[k] = std::min(dF[k], labDistance(bins.labs[size_t(hist.bins[k])], master[size_t(f & 63)]));
    std::vector<float> d = dF;
    std::vector<int> chosen;  // candidate positions
    std::vector<uint8_t> taken(size_t(nc), 0);
    for (int step = 0; step < count; ++step) {
        int best = -1;
        double bestCost = 0;
        for (int j = 0; j < nc; ++j) {
            if (excluded[size_t(j)] || taken[size_t(j)]) continue;
            double cost = 0;
            for (size_t k = 0; k < entries; ++k) cost += double(hist.weights[k]) * std::min(dist(k, j), d[k]);
            if (best < 0 || cost < bestCost - 1e-9) {
                best = j;
                bestCost = cost;
            }
        }
        if (best < 0) break;
        chosen.push_back(best);
        taken[size_t(best)] = 1;
        for (size_t k = 0; k < entries; ++k) d[k] = std::min(d[k], dist(k, best));
    }
    if (entries > 0) {
        std::vector<float> base(entries);
        bool changed = true;
        for (int round = 0; round < 4 && changed; ++round) {
            changed = false;
            for (size_t i = 0; i < chosen.size(); ++i) {
                for (size_t k = 0; k < entries; ++k) {
                    base[k] = dF[k];
                    for (size_t o = 0; o < chosen.size(); ++o)
                        if (o != i) base[k] = std::min(base[k], dist(k, chosen[o]));
                }
                double h = 0;
                for (size_t k = 0; k < entries; ++k) h += double(hist.weights[k]) * std::min(dist(k, chosen[i]), base[k]);
                for (int j = 0; j < nc; ++j) {
                    if (excluded[size_t(j)] || taken[size_t(j)]) continue;
                    double total = 0;
                    for (size_t k = 0; k < entries; ++k) total += double(hist.weights[k]) * std::min(dist(k, j), base[k]);
                    if (total < h * 0.999999 - 1e-6) {
                        taken[size_t(chosen[i])] = 0;
                        chosen[i] = j;
                        taken[size_t(j)] = 1;
                        h = total;
                        changed = true;
                    }
                }
            }
        }
    }
    std::vector<int> out;
    for (int j : chosen) out.push_back(cands[size_t(j)]);
    std::stable_sort(out.begin(), out.end(),
                     [&](int a, int b) { return master[size_t(a)].L < master[size_t(b)].L; });
    return out;
}

std::vector<int> bestNesColors(const Image& img, int count, const std::vector<int>& fixed, bool useTransparent,
                               uint32_t transparentColor) {
    ColorBins bins;
    Hist hist;
    for (uint32_t p : img.pixels) {
        if (!opaque(p) || (useTransparent && (p & 0xFFFFFF) == (transparentColor & 0xFFFFFF))) continue;
        hist.bins.push_back(bins.add(p));
        hist.weights.push_back(1.0f);
    }
    bins.finish();
    hist.compact();
    return fitColors(bins, hist, fixed, count);
}

}  // namespace nes
