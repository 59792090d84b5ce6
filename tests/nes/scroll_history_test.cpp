// The scroll preview's maths (camera, split bands, the pieces of the wrapped field, the split
// list's edits) and the checkpoint ring with the undo history's texts.
#include <gtest/gtest.h>

#include <cmath>

#include "nes/history.h"
#include "nes/scroll.h"

using namespace nes;

namespace {

ScrollSplit split(int line, int mode, float x = 0, float y = 0, float speed = 0.5f) {
    ScrollSplit s;
    s.scanline = line;
    s.mode = mode;
    s.scrollX = x;
    s.scrollY = y;
    s.speed = speed;
    return s;
}

}  // namespace

TEST(ScrollCamera, AutoScrollWrapsAndTheSlidersSetIt) {
    double cx = 0, cy = 0;
    float px = 0, py = 0;
    scrollCameraFrame(cx, cy, px, py, -4, 0, 1.0 / 60);
    EXPECT_DOUBLE_EQ(cx, 32768 - 4);
    EXPECT_FLOAT_EQ(px, 508);
    // Staying in step with the scroll, the camera keeps its place among the 64 nametables.
    scrollCameraFrame(cx, cy, px, py, -4, 0, 1.0 / 60);
    EXPECT_DOUBLE_EQ(cx, 32760);
    // A slider moved the scroll: the camera jumps to it, within the first field.
    px = 100;
    py = 30;
    scrollCameraFrame(cx, cy, px, py, 0, 0, 1.0 / 60);
    EXPECT_DOUBLE_EQ(cx, 100);
    EXPECT_DOUBLE_EQ(cy, 30);
    // Past the far edge it starts again from 0; downwards likewise over 30720.
    cx = 32767;
    px = (float)std::fmod(cx, 512.0);
    cy = 30719;
    py = (float)std::fmod(cy, 480.0);
    scrollCameraFrame(cx, cy, px, py, 2, 2, 1.0 / 60);
    EXPECT_NEAR(cx, 1, 1e-9);
    EXPECT_NEAR(cy, 1, 1e-9);
    // Dragging right by 8 screen pixels at scale 2 moves the camera 4 to the left, through 0.
    cx = 2;
    cy = 0;
    scrollCameraDrag(cx, cy, px, py, 8, -4, 2);
    EXPECT_DOUBLE_EQ(cx, 32766);
    EXPECT_FLOAT_EQ(px, 510);
    EXPECT_DOUBLE_EQ(cy, 2);
    EXPECT_FLOAT_EQ(py, 2);
}

TEST(ScrollBands, SplitsCutThePicture) {
    // No splits: one band with the camera.
    std::vector<ScrollBand> b = scrollBands({}, 1, 700, 188, 20, 0);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(b[0].y0, 0);
    EXPECT_EQ(b[0].y1, 240);
    EXPECT_FLOAT_EQ(b[0].sx, 188);
    EXPECT_FLOAT_EQ(b[0].sy, 20);

    // A Fixed split at 200: lines 0-199 scroll, 200-239 keep the split's own scroll.
    b = scrollBands({split(200, 0, 30, 40)}, 1, 700, 188, 20, 0);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].y1, 200);
    EXPECT_FLOAT_EQ(b[0].sx, 188);  // wrap512(1 * 700)
    EXPECT_EQ(b[1].y0, 200);
    EXPECT_EQ(b[1].y1, 240);
    EXPECT_FLOAT_EQ(b[1].sx, 30);
    EXPECT_FLOAT_EQ(b[1].sy, 40);

    // The parallax preset: a quarter, a half, then the camera; auto-scroll starts when it was off.
    DocState s;
    float autoX = 0;
    parallaxPreset(s, autoX);
    EXPECT_FLOAT_EQ(autoX, 1);
    autoX = -2;
    parallaxPreset(s, autoX);
    EXPECT_FLOAT_EQ(autoX, -2);
    b = scrollBands(s.scrollSplits, s.topBandSpeed, 400, 400, 0, 0);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_EQ(b[0].y1, 80);
    EXPECT_FLOAT_EQ(b[0].sx, 100);
    EXPECT_EQ(b[1].y1, 160);
    EXPECT_FLOAT_EQ(b[1].sx, 200);
    EXPECT_FLOAT_EQ(b[2].sx, 400);

    // Splits at or above the band before them are skipped.
    b = scrollBands({split(100, 0, 1), split(100, 0, 2), split(50, 0, 3), split(150, 1)}, 1, 0, 9, 0, 0);
    ASSERT_EQ(b.size(), 3u);
    EXPECT_FLOAT_EQ(b[1].sx, 1);
    EXPECT_EQ(b[1].y1, 150);
    EXPECT_FLOAT_EQ(b[2].sx, 9);
}

TEST(ScrollBands, WavyBandsRippleInTwoLinePieces) {
    const std::vector<ScrollBand> b = scrollBands({split(235, 3)}, 1, 10, 10, 0, 5);
    ASSERT_EQ(b.size(), 1u + 3u);  // lines 235-236, 237-238, 239
    EXPECT_EQ(b[1].y0, 235);
    EXPECT_EQ(b[1].y1, 237);
    EXPECT_FLOAT_EQ(b[1].sx, 10 + kWave[(5 + 117) % 16]);
    EXPECT_EQ(b[3].y0, 239);
    EXPECT_EQ(b[3].y1, 240);
    EXPECT_FLOAT_EQ(b[3].sx, 10 + kWave[(5 + 119) % 16]);
    // Never more than 3 pixels either way, wrapping at the field's edge.
    for (int phase = 0; phase < 16; ++phase)
        for (const ScrollBand& w : scrollBands({split(1, 3)}, 1, 0, 0, 0, phase))
            EXPECT_TRUE(w.sx <= 3 || w.sx >= 509) << w.sx;
}

