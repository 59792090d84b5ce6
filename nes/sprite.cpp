#include "nes/sprite.h"
namespace nes {
bool MarkerDef::operator==(const MarkerDef&) const { return false; }
bool Mark::operator==(const Mark&) const { return false; }
bool HandPiece::operator==(const HandPiece&) const { return false; }
bool SpriteLayer::operator==(const SpriteLayer&) const { return false; }
bool SpriteFrame::operator==(const SpriteFrame&) const { return false; }
Sprite Sprite::make(const std::string&, int, int) { return {}; }
int Sprite::addLayer(const std::string&, uint8_t, int) { return -1; }
int Sprite::duplicateLayer(int) { return -1; }
bool Sprite::deleteLayer(int) { return false; }
bool Sprite::moveLayer(int, int) { return false; }
bool Sprite::mergeDown(int) { return false; }
int Sprite::topLayerAt(int, int, int) const { return -1; }
int Sprite::addFrame(int, bool) { return -1; }
bool Sprite::deleteFrame(int) { return false; }
bool Sprite::moveFrame(int, int) { return false; }
bool Sprite::resize(int, int) { return false; }
std::vector<int> Sprite::playOrder() const { return {}; }
int Sprite::totalDuration() const { return 0; }
Mark Sprite::mark(int, int) const { return {}; }
Mark& Sprite::markRef(int, int) { static Mark m; return m; }
int Sprite::addMarker(const std::string&, MarkerType) { return -1; }
void Sprite::deleteMarker(int) {}
size_t Sprite::byteSize() const { return 0; }
bool Sprite::operator==(const Sprite&) const { return false; }
}  // namespace nes
