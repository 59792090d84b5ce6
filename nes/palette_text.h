// Palette text on the clipboard: one sub-palette as "0F 01 21 30", all eight as two lines of four
// such groups, and a reader that accepts the hand-written and assembler forms people paste.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/palette.h"

namespace nes {

// Colour indices in text order. Hex values of one or two digits, optionally "0x"-prefixed;
// spaces, tabs, line ends, "$", "," and ";" separate; ".byte" and ".db" are skipped. Anything
// else, a third digit in a row or a value above $3F rejects the whole text (empty result).
std::vector<uint8_t> parseNesColors(const char* text);

// "%02X %02X %02X %02X": entries 0-3 of sub-palette `sub` (entry 0 is the universal colour).
std::string subPaletteText(const Palettes& p, int sub);
// The eight groups in order, two spaces between groups and a line feed after groups 3 and 7.
std::string allPalettesText(const Palettes& p);

// Pastes parsed colours into sub-palette `sub`: 3 values into entries 1-3; 4 values into entries
// 1-3, or 0-3 with includeShared (value 0 becoming the universal colour); 32 values into all
// eight sub-palettes (value 0 the universal colour, values 4, 8, ... 28 ignored). False, with the
// palettes untouched, for any other count.
bool pastePaletteColors(Palettes& p, const std::vector<uint8_t>& values, int sub, bool includeShared);

}  // namespace nes
