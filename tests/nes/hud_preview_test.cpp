#include "nes/hud_preview.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "tests/hud_part.h"

namespace {

using testhud::part;

TEST(HudPreview, ScaleFitsTheColumnInHalfStepsAndNeverShrinksBelowOne) {
    struct Case {
        float width, height, scale;
    };
    for (const Case& c : std::vector<Case>{{700, 1000, 2.0f},
                                           {700, 1200, 2.5f},
                                           {200, 1000, 1.0f},    // narrow: wider than the column
                                           {700, 100, 1.0f},     // short
                                           {2000, 10000, 7.5f},  // width-bound: 2000/256 = 7.8
                                           {0, 0, 1.0f}})
        EXPECT_EQ(nes::hudPreviewScale(c.width, c.height), c.scale) << c.width << " x " << c.height;
}

TEST(HudPreview, PartAreasFollowTheKindAndTheHudsFirstRow) {
    nes::Hud h;
    h.where = 1;  // bottom strip of 4 rows: first row 26
    nes::HudElem box = part(0, 1, 2), text = part(1, 3, 0), number = part(2, 4, 1), meter = part(3, 5, 1),
                 tile = part(4, 6, 3), other = part(9, 7, 0);
    box.w = 1;
    box.h = 5;
    text.text = "ABC";
    number.digits = 40;
    meter.w = 0;
    struct Case {
        nes::HudElem p;
        nes::HudArea area;
    };
    for (const Case& c : std::vector<Case>{{box, {8, 8 * 28, 16, 40}},
                                           {text, {24, 8 * 26, 24, 8}},
                                           {part(1, 0, 0), {0, 8 * 26, 8, 8}},  // empty text: one cell
                                           {number, {32, 8 * 27, 80, 8}},
                                           {meter, {40, 8 * 27, 8, 8}},
                                           {tile, {48, 8 * 29, 8, 8}},
                                           {other, {56, 8 * 26, 8, 8}}}) {
        const nes::HudArea a = nes::hudPartArea(h, c.p);
        EXPECT_EQ(a.x, c.area.x) << c.p.kind;
        EXPECT_EQ(a.y, c.area.y) << c.p.kind;
        EXPECT_EQ(a.w, c.area.w) << c.p.kind;
        EXPECT_EQ(a.h, c.area.h) << c.p.kind;
    }
}

TEST(HudPreview, ClicksPickNonBoxPartsBeforeBoxesAndTheLaterOfEach) {
    nes::Hud h;  // top strip of 4 rows
    nes::HudElem text = part(1, 2, 1), box = part(0, 0, 0), tile = part(4, 2, 1), box2 = part(0, 10, 0);
    text.text = "SCORE";
    box.w = 32;
    box.h = 4;
    box2.w = 4;
    h.parts = {text, box, tile, box2};
    const float s = 2, ox = 100, oy = 50;
    auto at = [&](float nx, float ny) { return nes::hudPartAt(h, ox, oy, s, ox + nx * s, oy + ny * s); };
    struct Case {
        float x, y;  // NES pixels in the picture
        int expected;
    };
    for (const Case& c : std::vector<Case>{{16, 8, 2},       // the tile lies over the text's first cell
                                           {24, 8, 0},       // the text inside the later box
                                           {55.9f, 15.9f, 0},
                                           {56, 8, 1},       // right of the text: the box
                                           {80, 0, 3},       // the later of two boxes
                                           {0, 31.9f, 1},
                                           {0, 32, -1},      // below the HUD
                                           {-0.1f, 0, -1},
                                           {256, 0, -1}})
        EXPECT_EQ(at(c.x, c.y), c.expected) << c.x << "," << c.y;

    h.parts.clear();
    EXPECT_EQ(at(0, 0), -1);
}

TEST(HudPreview, DragsMoveWholeTilesRoundingHalvesAwayFromZeroAndStayOnTheHud) {
    nes::Hud h;
    h.rows = 3;
    const float s = 2;  // a tile is 16 screen pixels
    struct Case {
        int startX, startY;
        float dx, dy;
        int x, y;
    };
    for (const Case& c : std::vector<Case>{{5, 1, 7.9f, -7.9f, 5, 1},   // under half a tile: no move
                                           {5, 1, 8, 8, 6, 2},          // half a tile rounds away from zero
                                           {5, 1, -8, -8, 4, 0},
                                           {5, 1, 16, 0, 6, 1},
                                           {5, 1, -200, 0, 0, 1},       // clamped at the left edge
                                           {30, 1, 100, 0, 31, 1},
                                           {5, 1, 0, 500, 5, 2},        // onto the last shown row
                                           {5, 7, 0, 0, 5, 2},          // below the rows: pulled up
                                           {INT_MAX, INT_MIN, 0, 0, 31, 0}}) {
        nes::HudElem p = part(1, c.startX, c.startY);
        nes::hudDragPart(p, h, c.startX, c.startY, c.dx, c.dy, s);
        EXPECT_EQ(p.x, c.x) << c.startX << " " << c.dx;
        EXPECT_EQ(p.y, c.y) << c.startY << " " << c.dy;
    }
}


// A new part that would cover another one's cells goes to the first free place from where it
// stands, in reading order round the HUD's rows and inside its 32 columns; boxes neither move nor
// count, and a HUD with no free place leaves the part where it is.
TEST(HudPreview, NewPartsTakeTheFirstFreeCells) {
    auto number = [](int x, int y, int digits) {
        nes::HudElem p = testhud::part(2, x, y);
        p.digits = digits;
        return p;
    };
    nes::HudElem wide = testhud::part(1, 1, 0);
    wide.text = std::string(40, 'A');
    const struct {
        const char* what;
        int rows;
        std::vector<nes::HudElem> taken;
        nes::HudElem part;
        int x, y;
    } cases[] = {
        {"a free place stays", 2, {number(8, 1, 5)}, number(0, 1, 5), 0, 1},
        {"a second number beside the first", 2, {number(8, 1, 5)}, number(8, 1, 5), 13, 1},
        {"past the row's end: the next row", 2, {number(8, 1, 5), number(13, 1, 5), number(18, 1, 10)}, number(28, 1, 5), 0, 0},
        {"round to the first row", 2, {number(8, 1, 5)}, number(30, 1, 5), 0, 0},
        {"boxes don't count", 2, {testhud::part(0, 0, 0)}, number(8, 1, 5), 8, 1},
        {"a box stays", 2, {testhud::part(0, 0, 0)}, testhud::part(0, 0, 0), 0, 0},
        {"no room: stays", 1, {number(0, 0, 10), number(10, 0, 10), number(20, 0, 10), number(30, 0, 2)}, number(8, 0, 5), 8, 0},
        {"wider than the HUD: stays", 2, {}, wide, 1, 0},
        {"a tile beside a meter", 1, {[] { nes::HudElem m = testhud::part(3, 20, 0); m.w = 4; return m; }()}, testhud::part(4, 22, 0), 24, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        nes::Hud hud;
        hud.rows = c.rows;
        hud.parts = c.taken;
        nes::HudElem p = c.part;
        nes::hudPlaceInFreeCells(hud, p);
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
    }
}

}  // namespace
