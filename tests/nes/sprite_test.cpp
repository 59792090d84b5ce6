/*
 * Pins down how nes::Sprite behaves under editing: creation, layer and frame changes, playback
 * order, resizing and markers. Each frame holds one pixel buffer per layer, in layer order, plus
 * hand pieces that name their layer by index, so a layer edit has to change the layer list, the
 * buffers and the piece indices together in every frame. The tests build a known sprite, apply
 * edits, and compare the result with literal values or with a copy taken beforehand.
 */
#include "nes/sprite.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// A 4x4 sprite with layers "A", "B", "C" ... where every pixel of layer i on frame f is
// (i + f) % 3 + 1, so buffers can be followed through moves. Each frame carries one
// hand-placed piece per layer, its x set to the layer it started on.
nes::Sprite fixture(int layerCount, int frameCount) {
    nes::Sprite s = nes::Sprite::make("s", 4, 4);
    s.layers[0].name = "A";
    // make() already supplies one layer and one frame, so both loops start at 1. Passing i - 1
    // places each new layer directly above the last one, which gives A, B, C from the bottom up.
    for (int i = 1; i < layerCount; ++i) s.addLayer(std::string(1, (char)('A' + i)), (uint8_t)i, i - 1);
    for (int f = 1; f < frameCount; ++f) s.addFrame(f - 1, false);
    for (int f = 0; f < frameCount; ++f) {
        nes::SpriteFrame& fr = s.frames[(size_t)f];
        for (int i = 0; i < layerCount; ++i) {
            // With three layers the values are 1, 2, 3 on frame 0 and 2, 3, 1 on frame 1. They are
            // never 0, the empty pixel, so a blank buffer cannot pass for a moved one.
            for (uint8_t& p : fr.pixels[(size_t)i]) p = (uint8_t)((i + f) % 3 + 1);
            fr.handPieces.push_back({i, 0, i, 0});
        }
    }
    return s;
}

std::string names(const nes::Sprite& s) {
    std::string out;
    for (const nes::SpriteLayer& l : s.layers) out += l.name;
    return out;
}

TEST(Sprite, Make) {
    // Both sizes lie outside the range of 1 to 128: 0 is raised to 1 and 300 is lowered to 128.
    nes::Sprite s = nes::Sprite::make("hero", 0, 300);
    EXPECT_EQ("hero", s.name);
    EXPECT_EQ(1, s.width);
    EXPECT_EQ(128, s.height);
    EXPECT_EQ(6, s.beat);
    EXPECT_EQ(0, s.playMode);
    ASSERT_EQ(1u, s.layers.size());
    EXPECT_EQ("Layer 1", s.layers[0].name);
    EXPECT_EQ(1, s.layers[0].visible);
    ASSERT_EQ(1u, s.frames.size());
    EXPECT_EQ(6, s.frames[0].duration);
    ASSERT_EQ(1u, s.frames[0].pixels.size());
    EXPECT_EQ(128u, s.frames[0].pixels[0].size());
    EXPECT_TRUE(s.markers.empty());
    EXPECT_EQ((size_t)1 * 1 * 128 + 256, s.byteSize());
}

