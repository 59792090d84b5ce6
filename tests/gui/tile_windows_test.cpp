// The Tile Editor, Layers and Tools windows in a real window: strokes, zoom, layer operations,
// the tiled preview and the curve bend outside the program, driven by mouse and key events at the
// positions the windows recorded for their items, plus a screenshot of the default layout.
#include <unistd.h>

#include <cfloat>
#include <climits>

#include "gui_fixture.h"
#include "nes/fileio.h"
#include "nes/palette.h"
#include "nes/render.h"

namespace {

// The pointer the curve's bend reads, set by the test.
ScreenPointer g_pointer;
bool g_pointerReadable = true;
bool fakePointer(ScreenPointer& out) {
    out = g_pointer;
    return g_pointerReadable;
}

}  // namespace

class TileWindows : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
    }

    // An item of a popup window (popups have generated names).
    std::string popupItem(const std::string& name) const {
        for (const auto& [k, r] : editor->tileWin.items)
            if (k.rfind("##", 0) == 0 && k.size() > name.size() && k.compare(k.size() - name.size(), name.size(), name) == 0)
                return k;
        ADD_FAILURE() << "no popup item " << name;
        return name;
    }
    void clickItem(const std::string& key) {
        const ImVec2 c = centre(key);
        click(c.x, c.y);
        frames(1);
    }
    // Screen centre of canvas pixel (x, y) of the Tile Editor as last drawn.
    ImVec2 pixel(int x, int y) const {
        const ImVec2 o = editor->tileWin.canvasOrigin;
        const float c = editor->tileWin.canvasCell;
        return ImVec2(o.x + (x + 0.5f) * c, o.y + (y + 0.5f) * c);
    }
    int comp(int tile, int x, int y) const { return editor->doc.state.chr.composite[tile].pixels[y * 8 + x]; }
};

TEST_F(TileWindows, PencilDragPaintsTheTileInOneUndoStep) {
    ASSERT_TRUE(shown("TileEditor"));
    ASSERT_EQ(editor->tool, ToolPencil);
    ASSERT_GT(editor->tileWin.canvasCell, 2.0f);
    const size_t stepsBefore = editor->doc.undoStack.size();
    const int revBefore = editor->doc.revision;
    drag(pixel(1, 2), pixel(6, 2));
    for (int x = 0; x < 8; ++x) EXPECT_EQ(comp(0, x, 2), (x >= 1 && x <= 6) ? 1 : 0) << x;
    for (int x = 0; x < 8; ++x) EXPECT_EQ(comp(0, x, 3), 0);
    EXPECT_EQ(editor->doc.undoStack.size(), stepsBefore + 1);
    EXPECT_GT(editor->doc.revision, revBefore);
    EXPECT_TRUE(editor->doc.chrDirty);
    // The hovered pixel is reported on the status bar.
    mouseTo(pixel(3, 2).x, pixel(3, 2).y);
    EXPECT_EQ(editor->statusInfo, "Pixel 3,2  color 1  tile $00");

    // The right button paints the secondary colour, as a second step; undo takes it back alone.
    editor->secondaryColor = 3;
    mouseTo(pixel(4, 5).x, pixel(4, 5).y);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
    frames(1);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
    frames(2);
    EXPECT_EQ(comp(0, 4, 5), 3);
    EXPECT_EQ(editor->doc.undoStack.size(), stepsBefore + 2);
    editor->undo();
    EXPECT_EQ(comp(0, 4, 5), 0);
    EXPECT_EQ(comp(0, 1, 2), 1);
    editor->undo();
    EXPECT_EQ(comp(0, 1, 2), 0);
}

