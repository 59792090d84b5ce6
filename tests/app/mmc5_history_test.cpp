// The Editor's MMC5 switch and ExRAM export, checkpoints and the undo history's jumps, without a
// window: the dialogs are answered by the test.
#include "tests/app/shell_test_fixture.h"

#include <functional>

#include "nes/mmc5.h"
#include "nes/nexxt.h"
#include "nes/project.h"

namespace {

struct Mmc5HistoryTest : ShellTest {
    // One press of a key, dispatched inside a frame.
    void press(ImGuiKey k) {
        ImGui::GetIO().AddKeyEvent(k, true);
        ui.frame([&] { ed->handleShortcuts(); });
        ImGui::GetIO().AddKeyEvent(k, false);
        ui.frame();
    }
    // A labelled undo step that sets the background bank.
    void step(const char* label, int bank) {
        ed->doc.editContext = label;
        ed->doc.beginEdit(nes::EditNametable);
        ed->doc.state.bgBank = bank;
    }
};

TEST_F(Mmc5HistoryTest, ModeOnAndOffAreUndoStepsAndOffAsksWhenScreensWouldChange) {
    nes::DocState& s = ed->doc.state;
    s.nametable.attributes[0] = 2;
    ed->setMmc5(true, false);
    EXPECT_EQ(s.mmc5, 1);
    EXPECT_EQ(s.nametable.exPalette[33], 2);
    EXPECT_EQ(ed->doc.undoLabels.back(), "MMC5 mode on \xc2\xb7 Nametable");
    EXPECT_EQ(ed->statusText, "MMC5 mode: each tile has its own palette and CHR bank. Nothing changed on screen.");
    ed->setMmc5(true, false);  // already on
    EXPECT_EQ(ed->doc.undoStack.size(), 1u);

    // Nothing would change: off at once.
    ed->setMmc5(false, false);
    EXPECT_EQ(s.mmc5, 0);
    EXPECT_FALSE(ed->mmc5OffAsk);
    EXPECT_EQ(ed->doc.undoLabels.back(), "MMC5 mode off \xc2\xb7 Nametable");
    EXPECT_EQ(ed->statusText, "MMC5 mode off: palettes are per 16x16 area again.");

    // A tile painted with another palette, and more than 64 banks: the question, nothing changed yet.
    ed->setMmc5(true, false);
    s.nametable.exPalette[0] = 3;
    const size_t steps = ed->doc.undoStack.size();
    ed->setMmc5(false, false);
    EXPECT_TRUE(ed->mmc5OffAsk);
    EXPECT_EQ(ed->mmc5OffCounts.paletteChanges, 1);
    EXPECT_EQ(ed->mmc5OffCounts.nametables, 1);
    EXPECT_EQ(s.mmc5, 1);
    EXPECT_EQ(ed->doc.undoStack.size(), steps);
    // The popup's "Convert by majority" forces it; undo brings the per-tile palette back.
    ed->setMmc5(false, true);
    EXPECT_EQ(s.mmc5, 0);
    EXPECT_EQ(s.nametable.attributes[0], 2);
    ed->undo();
    EXPECT_EQ(ed->doc.state.mmc5, 1);
    EXPECT_EQ(ed->doc.state.nametable.exPalette[0], 3);
    EXPECT_EQ(ed->doc.state.nametable.mmc5, 1);
}

TEST_F(Mmc5HistoryTest, TheTurnOffQuestionOpensOnceAndEscapeKeepsTheMode) {
    nes::DocState& s = ed->doc.state;
    ed->setMmc5(true, false);
    s.nametable.exBank[3] = 1;
    s.chr.banks = 70;
    ed->setMmc5(false, false);
    ASSERT_TRUE(ed->mmc5OffAsk);
    EXPECT_EQ(ed->mmc5OffCounts.bankChanges, 1);
    auto popupOpen = [] { return ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId); };
    bool open = false;
    ui.frame([&] {
        ed->drawMmc5Popup();
        open = popupOpen();
    });
    EXPECT_TRUE(open);
    EXPECT_FALSE(ed->mmc5OffAsk);
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, true);
    ui.frame([&] { ed->drawMmc5Popup(); });
    ImGui::GetIO().AddKeyEvent(ImGuiKey_Escape, false);
    ui.frame([&] {
        ed->drawMmc5Popup();
        open = popupOpen();
    });
    EXPECT_FALSE(open);
    EXPECT_EQ(s.mmc5, 1);
}

