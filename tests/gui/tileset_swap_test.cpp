// The Tileset's usage shading and the Swap Colors dialog in the real window: the shading follows
// the document, and the dialog opened from the Edit menu swaps colours over the whole bank in one
// undo step.
#include <algorithm>
#include <cmath>

#include "gui_fixture.h"
#include "nes/tileplan.h"
#include "nes/tileset_marks.h"
#include "ui/icons.h"

namespace {

class TilesetSwap : public GuiFixture {
protected:
    // The windows record where their items are, and the layout has settled.
    void settle() {
        editor->tileWin.logItems = true;
        frames(8);
    }
    // Tile t of bank 0, layer 0: its first `count` pixels in colour c.
    void art(int t, int count, uint8_t c) {
        nes::DocState& s = editor->doc.state;
        for (int i = 0; i < count; ++i) s.chr.layers[0].tiles[t].pixels[i] = c;
        s.chr.recomposite(t);
        ++editor->doc.revision;
    }
    // The colour of the screen pixel at the centre of tile t's cell on the Tileset.
    uint32_t cellCentre(int t) {
        int w = 0, h = 0;
        const std::vector<uint32_t> shot = grab(w, h);
        const ImVec2 o = editor->tileset.sheetPos;
        const float c = editor->tileset.sheetTile;
        const int x = (int)(o.x + (t % 16 + 0.5f) * c), y = (int)(o.y + (t / 16 + 0.75f) * c);
        EXPECT_TRUE(x >= 0 && y >= 0 && x < w && y < h);
        return x >= 0 && y >= 0 && x < w && y < h ? shot[(size_t)y * w + x] : 0;
    }
};

int channel(uint32_t c, int i) { return (int)((c >> (8 * i)) & 0xFF); }

TEST_F(TilesetSwap, UsageShadingMarksUsedAndUnusedTiles) {
    settle();
    ASSERT_TRUE(shown("Tileset"));
    nes::DocState& s = editor->doc.state;
    art(1, 64, 3);  // used three times on the screen
    art(2, 8, 2);   // art nothing uses
    s.nametable.tiles[0] = s.nametable.tiles[1] = s.nametable.tiles[40] = 1;
    editor->tileset.tilesetZoom = 2;  // 3x: 24-pixel cells, large enough for the counts
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(3);
    const uint32_t plain = cellCentre(2);
    editor->showUsage = true;
    frames(2);
    EXPECT_EQ(editor->bankUsage(0).uses[1], 3);
    EXPECT_EQ(editor->bankUsage(0).uses[2], 0);
    // The unused tile with art is reddened: $DC, $32, $28 at alpha $6E over the sheet.
    const uint32_t red = cellCentre(2);
    const float a = 0x6E / 255.0f;
    const int want[3] = {0xDC, 0x32, 0x28};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(channel(red, i), want[i] * a + channel(plain, i) * (1 - a), 3.0) << "channel " << i;
    // The cache follows the document.
    s.nametable.tiles[2] = 2;
    ++editor->doc.revision;
    frames(1);
    EXPECT_EQ(editor->bankUsage(0).uses[2], 1);
    EXPECT_TRUE(nes::useCountFits(editor->tileset.sheetTile));
    EXPECT_TRUE(saveWindowShot("Tileset", "tileset_overlays.png"));
}

TEST_F(TilesetSwap, SwapColorsFromTheEditMenuSwapsTheWholeBank) {
    settle();
    nes::DocState& s = editor->doc.state;
    art(0, 10, 1);
    art(5, 6, 2);
    art(256, 4, 1);  // bank 1 stays
    editor->doc.undoStack.clear();
    editor->doc.undoLabels.clear();
    frames(2);

    ImGuiWindow* bar = window("##MainMenuBar");
    ASSERT_NE(bar, nullptr);
    const float y = bar->Pos.y + bar->Size.y * 0.5f;
    ASSERT_TRUE(hoverAlong(ImHashStr("Edit", 0, ImHashStr("##menubar", 0, bar->ID)), ImVec2(bar->Pos.x + 2, y),
                           ImVec2(bar->Pos.x + 600, y)));
    mouseButton(true);
    mouseButton(false);
    frames(1);
    // Menus are named by their nesting depth, not by which menu they are.
    ASSERT_TRUE(shown("##Menu_00"));
    const ImVec2 item = centre("##Menu_00/" ICON_LOOP "  Swap Colors...");
    click(item.x, item.y);
    frames(2);
    ASSERT_TRUE(shown("Swap Colors###swapcols"));

    const ImVec2 whole = centre("swapcols/scope1");
    click(whole.x, whole.y);
    const ImVec2 pal = centre("swapcols/palette");
    click(pal.x, pal.y);
    frames(1);
    EXPECT_EQ(editor->swapColors.scope, 1);
    EXPECT_TRUE(editor->swapColors.palette);
    EXPECT_TRUE(saveWindowShot("Swap Colors###swapcols", "swap_colors.png"));

    const nes::Palettes before = s.palettes;
    const ImVec2 swap = centre("swapcols/Swap");
    click(swap.x, swap.y);
    frames(2);
    EXPECT_FALSE(shown("Swap Colors###swapcols"));
    EXPECT_EQ(s.chr.layers[0].tiles[0].pixels[9], 2);
    EXPECT_EQ(s.chr.layers[0].tiles[5].pixels[5], 1);
    EXPECT_EQ(s.chr.composite[0].pixels[0], 2);
    EXPECT_EQ(s.chr.layers[0].tiles[256].pixels[0], 1);
    EXPECT_EQ(s.palettes.get(0, 1), before.get(0, 2));
    EXPECT_EQ(s.palettes.get(0, 2), before.get(0, 1));
    ASSERT_EQ(editor->doc.undoStack.size(), 1u);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Swap colors \xC2\xB7 Tiles");
    EXPECT_TRUE(editor->doc.palDirty);
    EXPECT_EQ(editor->statusText, "Swapped colors 1 and 2 (16 pixels), palette too.");
}

TEST_F(TilesetSwap, PropertyPaintingOnTheTilesetIsOneStepAStroke) {
    settle();
    ASSERT_TRUE(shown("Tileset"));
    nes::DocState& s = editor->doc.state;
    editor->tileset.tilesetZoom = 2;
    editor->propPaint = true;
    editor->propsWin.propPaintMask = 0x05;
    editor->doc.undoStack.clear();
    frames(3);
    auto cellPos = [&](int t) {
        const ImVec2 o = editor->tileset.sheetPos;
        const float c = editor->tileset.sheetTile;
        return ImVec2(o.x + (t % 16 + 0.5f) * c, o.y + (t / 16 + 0.5f) * c);
    };
    // One left drag over tiles 3, 4 and 5: each gets the flags, in one undo step.
    mouseTo(cellPos(3).x, cellPos(3).y);
    mouseButton(true);
    mouseTo(cellPos(4).x, cellPos(4).y);
    mouseTo(cellPos(5).x, cellPos(5).y);
    mouseButton(false);
    frames(2);
    EXPECT_EQ(s.chr.tileProps[3], 0x05);
    EXPECT_EQ(s.chr.tileProps[4], 0x05);
    EXPECT_EQ(s.chr.tileProps[5], 0x05);
    EXPECT_EQ(s.chr.tileProps[6], 0x00);
    EXPECT_EQ(editor->doc.undoStack.size(), 1u);
    EXPECT_EQ(editor->curTile, 0) << "painting picks no tile";
    // A right click clears them on one tile as a step of its own.
    rightClick(cellPos(4));
    EXPECT_EQ(s.chr.tileProps[4], 0x00);
    EXPECT_EQ(editor->doc.undoStack.size(), 2u);
}

TEST_F(TilesetSwap, CleanupMarksShowOnlyWhileTheCleanupWindowIsOpen) {
    settle();
    art(2, 8, 2);  // art nothing uses
    editor->tileset.tilesetZoom = 2;
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(3);
    // A point on the cross's diagonal: the middle of the cell.
    auto middle = [&](int t) {
        int w = 0, h = 0;
        const std::vector<uint32_t> shot = grab(w, h);
        const ImVec2 o = editor->tileset.sheetPos;
        const float c = editor->tileset.sheetTile;
        const int x = (int)(o.x + (t % 16 + 0.5f) * c), y = (int)(o.y + (t / 16 + 0.5f) * c);
        return x >= 0 && y >= 0 && x < w && y < h ? shot[(size_t)y * w + x] : 0u;
    };
    const uint32_t plain = middle(2);
    // The panel's findings kept, its window closed: nothing is drawn.
    editor->cleanup.cleanupBank = 0;
    editor->cleanup.cleanupOnTileset = true;
    editor->cleanup.cleanupUsage = nes::analyzeBank(editor->doc.state, 0, nes::UsageSources{}, nullptr);
    editor->showTileCleanup = false;
    frames(2);
    EXPECT_EQ(middle(2), plain);
    editor->showTileCleanup = true;
    frames(3);
    EXPECT_EQ(editor->cleanup.cleanupBank, 0);
    EXPECT_EQ(editor->cleanup.cleanupUsage.unusedWithArt, 1);
    EXPECT_NE(middle(2), plain) << "the unused tile is crossed";
}

}  // namespace
