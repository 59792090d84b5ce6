// Boss parts in motion, animations, the hardware check and the render.
#include <gtest/gtest.h>

#include "nes/boss_hw.h"
#include "nes/boss_motion.h"
#include "nes/boss_tiles.h"
#include "nes/document.h"
#include "nes/mmc5.h"
#include "nes/palette.h"
#include "nes/render.h"

using namespace nes;

namespace {

// A sprite of w x h filled with colour `c` on every frame (c 0 leaves it blank).
Sprite solid(int w, int h, int frames = 1, uint8_t c = 1) {
    Sprite s = Sprite::make("S", w, h);
    // Each new frame is added after the one before it, so the sprite ends up with exactly `frames`
    // frames. The fill below then paints the first layer of all of them.
    for (int i = 1; i < frames; ++i) s.addFrame(i - 1, true);
    for (SpriteFrame& f : s.frames) std::fill(f.pixels[0].begin(), f.pixels[0].end(), c);
    return s;
}

BossPart partOf(int sprite, int x, int y) {
    BossPart p;
    p.sprite = sprite;
    p.x = x;
    p.y = y;
    return p;
}

// Shortens the checks that look at x alone; the y offset is computed and dropped.
int offX(const BossPart& p, int f) {
    int x, y;
    bossPartOffset(p, f, x, y);
    return x;
}

}  // namespace

TEST(BossMotion, SpriteFramesWrap) {
    BossPart p;
    p.startFrame = 1;
    const Sprite three = solid(8, 8, 3);
    std::vector<int> got;
    // The sprite frame is (startFrame + f) modulo the frame count, so boss frame 2 gives (1 + 2) %
    // 3 = 0.
    for (int f = 0; f < 4; ++f) got.push_back(bossPartFrame(p, three, f));
    EXPECT_EQ(got, (std::vector<int>{1, 2, 0, 1}));
    p.startFrame = 0;
    // A negative boss frame wraps to the end, where a plain % in C++ would give -1 and index
    // outside the frames.
    EXPECT_EQ(bossPartFrame(p, three, -1), 2);
    Sprite none = three;
    none.frames.clear();
    // A sprite without frames must give 0 and not divide by its frame count.
    EXPECT_EQ(bossPartFrame(p, none, 5), 0);
    // Ease numbers outside the list are held to its ends: -1 reads as the first name and 9 as the
    // last.
    EXPECT_STREQ(bossEaseName(-1), "Linear");
    EXPECT_STREQ(bossEaseName(3), "Ease in-out");
    EXPECT_STREQ(bossEaseName(9), "Hold");
}

