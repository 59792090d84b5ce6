// Reference pictures without a window: loading through the file dialog, where stored paths point,
// the cache's refusals, showing and hiding, and the placement arithmetic the mouse uses.
#include <sys/stat.h>

#include <cmath>

#include "nes/render.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct RefImageTest : ShellTest {
    nes::DocState::RefImage& ref(int view) { return ed->doc.state.refImages[view]; }
    void picture(const std::string& file, int w, int h) {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::string message;
        ASSERT_TRUE(nes::savePng(file, w, h, std::vector<unsigned int>((size_t)w * h, 0xFF336699u), message)) << message;
    }
};

TEST_F(RefImageTest, LoadingStoresPathsRelativeToTheProjectOnlyInsideItsFolder) {
    ed->doc.projectPath = path("game/level.pxp");
    picture(path("game/refs/a.png"), 4, 2);
    picture(path("elsewhere/b.png"), 4, 2);

    answers.push_back({path("game/refs/a.png")});
    ed->refLoad(0);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Reference image");
    EXPECT_EQ(asked[0].defaultFolder, path("game"));
    EXPECT_EQ(ref(0).path, "refs/a.png");
    EXPECT_EQ(ref(0).placed, 0);
    EXPECT_EQ(ed->doc.projectDirty, 1);
    EXPECT_EQ(ed->statusText, "Reference image loaded on the Nametable.");

    answers.push_back({path("elsewhere/b.png")});
    ed->refLoad(2);
    EXPECT_EQ(ref(2).path, path("elsewhere/b.png"));
    EXPECT_EQ(ed->statusText, "Reference image loaded on the Tile Editor.");
    // The next dialog starts where the view's picture is.
    answers.push_back({});
    ed->refLoad(2);
    EXPECT_EQ(asked.back().defaultFolder, path("elsewhere"));

    // A file that is no picture keeps the view's picture and says why.
    writeBytes("game/notes.png", {'h', 'i'});
    answers.push_back({path("game/notes.png")});
    ed->refLoad(0);
    EXPECT_EQ(ref(0).path, "refs/a.png");
    EXPECT_EQ(ed->errorText.rfind("Couldn't open the reference image: ", 0), 0u) << ed->errorText;

    // Undo leaves the pictures as they are.
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(0, 1, 0x16);
    ed->doc.undo();
    EXPECT_EQ(ref(0).path, "refs/a.png");
    EXPECT_EQ(ref(2).path, path("elsewhere/b.png"));
}

TEST_F(RefImageTest, StoredPathsAreFoundThroughTheProjectFolderOrRefused) {
    ed->doc.projectPath = path("moved/level.pxp");
    picture(path("moved/refs/a.png"), 6, 3);
    picture(path("moved/b.png"), 5, 5);
    struct Case {
        std::string stored, want;
    };
    const Case cases[] = {
        {"", ""},
        {path("moved/b.png"), path("moved/b.png")},               // as stored
        {"refs/a.png", path("moved/refs/a.png")},                 // relative to the project
        {"/old/place/b.png", path("moved/b.png")},                // found by its name next to the project
        {"refs/gone.png", "refs/gone.png"},                       // nowhere: unchanged
        {std::string("ref\xff\xfe.png"), ""},                     // not UTF-8
    };
    for (const Case& c : cases) {
        ref(1).path = c.stored;
        EXPECT_EQ(ed->refResolve(1), c.want) << c.stored;
    }
    // The cache loads what resolves and refuses the rest without a retry or a throw.
    ref(1).path = "refs/a.png";
    ASSERT_TRUE(ed->refReady(1));
    EXPECT_EQ(ed->refImg.refCache[1].width, 6);
    EXPECT_EQ(ed->refImg.refCache[1].height, 3);
    ref(1).path = std::string("ref\xff\xfe.png");
    EXPECT_FALSE(ed->refReady(1));
    EXPECT_EQ(ed->refImg.refCache[1].failed, 1);
    // A named pipe is never opened for reading, so the frame never waits on it.
    ASSERT_EQ(mkfifo(path("moved/pipe.png").c_str(), 0600), 0);
    ref(1).path = "pipe.png";
    EXPECT_FALSE(ed->refReady(1));
}

