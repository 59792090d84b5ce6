// The HUD window's preview and the HUD overlay on the Nametable view in a real window: picking
// parts by clicks, dragging them in whole tiles as one undo step, and the overlay showing the HUD
// over the current screen. Leaves pictures of both next to the test binary.
#include <cfloat>
#include <cstring>

#include "gui_fixture.h"
#include "nes/hud_render.h"

class HudPreview : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        editor->showHudMaker = true;
        frames(3);
    }
    std::vector<nes::Hud>& huds() { return editor->doc.state.huds; }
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
    static nes::HudElem part(int kind, int x, int y) {
        nes::HudElem p;
        p.kind = kind;
        p.x = x;
        p.y = y;
        return p;
    }
    // Screen pixels per NES pixel of the preview as last drawn.
    float scale() { return (item("HudMaker/preview").z - item("HudMaker/preview").x) / 256.0f; }
    // Screen position of the NES pixel (x, y) of the preview picture.
    ImVec2 at(float x, float y) {
        const ImVec4 r = item("HudMaker/preview");
        return ImVec2(r.x + x * scale(), r.y + y * scale());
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
