// Shortcut dispatch without a window: keys go through the GUI library's input queue and one frame
// runs the dispatch.
#include "tests/app/shell_test_fixture.h"
#include "nes/fileio.h"
#include "ui/shortcuts.h"

namespace {

struct KeysTest : ShellTest {
    // One press of a key (with modifiers held), dispatched inside a frame.
    void press(ImGuiKey k, ImGuiKeyChord mods = 0) {
        ImGuiIO& io = ImGui::GetIO();
        const ImGuiKey kMods[] = {ImGuiMod_Ctrl, ImGuiMod_Shift, ImGuiMod_Alt};
        for (ImGuiKey m : kMods)
            if (mods & m) io.AddKeyEvent(m, true);
        io.AddKeyEvent(k, true);
        ui.frame([&] { ed->handleShortcuts(); });
        io.AddKeyEvent(k, false);
        for (ImGuiKey m : kMods)
            if (mods & m) io.AddKeyEvent(m, false);
        ui.frame();
    }
    // A 2 x 2 clipboard of one colour pasted as a floating selection at the grid's corner.
    void floatPaste(uint8_t colour) {
        ed->canvas.clipWidth = ed->canvas.clipHeight = 2;
        ed->canvas.clipPixels.assign(4, colour);
        ed->canvas.clipMask.assign(4, 1);
        ed->opPaste(ed->currentGrid(), true);
        ASSERT_TRUE(ed->floating.active);
    }
    int px(int x, int y) { return ed->pxLayer(ed->currentGrid(), x, y); }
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
    EXPECT_EQ(ed->saveQueue[0], SaveProject);  // a new document's palettes go into its project file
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

TEST_F(KeysTest, ToolKeysSelectAndCycleTheirGroups) {
    struct Case {
        ImGuiKey key;
        Tool from;
        Tool want;
    };
    const Case cases[] = {
        {ImGuiKey_U, ToolPencil, ToolRect},         {ImGuiKey_U, ToolRect, ToolRectFilled},
        {ImGuiKey_U, ToolRectFilled, ToolGradRect}, {ImGuiKey_U, ToolGradRect, ToolRect},
        {ImGuiKey_O, ToolGradEllipse, ToolEllipse}, {ImGuiKey_L, ToolLine, ToolCurve},
        {ImGuiKey_L, ToolCurve, ToolLine},          {ImGuiKey_M, ToolSelLasso, ToolSelWand},
        {ImGuiKey_M, ToolSelWand, ToolSelRect},     {ImGuiKey_M, ToolFill, ToolSelRect},
        {ImGuiKey_B, ToolSpray, ToolPencil},        {ImGuiKey_J, ToolPencil, ToolSpray},
        {ImGuiKey_F, ToolPencil, ToolFill},         {ImGuiKey_I, ToolPencil, ToolPicker},
        {ImGuiKey_D, ToolPencil, ToolContour},
    };
    for (const Case& c : cases) {
        ed->tool = c.from;
        press(c.key);
        EXPECT_EQ(ed->tool, c.want) << "key " << ImGui::GetKeyName(c.key) << " from " << toolName(c.from);
    }
    // Ctrl+D deselects; it is not the Contour key.
    ed->tool = ToolPencil;
    press(ImGuiKey_D, ImGuiMod_Ctrl);
    EXPECT_EQ(ed->tool, ToolPencil);
}

TEST_F(KeysTest, KeysOfBuiltActionsActAndNeedNoExcuse) {
    // Every action is built: none answers with "not available yet".
    for (const char* action : {"window.hud", "window.aiHelper", "window.refImage", "view.refImage", "game.run"})
        EXPECT_TRUE(ed->actionAvailable(action, nullptr)) << action;
    ed->setStatus("");
    press(ImGuiKey_K);  // the reference picture: with no view under the mouse, nothing to show
    EXPECT_EQ(ed->statusText, "");
    EXPECT_EQ(ed->tool, ToolPencil);
    // The Text tool is built: its key chooses it.
    press(ImGuiKey_T);
    EXPECT_EQ(ed->tool, ToolText);
}

TEST_F(KeysTest, BrushSizeKeysOnlyForToolsWithASize) {
    ed->tool = ToolPencil;
    press(ImGuiKey_Equal);
    EXPECT_EQ(ed->brushSizes[ToolPencil], 2);
    EXPECT_EQ(ed->statusText, "Brush size 2");
    press(ImGuiKey_Minus);
    press(ImGuiKey_Minus);
    EXPECT_EQ(ed->brushSizes[ToolPencil], 1);
    ed->tool = ToolFill;
    ed->setStatus("Before.");
    press(ImGuiKey_Equal);
    EXPECT_EQ(ed->brushSizes[ToolFill], 1);
    EXPECT_EQ(ed->statusText, "Before.");
}

TEST_F(KeysTest, SwapTurnsAMultiColourRampAround) {
    ed->tool = ToolGradRect;
    ed->canvas.gradRamp = 3;
    ed->canvas.gradRampFlip = false;
    press(ImGuiKey_X);
    EXPECT_TRUE(ed->canvas.gradRampFlip);
    EXPECT_EQ(ed->statusText, "3-color ramp: light to dark.");
    press(ImGuiKey_X);
    EXPECT_EQ(ed->statusText, "3-color ramp: dark to light.");
    // A two-colour ramp, or a tool without a ramp, says nothing.
    ed->canvas.gradRamp = 2;
    ed->setStatus("Before.");
    press(ImGuiKey_X);
    EXPECT_EQ(ed->statusText, "Before.");
}

TEST_F(KeysTest, EscapeCancelsTheCurveThenThePaste) {
    ed->canvas.curveStage = 1;
    press(ImGuiKey_Escape);
    EXPECT_EQ(ed->canvas.curveStage, 0);
    EXPECT_EQ(ed->statusText, "Cancelled.");

    ed->selectAll(ed->currentGrid());
    ed->canvas.clipWidth = ed->canvas.clipHeight = 2;
    ed->canvas.clipPixels.assign(4, 3);
    ed->canvas.clipMask.assign(4, 1);
    ed->opPaste(ed->currentGrid(), true);
    ASSERT_TRUE(ed->floating.active);
    ASSERT_TRUE(ed->canvas.hasSelection);
    const size_t steps = ed->doc.undoStack.size();
    press(ImGuiKey_Escape);
    EXPECT_FALSE(ed->floating.active);
    EXPECT_EQ(ed->statusText, "Cancelled the paste / move.");
    EXPECT_EQ(px(0, 0), 0);
    EXPECT_EQ(ed->doc.undoStack.size(), steps);
    EXPECT_FALSE(ed->canvas.hasSelection);  // a dropped paste leaves nothing selected
}

TEST_F(KeysTest, EscapePutsLiftedPixelsBackThenDeselects) {
    ed->doc.state.chr.layers[0].tiles[0].pixels[0] = 2;
    ed->selectAll(ed->currentGrid());
    ed->liftSelection(ed->currentGrid());
    ASSERT_TRUE(ed->floating.active);
    EXPECT_EQ(px(0, 0), 0);  // cut out while it floats
    press(ImGuiKey_Escape);
    EXPECT_FALSE(ed->floating.active);
    EXPECT_EQ(px(0, 0), 2);
    EXPECT_EQ(ed->statusText, "Cancelled the paste / move.");
    // The pixels came back selected: the next Escape deselects them.
    ASSERT_TRUE(ed->canvas.hasSelection);
    press(ImGuiKey_Escape);
    EXPECT_FALSE(ed->canvas.hasSelection);
    EXPECT_EQ(ed->statusText, "Deselected.");
    EXPECT_EQ(px(0, 0), 2);
}

TEST_F(KeysTest, EnterPlacesAndCtrlDDeselects) {
    floatPaste(3);
    press(ImGuiKey_Enter);
    EXPECT_FALSE(ed->floating.active);
    EXPECT_EQ(px(1, 1), 3);
    EXPECT_TRUE(ed->canvas.hasSelection);  // the placed footprint
    press(ImGuiKey_D, ImGuiMod_Ctrl);
    EXPECT_FALSE(ed->canvas.hasSelection);
    floatPaste(2);
    press(ImGuiKey_D, ImGuiMod_Ctrl);
    EXPECT_FALSE(ed->floating.active);
    EXPECT_FALSE(ed->canvas.hasSelection);
    EXPECT_EQ(px(0, 0), 2);
}

TEST_F(KeysTest, CopyAndPasteKeysLeaveThePalettesTheirOwn) {
    ed->doc.state.chr.layers[0].tiles[0].pixels[0] = 1;
    ed->palettesUi.palettesFocused = true;
    press(ImGuiKey_C, ImGuiMod_Ctrl);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, true);  // Copy Merged
    press(ImGuiKey_C, ImGuiMod_Ctrl);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, false);
    EXPECT_EQ(ed->canvas.clipWidth, 0);
    ed->canvas.clipWidth = ed->canvas.clipHeight = 2;
    ed->canvas.clipPixels.assign(4, 3);
    ed->canvas.clipMask.assign(4, 1);
    press(ImGuiKey_V, ImGuiMod_Ctrl);
    EXPECT_FALSE(ed->floating.active);
    // The same keys reach the canvas once the Palettes window lets go.
    ed->palettesUi.palettesFocused = false;
    press(ImGuiKey_C, ImGuiMod_Ctrl);
    EXPECT_EQ(ed->canvas.clipWidth, 8);
    EXPECT_EQ(ed->canvas.clipPixels[0], 1);
    ed->selectAll(ed->currentGrid());
    press(ImGuiKey_V, ImGuiMod_Ctrl);
    EXPECT_TRUE(ed->floating.active);
}

