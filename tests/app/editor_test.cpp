// Editor logic that needs no window: the title, status and error reports, sprite playback, clamping,
// the sprite palette follow-up, and what keeps the frame loop drawing.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include <algorithm>
#include <functional>

#include "app/applog.h"
#include "app/audio.h"
#include "app/editor.h"
#include "nes/screens.h"
#include "ui/coloredit.h"
#include "ui_test_context.h"

namespace {

struct EditorTest : ::testing::Test {
    UiTestContext gui;
    Editor ed{nullptr};

    int logCount(const std::string& text) {
        const std::vector<std::string> lines = applog::recentLines();
        return (int)std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.size() >= text.size() && l.compare(l.size() - text.size(), text.size(), text) == 0; });
    }
    nes::Sprite& addSprite(int frames, int duration) {
        nes::Sprite s = nes::Sprite::make("Hero", 8, 8);
        while ((int)s.frames.size() < frames) s.addFrame((int)s.frames.size() - 1, false);
        for (nes::SpriteFrame& f : s.frames) f.duration = duration;
        ed.doc.state.sprites.push_back(s);
        ed.curSpriteIndex = (int)ed.doc.state.sprites.size() - 1;
        return ed.doc.state.sprites.back();
    }
};

}  // namespace

TEST_F(EditorTest, StartsWithWelcomeAndPlainTitle) {
    EXPECT_EQ(ed.statusText, kWelcomeText);
    EXPECT_EQ(ed.windowTitle(), "Pixaroon");
    EXPECT_TRUE(ed.showTileset && ed.showPaletteNumbers && !ed.showUndoHistory && !ed.showTileNumbers);
}

TEST_F(EditorTest, WindowTitleNamesProjectOrFiles) {
    struct Case {
        const char *project, *chr, *nam, *pal;
        bool projectDirty, chrDirty, namDirty, palDirty;
        const char* title;
    };
    const Case cases[] = {
        {"/p/level1.pxp", "", "", "", true, true, false, false, "Pixaroon - level1.pxp*"},
        {"/p/level1.pxp", "", "", "", false, false, false, false, "Pixaroon - level1.pxp"},
        {"", "", "", "", false, true, false, false, "Pixaroon - untitled.chr*"},
        {"", "/a/tiles.chr", "", "/a/game.pal", false, false, false, true, "Pixaroon - tiles.chr  game.pal*"},
        {"", "", "", "", false, true, true, true, "Pixaroon - untitled.chr*  untitled.nam*  untitled.pal*"},
    };
    for (const Case& c : cases) {
        ed.doc.projectPath = c.project;
        ed.doc.chrPath = c.chr;
        ed.doc.namPath = c.nam;
        ed.doc.palPath = c.pal;
        ed.doc.projectDirty = c.projectDirty;
        ed.doc.chrDirty = c.chrDirty;
        ed.doc.namDirty = c.namDirty;
        ed.doc.palDirty = c.palDirty;
        EXPECT_EQ(ed.windowTitle(), c.title);
    }
    // A second screen lives in no side file: without a project file it is in no file at all.
    ed.doc.projectPath = ed.doc.chrPath = ed.doc.palPath = "";
    ed.doc.namPath = "/a/level.nam";
    ed.doc.chrDirty = ed.doc.palDirty = ed.doc.namDirty = 0;
    ed.doc.projectDirty = 1;
    EXPECT_EQ(ed.windowTitle(), "Pixaroon - level.nam");
    nes::ensureScreenItems(ed.doc.state);
    nes::addScreenItem(ed.doc.state, "", true);
    EXPECT_EQ(ed.windowTitle(), "Pixaroon - level.nam  untitled.pxp*");
}

TEST_F(EditorTest, StatusIsLoggedOnceAndErrorsEachTime) {
    const int before = logCount("Saved things.");
    ed.setStatus("Saved things.");
    ed.setStatus("Saved things.");
    EXPECT_EQ(logCount("Saved things."), before + 1);
    ed.setStatus("");
    EXPECT_EQ(ed.statusText, "");
    ed.showError("One");
    ed.showError("Two");
    EXPECT_EQ(ed.errorText, "Two");
    EXPECT_TRUE(ed.errorPending);
    EXPECT_EQ(logCount("Error: One"), 1);
    EXPECT_EQ(logCount("Error: Two"), 1);
}