TEST_F(Mmc5HistoryTest, ExramExportAsksNamesAndWritesBesideTheChosenFile) {
    nes::DocState& s = ed->doc.state;
    ed->actionExportExram(false);  // the mode is off: nothing asked
    EXPECT_TRUE(asked.empty());

    ed->setMmc5(true, false);
    s.screenItems.resize(1);
    s.screenItems[0].name = "Level 1-2";
    s.nametable.exBank[0] = 10;
    s.nametable.exBank[5] = 70;
    std::filesystem::create_directories(dir / "out.v2");
    answers.push_back({path("out.v2/screen")});
    ed->actionExportExram(true);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export ExRAM (ca65 / cc65)");
    EXPECT_EQ(asked[0].defaultName, "level_1_2.s");
    ASSERT_EQ(asked[0].filters.size(), 1u);
    EXPECT_STREQ(asked[0].filters[0].name, "ca65 source");
    EXPECT_EQ(readText("out.v2/screen.s"), nes::exramAsm(s.nametable, "Level 1-2"));
    EXPECT_EQ(readText("out.v2/screen.h"), nes::exramHeader(s.nametable, "Level 1-2"));
    EXPECT_EQ(ed->statusText,
              "Exported the ExRAM (upper CHR bank bits $5130 = 0). Warning: this screen mixes banks from different "
              "256 KB halves, which one screen can't show.");

    s.nametable.exBank[5] = 10;
    answers.push_back({path("screen.exram")});
    ed->actionExportExram(false);
    EXPECT_EQ(asked[1].title, "Export ExRAM");
    EXPECT_EQ(asked[1].defaultName, "level_1_2.exram");
    EXPECT_EQ(readText("screen.exram").size(), 1024u);
    EXPECT_EQ(ed->statusText, "Exported the ExRAM (upper CHR bank bits $5130 = 0).");

    // A failed write says which file; cancelling does nothing.
    ed->setStatus("");
    answers.push_back({path("missing/screen.s")});
    ed->actionExportExram(true);
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText.rfind("Could not write " + path("missing/screen.s") + ": ", 0), 0u) << ed->errorText;
    EXPECT_EQ(ed->statusText, "");
    ed->actionExportExram(true);
    EXPECT_EQ(asked.size(), 4u);
}

TEST_F(Mmc5HistoryTest, CheckpointsKeepTruePalettesAndRestoreAsOneUndoStep) {
    nes::DocState& s = ed->doc.state;
    s.bgBank = 1;
    // While a palette preview shows animated colours, the checkpoint keeps the true ones.
    nes::Palettes truth = s.palettes;
    s.palettes.set(0, 1, 0x2A);
    ed->doc.previewBackup = &truth;
    press(ImGuiKey_F5);
    ed->doc.previewBackup = nullptr;
    ASSERT_EQ(ed->checkpointCount(), 1);
    EXPECT_EQ(ed->checkpoints[0].state.palettes.get(0, 1), truth.get(0, 1));
    EXPECT_EQ(ed->checkpointName(0).rfind("Checkpoint ", 0), 0u);
    EXPECT_EQ(ed->checkpointName(0).size(), 19u);
    EXPECT_EQ(ed->statusText, "Saved a checkpoint (" + ed->checkpointName(0).substr(11) +
                                  "). Edit > Restore Checkpoint brings it back.");
    EXPECT_TRUE(ed->doc.undoStack.empty());

    // F9 restores the newest as one undo step with target Tiles.
    s.bgBank = 0;
    s.palettes = nes::Palettes();
    ed->curBank = 1;
    ed->doc.state.chr.banks = 1;
    ed->doc.editContext = "Edit";
    press(ImGuiKey_F9);
    EXPECT_EQ(ed->doc.state.bgBank, 1);
    EXPECT_EQ(ed->doc.state.palettes.get(0, 1), truth.get(0, 1));
    ASSERT_EQ(ed->doc.undoLabels.size(), 1u);
    EXPECT_EQ(ed->doc.undoLabels.back(), "Edit \xc2\xb7 Tiles");
    EXPECT_TRUE(ed->doc.chrDirty && ed->doc.palDirty && ed->doc.namDirty && ed->doc.projectDirty);
    EXPECT_EQ(ed->statusText, "Restored " + ed->checkpointName(0) + " (Ctrl+Z goes back).");
    EXPECT_EQ(ed->checkpointCount(), 1);
    ed->undo();
    EXPECT_EQ(ed->doc.state.bgBank, 0);
    EXPECT_EQ(ed->doc.state.chr.banks, 1);

    // Typing on the nametable ends before the state goes (the Edit menu restores while typing;
    // the keys belong to the typing then).
    ed->startNtText(3, 3);
    ed->actionRestoreCheckpoint(0);
    EXPECT_FALSE(ed->ntTextActive);
    ed->undo();

    // Out of range does nothing; nine checkpoints keep the eight newest.
    const size_t steps = ed->doc.undoStack.size();
    ed->actionRestoreCheckpoint(1);
    ed->actionRestoreCheckpoint(-1);
    EXPECT_EQ(ed->doc.undoStack.size(), steps);
    for (int i = 0; i < 9; ++i) ed->actionSaveCheckpoint();
    EXPECT_EQ(ed->checkpointCount(), 8);
    ed->forgetCheckpoints();
    EXPECT_EQ(ed->checkpointCount(), 0);
    press(ImGuiKey_F9);  // nothing to restore
    EXPECT_EQ(ed->doc.undoStack.size(), steps);
}