TEST_F(TileWindows, WheelZoomStepsFromTheFitCellAndKeepsThePointUnderTheMouse) {
    const float fit = editor->tileWin.canvasCell;
    ASSERT_EQ(editor->tileView.zoom, -1);
    const ImVec2 m = pixel(5, 3);
    mouseTo(m.x, m.y);
    ImGui::GetIO().AddMouseWheelEvent(0, 1);
    frames(3);
    const int z = canvasview::zoomStep(-1, (int)fit, 1);
    EXPECT_EQ(editor->tileView.zoom, z);
    EXPECT_EQ(editor->tileWin.canvasCell, (float)kCells[z]);
    EXPECT_GT(editor->tileWin.canvasCell, fit);
    // The canvas pixel under the mouse is still pixel (5, 3).
    const ImVec2 o = editor->tileWin.canvasOrigin;
    const float c = editor->tileWin.canvasCell;
    EXPECT_EQ((int)std::floor((m.x - o.x) / c), 5);
    EXPECT_EQ((int)std::floor((m.y - o.y) / c), 3);
    // Down twice goes one below the start; the fit button goes back to fitting.
    for (int i = 0; i < 2; ++i) {
        ImGui::GetIO().AddMouseWheelEvent(0, -1);
        frames(2);
    }
    EXPECT_EQ(editor->tileView.zoom, z - 2);
    clickItem("TileEditor/Fit to panel");
    EXPECT_EQ(editor->tileView.zoom, -1);
    EXPECT_EQ(editor->tileWin.canvasCell, fit);
    // Ctrl with the wheel changes the brush size, never the zoom.
    mouseTo(m.x, m.y);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, true);
    ImGui::GetIO().AddMouseWheelEvent(0, 1);
    frames(2);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Ctrl, false);
    frames(1);
    EXPECT_EQ(editor->tileView.zoom, -1);
    EXPECT_EQ(editor->brushSizes[ToolPencil], 2);
}

TEST_F(TileWindows, LayersWindowAddsReordersHidesAndMerges) {
    ASSERT_TRUE(shown("Layers"));
    nes::Chr& chr = editor->doc.state.chr;
    ASSERT_EQ(chr.layers.size(), 1u);
    // Paint a pixel on Layer 1 first.
    drag(pixel(0, 0), pixel(0, 0), 1);
    ASSERT_EQ(comp(0, 0, 0), 1);
    const size_t steps = editor->doc.undoStack.size();

    clickItem("Layers/New layer");
    ASSERT_EQ(editor->doc.state.chr.layers.size(), 2u);
    EXPECT_EQ(editor->doc.state.chr.layers[1].name, "Layer 2");
    EXPECT_EQ(editor->doc.state.chr.activeLayer, 1);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);

    // Paint on the new layer in colour 2; it covers layer 1's pixel.
    editor->primaryColor = 2;
    drag(pixel(0, 0), pixel(1, 0), 2);
    EXPECT_EQ(comp(0, 0, 0), 2);
    EXPECT_EQ(editor->doc.state.chr.layers[1].tiles[0].pixels[0], 2);

    // Move it below Layer 1: layer 1 now paints on top.
    clickItem("Layers/Move layer down");
    ASSERT_EQ(editor->doc.state.chr.layers[0].name, "Layer 2");
    EXPECT_EQ(editor->doc.state.chr.activeLayer, 0);
    EXPECT_EQ(comp(0, 0, 0), 1);
    EXPECT_EQ(comp(0, 1, 0), 2);

    // Hide Layer 1 (now the top row, index 1): only layer 2's pixels show, painting there is refused.
    clickItem("Layers/layer1/eye");
    EXPECT_FALSE(editor->doc.state.chr.layers[1].visible);
    EXPECT_EQ(comp(0, 0, 0), 2);
    clickItem("Layers/layer1/name");
    EXPECT_EQ(editor->doc.state.chr.activeLayer, 1);
    const size_t before = editor->doc.undoStack.size();
    drag(pixel(5, 5), pixel(5, 5), 1);
    EXPECT_EQ(comp(0, 5, 5), 0);
    EXPECT_EQ(editor->doc.undoStack.size(), before);
    EXPECT_EQ(editor->statusText, "\"Layer 1\" is hidden. Show it in the Layers panel to paint on it.");
    clickItem("Layers/layer1/eye");
    EXPECT_TRUE(editor->doc.state.chr.layers[1].visible);

    // Merge Layer 1 down into Layer 2: one layer with both pixels, layer 1's on top.
    clickItem("Layers/Merge down");
    ASSERT_EQ(editor->doc.state.chr.layers.size(), 1u);
    EXPECT_EQ(editor->doc.state.chr.layers[0].tiles[0].pixels[0], 1);
    EXPECT_EQ(editor->doc.state.chr.layers[0].tiles[0].pixels[1], 2);
    // Delete is disabled with one layer: clicking it changes nothing.
    clickItem("Layers/Delete layer");
    EXPECT_EQ(editor->doc.state.chr.layers.size(), 1u);

    // Double-click the name, type, Enter: renamed as one step. Enter on an emptied field keeps it.
    const ImVec2 n = centre("Layers/layer0/name");
    mouseTo(n.x, n.y);
    for (int i = 0; i < 2; ++i) {
        mouseButton(true);
        mouseButton(false);
    }
    frames(2);
    ASSERT_EQ(editor->tileWin.renamingLayer, 0);
    key(ImGuiKey_Backspace);
    ImGui::GetIO().AddInputCharactersUTF8("Ink");
    frames(1);
    key(ImGuiKey_Enter);
    EXPECT_EQ(editor->tileWin.renamingLayer, -1);
    EXPECT_EQ(editor->doc.state.chr.layers[0].name, "Ink");
}