TEST(BossMotion, KeysEaseAndRounding) {
    struct Case {
        int ease;
        std::vector<int> want;  // frames 0 ...
    };
    // The ease belongs to the key that starts the stretch. Between x 0 at frame 0 and x 8 at frame
    // 4, ease 1 follows t squared: frame 3 gives 8 * 0.5625 = 4.5, rounded to 5. Ease 2 is its
    // mirror: frame 1 gives 8 * 0.4375 = 3.5, rounded to 4. Ease 4 stays at 0 until the next key.
    // The sixth value of the first case checks that the last key's position holds afterwards.
    const Case cases[] = {{0, {0, 2, 4, 6, 8, 8}}, {1, {0, 1, 2, 5, 8}}, {4, {0, 0, 0, 0, 8}}, {2, {0, 4, 6, 8, 8}}};
    for (const Case& c : cases) {
        const std::vector<BossKey> keys = {{0, 0, 0, c.ease}, {4, 8, 0, 0}};
        for (int f = 0; f < (int)c.want.size(); ++f) {
            int x, y;
            ASSERT_TRUE(bossKeyOffset(keys, f, x, y));
            EXPECT_EQ(x, c.want[(size_t)f]) << "ease " << c.ease << " frame " << f;
        }
    }
    // Both start at 7 to show that an empty key list writes zeros as well as returning false.
    int x = 7, y = 7;
    EXPECT_FALSE(bossKeyOffset({}, 3, x, y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_TRUE(bossKeyOffset({{2, 5, -1, 0}}, 9, x, y));
    EXPECT_EQ(x, 5);
    EXPECT_EQ(y, -1);
    // Halfway values round away from zero: -5 * 0.5 = -2.5.
    bossKeyOffset({{0, 0, 0, 0}, {2, -5, 5, 0}}, 1, x, y);
    EXPECT_EQ(x, -3);
    EXPECT_EQ(y, 3);
    // A key in the middle gives exactly its own values.
    bossKeyOffset({{0, 0, 0, 1}, {3, 7, 0, 1}, {6, 0, 0, 0}}, 3, x, y);
    EXPECT_EQ(x, 7);
}

TEST(BossMotion, SettingAndRemovingKeys) {
    BossPart p;
    p.keys = {{0, 0, 0, 2}, {4, 8, 0, 0}};
    // A new key is put in frame order and takes the ease of the key before it, here 2 from frame
    // 0, so the stretch it splits keeps its kind of movement on both sides.
    bossSetKey(p, 2, 3, 3);
    ASSERT_EQ(p.keys.size(), 3u);
    EXPECT_EQ(p.keys[1].frame, 2);
    EXPECT_EQ(p.keys[1].ease, 2);
    p.keys[2].ease = 3;
    // Past the last key the same rule applies: the key at frame 4 was just given ease 3, and the
    // new one at frame 5 copies it.
    bossSetKey(p, 5, 1, 1);
    EXPECT_EQ(p.keys.back().frame, 5);
    EXPECT_EQ(p.keys.back().ease, 3);
    bossSetKey(p, 2, -4, 9);  // replaces, keeps the ease
    EXPECT_EQ(p.keys.size(), 4u);
    EXPECT_EQ(p.keys[1].x, -4);
    EXPECT_EQ(p.keys[1].ease, 2);
    BossPart q;
    q.keys = {{3, 0, 0, 4}};
    // There is no key before frame 0 to copy from, so the ease is 0 and not the 4 of the key that
    // follows.
    bossSetKey(q, 0, 1, 1);
    EXPECT_EQ(q.keys[0].frame, 0);
    EXPECT_EQ(q.keys[0].ease, 0);
    // The result tells whether a key was found at that frame, so removing it a second time gives
    // false and leaves the list alone.
    EXPECT_TRUE(bossRemoveKey(q, 3));
    EXPECT_FALSE(bossRemoveKey(q, 3));
    EXPECT_EQ(q.keys.size(), 1u);
}

TEST(BossMotion, OffsetsAndKeysConvert) {
    BossPart p;
    p.offX = {0, 0, 3, 3, 3};
    // Frames that repeat the value before them get no key, so five offsets become two linear keys,
    // at frames 0 and 2.
    bossOffsetsToKeys(p, 5);
    ASSERT_EQ(p.keys.size(), 2u);
    EXPECT_EQ(p.keys[0].frame, 0);
    EXPECT_EQ(p.keys[0].x, 0);
    EXPECT_EQ(p.keys[1].frame, 2);
    EXPECT_EQ(p.keys[1].x, 3);
    EXPECT_EQ(p.keys[1].ease, 0);
    bossKeysToOffsets(p, 5);
    EXPECT_TRUE(p.keys.empty());
    // The round trip is not exact. The linear stretch from 0 to 3 gives 1.5 at frame 1, rounded to
    // 2, where the offset had been 0. From the last key on, 3 is held.
    EXPECT_EQ(p.offX, (std::vector<int>{0, 2, 3, 3, 3}));
    EXPECT_EQ(p.offY, (std::vector<int>{0, 0, 0, 0, 0}));
    BossPart plain;
    plain.offX = {1, 2};
    // Without keys there is nothing to convert, so the offsets stay as they are and are not even
    // padded to five frames.
    bossKeysToOffsets(plain, 5);
    EXPECT_EQ(plain.offX, (std::vector<int>{1, 2}));
}

TEST(BossMotion, WobbleAndBackgroundParts) {
    BossPart p;
    p.wobbleX = 4;
    p.period = 8;
    std::vector<int> got;
    for (int f = 0; f < 8; ++f) got.push_back(offX(p, f));
    // The wobble is a sine over `period` frames: 4 * sin(45 degrees) = 2.83 rounds to 3, and a
    // quarter period reaches the full 4.
    EXPECT_EQ(got, (std::vector<int>{0, 3, 4, 3, 0, -3, -4, -3}));
    // A period of 0 has to give no wobble, since the phase is a division by it.
    p.period = 0;
    EXPECT_EQ(offX(p, 2), 0);
    p.period = 8;
    p.offX = {5, 5, 5};
    // Offsets and wobble add up: 5 + 4 = 9. Frame -1 stands for the part at rest, so neither
    // counts there.
    EXPECT_EQ(offX(p, 2), 9);
    EXPECT_EQ(offX(p, -1), 0);
    // A background part does not move by itself: its keys, offsets and wobble are all ignored.
    p.background = 1;
    p.keys = {{0, 9, 9, 0}};
    EXPECT_EQ(offX(p, 2), 0);
}

TEST(BossMotion, PivotAnchorAndRectangle) {
    std::vector<Sprite> sprites = {solid(16, 24)};
    sprites[0].originX = 8;
    sprites[0].originY = 12;
    BossPart p = partOf(0, 0, 0);
    // A pivot of -1 means the sprite's own origin, decided for each axis: x falls back to 8 while
    // y keeps its 5.
    p.pivotX = -1;
    p.pivotY = 5;
    int x, y;
    bossPivot(p, sprites, x, y);
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 5);
    BossPart none = partOf(-1, 0, 0);
    bossPivot(none, sprites, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    BossSetup boss;
    boss.parts = {partOf(0, 10, 0), partOf(0, 100, 0), partOf(0, 50, 0)};
    boss.parts[0].parent = 1;
    boss.parts[1].parent = 2;
    boss.parts[1].offX = {0, 4};
    // The anchor adds up the positions along the parent links: 10 + 100 + 50 = 160. At frame 1 the
    // middle part's offset of 4 carries over to its child, and frame -1 leaves motion out.
    bossAnchor(boss, 0, 0, x, y);
    EXPECT_EQ(x, 160);
    bossAnchor(boss, 0, 1, x, y);
    EXPECT_EQ(x, 164);
    bossAnchor(boss, 0, -1, x, y);
    EXPECT_EQ(x, 160);
    bossAnchor(boss, 7, 0, x, y);
    EXPECT_EQ(x, 0);
    boss.parts[2].parent = 1;  // a cycle: 32 visits, then it stops
    bossAnchor(boss, 1, -1, x, y);
    // Parts 1 and 2 now point at each other and add 100 + 50 on each round. The 32 visits make 16
    // rounds, so 16 * 150 = 2400.
    EXPECT_EQ(x, 16 * 150);

    BossSetup r;
    BossPart q = partOf(0, 100, 100);
    q.pivotX = 4;
    q.pivotY = 20;
    r.parts = {q};
    int x0, y0, x1, y1;
    bossPartRect(r, sprites, 0, 0, x0, y0, x1, y1);
    // The pivot lands on the anchor, so the corner is (100 - 4, 100 - 20) = (96, 80). The right
    // and bottom edges are exclusive: 96 + 16 and 80 + 24.
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({96, 80, 112, 104}));
    r.parts[0].flipH = 1;
    bossPartRect(r, sprites, 0, 0, x0, y0, x1, y1);
    // Flipping mirrors the pivot inside the sprite, from 4 to 16 - 4 = 12, so the left edge moves
    // to 100 - 12 = 88 while the anchor stays put.
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({88, 80, 104, 104}));
    r.parts[0] = q;
    r.parts[0].background = 1;
    r.parts[0].x = 101;
    r.parts[0].y = 97;
    bossPartRect(r, sprites, 0, 0, x0, y0, x1, y1);
    // Background parts must sit on the 8-pixel tile grid, so the corner is rounded down: 101 - 4 =
    // 97 goes to 96, and 97 - 20 = 77 goes to 72.
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({96, 72, 112, 96}));
    r.parts[0].x = 1;  // x0 -3 snaps to -8
    bossPartRect(r, sprites, 0, 0, x0, y0, x1, y1);
    // Rounding goes down, not towards zero; a plain division would put -3 at 0.
    EXPECT_EQ(x0, -8);
    r.parts[0].sprite = 3;
    bossPartRect(r, sprites, 0, 0, x0, y0, x1, y1);
    EXPECT_EQ(std::vector<int>({x0, y0, x1, y1}), std::vector<int>({0, 0, 0, 0}));
}

