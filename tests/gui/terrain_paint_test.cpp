// Terrain painting on the Nametable in a real window: a drag paints cells that join up, in one
// undo step, and the right button erases.
#include "gui_fixture.h"

namespace {

class TerrainPaint : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        // Slots 0-15 hold tiles 100 + their neighbour mask, so each tile names its piece.
        nes::TerrainSet t;
        for (int i = 0; i < 16; ++i) t.slots[i] = (int16_t)(100 + i);
        t.edgeConnects = 0;
        editor->doc.state.terrainSets = {t};
        ++editor->doc.revision;
        frames(8);
        editor->ntWin.ntZoom = 2;
        frames(2);
    }
    int tile(int x, int y) const { return editor->doc.state.nametable.tiles[y * 32 + x]; }
};

TEST_F(TerrainPaint, DragPaintsJoinedPiecesAndTheRightButtonErases) {
    ASSERT_TRUE(shown("Nametable"));
    editor->terrainPaint = true;
    frames(2);
    // No set chosen: terrain painting does not hold the mouse, and the Pencil lays its tile.
    ASSERT_EQ(editor->curTerrainSet, -1);
    EXPECT_FALSE(editor->ntExtrasActive());
    editor->curTile = 7;
    drag(cell(5, 12), cell(7, 12));
    EXPECT_EQ(tile(6, 12), 7);
    EXPECT_EQ(drawnText("Nametable").find("Paintingterrain"), std::string::npos);
    const size_t steps = editor->doc.undoStack.size();

    editor->curTerrainSet = 0;
    drag(cell(5, 10), cell(7, 10));
    EXPECT_EQ(tile(5, 10), 100 + 2);
    EXPECT_EQ(tile(6, 10), 100 + 10);
    EXPECT_EQ(tile(7, 10), 100 + 8);
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back().substr(editor->doc.undoLabels.back().size() - 9), "Nametable");
    // Painting over terrain changes nothing and records nothing.
    drag(cell(5, 10), cell(7, 10));
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);

    const ImVec2 middle = cell(6, 10);
    mouseTo(middle.x, middle.y);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
    frames(2);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
    frames(2);
    EXPECT_EQ(tile(6, 10), 0);
    EXPECT_EQ(tile(5, 10), 100);
    EXPECT_EQ(tile(7, 10), 100);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    editor->terrainPaint = false;
}

// Terrain painting wins over property painting when both are on: the toolbar names the mode a click
// really works in, and a click paints terrain and no property.
TEST_F(TerrainPaint, TheToolbarNamesTerrainPaintingWhilePropertyPaintingIsOnToo) {
    editor->showTerrains = true;
    editor->tileWin.logItems = true;
    editor->curTerrainSet = 0;
    editor->dock.selectTab("Props");
    frames(3);
    ImGui::SetWindowPos("###Terrain", ImVec2(1300, 40));
    frames(2);
    const ImVec2 paintTerrain = centre("Terrain/paint");
    click(paintTerrain.x, paintTerrain.y);
    frames(1);
    ASSERT_TRUE(editor->terrainPaint);
    EXPECT_NE(drawnText("Nametable").find("Paintingterrain"), std::string::npos);
    const ImVec2 paintProps = centre("Props/paint");
    click(paintProps.x, paintProps.y);
    frames(2);
    ASSERT_TRUE(editor->propPaint);
    ASSERT_TRUE(editor->terrainPaint);
    const std::string toolbar = drawnText("Nametable");
    EXPECT_NE(toolbar.find("Paintingterrain"), std::string::npos) << toolbar;
    EXPECT_EQ(toolbar.find("Paintingproperties"), std::string::npos) << toolbar;

    const std::vector<uint8_t> props = editor->doc.state.chr.tileProps;
    const ImVec2 at = cell(4, 8);
    click(at.x, at.y);
    frames(1);
    EXPECT_EQ(tile(4, 8), 100);  // a lone terrain cell: no neighbours
    EXPECT_EQ(editor->doc.state.chr.tileProps, props);
}

}  // namespace
