// The Nametable window in a real window: tile and attribute strokes, picking, fills and shapes,
// cell selections moved and pasted with the mouse and the keys, the wheel zoom about the pointer,
// and a screenshot of a loaded screen.
#include <cfloat>
#include <cstring>
#include <fstream>
#include <set>

#include "app/move_cursor.h"
#include "gui_fixture.h"
#include "nes/palette.h"
#include "nes/render.h"
#include "ui/icons.h"
#include "ui/theme.h"

namespace {

class NametableWindow : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        // Zoom 2 keeps the whole screen inside the panel of the default layout.
        editor->ntWin.ntZoom = 2;
        frames(2);
    }
    nes::Nametable& nt() { return editor->doc.state.nametable; }
    // The colour of the first glyph `utf8` a window drew in the last frame; 0 when it drew none.
    static ImU32 glyphColour(const std::string& idOrName, const char* utf8) {
        ImGuiWindow* w = window(idOrName);
        unsigned int cp = 0;
        ImTextCharFromUtf8(&cp, utf8, nullptr);
        if (!w || !w->Active) return 0;
        for (ImFont* font : ImGui::GetIO().Fonts->Fonts) {
            const ImFontGlyph* g = font->FindGlyphNoFallback((ImWchar)cp);
            if (!g) continue;
            const ImVector<ImDrawVert>& v = w->DrawList->VtxBuffer;
            for (int i = 0; i + 2 < v.Size; ++i)
                if (v[i].uv.x == g->U0 && v[i].uv.y == g->V0 && v[i + 2].uv.x == g->U1 && v[i + 2].uv.y == g->V1) return v[i].col;
        }
        return 0;
    }
    // The scrolled view that holds the screen.
    static ImGuiWindow* screenView() {
        for (ImGuiWindow* c : GImGui->Windows)
            if (c->ParentWindow == window("Nametable") && std::strstr(c->Name, "##ntscroll")) return c;
        return nullptr;
    }
    static bool viewDrew(ImU32 colour) {
        ImGuiWindow* v = screenView();
        if (!v) return false;
        for (const ImDrawVert& x : v->DrawList->VtxBuffer)
            if (x.col == colour) return true;
        return false;
    }
    // A drag with modifiers held throughout.
    void dragWith(ImGuiKeyChord mods, ImVec2 from, ImVec2 to) {
        ImGuiIO& io = ImGui::GetIO();
        const ImGuiKey keys[] = {ImGuiMod_Ctrl, ImGuiMod_Shift, ImGuiMod_Alt};
        for (ImGuiKey k : keys)
            if (mods & k) io.AddKeyEvent(k, true);
        frames(1);
        drag(from, to, 4);
        for (ImGuiKey k : keys)
            if (mods & k) io.AddKeyEvent(k, false);
        frames(1);
    }
};

}  // namespace

TEST_F(NametableWindow, PencilStampsTheTilesetBlockInOneUndoStep) {
    ASSERT_TRUE(shown("Nametable"));
    ASSERT_EQ(editor->tool, ToolPencil);
    ASSERT_EQ(editor->ntWin.cellSize, 16.0f);
    // A 2x2 block from tile $1F: it wraps to column 0 of the same rows ($1F $10 / $2F $20).
    editor->curTile = 0x1F;
    editor->editTilesW = editor->editTilesH = 2;
    const size_t steps = editor->doc.undoStack.size();
    drag(cell(4, 4), cell(9, 4));
    for (int x = 4; x <= 9; ++x) {
        EXPECT_EQ(nt().tiles[4 * 32 + x], (x - 4) % 2 == 0 ? 0x1F : 0x10) << x;
        EXPECT_EQ(nt().tiles[5 * 32 + x], (x - 4) % 2 == 0 ? 0x2F : 0x20) << x;
    }
    EXPECT_EQ(nt().tiles[4 * 32 + 10], 0) << "whole blocks on the 2-cell grid from the first stamp";
    EXPECT_EQ(nt().tiles[6 * 32 + 4], 0);
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Pencil \xC2\xB7 Nametable");
    EXPECT_TRUE(editor->doc.namDirty);
    EXPECT_EQ(editor->focusedView, 2);

    // The hover readout, and a block stamped at the right edge stays on the screen.
    mouseTo(cell(5, 5).x, cell(5, 5).y);
    EXPECT_EQ(editor->statusInfo, "X 5  Y 5   tile $20   pal 0   $20A5");
    click(cell(31, 0).x, cell(31, 0).y);
    EXPECT_EQ(nt().tiles[31], 0x1F);
    EXPECT_EQ(nt().tiles[32 + 31], 0x2F);
    EXPECT_EQ(nt().tiles[32], 0) << "nothing wraps to the other side";

    // A right click picks the cell's tile; in Tiles mode a sprite sub-palette stays current.
    editor->subPalette = 5;
    rightClick(cell(5, 4));
    EXPECT_EQ(editor->curTile, 0x10);
    EXPECT_EQ(editor->subPalette, 5);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2) << "picking records nothing";
}

