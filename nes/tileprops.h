// Tile properties: one flag byte per tile of every bank (bit i is flag i, named by the document),
// the flag colours the overlays draw, the rules of painting flags, and the exports of a bank's
// bytes as ca65 source and of every map screen as a property map.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "nes/nametable.h"

namespace nes {

struct DocState;

// Colour of flag i, bit 0 to 7, packed as the GUI library packs colours (alpha in the high byte,
// red in the low byte), fully opaque.
constexpr uint32_t propColour(unsigned r, unsigned g, unsigned b) { return 0xFF000000u | b << 16 | g << 8 | r; }
constexpr uint32_t kPropCols[8] = {propColour(235, 70, 60),  propColour(250, 170, 40), propColour(240, 230, 70),
                                   propColour(90, 220, 90),  propColour(60, 190, 250), propColour(120, 110, 255),
                                   propColour(230, 90, 230), propColour(240, 240, 240)};

// A property byte after painting: the mask's flags set, or cleared when `set` is false.
inline uint8_t paintedProps(uint8_t old, uint8_t mask, bool set) { return set ? old | mask : old & (uint8_t)~mask; }

// A flag name as a constant's suffix: ASCII letters upper-cased, digits kept, every other byte
// (each byte of a multi-byte character too) "_"; an empty name gives "BIT" + the flag's number.
std::string propFlagId(const std::string& name, int bit);

// The property map of a screen in the background bank (clamped to the CHR): 960 bytes, one per
// cell row by row, or with `blocks` 240, one per 16x16 block holding the OR of its four cells.
std::vector<uint8_t> screenProps(const DocState& s, const Nametable& nt, bool blocks);

// Every map screen's property map, one after another.
std::vector<uint8_t> mapProps(const DocState& s, bool blocks);

// The ca65 source of a bank's 256 property bytes with a constant per flag; a bank outside the CHR
// gives the constants and an empty table. Constants never repeat: a name met again gets "_2", ...
std::string tilePropsAsm(const DocState& s, int bank, const std::string& name);

}  // namespace nes
