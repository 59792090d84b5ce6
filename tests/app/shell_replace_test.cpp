// Every way of replacing the document's content takes its files with it: judged by the bytes on
// disk and the editor's marks after opening another project over a shared file, taking a file's
// content while Quit or New waits, undoing a ROM open, restoring a checkpoint after another open,
// reopening a project with a file that was behind, and reopening one whose nametable screen is gone.
#include <algorithm>

#include "nes/fileio.h"
#include "nes/project.h"
#include "nes/screens.h"
#include "tests/app/shell_test_fixture.h"

namespace {

using Bytes = std::vector<unsigned char>;

struct ReplaceTest : ShellTest {
    void paintTile(int tile, uint8_t colour = 3) {
        ed->doc.beginEdit(nes::EditTiles);
        ed->doc.state.chr.layers[0].tiles[(size_t)tile].pixels[0] = colour;
        ed->doc.state.chr.recomposite(tile);
    }
    void save() {
        ed->actionSaveAll();
        ed->processSaveQueue();
    }
    void saveProjectAs(const std::string& name) {
        answers.push_back({path(name)});
        ed->actionSaveAs(SaveProject);
    }
    Bytes bytesOf(const std::string& name) const {
        Bytes b;
        EXPECT_TRUE(nes::readFile(path(name), b)) << name;
        return b;
    }
    // The first byte of tile `tile` in a CHR file: pixel 0 of colour 3 sets bit 7 of both planes.
    uint8_t tileByte(const std::string& name, int tile) const {
        const Bytes b = bytesOf(name);
        return (size_t)tile * 16 < b.size() ? b[(size_t)tile * 16] : 0xEE;
    }
    // The offer on reopening, put off with Escape.
    void putOffTheOffer() { std::fill(std::begin(ed->doc.sideDiffersOnOpen), std::end(ed->doc.sideDiffersOnOpen), 0); }
    bool offered() const {
        return std::any_of(std::begin(ed->doc.sideDiffersOnOpen), std::end(ed->doc.sideDiffersOnOpen), [](uint8_t d) { return d; });
    }
};

// What this editor wrote into a file counts as seen only by the document it was written for: a
// second project sharing the file, or the same project reopened with its unsaved work discarded,
// asks before writing over it.
TEST_F(ReplaceTest, WhatTheEditorWroteCountsOnlyForItsDocument) {
    {
        SCOPED_TRACE("two projects sharing art.chr");
        writeBytes("art.chr", Bytes(4096, 0));
        ed->openPaths({path("art.chr")});
        saveProjectAs("B.pxp");
        saveProjectAs("A.pxp");
        ed->openPaths({path("A.pxp")});
        paintTile(5);
        save();
        ASSERT_EQ(ed->statusText, "Saved art.chr and A.pxp");
        ASSERT_EQ(tileByte("art.chr", 5), 0x80);
        ed->openPaths({path("B.pxp")});
        EXPECT_TRUE(offered());
        putOffTheOffer();
        paintTile(9);
        save();
        EXPECT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
        EXPECT_EQ(tileByte("art.chr", 5), 0x80);  // A's tile is still there
        ed->answerOutsideChange(2);
        EXPECT_EQ(tileByte("art.chr", 5), 0x80);
    }
    {
        SCOPED_TRACE("one project reopened with Discard");
        ed = std::make_unique<Editor>(nullptr);
        writeBytes("one.chr", Bytes(4096, 0));
        ed->openPaths({path("one.chr")});
        saveProjectAs("one.pxp");
        paintTile(5);
        answers.push_back({path("one.chr")});
        ed->actionSaveAs(SaveChr);
        ASSERT_EQ(tileByte("one.chr", 5), 0x80);
        ASSERT_TRUE(ed->hasUnsavedChanges());  // the project lacks the tile
        ed->openPaths({path("one.pxp")});
        ASSERT_EQ(ed->pendingAction, 3);
        ed->answerUnsaved(1);  // "Discard"
        ASSERT_EQ(ed->doc.projectPath, path("one.pxp"));
        EXPECT_TRUE(offered());
        putOffTheOffer();
        paintTile(9);
        save();
        EXPECT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
        EXPECT_EQ(tileByte("one.chr", 5), 0x80);
    }
}

// "Take the file's content" while a Quit or New waits for Save All: the waiting action is given
// up, the taken content is on show, and undo brings the user's edit back.
TEST_F(ReplaceTest, TakeWhileQuitOrNewWaitsGivesTheActionUp) {
    for (const int action : {2, 1}) {
        SCOPED_TRACE(action == 2 ? "Quit" : "New");
        ed = std::make_unique<Editor>(nullptr);
        writeBytes("art.chr", Bytes(4096, 0));
        ed->openPaths({path("art.chr")});
        saveProjectAs("p.pxp");
        paintTile(3);
        Bytes outside(4096, 0);
        outside[7 * 16] = 0x80;  // another program draws tile 7
        writeBytes("art.chr", outside);
        ASSERT_TRUE(ed->hasUnsavedChanges());
        ed->pendingAction = action;  // closing the window or New, answered with "Save All"
        ed->resumeAfterSave = true;
        save();
        ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
        ed->answerOutsideChange(1);
        ed->processSaveQueue();
        EXPECT_FALSE(ed->quitRequested);
        EXPECT_EQ(ed->pendingAction, 0);
        EXPECT_EQ(ed->doc.projectPath, path("p.pxp"));  // no New either
        EXPECT_EQ(ed->doc.state.chr.composite[7].pixels[0], 1);  // the taken content on show
        EXPECT_EQ(bytesOf("art.chr"), outside);
        ed->undo();  // the step Take promised
        EXPECT_EQ(ed->doc.state.chr.composite[3].pixels[0], 3);
        EXPECT_TRUE(ed->hasUnsavedChanges());
    }
}

// Undo of opening a ROM with CHR ROM brings the CHR file's binding back with its tiles, and redo
// takes it away again.
TEST_F(ReplaceTest, UndoOfARomOpenBringsTheChrFileBack) {
    writeBytes("art.chr", Bytes(8192, 0x11));
    ed->openPaths({path("art.chr")});
    saveProjectAs("p.pxp");
    Bytes rom = {'N', 'E', 'S', 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    rom.resize(16 + 16384, 0xEA);
    rom.resize(16 + 16384 + 8192, 0x44);
    writeBytes("game.nes", rom);
    ed->openPaths({path("game.nes")});
    EXPECT_TRUE(ed->doc.chrPath.empty());
    ed->undo();
    EXPECT_EQ(ed->doc.chrPath, path("art.chr"));
    EXPECT_EQ(ed->doc.state.chr.encode(0, 1), Bytes(16, 0x11));
    ed->redo();
    EXPECT_TRUE(ed->doc.chrPath.empty());
    EXPECT_EQ(ed->doc.state.chr.encode(0, 1), Bytes(16, 0x44));
    ed->undo();
    paintTile(2);
    save();
    EXPECT_EQ(ed->statusText, "Saved art.chr and p.pxp");
    EXPECT_EQ(tileByte("art.chr", 2), 0x91);
    EXPECT_FALSE(ed->hasUnsavedChanges());
    nes::Document reopened;
    std::string message;
    ASSERT_TRUE(nes::loadProject(reopened, path("p.pxp"), message)) << message;
    EXPECT_EQ(reopened.chrPath, path("art.chr"));
}

// A checkpoint restored after another file was opened brings back the first file's binding: the
// second file is never written with the first one's tiles.
TEST_F(ReplaceTest, CheckpointRestoredAfterAnotherOpenBringsItsFilesBack) {
    writeBytes("a.chr", Bytes(4096, 0x11));
    writeBytes("b.chr", Bytes(4096, 0x22));
    ed->openPaths({path("a.chr")});
    saveProjectAs("p.pxp");
    ed->actionSaveCheckpoint();
    ed->openPaths({path("b.chr")});
    ed->actionRestoreCheckpoint(0);
    EXPECT_EQ(ed->doc.chrPath, path("a.chr"));
    save();
    EXPECT_EQ(bytesOf("b.chr"), Bytes(4096, 0x22));
    EXPECT_EQ(bytesOf("a.chr"), Bytes(4096, 0x11));
    EXPECT_EQ(ed->statusText.find("b.chr"), std::string::npos) << ed->statusText;
    ed->undo();  // the restore is one step: b.chr's binding is back
    EXPECT_EQ(ed->doc.chrPath, path("b.chr"));
    EXPECT_EQ(ed->doc.state.chr.encode(0, 1), Bytes(16, 0x22));
}

// A side file that was behind when the project was saved reopens unsaved, as it was before
// closing, with no offer; Save All then writes it.
TEST_F(ReplaceTest, SideFileBehindWhenSavedReopensUnsaved) {
    {
        SCOPED_TRACE("960-byte nametable");
        writeBytes("hud.nam", Bytes(960, 5));
        ed->openPaths({path("hud.nam")});
        ed->doc.beginEdit(nes::EditNametable);
        ed->doc.state.nametable.tiles[0] = 9;
        ed->doc.state.nametable.attributes[0] = 2;
        save();  // refused: the file can't hold the attribute
        ASSERT_EQ(ed->errorSaveAs, SaveNametable);
        ed->errorText.clear();
        saveProjectAs("hud.pxp");  // the refusal's own "Save Project As"
        ASSERT_EQ(ed->windowTitle(), "Pixaroon - hud.pxp*");
        ASSERT_EQ(ed->saveMarks(), "CHR  PAL  NAM*");
        ed = std::make_unique<Editor>(nullptr);
        ed->openPaths({path("hud.pxp")});
        EXPECT_FALSE(offered());
        EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM*");
        EXPECT_TRUE(ed->hasUnsavedChanges());
        save();
        EXPECT_EQ(bytesOf("hud.nam")[0], 9);
        EXPECT_FALSE(ed->outsideChange.has_value());
        EXPECT_FALSE(ed->hasUnsavedChanges()) << ed->statusText;
    }
    {
        SCOPED_TRACE("CHR");
        ed = std::make_unique<Editor>(nullptr);
        writeBytes("art.chr", Bytes(4096, 0));
        ed->openPaths({path("art.chr")});
        saveProjectAs("p.pxp");
        paintTile(4);
        saveProjectAs("p.pxp");
        ASSERT_EQ(ed->saveMarks(), "CHR*  PAL  NAM");
        ed = std::make_unique<Editor>(nullptr);
        ed->openPaths({path("p.pxp")});
        EXPECT_FALSE(offered());
        EXPECT_EQ(ed->saveMarks(), "CHR*  PAL  NAM");
        save();
        EXPECT_EQ(tileByte("art.chr", 4), 0x80);
        EXPECT_FALSE(ed->outsideChange.has_value());
        EXPECT_FALSE(ed->hasUnsavedChanges()) << ed->statusText;
    }
}

// A nametable file whose screen was deleted is bound to no screen: reopening raises no offer (three
// times over), and taking the file's content writes into no other screen.
TEST_F(ReplaceTest, NametableWhoseScreenWasDeletedStaysQuiet) {
    writeBytes("level1.nam", Bytes(1024, 7));
    ed->openPaths({path("level1.nam")});
    saveProjectAs("g.pxp");
    ed->doc.beginEdit(nes::EditNametable);
    nes::addScreenItem(ed->doc.state, "", false);  // the Screens window's "+"
    ed->doc.state.nametable.tiles[0] = 9;
    ed->doc.beginEdit(nes::EditNametable);
    ASSERT_TRUE(nes::deleteScreenItem(ed->doc.state, 0));
    ASSERT_EQ(nes::namFileScreen(ed->doc.state), nullptr);
    save();
    ASSERT_FALSE(ed->hasUnsavedChanges()) << ed->statusText;
    for (int reopen = 0; reopen < 3; ++reopen) {
        SCOPED_TRACE(reopen);
        ed = std::make_unique<Editor>(nullptr);
        ed->openPaths({path("g.pxp")});
        EXPECT_FALSE(offered());
        EXPECT_FALSE(ed->hasUnsavedChanges());
        EXPECT_EQ(ed->doc.state.nametable.tiles[0], 9);
        ed->takeFileContent(nes::FileNametable);
        EXPECT_EQ(ed->doc.state.nametable.tiles[0], 9);  // level1.nam went into no screen
        EXPECT_EQ(bytesOf("level1.nam"), Bytes(1024, 7));
    }
}

}  // namespace