TEST(BossAnims, ImplicitIdleAndStore) {
    BossSetup boss;
    boss.parts = {partOf(0, 1, 1)};
    // A boss with no stored animations still counts as having one, so callers need no special case
    // for an empty list. Storing is what turns it into a real entry, with one motion for each
    // part.
    EXPECT_EQ(bossAnimCount(boss), 1);
    EXPECT_EQ(bossAnimName(boss, 0), "Idle");
    EXPECT_EQ(bossAnimName(boss, 3), "Idle");
    boss.durations = {4, 5};
    bossStoreAnim(boss);
    ASSERT_EQ(boss.anims.size(), 1u);
    EXPECT_EQ(boss.anims[0].name, "Idle");
    EXPECT_EQ(boss.anims[0].durations, (std::vector<int>{4, 5}));
    EXPECT_TRUE(boss.anims[0].loop);
    EXPECT_EQ(boss.parts[0].motions.size(), 1u);
}

TEST(BossAnims, AddingSwitchingAndCopying) {
    BossSetup boss;
    boss.parts = {partOf(0, 1, 1), partOf(0, 2, 2)};
    boss.durations = {8, 8, 6, 4};
    boss.parts[0].offX = {1, 2, 3, 4};
    boss.parts[1].keys = {{0, 1, 1, 2}, {3, 5, 5, 0}};
    boss.parts[1].wobbleY = 3;
    boss.parts[1].startFrame = 2;
    const BossSetup before = boss;

    // The current animation lives in the boss and its parts, and adding one first stores it.
    // Without copying, the new animation starts from defaults: one frame of 8, no offsets or keys,
    // and a period of 16.
    EXPECT_EQ(bossAddAnim(boss, "Attack", false), 1);
    EXPECT_EQ(boss.anims.size(), 2u);
    EXPECT_EQ(boss.durations, (std::vector<int>{8}));
    for (const BossPart& p : boss.parts) {
        EXPECT_TRUE(p.offX.empty() && p.keys.empty());
        EXPECT_EQ(p.wobbleY, 0);
        EXPECT_EQ(p.startFrame, 0);
        EXPECT_EQ(p.period, 16);
    }
    bossSwitchAnim(boss, 0);
    EXPECT_EQ(boss.durations, before.durations);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(boss.parts[i].offX, before.parts[i].offX);
        EXPECT_EQ(boss.parts[i].startFrame, before.parts[i].startFrame);
        EXPECT_EQ(boss.parts[i].wobbleY, before.parts[i].wobbleY);
        ASSERT_EQ(boss.parts[i].keys.size(), before.parts[i].keys.size());
        for (size_t k = 0; k < boss.parts[i].keys.size(); ++k) {
            EXPECT_EQ(boss.parts[i].keys[k].x, before.parts[i].keys[k].x);
            EXPECT_EQ(boss.parts[i].keys[k].ease, before.parts[i].keys[k].ease);
        }
    }
    // Switching to the current animation leaves the boss as it was.
    const std::vector<int> d = boss.durations;
    bossSwitchAnim(boss, 0);
    EXPECT_EQ(boss.durations, d);

    boss.anims[0].loop = 0;
    // With copying, the new animation takes the loop flag and the motion of the current one, which
    // is number 0 again after the switch.
    EXPECT_EQ(bossAddAnim(boss, "Idle copy", true), 2);
    EXPECT_EQ(boss.anims[2].loop, 0);
    EXPECT_EQ(boss.durations, before.durations);
    EXPECT_EQ(boss.parts[1].keys.size(), 2u);
    EXPECT_EQ(boss.parts[1].keys[1].x, 5);

    // A part added later gets the default motion everywhere, then stored motions for all.
    BossPart late = partOf(0, 9, 9);
    late.offX = {7};
    boss.parts.push_back(late);
    // Leaving animation 2 stores the late part's offset there, and its motion list grows to three,
    // the missing slots holding defaults. That is why animation 1 shows no offset and going back
    // to 2 brings the 7 back.
    bossSwitchAnim(boss, 1);
    EXPECT_TRUE(boss.parts[2].offX.empty());
    EXPECT_EQ(boss.parts[2].period, 16);
    EXPECT_EQ(boss.parts[2].motions.size(), 3u);
    bossSwitchAnim(boss, 2);
    EXPECT_EQ(boss.parts[2].offX, (std::vector<int>{7}));
}

