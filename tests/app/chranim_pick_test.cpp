// Picking for CHR animations in the Tileset and on the Nametable, driven through the methods the
// two views call, one GUI frame per mouse event.
#include <gtest/gtest.h>

#include "nes/chranim.h"
#include "nes/screens.h"
#include "tests/app/shell_test_fixture.h"

namespace {

// Fixture for the picking tests. chrAnimPick selects what a click sets, and 0 means no picking.
// Each test builds one animation with anim(), sets the mode, then sends mouse input inside
// ui.frame and reads the document back.
struct ChrAnimPick : ShellTest {
    // Replaces the document's whole animation list and returns a reference into it, so a reference
    // from an earlier call must not be used after the next one.
    nes::ChrAnim& anim(int kind, std::vector<int> targets, int frames) {
        nes::ChrAnim a;
        a.kind = kind;
        a.regionSize = 64;
        a.targets = std::move(targets);
        a.durations.assign((size_t)frames, 8);
        // Kind 0 stores one page per frame. The other kinds store one row per frame with one slot
        // per target, -1 meaning unset: three targets and two frames give two rows of three.
        if (kind == 0) a.pages.assign((size_t)frames, 0);
        else a.sources.assign((size_t)frames, std::vector<int>(a.targets.size(), -1));
        ed->doc.state.chrAnims = {a};
        ed->showChrAnimation = true;
        return ed->doc.state.chrAnims[0];
    }
    // One frame holding a fresh click. A left click sets both the pressed and the held flag; a
    // right click clears both and sets the last flag instead.
    void tileClick(int tile, bool right = false) {
        ui.frame([&] { ed->chrAnimTilesetInput(tile, !right, !right, right); });
    }
    // Counts undo labels, so a test can tell how many undo steps its input made.
    size_t steps() const { return ed->doc.undoLabels.size(); }
};

}  // namespace

TEST_F(ChrAnimPick, FrameBlocksInTheTileset) {
    nes::ChrAnim& a = anim(0, {}, 3);
    ed->chrAnimPick = 2;
    tileClick(0x1C5);
    // A block is 64 tiles here, so tile 0x1C5 (453) lies in block 453 / 64 = 7.
    EXPECT_EQ(a.pages[0], 7);
    EXPECT_EQ(ed->statusText, "Frame 1 set; now click frame 2's block.");
    tileClick(0x040);
    tileClick(0x0C0);
    EXPECT_EQ(a.pages, (std::vector<int>{7, 1, 3}));
    EXPECT_EQ(ed->statusText, "Picked the last frame's block.");
    EXPECT_EQ(ed->chrAnimPick, 0);
    EXPECT_EQ(steps(), 3u);
}

TEST_F(ChrAnimPick, RegionDragIsOneStep) {
    nes::ChrAnim& a = anim(0, {}, 1);
    a.regionSize = 128;
    ed->chrAnimPick = 1;
    ui.frame([&] { ed->chrAnimTilesetInput(0xB7, true, true, false); });
    // The start snaps down to a multiple of regionSize: 0xB7 (183) becomes 128.
    EXPECT_EQ(a.regionStart, 0x80);
    // Held but not newly pressed, so this frame continues the drag and shares its undo step.
    ui.frame([&] { ed->chrAnimTilesetInput(0x10, false, true, false); });
    EXPECT_EQ(a.regionStart, 0);
    EXPECT_EQ(steps(), 1u);
}

TEST_F(ChrAnimPick, AnimatedTilesToggleWithANote) {
    nes::ChrAnim& a = anim(1, {}, 2);
    ed->chrAnimPick = 3;
    tileClick(2 * 256 + 0x25);
    // Only the tile's number within its 256-tile bank is kept: 0x225 becomes 0x25. The click was
    // in bank 2, hence the note.
    EXPECT_EQ(a.targets, std::vector<int>{0x25});
    // Adding a target must also add a slot to every frame's row, or rows and targets would stop
    // matching.
    EXPECT_EQ(a.sources[1], std::vector<int>{-1});
    EXPECT_EQ(ed->statusText, "Note: tiles are numbered in the background bank (bank 0).");
    tileClick(0x25);
    EXPECT_TRUE(a.targets.empty());
    EXPECT_EQ(steps(), 2u);
    EXPECT_EQ(ed->doc.undoLabels.back().rfind("Remove animated tile", 0), 0u) << ed->doc.undoLabels.back();
}