TEST_F(EditorTest, PlaybackCatchesUpButNeverMoreThan64Steps) {
    addSprite(100, 6);  // 0.1 s per frame
    ed.playing = true;
    ed.playbackStep(2.0);
    EXPECT_EQ(ed.curFrame, 20);
    ed.playbackStep(60.0);
    EXPECT_EQ(ed.curFrame, 84);  // 64 steps at most, the rest waits
    EXPECT_TRUE(ed.playing);
}

TEST_F(EditorTest, PlaybackWithoutLoopStopsOnTheLastFrame) {
    addSprite(3, 6);
    ed.playing = true;
    ed.playLoop = false;
    ed.playbackStep(0.25);
    EXPECT_EQ(ed.curFrame, 2);
    EXPECT_TRUE(ed.playing);
    ed.playbackStep(0.1);
    EXPECT_FALSE(ed.playing);
    EXPECT_EQ(ed.curFrame, 2);
}

TEST_F(EditorTest, PlaybackOfAllDisabledFramesStops) {
    nes::Sprite& s = addSprite(2, 6);
    for (nes::SpriteFrame& f : s.frames) f.disabled = 1;
    ed.playing = true;
    ed.playbackStep(0.5);
    EXPECT_FALSE(ed.playing);
    EXPECT_EQ(ed.statusText, "Every frame is disabled: nothing to play.");
}

TEST_F(EditorTest, ClampKeepsIndicesInsideTheDocument) {
    ed.doc.state.chr.setBanks(4);
    ed.curTile = 4 * 256 - 1;
    ed.curBank = 3;
    ed.doc.state.chr.setBanks(2);
    addSprite(2, 6);
    ed.curFrame = 9;
    ed.activeCanvas = 1;
    ed.ntAreaW = 4;
    ed.ntAreaX = 31;
    ed.clampState();
    EXPECT_EQ(ed.curTile, 511);
    EXPECT_EQ(ed.curBank, 1);
    EXPECT_EQ(ed.curFrame, 1);
    EXPECT_EQ(ed.ntAreaX, 28);
    ed.doc.state.sprites.clear();
    ed.clampState();
    EXPECT_EQ(ed.curSpriteIndex, -1);
    EXPECT_EQ(ed.activeCanvas, 0);
}

TEST_F(EditorTest, PickingASpritePaletteRecoloursTheLayerOnce) {
    addSprite(1, 6);
    ed.subPalette = 1;
    ed.spritePaletteFollow();  // tile canvas: the tileset keeps palette 1
    EXPECT_EQ(ed.tilesetPalette, 1);
    ed.activeCanvas = 1;
    ed.spritePaletteFollow();  // the selection follows the layer (palette 0 = sub-palette 4)
    EXPECT_EQ(ed.subPalette, 4);
    const size_t steps = ed.doc.undoStack.size();
    ed.subPalette = 6;
    ed.spritePaletteFollow();
    EXPECT_EQ(ed.curSprite()->layers[0].palette, 2);
    EXPECT_EQ(ed.doc.undoStack.size(), steps + 1);
    EXPECT_NE(ed.statusText.find("now uses sprite palette 2."), std::string::npos);
    ed.spritePaletteFollow();
    EXPECT_EQ(ed.doc.undoStack.size(), steps + 1);
    ed.activeCanvas = 0;
    ed.spritePaletteFollow();
    EXPECT_EQ(ed.subPalette, 1);  // back to what the tileset had
}

TEST_F(EditorTest, CloseAsksOnlyWithUnsavedChanges) {
    EXPECT_TRUE(ed.requestClose());
    ed.doc.namDirty = 1;
    EXPECT_FALSE(ed.requestClose());
    EXPECT_TRUE(ed.unsavedPending);
    ed.runPending();
    EXPECT_TRUE(ed.quitRequested);
    // A project that has no path yet does not count by its own flag.
    Editor other(nullptr);
    other.doc.projectDirty = 1;
    EXPECT_TRUE(other.requestClose());
}