TEST(BossAnims, DeleteAndMoveKeepTheCurrentAnimation) {
    auto fourAnims = [] {
        BossSetup b;
        b.parts = {partOf(0, 0, 0)};
        b.parts[0].offX = {0};
        for (const char* n : {"B", "C", "D"}) bossAddAnim(b, n, false);
        for (int i = 0; i < 4; ++i) {
            bossSwitchAnim(b, i);
            // Each animation gets its own offset of 0, 10, 20 or 30, so the checks can tell whose
            // motion was loaded. The last one, 30, exists just in the live part until the next
            // switch stores it.
            b.parts[0].offX = {i * 10};
        }
        return b;  // current: 3 ("D")
    };
    BossSetup b = fourAnims();
    // Deleting an animation below the current one shifts the current index down with it, and the
    // live motion of "D" stays loaded.
    bossDeleteAnim(b, 2);
    EXPECT_EQ(b.curAnim, 2);
    EXPECT_EQ(b.anims[2].name, "D");
    EXPECT_EQ(b.parts[0].offX, (std::vector<int>{30}));
    bossSwitchAnim(b, 0);
    // Deleting the current animation loads the one that moves into its place: "B" with offset 10.
    bossDeleteAnim(b, 0);
    EXPECT_EQ(b.curAnim, 0);
    EXPECT_EQ(b.anims[0].name, "B");
    EXPECT_EQ(b.parts[0].offX, (std::vector<int>{10}));

    BossSetup m = fourAnims();
    bossSwitchAnim(m, 1);
    // The current index follows the moved animation, and each part's stored motions swap along
    // with the names, so slot 1 now holds the 20 of "C".
    bossMoveAnim(m, 1, 1);
    EXPECT_EQ(m.curAnim, 2);
    EXPECT_EQ(m.anims[2].name, "B");
    EXPECT_EQ(m.anims[1].name, "C");
    EXPECT_EQ(m.parts[0].motions[1].offX, (std::vector<int>{20}));
    EXPECT_EQ(m.parts[0].offX, (std::vector<int>{10}));
    const BossSetup same = m;
    // Moves past either end are ignored, as the unchanged first and last names show.
    bossMoveAnim(m, 0, -1);
    bossMoveAnim(m, 3, 1);
    EXPECT_EQ(m.anims[0].name, same.anims[0].name);
    EXPECT_EQ(m.anims[3].name, same.anims[3].name);

    BossSetup one;
    // The last animation cannot be deleted. The boss starts with an empty list, so the size of 1
    // is the idle animation made real.
    bossDeleteAnim(one, 0);
    EXPECT_EQ(one.anims.size(), 1u);
    // An empty stored frame list: switching gives {8}, landing after a delete keeps it empty.
    BossSetup e;
    bossAddAnim(e, "B", false);
    e.anims[0].durations.clear();
    bossSwitchAnim(e, 0);
    EXPECT_EQ(e.durations, (std::vector<int>{8}));
    bossSwitchAnim(e, 1);
    e.anims[0].durations.clear();
    bossDeleteAnim(e, 1);
    EXPECT_TRUE(e.durations.empty());
    // Even an empty duration list counts as one frame, so code that works with the frame count
    // does not meet 0.
    EXPECT_EQ(bossFrameCount(e), 1);
}

TEST(BossParts, ListEditsKeepParentLinks) {
    BossSetup b;
    b.parts = {partOf(0, 0, 0), partOf(0, 0, 0), partOf(0, 0, 0), partOf(0, 0, 0)};
    b.parts[1].name = "arm";
    b.parts[2].parent = 1;
    b.parts[3].parent = 0;
    // Parent links are indexes, so a swap has to rename them in all the parts: the child of 1 now
    // points to 0 and the child of 0 to 1.
    bossSwapParts(b, 0, 1);
    EXPECT_EQ(b.parts[0].name, "arm");
    EXPECT_EQ(b.parts[2].parent, 0);
    EXPECT_EQ(b.parts[3].parent, 1);
    // Children of the removed part become roots with -1, and links to later parts drop by one. The
    // old part 3 is now part 2, and its parent 1 is now 0.
    bossRemovePart(b, 0);
    EXPECT_EQ(b.parts[1].parent, -1);
    EXPECT_EQ(b.parts[2].parent, 0);
}

