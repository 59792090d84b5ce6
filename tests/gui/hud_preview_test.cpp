// The HUD window's preview and the HUD overlay on the Nametable view in a real window: picking
// parts by clicks, dragging them in whole tiles as one undo step, and the overlay showing the HUD
// over the current screen. Leaves pictures of both next to the test binary.
#include <cfloat>
#include <cstring>

#include "hud_fixture.h"
#include "nes/hud_render.h"
#include "tests/hud_part.h"
#include "ui/theme.h"

class HudPreview : public HudFixture {
protected:
    // A new HUD through the window's button, holding these parts (set between frames, so they are
    // the state the next interaction starts from, not an edit of their own).
    nes::Hud& newHud(const std::vector<nes::HudElem>& parts) {
        const ImVec2 c = centre("HudMaker/New HUD / UI screen area");
        click(c.x, c.y);
        frames(2);
        huds().back().parts = parts;
        ++editor->doc.revision;
        frames(2);
        return huds().back();
    }
    static nes::HudElem part(int kind, int x, int y) { return testhud::part(kind, x, y); }
    // Screen pixels per NES pixel of the preview as last drawn.
    float scale() { return (item("HudMaker/preview").z - item("HudMaker/preview").x) / 256.0f; }
    // Screen position of the NES pixel (x, y) of the preview picture.
    ImVec2 at(float x, float y) {
        const ImVec4 r = item("HudMaker/preview");
        return ImVec2(r.x + x * scale(), r.y + y * scale());
    }
    // A screen of many tiles under a new HUD of one tile part ($42 at 5, 1), the HUD shown over the
    // Nametable view.
    void screenUnderOneTileHud() {
        editor->openPaths({writeStripesChr()});
        nes::DocState& s = editor->doc.state;
        for (int i = 0; i < nes::Nametable::kTiles; ++i) s.nametable.tiles[i] = (uint8_t)(i % 13);
        nes::HudElem tile = part(4, 5, 1);
        tile.tile = 0x42;
        newHud({tile});
        editor->hudOnNametable = true;
        editor->dock.selectTab("Nametable");
    }
    // Both pictures, the HUD window's preview and the overlay, are the screen with the first HUD over
    // it in these colours, rendered from scratch.
    void expectBothPictures(const nes::Palettes& colours, const char* when) {
        const nes::DocState& s = editor->doc.state;
        nes::DocState shown = s;
        shown.palettes = colours;
        nes::Nametable withHud = s.nametable;
        nes::hudRender(shown, huds()[0], withHud);
        std::vector<unsigned int> expected;
        nes::renderScreen(shown, withHud, shown.bgBank, expected, -1, nullptr);
        EXPECT_TRUE(texturePixels(editor->hudWin.hudTexture) == expected) << when << ": the preview";
        EXPECT_TRUE(texturePixels(editor->hudWin.hudOverlayTexture) == expected) << when << ": the overlay";
    }
};

TEST_F(HudPreview, DragsMoveWholeTilesAsOneUndoStepAndUnderHalfATileNothing) {
    newHud({part(4, 5, 1)});
    nes::Document& doc = editor->doc;
    const size_t steps = doc.undoLabels.size();
    const float s = scale();
    ASSERT_GE(s, 1.0f);
    const ImVec2 from = at(5 * 8 + 4, 1 * 8 + 4);  // the centre of the tile part

    // Under half a tile either way: selected, not moved, no step.
    drag(from, ImVec2(from.x + 4 * s - 1, from.y - 4 * s + 1));
    EXPECT_EQ(editor->hudWin.hudPartSel, 0);
    EXPECT_EQ(huds()[0].parts[0].x, 5);
    EXPECT_EQ(huds()[0].parts[0].y, 1);
    EXPECT_EQ(doc.undoLabels.size(), steps);

    // One tile right and one down, through many frames in between: one step.
    drag(from, ImVec2(from.x + 8 * s, from.y + 8 * s), 12);
    EXPECT_EQ(huds()[0].parts[0].x, 6);
    EXPECT_EQ(huds()[0].parts[0].y, 2);
    ASSERT_EQ(doc.undoLabels.size(), steps + 1);
    EXPECT_NE(doc.undoLabels.back().find("HUD"), std::string::npos);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(huds()[0].parts[0].x, 5);
    EXPECT_EQ(huds()[0].parts[0].y, 1);
}

TEST_F(HudPreview, ClicksPickTextInsideALaterBoxTheBoxAroundItOrNothing) {
    nes::HudElem text = part(1, 2, 1), box = part(0, 0, 0);
    text.text = "SCORE";
    box.w = 32;
    box.h = 4;
    newHud({text, box});
    const size_t steps = editor->doc.undoLabels.size();
    struct Case {
        float x, y;  // NES pixels of the picture
        int selected;
    };
    for (const Case& c : {Case{2 * 8 + 20, 12, 0}, Case{20 * 8 + 4, 20, 1}, Case{100, 200, -1}, Case{3 * 8, 8, 0}}) {
        const ImVec2 p = at(c.x, c.y);
        click(p.x, p.y);
        frames(1);
        EXPECT_EQ(editor->hudWin.hudPartSel, c.selected) << c.x << "," << c.y;
    }
    // Picking moves nothing: no step.
    EXPECT_EQ(editor->doc.undoLabels.size(), steps);
    EXPECT_EQ(huds()[0].parts[0].x, 2);
    EXPECT_EQ(huds()[0].parts[1].y, 0);
}