TEST_F(NametableWindow, AttributesFillsAndShapes) {
    // Attributes mode paints the current sub-palette into 2x2 areas.
    editor->ntPaintMode = 1;
    editor->subPalette = 2;
    frames(1);
    drag(cell(2, 2), cell(7, 2));
    for (int ax = 0; ax < 6; ++ax) EXPECT_EQ(nt().attributes[16 + ax], (ax >= 1 && ax <= 3) ? 2 : 0) << ax;
    mouseTo(cell(3, 3).x, cell(3, 3).y);
    EXPECT_EQ(editor->statusInfo, "X 3  Y 3   tile $00   pal 2   $2063");
    // A right click there picks the area's palette, whatever sub-palette was current.
    editor->subPalette = 6;
    rightClick(cell(0, 0));
    EXPECT_EQ(editor->subPalette, 0);

    // Fill in Tiles mode: every cell 4-connected to the click that shows its tile.
    editor->ntPaintMode = 0;
    editor->selectTool(ToolFill);
    editor->curTile = 7;
    editor->editTilesW = editor->editTilesH = 1;
    for (int x = 0; x < 32; ++x) nt().tiles[10 * 32 + x] = 1;  // a wall across row 10
    ++editor->doc.revision;
    frames(1);
    const size_t steps = editor->doc.undoStack.size();
    click(cell(3, 3).x, cell(3, 3).y);
    EXPECT_EQ(nt().tiles[0], 7);
    EXPECT_EQ(nt().tiles[9 * 32 + 31], 7);
    EXPECT_EQ(nt().tiles[10 * 32], 1);
    EXPECT_EQ(nt().tiles[11 * 32], 0) << "the wall stops the fill";
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Fill \xC2\xB7 Nametable");
    // A 1x1 fill over cells that already show the tile records nothing.
    click(cell(3, 3).x, cell(3, 3).y);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);

    // A rectangle is applied on release; Shift makes it square.
    editor->selectTool(ToolRect);
    editor->curTile = 9;
    frames(1);
    dragWith(ImGuiMod_Shift, cell(12, 12), cell(15, 13));
    for (int y = 12; y <= 15; ++y)
        for (int x = 12; x <= 15; ++x)
            EXPECT_EQ(nt().tiles[y * 32 + x], (x == 12 || x == 15 || y == 12 || y == 15) ? 9 : 0) << x << "," << y;
    EXPECT_EQ(editor->doc.undoLabels.back(), "Rectangle \xC2\xB7 Nametable");
}