TEST(BossHardware, PiecesFlipsAndScanlines) {
    std::vector<Sprite> sprites = {solid(16, 16)};
    sprites[0].frames[0].pixels[0][0] = 2;  // marks the top-left corner
    BossSetup b;
    b.parts = {partOf(0, 100, 50)};
    b.parts[0].pivotX = b.parts[0].pivotY = 0;
    std::vector<BossHw> hw = bossHardware(b, sprites, false, 0);
    ASSERT_EQ(hw.size(), 4u);
    std::vector<std::pair<int, int>> at;
    for (const BossHw& s : hw) at.push_back({s.x, s.y});
    // A 16 x 16 sprite splits into four 8 x 8 pieces, listed row by row from the top left.
    EXPECT_EQ(at, (std::vector<std::pair<int, int>>{{100, 50}, {108, 50}, {100, 58}, {108, 58}}));
    EXPECT_EQ(hw[0].pixels[0], 2);
    b.parts[0].flipH = 1;  // the pivot stays on the anchor, so the rectangle moves left by 16
    b.parts[0].x = 116;
    hw = bossHardware(b, sprites, false, 0);
    // The pieces keep their source order when flipped. Piece 0 still comes from the sprite's
    // top-left corner but now sits on the right: the left edge is 116 - 16 = 100, and the piece is
    // 8 further on.
    EXPECT_EQ(hw[0].x, 108);
    EXPECT_EQ(hw[0].y, 50);
    // The pixels are stored as they appear on screen, already mirrored, so the marker moves from
    // column 0 to column 7 even though flipH is set too.
    EXPECT_EQ(hw[0].pixels[7], 2);
    EXPECT_EQ(hw[0].pixels[0], 1);
    EXPECT_TRUE(hw[0].flipH);

    BossHw tall;
    tall.y = 232;
    // The second argument chooses sprites of 16 rows instead of 8. Rows off the screen are cut: y
    // 232 covers 232 to 239, and y -4 covers 0 to 11, or 0 to 3 for the short size.
    std::vector<int> c = bossScanlines({tall}, true);
    EXPECT_EQ(c[231], 0);
    EXPECT_EQ(c[232], 1);
    EXPECT_EQ(c[239], 1);
    tall.y = -4;
    c = bossScanlines({tall}, true);
    EXPECT_EQ(c[11], 1);
    EXPECT_EQ(c[12], 0);
    c = bossScanlines({tall}, false);
    EXPECT_EQ(c[3], 1);
    EXPECT_EQ(c[4], 0);

    // Parts that add nothing, and a behind piece.
    std::vector<Sprite> more = sprites;
    more.push_back(sprites[0]);
    more[1].frames.clear();
    BossSetup z;
    // One part is hidden, one has no sprite and one has a sprite without frames; each has to be
    // skipped without reading any pixels.
    z.parts = {partOf(0, 0, 0), partOf(-1, 0, 0), partOf(1, 0, 0)};
    z.parts[0].visible = 0;
    EXPECT_TRUE(bossHardware(z, more, false, 0).empty());
    EXPECT_EQ(bossStats(z, more, false, 0).worstRow, 0);
    // The flag is set on the sprite's layer here, not on the part, and still reaches the piece.
    more[0].layers[0].behindBg = 1;
    z.parts[0].visible = 1;
    hw = bossHardware(z, more, false, 0);
    ASSERT_FALSE(hw.empty());
    EXPECT_TRUE(hw[0].behind);
}

TEST(BossHardware, EmptyBossAndOamOrders) {
    BossSetup b;
    const BossStats st = bossStats(b, {}, false, 0);
    EXPECT_EQ(st.sprites + st.worstRow + st.rowsOver8 + st.bgTiles + st.palettes, 0);
    EXPECT_EQ(bossScanlines({}, false), std::vector<int>(240, 0));
    EXPECT_TRUE(bossOamOrder(b, 0, 3).empty());
    b.flicker = 1;
    // Flicker 1 starts the list at the count modulo its length, 7 % 5 = 2, and goes round from
    // there. A negative count starts at 0 instead of wrapping.
    EXPECT_EQ(bossOamOrder(b, 5, 7), (std::vector<int>{2, 3, 4, 0, 1}));
    EXPECT_EQ(bossOamOrder(b, 5, -2), (std::vector<int>{0, 1, 2, 3, 4}));
    b.flicker = 2;
    // Flicker 2 reverses the list on odd counts and leaves it in order on even ones.
    EXPECT_EQ(bossOamOrder(b, 5, 3), (std::vector<int>{4, 3, 2, 1, 0}));
    EXPECT_EQ(bossOamOrder(b, 5, 4), (std::vector<int>{0, 1, 2, 3, 4}));
    b.flicker = 0;
    EXPECT_EQ(bossOamOrder(b, 3, 1), (std::vector<int>{0, 1, 2}));
}

