/*
 * Edits the sprite, game object and action lists while the indices other records hold keep naming
 * the same entries. An edit checks its indices, builds a table from the list's size before the
 * change, runs it over the referring records and changes the list. The table may be applied only
 * once per list change, or references shift onto wrong entries.
 */
#include "nes/docrefs.h"

#include "nes/document.h"
#include "nes/names.h"

namespace nes {

namespace {

// A value outside the table comes back unchanged, so a -1 left by an earlier erase stays -1
// through later edits.
int remapped(const std::vector<int>& map, int v) {
    return v >= 0 && v < (int)map.size() ? map[(size_t)v] : v;
}

std::vector<int> identity(int count) {
    std::vector<int> map((size_t)(count > 0 ? count : 0));
    for (int i = 0; i < (int)map.size(); ++i) map[(size_t)i] = i;
    return map;
}

}  // namespace

// Erasing index 1 of 4 gives 0, -1, 1, 2: later entries close the gap.
std::vector<int> indexMapErase(int count, int index) {
    std::vector<int> map = identity(count);
    for (int i = 0; i < count; ++i)
        if (i == index) map[(size_t)i] = -1;
        else if (i > index) map[(size_t)i] = i - 1;
    return map;
}

// Covers the old entries only: inserting at 1 into 3 gives 0, 2, 3.
std::vector<int> indexMapInsert(int count, int index) {
    std::vector<int> map = identity(count);
    for (int i = 0; i < count; ++i)
        if (i >= index) map[(size_t)i] = i + 1;
    return map;
}

std::vector<int> indexMapMove(int count, int from, int to) {
    std::vector<int> map = identity(count);
    if (from < 0 || from >= count || to < 0 || to >= count) return map;
    for (int i = 0; i < count; ++i) map[(size_t)i] = movedIndex(i, from, to);
    return map;
}

void remapSpriteRefs(DocState& s, const std::vector<int>& map) {
    forEachNametable(s, [&](Nametable& nt, int) {
        for (NtLayerContent& content : nt.layerContents) {
            // Only a stamp of kind 0 is renumbered as a sprite reference.
            for (NtStamp& stamp : content.stamps)
                if (stamp.kind == 0) stamp.index = remapped(map, stamp.index);
            for (NtPath& path : content.paths) path.brushIndex = remapped(map, path.brushIndex);
        }
    });
    for (NtObjType& type : s.ntObjTypes) type.sprite = remapped(map, type.sprite);
    for (BossSetup& boss : s.bossSetups)
        for (BossPart& part : boss.parts) part.sprite = remapped(map, part.sprite);
}

void remapGameObjectRefs(DocState& s, const std::vector<int>& map) {
    for (GameObject& o : s.gameObjects) o.drop = remapped(map, o.drop);
    for (NtObjType& type : s.ntObjTypes) type.gameObject = remapped(map, type.gameObject);
}

void remapActionRefs(GameObject& o, const std::vector<int>& map) {
    for (ObjectAction& a : o.actions)
        for (ObjTransition& t : a.transitions) t.target = remapped(map, t.target);
}

}  // namespace nes

namespace nes {

bool duplicateSprite(DocState& s, int index) {
    const int n = (int)s.sprites.size();
    if (index < 0 || index >= n) return false;
    Sprite copy = s.sprites[(size_t)index];
    copy.name = copyName(s.sprites, copy.name);
    // Inserting behind the original leaves references to it in place; only those past it go up by
    // one.
    remapSpriteRefs(s, indexMapInsert(n, index + 1));
    s.sprites.insert(s.sprites.begin() + index + 1, std::move(copy));
    return true;
}

bool eraseSprite(DocState& s, int index) {
    const int n = (int)s.sprites.size();
    if (index < 0 || index >= n) return false;
    remapSpriteRefs(s, indexMapErase(n, index));
    s.sprites.erase(s.sprites.begin() + index);
    return true;
}

bool moveSprite(DocState& s, int from, int to) {
    const int n = (int)s.sprites.size();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return false;
    remapSpriteRefs(s, indexMapMove(n, from, to));
    Sprite moved = std::move(s.sprites[(size_t)from]);
    s.sprites.erase(s.sprites.begin() + from);
    // With the entry out, moving 0 to 2 in A, B, C, D gives B, C, A, D, so the table must be 2, 0,
    // 1, 3.
    s.sprites.insert(s.sprites.begin() + to, std::move(moved));
    return true;
}

bool eraseGameObject(DocState& s, int index) {
    const int n = (int)s.gameObjects.size();
    if (index < 0 || index >= n) return false;
    s.gameObjects.erase(s.gameObjects.begin() + index);
    // The table needs n from before the erase. A remaining object whose drop named the erased one
    // gets -1.
    remapGameObjectRefs(s, indexMapErase(n, index));
    return true;
}

bool eraseObjectAction(GameObject& o, int index) {
    const int n = (int)o.actions.size();
    if (index < 0 || index >= n) return false;
    o.actions.erase(o.actions.begin() + index);
    // Targets count within this object's own actions, so no other object is touched.
    remapActionRefs(o, indexMapErase(n, index));
    return true;
}

}  // namespace nes
