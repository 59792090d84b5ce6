// The Color Cycling and Palette Fades windows in a real window: a cycle plays on the Nametable while
// a project saved from the File menu keeps the true colours, pictures made while it played show the
// true colours again once it stops, the windows' buttons record their undo steps, and a picture of
// the Color Cycling window is kept for review.
#include "gui_fixture.h"

#include "app/dialogs.h"
#include "nes/ines.h"
#include "nes/palanim.h"
#include "nes/project.h"
#include "ui/icons.h"

namespace {

class PaletteEffects : public GuiFixture {
protected:
    nes::Palettes truth;
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        editor->tileWin.logItems = true;
        nes::DocState& s = editor->doc.state;
        // The whole screen shows colour 1 of sub-palette 0, which the "Lights" list never holds.
        for (auto& px : s.chr.layers[0].tiles[0].pixels) px = 1;
        s.chr.recomposite(0);
        s.palettes.set(0, 0, 0x0F);
        s.palettes.set(0, 1, 0x01);
        s.palettes.set(0, 2, 0x11);
        s.palettes.set(0, 3, 0x21);
        truth = s.palettes;
        ++editor->doc.revision;
        frames(8);
    }
    // The "Lights" cycle: entry 1 of sub-palette 0 through two colours, neither of them the true $01.
    static nes::ColorCycle lightsCycle() {
        nes::ColorCycle lights;
        lights.name = "Lights";
        lights.palette = 0;
        lights.listSlot = 1;
        lights.frames = 2;
        lights.colors = {0x30, 0x16};
        return lights;
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }
    void clickItem(const std::string& key) {
        const ImVec2 c = centre(key);
        click(c.x, c.y);
    }
    // The key of a logged item whose name ends with `label` (menu items are logged under their menu).
    std::string itemEndingWith(const std::string& label) const {
        for (const auto& it : editor->tileWin.items)
            if (it.first.size() >= label.size() && it.first.compare(it.first.size() - label.size(), label.size(), label) == 0)
                return it.first;
        return std::string();
    }
    uint32_t pixelAt(const std::vector<uint32_t>& px, int w, ImVec2 p) const {
        return px[(size_t)(int)p.y * w + (int)p.x] | 0xFF000000u;
    }
};

}  // namespace

TEST_F(PaletteEffects, ACyclePlaysWhileTheSavedProjectKeepsTheTrueColours) {
    const nes::ColorCycle lights = lightsCycle();
    editor->doc.state.colorCycles = {lights};
    editor->showColorCycles = true;
    frames(3);
    ASSERT_TRUE(shown("ColorCycles"));
    clickItem("ColorCycles/play");
    ASSERT_TRUE(editor->palAnim.palAnimPlay);
    EXPECT_TRUE(editor->wantsContinuousFrames());

    // The Nametable shows the cycled colour of entry 1 instead of the true $01.
    frames(4);
    const uint8_t shownColour = editor->palAnim.palPreviewShown.get(0, 1);
    EXPECT_TRUE(shownColour == 0x30 || shownColour == 0x16) << (int)shownColour;
    EXPECT_EQ(editor->doc.state.palettes, truth);  // between frames the document holds the true ones
    int w = 0, h = 0;
    const std::vector<uint32_t> px = grab(w, h);
    const ImVec4 canvas = item("Nametable/canvas");
    const float scale = (canvas.z - canvas.x) / 256.0f;
    // A pixel inside the first tile, clear of the grid and of the Color Cycling window.
    const ImVec2 inTile(canvas.x + 3.5f * scale, canvas.y + 3.5f * scale);
    ImGuiWindow* cycles = window("ColorCycles");
    ASSERT_FALSE(cycles->Rect().Contains(inTile)) << "the Color Cycling window covers the screen";
    EXPECT_EQ(pixelAt(px, w, inTile), nes::masterColorU32(shownColour));

    // Saved from the File menu during a frame that plays the cycle.
    const std::string file = dir + "/lights.pxp";
    dialogs::setResponderForTests([&](const dialogs::Request&) { return std::vector<std::string>{file}; });
    click(20, ImGui::GetFrameHeight() * 0.5f);  // the File menu
    const std::string saveAs = itemEndingWith(ICON_PROJECT "  Save Project As...");
    ASSERT_FALSE(saveAs.empty());
    clickItem(saveAs);
    frames(2);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_NE(editor->palAnim.palPreviewShown, truth);  // the preview ran through the save
    nes::Document reopened;
    std::string message;
    ASSERT_TRUE(nes::loadProject(reopened, file, message)) << message;
    EXPECT_EQ(reopened.state.palettes, truth);
    ASSERT_EQ(reopened.state.colorCycles.size(), 1u);
    EXPECT_EQ(reopened.state.colorCycles[0].colors, lights.colors);

    // Stop: the true colours come back on the Nametable.
    clickItem("ColorCycles/play");
    EXPECT_FALSE(editor->palAnim.palAnimPlay);
    frames(2);
    const std::vector<uint32_t> after = grab(w, h);
    EXPECT_EQ(pixelAt(after, w, inTile), nes::masterColorU32(0x01));
}