TEST(BossHardware, MirrorTwiceRestores) {
    BossSetup b;
    b.parts = {partOf(0, 100, 10), partOf(0, 10, 0)};
    b.parts[1].parent = 0;
    b.parts[1].offX = {2, -3};
    b.parts[1].keys = {{0, 4, 1, 0}};
    b.parts[0].wobbleX = 3;
    bossAddAnim(b, "B", true);
    const BossSetup before = b;
    // A root is mirrored across the 256-pixel screen, 256 - 100 = 156, while a child's x is a
    // distance from its parent and just changes sign. Horizontal offsets, key positions and wobble
    // change sign as well, in the live motion and in every stored animation; y stays.
    bossFlipAll(b);
    EXPECT_EQ(b.parts[0].x, 156);
    EXPECT_EQ(b.parts[1].x, -10);
    EXPECT_EQ(b.parts[1].offX, (std::vector<int>{-2, 3}));
    EXPECT_EQ(b.parts[1].keys[0].x, -4);
    EXPECT_EQ(b.parts[1].keys[0].y, 1);
    EXPECT_EQ(b.parts[0].wobbleX, -3);
    EXPECT_EQ(b.parts[1].motions[0].offX, (std::vector<int>{-2, 3}));
    EXPECT_TRUE(b.parts[0].flipH);
    bossFlipAll(b);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(b.parts[i].x, before.parts[i].x);
        EXPECT_EQ(b.parts[i].flipH, before.parts[i].flipH);
        EXPECT_EQ(b.parts[i].offX, before.parts[i].offX);
        EXPECT_EQ(b.parts[i].wobbleX, before.parts[i].wobbleX);
        for (size_t m = 0; m < 2; ++m) EXPECT_EQ(b.parts[i].motions[m].offX, before.parts[i].motions[m].offX);
    }
}

