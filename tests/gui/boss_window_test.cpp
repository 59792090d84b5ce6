// The Boss Setup window in a real window: bosses made by its buttons, parts dragged on its
// screen as one undo step each, parents chosen without moving the art, playback with and without
// loop, the 8-pixel grid of background parts, the export through the save dialog and the
// background parts written into the nametable. A picture of the window is kept for review.
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "nes/boss_motion.h"
#include "nes/fileio.h"
#include "tests/cc65_tools.h"

class BossWindow : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged()) return;
        nes::Sprite crab = nes::Sprite::make("Crab", 16, 16);
        crab.originX = crab.originY = 8;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) crab.frames[0].pixels[0][(size_t)(y * 16 + x)] = (uint8_t)(1 + (x / 4 + y / 4) % 3);
        nes::Sprite claw = nes::Sprite::make("Claw", 8, 8);
        std::fill(claw.frames[0].pixels[0].begin(), claw.frames[0].pixels[0].end(), 2);
        editor->doc.state.sprites = {crab, claw};
        editor->curSpriteIndex = 0;
        ++editor->doc.revision;
        editor->showBossSetup = true;
        frames(3);
        // A floating window starts small; give it the room the window is planned for.
        const ImVec2 display = ImGui::GetIO().DisplaySize;
        if (ImGuiWindow* w = window("Boss")) {
            ImGui::SetWindowPos(w, ImVec2(0, 30));
            ImGui::SetWindowSize(w, ImVec2(std::min(display.x, 1100.0f), std::min(display.y - 40, 700.0f)));
        }
        frames(3);
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }
    // The left column scrolled to its end, where the export buttons are.
    void scrollLeftToEnd() {
        for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
            if (std::string(w->Name).find("##bossleft") != std::string::npos) ImGui::SetScrollY(w, w->ScrollMax.y);
        frames(2);
    }
    void clickItem(const std::string& key) {
        const ImVec2 c = centre(key);
        click(c.x, c.y);
        frames(1);
    }
    nes::BossSetup& boss() { return editor->doc.state.bossSetups[(size_t)editor->bossWin.sel]; }
    // The preview's scale and the screen point of NES pixel (x, y).
    float scale() {
        const ImVec4 r = item("Boss/screen");
        return (r.z - r.x) / 256.0f;
    }
    ImVec2 screenAt(float x, float y) {
        const ImVec4 r = item("Boss/screen");
        const float s = (r.z - r.x) / 256.0f;
        return ImVec2(r.x + x * s, r.y + y * s);
    }
    // A boss made by the window's first button, with the crab as its only part at (96, 80).
    void firstBoss() {
        clickItem("Boss/newBoss");
        ASSERT_EQ(editor->doc.state.bossSetups.size(), 1u);
        frames(2);
    }
};

TEST_F(BossWindow, NewBossesAreNamedByTheirNumber) {
    ASSERT_TRUE(shown("Boss"));
    firstBoss();
    EXPECT_EQ(boss().name, "Boss");
    ASSERT_EQ(boss().parts.size(), 1u);
    EXPECT_EQ(boss().parts[0].name, "Crab");
    EXPECT_EQ(boss().parts[0].x, 96);
    EXPECT_EQ(editor->bossWin.partSel, 0);
    editor->doc.state.bossSetups[0].name = "Crab King";
    clickItem("Boss/New boss");
    clickItem("Boss/New boss");
    const std::vector<nes::BossSetup>& all = editor->doc.state.bossSetups;
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].name, "Boss 2");
    EXPECT_EQ(all[2].name, "Boss 3");
    EXPECT_EQ(editor->bossWin.sel, 2);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Boss \xc2\xb7 Sprite");
}