// Pictures kept until their inputs change, made anew while the cycle played (the Screens list's
// thumbnails after an edit, the ROM window's tile page after its offset moved): once it stops they
// show the true colours, as a render from scratch does. The thumbnails' rebuild limit holds the
// last one back for a moment; the loop is told when to come back for it.
TEST_F(PaletteEffects, PicturesMadeWhileACyclePlayedShowTheTrueColoursOnceItStops) {
    editor->doc.state.colorCycles = {lightsCycle()};
    // Tiles of colour 1 in the ROM image, whose first page shows in sub-palette 0.
    for (int t = 0; t < 512; ++t)
        for (int b = 0; b < 16; ++b) editor->rom.bytes.push_back(b < 8 ? 0xFF : 0x00);
    editor->showRomView = true;
    editor->dock.selectTab("Screens");
    frames(3);
    ASSERT_TRUE(shown("RomView"));
    ASSERT_TRUE(shown("Screens"));
    const nes::DocState& s = editor->doc.state;
    auto thumbnail = [&](const nes::Palettes& colours) {
        std::vector<unsigned int> px;
        nes::renderScreen(s, s.nametable, s.bgBank, px, -1, &colours);
        return px;
    };
    auto page = [&](const nes::Palettes& colours) {
        std::vector<uint8_t> values;
        nes::decodeTilesAt(editor->rom.bytes, editor->rom.offset, 256, values);
        std::vector<uint32_t> px(128 * 128);
        for (int t = 0; t < 256; ++t)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 8; ++x)
                    px[(size_t)((t / 16) * 8 + y) * 128 + (t % 16) * 8 + x] =
                        nes::masterColorU32(colours.get(0, values[(size_t)t * 64 + y * 8 + x] & 3));
        return px;
    };
    // Moves the GUI clock past the thumbnails' rebuild limit before the next frame.
    auto later = [] { glfwSetTime(glfwGetTime() + 0.31); };
    ASSERT_TRUE(texturePixels(editor->screensWin.screenThumbs[0]) == thumbnail(truth));

    editor->palAnim.palAnimPlay = true;
    frames(2);
    ++editor->doc.revision;  // an edit while it plays
    editor->rom.offset = 16;
    later();
    frames(1);
    const nes::Palettes played = editor->palAnim.palPreviewShown;
    ASSERT_NE(played, truth);
    ASSERT_TRUE(texturePixels(editor->screensWin.screenThumbs[0]) == thumbnail(played));
    ASSERT_TRUE(texturePixels(editor->rom.pageTexture) == page(played));

    // Stopped: the thumbnails are made at once, or the loop is due back for them within the limit.
    editor->palAnim.palAnimPlay = false;
    frames(1);
    const bool madeAtOnce = texturePixels(editor->screensWin.screenThumbs[0]) == thumbnail(truth);
    EXPECT_TRUE(madeAtOnce || (editor->screensWin.screenThumbDue >= 0 && editor->secondsToTimedChange() <= 0.3 + 1e-6));
    later();
    frames(1);
    EXPECT_TRUE(texturePixels(editor->screensWin.screenThumbs[0]) == thumbnail(truth)) << "the Screens thumbnail";
    EXPECT_TRUE(texturePixels(editor->rom.pageTexture) == page(truth)) << "the ROM window's page";
    // Made: nothing more is due for them.
    frames(1);
    EXPECT_LT(editor->screensWin.screenThumbDue, 0);
}

