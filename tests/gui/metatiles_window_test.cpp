// Metatiles and tile properties in a real window: a stamp dragged across the Nametable, picking
// and capturing blocks there, property painting on the Nametable, the Metatiles window's buttons,
// and a screenshot of that window.
#include <cfloat>

#include "gui_fixture.h"
#include "nes/metatiles.h"

namespace {

class MetatilesWindow : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        editor->tileWin.logItems = true;
        // Tiles 1-4 of bank 0: stripes in colours 1-3, so stamped blocks show.
        nes::Chr& chr = editor->doc.state.chr;
        for (int t = 1; t <= 4; ++t) {
            for (int i = 0; i < 64; ++i) chr.layers[0].tiles[(size_t)t].pixels[i] = (uint8_t)((i / 8 + i % 8 + t) % 4);
            chr.recomposite(t);
        }
        ++editor->doc.revision;
        frames(8);
        editor->ntWin.ntZoom = 2;
        frames(2);
    }
    nes::Nametable& nt() { return editor->doc.state.nametable; }
    void withShift(bool down) {
        ImGui::GetIO().AddKeyEvent(ImGuiMod_Shift, down);
        frames(1);
    }
    nes::Metatile stripes(int palette) {
        nes::Metatile m;
        for (int i = 0; i < 4; ++i) m.tiles[i] = (uint8_t)(i + 1);
        m.palettes[0] = (uint8_t)palette;
        return m;
    }
};

}  // namespace

TEST_F(MetatilesWindow, StampDraggedAcrossTheNametableInOneStep) {
    ASSERT_TRUE(shown("Nametable"));
    editor->doc.state.metatiles = {stripes(2)};
    editor->curMetatile = 0;
    editor->metatileStamp = true;
    frames(2);
    ASSERT_TRUE(editor->ntExtrasActive());
    const size_t steps = editor->doc.undoStack.size();
    // A fast drag: from block (0, 0) to block (3, 1) between two frames.
    mouseTo(cell(0, 0).x, cell(0, 0).y);
    mouseButton(true);
    mouseTo(cell(7, 3).x, cell(7, 3).y);
    mouseButton(false);
    frames(1);
    auto stamped = [&](int u, int v) {
        return nes::sameMetatile(nes::metatileAt(nt(), 2 * u, 2 * v, 2), stripes(2), 2);
    };
    for (int v = 0; v < 3; ++v)
        for (int u = 0; u < 5; ++u) {
            const bool want = (v == 0 && u <= 1) || (v == 1 && (u == 2 || u == 3));
            EXPECT_EQ(stamped(u, v), want) << u << "," << v;
        }
    EXPECT_EQ(nt().attributes[1 * 16 + 3], 2);
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back().substr(editor->doc.undoLabels.back().size() - 9), "Nametable");

    // Stamping what is already there records nothing.
    click(cell(1, 1).x, cell(1, 1).y);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    // A slow drag down column 10 stamps every block it crosses.
    drag(cell(10, 4), cell(10, 12));
    for (int v = 2; v <= 6; ++v) EXPECT_TRUE(stamped(5, v)) << v;
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);

    // A right click picks a block in the list, and only reports one that is not.
    editor->doc.state.metatiles.push_back(stripes(3));
    editor->curMetatile = 1;
    rightClick(cell(0, 0));
    EXPECT_EQ(editor->curMetatile, 0);
    EXPECT_EQ(editor->statusText, "Picked metatile 0.");
    rightClick(cell(20, 20));
    EXPECT_EQ(editor->curMetatile, 0);
    EXPECT_EQ(editor->statusText, "That block isn't in the metatile list (Capture adds it).");

    // "Stop" on the Nametable ends the mode; the canvas paints tiles again.
    editor->metatileStamp = false;
    frames(1);
    EXPECT_FALSE(editor->ntExtrasActive());
}

