// The marks the Tileset lays over its tiles, as plain maths so they are tested without a window:
// how strongly a tile's use count shades it, when the count fits inside a cell, the colours of
// the similar-tile groups and which clean-up mark a tile gets.
//
// Colours are packed 32-bit values with alpha in the high byte and red in the low byte.
#pragma once
#include <cstdint>

namespace nes {

struct BankUsage;

// The largest use count of the bank, at least 1 (so the shading never divides by zero).
int maxUses(const BankUsage& usage);

// Alpha of the shade of a tile used `uses` times (above 0) in a bank whose most used tile has
// `most` uses: logarithmic, so a few rare tiles still show against one used hundreds of times;
// 30 for a single use up to 150 for the most used tile.
int usageAlpha(int uses, int most);

// The fill of a tile's cell: amber by use, and for an unused tile a darkening when it is blank or
// a red warning when it holds art nothing shows.
uint32_t usageShade(int uses, int most, bool blank);

// Use counts are written into cells at least this many screen pixels wide.
constexpr float kUseCountCell = 22.0f;
inline bool useCountFits(float cell) { return cell >= kUseCountCell; }

// Hue 0..1 of similar-tile group g: steps far enough apart that neighbouring groups differ.
float similarGroupHue(int group);

enum class CleanupMark : uint8_t {
    None,       // blank, or a used first copy
    Duplicate,  // used, and repeats an earlier tile
    Unused,     // art that nothing uses (an unused duplicate counts as unused)
};
CleanupMark cleanupMark(const BankUsage& usage, int tile);

}  // namespace nes
