/*
 * Reduces colours to 8-bit-per-channel keys, lists the custom and ImGui style colours, and groups
 * keys that lie close together. groupSimilar returns indexes into its input, so a caller must keep
 * its keys in the same order as the entries they came from.
 */
#include "ui/similar_colors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "ui/theme.h"

namespace ui {

int channelByte(float v) {
    // The negated test also sends NaN to 0, which a plain v < 0 would let through to lround.
    if (!(v >= 0)) return 0;
    if (v > 1) return 255;
    return (int)std::lround(v * 255.0f);
}

uint32_t shadeKey(const float rgb[3]) {
    return ((uint32_t)channelByte(rgb[0]) << 16) | ((uint32_t)channelByte(rgb[1]) << 8) | (uint32_t)channelByte(rgb[2]);
}

std::vector<SimilarEntry> similarEntries() {
    std::vector<SimilarEntry> out;
    for (int k = 0; k < kCustomCount; ++k) out.push_back({customColorName(k), nullptr, k});
    ImGuiStyle& style = ImGui::GetStyle();
    for (int i = 0; i < ImGuiCol_COUNT; ++i) out.push_back({ImGui::GetStyleColorName(i), &style.Colors[i], -1});
    return out;
}

static bool within(uint32_t a, uint32_t b, int tol) {
    for (int shift : {16, 8, 0})
        if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > tol) return false;
    return true;
}

std::vector<SimilarGroup> groupSimilar(const std::vector<uint32_t>& keys, int tolerance) {
    std::map<uint32_t, std::vector<int>> buckets;  // ordered by key, smallest first
    for (int i = 0; i < (int)keys.size(); ++i) buckets[keys[i]].push_back(i);
    std::vector<SimilarGroup> sorted;
    for (auto& b : buckets) sorted.push_back({b.first, b.second});
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const SimilarGroup& a, const SimilarGroup& b) { return a.members.size() > b.members.size(); });
    std::vector<SimilarGroup> groups;
    // Larger buckets come first and found the groups. Later ones are compared with the founder's
    // key only, so shades do not chain: at tolerance 8, single 0x000000, 0x080808 and 0x101010
    // give a group of two and a group of one.
    for (SimilarGroup& b : sorted) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const SimilarGroup& g) { return within(g.key, b.key, tolerance); });
        if (it != groups.end())
            it->members.insert(it->members.end(), b.members.begin(), b.members.end());
        else
            groups.push_back(b);
    }
    std::stable_sort(groups.begin(), groups.end(),
                     [](const SimilarGroup& a, const SimilarGroup& b) { return a.members.size() > b.members.size(); });
    return groups;
}

}  // namespace ui