// The checks and the hardware sprites follow the boss and the sprites its parts show, edited with
// or without a new revision; a tile edit leaves them as they were.
TEST_F(BossWindow, ChecksFollowTheBossAndItsSprites) {
    firstBoss();
    nes::DocState& s = editor->doc.state;
    const BossState& w = editor->bossWin;
    const auto expectFresh = [&](const std::string& after) {
        SCOPED_TRACE(after);
        const nes::BossStats fresh = nes::bossStats(boss(), s.sprites, s.spriteHw.tall, w.frame);
        EXPECT_EQ(w.stats.sprites, fresh.sprites);
        EXPECT_TRUE(w.stats.worstRow == fresh.worstRow && w.stats.rowsOver8 == fresh.rowsOver8 &&
                    w.stats.palettes == fresh.palettes && w.stats.bgTiles == fresh.bgTiles);
        const std::vector<nes::BossHw> hardware = nes::bossHardware(boss(), s.sprites, s.spriteHw.tall, w.frame);
        ASSERT_EQ(w.hardware.size(), hardware.size());
        for (size_t i = 0; i < hardware.size(); ++i)
            EXPECT_TRUE(w.hardware[i].x == hardware[i].x && w.hardware[i].y == hardware[i].y) << i;
    };
    expectFresh("the first frames");
    const std::vector<std::pair<std::string, std::function<void()>>> edits = {
        {"a part moved", [&] { boss().parts[0].x += 40; }},
        {"a part's sprite drawn on", [&] {
             std::fill_n(s.sprites[0].frames[0].pixels[0].begin(), 16 * 8, 0);  // the top half cleared
         }},
        {"8 x 16 sprites", [&] { s.spriteHw.tall = true; }},
        {"the part shows another sprite", [&] { boss().parts[0].sprite = 1; }},
    };
    for (const auto& [what, edit] : edits) {
        const size_t before = w.hardware.size();
        const int x = before ? w.hardware[0].x : -1, y = before ? w.hardware[0].y : -1;
        edit();
        frames(2);  // no new revision: the window sees the change itself
        expectFresh(what);
        EXPECT_TRUE(w.hardware.size() != before || (before && (w.hardware[0].x != x || w.hardware[0].y != y))) << what;
    }
    const nes::BossSetup checked = w.checkedBoss;
    s.chr.layers[0].tiles[0].pixels[0] ^= 1;
    s.chr.recomposite(0);
    ++editor->doc.revision;
    frames(2);
    EXPECT_TRUE(w.checkedBoss == checked);
    expectFresh("a tile edit");
}

TEST_F(BossWindow, AddedPartDraggedOnTheScreenIsOneUndoStep) {
    firstBoss();
    const size_t steps = editor->doc.undoStack.size();
    clickItem("Boss/addPart");
    ASSERT_EQ(boss().parts.size(), 2u);
    EXPECT_EQ(boss().parts[1].x, 120);
    EXPECT_EQ(boss().parts[1].y, 120);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    frames(2);
    // The new part's art is around (120, 120); drag it by 10, 6 NES pixels in several frames.
    const float s = scale();
    const ImVec2 from = screenAt(116.5f, 116.5f);
    drag(from, ImVec2(from.x + 10 * s, from.y + 6 * s), 5);
    EXPECT_EQ(boss().parts[1].x, 130);
    EXPECT_EQ(boss().parts[1].y, 126);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    EXPECT_FALSE(editor->bossWin.dragging);
    editor->undo();
    EXPECT_EQ(boss().parts[1].x, 120);
    EXPECT_EQ(boss().parts.size(), 2u);
    // A click on nothing clears the selection and starts no drag.
    click(screenAt(5, 5).x, screenAt(5, 5).y);
    frames(1);
    EXPECT_EQ(editor->bossWin.partSel, -1);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
}

TEST_F(BossWindow, ParentChosenOnFrame3KeepsTheArtInPlace) {
    firstBoss();
    clickItem("Boss/addPart");
    nes::BossSetup& b = boss();
    b.durations = {8, 8, 8, 8};
    b.parts[0].offX = {0, 0, 0, 12};  // the body swings right on frame 3
    b.parts[1].offY = {0, 0, 0, -4};
    ++editor->doc.revision;
    frames(2);
    // Frame 3 (counted from 0) is the fourth button.
    clickItem("Boss/frame3");
    ASSERT_EQ(editor->bossWin.frame, 3);
    int ax = 0, ay = 0;
    nes::bossAnchor(boss(), 1, 3, ax, ay);
    ASSERT_EQ(editor->bossWin.partSel, 1);
    clickItem("Boss/parent");
    frames(1);
    clickItem("##Combo_00/par0");
    ASSERT_EQ(boss().parts[1].parent, 0);
    int bx = 0, by = 0;
    nes::bossAnchor(boss(), 1, 3, bx, by);
    EXPECT_EQ(bx, ax);
    EXPECT_EQ(by, ay);
    // On frame 0 it moves with the body, which stands 12 pixels further left there.
    int cx = 0, cy = 0;
    nes::bossAnchor(boss(), 1, 0, cx, cy);
    EXPECT_EQ(cx, ax - 12);
}