TEST_F(TileWindows, ExtraLayersWindowsTakeTheSmallestFreeNumber) {
    for (int i = 0; i < 3; ++i) editor->addLayersWindow();
    ASSERT_EQ(editor->tileWin.layerWins.size(), 3u);
    EXPECT_EQ(editor->tileWin.layerWins[0].first, 2);
    EXPECT_EQ(editor->tileWin.layerWins[2].first, 4);
    EXPECT_EQ(editor->tileWin.layerWins[0].second, 1);  // main window follows: the new one shows tiles
    editor->tileWin.layerWins.erase(editor->tileWin.layerWins.begin() + 1);
    editor->tileWin.layersMode = 1;
    editor->addLayersWindow();
    EXPECT_EQ(editor->tileWin.layerWins.back().first, 3);
    EXPECT_EQ(editor->tileWin.layerWins.back().second, 2);
    frames(3);
    EXPECT_TRUE(shown("Layers3"));
    // Both open at the same place, so the newer one hides the other; it is begun but draws nothing.
    ASSERT_NE(window("Layers4"), nullptr);
    EXPECT_TRUE(window("Layers4")->Active);
}

TEST_F(TileWindows, TiledPreviewStrokeWrapsAcrossTheBlockEdge) {
    clickItem("TileEditor/Tiled preview: the block repeats all around it, to check how it tiles.\nPainting in any copy "
              "changes the block (strokes wrap across the edges).\nRight-click: options.");
    ASSERT_TRUE(editor->tileWin.tiledPreview);
    frames(4);  // the middle copy is centred once the region has its size
    // Pixel (-1, 4) lies in the copy to the left; it paints pixel (7, 4) of the block.
    drag(pixel(-1, 4), pixel(-1, 4), 1);
    EXPECT_EQ(comp(0, 7, 4), 1);
    // A button outside the canvas never wraps: flip works on the block itself.
    clickItem("TileEditor/Flip horizontal (H)");
    EXPECT_EQ(comp(0, 0, 4), 1);
    EXPECT_EQ(comp(0, 7, 4), 0);
}

TEST_F(TileWindows, EditSizeComboAndUseWarning) {
    // The line that says where else the tile is used comes and goes without moving the canvas, so
    // a stroke under way stays on its row. Tile 0 fills the screen; tile 200 is on it or not.
    const auto canvasAt = [&] {
        const ImVec4 r = item("TileEditor/canvas");
        const ImVec2 o = editor->tileWin.canvasOrigin;
        return std::vector<float>{r.x, r.y, r.z, r.w, o.x, o.y};
    };
    const auto warned = [&] { return drawnText("TileEditor").find("Usedonscreen") != std::string::npos; };
    ASSERT_TRUE(warned());
    const auto withWarning = canvasAt();
    editor->curTile = 200;
    frames(2);
    EXPECT_FALSE(warned());
    EXPECT_EQ(canvasAt(), withWarning);
    editor->doc.state.nametable.tiles[7] = 200;
    ++editor->doc.revision;
    frames(2);
    EXPECT_TRUE(warned());
    EXPECT_EQ(canvasAt(), withWarning);
    editor->curTile = 0;
    editor->doc.state.nametable.tiles[7] = 0;

    // Tile 1 is used three times on the screen.
    for (int i : {5, 40, 900}) editor->doc.state.nametable.tiles[i] = 1;
    clickItem("TileEditor/editsize");
    clickItem(popupItem("/size1"));
    EXPECT_EQ(editor->editTilesW, 2);
    EXPECT_EQ(editor->editTilesH, 2);
    frames(2);
    EXPECT_EQ(editor->grid.width, 16);
    // A pencil dot in the block's second tile lands in tile 1.
    drag(pixel(9, 1), pixel(9, 1), 1);
    EXPECT_EQ(comp(1, 1, 1), 1);
}