// Every refusal must leave the sprite exactly as it was.
TEST(Sprite, RefusalsLeaveTheSpriteUnchanged) {
    // The counts put the fixture at the limit under test, such as 8 layers or 256 frames for an
    // addition. refused attempts the edit and returns true if the sprite turned it down; the
    // deleteMarker case always returns true, so it rests on the comparison with the copy alone.
    struct Case {
        const char* what;
        int layers, frames;
        std::function<bool(nes::Sprite&)> refused;
    };
    const std::vector<Case> cases = {
        {"ninth layer", 8, 1, [](nes::Sprite& s) { return s.addLayer("x", 0, 3) == -1; }},
        {"ninth duplicate", 8, 1, [](nes::Sprite& s) { return s.duplicateLayer(0) == -1; }},
        {"duplicate out of range", 2, 1, [](nes::Sprite& s) { return s.duplicateLayer(2) == -1; }},
        {"delete last layer", 1, 2, [](nes::Sprite& s) { return !s.deleteLayer(0); }},
        {"delete layer out of range", 2, 1, [](nes::Sprite& s) { return !s.deleteLayer(-1); }},
        {"move layer past top", 2, 1, [](nes::Sprite& s) { return !s.moveLayer(1, 1); }},
        {"move layer below bottom", 2, 1, [](nes::Sprite& s) { return !s.moveLayer(0, -1); }},
        {"merge bottom layer", 2, 1, [](nes::Sprite& s) { return !s.mergeDown(0); }},
        {"merge past top", 2, 1, [](nes::Sprite& s) { return !s.mergeDown(2); }},
        {"257th frame", 1, 256, [](nes::Sprite& s) { return s.addFrame(3, true) == -1; }},
        {"delete last frame", 2, 1, [](nes::Sprite& s) { return !s.deleteFrame(0); }},
        {"delete frame out of range", 1, 2, [](nes::Sprite& s) { return !s.deleteFrame(2); }},
        {"move frame out of range", 1, 3, [](nes::Sprite& s) { return !s.moveFrame(2, 1); }},
        {"resize too wide", 2, 2, [](nes::Sprite& s) { return !s.resize(200, 16); }},
        {"resize zero", 2, 2, [](nes::Sprite& s) { return !s.resize(8, 0); }},
        {"delete marker out of range", 1, 1, [](nes::Sprite& s) { s.deleteMarker(5); return true; }},
    };
    for (const Case& c : cases) {
        nes::Sprite s = fixture(c.layers, c.frames);
        s.addMarker("Point 1", nes::MarkerType::Point);
        s.markRef(0, 0).set = 1;
        s.originX = 200;  // outside every clamp range: a refused resize must not move it
        s.originY = -300;
        const nes::Sprite before = s;
        EXPECT_TRUE(c.refused(s)) << c.what;
        EXPECT_EQ(before, s) << c.what;
    }
}

TEST(SpriteLayers, AddInsertsBuffersAndRenumbersPieces) {
    nes::Sprite s = fixture(3, 2);
    // The third argument is the layer to insert above, so 0 puts the new layer at index 1.
    EXPECT_EQ(1, s.addLayer("N", 6, 0));
    EXPECT_EQ("ANBC", names(s));
    EXPECT_EQ(2, s.layers[1].palette);  // palette & 3
    for (const nes::SpriteFrame& f : s.frames) {
        ASSERT_EQ(4u, f.pixels.size());
        EXPECT_EQ(std::vector<uint8_t>(16, 0), f.pixels[1]);
        // Pieces above the insertion point move up by one: layers 0, 1, 2 become 0, 2, 3. Without
        // this, the piece of B would end up on the blank layer N.
        for (const nes::HandPiece& p : f.handPieces) EXPECT_EQ(p.x == 0 ? 0 : p.x + 1, p.layer);
    }
    // The position is clamped to the list.
    EXPECT_EQ(0, s.addLayer("low", 0, -5));
    EXPECT_EQ(5, s.addLayer("high", 0, 99));
}

TEST(SpriteLayers, DuplicateCopiesBuffersAndFlags) {
    nes::Sprite s = fixture(2, 2);
    s.layers[0].locked = 1;
    s.layers[0].behindBg = 1;
    EXPECT_EQ(1, s.duplicateLayer(0));
    EXPECT_EQ("AA copyB", names(s));
    EXPECT_EQ(1, s.layers[1].locked);
    EXPECT_EQ(1, s.layers[1].behindBg);
    for (const nes::SpriteFrame& f : s.frames) {
        EXPECT_EQ(f.pixels[0], f.pixels[1]);
        EXPECT_EQ(0, f.handPieces[0].layer);  // the piece stays on the original
        EXPECT_EQ(2, f.handPieces[1].layer);  // the one above moves up
    }
}

TEST(SpriteLayers, DeleteRemovesPiecesAndRenumbers) {
    nes::Sprite s = fixture(3, 2);
    const nes::Sprite before = s;
    ASSERT_TRUE(s.deleteLayer(1));
    EXPECT_EQ("AC", names(s));
    for (size_t f = 0; f < s.frames.size(); ++f) {
        ASSERT_EQ(2u, s.frames[f].pixels.size());
        EXPECT_EQ(before.frames[f].pixels[2], s.frames[f].pixels[1]);
        ASSERT_EQ(2u, s.frames[f].handPieces.size());
        // The piece with x 1 went with its layer, while the one from layer 2 follows its buffer
        // down to index 1.
        EXPECT_EQ((nes::HandPiece{0, 0, 0, 0}), s.frames[f].handPieces[0]);
        EXPECT_EQ((nes::HandPiece{2, 0, 1, 0}), s.frames[f].handPieces[1]);
    }
}

