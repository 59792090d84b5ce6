// Renumbering of the references records hold to list entries by index, after entries are
// removed, inserted or moved. A renumbering is a table: for every old index, its new index, or -1
// for an entry that is gone. References already out of range stay as they are (readers check).
#pragma once
#include <vector>

namespace nes {

struct DocState;
struct GameObject;

// The tables of the three list edits over a list of `count` entries.
std::vector<int> indexMapErase(int count, int index);
std::vector<int> indexMapInsert(int count, int index);
std::vector<int> indexMapMove(int count, int from, int to);  // `to` counted after taking it out

// Every reference to a sprite by index: sprite-frame stamps and Sprite brushes of paths (in every
// nametable, stale copies and Screens entries included), object types and boss parts.
void remapSpriteRefs(DocState& s, const std::vector<int>& map);
// Every reference to a game object by index: objects' drops and object types.
void remapGameObjectRefs(DocState& s, const std::vector<int>& map);
// The rule targets of one object after its actions changed.
void remapActionRefs(GameObject& o, const std::vector<int>& map);

// List edits that keep every reference: false, with nothing changed, for an index out of range
// (or a move in place).
bool duplicateSprite(DocState& s, int index);  // the copy, named by copyName, goes to index + 1
bool eraseSprite(DocState& s, int index);
bool moveSprite(DocState& s, int from, int to);  // `to` counted after taking it out
bool eraseGameObject(DocState& s, int index);
bool eraseObjectAction(GameObject& o, int index);

}  // namespace nes
