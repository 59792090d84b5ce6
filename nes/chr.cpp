#include "nes/chr.h"
namespace nes {
bool Tile::empty() const { return false; }
bool Tile::operator==(const Tile&) const { return false; }
Chr::Chr() {}
void Chr::reset(int) {}
bool Chr::setBanks(int) { return false; }
void Chr::recomposite(int) {}
void Chr::recompositeAll() {}
void Chr::decodeTile(const uint8_t*, Tile&) {}
void Chr::encodeTile(const Tile&, uint8_t*) {}
std::vector<uint8_t> Chr::encode(int, int) const { return {}; }
std::vector<uint8_t> Chr::encodeLayer(int) const { return {}; }
int Chr::decode(const uint8_t*, size_t) { return 0; }
bool Chr::decodeLayer(int, const uint8_t*, size_t) { return false; }
int Chr::addLayer(const std::string&) { return -1; }
int Chr::duplicateLayer(int) { return -1; }
bool Chr::deleteLayer(int) { return false; }
bool Chr::moveLayer(int, int) { return false; }
bool Chr::mergeDown(int) { return false; }
void Chr::flatten() {}
void Chr::flipH(int) {}
void Chr::flipV(int) {}
void Chr::rotateCW(int) {}
bool Chr::floodFill(int, int, int, uint8_t) { return false; }
void Chr::swapTiles(int, int) {}
void Chr::copyTile(int, int) {}
size_t Chr::byteSize() const { return 0; }
}  // namespace nes
