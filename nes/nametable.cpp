#include "nes/nametable.h"
namespace nes {
bool NtStamp::operator==(const NtStamp&) const { return false; }
bool NtPath::operator==(const NtPath&) const { return false; }
bool NtObject::operator==(const NtObject&) const { return false; }
bool NtBakeCell::operator==(const NtBakeCell&) const { return false; }
bool NtBakeAttr::operator==(const NtBakeAttr&) const { return false; }
bool NtLayerContent::operator==(const NtLayerContent&) const { return false; }
Nametable::Nametable() : tiles{}, attributes{}, mmc5(0), exBank{}, exPalette{}, soundIndex(-1), paletteSetIndex(-1) {}
void Nametable::clear() {}
std::array<uint8_t, Nametable::kAttrBytes> Nametable::packAttributes() const { return {}; }
void Nametable::unpackAttributes(const uint8_t*) {}
std::vector<uint8_t> Nametable::encode(bool) const { return {}; }
bool Nametable::decode(const uint8_t*, size_t) { return false; }
bool Nametable::operator==(const Nametable&) const { return false; }
}  // namespace nes
