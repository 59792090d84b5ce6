/*
 * Checks painting pixels straight onto a nametable, from the mouse press to the tiles written. A
 * stroke collects in the pixels of an NtPaintState, one byte per screen pixel: 0 for untouched,
 * otherwise the colour plus one. ntStrokeBegin starts a stroke, ntStrokeDrag extends it, and
 * ntPixelCommit turns it, with the points of a live shape, into map entries, new tiles where no
 * picture matches, and one undo step. ntPixelShape works out the live shapes separately, and its
 * tests feed it stub services so that snapping and centre drags can be read from the corners it
 * asks for.
 */
#include "nes/ntpaint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "nes/document.h"
#include "nes/ntshape.h"
#include "nes/palette.h"

namespace {

using nes::raster::Pt;

// Writes the layer's pixels directly, so the tile must be recomposited afterwards or its composite
// would still hold the old picture.
void fillTile(nes::DocState& s, int t, uint8_t c) {
    for (uint8_t& p : s.chr.layers[0].tiles[t].pixels) p = c;
    s.chr.recomposite(t);
}

// Tile 1 solid colour 1 (the whole screen), tile 2 solid colour 2 (row 0), art in 12-255, so
// the free slots are 0 and 3-11: ten.
nes::Document paintDoc() {
    nes::Document doc;
    nes::DocState& s = doc.state;
    fillTile(s, 1, 1);
    fillTile(s, 2, 2);
    for (int t = 12; t < 256; ++t) {
        // One non-zero pixel is enough to make a slot count as art. The colour runs through 1 to
        // 3, so tile 12 gets 1, tile 13 gets 2 and tile 14 gets 3.
        s.chr.layers[0].tiles[t].pixels[63] = (uint8_t)(1 + t % 3);
        s.chr.recomposite(t);
    }
    for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = i < 32 ? 2 : 1;
    return doc;
}

// The footprint is a single pixel, so a stroke touches exactly the pixels on its path and the
// tests can count them.
nes::NtBrush pencil(uint8_t colour) {
    nes::NtBrush b;
    b.tool = nes::NtPencil;
    b.colour = colour;
    b.footprint = {{0, 0}};
    return b;
}

// Paints whole cells into a stroke with the Pencil, one press and a drag per cell row.
void paintCells(nes::NtPaintState& st, const nes::DocState& s, const std::vector<std::array<int, 3>>& cells) {
    std::mt19937 rng(1);
    for (const auto& c : cells) {
        const nes::NtBrush b = pencil((uint8_t)c[2]);
        // Only the first cell presses; later cells join the same stroke with their own colour, so
        // a single commit covers them all.
        if (!st.active) nes::ntStrokeBegin(st, s, b, c[0] * 8, c[1] * 8, 0, rng);
        for (int y = 0; y < 8; ++y) {
            // The last position is set by hand to the left edge of the pixel row. The drag then
            // draws just the 8 pixels of that row; otherwise it would also draw a line from
            // wherever the previous row or cell ended.
            st.lastX = c[0] * 8;
            st.lastY = c[1] * 8 + y;
            nes::ntStrokeDrag(st, s, b, c[0] * 8 + 7, c[1] * 8 + y, 0, false, rng);
        }
    }
}

// ---- Commit

TEST(NtPixelCommit, ReportsAndRecordsOneStepNamedAfterTheTool) {
    nes::Document doc = paintDoc();
    nes::NtPaintState st;
    // Four cells back to existing pictures (reused) and one to a new one.
    paintCells(st, doc.state, {{{5, 5, 2}}, {{6, 5, 2}}, {{7, 5, 1}}, {{3, 0, 1}}, {{9, 9, 3}}});
    EXPECT_TRUE(st.active);
    const std::string status = nes::ntPixelCommit(doc, st, {}, {}, "Pencil", nullptr);
    // Cells (5,5) and (6,5) become solid 2, which is tile 2; (7,5) and (3,0) become solid 1, which
    // is tile 1. Only the solid 3 of cell (9,9) has no tile yet, so it takes one of the ten free
    // slots and leaves nine.
    EXPECT_EQ(status, "5 tiles painted: 1 new, 4 reused, 9 free tiles left.");
    ASSERT_EQ(doc.undoStack.size(), 1u);
    EXPECT_EQ(doc.undoLabels.back(), "Pencil \xC2\xB7 Nametable");
    EXPECT_EQ(doc.chrDirty, 1) << "a new tile went into the CHR";
    EXPECT_EQ(doc.namDirty, 1);
    EXPECT_EQ(doc.state.nametable.tiles[5 * 32 + 5], 2);
    EXPECT_EQ(doc.state.nametable.tiles[3], 1);
    EXPECT_EQ(doc.state.nametable.tiles[9 * 32 + 9], 0) << "the first free slot";
    EXPECT_EQ(doc.state.chr.composite[0].pixels[27], 3);
    // A commit uses up the stroke: both the picture and the plan are emptied, so the same pixels
    // can't be written twice.
    EXPECT_TRUE(st.pixels.empty());
    EXPECT_TRUE(st.plan.cells.empty());
}

TEST(NtPixelCommit, NotEnoughFreeTilesChangesNothing) {
    nes::Document doc = paintDoc();
    for (int t = 4; t < 12; ++t) fillTile(doc.state, t, 3);  // free slots left: 0 and 3
    const nes::DocState before = doc.state;
    nes::NtPaintState st;
    std::mt19937 rng(1);
    nes::ntStrokeBegin(st, doc.state, pencil(3), 0, 40, 0, rng);  // three contents of one pixel each
    // Written past the stroke functions: 4 stands for colour 3. The three cells of row 5 get their
    // dot at pixel 0, 1 and 2 of the top line, so no two contents are equal and each needs a tile
    // of its own.
    st.pixels[40 * 256 + 8 + 1] = 4;
    st.pixels[40 * 256 + 16 + 2] = 4;
    // The two pixels added by hand are not in the plan yet, so it is made again from the whole
    // picture. With two free slots for three contents it fails at the last one.
    st.plan = nes::ntPlanStroke(doc.state, st.pixels, nes::analyzeBank(doc.state, doc.state.bgBank, {}, nullptr));
    EXPECT_FALSE(st.plan.ok);
    ASSERT_EQ(st.plan.cells.size(), 3u);
    EXPECT_EQ(st.plan.cells[2].tile, -1) << "the third content's cell would be outlined as no room";
    const std::string status = nes::ntPixelCommit(doc, st, {}, {}, "Pencil", nullptr);
    EXPECT_EQ(status,
              "Not enough free tiles in bank 0: this stroke needs 3 new tiles, 2 are free. Undo some art or free "
              "tiles with Tile Cleanup.");
    // A refused commit is all or nothing: the two contents that would fit are not written either,
    // and no undo step is left behind. The stroke is still dropped.
    EXPECT_TRUE(doc.undoStack.empty());
    EXPECT_TRUE(doc.state.nametable == before.nametable);
    EXPECT_TRUE(doc.state.chr.composite == before.chr.composite);
    EXPECT_EQ(doc.chrDirty + doc.namDirty, 0);
    EXPECT_TRUE(st.pixels.empty());
}

TEST(NtPixelCommit, LiveShapeIsWrittenAndEmptyStrokesVanish) {
    nes::Document doc = paintDoc();
    nes::NtPaintState st;
    EXPECT_EQ(nes::ntPixelCommit(doc, st, {}, {}, "Line", nullptr), "") << "no stroke picture at all";
    // A shape wholly off the screen touches nothing.
    EXPECT_EQ(nes::ntPixelCommit(doc, st, {{-3, 5}, {300, 5}}, {2, 2}, "Line", nullptr), "");
    EXPECT_TRUE(doc.undoStack.empty());
    // A line of colour 2 over the cells of row 5: a picture tile 2 already has in cells 0-31.
    std::vector<Pt> line;
    std::vector<uint8_t> colours;
    // Each pixel row runs from -4 to 259, four pixels beyond either edge. Those are skipped, and
    // the remaining 256 by 8 pixels cover the 32 cells of row 5 completely.
    for (int y = 40; y < 48; ++y)
        for (int x = -4; x < 260; ++x) {
            line.push_back({x, y});
            colours.push_back(2);
        }
    EXPECT_EQ(nes::ntPixelCommit(doc, st, line, colours, "Line", nullptr),
              "32 tiles painted: 0 new, 32 reused, 10 free tiles left.");
    EXPECT_EQ(doc.undoLabels.back(), "Line \xC2\xB7 Nametable");
    // The line only pointed cells at an existing tile, so the CHR is not marked as changed.
    EXPECT_EQ(doc.chrDirty, 0);
}

// ---- Stroke tools

TEST(NtStroke, FillGradientAndSameColourPencil) {
    nes::Document doc = paintDoc();
    const nes::DocState& s = doc.state;
    std::mt19937 rng(3);
    nes::NtPaintState st;
    nes::NtBrush fill;
    fill.tool = nes::NtFill;
    fill.colour = 3;
    fill.fillContiguous = false;
    nes::ntStrokeBegin(st, s, fill, 100, 100, 0, rng);  // colour 1: everything below row 0
    int painted = 0;
    for (uint8_t v : st.pixels) painted += v == 4;
    // With fillContiguous off, the fill takes all pixels of the clicked colour. Rows 0-7 show
    // colour 2, which leaves 232 of the 240 pixel rows.
    EXPECT_EQ(painted, 256 * 232);
    EXPECT_TRUE(st.changed);

    fill.colour = 1;  // onto its own colour: nothing
    // Starting again on the same state discards the earlier fill, otherwise changed would still be
    // set here.
    nes::ntStrokeBegin(st, s, fill, 100, 100, 0, rng);
    EXPECT_FALSE(st.changed);
    EXPECT_EQ(nes::ntPixelCommit(doc, st, {}, {}, "Fill", nullptr), "");

    nes::NtBrush grad = fill;
    grad.tool = nes::NtGradient;
    grad.fillContiguous = true;
    nes::ntStrokeBegin(st, s, grad, 3, 3, 0, rng);  // row 0 is colour 2, gathered although... any colour
    // The press at (3,3) gathers the connected pixels of the colour under it: the top cell row,
    // 256 by 8. The pressed pixel comes first in the region.
    EXPECT_EQ(st.region.size(), 256u * 8);
    EXPECT_EQ(st.region[0], (Pt{3, 3}));
    EXPECT_FALSE(st.changed) << "the region is painted by the live shape";

    // A Pencil stroke in the colour already there still plans its cells and records a step.
    nes::ntStrokeBegin(st, s, pencil(1), 50, 50, 0, rng);
    EXPECT_EQ(nes::ntPixelCommit(doc, st, {}, {}, "Pencil", nullptr),
              "1 tiles painted: 0 new, 1 reused, 10 free tiles left.");
    EXPECT_EQ(doc.undoStack.size(), 1u);
}

// The cases fit deposit = 15 times the strength, at most 1000, and pickup = 1000 less 10 times the
// strength, at least 20. Strength 66 gives 990 and 340; 67 would give 1005 and is held at 1000; 98
// is the first to reach the lower limit of 20. Strength 0 counts as 1.
TEST(NtStroke, SmudgeChances) {
    struct Case {
        int strength, deposit, pickup;
    };
    for (const Case& c : {Case{100, 1000, 20}, Case{50, 750, 500}, Case{1, 15, 990}, Case{66, 990, 340},
                          Case{67, 1000, 330}, Case{97, 1000, 30}, Case{98, 1000, 20}, Case{0, 15, 990}}) {
        int d = -1, p = -1;
        nes::smudgeChances(c.strength, d, p);
        EXPECT_EQ(d, c.deposit) << c.strength;
        EXPECT_EQ(p, c.pickup) << c.strength;
    }
}

TEST(NtStroke, SprayAndSmudgeRepeatWithTheSameSeed) {
    nes::Document doc = paintDoc();
    const nes::DocState& s = doc.state;
    // Each run has its own generator and state, so two runs with one seed draw the same random
    // numbers and must give identical pictures.
    auto run = [&](int tool, unsigned seed) {
        std::mt19937 rng(seed);
        nes::NtPaintState st;
        nes::NtBrush b = pencil(3);
        b.tool = tool;
        b.spraySize = 9;
        b.smudgeStrength = 40;
        b.footprint = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        nes::ntStrokeBegin(st, s, b, 20, 4, 1.0 / 60, rng);
        // The path goes from (20,4) to (40,14) and so crosses from row 0's colour 2 into the
        // colour 1 below y = 8, which gives the smudge something to drag along.
        for (int i = 1; i <= 20; ++i) nes::ntStrokeDrag(st, s, b, 20 + i, 4 + i / 2, 1.0 / 60, false, rng);
        return st;
    };
    const nes::NtPaintState a = run(nes::NtSpray, 7), b = run(nes::NtSpray, 7), c = run(nes::NtSpray, 8);
    EXPECT_EQ(a.pixels, b.pixels);
    EXPECT_NE(a.pixels, c.pixels);
    EXPECT_TRUE(a.changed);
    EXPECT_LT(a.sprayTime, 1.0 / 120 + 1e-9) << "the remainder carries over";
    const nes::NtPaintState m1 = run(nes::NtSmudge, 5), m2 = run(nes::NtSmudge, 5);
    EXPECT_EQ(m1.pixels, m2.pixels);
    EXPECT_TRUE(m1.changed) << "the smudge drags row 0's colour 2 into colour 1";
    // The smudge holds one colour for each footprint pixel, four for this 2 by 2 brush.
    EXPECT_EQ(m1.smudgeBuf.size(), 4u);

    // Spraying with the mouse off the screen throws its dots there: nothing lands.
    std::mt19937 rng(1);
    nes::NtPaintState off;
    nes::NtBrush spray = pencil(2);
    spray.tool = nes::NtSpray;
    nes::ntStrokeBegin(off, s, spray, -100, -100, 0.5, rng);
    EXPECT_FALSE(off.changed);
}

TEST(ScreenPixel, StrokeFirstThenTheCellsOwnBank) {
    nes::DocState s;
    fillTile(s, 256 + 255, 3);  // the last tile of the last bank
    fillTile(s, 256 + 4, 2);
    // The banks in exBank count only in this mode. Cell 0 then shows tile 256 + 4 of the CHR,
    // which is solid 2.
    s.nametable.mmc5 = 1;
    s.nametable.tiles[0] = 4;
    s.nametable.exBank[0] = 1;
    s.nametable.tiles[1] = 4;
    s.nametable.exBank[1] = 200;  // past the CHR: the last tile
    std::vector<uint8_t> stroke(nes::kStrokeBytes, 0);
    stroke[2] = 2;
    // The stroke byte 2 means colour 1 and hides the tile's colour 2. The pixel beside it has
    // stroke byte 0, so the tile shows through.
    EXPECT_EQ(nes::screenPixel(s, stroke, 2, 0), 1);
    EXPECT_EQ(nes::screenPixel(s, stroke, 3, 0), 2);
    EXPECT_EQ(nes::screenPixel(s, stroke, 9, 0), 3);
    EXPECT_EQ(nes::screenPixel(s, stroke, -1, 0), 0);
    EXPECT_EQ(nes::screenPixel(s, stroke, 0, 240), 0);
    EXPECT_EQ(nes::ntPixelReadout(s, stroke, 2, 0), "Pixel 2,0  color 1  tile 0,0");
    s.nametable.exPalette[1] = 3;
    EXPECT_EQ(nes::screenPalette(s.nametable, 9, 0), 3);
    EXPECT_EQ(nes::screenPalette(s.nametable, -50, 500), 0);
}

TEST(NtStrokePreview, ShapeOverStrokeInTheCoveringPalettes) {
    nes::DocState s;
    s.palettes.set(0, 0, 0x0F);
    // Entry 0 is shared by the palettes: it was set in palette 0 only, yet colour 0 must come out
    // the same in an area of palette 2.
    s.palettes.syncUniversal();
    s.palettes.set(2, 1, 0x16);
    s.palettes.set(3, 1, 0x2A);
    s.nametable.attributes[1] = 2;  // pixels 16-31 of rows 0-15
    std::vector<uint8_t> stroke(nes::kStrokeBytes, 0);
    stroke[20] = 2;  // colour 1 at (20, 0)
    // Later points win, off-screen ones are skipped, an empty stroke counts as blank.
    const std::vector<uint8_t> pic = nes::ntComposeStroke(stroke, {{20, 0}, {21, 0}, {21, 0}, {-1, 0}}, {3, 3, 0, 2});
    EXPECT_EQ(pic[20], 4);
    // Colour 0 is stored as 1, which keeps a pixel painted with colour 0 apart from an untouched
    // one.
    EXPECT_EQ(pic[21], 1);
    EXPECT_EQ(std::count(pic.begin(), pic.end(), 0), nes::kStrokeBytes - 2);
    EXPECT_EQ(nes::ntComposeStroke({}, {{0, 239}}, {1})[239 * 256], 2);
    std::vector<uint32_t> rgba;
    nes::ntStrokeImage(s, nes::ntComposeStroke(stroke, {{21, 0}}, {0}), rgba);
    ASSERT_EQ(rgba.size(), (size_t)nes::kStrokeBytes);
    EXPECT_EQ(rgba[20], nes::masterColorU32(0x16));
    EXPECT_EQ(rgba[21], nes::masterColorU32(0x0F)) << "colour 0 shows the universal background";
    EXPECT_EQ(rgba[22] >> 24, 0u) << "untouched pixels stay transparent";
    // In MMC5 mode the cell's own palette colours it.
    s.nametable.mmc5 = 1;
    // Pixel 20 lies in cell 2. The attribute table still gives palette 2 there, so the colour 0x2A
    // proves that the cell's own palette 3 was used.
    s.nametable.exPalette[2] = 3;
    nes::ntStrokeImage(s, stroke, rgba);
    EXPECT_EQ(rgba[20], nes::masterColorU32(0x2A));
}

// ---- Snapping and live shapes

TEST(NtSnap, NearestGridPointAndCellCover) {
    EXPECT_EQ(nes::ntSnapPoint(3, 3, 8), (Pt{0, 0}));
    EXPECT_EQ(nes::ntSnapPoint(13, 6, 8), (Pt{16, 8}));
    EXPECT_EQ(nes::ntSnapPoint(4, 12, 8), (Pt{8, 16})) << "halves away from zero";
    // 250 rounds to 256 and 236 to 240, both just off the screen, so the point is held at the last
    // pixel, (255, 239).
    EXPECT_EQ(nes::ntSnapPoint(250, 236, 16), (Pt{255, 239}));
    EXPECT_EQ(nes::ntSnapPoint(-20, 5, 16), (Pt{0, 0}));
    EXPECT_EQ(nes::ntSnapPoint(7, 9, 0), (Pt{7, 9}));

    // Each axis is handled by itself. In x the first corner lies in the cell 16-31 and the second
    // in 0-15, so they go to the outer ends 31 and 0. In y both lie in 16-31, so the first takes
    // 16 and the second 31.
    Pt a{20, 20}, b{5, 25};
    nes::ntCoverSnap(a, b, 16);
    EXPECT_EQ(a, (Pt{31, 16}));
    EXPECT_EQ(b, (Pt{0, 31}));
    a = {9, 12};
    b = {20, 30};
    nes::ntCoverSnap(a, b, 8);
    EXPECT_EQ(a, (Pt{8, 8}));
    EXPECT_EQ(b, (Pt{23, 31}));
    // Points off the screen are brought onto it first. In x, 255 and 250 then share the cell
    // 240-255, and the cells rather than the raw positions decide the order, although 300 was
    // further right.
    a = {300, -5};
    b = {250, 239};
    nes::ntCoverSnap(a, b, 16);
    EXPECT_EQ(a, (Pt{240, 0})) << "equal corners: the second goes to the end of its cell";
    EXPECT_EQ(b, (Pt{255, 239}));
}

// The stub buildShape draws a straight line whatever the tool, so tests built on it check corners
// and point counts, not the figure. Its lambda keeps a pointer to this rig, so a rig must not be
// copied or moved: the copy would record into the old one.
struct ShapeRig {
    nes::NtShapeServices sv;
    std::vector<std::array<int, 4>> corners;  // what buildShape was asked for
    ShapeRig() {
        sv.buildShape = [this](int x0, int y0, int x1, int y1, std::vector<Pt>& out) {
            corners.push_back({x0, y0, x1, y1});
            out.clear();
            nes::raster::line(x0, y0, x1, y1, [&](int x, int y) { out.push_back({x, y}); });
        };
        // The result tells the inputs apart: 3 for a reversed ramp, the palette number in the
        // first half, and 2 from the middle on.
        sv.gradientColor = [](int sub, int, int, float t, bool swap) { return swap ? 3 : (t < 0.5f ? sub : 2); };
        sv.footprint = {{0, 0}};
    }
};

// Fills in the start point without ntStrokeBegin, so there is no stroke picture and the shape
// depends only on start, pointer and options.
nes::NtPaintState stroke(int x, int y) {
    nes::NtPaintState st;
    st.active = true;
    st.startX = x;
    st.startY = y;
    return st;
}

TEST(NtPixelShape, SnapsAndCentreDrags) {
    nes::Nametable nt;
    std::vector<Pt> pts;
    std::vector<uint8_t> cols;
    struct Case {
        const char* what;
        int tool, sx, sy, px, py, snap;
        bool centre, shift;
        std::array<int, 4> corners;
    };
    // The centre drag mirrors the pointer through the start: from (100,100), the pointer (110,105)
    // gives the opposite corner (90,95). With Shift the larger distance, 10, counts on both axes.
    // With a snap of 8 the mirrored box is then widened to whole cells, 88 to 111.
    const Case cases[] = {
        {"line snaps both ends", nes::NtLine, 3, 3, 13, 6, 8, false, false, {0, 0, 16, 8}},
        {"line ignores the centre drag", nes::NtLine, 100, 100, 110, 105, 0, true, false, {100, 100, 110, 105}},
        {"rectangle covers the grid cells", nes::NtRect, 20, 20, 5, 25, 16, false, false, {31, 16, 0, 31}},
        {"Alt draws from the centre", nes::NtRect, 100, 100, 110, 105, 0, true, false, {90, 95, 110, 105}},
        {"Alt and Shift: a square", nes::NtEllipse, 100, 100, 110, 105, 0, true, true, {90, 90, 110, 110}},
        {"Alt keeps the snap", nes::NtRectFilled, 100, 100, 110, 105, 8, true, false, {88, 88, 111, 111}},
    };
    for (const Case& c : cases) {
        ShapeRig rig;
        rig.sv.shift = c.shift;
        nes::ntPixelShape(stroke(c.sx, c.sy), c.tool, nt, c.px, c.py, 1, c.snap, c.centre, rig.sv, pts, cols);
        ASSERT_EQ(rig.corners.size(), 1u) << c.what;
        EXPECT_EQ(rig.corners[0], c.corners) << c.what;
        EXPECT_EQ(pts.size(), cols.size()) << c.what;
    }
    // A brush widens outlines; filled figures are not widened.
    ShapeRig rig;
    rig.sv.footprint = {{0, 0}, {1, 0}};
    nes::ntPixelShape(stroke(0, 0), nes::NtLine, nt, 3, 0, 2, 0, false, rig.sv, pts, cols);
    // Four line points times two footprint pixels. Pixels covered twice are not merged, as the
    // eight entries show.
    EXPECT_EQ(pts.size(), 8u);
    EXPECT_EQ(cols[0], 2);
    nes::ntPixelShape(stroke(0, 0), nes::NtRectFilled, nt, 3, 0, 2, 0, false, rig.sv, pts, cols);
    EXPECT_EQ(pts.size(), 4u);
    nes::NtPaintState idle;
    nes::ntPixelShape(idle, nes::NtLine, nt, 3, 0, 2, 0, false, rig.sv, pts, cols);
    EXPECT_TRUE(pts.empty()) << "no stroke, no shape";
}

TEST(NtPixelShape, GradientsTakeTheScreensPalettes) {
    nes::Nametable nt;
    nt.attributes[0] = 1;
    ShapeRig rig;
    std::vector<Pt> pts;
    std::vector<uint8_t> cols;
    nes::NtPaintState st = stroke(0, 0);
    st.region = {{0, 0}, {5, 0}, {10, 0}, {20, 0}};
    nes::ntPixelShape(st, nes::NtGradient, nt, 10, 0, 1, 0, false, rig.sv, pts, cols);
    // Dragging from x = 0 to 10 puts the region's points at t = 0, 0.5, 1 and 2. Only the first is
    // below 0.5 and shows its palette number.
    EXPECT_EQ(cols, (std::vector<uint8_t>{1, 2, 2, 2})) << "t 0 in area (0,0)'s palette 1, then past the middle";
    EXPECT_EQ(pts[3], (Pt{20, 0})) << "t is not limited";
    st.button = 1;
    nes::ntPixelShape(st, nes::NtGradient, nt, 10, 0, 1, 0, false, rig.sv, pts, cols);
    EXPECT_EQ(cols[0], 3) << "a right-button stroke runs the ramp the other way";
    nes::ntPixelShape(st, nes::NtGradient, nt, 0, 0, 1, 0, false, rig.sv, pts, cols);
    EXPECT_TRUE(pts.empty()) << "released without moving";
    // The pointer (3,2) snaps to (0,0), where the stroke started, so the drag has no length and no
    // direction to run a ramp along.
    nes::ntPixelShape(st, nes::NtGradient, nt, 3, 2, 1, 8, false, rig.sv, pts, cols);
    EXPECT_TRUE(pts.empty()) << "onto the same grid point";
}

TEST(NtPixelShape, ContourFillsByTheEvenOddRule) {
    nes::Nametable nt;
    ShapeRig rig;
    std::vector<Pt> pts;
    std::vector<uint8_t> cols;
    nes::NtPaintState st = stroke(0, 0);
    st.contour = {{10, 10}, {20, 10}};
    nes::ntPixelShape(st, nes::NtContour, nt, 0, 0, 3, 0, false, rig.sv, pts, cols);
    EXPECT_EQ(pts.size(), 11u) << "two points: only the line";
    // A bow tie made twice: the path crosses itself, so the square covered twice stays empty.
    st.contour = {{0, 0}, {40, 0}, {40, 40}, {0, 40}, {0, 0}, {40, 0}, {40, 40}, {0, 40}};
    // A line from (20,20) to the outside crosses the twice-drawn edge two times, an even number,
    // so the point counts as outside. The single square below is crossed once and is filled. Its
    // contour is closed from the last point back to the first.
    nes::ntPixelShape(st, nes::NtContour, nt, 0, 0, 3, 0, false, rig.sv, pts, cols);
    bool centre = false;
    for (const Pt& p : pts) centre |= p == Pt{20, 20};
    EXPECT_FALSE(centre);
    st.contour = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    nes::ntPixelShape(st, nes::NtContour, nt, 0, 0, 3, 0, false, rig.sv, pts, cols);
    centre = false;
    for (const Pt& p : pts) centre |= p == Pt{20, 20};
    EXPECT_TRUE(centre);
}

TEST(NtPixelShape, CurvesBendWithinTwoScreens) {
    nes::Nametable nt;
    ShapeRig rig;
    std::vector<Pt> pts, want;
    std::vector<uint8_t> cols;
    nes::NtPaintState st;
    // In this stage both ends are fixed and the pointer only bends the curve, so the shape appears
    // although the stroke is not active.
    st.curveStage = 1;
    st.curveX0 = 0;
    st.curveY0 = 0;
    st.curveX1 = 100;
    st.curveY1 = 0;
    nes::ntPixelShape(st, nes::NtCurve, nt, 5000, -9000, 1, 0, false, rig.sv, pts, cols);
    // The bending point is limited before the curve is drawn: x = 5000 becomes 768, two screen
    // widths past the right edge at 256, and y = -9000 becomes -480, two screen heights above the
    // top.
    nes::raster::quadBezier({0, 0}, {768, -480}, {100, 0}, [&](int x, int y) { want.push_back({x, y}); });
    EXPECT_EQ(pts, want);
    // While the stroke is dragged: a straight, snapped line.
    st = stroke(3, 3);
    nes::ntPixelShape(st, nes::NtCurve, nt, 13, 3, 1, 8, false, rig.sv, pts, cols);
    EXPECT_EQ(pts.front(), (Pt{0, 0}));
    EXPECT_EQ(pts.back(), (Pt{16, 0}));
}

}  // namespace