TEST_F(RefImageTest, GrayPicturesUseTheLumaWeights) {
    picture(path("c.png"), 2, 2);
    ref(2).path = path("c.png");
    ref(2).gray = 1;
    ASSERT_TRUE(ed->refReady(2));
    // 0x33, 0x66, 0x99 -> (77*0x33 + 150*0x66 + 29*0x99) >> 8 = 0x5E
    const uint32_t y = (77 * 0x99 + 150 * 0x66 + 29 * 0x33) >> 8;
    EXPECT_EQ(ed->refImg.refCache[2].pixels[0], 0xFF000000u | (y << 16) | (y << 8) | y);
}

TEST_F(RefImageTest, ToggleOpensTheWindowWithoutAPictureAndEndsPlaceModeWhenHiding) {
    ed->refToggle(1);
    EXPECT_TRUE(ed->showRefImage);
    EXPECT_EQ(ed->refImg.refWindowView, 1);

    ref(0).path = "x.png";
    ed->refImg.refPlaceView = 0;
    ed->refToggle(0);
    EXPECT_EQ(ref(0).visible, 0);
    EXPECT_EQ(ed->refImg.refPlaceView, -1);
    EXPECT_EQ(ed->statusText, "Reference image off (Nametable).");
    ed->refToggle(0);
    EXPECT_EQ(ed->statusText, "Reference image on (Nametable).");
    // A hidden or locked picture never takes the mouse.
    ed->refImg.refPlaceView = 0;
    ref(0).locked = 1;
    EXPECT_FALSE(ed->refInput(0, ImVec2(0, 0), 1, true, true, true, false));
}

TEST_F(RefImageTest, PlacementArithmetic) {
    nes::DocState::RefImage r;
    refimg::fit(r, 512, 480, 256, 240);
    EXPECT_FLOAT_EQ(r.scale, 0.5f);
    EXPECT_FLOAT_EQ(r.centerX, 128);
    EXPECT_FLOAT_EQ(r.centerY, 120);
    EXPECT_EQ(r.placed, 1);
    refimg::fit(r, 100000, 1, 256, 240);
    EXPECT_FLOAT_EQ(r.scale, 0.01f);

    // Shift keeps only the larger axis: (10, 3) screen pixels at zoom 2 move the centre by (5, 0).
    const RefPoint c = refimg::moved({128, 120}, {10, 3}, 2, true);
    EXPECT_FLOAT_EQ(c.x, 133);
    EXPECT_FLOAT_EQ(c.y, 120);
    const RefPoint free = refimg::moved({0, 0}, {10, 3}, 2, false);
    EXPECT_FLOAT_EQ(free.y, 1.5f);

    EXPECT_FLOAT_EQ(refimg::scaled(1, 100, 0), 0.01f);
    EXPECT_FLOAT_EQ(refimg::scaled(1, 100, 200), 2);
    EXPECT_FLOAT_EQ(refimg::scaled(1, 0, 3), 3);  // a start on the centre counts as one pixel away

    // Shift turns in 15-degree steps; past 180 it goes on at -165.
    struct Turn {
        float start, turn;
        bool snap;
        float want;
    };
    const Turn turns[] = {{0, 7.6f, true, 15}, {165, 15, true, 180}, {180, 15, true, -165},
                          {170, 90, false, -100}, {-170, -20, false, 170}, {0, 720, false, 0}};
    for (const Turn& t : turns) EXPECT_NEAR(refimg::rotated(t.start, t.turn, t.snap), t.want, 1e-3) << t.start << "+" << t.turn;

    // The corners turn about the centre; the knob stands 24 pixels beyond the top edge.
    r = nes::DocState::RefImage();
    r.centerX = 10, r.centerY = 20, r.scale = 2, r.rotation = 90;
    RefPoint q[4];
    refimg::corners(r, 4, 2, q);
    EXPECT_NEAR(q[0].x, 12, 1e-4);  // top-left (-4, -2) turned a quarter clockwise: (2, -4)
    EXPECT_NEAR(q[0].y, 16, 1e-4);
    const RefPoint k = refimg::knob(q);
    EXPECT_NEAR(k.x, 10 + 2 + 24, 1e-3);
    EXPECT_NEAR(k.y, 20, 1e-3);

    EXPECT_TRUE(refimg::validUtf8("caf\xC3\xA9"));
    EXPECT_FALSE(refimg::validUtf8("\xC3"));
    EXPECT_FALSE(refimg::validUtf8("\xC0\xAF"));  // over-long
    EXPECT_THROW(refimg::pathU8("\xff"), std::invalid_argument);
}

}  // namespace
