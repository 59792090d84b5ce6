// The HUD / UI Boxes window in a real window: the HUD list's buttons and names, a slider drag and
// button clicks as undo steps, drawing a HUD into the live screen, and the export through the
// dialog responder. Leaves a picture of the window next to the test binary.
#include <cfloat>
#include <cstring>
#include <filesystem>

#include "app/dialogs.h"
#include "hud_fixture.h"
#include "nes/fileio.h"

class HudWindow : public HudFixture {};

TEST_F(HudWindow, NewDuplicateAndDeleteNameAndSelectHuds) {
    ASSERT_TRUE(shown("HudMaker"));
    clickItem("New HUD / UI screen area");
    clickItem("New HUD / UI screen area");
    ASSERT_EQ(huds().size(), 2u);
    EXPECT_EQ(huds()[0].name, "HUD 1");
    EXPECT_EQ(huds()[1].name, "HUD 2");
    EXPECT_EQ(editor->hudWin.hudSel, 1);
    EXPECT_EQ(huds()[1].where, 0);
    EXPECT_EQ(huds()[1].rows, 4);
    EXPECT_EQ(huds()[1].split, 1);

    // Names count from the list size: after deleting HUD 1, the next new one is a second HUD 2.
    clickItem("hud0");
    EXPECT_EQ(editor->hudWin.hudSel, 0);
    clickItem("Delete (undo with Ctrl+Z)");
    ASSERT_EQ(huds().size(), 1u);
    clickItem("New HUD / UI screen area");
    ASSERT_EQ(huds().size(), 2u);
    EXPECT_EQ(huds()[0].name, "HUD 2");
    EXPECT_EQ(huds()[1].name, "HUD 2");

    // Duplicate goes right after, selected; deleting the last selects the one before it.
    clickItem("hud0");
    clickItem("Duplicate");
    ASSERT_EQ(huds().size(), 3u);
    EXPECT_EQ(huds()[1].name, "HUD 2 copy");
    EXPECT_EQ(editor->hudWin.hudSel, 1);
    clickItem("hud2");
    clickItem("Delete (undo with Ctrl+Z)");
    EXPECT_EQ(editor->hudWin.hudSel, 1);
    clickItem("Delete (undo with Ctrl+Z)");
    clickItem("Delete (undo with Ctrl+Z)");
    // Deleting the only HUD selects none, and the buttons that need a selection do nothing.
    EXPECT_TRUE(huds().empty());
    EXPECT_EQ(editor->hudWin.hudSel, -1);
    clickItem("Duplicate");
    clickItem("Delete (undo with Ctrl+Z)");
    EXPECT_TRUE(huds().empty());
    clickItem("New HUD / UI screen area");
    ASSERT_EQ(huds().size(), 1u);
    EXPECT_EQ(huds()[0].name, "HUD 1");
    EXPECT_EQ(editor->hudWin.hudSel, 0);
}

TEST_F(HudWindow, ASliderDragIsOneUndoStepAndEachClickIsItsOwn) {
    nes::Document& doc = editor->doc;
    clickItem("New HUD / UI screen area");
    clickItem("New HUD / UI screen area");
    EXPECT_EQ(doc.undoLabels.size(), 2u);  // two clicks, two steps
    const ImVec4 r = item("HudMaker/rows");
    const float y = (r.y + r.w) * 0.5f;
    drag(ImVec2(r.x + 4, y), ImVec2(r.z - 4, y), 12);
    EXPECT_EQ(huds()[1].rows, 30);
    ASSERT_EQ(doc.undoLabels.size(), 3u);
    EXPECT_NE(doc.undoLabels.back().find("HUD"), std::string::npos);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(huds()[1].rows, 4);
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(huds().size(), 1u);
}

// While the mouse holds a slider its step stays open and the slider goes on writing into the
// state: Ctrl+Z, Ctrl+Y and a checkpoint's restore wait for the button, so no change is ever made
// in place in a state brought back (one a file may hold). Let go, Ctrl+Z takes the drag back whole.
TEST_F(HudWindow, UndoRedoAndRestoreWaitWhileASliderIsHeld) {
    nes::Document& doc = editor->doc;
    clickItem("New HUD / UI screen area");
    editor->actionSaveCheckpoint();
    const ImVec4 r = item("HudMaker/rows");
    const float y = (r.y + r.w) * 0.5f;
    mouseTo(r.x + 4, y);
    mouseButton(true);
    for (int i = 1; i <= 4; ++i) mouseTo(r.x + 4 + (r.z - r.x) * 0.1f * (float)i, y);
    const int held = huds()[0].rows;
    ASSERT_NE(held, 4);
    ASSERT_EQ(doc.undoLabels.size(), 2u);
    for (ImGuiKeyChord c : {ImGuiMod_Ctrl | ImGuiKey_Z, ImGuiMod_Ctrl | ImGuiKey_Y, (ImGuiKeyChord)ImGuiKey_F9}) {
        editor->statusText.clear();
        chord(c);
        EXPECT_EQ(doc.undoLabels.size(), 2u);
        EXPECT_EQ(huds().size(), 1u);
        EXPECT_EQ(huds()[0].rows, held);
        EXPECT_EQ(editor->statusText, "Let go of the mouse button first: the change under way is still being made.");
    }
    mouseTo(r.z - 4, y);
    mouseButton(false);
    frames(2);
    EXPECT_EQ(huds()[0].rows, 30);
    ASSERT_EQ(doc.undoLabels.size(), 2u);
    chord(ImGuiMod_Ctrl | ImGuiKey_Z);
    EXPECT_EQ(huds()[0].rows, 4);
    EXPECT_EQ(doc.undoLabels.size(), 1u);
    chord(ImGuiMod_Ctrl | ImGuiKey_Y);
    EXPECT_EQ(huds()[0].rows, 30);
}