TEST(SpriteLayers, MoveSwapsBuffersAndPieceLayers) {
    nes::Sprite s = fixture(3, 2);
    const nes::Sprite before = s;
    // The second argument is a step, not a target: +1 swaps the layer with its upper neighbour.
    ASSERT_TRUE(s.moveLayer(0, 1));
    EXPECT_EQ("BAC", names(s));
    for (size_t f = 0; f < s.frames.size(); ++f) {
        EXPECT_EQ(before.frames[f].pixels[0], s.frames[f].pixels[1]);
        EXPECT_EQ(before.frames[f].pixels[1], s.frames[f].pixels[0]);
        for (const nes::HandPiece& p : s.frames[f].handPieces) EXPECT_EQ(p.x == 0 ? 1 : p.x == 1 ? 0 : 2, p.layer);
    }
}

TEST(SpriteLayers, MergeDown) {
    for (int hidden = 0; hidden < 2; ++hidden) {
        nes::Sprite s = fixture(3, 2);
        for (nes::SpriteFrame& f : s.frames) {
            // The upper layer is empty except for a 3 at index 5. On frame 0 the lower layer is
            // all 2, so after a visible merge index 5 holds 3 and the other pixels keep their 2:
            // an empty pixel does not cover what lies below.
            f.pixels[2].assign(16, 0);
            f.pixels[2][5] = 3;
        }
        s.layers[2].visible = hidden ? 0 : 1;
        s.layers[1].visible = 0;  // the lower layer's visibility does not matter
        const nes::Sprite before = s;
        ASSERT_TRUE(s.mergeDown(2));
        EXPECT_EQ("AB", names(s));
        for (size_t f = 0; f < s.frames.size(); ++f) {
            std::vector<uint8_t> want = before.frames[f].pixels[1];
            // A hidden upper layer contributes no pixels, yet it is still removed and its piece
            // still moves down.
            if (!hidden) want[5] = 3;
            EXPECT_EQ(want, s.frames[f].pixels[1]) << hidden;
            // The merged layer's piece now sits on the layer below.
            ASSERT_EQ(3u, s.frames[f].handPieces.size());
            EXPECT_EQ(1, s.frames[f].handPieces[2].layer);
        }
    }
}

TEST(SpriteLayers, TopLayerAt) {
    nes::Sprite s = fixture(3, 1);
    // In row 0, only layer 2 is now empty at x 0, layers 1 and 2 are empty at x 1, and all three
    // are filled at x 2. The answer is the highest layer that is both visible and not empty at
    // that spot.
    s.frames[0].pixels[2][0] = 0;
    s.frames[0].pixels[1][1] = 0;
    s.frames[0].pixels[2][1] = 0;
    s.layers[2].visible = 0;
    EXPECT_EQ(1, s.topLayerAt(0, 2, 0));  // layer 2 hidden
    s.layers[2].visible = 1;
    EXPECT_EQ(2, s.topLayerAt(0, 2, 0));
    EXPECT_EQ(1, s.topLayerAt(0, 0, 0));
    EXPECT_EQ(0, s.topLayerAt(0, 1, 0));
    s.frames[0].pixels[0][1] = 0;
    EXPECT_EQ(-1, s.topLayerAt(0, 1, 0));
    EXPECT_EQ(-1, s.topLayerAt(0, 4, 0));
    EXPECT_EQ(-1, s.topLayerAt(1, 0, 0));
}