TEST_F(MetatilesWindow, CaptureAndPropertyPaintingOnTheNametable) {
    nes::DocState& s = editor->doc.state;
    nes::stampMetatile(nt(), stripes(1), 4, 4, 2);
    nes::stampMetatile(nt(), stripes(3), 8, 4, 2);
    ++editor->doc.revision;
    editor->metatileCapture = true;
    frames(2);
    const size_t steps = editor->doc.undoStack.size();
    // Without Shift: one block, and capture turns off.
    click(cell(5, 5).x, cell(5, 5).y);
    ASSERT_EQ(s.metatiles.size(), 1u);
    EXPECT_TRUE(nes::sameMetatile(s.metatiles[0], stripes(1), 2));
    EXPECT_EQ(editor->statusText, "Metatile 0 added.");
    EXPECT_FALSE(editor->metatileCapture);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    // With Shift it stays on; a block already there is selected without an undo step.
    editor->metatileCapture = true;
    withShift(true);
    click(cell(9, 4).x, cell(9, 4).y);
    click(cell(4, 4).x, cell(4, 4).y);
    withShift(false);
    EXPECT_EQ(s.metatiles.size(), 2u);
    EXPECT_EQ(editor->curMetatile, 0);
    EXPECT_EQ(editor->statusText, "Already in the list as metatile 0.");
    EXPECT_TRUE(editor->metatileCapture);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    editor->metatileCapture = false;

    // Property painting takes precedence and changes the tile, wherever it shows.
    editor->propPaint = true;
    editor->propsWin.propPaintMask = 0x05;
    frames(1);
    drag(cell(4, 4), cell(5, 4));
    EXPECT_EQ(s.chr.tileProps[1], 0x05);
    EXPECT_EQ(s.chr.tileProps[2], 0x05);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 3);
    rightClick(cell(8, 4));
    EXPECT_EQ(s.chr.tileProps[1], 0x00);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 4);
    editor->propPaint = false;
}

TEST_F(MetatilesWindow, WindowButtonsAndScreenshot) {
    click(tabCentre("Metatiles").x, tabCentre("Metatiles").y);
    frames(2);
    ASSERT_TRUE(shown("Metatiles"));
    nes::DocState& s = editor->doc.state;
    // Collect on a screen of four different blocks and blank.
    for (int k = 0; k < 4; ++k) nes::stampMetatile(nt(), stripes(k), 2 * k, 0, 2);
    ++editor->doc.revision;
    frames(1);
    const ImVec2 collect = centre("Metatiles/Collect every distinct block from the screen (Shift: from all screens of the map)");
    click(collect.x, collect.y);
    EXPECT_EQ(s.metatiles.size(), 5u);
    EXPECT_EQ(editor->statusText, "5 new metatiles (5 total).");
    click(collect.x, collect.y);
    EXPECT_EQ(editor->statusText, "0 new metatiles (5 total).");
    // A click on a list cell selects it and starts stamping.
    frames(1);
    const ImVec2 third = centre("Metatiles/mt2");
    click(third.x, third.y);
    EXPECT_EQ(editor->curMetatile, 2);
    EXPECT_TRUE(editor->metatileStamp);
    // Plus: the Tileset's tile $0F as a new 2x2 metatile.
    editor->curTile = 0x0F;
    editor->subPalette = 1;
    const ImVec2 plus = centre("Metatiles/New metatile from the tiles selected in the Tileset (in the current BG palette)");
    click(plus.x, plus.y);
    ASSERT_EQ(s.metatiles.size(), 6u);
    EXPECT_EQ(s.metatiles[5].tiles[1], 0x00);
    EXPECT_EQ(s.metatiles[5].tiles[2], 0x1F);
    EXPECT_EQ(editor->curMetatile, 5);
    // The editor puts the Tileset's tile into the clicked entry.
    editor->curTile = 3;
    frames(1);
    const ImVec4 ed = item("Metatiles/mted");
    click(ed.x + (ed.z - ed.x) * 0.75f, ed.y + (ed.w - ed.y) * 0.25f);
    EXPECT_EQ(s.metatiles[5].tiles[1], 3);
    editor->curMetatile = 2;
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(3);

    // Kept for review: the Metatiles window alone.
    EXPECT_TRUE(saveWindowShot("Metatiles", "metatiles.png"));
}

