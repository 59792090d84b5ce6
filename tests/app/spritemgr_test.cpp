// The Sprites manager's rules and list edits: the zoom ladder, thumbnails, the first sprite tile,
// and reordering, duplicating and deleting sprites with the current sprite following.
#include "tests/app/shell_test_fixture.h"

namespace {

struct SpriteMgrTest : ShellTest {
    void addSprites(int n) {
        for (int i = 0; i < n; ++i) ed->doc.state.sprites.push_back(nes::Sprite::make(std::string(1, (char)('a' + i)), 8, 8));
        ++ed->doc.revision;
    }
    std::string order() const {
        std::string out;
        for (const nes::Sprite& s : ed->doc.state.sprites) out += s.name;
        return out;
    }
};

}  // namespace

TEST(SpriteMgrRules, ZoomLadder) {
    struct Case {
        float from;
        bool in;
        float to;
    } cases[] = {{3, true, 4}, {3, false, 2}, {0.5f, true, 1}, {0.5f, false, 0.5f}, {64, true, 64}, {1, false, 1}, {7, true, 8}, {7, false, 6}};
    for (const Case& c : cases) EXPECT_EQ(spritemgr::zoomStep(c.from, c.in), c.to) << c.from << (c.in ? " in" : " out");
}

TEST(SpriteMgrRules, ThumbnailScaleAndFirstTile) {
    EXPECT_EQ(spritemgr::thumbScale(34, 16, 16), 2.0f);
    EXPECT_EQ(spritemgr::thumbScale(34, 24, 8), 1.0f);   // 1.41 -> 1
    EXPECT_EQ(spritemgr::thumbScale(34, 20, 20), 1.5f);  // 1.7 -> 1.5
    EXPECT_EQ(spritemgr::thumbScale(34, 128, 128), 0.5f);
    EXPECT_EQ(spritemgr::firstTile(0xFF, true), 0xFE);
    EXPECT_EQ(spritemgr::firstTile(0x1FF, false), 0xFF);
    EXPECT_EQ(spritemgr::firstTile(-3, false), 0);
}

// Row 0 dropped on the lower half of row 2 of five goes to index 2, row 3 on the upper half of
// row 1 to index 1; the current sprite follows and each drop is one undo step.
TEST_F(SpriteMgrTest, DropReordersInOneStep) {
    addSprites(5);
    ed->curSpriteIndex = 0;
    ASSERT_TRUE(ed->spriteDrop(0, 2, true));
    EXPECT_EQ(order(), "bcade");
    EXPECT_EQ(ed->curSpriteIndex, 2);
    EXPECT_EQ(ed->doc.undoStack.size(), 1u);
    ed->curSpriteIndex = 2;  // "a"
    ASSERT_TRUE(ed->spriteDrop(3, 1, false));
    EXPECT_EQ(order(), "bdcae");
    EXPECT_EQ(ed->curSpriteIndex, 3);  // "a" moved down one
    EXPECT_EQ(ed->doc.undoStack.size(), 2u);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Edit \xC2\xB7 Sprite");
    // In place (the lower half of the row above, or the row itself) and bad payloads: no step.
    EXPECT_FALSE(ed->spriteDrop(2, 1, true));
    EXPECT_FALSE(ed->spriteDrop(2, 2, false));
    EXPECT_FALSE(ed->spriteDrop(9, 1, false));
    EXPECT_FALSE(ed->spriteDrop(-1, 1, false));
    EXPECT_EQ(ed->doc.undoStack.size(), 2u);
    ed->undo();
    EXPECT_EQ(order(), "bcade");
}

// The toolbar selects the sprite that followed the deleted one, the context menu the one before.
TEST_F(SpriteMgrTest, DeleteAndDuplicateChooseTheCurrentSprite) {
    addSprites(4);
    ed->curSpriteIndex = 1;
    ed->curFrame = 3;
    ASSERT_TRUE(ed->spriteDelete(1, false));
    EXPECT_EQ(order(), "acd");
    EXPECT_EQ(ed->curSpriteIndex, 1);  // "c"
    EXPECT_EQ(ed->curFrame, 0);
    ASSERT_TRUE(ed->spriteDelete(1, true));
    EXPECT_EQ(order(), "ad");
    EXPECT_EQ(ed->curSpriteIndex, 0);  // "a"
    ed->curSpriteIndex = 1;
    ASSERT_TRUE(ed->spriteDelete(1, false));  // the last one: the one before
    EXPECT_EQ(ed->curSpriteIndex, 0);
    ASSERT_TRUE(ed->spriteDuplicate(0));
    EXPECT_EQ(order(), "aa copy");
    EXPECT_EQ(ed->curSpriteIndex, 1);
    ASSERT_TRUE(ed->spriteDelete(0, true));
    ASSERT_TRUE(ed->spriteDelete(0, true));
    EXPECT_EQ(ed->curSpriteIndex, -1);
    EXPECT_FALSE(ed->spriteDelete(0, true));
    EXPECT_EQ(ed->doc.undoStack.size(), 6u);
}

TEST(SpriteMgrRules, CurrentAfterMenuDelete) {
    EXPECT_EQ(spritemgr::currentAfterMenuDelete(2, 2, 4), 1);
    EXPECT_EQ(spritemgr::currentAfterMenuDelete(0, 0, 3), 0);
    EXPECT_EQ(spritemgr::currentAfterMenuDelete(1, 3, 3), 1);
    EXPECT_EQ(spritemgr::currentAfterMenuDelete(3, 1, 3), 2);
    EXPECT_EQ(spritemgr::currentAfterMenuDelete(0, 0, 0), -1);
}

// 8x16 mode makes the first tile even; entering a value stores it clamped, as one step.
TEST_F(SpriteMgrTest, HardwareSettings) {
    ed->doc.state.spriteHw.firstTile = 0x05;
    const int rev = ed->doc.revision;
    ed->setSpriteTall(true);
    EXPECT_EQ(ed->doc.state.spriteHw.firstTile, 0x04);
    EXPECT_GT(ed->doc.revision, rev);
    ed->setSpriteTall(true);  // already on: no step
    EXPECT_EQ(ed->doc.undoStack.size(), 1u);
    ed->setSpriteFirstTile(0xFF);
    EXPECT_EQ(ed->doc.state.spriteHw.firstTile, 0xFE);
    ed->setSpriteFirstTile(0xFE);  // unchanged: no step
    EXPECT_EQ(ed->doc.undoStack.size(), 2u);
    ed->setSpriteTall(false);
    ed->setSpriteFirstTile(0x1FF);
    EXPECT_EQ(ed->doc.state.spriteHw.firstTile, 0xFF);
}