TEST(SpriteFrames, AddFrame) {
    nes::Sprite s = nes::Sprite::make("s", 2, 2);
    s.frames[0].duration = 10;
    s.addMarker("Point 1", nes::MarkerType::Point);
    s.markRef(0, 0) = {1, 3, 4, 8, 8};
    s.frames[0].pixels[0][0] = 2;
    s.frames[0].handPlaced = 1;

    // Position -1 inserts before everything and names no frame to take marks from, but the
    // duration still comes from the frame that was first. The original frame is now at index 1.
    EXPECT_EQ(0, s.addFrame(-1, false));
    EXPECT_EQ(10, s.frames[0].duration);
    EXPECT_TRUE(s.frames[0].marks.empty());
    EXPECT_EQ(std::vector<uint8_t>(4, 0), s.frames[0].pixels[0]);
    EXPECT_EQ(0, s.frames[0].handPlaced);

    // Blank after frame 1: that frame's duration and marks, but no pixels or pieces.
    EXPECT_EQ(2, s.addFrame(1, false));
    EXPECT_EQ(10, s.frames[2].duration);
    EXPECT_EQ(s.frames[1].marks, s.frames[2].marks);
    EXPECT_EQ(std::vector<uint8_t>(4, 0), s.frames[2].pixels[0]);
    EXPECT_EQ(0, s.frames[2].handPlaced);

    EXPECT_EQ(2, s.addFrame(1, true));
    EXPECT_EQ(s.frames[1], s.frames[2]);
    EXPECT_EQ(1, s.frames[2].handPlaced);

    // After the last frame: the last frame's duration, no marks.
    s.frames[3].duration = 4;
    // Position 50 is cut to the end of the list. Frame 3 does have marks, but they are not copied,
    // because 50 does not name an existing frame the way 1 did above.
    EXPECT_EQ(4, s.addFrame(50, false));
    EXPECT_EQ(4, s.frames[4].duration);
    EXPECT_TRUE(s.frames[4].marks.empty());
}

TEST(SpriteFrames, DeleteAndMove) {
    nes::Sprite s = fixture(1, 3);
    for (int f = 0; f < 3; ++f) s.frames[(size_t)f].duration = f + 1;
    // The second argument is a step, and the two frames trade places instead of shifting the one
    // between: durations 1, 2, 3 become 3, 2, 1. Deleting index 1 then leaves 3, 1.
    ASSERT_TRUE(s.moveFrame(0, 2));
    EXPECT_EQ(3, s.frames[0].duration);
    EXPECT_EQ(1, s.frames[2].duration);
    ASSERT_TRUE(s.deleteFrame(1));
    ASSERT_EQ(2u, s.frames.size());
    EXPECT_EQ(1, s.frames[1].duration);
}

TEST(SpriteFrames, PlayOrderAndTotalDuration) {
    struct Case {
        const char* what;
        int frames;
        std::vector<int> disabled;
        uint8_t mode;
        std::vector<int> order;
    };
    // Ping-pong runs through the enabled frames and then back without repeating either end. With
    // frame 2 disabled the way there is 0, 1, 3 and the way back is just 1; with two enabled
    // frames nothing lies between the ends, so no way back is added.
    const Case cases[] = {
        {"forward", 4, {}, 0, {0, 1, 2, 3}},
        {"reverse", 4, {}, 1, {3, 2, 1, 0}},
        {"ping-pong", 4, {}, 2, {0, 1, 2, 3, 2, 1}},
        {"ping-pong with a gap", 4, {2}, 2, {0, 1, 3, 1}},
        {"ping-pong of two", 4, {2, 3}, 2, {0, 1}},
        {"ping-pong of one", 2, {0}, 2, {1}},
        {"unknown mode plays forward", 3, {1}, 7, {0, 2}},
        {"nothing enabled", 2, {0, 1}, 2, {}},
    };
    for (const Case& c : cases) {
        nes::Sprite s = fixture(1, c.frames);
        for (int d : c.disabled) s.frames[(size_t)d].disabled = 1;
        s.playMode = c.mode;
        EXPECT_EQ(c.order, s.playOrder()) << c.what;
        int total = 0;
        for (int i : c.order) total += s.frames[(size_t)i].duration;
        EXPECT_EQ(total, s.totalDuration()) << c.what;
    }

    nes::Sprite s = fixture(1, 3);
    s.frames[0].duration = 6;
    s.frames[1].duration = 4;
    s.frames[2].duration = 8;
    // The order is 0, 1, 2, 1, so the middle frame counts twice: 6 + 4 + 8 + 4 = 22.
    s.playMode = 2;
    EXPECT_EQ(22, s.totalDuration());
}