TEST_F(MetatilesWindow, SizeSwitchAsksFirstAndUndoesInOneStep) {
    click(tabCentre("Metatiles").x, tabCentre("Metatiles").y);
    nes::DocState& s = editor->doc.state;
    s.metatiles.assign(5, stripes(1));
    editor->curMetatile = 3;
    frames(2);
    ASSERT_TRUE(shown("Metatiles"));
    const size_t steps = editor->doc.undoStack.size();
    // Escape keeps everything.
    click(centre("Metatiles/size4").x, centre("Metatiles/size4").y);
    frames(1);
    ASSERT_TRUE(shown("Change metatile size?"));
    EXPECT_NE(drawnText("Change metatile size?").find("removesthe5metatiles"), std::string::npos);
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(shown("Change metatile size?"));
    EXPECT_EQ(s.metatiles.size(), 5u);
    EXPECT_EQ(s.metatileSize, 2);
    // Switch empties the list as one step; undo brings back the list and the old size.
    click(centre("Metatiles/size4").x, centre("Metatiles/size4").y);
    frames(1);
    click(centre("Change metatile size?/Switch").x, centre("Change metatile size?/Switch").y);
    EXPECT_TRUE(s.metatiles.empty());
    EXPECT_EQ(s.metatileSize, 4);
    EXPECT_EQ(editor->curMetatile, -1);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    chord(ImGuiMod_Ctrl | ImGuiKey_Z);
    EXPECT_EQ(editor->doc.state.metatiles.size(), 5u);
    EXPECT_EQ(editor->doc.state.metatileSize, 2);
    // An empty list changes size at once.
    editor->doc.state.metatiles.clear();
    frames(1);
    click(centre("Metatiles/size4").x, centre("Metatiles/size4").y);
    EXPECT_EQ(editor->doc.state.metatileSize, 4);
    EXPECT_FALSE(shown("Change metatile size?"));
}

TEST_F(MetatilesWindow, PropertiesWindowNamesAndTileFlags) {
    click(tabCentre("Props").x, tabCentre("Props").y);
    frames(2);
    ASSERT_TRUE(shown("Props"));
    nes::DocState& s = editor->doc.state;
    const size_t steps = editor->doc.undoStack.size();
    // A name typed into its field goes into the document once the field is left.
    const ImVec4 field = item("Props/name2");
    click(field.z - 4, (field.y + field.w) / 2);
    for (int i = 0; i < 6; ++i) key(ImGuiKey_Backspace);
    for (char c : std::string("Rope")) {
        ImGui::GetIO().AddInputCharacter((unsigned)c);
        frames(1);
    }
    EXPECT_EQ(s.tilePropNames[2], "Ladder") << "not while typing";
    key(ImGuiKey_Enter);
    frames(1);
    EXPECT_EQ(s.tilePropNames[2], "Rope");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    // The selected tile's flags.
    editor->curTile = 0x105;
    frames(1);
    click(centre("Props/flag3").x, centre("Props/flag3").y);
    EXPECT_EQ(s.chr.tileProps[0x105], 0x08);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    // Turning painting on ends the metatile modes.
    editor->metatileStamp = true;
    const ImVec2 paint = centre(
        "Props/Paint properties: left-click tiles in the Tileset or Nametable to set the checked flags,\n"
        "right-click to clear them. (Painting on the Nametable changes the tile everywhere.)");
    click(paint.x, paint.y);
    EXPECT_TRUE(editor->propPaint);
    EXPECT_FALSE(editor->metatileStamp);
}