TEST_F(BossWindow, PlaybackLoopsOrStopsOnTheLastFrame) {
    firstBoss();
    boss().durations = {8, 8, 8};
    ++editor->doc.revision;
    frames(2);
    // Playback follows the frame clock, here the test's: each drawn frame is one 60 Hz frame.
    driveClock();
    clickItem("Boss/Play: the boss frames, and the flicker as the NES would show it");
    ASSERT_TRUE(editor->bossWin.playing);
    std::vector<int> seen;
    for (int i = 0; i < 200 && seen.size() < 5; ++i) {
        frames(1);
        if (seen.empty() || seen.back() != editor->bossWin.frame) seen.push_back(editor->bossWin.frame);
    }
    // Frames follow each other and wrap from the last to the first, each shown for its 8 frames.
    ASSERT_GE(seen.size(), 5u);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_EQ(seen[i], (seen[i - 1] + 1) % 3) << i;
    const int shown = editor->bossWin.frame;
    frames(7);
    EXPECT_EQ(editor->bossWin.frame, shown);
    frames(1);
    EXPECT_EQ(editor->bossWin.frame, (shown + 1) % 3);
    EXPECT_TRUE(editor->bossWin.playing);

    clickItem("Boss/Play: the boss frames, and the flicker as the NES would show it");
    EXPECT_FALSE(editor->bossWin.playing);
    clickItem("Boss/loop");
    ASSERT_EQ(boss().anims.size(), 1u);
    EXPECT_EQ(boss().anims[0].loop, 0);
    clickItem("Boss/Play: the boss frames, and the flicker as the NES would show it");
    ASSERT_TRUE(editor->bossWin.playing);
    for (int i = 0; i < 300 && editor->bossWin.playing; ++i) frames(1);
    EXPECT_FALSE(editor->bossWin.playing);
    EXPECT_EQ(editor->bossWin.frame, 2);
}

TEST_F(BossWindow, BackgroundPartMovesOnTheTileGridAndGoesIntoTheNametable) {
    firstBoss();
    clickItem("Boss/background");
    ASSERT_TRUE(boss().parts[0].background);
    boss().parts[0].x = 104;  // the rectangle at (96, 72), on the grid
    ++editor->doc.revision;
    frames(2);
    const float s = scale();
    const ImVec2 from = screenAt(100.5f, 76.5f);
    // 13 pixels right: one step of 8; the other 5 stay pending while the button is held.
    mouseTo(from.x, from.y);
    mouseButton(true);
    for (int i = 1; i <= 13; ++i) mouseTo(from.x + i * s, from.y);
    EXPECT_EQ(boss().parts[0].x, 112);
    for (int i = 14; i <= 16; ++i) mouseTo(from.x + i * s, from.y);
    EXPECT_EQ(boss().parts[0].x, 120);
    mouseButton(false);
    frames(2);

    scrollLeftToEnd();
    clickItem("Boss/toNametable");
    EXPECT_NE(editor->statusText.find(" tiles placed: "), std::string::npos) << editor->statusText;
    // The rectangle now starts at (112, 72): cells 14 and 15 of rows 9 and 10.
    const nes::Nametable& nt = editor->doc.state.nametable;
    EXPECT_NE(nt.tiles[9 * 32 + 14], 0);
    EXPECT_NE(nt.tiles[10 * 32 + 15], 0);
    EXPECT_TRUE(editor->doc.chrDirty);
    EXPECT_EQ(editor->doc.undoLabels.back(), "Boss to nametable \xc2\xb7 Nametable");
}