// A checkpoint belongs to the project it was taken in: another project (New, a project opened,
// a session imported) is offered none of it, F9 there changes nothing, and undoing the import
// brings the project back with its checkpoints.
TEST_F(Mmc5HistoryTest, ACheckpointIsOfferedOnlyInTheProjectItWasTakenIn) {
    nes::Document other;
    other.state.bgBank = 3;
    std::string msg;
    ASSERT_TRUE(nes::saveProject(other, path("other.pxp"), msg)) << msg;
    const auto checkpointInA = [&] {
        ed->doc.state.bgBank = 1;
        press(ImGuiKey_F5);
        ASSERT_EQ(ed->checkpointCount(), 1);
    };
    const std::vector<std::pair<const char*, std::function<void()>>> replacements = {
        {"File > New", [&] { ed->actionNew(); }},
        {"a project opened", [&] { ed->openPaths({path("other.pxp")}); }},
        {"a session imported", [&] { nes::adoptImportedState(ed->doc, nes::DocState()); }},
    };
    for (const auto& r : replacements) {
        SCOPED_TRACE(r.first);
        ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;  // nothing to ask about
        checkpointInA();
        ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;
        r.second();
        const int bank = ed->doc.state.bgBank;
        const size_t steps = ed->doc.undoStack.size();
        EXPECT_EQ(ed->checkpointCount(), 0);
        EXPECT_EQ(ed->checkpointName(0), "");
        press(ImGuiKey_F9);
        ed->actionRestoreCheckpoint(0);
        EXPECT_EQ(ed->doc.state.bgBank, bank);
        EXPECT_EQ(ed->doc.undoStack.size(), steps);
        // Its own checkpoint is offered there, and only it (banks 0 and 1: a new project's CHR
        // has two, and a restore keeps the bank within them).
        ed->doc.state.bgBank = 0;
        press(ImGuiKey_F5);
        ed->doc.state.bgBank = 1;
        ASSERT_EQ(ed->checkpointCount(), 1);
        press(ImGuiKey_F9);
        EXPECT_EQ(ed->doc.state.bgBank, 0);
        ed->forgetCheckpoints();
    }
    // Undoing the import brings the first project back, and its checkpoint with it.
    ed->doc.state.bgBank = 1;
    press(ImGuiKey_F5);
    ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;
    nes::adoptImportedState(ed->doc, nes::DocState());
    EXPECT_EQ(ed->checkpointCount(), 0);
    ed->undo();
    ASSERT_EQ(ed->checkpointCount(), 1);
    ed->doc.state.bgBank = 0;
    press(ImGuiKey_F9);
    EXPECT_EQ(ed->doc.state.bgBank, 1);
}

TEST_F(Mmc5HistoryTest, HistoryJumpsUndoAndRedoToTheClickedRow) {
    for (int i = 1; i <= 5; ++i) step("Step", i);
    ed->undo();
    ed->undo();
    ASSERT_EQ(ed->doc.undoStack.size(), 3u);
    ASSERT_EQ(ed->doc.redoStack.size(), 2u);
    ed->historyJump(1);  // row 1: two undos
    EXPECT_EQ(ed->doc.undoStack.size(), 1u);
    EXPECT_EQ(ed->doc.state.bgBank, 1);
    ed->historyJump(5);  // row 5: four redos
    EXPECT_EQ(ed->doc.undoStack.size(), 5u);
    EXPECT_EQ(ed->doc.state.bgBank, 5);
    ed->historyJump(5);  // the current row: nothing
    EXPECT_EQ(ed->doc.state.bgBank, 5);
    ed->historyJump(0);  // Start
    EXPECT_TRUE(ed->doc.undoStack.empty());
    EXPECT_EQ(ed->doc.state.bgBank, 0);
    ed->historyJump(99);  // past the end: as far as there is something to redo
    EXPECT_EQ(ed->doc.undoStack.size(), 5u);
}

}  // namespace