TEST_F(KeysTest, ToolChoiceFollowsTheFocusedView) {
    ed->tool = ToolSpray;
    ed->focusedView = 2;  // the Nametable in Tiles mode
    ed->updateToolAvailability();
    EXPECT_EQ(ed->tool, ToolPencil);
    press(ImGuiKey_J);
    EXPECT_EQ(ed->tool, ToolPencil);
    EXPECT_NE(ed->statusText.find("Spray:\nNot available on the Nametable in Tiles mode."), std::string::npos)
        << ed->statusText;
    // Back in the Tile Editor the tool the Nametable took away returns.
    ed->focusedView = 0;
    ed->updateToolAvailability();
    EXPECT_EQ(ed->tool, ToolSpray);
}

TEST_F(KeysTest, EditMenuPlacesWhatFloatsOnTheGridItWasMadeOn) {
    floatPaste(3);
    // A panel picks another tile before the menu acts: the paste lands in the tile it floated
    // over, and the copy reads the tile now current.
    ed->curTile = 5;
    ed->doc.state.chr.layers[0].tiles[5].pixels[0] = 2;
    ed->canvasCopy(false);
    EXPECT_FALSE(ed->floating.active);
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles[0].pixels[0], 3);
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles[5].pixels[9], 0);
    EXPECT_EQ(ed->canvas.clipPixels[0], 2);
}

