// Records elsewhere in the document name a sprite by its index in DocState::sprites (sprite-frame
// stamps, the Sprite brush of paths, object types, boss parts). When the list changes order or
// length those numbers are rewritten here, in one place, so that a stamp keeps showing the sprite
// it showed. Readers still range-check: an index may be -1 (its sprite was deleted) or dangle in a
// file written by hand.
#pragma once
#include <vector>

#include "nes/document.h"

namespace nes {

// map[old] is the sprite's new index, -1 when it is gone. Indices outside the map are left as
// they are.
void remapSpriteRefs(DocState& s, const std::vector<int>& map);

// The maps of the list operations, for a list of `count` sprites before the change.
std::vector<int> spriteMapRemove(int count, int removed);      // later sprites move down one
std::vector<int> spriteMapInsert(int count, int at);           // a new sprite at `at`: the rest move up
std::vector<int> spriteMapMove(int count, int from, int to);   // one sprite moves from `from` to `to`

}  // namespace nes