TEST_F(HudPreview, APartBelowTheShownRowsMovesOntoTheLastRowWhenClicked) {
    // Striped tiles on the live screen, so the picture kept for review shows the dimmed rows.
    editor->openPaths({writeStripesChr()});
    for (int i = 0; i < nes::Nametable::kTiles; ++i) editor->doc.state.nametable.tiles[i] = (uint8_t)(i % 7);
    newHud({part(4, 5, 10)});  // four rows: row 10 lies in the dimmed area below
    const size_t steps = editor->doc.undoLabels.size();
    const ImVec2 p = at(5 * 8 + 4, 10 * 8 + 4);
    click(p.x, p.y);
    frames(1);
    EXPECT_EQ(editor->hudWin.hudPartSel, 0);
    EXPECT_EQ(huds()[0].parts[0].x, 5);
    EXPECT_EQ(huds()[0].parts[0].y, 3);
    EXPECT_EQ(editor->doc.undoLabels.size(), steps + 1);

    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(2);
    EXPECT_TRUE(saveWindowShot("HudMaker", "hud_preview.png"));
}

// The overlay on the real Nametable view: the HUD's rows show the HUD over the current screen, also
// while the preview shows it over a blank screen or over the same screen, and follow a switch of the
// current map screen.
TEST_F(HudPreview, TheNametableOverlayShowsTheHudOverTheCurrentScreenAndFollowsIt) {
    editor->openPaths({writeStripesChr()});
    nes::DocState& s = editor->doc.state;
    s.mapWidth = 2;
    s.mapHeight = 1;
    s.screens.assign(2, nes::Nametable());
    for (int i = 0; i < 2; ++i)
        for (int c = 0; c < nes::Nametable::kTiles; ++c) s.screens[(size_t)i].tiles[c] = (uint8_t)((c + i * 40) % 256);
    s.curScreen = 0;
    s.nametable = s.screens[0];
    nes::HudElem tile = part(4, 5, 1);
    tile.tile = 0x42;
    tile.palette = 3;
    newHud({tile});
    huds()[0].bgTile = -1;  // the screen stays under the HUD's rows
    huds()[0].rows = 3;
    editor->hudOnNametable = true;
    editor->hudWin.hudShowScreen = false;
    ++editor->doc.revision;
    editor->dock.selectTab("Nametable");
    editor->ntWin.ntZoom = 2;  // the whole width in view, without grid lines over it
    editor->showTileGrid = editor->showAttrGrid = false;
    // The HUD window floats aside, off the Nametable view.
    ImGui::SetWindowPos("###HudMaker", ImVec2(1300, 40));
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(4);
    ASSERT_TRUE(shown("HudMaker"));

    // What the view must show: the live screen with the HUD drawn into its rows (a copy: the
    // overlay never writes the screen).
    auto check = [&](const char* when) {
        int w = 0, h = 0;
        const std::vector<uint32_t> shot = grab(w, h);
        nes::Nametable withHud = s.nametable;
        nes::hudRender(s, huds()[0], withHud);
        std::vector<unsigned int> expected, live;
        nes::renderScreen(s, withHud, s.bgBank, expected, -1, nullptr);
        nes::renderScreen(s, s.nametable, s.bgBank, live, -1, nullptr);
        const ImVec2 o = editor->ntWin.screenOrigin;
        const float z = editor->ntWin.cellSize / 8;
        // Every pixel of the HUD's three rows and the row below them, left of the floating tools.
        int hudPixels = 0, wrong = 0;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 192; ++x) {
                if (y == 23 || y == 24) continue;  // under the split line
                const size_t i = (size_t)y * 256 + x;
                hudPixels += expected[i] != live[i];
                const int gx = (int)(o.x + (x + 0.5f) * z), gy = (int)(o.y + (y + 0.5f) * z);
                ASSERT_TRUE(gx >= 0 && gy >= 0 && gx < w && gy < h);
                if ((shot[(size_t)gy * w + gx] | 0xFF000000u) != (expected[i] | 0xFF000000u) && wrong++ == 0)
                    ADD_FAILURE() << when << ": first wrong pixel " << x << "," << y;
            }
        EXPECT_EQ(wrong, 0) << when;
        const int lineY = (int)(o.y + 24 * z), lineX = (int)(o.x + 100 * z);
        EXPECT_EQ(shot[(size_t)lineY * w + lineX] | 0xFF000000u, ui::kAccent | 0xFF000000u) << "the split line";
        EXPECT_GT(hudPixels, 0) << "the HUD's own cells differ from the screen";
        EXPECT_NE(s.nametable.tiles[1 * 32 + 5], 0x42) << "the overlay only draws";
    };
    check("screen 0");
    // Each picture keeps its own key: the preview's without the screen behind, the overlay's with it.
    const std::string revision = std::to_string((unsigned)editor->doc.revision);
    EXPECT_EQ(editor->hudWin.hudTextureKey.rfind(revision + "|0|0|0|", 0), 0u) << editor->hudWin.hudTextureKey;
    EXPECT_EQ(editor->hudWin.hudOverlayKey.rfind(revision + "|0|1|0|", 0), 0u) << editor->hudWin.hudOverlayKey;

    editor->setScreen(1);
    frames(3);
    ASSERT_EQ(s.curScreen, 1);
    check("screen 1");
    // With the screen behind the preview too, both pictures are the same one.
    editor->hudWin.hudShowScreen = true;
    huds()[0].parts[0].x += 1;
    ++editor->doc.revision;
    frames(3);
    EXPECT_EQ(editor->hudWin.hudTextureKey, editor->hudWin.hudOverlayKey);
    check("screen 1, the preview with the screen behind");
    nes::Nametable withHud = s.nametable;
    nes::hudRender(s, huds()[0], withHud);
    std::vector<unsigned int> expected;
    nes::renderScreen(s, withHud, s.bgBank, expected, -1, nullptr);
    EXPECT_TRUE(texturePixels(editor->hudWin.hudTexture) == expected) << "the preview";
    EXPECT_TRUE(texturePixels(editor->hudWin.hudOverlayTexture) == expected) << "the overlay";
    EXPECT_TRUE(saveWindowShot("Nametable", "hud_overlay.png"));
}