TEST(SpriteResize, KeepsTopLeftAndClampsOrigin) {
    nes::Sprite s = nes::Sprite::make("s", 16, 16);
    s.addLayer("B", 1, 0);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) s.frames[0].pixels[1][(size_t)(y * 16 + x)] = (uint8_t)((x + y) % 4);
    s.frames[0].handPieces.push_back({12, 12, 1, 0});
    s.originX = s.originY = 200;
    ASSERT_TRUE(s.resize(8, 8));
    EXPECT_EQ(8, s.width);
    // The origin may run from -128 to the size plus 128. At width 8 the upper end is 136, so 200
    // is cut to that.
    EXPECT_EQ(136, s.originX);
    EXPECT_EQ(136, s.originY);
    for (const std::vector<uint8_t>& buf : s.frames[0].pixels) ASSERT_EQ(64u, buf.size());
    // The row length changes with the width, so pixel (x, y) moves from index y * 16 + x to y * 8
    // + x. Merely truncating the buffer would misplace every row after the first.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ((x + y) % 4, s.frames[0].pixels[1][(size_t)(y * 8 + x)]);
    EXPECT_EQ((nes::HandPiece{12, 12, 1, 0}), s.frames[0].handPieces[0]);  // pieces are not moved

    // Growing keeps the old pixels at the same place and fills with 0.
    ASSERT_TRUE(s.resize(10, 9));
    EXPECT_EQ(90u, s.frames[0].pixels[1].size());
    EXPECT_EQ(3, s.frames[0].pixels[1][(size_t)(1 * 10 + 2)]);
    EXPECT_EQ(0, s.frames[0].pixels[1][(size_t)(0 * 10 + 9)]);
    EXPECT_EQ(0, s.frames[0].pixels[1][(size_t)(8 * 10 + 0)]);

    s.originX = -500;
    ASSERT_TRUE(s.resize(10, 9));
    EXPECT_EQ(-128, s.originX);
}

TEST(SpriteMarkers, ValuesColoursAndDeletion) {
    nes::Sprite s = fixture(1, 2);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(i, s.addMarker("m" + std::to_string(i), nes::MarkerType::Box));
    EXPECT_EQ(0xFF40C0FFu, s.markers[0].color);
    EXPECT_EQ(0xFF40FFFFu, s.markers[5].color);
    EXPECT_EQ(0xFF40C0FFu, s.markers[6].color);  // the seventh wraps round

    // mark() only reads: a missing frame, marker or stored value yields a default Mark, whose w is
    // 8 and not 0.
    EXPECT_EQ(nes::Mark{}, s.mark(0, 3));
    EXPECT_EQ(8, s.mark(0, 3).w);
    EXPECT_EQ(nes::Mark{}, s.mark(5, 0));
    EXPECT_EQ(nes::Mark{}, s.mark(0, 9));

    // markRef() grows the frame's list as needed, so index 3 leaves four entries. Frame 1 is not
    // touched, so the lists of two frames can differ in length.
    s.markRef(0, 3) = {1, 5, 6, 2, 3};
    EXPECT_EQ(4u, s.frames[0].marks.size());
    EXPECT_EQ((nes::Mark{1, 5, 6, 2, 3}), s.mark(0, 3));
    EXPECT_TRUE(s.frames[1].marks.empty());
    s.markRef(0, 1).x = 9;

    // Deleting marker 1 moves marker 3's values down with it.
    s.deleteMarker(1);
    EXPECT_EQ(6u, s.markers.size());
    EXPECT_EQ("m2", s.markers[1].name);
    EXPECT_EQ(3u, s.frames[0].marks.size());
    EXPECT_EQ((nes::Mark{1, 5, 6, 2, 3}), s.mark(0, 2));
    s.deleteMarker(5);  // beyond frame 0's values: nothing to remove there
    EXPECT_EQ(3u, s.frames[0].marks.size());
}

TEST(SpriteHw, Defaults) {
    // bank does not start at 0, so zeroing the settings is not the same as constructing them.
    nes::SpriteHwSettings hw;
    EXPECT_EQ(0, hw.tall);
    EXPECT_EQ(1, hw.bank);
    EXPECT_EQ(0, hw.firstTile);
}

}  // namespace
