// Shortcut dispatch without a window: keys go through the GUI library's input queue and one frame
// runs the dispatch.
#include "tests/app/shell_test_fixture.h"
#include "ui/shortcuts.h"

namespace {

struct KeysTest : ShellTest {
    // One press of a key (with modifiers held), dispatched inside a frame.
    void press(ImGuiKey k, ImGuiKey mod = ImGuiKey_None) {
        ImGuiIO& io = ImGui::GetIO();
        if (mod != ImGuiKey_None) io.AddKeyEvent(mod, true);
        io.AddKeyEvent(k, true);
        ui.frame([&] { ed->handleShortcuts(); });
        io.AddKeyEvent(k, false);
        if (mod != ImGuiKey_None) io.AddKeyEvent(mod, false);
        ui.frame();
    }
};

TEST_F(KeysTest, TileStepsWrapInsideTheBankAndAcrossBanks) {
    ed->curTile = 256 + 0x2F;
    press(ImGuiKey_RightArrow);
    EXPECT_EQ(ed->curTile, 256 + 0x20);  // $2F of bank 1 to $20 of bank 1
    EXPECT_EQ(ed->curBank, 1);
    ed->curTile = 0;
    press(ImGuiKey_UpArrow);
    EXPECT_EQ(ed->curTile, 0xF0);
    ed->curTile = ed->doc.state.chr.banks * 256 - 1;
    press(ImGuiKey_RightBracket);
    EXPECT_EQ(ed->curTile, 0);
    press(ImGuiKey_LeftBracket);
    EXPECT_EQ(ed->curTile, ed->doc.state.chr.banks * 256 - 1);
    EXPECT_EQ(ed->curBank, ed->doc.state.chr.banks - 1);
    // A Tile Editor on a nametable area moves the area, clamped to the screen.
    ed->editFromNametable = 1;
    ed->ntAreaX = 30;
    press(ImGuiKey_RightArrow);
    EXPECT_EQ(ed->ntAreaX, 30);
}

TEST_F(KeysTest, ViewAndColourKeys) {
    ed->editTilesW = 2;
    ed->editTilesH = 3;
    press(ImGuiKey_S);
    EXPECT_EQ(ed->editTilesW, 1);
    for (int want : {2, 3, 4, 1}) {
        press(ImGuiKey_S);
        EXPECT_EQ(ed->editTilesW, want);
        EXPECT_EQ(ed->editTilesH, want);
    }
    ed->primaryColor = 1;
    ed->secondaryColor = 0;
    press(ImGuiKey_X);
    EXPECT_EQ(ed->primaryColor, 0);
    EXPECT_EQ(ed->secondaryColor, 1);
    EXPECT_TRUE(ed->canvas.gradRampFlip);
    press(ImGuiKey_3);
    EXPECT_EQ(ed->primaryColor, 2);
    ed->subPalette = 0;
    press(ImGuiKey_Q);
    EXPECT_EQ(ed->subPalette, 7);
    press(ImGuiKey_A);
    EXPECT_EQ(ed->ntPaintMode, 1);
    const bool grid = ed->showTileGrid;
    press(ImGuiKey_G);
    EXPECT_NE(ed->showTileGrid, grid);
}

TEST_F(KeysTest, NothingFiresWhileAPopupIsOpen) {
    ed->primaryColor = 1;
    ImGuiIO& io = ImGui::GetIO();
    io.AddKeyEvent(ImGuiKey_X, true);
    ui.frame([&] {
        ImGui::OpenPopup("Unsaved changes##pixaroo");
        ImGui::BeginPopupModal("Unsaved changes##pixaroo");
        ImGui::EndPopup();
        ed->handleShortcuts();
    });
    io.AddKeyEvent(ImGuiKey_X, false);
    ui.frame();
    EXPECT_EQ(ed->primaryColor, 1);
}

TEST_F(KeysTest, SaveShortcutQueuesTheDirtyTargets) {
    ed->doc.beginEdit(nes::EditPalette);
    press(ImGuiKey_S, ImGuiMod_Ctrl);
    ASSERT_EQ(ed->saveQueue.size(), 1u);
    EXPECT_EQ(ed->saveQueue[0], SavePalette);
    EXPECT_EQ(ed->editTilesW, 1);  // plain S (Tile Editor size) did not fire with Ctrl held
}

TEST_F(KeysTest, EscapePeelsOneStepPerPress) {
    ed->showTerrains = true;
    ed->terrainSlot = 2;
    ed->chrAnimPick = 1;
    ed->metatileStamp = true;
    ed->propPaint = true;
    press(ImGuiKey_Escape);
    EXPECT_EQ(ed->terrainSlot, -1);
    EXPECT_EQ(ed->chrAnimPick, 1);
    EXPECT_EQ(ed->statusText, "Terrain slot deselected: Tileset clicks don't fill slots now.");
    press(ImGuiKey_Escape);
    EXPECT_EQ(ed->chrAnimPick, 0);
    EXPECT_TRUE(ed->metatileStamp);
    EXPECT_EQ(ed->statusText, "Stopped picking for the CHR animation.");
    press(ImGuiKey_Escape);
    EXPECT_FALSE(ed->metatileStamp);
    EXPECT_FALSE(ed->propPaint);
    EXPECT_EQ(ed->statusText, "Back to normal painting.");
    ed->setStatus("Something else.");
    press(ImGuiKey_Escape);  // nothing left: the status stays
    EXPECT_EQ(ed->statusText, "Something else.");
}

}  // namespace
