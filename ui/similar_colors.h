// Groups the live theme's colours by shade for the "Similar colors" section of the theme editor.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imgui.h"

namespace ui {

struct SimilarEntry {
    std::string name;       // program colour label or GUI colour name
    ImVec4* color;          // GUI colour in the live style; null for a program colour
    int customIndex;        // program colour row, -1 for a GUI colour
};

struct SimilarGroup {
    uint32_t key;               // shade 0xRRGGBB of the group's first, largest bucket
    std::vector<int> members;   // entry indices
};

// A colour channel as a byte: clamped, rounded half away from zero.
int channelByte(float v);
uint32_t shadeKey(const float rgb[3]);

// The 13 program colours then the style's colours, from the live look.
std::vector<SimilarEntry> similarEntries();
// Buckets of equal shades, merged greedily into groups within tolerance of a group's key.
std::vector<SimilarGroup> groupSimilar(const std::vector<uint32_t>& keys, int tolerance);

}  // namespace ui
