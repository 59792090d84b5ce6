// The Tileset and Palettes windows driven in a real window: mouse and keys go to positions the
// windows report for their last drawn frame.
#include "gui_fixture.h"

#include "nes/palette_text.h"

namespace {

class PaletteWindows : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;  // no window: the test body is skipped
        frames(8);  // the default tabs come to the front
    }
    ImVec2 masterCell(int index) const {
        const PalettesState& p = editor->palettesUi;
        const float step = p.masterCell + 2;
        return ImVec2(p.masterPos.x + (index % 16) * step + p.masterCell / 2, p.masterPos.y + (index / 16) * step + p.masterCell / 2);
    }
    ImVec2 swatch(int sub, int entry) const {
        const PalettesState& p = editor->palettesUi;
        return ImVec2(p.groupPos[sub].x + entry * (p.swatchSide + 2) + p.swatchSide / 2, p.groupPos[sub].y + p.swatchSide / 2);
    }
    ImVec2 tile(int index) const {
        const TilesetState& t = editor->tileset;
        return ImVec2(t.sheetPos.x + (index % 16 + 0.5f) * t.sheetTile, t.sheetPos.y + (index / 16 + 0.5f) * t.sheetTile);
    }
    // Ctrl (+ Shift) and the middle button from one tile to another.
    void tileMove(int from, int to, bool shift) {
        ImGuiIO& io = ImGui::GetIO();
        mouseTo(tile(from).x, tile(from).y);
        io.AddKeyEvent(ImGuiMod_Ctrl, true);
        if (shift) io.AddKeyEvent(ImGuiMod_Shift, true);
        frames(1);
        io.AddMouseButtonEvent(ImGuiMouseButton_Middle, true);
        frames(1);
        for (int i = 1; i <= 4; ++i)
            mouseTo(tile(from).x + (tile(to).x - tile(from).x) * i / 4, tile(from).y + (tile(to).y - tile(from).y) * i / 4);
        io.AddMouseButtonEvent(ImGuiMouseButton_Middle, false);
        frames(1);
        io.AddKeyEvent(ImGuiMod_Ctrl, false);
        if (shift) io.AddKeyEvent(ImGuiMod_Shift, false);
        frames(2);
    }
};

}  // namespace

TEST_F(PaletteWindows, MasterPaletteClickSetsTheChosenEntry) {
    ASSERT_TRUE(shown("Palettes"));
    ASSERT_GT(editor->palettesUi.masterCell, 0);
    // Choose sprite palette 2, entry 3, then colour $21.
    click(swatch(6, 3).x, swatch(6, 3).y);
    EXPECT_EQ(editor->subPalette, 6);
    EXPECT_EQ(editor->primaryColor, 3);
    const size_t steps = editor->doc.undoStack.size();
    click(masterCell(0x21).x, masterCell(0x21).y);
    EXPECT_EQ(editor->doc.state.palettes.get(6, 3), 0x21);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_TRUE(editor->doc.palDirty);
    // The current colour again: no change, no step.
    click(masterCell(0x21).x, masterCell(0x21).y);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    // Entry 0 is the universal colour of all eight.
    click(swatch(1, 0).x, swatch(1, 0).y);
    click(masterCell(0x0D).x, masterCell(0x0D).y);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(editor->doc.state.palettes.get(k, 0), 0x0D);
    screenshot("palettes_master_click");
}

TEST_F(PaletteWindows, CopyAndPasteShortcutsWhileThePalettesHaveTheFocus) {
    click(swatch(2, 1).x, swatch(2, 1).y);  // focuses the window, sub-palette 2
    ASSERT_TRUE(editor->palettesUi.palettesFocused);
    chord(ImGuiMod_Ctrl | ImGuiKey_C);
    EXPECT_STREQ(ImGui::GetClipboardText(), "0F 06 16 26");
    EXPECT_EQ(editor->statusText, "Copied BG 2: 0F 06 16 26");

    // Change the palette, then paste the copied text back.
    click(masterCell(0x2A).x, masterCell(0x2A).y);
    ASSERT_EQ(editor->doc.state.palettes.get(2, 1), 0x2A);
    chord(ImGuiMod_Ctrl | ImGuiKey_V);
    EXPECT_EQ(nes::subPaletteText(editor->doc.state.palettes, 2), "0F 06 16 26");
    EXPECT_EQ(editor->statusText, "Pasted into BG 2 (colors 1-3).");
    EXPECT_EQ(editor->doc.undoLabels.back(), "Palette");

    // A text that holds no NES colours changes nothing.
    ImGui::SetClipboardText("0F 01 21 30 ; sky");
    const nes::Palettes before = editor->doc.state.palettes;
    chord(ImGuiMod_Ctrl | ImGuiKey_V);
    EXPECT_EQ(editor->doc.state.palettes, before);
    EXPECT_EQ(editor->statusText, "The clipboard doesn't hold NES colors (like 0F 01 21 30).");

    // Focus elsewhere: the keys are no longer the window's.
    click(tile(0x40).x, tile(0x40).y);
    EXPECT_FALSE(editor->palettesUi.palettesFocused);
}