TEST_F(EditorTest, ContinuousFramesWhileAnythingPlaysRunsOrIsQueued) {
    // Settled: past the first frames, the start theme applied.
    ed.frameCount = 4;
    ed.pendingTheme.clear();
    ASSERT_FALSE(ed.wantsContinuousFrames());
    const std::pair<const char*, std::function<void(Editor&)>> cases[] = {
        {"sprite playback", [](Editor& e) {
             e.doc.state.sprites.push_back(nes::Sprite::make("Hero", 8, 8));
             e.curSpriteIndex = 0;
             e.playing = true;
         }},
        {"CHR animation", [](Editor& e) { e.doc.state.chrAnims.emplace_back(); e.chrAnimPlay = true; }},
        {"palette preview", [](Editor& e) { e.doc.state.palSwapAnims.emplace_back(); e.palAnim.palAnimPlay = true; }},
        {"sound preview", [](Editor&) {
             std::string error;
             audio::setBackendForTests(audio::Backend::Null);
             ASSERT_TRUE(audio::play(std::string(PIXAROON_TEST_DATA) + "/tone_quarter_second.ogg", true, 1.0f, error)) << error;
         }},
        {"first frames", [](Editor& e) { e.frameCount = 2; }},
        {"focus countdown", [](Editor& e) { e.focusCountdown = 3; }},
        {"front tabs countdown", [](Editor& e) { e.frontTabsCountdown = 3; }},
        {"dropped files", [](Editor& e) { e.droppedPaths = {"/tmp/a.chr"}; }},
        {"save queue", [](Editor& e) { e.saveQueue = {SaveChr}; }},
        {"workspace", [](Editor& e) { e.pendingWorkspace = "[Window][A]\n"; }},
        {"theme", [](Editor& e) { e.pendingTheme = "Dark"; }},
        {"icons", [](Editor& e) { e.reloadIcons = true; }},
        {"error popup", [](Editor& e) { e.errorPending = true; }},
        {"unsaved popup", [](Editor& e) { e.unsavedPending = true; }},
        {"eyedropper", [](Editor&) { ui::eyedropperStart(5); }},
        {"button held", [&](Editor&) {
             ImGui::GetIO().AddMouseButtonEvent(0, true);
             gui.frame();
         }},
        {"key held", [&](Editor&) {
             ImGui::GetIO().AddKeyEvent(ImGuiKey_RightArrow, true);
             gui.frame();
         }},
        {"modal open", [&](Editor&) {
             gui.frame([] {
                 ImGui::OpenPopup("Question");
                 if (ImGui::BeginPopupModal("Question")) ImGui::EndPopup();
             });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Editor e(nullptr);
        e.frameCount = 4;
        e.pendingTheme.clear();
        ASSERT_FALSE(e.wantsContinuousFrames());
        c.second(e);
        EXPECT_TRUE(e.wantsContinuousFrames());
        // No button, popup or eyedropper is left for the next case.
        ui::eyedropperCancel();
        audio::setBackendForTests(audio::Backend::System);  // stops the sound
        ImGui::GetIO().AddMouseButtonEvent(0, false);
        ImGui::GetIO().AddKeyEvent(ImGuiKey_RightArrow, false);
        gui.frame([] {
            if (ImGui::GetCurrentContext()->OpenPopupStack.Size > 0) ImGui::ClosePopupToLevel(0, false);
        });
    }
    // Sprite playback without a sprite has nothing to play; a modifier held alone repeats nothing.
    ed.playing = true;
    ImGui::GetIO().AddKeyEvent(ImGuiKey_LeftShift, true);
    gui.frame();
    EXPECT_FALSE(ed.wantsContinuousFrames());
}

TEST_F(EditorTest, TimedChangesAreTheStatusDimmingAndTheSelectionOutline) {
    gui.frame();
    EXPECT_NEAR(ed.secondsToTimedChange(), kStatusFreshSeconds - 1.0 / 60.0, 1e-3);  // the welcome text
    for (int i = 0; i < 7 * 60; ++i) gui.frame();
    EXPECT_GT(ed.secondsToTimedChange(), 1e6);  // dimmed: nothing is timed
    ed.setStatus("Saved.");
    EXPECT_NEAR(ed.secondsToTimedChange(), kStatusFreshSeconds, 1e-6);
    for (int i = 0; i < 120; ++i) gui.frame();
    EXPECT_NEAR(ed.secondsToTimedChange(), kStatusFreshSeconds - 2.0, 1e-3);
    ed.canvas.hasSelection = true;
    EXPECT_GT(ed.secondsToTimedChange(), 0.0);
    EXPECT_LE(ed.secondsToTimedChange(), 1.0 / 6.0 + 1e-9);
}