TEST(ScrollBands, PiecesWrapAroundTheField) {
    // A camera at x 400 shows columns 400-511 and then 0-143.
    std::vector<ScrollPiece> p = scrollPieces(ScrollBand{0, 240, 400, 0});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].srcX, 400);
    EXPECT_EQ(p[0].w, 112);
    EXPECT_EQ(p[1].srcX, 0);
    EXPECT_EQ(p[1].w, 144);
    EXPECT_EQ(p[1].dstX, 112);
    // A band's first row is its scroll plus its first line, wrapped: (460 + 200) mod 480.
    p = scrollPieces(ScrollBand{200, 240, 0, 460});
    ASSERT_EQ(p.size(), 1u);
    EXPECT_EQ(p[0].srcY, 180);
    EXPECT_EQ(p[0].dstY, 200);
    // Down past row 479 the band goes on from row 0.
    p = scrollPieces(ScrollBand{0, 40, 256, 460});
    ASSERT_EQ(p.size(), 2u);
    EXPECT_EQ(p[0].srcY, 460);
    EXPECT_EQ(p[0].h, 20);
    EXPECT_EQ(p[1].srcY, 0);
    EXPECT_EQ(p[1].h, 20);
    EXPECT_EQ(p[1].dstY, 20);
}

TEST(ScrollSplits, AddingStepsSixteenLinesDownAndSorts) {
    std::vector<ScrollSplit> s;
    for (int i = 0; i < 5; ++i) addScrollSplit(s);
    std::vector<int> lines;
    for (const ScrollSplit& x : s) lines.push_back(x.scanline);
    EXPECT_EQ(lines, (std::vector<int>{200, 216, 232, 239, 239}));
    EXPECT_EQ(s[0].mode, 0);
    EXPECT_FLOAT_EQ(s[0].speed, 0.5f);
    // The fifth split (the fourth's line again) changes nothing in the picture.
    EXPECT_EQ(scrollBands(s, 1, 0, 0, 0, 0).size(), scrollBands({s.begin(), s.end() - 1}, 1, 0, 0, 0, 0).size());
    // A line edited above an earlier split stays put until the next add sorts the list (the new
    // split goes 16 lines below the last one in list order).
    s[4].scanline = 10;
    EXPECT_EQ(s[4].scanline, 10);
    addScrollSplit(s);
    EXPECT_EQ(s[0].scanline, 10);
    EXPECT_EQ(s[1].scanline, 26);
    EXPECT_EQ(s.back().scanline, 239);
}

TEST(ScrollSlots, MirroringPicksTheQuadrants) {
    EXPECT_EQ(scrollSlotCount(0), 2);
    EXPECT_EQ(scrollSlotCount(2), 4);
    EXPECT_EQ(scrollSlotCount(3), 1);
    const int horizontal[4] = {0, 0, 1, 1}, vertical[4] = {0, 1, 0, 1};
    for (int q = 0; q < 4; ++q) {
        EXPECT_EQ(scrollQuadrantSlot(0, q), horizontal[q]);
        EXPECT_EQ(scrollQuadrantSlot(1, q), vertical[q]);
        EXPECT_EQ(scrollQuadrantSlot(2, q), q);
        EXPECT_EQ(scrollQuadrantSlot(3, q), 0);
    }
    EXPECT_STREQ(scrollSlotLabel(0, 1), "$2800");
    EXPECT_STREQ(scrollSlotLabel(1, 1), "$2400");
    EXPECT_STREQ(scrollSlotLabel(2, 3), "$2C00");
}

TEST(Checkpoints, RingKeepsTheEightNewest) {
    std::vector<Checkpoint> list;
    for (int i = 0; i < 9; ++i) {
        Checkpoint c;
        c.name = "c" + std::to_string(i);
        c.state.bgBank = i;
        addCheckpoint(list, c);
    }
    ASSERT_EQ(list.size(), 8u);
    EXPECT_EQ(list.front().name, "c8");
    EXPECT_EQ(list.back().name, "c1");
    EXPECT_EQ(list.back().state.bgBank, 1);
    std::tm t{};
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    EXPECT_EQ(checkpointName(t), "Checkpoint 09:05:07");
}

TEST(History, CountsLineAndRows) {
    EXPECT_EQ(historyCountsLine(3, 2), "3 steps back, 2 forward");
    EXPECT_EQ(historyCountsLine(1, 0), "1 step back, 0 forward");
    EXPECT_EQ(historyCountsLine(0, 0), "0 steps back, 0 forward");
    EXPECT_EQ(historyRowText(4, "Pencil · Tiles"), "4.  Pencil · Tiles");
    // Cut to 95 bytes, never inside a character: "·" is two bytes.
    std::string label(89, 'a');
    label += "·b";
    const std::string row = historyRowText(1, label);  // "1.  " + 89 + 2 + 1 = 96 bytes
    EXPECT_EQ(row, "1.  " + std::string(89, 'a') + "·");
    EXPECT_EQ(historyRowText(1, std::string(90, 'a') + "·").size(), 94u);

    Document doc;
    for (const char* l : {"A", "B", "C"}) {
        doc.editContext = l;
        doc.beginEdit(EditSprite);
    }
    doc.undo();
    doc.undo();
    EXPECT_EQ(historyCountsLine((int)doc.undoStack.size(), (int)doc.redoStack.size()), "1 step back, 2 forward");
    EXPECT_EQ(redoRowLabels(doc), (std::vector<std::string>{"B · Sprite", "C · Sprite"}));
}
