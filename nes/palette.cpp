#include "nes/palette.h"
namespace nes {
Palettes::Palettes() : colors{} {}
void Palettes::setDefault() {}
uint8_t Palettes::get(int, int) const { return 0; }
void Palettes::set(int, int, uint8_t) {}
void Palettes::syncUniversal() {}
bool Palettes::decode(const uint8_t*, size_t) { return false; }
bool Palettes::operator==(const Palettes&) const { return false; }
const uint8_t* masterPalette() { static uint8_t t[192]; return t; }
void setDisplayMask(uint8_t) {}
uint8_t displayMask() { return 0; }
uint32_t masterColorU32(uint8_t) { return 0; }
}  // namespace nes