TEST_F(TileWindows, CurveBendFollowsThePointerOutsideAndAClickThereFinishesIt) {
    // The fake pointer starts over our window with the button up, and the real reader comes back
    // however the test ends: a repeated run must not start from the last run's pointer.
    struct FakePointer {
        ScreenPointerFn saved = g_readScreenPointer;
        FakePointer() {
            g_pointer = ScreenPointer{};
            g_pointerReadable = true;
            g_readScreenPointer = fakePointer;
        }
        ~FakePointer() {
            g_readScreenPointer = saved;
            g_pointer = ScreenPointer{};
            g_pointerReadable = true;
        }
    } fake;
    // The Nametable holds the focus after start-up, and it has no Curve: work in the Tile Editor.
    ImGui::SetWindowFocus("###TileEditor");
    frames(1);
    editor->selectTool(ToolCurve);
    frames(1);
    // Drag the line along row 0, from pixel 0 to pixel 7.
    drag(pixel(0, 0), pixel(7, 0), 3);
    ASSERT_EQ(editor->canvas.curveStage, 1);
    // The pointer leaves for another program, over the spot of canvas pixel (3, 6); the button is up.
    g_pointer.overOwnWindow = false;
    g_pointer.x = pixel(3, 6).x;
    g_pointer.y = pixel(3, 6).y;
    g_pointer.leftDown = false;
    frames(2);
    EXPECT_EQ(editor->tileWin.curveBend.x, 3);
    EXPECT_EQ(editor->tileWin.curveBend.y, 6);
    EXPECT_EQ(editor->canvas.curveStage, 1);
    // Pressing there finishes the curve once, however long the button stays down.
    const size_t steps = editor->doc.undoStack.size();
    g_pointer.leftDown = true;
    frames(3);
    EXPECT_EQ(editor->canvas.curveStage, 0);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(comp(0, 0, 0), 1);
    EXPECT_EQ(comp(0, 7, 0), 1);
    bool bent = false;
    for (int y = 1; y < 8; ++y)
        for (int x = 0; x < 8; ++x) bent = bent || comp(0, x, y) == 1;
    EXPECT_TRUE(bent);
    // An unreadable pointer keeps the bend inside the program's reach.
    g_pointerReadable = false;
    drag(pixel(0, 7), pixel(7, 7), 3);
    frames(2);
    EXPECT_EQ(editor->canvas.curveStage, 1);
    EXPECT_EQ(editor->tileWin.curveLeftWasDown, false);
}