TEST_F(PaletteEffects, ColorCyclingButtonsAddUndoableRecords) {
    editor->showColorCycles = true;
    frames(3);
    const size_t steps = editor->doc.undoStack.size();
    clickItem("ColorCycles/addcycle");
    frames(1);  // the button moves down under the new row
    clickItem("ColorCycles/addcycle");
    ASSERT_EQ(editor->doc.state.colorCycles.size(), 2u);
    EXPECT_EQ(editor->doc.state.colorCycles[1].name, "Cycle 2");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Palette");

    // A swap with the one palette set there is: two steps of it and the tip.
    frames(2);
    clickItem("ColorCycles/addswap");
    ASSERT_EQ(editor->doc.state.palSwapAnims.size(), 1u);
    const nes::PalSwapAnim& swap = editor->doc.state.palSwapAnims[0];
    ASSERT_EQ(swap.steps.size(), 2u);
    EXPECT_TRUE(swap.steps[0].paletteSet == 0 && swap.steps[0].duration == 6 && swap.steps[1].duration == 30);
    EXPECT_EQ(editor->statusText, "Tip: add another palette to the Palette list (its + button), then pick it as a step.");

    // The second cycle as a list; a second palette set, then the window's picture for review.
    editor->doc.state.colorCycles[1].colors = {0x16, 0x27, 0x38};
    editor->doc.state.colorCycles[1].listSlot = 2;
    nes::addPaletteSet(editor->doc.state, "Night", true, nullptr);
    ++editor->doc.revision;
    frames(3);
    editor->undo();
    editor->undo();
    EXPECT_EQ(editor->doc.state.palSwapAnims.size(), 0u);
    editor->redo();
    editor->redo();
    frames(3);
    ImGuiWindow* win = window("ColorCycles");
    ASSERT_NE(win, nullptr);
    int w = 0, h = 0;
    const std::vector<uint32_t> px = grab(w, h);
    const int x0 = std::max(0, (int)win->Pos.x), y0 = std::max(0, (int)win->Pos.y);
    const int cw = std::min(w - x0, (int)win->Size.x), ch = std::min(h - y0, (int)win->Size.y);
    ASSERT_GT(cw, 0);
    ASSERT_GT(ch, 0);
    std::vector<uint32_t> shot((size_t)cw * ch);
    for (int y = 0; y < ch; ++y)
        std::copy(px.begin() + (size_t)(y0 + y) * w + x0, px.begin() + (size_t)(y0 + y) * w + x0 + cw,
                  shot.begin() + (size_t)y * cw);
    std::string error;
    EXPECT_TRUE(ui::savePngFile(buildFolder() + "/color_cycling.png", cw, ch, shot, error)) << error;
}

TEST_F(PaletteEffects, FadesApplyAPickedRowAsOneStep) {
    editor->showPaletteFades = true;
    frames(3);
    ASSERT_TRUE(shown("Fades"));
    const std::string text = drawnText("Fades");
    for (const char* label : {"+4", "+1", "now", "-1", "-4"}) EXPECT_NE(text.find(label), std::string::npos) << label;
    clickItem("Fades/row2");
    EXPECT_EQ(editor->palAnim.fadeRow, 2);
    const size_t steps = editor->doc.undoStack.size();
    clickItem("Fades/apply");
    EXPECT_EQ(editor->doc.state.palettes, nes::fadePalettes(truth, 2));
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Palette");
    EXPECT_EQ(editor->palAnim.fadeRow, 0);
    clickItem("Fades/apply");  // disabled on "now"
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
}