TEST_F(KeysTest, SaveAllPlacesWhatFloatsFirst) {
    floatPaste(3);
    ASSERT_FALSE(ed->doc.chrDirty);
    press(ImGuiKey_S, ImGuiMod_Ctrl);
    EXPECT_FALSE(ed->floating.active);
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles[0].pixels[0], 3);
    ASSERT_FALSE(ed->saveQueue.empty());
    EXPECT_EQ(ed->saveQueue[0], SaveProject);  // the placed pixels made the new document's tiles unsaved
}

TEST_F(KeysTest, NewAndOpenDropWhatFloats) {
    floatPaste(3);
    ed->actionNew();  // nothing unsaved: runs at once
    EXPECT_FALSE(ed->floating.active);
    EXPECT_FALSE(ed->canvas.hasSelection);
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles[0].pixels[0], 0);
    EXPECT_TRUE(ed->doc.undoStack.empty());

    std::vector<unsigned char> tile(16, 0);
    tile[0] = 0x80;  // colour 1 at the first pixel
    writeBytes("a.chr", tile);
    ed->canvas.curveStage = 1;
    floatPaste(3);
    ed->openPaths({path("a.chr")});
    EXPECT_EQ(ed->statusText, "Opened a.chr");
    EXPECT_FALSE(ed->floating.active);
    EXPECT_FALSE(ed->canvas.hasSelection);
    EXPECT_EQ(ed->canvas.curveStage, 0);
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles[0].pixels[0], 1);
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles[0].pixels[1], 0);
}

}  // namespace

// A file dialog blocks the frame loop: keys typed while it was open wait for the window and would
// reach the document once it closed. The frame after it drops them; a key released then still
// counts, and keys typed later reach the frame as ever.
TEST_F(KeysTest, KeysTypedWhileAFileDialogWasOpenNeverReachTheDocument) {
    dialogs::setResponderForTests([this](dialogs::Request& r) {
        asked.push_back(r);
        ImGuiIO& io = ImGui::GetIO();
        io.AddKeyEvent(ImGuiKey_J, true);
        io.AddInputCharacter('j');
        io.AddKeyEvent(ImGuiKey_K, true);
        return std::vector<std::string>();
    });
    ed->actionOpen();
    ASSERT_EQ(asked.size(), 1u);
    ed->beforeNewFrame();
    ui.frame([&] {
        EXPECT_TRUE(ImGui::GetIO().InputQueueCharacters.empty());
        EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_J));
        EXPECT_FALSE(ImGui::IsKeyDown(ImGuiKey_K));
    });
    ImGui::GetIO().AddInputCharacter('k');
    ed->beforeNewFrame();
    ui.frame([&] { EXPECT_EQ(ImGui::GetIO().InputQueueCharacters.size(), 1); });
}