TEST_F(NametableWindow, SelectionMovedWithTheMouseAndPastedWithTheKeys) {
    for (int i = 0; i < 960; ++i) nt().tiles[i] = (uint8_t)(i % 200 + 1);
    ++editor->doc.revision;
    editor->selectTool(ToolSelRect);
    frames(1);
    // Select cells (2,2)-(3,3) and drag them two cells right.
    drag(cell(2, 2), cell(3, 3));
    EXPECT_EQ(editor->ntWin.ntSel.count(), 4);
    // Over the selection the window shows the four-way move cursor (GLFW 3.3 has none of its own).
    mouseTo(cell(2, 2).x, cell(2, 2).y);
    frames(1);
    EXPECT_EQ(movecursor::shown(), ImGuiMouseCursor_ResizeAll);
    mouseTo(cell(20, 20).x, cell(20, 20).y);
    frames(1);
    EXPECT_EQ(movecursor::shown(), ImGuiMouseCursor_Arrow);
    EXPECT_TRUE(editor->ntSelKeysActive());
    drag(cell(2, 2), cell(4, 2));
    ASSERT_TRUE(editor->ntWin.ntSel.floating);
    EXPECT_EQ(editor->ntWin.ntSel.offsetX, 2);
    EXPECT_EQ(nt().tiles[2 * 32 + 2], 2 * 32 + 2 + 1) << "nothing changes before the block is placed";
    const size_t steps = editor->doc.undoStack.size();
    key(ImGuiKey_Enter);
    EXPECT_FALSE(editor->ntWin.ntSel.floating);
    EXPECT_EQ(nt().tiles[2 * 32 + 4], 2 * 32 + 2 + 1);
    EXPECT_EQ(nt().tiles[3 * 32 + 5], 3 * 32 + 3 + 1);
    EXPECT_EQ(nt().tiles[2 * 32 + 2], 0) << "vacated";
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Move tiles \xC2\xB7 Nametable");

    // Copy, paste, nudge down twice and place: a copy of the block two rows lower.
    chord(ImGuiMod_Ctrl | ImGuiKey_C);
    EXPECT_EQ(editor->statusText, "4 tiles copied.");
    chord(ImGuiMod_Ctrl | ImGuiKey_V);
    ASSERT_TRUE(editor->ntWin.ntSel.floating);
    EXPECT_TRUE(editor->ntWin.ntSel.pasted);
    key(ImGuiKey_DownArrow);
    key(ImGuiKey_DownArrow);
    key(ImGuiKey_Enter);
    EXPECT_EQ(nt().tiles[4 * 32 + 4], 2 * 32 + 2 + 1);
    EXPECT_EQ(nt().tiles[5 * 32 + 5], 3 * 32 + 3 + 1);
    EXPECT_EQ(nt().tiles[2 * 32 + 4], 2 * 32 + 2 + 1) << "a paste vacates nothing";
    EXPECT_EQ(editor->doc.undoLabels.back(), "Copy tiles \xC2\xB7 Nametable");

    // Delete clears the selection to the fill tile; Escape then deselects.
    key(ImGuiKey_Delete);
    EXPECT_EQ(nt().tiles[4 * 32 + 4], 0);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Clear tiles \xC2\xB7 Nametable");
    key(ImGuiKey_Escape);
    EXPECT_FALSE(editor->ntWin.ntSel.has());
    EXPECT_EQ(editor->statusText, "Deselected.");

    // A paste that is nudged and then undone leaves the document and the selection as they were.
    chord(ImGuiMod_Ctrl | ImGuiKey_V);
    key(ImGuiKey_RightArrow);
    const size_t before = editor->doc.undoStack.size();
    chord(ImGuiMod_Ctrl | ImGuiKey_Z);
    EXPECT_FALSE(editor->ntWin.ntSel.floating);
    EXPECT_FALSE(editor->ntWin.ntSel.has());
    EXPECT_EQ(editor->doc.undoStack.size(), before);
}

TEST_F(NametableWindow, SelectionOpensInTheTileEditor) {
    editor->selectTool(ToolSelRect);
    frames(1);
    drag(cell(5, 6), cell(7, 7));
    key(ImGuiKey_E);
    EXPECT_EQ(editor->editFromNametable, 1);
    EXPECT_EQ(editor->ntAreaX, 5);
    EXPECT_EQ(editor->ntAreaY, 6);
    EXPECT_EQ(editor->ntAreaW, 3);
    EXPECT_EQ(editor->ntAreaH, 2);
    EXPECT_EQ(editor->statusText, "Tile Editor: 3\xC3\x97" "2 tiles of the nametable. Edits change those tiles everywhere they're used.");
    // Once the selection is gone the Tile Editor goes back to the Tileset block.
    editor->ntSelClear();
    frames(2);
    EXPECT_EQ(editor->editFromNametable, 0);
}

