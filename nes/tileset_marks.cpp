/*
 * Turns one bank's use counts into tile marks: the largest count sets the scale for a logarithmic
 * alpha, which becomes the high byte of a used tile's fill.
 */
#include "nes/tileset_marks.h"

#include <algorithm>
#include <cmath>

#include "nes/tileplan.h"

namespace nes {

int maxUses(const BankUsage& usage) {
    int m = 1;
    for (int u : usage.uses) m = std::max(m, u);
    return m;
}

int usageAlpha(int uses, int most) {
    most = std::max(most, 1);
    // With most at 255, 15 uses give log 16 / log 256 = 0.5, so alpha 90.
    return (int)std::floor(std::log((double)uses + 1) / std::log((double)most + 1) * 120 + 30);
}

uint32_t usageShade(int uses, int most, bool blank) {
    if (uses > 0) return (uint32_t)std::clamp(usageAlpha(uses, most), 0, 255) << 24 | 0x0028AAFFu;
    return blank ? 0x78000000u : 0x6E2832DCu;
}

float similarGroupHue(int group) { return (float)std::fmod(group * 0.13, 1.0); }

CleanupMark cleanupMark(const BankUsage& usage, int tile) {
    if (tile < 0 || tile > 255 || usage.blank[tile]) return CleanupMark::None;
    // Tested before the duplicate check, so an unused copy is reported as unused.
    if (usage.uses[tile] == 0) return CleanupMark::Unused;
    return usage.dupOf[tile] >= 0 ? CleanupMark::Duplicate : CleanupMark::None;
}

}  // namespace nes