TEST_F(HudWindow, DrawIntoTheNametableKeepingTheScreenTouchesOnlyCoveredCellsAndUndoes) {
    nes::DocState& s = editor->doc.state;
    for (int i = 0; i < nes::Nametable::kTiles; ++i) s.nametable.tiles[i] = 0x77;
    for (int i = 0; i < nes::Nametable::kAreas; ++i) s.nametable.attributes[i] = 1;
    const nes::Nametable before = s.nametable;
    clickItem("New HUD / UI screen area");
    clickItem("keep");
    ASSERT_EQ(huds()[0].bgTile, -1);
    nes::HudElem tile;
    tile.kind = 4;
    tile.tile = 0x42;
    tile.x = 5;
    tile.y = 1;
    tile.palette = 3;
    huds()[0].parts.push_back(tile);
    frames(2);
    const size_t steps = editor->doc.undoLabels.size();
    clickItem("draw");
    ASSERT_EQ(editor->doc.undoLabels.size(), steps + 1);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 32; ++x)
            EXPECT_EQ(s.nametable.tiles[y * 32 + x], x == 5 && y == 1 ? 0x42 : 0x77) << x << "," << y;
    for (int a = 0; a < nes::Nametable::kAreas; ++a)
        EXPECT_EQ(s.nametable.attributes[a], a == 2 ? 3 : 1) << a;  // cell (5, 1) lies in area (2, 0)
    EXPECT_NE(editor->statusText.find("Drew \"HUD 1\" into the nametable"), std::string::npos);
    ASSERT_TRUE(editor->doc.undo());
    EXPECT_EQ(0, std::memcmp(s.nametable.tiles, before.tiles, sizeof before.tiles));
    EXPECT_EQ(0, std::memcmp(s.nametable.attributes, before.attributes, sizeof before.attributes));

    ImGui::GetIO().AddMousePosEvent(-FLT_MAX, -FLT_MAX);
    frames(2);
    EXPECT_TRUE(saveWindowShot("HudMaker", "hud_window.png"));
}

TEST_F(HudWindow, ExportWritesTheSourceAndHeaderAndNamesAFailedFile) {
    clickItem("New HUD / UI screen area");
    std::vector<std::string> answers;
    dialogs::setResponderForTests([&](const dialogs::Request& r) {
        EXPECT_EQ(r.title, "Export HUDs");
        return answers;
    });
    // Cancelled: nothing written.
    clickItem("export");
    const std::string base = (std::filesystem::path(dir) / "hud").string();
    EXPECT_FALSE(std::filesystem::exists(base + ".s"));

    answers = {base};
    clickItem("export");
    EXPECT_TRUE(std::filesystem::exists(base + ".s"));
    EXPECT_TRUE(std::filesystem::exists(base + ".h"));
    EXPECT_EQ(editor->statusText, "Exported hud.s and hud.h.");

    // A folder in the header's place: the source is written and the message names the header.
    const std::string other = (std::filesystem::path(dir) / "bar").string();
    std::filesystem::create_directory(other + ".h");
    answers = {other + ".asm"};
    clickItem("export");
    EXPECT_TRUE(std::filesystem::exists(other + ".asm"));
    EXPECT_NE(editor->errorText.find("Could not write " + other + ".h"), std::string::npos) << editor->errorText;
}

TEST_F(HudWindow, ThePreviewSwitchesToggleWithoutAnUndoStep) {
    clickItem("New HUD / UI screen area");
    const size_t steps = editor->doc.undoLabels.size();
    const ImVec2 c = centre("HudMaker/onNametable");
    mouseTo(c.x, c.y + 200);
    frames(2);
    mouseTo(c.x, c.y);
    EXPECT_EQ(tooltipText(), withoutSpaces("Draws this HUD over the Nametable view (not into it)."));
    click(c.x, c.y);
    frames(2);
    EXPECT_TRUE(editor->hudOnNametable);
    clickItem("showScreen");
    EXPECT_FALSE(editor->hudWin.hudShowScreen);
    EXPECT_EQ(editor->doc.undoLabels.size(), steps);
}
