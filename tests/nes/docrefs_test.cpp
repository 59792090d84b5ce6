// Renumbering references after list entries are removed, inserted or moved.
#include <gtest/gtest.h>

#include "nes/docrefs.h"
#include "nes/document.h"

using namespace nes;

TEST(DocRefs, IndexMaps) {
    // A map is indexed by the old position and holds the new one, with -1 for an entry that is
    // gone. Here old 2 and 3 close the gap and become 1 and 2.
    EXPECT_EQ(indexMapErase(4, 1), (std::vector<int>{0, -1, 1, 2}));
    // The map covers the four old entries only. New index 2 belongs to the inserted entry, so no
    // old one maps to it.
    EXPECT_EQ(indexMapInsert(4, 2), (std::vector<int>{0, 1, 3, 4}));
    // The target is the entry's final index, counted after it has been taken out: entry 0 ends at
    // 2, and 1 and 2 slide down.
    EXPECT_EQ(indexMapMove(5, 0, 2), (std::vector<int>{2, 0, 1, 3, 4}));
    EXPECT_EQ(indexMapMove(5, 3, 1), (std::vector<int>{0, 2, 3, 1, 4}));
    EXPECT_EQ(indexMapMove(3, 0, 7), (std::vector<int>{0, 1, 2}));  // out of range: no change
}

// Sprite references in the live nametable, a stale map screen, a Screens entry's own screen,
// object types and boss parts all follow; out-of-range references stay.
TEST(DocRefs, SpriteReferencesEverywhere) {
    DocState s;
    auto fill = [](Nametable& nt, int sprite) {
        nt.layerContents.resize(1);
        NtStamp spriteStamp;
        spriteStamp.kind = 0;
        spriteStamp.index = sprite;
        NtStamp metatileStamp;
        metatileStamp.kind = 1;
        metatileStamp.index = 2;  // a metatile: not a sprite reference
        NtPath path;
        path.brush = 3;
        path.brushIndex = sprite;
        nt.layerContents[0].stamps = {spriteStamp, metatileStamp};
        nt.layerContents[0].paths = {path};
    };
    fill(s.nametable, 2);
    s.mapWidth = 2;
    s.screens.resize(2);
    fill(s.screens[1], 3);
    s.screenItems.resize(2);
    fill(s.screenItems[1].nametable, 1);
    s.ntObjTypes.resize(3);
    s.ntObjTypes[0].sprite = 1;
    s.ntObjTypes[1].sprite = 9;  // dangling already
    s.ntObjTypes[2].sprite = -1;
    s.bossSetups.resize(1);
    s.bossSetups[0].parts.resize(1);
    s.bossSetups[0].parts[0].sprite = 3;

    // The map is {0, -1, 1, 2}. References to 2 and 3 become 1 and 2, those to 1 become -1, and 9
    // lies past the map and stays. The document's own sprite list is empty here; the map alone
    // decides.
    remapSpriteRefs(s, indexMapErase(4, 1));  // sprite 1 of four deleted
    EXPECT_EQ(s.nametable.layerContents[0].stamps[0].index, 1);
    EXPECT_EQ(s.nametable.layerContents[0].stamps[1].index, 2);
    EXPECT_EQ(s.nametable.layerContents[0].paths[0].brushIndex, 1);
    EXPECT_EQ(s.screens[1].layerContents[0].stamps[0].index, 2);
    EXPECT_EQ(s.screenItems[1].nametable.layerContents[0].stamps[0].index, -1);
    EXPECT_EQ(s.screenItems[1].nametable.layerContents[0].paths[0].brushIndex, -1);
    EXPECT_EQ(s.ntObjTypes[0].sprite, -1);
    EXPECT_EQ(s.ntObjTypes[1].sprite, 9);
    EXPECT_EQ(s.ntObjTypes[2].sprite, -1);
    EXPECT_EQ(s.bossSetups[0].parts[0].sprite, 2);
}

TEST(DocRefs, GameObjectAndActionReferences) {
    DocState s;
    s.gameObjects.resize(3);
    s.gameObjects[0].drop = 2;
    s.gameObjects[2].drop = 1;
    s.ntObjTypes.resize(1);
    s.ntObjTypes[0].gameObject = 2;
    // Only references are renumbered. The list itself keeps its three objects, so the checks still
    // read positions 0 and 2.
    remapGameObjectRefs(s, indexMapErase(3, 1));
    EXPECT_EQ(s.gameObjects[0].drop, 1);
    EXPECT_EQ(s.gameObjects[2].drop, -1);
    EXPECT_EQ(s.ntObjTypes[0].gameObject, 1);

    GameObject o;
    o.actions.resize(3);
    o.actions[0].transitions = {{4, 30, 1}, {4, 30, 2}};
    remapActionRefs(o, indexMapErase(3, 1));
    // The third value of a transition is its target. A transition to the removed action stays in
    // the list with target -1.
    EXPECT_EQ(o.actions[0].transitions[0].target, -1);
    EXPECT_EQ(o.actions[0].transitions[1].target, 1);
}

// The list edits carry their renumbering: a stamp of the moved or copied sprite still shows it.
TEST(DocRefs, SpriteListEditsKeepStamps) {
    DocState s;
    for (const char* name : {"a", "b", "c"}) {
        Sprite sp;
        sp.name = name;
        s.sprites.push_back(sp);
    }
    s.ntObjTypes.resize(3);
    for (int i = 0; i < 3; ++i) s.ntObjTypes[(size_t)i].sprite = i;
    // Spells out the sprite names the three object types lead to, so a reference that slipped to
    // another sprite changes the text even if its number looks plausible.
    auto names = [&] {
        std::string out;
        for (const NtObjType& t : s.ntObjTypes) out += t.sprite >= 0 ? s.sprites[(size_t)t.sprite].name : "-";
        return out;
    };
    // The copy goes in at 1, giving a, a copy, b, c, and the references become 0, 2, 3.
    ASSERT_TRUE(duplicateSprite(s, 0));
    EXPECT_EQ(s.sprites[1].name, "a copy");
    EXPECT_EQ(names(), "abc");
    // The list is now a copy, b, c, a and the references are 3, 1, 2.
    ASSERT_TRUE(moveSprite(s, 0, 3));
    EXPECT_EQ(names(), "abc");
    ASSERT_TRUE(eraseSprite(s, 1));
    EXPECT_EQ(names(), "a-c");
    // A move to the same place returns false, just as an index out of range does for the other
    // edits.
    EXPECT_FALSE(moveSprite(s, 1, 1));
    EXPECT_FALSE(eraseSprite(s, 7));
    EXPECT_FALSE(duplicateSprite(s, -1));

    GameObject o;
    o.actions.resize(2);
    o.actions[1].transitions = {{4, 30, 0}};
    ASSERT_TRUE(eraseObjectAction(o, 0));
    // The remaining action moved from index 1 to 0, and its transition pointed at the one removed.
    EXPECT_EQ(o.actions[0].transitions[0].target, -1);
}
