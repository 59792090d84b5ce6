// Renumbering the records that name a sprite by index when the sprite list changes.
#include <gtest/gtest.h>

#include "nes/docrefs.h"
#include "nes/document.h"

using namespace nes;

namespace {

// A document whose references name sprites 0, 1 and 2 from every kind of holder: the live screen,
// a stored map screen, a Screens entry's screen, object types and boss parts.
DocState withRefs() {
    DocState s;
    for (int i = 0; i < 3; ++i) s.sprites.push_back(Sprite::make("s" + std::to_string(i), 8, 8));
    auto fill = [](Nametable& nt) {
        nt.layerContents.resize(1);
        for (int i = 0; i < 3; ++i) {
            NtStamp st;
            st.kind = 0;
            st.index = i;
            nt.layerContents[0].stamps.push_back(st);
            NtPath p;
            p.brush = 3;
            p.brushIndex = i;
            nt.layerContents[0].paths.push_back(p);
        }
        NtStamp metatile;  // not a sprite stamp: its index means nothing and stays
        metatile.kind = 1;
        metatile.index = 1;
        nt.layerContents[0].stamps.push_back(metatile);
    };
    fill(s.nametable);
    s.mapWidth = 2;
    s.screens.resize(2);
    fill(s.screens[1]);
    s.screenItems.resize(1);
    fill(s.screenItems[0].nametable);
    for (int i = 0; i < 3; ++i) {
        NtObjType t;
        t.sprite = i;
        s.ntObjTypes.push_back(t);
    }
    s.bossSetups.resize(1);
    s.bossSetups[0].parts.resize(3);
    for (int i = 0; i < 3; ++i) s.bossSetups[0].parts[(size_t)i].sprite = i;
    return s;
}

// Every reference of the document in a fixed order, for comparing.
std::vector<int> refs(const DocState& s) {
    std::vector<int> out;
    forEachNametable(s, [&](const Nametable& nt, int) {
        for (const NtLayerContent& lc : nt.layerContents) {
            for (const NtStamp& st : lc.stamps) out.push_back(st.index);
            for (const NtPath& p : lc.paths) out.push_back(p.brushIndex);
        }
    });
    for (const NtObjType& t : s.ntObjTypes) out.push_back(t.sprite);
    for (const BossPart& p : s.bossSetups[0].parts) out.push_back(p.sprite);
    return out;
}

}  // namespace

TEST(SpriteRefs, ListChangesRenumberEveryHolder) {
    struct Case {
        const char* what;
        std::vector<int> map;
        std::vector<int> expect;  // what references to 0, 1, 2 become
    };
    const Case cases[] = {
        {"remove 1", indexMapErase(3, 1), {0, -1, 1}},
        {"remove 0", indexMapErase(3, 0), {-1, 0, 1}},
        {"copy inserted at 1", indexMapInsert(3, 1), {0, 2, 3}},
        {"copy appended", indexMapInsert(3, 3), {0, 1, 2}},
        {"move 0 to 2", indexMapMove(3, 0, 2), {2, 0, 1}},
        {"move 2 to 0", indexMapMove(3, 2, 0), {1, 2, 0}},
        {"move out of range", indexMapMove(3, 0, 5), {0, 1, 2}},
    };
    for (const Case& c : cases) {
        DocState s = withRefs();
        remapSpriteRefs(s, c.map);
        // Each nametable: three stamps, the metatile stamp (index 1, kept), three paths.
        std::vector<int> screen = c.expect;
        screen.push_back(1);
        screen.insert(screen.end(), c.expect.begin(), c.expect.end());
        // The live screen, map screen 1 and the entry's screen (map screen 0 holds no layers).
        std::vector<int> want;
        for (int n = 0; n < 3; ++n) want.insert(want.end(), screen.begin(), screen.end());
        want.insert(want.end(), c.expect.begin(), c.expect.end());
        want.insert(want.end(), c.expect.begin(), c.expect.end());
        EXPECT_EQ(refs(s), want) << c.what;
    }
}

TEST(SpriteRefs, DanglingAndNoneStayAsTheyAre) {
    DocState s = withRefs();
    s.ntObjTypes[0].sprite = -1;
    s.ntObjTypes[1].sprite = 7;  // out of range already
    remapSpriteRefs(s, indexMapErase(3, 0));
    EXPECT_EQ(s.ntObjTypes[0].sprite, -1);
    EXPECT_EQ(s.ntObjTypes[1].sprite, 7);
    EXPECT_EQ(s.ntObjTypes[2].sprite, 1);
}