TEST_F(TileWindows, DrawingToolsBarSelectsToolsAndSwapsColours) {
    ASSERT_TRUE(shown("Drawing Tools###DrawTools"));
    clickItem("DrawTools/tool:Fill");
    EXPECT_EQ(editor->tool, ToolFill);
    // With the bar shown the Tools window has no tool buttons; the option turns them on there.
    EXPECT_EQ(editor->tileWin.items.count("Toolbar/tool:Pencil"), 0u);
    editor->drawToolsInTop = true;
    frames(2);
    EXPECT_EQ(editor->tileWin.items.count("Toolbar/tool:Pencil"), 1u);
    // A right click on the ellipse slot opens its flyout; choosing Filled Ellipse keeps it in the slot.
    const ImVec2 slot = centre("DrawTools/tool:Ellipse");
    mouseTo(slot.x, slot.y);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
    frames(1);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
    frames(2);
    clickItem(popupItem("/tool:Filled Ellipse"));
    EXPECT_EQ(editor->tool, ToolEllipseFilled);
    EXPECT_EQ(editor->toolsWin.flyoutTools[2], ToolEllipseFilled);
    clickItem("DrawTools/tool:Pencil");
    EXPECT_EQ(editor->toolsWin.flyoutTools[2], ToolEllipseFilled);
    // The colour squares swap primary and secondary and flip the ramp.
    editor->primaryColor = 1;
    editor->secondaryColor = 3;
    clickItem("DrawTools/colors");
    EXPECT_EQ(editor->primaryColor, 3);
    EXPECT_EQ(editor->secondaryColor, 1);
    EXPECT_TRUE(editor->canvas.gradRampFlip);
    // A right click on a Tools window swatch sets the secondary colour only.
    const ImVec2 sw = centre("Toolbar/##tbcol2");
    mouseTo(sw.x, sw.y);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, true);
    frames(1);
    ImGui::GetIO().AddMouseButtonEvent(ImGuiMouseButton_Right, false);
    frames(1);
    EXPECT_EQ(editor->secondaryColor, 2);
    EXPECT_EQ(editor->primaryColor, 3);
}

TEST_F(TileWindows, DefaultLayoutShowsTheLoadedTileInItsNesColours) {
    std::string message;
    ASSERT_TRUE(nes::loadChr(editor->doc, std::string(PIXAROON_TEST_DATA) + "/files/one_tile.chr", message)) << message;
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);  // no brush outline over the tile
    frames(3);
    int w = 0, h = 0;
    const std::vector<uint32_t> shot = grab(w, h);
    std::string error;
    EXPECT_TRUE(nes::savePng(buildFolder() + "/tile_windows_default_layout.png", w, h,
                             std::vector<unsigned int>(shot.begin(), shot.end()), error))
        << error;

    uint32_t pal[4];
    for (int i = 0; i < 4; ++i) pal[i] = nes::masterColorU32(editor->doc.state.palettes.get(editor->tilesetPalette, i)) | 0xFF000000u;
    const ImVec2 o = editor->tileWin.canvasOrigin;
    const int cell = (int)editor->tileWin.canvasCell;
    ASSERT_GE(cell, 8);
    // Inside every canvas cell (less the one-pixel grid line at its edges) each screen pixel is
    // exactly the tile's colour there: nearest sampling, no blending between neighbours.
    int checked = 0;
    for (int ty = 0; ty < 8; ++ty)
        for (int tx = 0; tx < 8; ++tx) {
            const uint32_t want = pal[ty % 4];  // the fixture's rows run through colours 0, 1, 2, 3
            // Screen pixels wholly inside the cell, two pixels clear of the (smoothed) grid lines.
            const int x0 = (int)std::ceil(o.x + tx * cell) + 2, x1 = (int)std::floor(o.x + (tx + 1) * cell) - 3;
            const int y0 = (int)std::ceil(o.y + ty * cell) + 2, y1 = (int)std::floor(o.y + (ty + 1) * cell) - 3;
            for (int sy = y0; sy <= y1; ++sy)
                for (int sx = x0; sx <= x1; ++sx) {
                    ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < w && sy < h);
                    const uint32_t got = shot[(size_t)sy * w + sx] | 0xFF000000u;
                    ASSERT_EQ(got, want) << "cell " << tx << "," << ty << " at " << sx << "," << sy;
                    ++checked;
                }
        }
    EXPECT_GT(checked, 64 * 16);

    // Without the pixel grid every screen pixel of the tile picture is one of the four colours.
    editor->showTileGrid = false;
    frames(2);
    const std::vector<uint32_t> plain = grab(w, h);
    const int ax = (int)std::ceil(o.x), ay = (int)std::ceil(o.y);
    const int bx = (int)std::floor(o.x + 8 * cell), by = (int)std::floor(o.y + 8 * cell);
    for (int sy = ay; sy < by; ++sy)
        for (int sx = ax; sx < bx; ++sx) {
            const uint32_t got = plain[(size_t)sy * w + sx] | 0xFF000000u;
            ASSERT_TRUE(got == pal[0] || got == pal[1] || got == pal[2] || got == pal[3])
                << std::hex << got << " at " << std::dec << sx << "," << sy;
        }
}