TEST_F(NametableWindow, ToolbarButtons) {
    // Every button of the toolbar is built: none says it is not available yet.
    int unbuilt = 0;
    std::string layers;
    for (const auto& [k, r] : editor->tileWin.items) {
        if (k.rfind("Nametable/", 0) != 0) continue;
        if (k.find("Nametable Layers:") != std::string::npos) layers = k;
        if (k.find(" is not available yet.") != std::string::npos) ++unbuilt;
    }
    EXPECT_EQ(unbuilt, 0);
    // The layers button opens the Nametable Layers window.
    ASSERT_FALSE(layers.empty());
    click(centre(layers).x, centre(layers).y);
    EXPECT_TRUE(editor->showNametableLayers);
    editor->showNametableLayers = false;
    frames(2);
    // Zoom buttons step at once; the count starts at 0 on a map of two screens.
    click(centre("Nametable/Zoom in (mouse wheel)").x, centre("Nametable/Zoom in (mouse wheel)").y);
    EXPECT_EQ(editor->ntWin.ntZoom, 3);
    editor->doc.state.mapWidth = 2;
    frames(2);
    EXPECT_NE(drawnText("Nametable").find("screen0/2"), std::string::npos);
    click(centre("Nametable/Next screen of the map").x, centre("Nametable/Next screen of the map").y);
    EXPECT_EQ(editor->doc.state.curScreen, 1);
    EXPECT_EQ(editor->statusText, "Editing screen 1 (1, 0).");
}

// One switch for the tile animations and the colour cycles: pause and selected while either plays,
// a click then stops both; otherwise it starts what the document has.
TEST_F(NametableWindow, AnimationSwitchStopsEitherAndStartsWhatExists) {
    const std::string key =
        "Nametable/Play the animations here and on the Map: tile animations (CHR Animation window)\nand color cycling / "
        "palette swaps (Color Cycling window)";
    const ImU32 selectedText = ImGui::ColorConvertFloat4ToU32(ImVec4(0.08f, 0.08f, 0.10f, 1.0f));
    nes::DocState& s = editor->doc.state;
    s.colorCycles.push_back(nes::ColorCycle{});
    editor->palAnim.palAnimPlay = true;  // started in the Color Cycling window
    frames(2);
    EXPECT_EQ(glyphColour("Nametable", ICON_PAUSE), selectedText) << "cycles play: pause, selected";
    EXPECT_EQ(glyphColour("Nametable", ICON_PLAY), 0u);
    click(centre(key).x, centre(key).y);
    frames(1);
    EXPECT_FALSE(editor->palAnim.palAnimPlay);
    EXPECT_FALSE(editor->chrAnimPlay);
    EXPECT_NE(glyphColour("Nametable", ICON_PLAY), 0u);
    EXPECT_NE(glyphColour("Nametable", ICON_PLAY), selectedText);
    // Without tile animations a click starts the cycles alone.
    click(centre(key).x, centre(key).y);
    frames(1);
    EXPECT_TRUE(editor->palAnim.palAnimPlay);
    EXPECT_FALSE(editor->chrAnimPlay);
    const std::string text = drawnText("Nametable");
    EXPECT_EQ(text.find("bank"), text.find("BGbank") + 2) << "no bank count while only the cycles play: " << text;

    // Tile animations alone: pages of 64 tiles 0, 1 and 5 lie in banks 0 and 1.
    editor->palAnim.palAnimPlay = false;
    s.colorCycles.clear();
    nes::ChrAnim swap;
    swap.regionSize = 64;
    swap.pages = {0, 1, 5};
    swap.durations = {8, 8, 8};
    s.chrAnims.push_back(swap);
    frames(2);
    click(centre(key).x, centre(key).y);
    frames(1);
    EXPECT_TRUE(editor->chrAnimPlay);
    EXPECT_FALSE(editor->palAnim.palAnimPlay);
    EXPECT_NE(drawnText("Nametable").find("2banks"), std::string::npos);
    const ImVec2 banks = centre("Nametable/animBanks");
    mouseTo(banks.x, banks.y);
    EXPECT_EQ(tooltipText(), withoutSpaces("The tile animations use frames from 2 different 4 KB CHR banks."));
    swap.pages = {4};
    s.chrAnims = {swap};
    frames(2);
    EXPECT_NE(drawnText("Nametable").find("1bank"), std::string::npos);
    EXPECT_EQ(drawnText("Nametable").find("1banks"), std::string::npos);
    click(centre(key).x, centre(key).y);
    EXPECT_FALSE(editor->chrAnimPlay);
}