TEST(BossHardware, BackgroundPictureAndChanges) {
    std::vector<Sprite> sprites = {solid(8, 8, 3, 1), solid(8, 8, 1, 2)};
    // Only frame 2 of the first sprite differs, in one pixel.
    sprites[0].frames[2].pixels[0][0] = 3;
    BossSetup b;
    b.durations = {8, 8, 8};
    b.parts = {partOf(0, 16, 16), partOf(1, 20, 16)};
    for (BossPart& p : b.parts) {
        p.background = 1;
        p.pivotX = p.pivotY = 0;
    }
    b.parts[0].bgPalette = 2;
    // Overlap in cell (2, 2): the first part ends on top.
    const std::vector<uint8_t> pic = bossBackgroundPixels(b, sprites, 0);
    EXPECT_EQ(pic[16 * 256 + 16], 2);
    EXPECT_EQ(pic[16 * 256 + 24], 0);
    // Both parts snap to the same cell, 20 going down to 16, so one tile is counted and not two.
    EXPECT_EQ(bossStats(b, sprites, false, 0).bgTiles, 1);
    BossBgReport r = bossBgChanges(b, sprites, false);
    // Each number counts the cells that differ from the frame before. Frame 0 has nothing before
    // it unless the animation loops; then it is compared with the last frame, which gives the
    // extra 1 in the next report.
    EXPECT_EQ(r.changes, (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(r.cells, 1);
    EXPECT_TRUE(r.sameShape);
    r = bossBgChanges(b, sprites, true);
    EXPECT_EQ(r.changes, (std::vector<int>{1, 0, 1}));
    EXPECT_EQ(r.maxChanges, 1);
    b.durations = {8};
    EXPECT_EQ(bossBgChanges(b, sprites, true).changes, (std::vector<int>{0}));
    // A background part hanging from a moving sprite part moves by 8: another cell set.
    b.durations = {8, 8};
    b.parts[1] = partOf(1, 0, 0);
    b.parts[1].offX = {0, 8};
    b.parts[0].parent = 1;
    r = bossBgChanges(b, sprites, false);
    EXPECT_FALSE(r.sameShape);
    EXPECT_EQ(r.cells, 2);
    // The part goes from x 16 to 24, so two cells change: the one it leaves and the one it enters.
    EXPECT_EQ(r.changes, (std::vector<int>{0, 2}));
}

TEST(BossRender, FlickerLimitAndPriority) {
    DocState doc;
    doc.sprites = {solid(8, 8)};
    BossSetup b;
    b.flicker = 1;
    for (int i = 0; i < 10; ++i) {
        BossPart p = partOf(0, i * 10, 100);
        p.pivotX = p.pivotY = 0;
        b.parts.push_back(p);
    }
    std::vector<uint8_t> colour, palette;
    // The count of 1 rotates the drawing order to 1, 2, ... 9, 0. All ten share the same rows and
    // the limit keeps the first eight, so 9 and 0 drop out.
    renderBoss(doc, b, 0, 1, true, nullptr, 0, colour, palette);
    auto drawn = [&](int i) { return colour[100 * 256 + i * 10] != 0; };
    for (int i = 0; i < 10; ++i) EXPECT_EQ(drawn(i), i >= 1 && i <= 8) << i;
    // Sub-palettes 0 to 3 belong to the background and the sprites' start at 4, so a sprite with
    // palette 0 reads as 4.
    EXPECT_EQ(palette[100 * 256 + 10], 4);
    renderBoss(doc, b, 0, 1, false, nullptr, 0, colour, palette);
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(drawn(i)) << i;
    EXPECT_EQ(colour[0], 0);
    EXPECT_EQ(colour.size(), 256u * 240u);

    // A behind sprite over an opaque background tile is hidden; over colour 0 it shows.
    doc.nametable.tiles[0] = 1;
    for (int i = 0; i < 32; ++i) doc.chr.composite[1].pixels[i] = 1;  // rows 0-3 opaque
    BossSetup one;
    BossPart p = partOf(0, 0, 0);
    p.pivotX = p.pivotY = 0;
    p.behindBg = 1;
    one.parts = {p};
    renderBoss(doc, one, 0, 0, true, &doc.nametable, 0, colour, palette);
    // Colours are stored as the pixel value plus one, with 0 for nothing drawn. Sprite and tile
    // both have pixel 1 here and read as 2, so the palette is what tells them apart: 0 for the
    // tile in row 0, 4 for the sprite in row 5.
    EXPECT_EQ(colour[0], 2);
    EXPECT_EQ(palette[0], 0);
    EXPECT_EQ(colour[5 * 256], 2);
    EXPECT_EQ(palette[5 * 256], 4);
}

// Without parts the preview is the screen itself: the same colours as the nametable's picture,
// cell by cell, with every tile, sub-palette and the bank the screen is shown with.
TEST(BossRender, BackgroundIsTheScreensPicture) {
    DocState doc;
    doc.chr.setBanks(2);
    for (int t = 0; t < 512; ++t)
        for (int p = 0; p < 64; ++p) doc.chr.layers[0].tiles[(size_t)t].pixels[p] = (uint8_t)((p * 7 + t * 3 + p / 8) % 4);
    // The tiles were written to a layer, and the picture is drawn from the composite, so it has to
    // be rebuilt first.
    doc.chr.recompositeAll();
    for (int i = 0; i < Nametable::kTiles; ++i) doc.nametable.tiles[i] = (uint8_t)(i * 13 % 256);
    for (int a = 0; a < 64; ++a) doc.nametable.attributes[a] = (uint8_t)(a * 37);
    for (int c = 0; c < 32; ++c) doc.palettes.set(c / 4, c % 4, (uint8_t)(c * 5 % 64));
    std::vector<uint8_t> colour, palette;
    renderBoss(doc, BossSetup(), 0, 0, false, &doc.nametable, 1, colour, palette);
    std::vector<unsigned int> screen;
    renderScreen(doc, doc.nametable, 1, screen, -1, nullptr);
    ASSERT_EQ(screen.size(), colour.size());
    int differing = 0;
    for (size_t i = 0; i < colour.size(); ++i) {
        // A stored colour of 0 shows the shared backdrop, colour 0 of palette 0; any other value
        // is one more than the colour's index.
        const uint32_t shown = colour[i] ? masterColorU32(doc.palettes.get(palette[i], colour[i] - 1))
                                         : masterColorU32(doc.palettes.get(0, 0));
        // Alpha is forced on both sides so that just the colours are compared, and the differences
        // are counted to get one failure instead of thousands.
        differing += (shown | 0xFF000000u) != (screen[i] | 0xFF000000u);
    }
    EXPECT_EQ(differing, 0);
}

TEST(BossTiles, BackgroundPartsToTheNametable) {
    Document doc;
    doc.state.sprites = {solid(8, 8)};
    doc.state.sprites[0].frames[0].pixels[0][9] = 0;  // not a blank or solid tile
    BossSetup b;
    b.parts = {partOf(0, 19, 21)};  // snaps to (16, 16)
    b.parts[0].pivotX = b.parts[0].pivotY = 0;
    b.parts[0].background = 1;
    b.parts[0].bgPalette = 2;
    doc.state.bossSetups = {b};

    EXPECT_EQ(bossPlaceBackground(doc, 1, 0, nullptr).outcome, BossPlaceResult::NoBoss);
    const size_t undo = doc.undoStack.size();
    BossPlaceResult r = bossPlaceBackground(doc, 0, 0, nullptr);
    ASSERT_EQ(r.outcome, BossPlaceResult::Placed) << r.message;
    EXPECT_EQ(r.message, "1 tiles placed: 1 new, 0 reused. Check the BG palettes match the sprite colors.");
    EXPECT_EQ(doc.undoStack.size(), undo + 1);
    EXPECT_TRUE(doc.chrDirty);
    EXPECT_TRUE(doc.namDirty);
    // Pixel (16, 16) is tile column 2, row 2 of the 32-wide map. Palettes are kept for each 16 x
    // 16 pixel block, 16 to a row, so the same spot is block (1, 1).
    const int tile = doc.state.nametable.tiles[2 * 32 + 2];
    EXPECT_NE(tile, 0);
    EXPECT_EQ(doc.state.chr.composite[(size_t)tile].pixels[0], 1);
    EXPECT_EQ(doc.state.chr.composite[(size_t)tile].pixels[9], 0);
    EXPECT_EQ(doc.state.nametable.attributes[1 * 16 + 1], 2);
    EXPECT_EQ(doc.state.nametable.attributes[0], 0);

    // The flag is cleared to show that a second placement finds its tile already in the bank and
    // leaves the tile data unmarked.
    doc.chrDirty = 0;
    r = bossPlaceBackground(doc, 0, 0, nullptr);
    EXPECT_EQ(r.message, "1 tiles placed: 0 new, 1 reused. Check the BG palettes match the sprite colors.");
    EXPECT_FALSE(doc.chrDirty);

    doc.state.bossSetups[0].parts[0].background = 0;
    // The undo size is taken again because a refused placement must not add a step that undoes
    // nothing.
    const size_t before = doc.undoStack.size();
    r = bossPlaceBackground(doc, 0, 0, nullptr);
    EXPECT_EQ(r.outcome, BossPlaceResult::NoBackground);
    EXPECT_EQ(r.message, "No background parts: tick BG on the parts that should be drawn as tiles.");
    EXPECT_EQ(doc.undoStack.size(), before);
}

TEST(BossTiles, Mmc5GetsPerTilePalettesAndBanks) {
    Document doc;
    doc.state.sprites = {solid(8, 8)};
    BossSetup b;
    b.parts = {partOf(0, 8, 0)};
    b.parts[0].pivotX = b.parts[0].pivotY = 0;
    b.parts[0].background = 1;
    b.parts[0].bgPalette = 3;
    doc.state.bossSetups = {b};
    mmc5On(doc.state);
    doc.state.bgBank = 1;
    const BossPlaceResult r = bossPlaceBackground(doc, 0, 0, nullptr);
    ASSERT_EQ(r.outcome, BossPlaceResult::Placed) << r.message;
    // Pixel x 8 is cell 1. Cells 0 and 1 share a 16 x 16 block, so cell 0 keeping palette 0 shows
    // that the palette is set for one tile and not for the block.
    EXPECT_EQ(doc.state.nametable.exBank[1], 1);
    EXPECT_EQ(doc.state.nametable.exPalette[1], 3);
    EXPECT_EQ(doc.state.nametable.exPalette[0], 0);
    EXPECT_EQ(doc.state.nametable.exPalette[2], 0);
}

TEST(BossTiles, NotEnoughFreeTilesChangesNothing) {
    Document doc;
    // Every tile of bank 0 holds art, so no slot is free.
    for (int t = 0; t < 256; ++t) doc.state.chr.layers[0].tiles[(size_t)t].pixels[t % 64] = 1;
    doc.state.chr.recompositeAll();
    // Filled with colour 3, the sprite's tile matches none of the bank's one-pixel tiles, so it
    // cannot be reused and needs a free slot.
    doc.state.sprites = {solid(8, 8, 1, 3)};
    BossSetup b;
    b.parts = {partOf(0, 0, 0)};
    b.parts[0].background = 1;
    doc.state.bossSetups = {b};
    const DocState before = doc.state;
    const BossPlaceResult r = bossPlaceBackground(doc, 0, 0, nullptr);
    EXPECT_EQ(r.outcome, BossPlaceResult::NoRoom);
    EXPECT_EQ(r.message, "Not enough free tiles in bank 0: the background parts need 1 new tiles and 0 are free.");
    // The room is checked before anything is written, so a refusal leaves neither an undo step nor
    // a half-placed picture.
    EXPECT_TRUE(doc.undoStack.empty());
    EXPECT_EQ(doc.state.nametable, before.nametable);
}

TEST(BossFrames, InsertDeleteAndPlayback) {
    BossSetup b;
    b.durations = {8, 8, 8, 8};
    b.parts = {partOf(0, 0, 0)};
    b.parts[0].keys = {{0, 0, 0, 0}, {1, 1, 0, 0}, {3, 3, 0, 0}};
    b.parts[0].offX = {5, 6};
    BossSetup ins = b;
    // The new frame goes after frame 1 and its index is returned. Keys later than frame 1 move up
    // by one, so 3 becomes 4. The short offset list is filled with zeros to four frames, and the
    // entry of frame 1 is repeated.
    EXPECT_EQ(bossInsertFrame(ins, 1), 2);
    EXPECT_EQ(ins.durations.size(), 5u);
    EXPECT_EQ(ins.parts[0].keys[2].frame, 4);
    EXPECT_EQ(ins.parts[0].keys[1].frame, 1);
    EXPECT_EQ(ins.parts[0].offX, (std::vector<int>{5, 6, 6, 0, 0}));
    BossSetup del = b;
    // The key on the deleted frame goes away and the later one moves from 3 to 2. The result is
    // the frame before the deleted one, held at 0 when there is none; a single remaining frame is
    // kept.
    EXPECT_EQ(bossDeleteFrame(del, 1), 0);
    ASSERT_EQ(del.parts[0].keys.size(), 2u);
    EXPECT_EQ(del.parts[0].keys[1].frame, 2);
    EXPECT_EQ(del.parts[0].offX, (std::vector<int>{5}));
    BossSetup one;
    EXPECT_EQ(bossDeleteFrame(one, 0), 0);
    EXPECT_EQ(one.durations.size(), 1u);

    BossSetup p;
    p.durations = {8, 8, 8};
    bool ended = false;
    std::vector<int> seen;
    for (int t : {0, 7, 8, 16, 23, 24, 31}) seen.push_back(bossPlayFrame(p, t, ended));
    // Three frames of 8 ticks make a round of 24, so tick 8 starts frame 1, and ticks 24 and 31
    // are back in frame 0.
    EXPECT_EQ(seen, (std::vector<int>{0, 0, 1, 2, 2, 0, 0}));
    EXPECT_FALSE(ended);
    // The loop flag lives in the stored animation, which does not exist until this call makes one.
    bossEnsureAnims(p);
    p.anims[0].loop = 0;
    EXPECT_EQ(bossPlayFrame(p, 23, ended), 2);
    EXPECT_FALSE(ended);
    // Without looping, tick 24 is the first one past the end: the last frame stays and `ended`
    // turns true.
    EXPECT_EQ(bossPlayFrame(p, 24, ended), 2);
    EXPECT_TRUE(ended);
}