TEST_F(BossWindow, ExportThroughTheSaveDialogAssembles) {
    firstBoss();
    clickItem("Boss/addPart");
    boss().parts[1].sprite = 1;
    boss().name = "Big Crab";
    ++editor->doc.revision;
    frames(2);
    const std::string path = dir + "/crab.s";
    std::string suggested;
    dialogs::setResponderForTests([&](const dialogs::Request& r) {
        suggested = r.defaultName;
        return std::vector<std::string>{path};
    });
    scrollLeftToEnd();
    clickItem("Boss/export");
    EXPECT_EQ(suggested, "big_crab.s");
    EXPECT_EQ(editor->statusText.rfind("Exported " + path + ". Its tiles come from Sprite > Build Tiles into CHR.", 0), 0u)
        << editor->statusText;
    const std::string text = readText("crab.s");
    EXPECT_NE(text.find("big_crab_f0:"), std::string::npos) << text;
    TempDir tmp;
    tmp.write("boss.s", ".segment \"RODATA\"\n" + text);
    std::string image;
    EXPECT_TRUE(cc65::assembleAndLink(tmp, tmp / "boss.s", image)) << text;

    // The window with a boss, kept for review.
    editor->bossWin.partSel = 0;
    boss().parts[0].offX = {0, 3};
    boss().durations = {8, 8};
    // A row of ten claws: the scanline bar shows it red.
    for (int i = 0; i < 10; ++i) {
        nes::BossPart claw = boss().parts[1];
        claw.x = 40 + 18 * i;
        claw.y = 150;
        boss().parts.push_back(claw);
    }
    nes::BossPart shell = boss().parts[0];
    shell.background = 1;
    shell.bgPalette = 1;
    shell.x = 160;
    shell.y = 80;
    boss().parts.push_back(shell);
    ++editor->doc.revision;
    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(3);
    EXPECT_TRUE(saveWindowShot("Boss", "boss_setup.png"));
}

TEST_F(BossWindow, PivotDragKeepsTheArtAndAltDragMakesAKey) {
    firstBoss();
    const float s = scale();
    int x0, y0, x1, y1;
    nes::bossPartRect(boss(), editor->doc.state.sprites, 0, 0, x0, y0, x1, y1);
    // The selected crab's pivot cross sits on its anchor (96, 80): the drag moves the pivot only.
    const ImVec2 anchor = screenAt(96.2f, 80.2f);
    drag(anchor, ImVec2(anchor.x + 3 * s, anchor.y - 2 * s), 4);
    EXPECT_EQ(boss().parts[0].pivotX, 11);
    EXPECT_EQ(boss().parts[0].pivotY, 6);
    EXPECT_EQ(boss().parts[0].x, 99);
    int a0, b0, a1, b1;
    nes::bossPartRect(boss(), editor->doc.state.sprites, 0, 0, a0, b0, a1, b1);
    EXPECT_EQ(a0, x0);
    EXPECT_EQ(b0, y0);

    // Keys on frames 0 and 2; Alt+drag on frame 1 makes a key there: the filled-in 2 plus 5.
    nes::BossSetup& b = boss();
    b.durations = {8, 8, 8};
    b.parts[0].keys = {{0, 0, 0, 0}, {2, 4, 0, 0}};
    ++editor->doc.revision;
    frames(2);
    clickItem("Boss/frame1");
    const size_t steps = editor->doc.undoStack.size();
    const ImVec2 from = screenAt(92.5f, 78.5f);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Alt, true);
    drag(from, ImVec2(from.x + 5 * s, from.y), 5);
    ImGui::GetIO().AddKeyEvent(ImGuiMod_Alt, false);
    frames(1);
    ASSERT_EQ(boss().parts[0].keys.size(), 3u);
    EXPECT_EQ(boss().parts[0].keys[1].frame, 1);
    EXPECT_EQ(boss().parts[0].keys[1].x, 7);
    EXPECT_EQ(boss().parts[0].x, 99);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
}