// Under pixel painting or an extras mode a shape tool belongs to them: no cell shape is dragged
// and no cell squares cover their preview.
TEST_F(NametableWindow, ShapeToolDragsNoCellShapeWhenPixelsOrExtrasHoldTheMouse) {
    editor->selectTool(ToolRect);
    struct Case {
        const char* name;
        bool pixels, props;
    };
    for (const Case& c : {Case{"pixel painting", true, false}, Case{"property painting", false, true},
                          Case{"the cells", false, false}}) {
        editor->ntPaintPixels = c.pixels;
        editor->propPaint = c.props;
        frames(2);
        ASSERT_EQ(editor->tool, ToolRect) << c.name;
        const ImVec2 a = cell(3, 3), b = cell(6, 5);
        mouseTo(a.x, a.y);
        mouseButton(true);
        mouseTo((a.x + b.x) / 2, (a.y + b.y) / 2);
        mouseTo(b.x, b.y);
        const bool cells = !c.pixels && !c.props;
        EXPECT_EQ(editor->ntWin.ntShapeDrag, cells) << c.name;
        EXPECT_EQ(viewDrew(ui::kAccentSoft), cells) << c.name;
        mouseButton(false);
        frames(1);
    }
    editor->propPaint = false;
    editor->ntPaintPixels = false;
}

// A message with line breaks shows on the status bar's one row, the breaks as spaces.
TEST_F(NametableWindow, StatusBarShowsAMultiLineMessageOnOneRow) {
    editor->ntPaintMode = 1;
    frames(1);
    key(ImGuiKey_T);
    ASSERT_EQ(editor->statusText, "Text:\nNot available on the Nametable in Attributes mode.");
    frames(1);
    EXPECT_NE(drawnText("##StatusBar").find("Text:NotavailableontheNametableinAttributesmode."), std::string::npos)
        << drawnText("##StatusBar");
    // Every glyph of the bar on one text row.
    ImGuiWindow* bar = window("##StatusBar");
    ASSERT_NE(bar, nullptr);
    std::set<std::pair<float, float>> glyphCorners;
    for (ImFont* font : ImGui::GetIO().Fonts->Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) glyphCorners.insert({g.U0, g.V0});
    float top = FLT_MAX, bottom = -FLT_MAX;
    const ImVector<ImDrawVert>& v = bar->DrawList->VtxBuffer;
    for (int i = 0; i + 3 < v.Size; ++i)
        if (glyphCorners.count({v[i].uv.x, v[i].uv.y})) {
            top = std::min(top, v[i].pos.y);
            bottom = std::max(bottom, v[i + 2].pos.y);
            i += 3;
        }
    EXPECT_LT(bottom - top, 1.5f * ImGui::GetFontSize());
}

TEST_F(NametableWindow, WheelZoomKeepsThePixelUnderThePointer) {
    const ImVec2 m(cell(17, 14).x + 3, cell(17, 14).y - 5);
    mouseTo(m.x, m.y);
    const ImVec2 o = editor->ntWin.screenOrigin;
    const int px = (int)std::floor((m.x - o.x) / 2), py = (int)std::floor((m.y - o.y) / 2);
    ImGui::GetIO().AddMouseWheelEvent(0, 1);
    frames(3);
    EXPECT_EQ(editor->ntWin.ntZoom, 3);
    EXPECT_FALSE(editor->ntWin.ntZoomPending);
    const ImVec2 o3 = editor->ntWin.screenOrigin;
    EXPECT_NEAR((m.x - o3.x) / 3, px + 0.5f, 0.6f);
    EXPECT_NEAR((m.y - o3.y) / 3, py + 0.5f, 0.6f);
    ImGui::GetIO().AddMouseWheelEvent(0, -1);
    frames(2);
    ImGui::GetIO().AddMouseWheelEvent(0, -1);
    frames(2);
    EXPECT_EQ(editor->ntWin.ntZoom, 1);
    // Out from 1 changes nothing and leaves nothing pending.
    ImGui::GetIO().AddMouseWheelEvent(0, -1);
    frames(1);
    EXPECT_FALSE(editor->ntWin.ntZoomPending);
    EXPECT_EQ(editor->ntWin.ntZoom, 1);
}

