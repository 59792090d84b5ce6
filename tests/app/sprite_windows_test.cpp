// The arithmetic behind the sprite windows' controls: holds and beats, the strip's labels, where
// hand-placed pieces land, box markers, and which sprite is current after a delete.
#include <gtest/gtest.h>

#include "app/sprite_windows_state.h"
#include "nes/sprite.h"

using namespace spritewin;

TEST(SpriteTimeline, HoldsFollowTheBeat) {
    struct Case {
        int d, beat;
        const char* text;
        int more, less;
    };
    const Case cases[] = {
        {6, 6, "Hold \xC3\x97" "1", 12, 1},     // one beat: less goes to a single tick
        {12, 6, "Hold \xC3\x97" "2", 18, 6},
        {10, 6, "Hold 1.7", 12, 4},             // between beats: up to the next whole beat
        {1, 6, "Hold 0.2", 6, 1},
        {600, 6, "Hold \xC3\x97" "100", 600, 594},  // the longest hold cannot grow
        {599, 6, "Hold 99.8", 600, 593},
        {7, 0, "Hold \xC3\x97" "7", 8, 6},      // a beat of 0 counts as 1
    };
    for (const Case& c : cases) {
        EXPECT_EQ(holdText(c.d, c.beat), c.text) << c.d << "/" << c.beat;
        EXPECT_EQ(holdMore(c.d, c.beat), c.more) << c.d << "/" << c.beat;
        EXPECT_EQ(holdLess(c.d, c.beat), c.less) << c.d << "/" << c.beat;
    }
}

TEST(SpriteTimeline, ANewBeatRescalesWholeBeatHoldsOnly) {
    // Beat 6 to 4: 6, 12 and 10 become 4, 8 and 10.
    EXPECT_EQ(rescaleForBeat(6, 6, 4), 4);
    EXPECT_EQ(rescaleForBeat(12, 6, 4), 8);
    EXPECT_EQ(rescaleForBeat(10, 6, 4), 10);
    // Growing stops at the longest hold.
    EXPECT_EQ(rescaleForBeat(300, 6, 60), 600);
}

TEST(SpriteTimeline, CellLabelsAndBarLength) {
    // An 8-beat and a 12-beat hold draw the same bar (7 extra beats at most) but their own labels.
    EXPECT_EQ(std::min(holdBeats(48, 6) - 1, 7), 7);
    EXPECT_EQ(std::min(holdBeats(72, 6) - 1, 7), 7);
    EXPECT_EQ(cellLabel(1, 48, 6), "1  \xC2\xB7  \xC3\x97" "8");
    EXPECT_EQ(cellLabel(2, 72, 6), "2  \xC2\xB7  \xC3\x97" "12");
    // One beat, or a hold between beats, shows ticks.
    EXPECT_EQ(cellLabel(3, 6, 6), "3  \xC2\xB7  6f");
    EXPECT_EQ(cellLabel(4, 10, 6), "4  \xC2\xB7  10f");
    // Beat 1: every hold is whole beats.
    EXPECT_EQ(cellLabel(5, 10, 1), "5  \xC2\xB7  \xC3\x97" "10");
}

TEST(SpriteTimeline, AFrameListStopsAt256) {
    nes::Sprite s = nes::Sprite::make("s", 8, 8);
    while ((int)s.frames.size() < nes::Sprite::kMaxFrames) ASSERT_GE(s.addFrame(0, false), 0);
    EXPECT_EQ(s.addFrame(0, true), -1);
    EXPECT_EQ(s.addFrame(0, false), -1);
}

TEST(SpriteHandPieces, NewAndDraggedPiecesLand) {
    struct New {
        float x, y;
        bool snap, tall;
        int ex, ey;
    };
    const New news[] = {
        {13.7f, 9.2f, true, false, 8, 8},
        {13.7f, 9.2f, false, false, 9, 5},
        {13.7f, 9.2f, true, true, 8, 0},
        {13.7f, 9.2f, false, true, 9, 1},
        {-0.5f, -3.0f, true, false, -8, -8},  // left of and above the canvas: the grid cell there
    };
    for (const New& c : news) {
        int x = 0, y = 0;
        newPiecePos(c.x, c.y, c.snap, c.tall, x, y);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y << " snap " << c.snap << " tall " << c.tall;
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y << " snap " << c.snap << " tall " << c.tall;
    }
    struct Drag {
        float x, y, gx, gy;
        bool snap, tall;
        int ex, ey;
    };
    const Drag drags[] = {
        {10.6f, 7.4f, 2.0f, 2.0f, false, false, 9, 5},
        {10.6f, 7.4f, 0.0f, 0.0f, true, false, 8, 8},
        {10.6f, 7.0f, 0.0f, 0.0f, true, true, 8, 0},
        {-40.0f, 5.0f, 0.0f, 0.0f, false, false, -7, 5},    // stops with one column over the canvas
        {5.0f, -40.0f, 0.0f, 0.0f, false, false, 5, -7},
        {5.0f, -40.0f, 0.0f, 0.0f, false, true, 5, -15},    // 8x16 pieces may go higher
        {99.0f, 99.0f, 0.0f, 0.0f, false, false, 15, 15},   // and one row and column inside at the far side
    };
    for (const Drag& c : drags) {
        int x = 0, y = 0;
        dragPiecePos(c.x, c.y, c.gx, c.gy, c.snap, c.tall, 16, 16, x, y);
        EXPECT_EQ(x, c.ex) << c.x << "," << c.y;
        EXPECT_EQ(y, c.ey) << c.x << "," << c.y;
    }
}

TEST(SpriteMarkers, BoxesSpanTheirDrag) {
    const Box b = dragBox(10, 10, 4, 14);
    EXPECT_EQ((std::vector<int>{b.x, b.y, b.w, b.h}), (std::vector<int>{4, 10, 6, 4}));
    const Box click = dragBox(3, 5, 3, 5);
    EXPECT_EQ((std::vector<int>{click.x, click.y, click.w, click.h}), (std::vector<int>{3, 5, 1, 1}));
}

TEST(SpriteList, DeleteSelectsTheFollowingSprite) {
    EXPECT_EQ(afterDelete(1, 3), 1);   // one of four: the next takes its place
    EXPECT_EQ(afterDelete(3, 3), 2);   // the last: the new last
    EXPECT_EQ(afterDelete(0, 0), -1);  // the only one: none
}