TEST_F(PaletteWindows, TilesetBlockSwapMovesEveryReference) {
    ASSERT_TRUE(shown("Tileset"));
    nes::DocState& s = editor->doc.state;
    // Art in the 2 x 2 block at $00 and in the one at $02, screens, a metatile and a terrain set.
    for (int t : {0x00, 0x01, 0x10, 0x11}) s.chr.layers[0].tiles[t].pixels[0] = 1;
    for (int t : {0x02, 0x03, 0x12, 0x13}) s.chr.layers[0].tiles[t].pixels[63] = 2;
    s.chr.recompositeAll();
    const uint8_t cells[] = {0x00, 0x01, 0x10, 0x11, 0x02, 0x03, 0x12, 0x13, 0x20};
    for (int i = 0; i < 9; ++i) s.nametable.tiles[i] = cells[i];
    nes::Metatile mt;
    mt.tiles[0] = 0x11;
    mt.tiles[1] = 0x12;
    s.metatiles.push_back(mt);
    nes::TerrainSet terrain;
    terrain.slots[0] = 0x03;
    s.terrainSets.push_back(terrain);
    ++editor->doc.revision;
    frames(1);

    // Pick 2 x 2 with the toolbar's block size, then drop $00 on its overlapping neighbour.
    editor->editTilesW = editor->editTilesH = 2;
    frames(1);
    const size_t steps = editor->doc.undoStack.size();
    tileMove(0x00, 0x01, false);
    EXPECT_EQ(editor->statusText, "The blocks overlap; drop it at least one block away.");
    EXPECT_EQ(editor->doc.undoStack.size(), steps);

    tileMove(0x00, 0x02, false);
    EXPECT_EQ(editor->statusText, "Swapped tiles; the screens, terrains, metatiles and Bake layers follow them.");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->curTile, 0x02);
    EXPECT_TRUE(editor->doc.namDirty);
    EXPECT_EQ(s.chr.composite[0x02].pixels[0], 1);
    EXPECT_EQ(s.chr.composite[0x11].pixels[63], 2);
    const uint8_t after[] = {0x02, 0x03, 0x12, 0x13, 0x00, 0x01, 0x10, 0x11, 0x20};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(s.nametable.tiles[i], after[i]) << "cell " << i;
    EXPECT_EQ(s.metatiles[0].tiles[0], 0x13);
    EXPECT_EQ(s.metatiles[0].tiles[1], 0x10);
    EXPECT_EQ(s.terrainSets[0].slots[0], 0x01);

    // Undo puts tiles and references back together.
    editor->undo();
    frames(1);
    EXPECT_EQ(s.nametable.tiles[0], 0x00);
    EXPECT_EQ(s.chr.composite[0x00].pixels[0], 1);

    // Shift copies and leaves the screens alone; released off the sheet nothing happens.
    editor->editTilesW = editor->editTilesH = 1;
    tileMove(0x00, 0x1F, true);
    EXPECT_EQ(editor->statusText, "Copied tile to $1F.");
    EXPECT_EQ(s.chr.composite[0x1F].pixels[0], 1);
    EXPECT_EQ(s.nametable.tiles[0], 0x00);
    screenshot("tileset_after_moves");
}

TEST_F(PaletteWindows, TilesetClickAndDragPickBlocks) {
    drag(tile(0x22), tile(0x00));
    EXPECT_EQ(editor->curTile, 0x00);
    EXPECT_EQ(editor->editTilesW, 3);
    EXPECT_EQ(editor->editTilesH, 3);
    click(tile(0x45).x, tile(0x45).y);
    EXPECT_EQ(editor->curTile, 0x45);
    EXPECT_EQ(editor->editTilesW, 3);
    mouseTo(tile(0x47).x, tile(0x47).y);
    EXPECT_EQ(editor->statusInfo, "Tileset $47");
}