// A playing colour cycle changes the colours without an edit: both pictures show the cycled colours
// while it plays and the true ones once it stops, as a render from scratch does.
TEST_F(HudPreview, BothPicturesFollowAColourCycleAndItsEnd) {
    screenUnderOneTileHud();
    nes::DocState& s = editor->doc.state;
    frames(3);
    const nes::Palettes truth = s.palettes;
    expectBothPictures(truth, "before");

    nes::ColorCycle cycle;
    cycle.palette = 0;
    cycle.frames = 1;
    cycle.colors = {0x16, 0x2A};
    s.colorCycles = {cycle};
    ++editor->doc.revision;
    frames(1);
    editor->palAnim.palAnimPlay = true;
    frames(3);
    ASSERT_NE(editor->palAnim.palPreviewShown, truth);
    expectBothPictures(editor->palAnim.palPreviewShown, "playing");
    editor->palAnim.palAnimPlay = false;
    frames(2);
    ASSERT_EQ(s.palettes, truth);
    expectBothPictures(truth, "stopped");
}

// A Nametable edit while a palette swap shows another set puts the true colours back for the rest of
// that frame, where both pictures are drawn. A swap that has reached its last step never changes
// the colours again: the pictures must still show the swapped colours in the frames after it.
TEST_F(HudPreview, BothPicturesKeepTheShownColoursAfterAnEditWhileASwapShows) {
    screenUnderOneTileHud();
    nes::DocState& s = editor->doc.state;
    ImGui::SetWindowPos("###HudMaker", ImVec2(1300, 40));  // aside, off the Nametable view
    nes::Palettes other = s.palettes;
    for (int p = 0; p < 4; ++p)
        for (int e = 1; e < 4; ++e) other.set(p, e, (uint8_t)(0x21 + p * 4 + e));
    s.paletteSets = {{"Day", s.palettes}, {"Night", other}};
    s.curPaletteSet = 0;
    nes::PalSwapAnim swap;
    swap.loop = 0;
    swap.steps = {{1, 1}};
    s.palSwapAnims = {swap};
    ++editor->doc.revision;
    editor->palAnim.palAnimPlay = true;
    frames(3);
    ASSERT_EQ(editor->palAnim.palPreviewShown, other);
    expectBothPictures(editor->palAnim.palPreviewShown, "swapped");

    // A pencil click on the screen below the HUD's rows, with a tile that is not there yet.
    ASSERT_EQ(editor->tool, ToolPencil);
    editor->curTile = 0x42;
    const size_t steps = editor->doc.undoStack.size();
    click(cell(10, 20).x, cell(10, 20).y);
    ASSERT_EQ(editor->doc.undoStack.size(), steps + 1);
    frames(2);
    ASSERT_EQ(editor->palAnim.palPreviewShown, other);
    expectBothPictures(editor->palAnim.palPreviewShown, "after the edit");
}

TEST_F(HudPreview, WithoutHudsTheOverlayDrawsNothing) {
    editor->hudOnNametable = true;
    editor->dock.selectTab("Nametable");
    frames(4);
    ASSERT_TRUE(huds().empty());
    EXPECT_EQ(editor->hudWin.hudOverlayTexture.id, 0u);
    EXPECT_EQ(editor->hudWin.hudTexture.id, 0u);
    EXPECT_TRUE(editor->hudWin.hudOverlayKey.empty());
}