TEST_F(ChrAnimPick, SlotsFillInOrder) {
    nes::ChrAnim& a = anim(1, {1, 2, 3}, 2);
    ed->chrAnimPick = 4;
    for (int k = 0; k < 6; ++k) tileClick(0x100 + k);
    // Slots fill across a frame before the next frame starts: the fourth click (k = 3) lands in
    // frame 1, slot 0.
    EXPECT_EQ(a.sources, (std::vector<std::vector<int>>{{0x100, 0x101, 0x102}, {0x103, 0x104, 0x105}}));
    EXPECT_EQ(ed->statusText, "Filled the last frame.");
    EXPECT_EQ(ed->chrAnimPick, 0);

    nes::ChrAnim& c = anim(2, {5}, 1);
    c.sources[0][0] = 0x0301;
    ed->chrAnimPick = 6;
    ed->chrAnimUi.chrAnimPickFrame = ed->chrAnimUi.chrAnimPickSlot = 0;
    tileClick(0x42);
    // For kind 2 the click replaces just the low byte; the high byte 0x03 survives.
    EXPECT_EQ(c.sources[0][0], 0x0342);
    ed->chrAnimPick = 6;
    ed->chrAnimUi.chrAnimPickFrame = 0;
    tileClick(0x42, true);
    // A right click clears the whole value, high byte included.
    EXPECT_EQ(c.sources[0][0], -1);
}

TEST_F(ChrAnimPick, CellDragsAndOtherScreens) {
    nes::ChrAnim& a = anim(2, {}, 1);
    ed->chrAnimPick = 5;
    const size_t before = steps();
    bool took = false;
    for (int x = 0; x < 3; ++x) ui.frame([&] { took = ed->chrAnimNtInput(x, 1, true, true, true); });
    EXPECT_TRUE(took);
    // The last flag is the held button. This release frame closes the undo step and must not add
    // the cell under it, 35.
    ui.frame([&] { ed->chrAnimNtInput(3, 1, true, true, false); });
    // Cells are numbered y * 32 + x, so x 0 to 2 in row 1 give 32 to 34.
    EXPECT_EQ(a.targets, (std::vector<int>{32, 33, 34}));
    EXPECT_EQ(steps(), before + 1);
    EXPECT_EQ(ed->doc.undoLabels.back().rfind("Pick animated cells", 0), 0u);
    // A press on an animated cell removes every cell the drag passes, and adds none.
    for (int x : {1, 2, 3}) ui.frame([&] { ed->chrAnimNtInput(x, 1, true, true, true); });
    ui.frame([&] { ed->chrAnimNtInput(3, 1, true, true, false); });
    // The drag passed cells 33, 34 and 35; the first two are removed and 35 was never in the list.
    EXPECT_EQ(a.targets, std::vector<int>{32});
    EXPECT_EQ(steps(), before + 2);
    // Cells on another screen: only the tooltip.
    a.screen = 3;
    // Makes index 3 a screen that exists.
    ed->doc.state.screens.resize(4);
    ui.frame([&] { ed->chrAnimNtInput(5, 5, true, true, true); });
    EXPECT_EQ(a.targets, std::vector<int>{32});
    // Other modes leave the Nametable alone; a closed window ends picking.
    ed->chrAnimPick = 3;
    ui.frame([&] { EXPECT_FALSE(ed->chrAnimNtInput(1, 1, true, true, true)); });
    ed->chrAnimPick = 5;
    ed->showChrAnimation = false;
    ui.frame([&] { EXPECT_FALSE(ed->chrAnimNtInput(1, 1, true, true, true)); });
    // The call itself cleared the mode once it found the window closed.
    EXPECT_EQ(ed->chrAnimPick, 0);
}

TEST_F(ChrAnimPick, EscapeEndsPicking) {
    anim(1, {1}, 1);
    ed->chrAnimPick = 4;
    ed->cancelStep(ed->grid);
    EXPECT_EQ(ed->chrAnimPick, 0);
    EXPECT_EQ(ed->statusText, "Stopped picking for the CHR animation.");
}

TEST_F(ChrAnimPick, ExportsThroughTheSaveDialog) {
    nes::ChrAnim& a = anim(0, {}, 2);
    a.name = "Water";
    a.pages = {3, 7};
    // Queues the reply for the next file dialog. It has no extension, and the export appends .s.
    answers.push_back({path("anims")});
    ed->actionExportChrAnims(false);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(ed->statusText, "Exported " + path("anims.s") + ".");
    EXPECT_NE(readText("anims.s").find("Water_count = 2"), std::string::npos);
    answers.push_back({path("anims.h")});
    ed->actionExportChrAnims(true);
    EXPECT_NE(readText("anims.h").find("#define Water_COUNT 2"), std::string::npos);
    // A page the byte list cannot hold: the message, and no file.
    a.pages = {300, 1};
    answers.push_back({path("big.s")});
    ed->actionExportChrAnims(false);
    // The message counts frames from 1, so index 0 is "frame 1".
    EXPECT_EQ(ed->errorText, "Could not export: \"Water\" frame 1 shows 1 KB page 300; the list holds pages 0-255.");
    EXPECT_FALSE(exists("big.s"));
    answers.push_back({path("no/such/folder/x.s")});
    a.pages = {1, 1};
    // The pages are valid again, so the missing folder is what makes this export fail.
    ed->actionExportChrAnims(false);
    EXPECT_EQ(ed->errorText, "Could not write " + path("no/such/folder/x.s") + ".");
}
