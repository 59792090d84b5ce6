// Property painting rules and undo steps, and the exports of the Metatiles and Properties windows:
// file names, extensions, status lines and the bytes written.
#include "nes/metatiles.h"
#include "nes/tileprops.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct PropsTest : ShellTest {
    std::vector<uint8_t>& props() { return ed->doc.state.chr.tileProps; }
    // A stroke ends when both buttons are up: the panels clear the flag then.
    void endStroke() { ed->propStrokeEdited = false; }
};

}  // namespace

TEST_F(PropsTest, PaintingSetsAndClearsTheMaskInOneStepPerStroke) {
    ed->propsWin.propPaintMask = 0x05;
    props()[0x102] = 0x02;
    const size_t steps = ed->doc.undoStack.size();
    ed->paintProps(0x102, true);
    EXPECT_EQ(props()[0x102], 0x07);
    ed->paintProps(0x102, false);  // the right button in the same stroke
    EXPECT_EQ(props()[0x102], 0x02);
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Sprite");  // no frame has set an edit context
    endStroke();

    // Ten tiles in one drag: one step. A tile that already has the flags records nothing.
    for (int t = 0; t < 10; ++t) ed->paintProps(0x20 + t, true);
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 2);
    endStroke();
    ed->paintProps(0x20, true);
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 2);
    // Tiles outside the table are ignored.
    const int rev = ed->doc.revision;
    ed->paintProps(-1, true);
    ed->paintProps((int)props().size(), true);
    EXPECT_EQ(ed->doc.revision, rev);
    ed->undo();
    EXPECT_EQ(props()[0x25], 0);
    EXPECT_EQ(props()[0x102], 0x02);
}

TEST_F(PropsTest, PropertyExportsNamesSizesAndExtensions) {
    nes::DocState& s = ed->doc.state;
    s.mapWidth = s.mapHeight = 2;
    s.screens.resize(4);
    props()[0x100] = 0x81;
    ed->curBank = 1;
    struct Case {
        int mode;
        std::string answer, file, defaultName;
        size_t bytes;
    };
    // A dotted folder does not count as an extension.
    std::filesystem::create_directories(dir / "maps.v2");
    const Case cases[] = {
        {0, "maps.v2/Tile Props", "maps.v2/Tile Props.s", "tileprops.s", 0},
        {1, "maps.v2/props", "maps.v2/props.bin", "tileprops.bin", 256},
        {2, "maps.v2/collision", "maps.v2/collision.bin", "collision.bin", 3840},
        {3, "c16.dat", "c16.dat", "collision.bin", 960},
    };
    for (const Case& c : cases) {
        asked.clear();
        answers.push_back({path(c.answer)});
        ed->actionExportProps(c.mode);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Export Properties");
        EXPECT_EQ(asked[0].defaultName, c.defaultName);
        ASSERT_TRUE(exists(c.file)) << c.file;
        const std::string text = readText(c.file);
        if (c.mode == 0) {
            EXPECT_EQ(text, nes::tilePropsAsm(s, 1, "tile_props"));
            EXPECT_EQ(ed->statusText, "Exported Tile Props.s (" + std::to_string(text.size()) + " bytes).");
        } else {
            EXPECT_EQ(text.size(), c.bytes);
            EXPECT_EQ(ed->statusText, "Exported " + std::filesystem::path(c.file).filename().string() + " (" +
                                          std::to_string(c.bytes) + " bytes).");
        }
    }
    EXPECT_EQ((uint8_t)readText("maps.v2/props.bin")[0], 0x81);
    // A cancel writes nothing; a failed write says where.
    ed->actionExportProps(1);
    EXPECT_FALSE(ed->errorPending);
    answers.push_back({path("no/such/folder/p.bin")});
    ed->actionExportProps(1);
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, "Could not write " + path("no/such/folder/p.bin"));
}

TEST_F(PropsTest, MetatileExportNamesTheScreensLeftOut) {
    nes::DocState& s = ed->doc.state;
    s.mapWidth = 2;
    s.screens.resize(2);
    s.screens[1].tiles[100] = 7;  // a block no metatile holds
    nes::collectMetatiles(s.nametable, 2, s.metatiles);
    std::filesystem::create_directories(dir / "out.v2");
    answers.push_back({path("out.v2/Level 1")});
    ed->actionExportMetatiles();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Metatiles");
    EXPECT_EQ(asked[0].defaultName, "metatiles.s");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_STREQ(asked[0].filters[0].name, "ca65 assembly");
    EXPECT_EQ(readText("out.v2/Level 1.s"), nes::metatilesAsm(s, "level_1", nullptr));
    EXPECT_EQ(ed->statusText,
              "Exported Level 1.s. Screens 1 use blocks that aren't metatiles, so they were left out (Collect adds them).");
    s.screens[1].tiles[100] = 0;
    answers.push_back({path("all.s")});
    ed->actionExportMetatiles();
    EXPECT_EQ(ed->statusText, "Exported all.s.");
}

TEST_F(PropsTest, OverlayTintsAndDotsByCellSize) {
    ImDrawList dl(ImGui::GetDrawListSharedData());
    // Each filled rectangle: four vertices; the first is its top-left, its colour in col.
    struct Rect {
        float x, y, w;
        uint32_t col;
    };
    auto rects = [&](uint8_t flags, float size) {
        dl._ResetForNewFrame();
        dl.PushClipRectFullScreen();
        ed->drawPropsOverlay(&dl, ImVec2(100, 50), size, flags);
        std::vector<Rect> out;
        for (int i = 0; i + 3 < dl.VtxBuffer.Size; i += 4)
            out.push_back({dl.VtxBuffer[i].pos.x, dl.VtxBuffer[i].pos.y, dl.VtxBuffer[i + 1].pos.x - dl.VtxBuffer[i].pos.x,
                           dl.VtxBuffer[i].col});
        return out;
    };
    EXPECT_TRUE(rects(0x00, 32).empty());
    // $06: tinted in the Platform colour, then a Platform dot and a Ladder dot side by side.
    std::vector<Rect> r = rects(0x06, 16);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].col, (nes::kPropCols[1] & 0x00FFFFFFu) | 0x50000000u);
    EXPECT_EQ(r[0].w, 16);
    EXPECT_EQ(r[1].col, nes::kPropCols[1]);
    EXPECT_EQ(r[2].col, nes::kPropCols[2]);
    EXPECT_EQ(r[1].w, 2);
    EXPECT_EQ(r[1].x, 101);
    EXPECT_EQ(r[2].x, 104);
    EXPECT_EQ(r[2].y, 51);
    // Below 10 pixels only the tint; at 32 the dots are 4 wide; $FF gives two rows of four.
    EXPECT_EQ(rects(0x06, 9).size(), 1u);
    r = rects(0xFF, 32);
    ASSERT_EQ(r.size(), 9u);
    EXPECT_EQ(r[1].w, 4);
    EXPECT_EQ(r[4].x, 101 + 3 * 5);
    EXPECT_EQ(r[5].x, 101);
    EXPECT_EQ(r[5].y, 51 + 5);
    EXPECT_EQ(r[8].col, nes::kPropCols[7]);
}