TEST_F(NametableWindow, LoadedScreenScreenshot) {
    // Tiles in stripes, and the fixture screen.
    editor->openPaths({writeStripesChr(), std::string(PIXAROON_TEST_DATA) + "/files/screen.nam"});
    editor->ntWin.attrClashCheck = true;
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(3);
    int w = 0, h = 0;
    const std::vector<uint32_t> shot = grab(w, h);
    // The screen is drawn as the renderer sees it: compare one pixel inside cell (10, 3).
    std::vector<unsigned int> screen;
    nes::renderNametable(editor->doc.state, screen);
    const ImVec2 o = editor->ntWin.screenOrigin;
    const int sx = 10 * 8 + 5, sy = 3 * 8 + 6;
    const int gx = (int)(o.x + sx * 2 + 1), gy = (int)(o.y + sy * 2 + 1);
    ASSERT_TRUE(gx >= 0 && gy >= 0 && gx < w && gy < h);
    EXPECT_EQ(shot[(size_t)gy * w + gx] | 0xFF000000u, screen[(size_t)sy * 256 + sx] | 0xFF000000u);
    // Kept for review: the Nametable window alone.
    EXPECT_TRUE(saveWindowShot("Nametable", "nametable_window.png"));
}

// "Paint pixels" on the real window: a Pencil stroke over blank cells becomes new tiles of the
// bank, the nametable points at them, and one undo step takes back both.
TEST_F(NametableWindow, PixelStrokeBecomesNewTilesAndUndoesInOneStep) {
    ASSERT_TRUE(shown("Nametable"));
    editor->ntPaintPixels = true;
    editor->primaryColor = 3;
    frames(2);
    const nes::DocState before = editor->doc.state;
    const size_t steps = editor->doc.undoStack.size();
    // Across two cells of row 3: two new tiles, every other cell untouched.
    const ImVec2 o = editor->ntWin.screenOrigin;
    const float z = (float)editor->ntWin.ntZoom;
    drag(ImVec2(o.x + 2.5f * z, o.y + 26.5f * z), ImVec2(o.x + 13.5f * z, o.y + 26.5f * z), 6);
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Pencil \xC2\xB7 Nametable");
    const int left = nt().tiles[3 * 32 + 0], right = nt().tiles[3 * 32 + 1];
    EXPECT_NE(left, 0);
    EXPECT_NE(right, 0);
    EXPECT_NE(left, right);
    const nes::Chr& chr = editor->doc.state.chr;
    const int bank = editor->doc.state.bgBank;
    // Row 2 of each new tile holds the stroke's colour from x = 2 (left) and to x = 13 (right).
    EXPECT_EQ(chr.composite[(size_t)(bank * 256 + left)].pixels[2 * 8 + 2], 3);
    EXPECT_EQ(chr.composite[(size_t)(bank * 256 + right)].pixels[2 * 8 + 5], 3);
    EXPECT_EQ(chr.composite[(size_t)(bank * 256 + right)].pixels[2 * 8 + 6], 0);
    EXPECT_TRUE(editor->doc.chrDirty);
    EXPECT_TRUE(editor->doc.namDirty);
    editor->undo();
    frames(1);
    EXPECT_EQ(0, std::memcmp(editor->doc.state.nametable.tiles, before.nametable.tiles, sizeof before.nametable.tiles));
    for (size_t i = 0; i < before.chr.composite.size(); ++i)
        ASSERT_EQ(0, std::memcmp(editor->doc.state.chr.composite[i].pixels, before.chr.composite[i].pixels, 64)) << i;
}
