// Saving: the queue's order and what it writes, Save As default extensions and proposals,
// cancelling, failures, New and Quit waiting for the unsaved-changes answer, the recent list.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "nes/fileio.h"
#include "nes/names.h"
#include "nes/nexxt.h"
#include "nes/project.h"
#include "nes/screens.h"
#include "nes/screens_io.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct SaveTest : ShellTest {
    void paintTile() {
        ed->doc.beginEdit(nes::EditTiles);
        ed->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
        ed->doc.state.chr.recomposite(0);
    }
    void addSprite() {
        ed->doc.beginEdit(nes::EditSprite);
        ed->doc.state.sprites.push_back(nes::Sprite::make("Hero", 8, 8));
    }
    // Runs the queue the way the frame does.
    void save() {
        ed->actionSaveAll();
        ed->processSaveQueue();
    }
    // Save As of a target to a file of the folder, the user picking the dialog's filter (-1: all
    // files): the bytes written.
    std::vector<unsigned char> saveAsPicking(SaveTarget target, const std::string& name, int filter) {
        dialogs::setResponderForTests([this, name, filter](dialogs::Request& r) {
            asked.push_back(r);
            r.chosenFilter = filter;
            return std::vector<std::string>{path(name)};
        });
        ed->actionSaveAs(target);
        answerFromQueue();  // later dialogs take the queued answers again
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(nes::readFile(path(name), bytes)) << name;
        return bytes;
    }
};

TEST_F(SaveTest, NothingDirtyNothingSaved) {
    save();
    EXPECT_EQ(ed->statusText, "Nothing to save.");
    EXPECT_TRUE(asked.empty());
}

TEST_F(SaveTest, NewDocumentSavesAsOneProjectFile) {
    // Tiles, palettes, nametable and a sprite, and no file yet: one dialog, the project's, and the
    // project holds them all.
    ed->projectsFolder = dir.string();
    paintTile();
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.beginEdit(nes::EditNametable);
    addSprite();
    answers.push_back({path("game")});
    save();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Project As");
    EXPECT_EQ(asked[0].defaultName, "untitled.pxp");
    EXPECT_EQ(asked[0].defaultFolder, dir.string());
    EXPECT_TRUE(exists("game.pxp"));
    EXPECT_FALSE(exists("game.chr"));
    EXPECT_FALSE(ed->hasUnsavedChanges());
    EXPECT_EQ(ed->statusText, "Saved game.pxp");
    nes::Document back;
    std::string msg;
    ASSERT_TRUE(nes::loadProject(back, path("game.pxp"), msg)) << msg;
    EXPECT_EQ(back.state.chr.composite[0].pixels[0], 3);
    // Painted tiles alone go into a project file too.
    ed->doc.reset();
    paintTile();
    asked.clear();
    answers.push_back({path("tiles.pxp")});
    save();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Project As");
    EXPECT_TRUE(exists("tiles.pxp"));
    EXPECT_FALSE(ed->hasUnsavedChanges());
}

TEST_F(SaveTest, PartsWithoutFilesAreAskedForInOrderAndGetExtensions) {
    // A document that already has a palette file: the parts without a file of their own are asked
    // for one after the other, the palette is written where it came from.
    paintTile();
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.beginEdit(nes::EditNametable);
    addSprite();
    ed->doc.palPath = path("colours.pal");
    for (const char* n : {"art", "level1.rle", "game"}) answers.push_back({path(n)});
    save();
    ASSERT_EQ(asked.size(), 3u);
    const char* titles[] = {"Save CHR As", "Save Nametable As", "Save Project As"};
    // Each proposal follows a file the document has.
    const char* names[] = {"colours.chr", "art.nam", "art.pxp"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(asked[i].title, titles[i]);
        EXPECT_EQ(asked[i].defaultName, names[i]);
        EXPECT_EQ(asked[i].defaultFolder, dir.string());
    }
    ASSERT_EQ(asked[0].filters.size(), 3u);
    EXPECT_STREQ(asked[0].filters[1].name, "CHR, neslib RLE (vram_unrle)");
    // Names typed without an extension get the target's own; level1.rle keeps its packing.
    EXPECT_TRUE(exists("art.chr"));
    EXPECT_TRUE(exists("colours.pal"));
    EXPECT_TRUE(exists("level1.rle"));
    EXPECT_TRUE(exists("game.pxp"));
    EXPECT_EQ(ed->doc.namPath, path("level1.rle"));
    EXPECT_FALSE(ed->hasUnsavedChanges());
    EXPECT_EQ(ed->statusText, "Saved art.chr, colours.pal, level1.rle and game.pxp");
    EXPECT_EQ(ed->recentProjects.front(), path("game.pxp"));
    // Reading the packed nametable back gives 960 or 1024 bytes of screen.
    nes::Document back;
    std::string msg;
    EXPECT_TRUE(nes::loadByExtension(back, path("level1.rle"), msg)) << msg;
}

TEST_F(SaveTest, ReopenedProjectSavesWithoutAskingForSideFiles) {
    // A project saved as hero.pxp and opened again: its CHR, palettes and nametable have no files
    // of their own, the project holds them.
    addSprite();
    answers.push_back({path("hero.pxp")});
    ed->actionSaveAs(SaveProject);
    ed = std::make_unique<Editor>(nullptr);
    ed->openPaths({path("hero.pxp")});
    ASSERT_EQ(ed->doc.projectPath, path("hero.pxp"));
    paintTile();
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.beginEdit(nes::EditNametable);
    // Only the project counts, in the question too.
    EXPECT_TRUE(ed->hasUnsavedChanges());
    EXPECT_EQ(ed->unsavedItems(), std::vector<std::string>{"Project  hero.pxp"});
    asked.clear();
    save();  // Ctrl+S
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ed->statusText, "Saved hero.pxp");
    EXPECT_FALSE(ed->hasUnsavedChanges());
    nes::Document back;
    std::string msg;
    ASSERT_TRUE(nes::loadProject(back, path("hero.pxp"), msg)) << msg;
    EXPECT_EQ(back.state.chr.composite[0].pixels[0], 3);
    // Nothing left that a file of its own would hold apart from the project.
    save();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ed->statusText, "Nothing to save.");
    // Quit after another edit: "Save All" writes the project and quits without a dialog.
    paintTile();
    ed->doc.state.chr.layers[0].tiles[0].pixels[1] = 2;
    ASSERT_FALSE(ed->requestClose());
    ed->resumeAfterSave = true;
    save();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(ed->quitRequested);
}

TEST_F(SaveTest, CancelStopsTheQueueAndAWaitingNewOrQuit) {
    // A document with a palette file, a sprite, painted tiles and a changed nametable: the queue
    // asks for the CHR, writes the palette, asks for the nametable and the project. Cancelling
    // the first dialog stops them all, with or without a New or Quit waiting.
    for (int action : {0, 1, 2}) {
        SCOPED_TRACE(action);
        ed->doc.reset();
        addSprite();
        paintTile();
        ed->doc.beginEdit(nes::EditPalette);
        ed->doc.beginEdit(nes::EditNametable);
        ed->doc.palPath = path("colours.pal");
        asked.clear();
        ed->pendingAction = action;  // with one, the popup's "Save All"
        ed->resumeAfterSave = action != 0;
        save();  // the first dialog is cancelled
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_EQ(asked[0].title, "Save CHR As");
        EXPECT_TRUE(ed->saveQueue.empty());
        EXPECT_EQ(ed->pendingAction, 0);
        EXPECT_FALSE(ed->resumeAfterSave);
        EXPECT_FALSE(ed->quitRequested);
        EXPECT_EQ(ed->doc.state.sprites.size(), 1u);  // no New either
        EXPECT_TRUE(ed->hasUnsavedChanges());
        EXPECT_FALSE(exists("colours.pal"));
        EXPECT_FALSE(exists("colours.pxp"));
    }
}

TEST_F(SaveTest, UnpathedSideFileInsideASavedProjectIsNotUnsaved) {
    addSprite();
    paintTile();
    answers.push_back({path("hero.pxp")});  // the project saved, the CHR inside it
    save();
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_FALSE(ed->doc.projectDirty);
    EXPECT_TRUE(ed->doc.chrDirty);
    EXPECT_FALSE(ed->hasUnsavedChanges());
    EXPECT_TRUE(ed->unsavedItems().empty());
}

TEST_F(SaveTest, StatusBarMarksFollowTheSaveAllRule) {
    paintTile();
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.beginEdit(nes::EditNametable);
    EXPECT_EQ(ed->saveMarks(), "CHR*  PAL*  NAM*");
    // Save Project As takes in the parts without files of their own: nothing is left to save.
    answers.push_back({path("hero.pxp")});
    ed->actionSaveAs(SaveProject);
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
    save();
    EXPECT_EQ(ed->statusText, "Nothing to save.");
    // A new stroke goes into the project, which Save All writes: no part of its own to mark.
    paintTile();
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
    EXPECT_TRUE(ed->hasUnsavedChanges());
    // A part with a file of its own keeps its own mark, also after the project is saved.
    answers.push_back({path("art.chr")});
    ed->actionSaveAs(SaveChr);
    paintTile();
    answers.push_back({path("hero.pxp")});
    ed->actionSaveAs(SaveProject);
    EXPECT_EQ(ed->saveMarks(), "CHR*  PAL  NAM");
    save();
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
}

TEST_F(SaveTest, CancelledProjectDialogDropsTheQueueAndThePendingAction) {
    addSprite();
    paintTile();
    ed->pendingAction = 2;
    ed->resumeAfterSave = true;
    save();  // the project dialog is cancelled
    EXPECT_EQ(asked.size(), 1u);
    EXPECT_TRUE(ed->saveQueue.empty());
    EXPECT_EQ(ed->pendingAction, 0);
    EXPECT_FALSE(ed->quitRequested);
    EXPECT_TRUE(ed->hasUnsavedChanges());  // the sprite lives only in the unsaved project
}

TEST_F(SaveTest, FailedSaveStopsTheQueueAndKeepsTheDocument) {
    paintTile();
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.chrPath = path("missing/folder/a.chr");
    ed->doc.palPath = path("a.pal");
    ed->pendingAction = 1;
    ed->resumeAfterSave = true;
    save();
    EXPECT_TRUE(ed->errorPending);
    EXPECT_FALSE(exists("a.pal"));  // behind the failure: not saved
    EXPECT_TRUE(ed->doc.chrDirty);
    EXPECT_EQ(ed->pendingAction, 0);
    EXPECT_EQ(logLines("Save failed: " + path("missing/folder/a.chr") + " (").size(), 1u);
}

TEST_F(SaveTest, LayersFlattenedNote) {
    ed->doc.beginEdit(nes::EditTiles);
    ed->doc.state.chr.addLayer("Ink");
    answers.push_back({path("two.chr")});
    ed->actionSaveAs(SaveChr);
    EXPECT_EQ(ed->statusText, "Saved two.chr (layers flattened)");
}

TEST_F(SaveTest, NotesOfASuccessfulSaveAreShownAndLogged) {
    // A project save that had to leave something out says so in the error popup; one that only
    // had to bend something says so on the status line. Both are logged with the save.
    struct Case {
        const char* name;
        std::function<void(nes::DocState&)> make;
        const char* note;
        bool popup;
    };
    const Case cases[] = {
        {"layers.pxp",
         [](nes::DocState& s) {
             const auto first = s.chr.layers[0];
             s.chr.layers.resize(33, first);
         },
         "Only the first 32 CHR layers could be saved; the rest were left out.", true},
        {"sprite.pxp",
         [](nes::DocState& s) {
             s.sprites.push_back(nes::Sprite::make("Hero", 8, 8));
             s.sprites.back().frames.clear();
         },
         "A sprite outside the limits of 1-128 pixels, 1-8 layers and 1-256 frames was saved within them.", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ed->doc.reset();
        ed->errorPending = false;
        ed->errorText.clear();
        ed->doc.beginEdit(nes::EditSprite);
        c.make(ed->doc.state);
        answers.push_back({path(c.name)});
        ed->actionSaveAs(SaveProject);
        ASSERT_TRUE(exists(c.name));
        EXPECT_FALSE(ed->doc.projectDirty);
        if (c.popup) {
            EXPECT_EQ(ed->statusText, std::string("Saved ") + c.name);
            EXPECT_TRUE(ed->errorPending);
            EXPECT_EQ(ed->errorText, std::string(c.name) + ": " + c.note);
        } else {
            EXPECT_EQ(ed->statusText, std::string("Saved ") + c.name + ": " + c.note);
            EXPECT_FALSE(ed->errorPending);
        }
        EXPECT_EQ(logLines("Saved " + path(c.name) + " (" + c.note + ")").size(), 1u);
    }
}

TEST_F(SaveTest, NewAndQuitWaitForTheAnswer) {
    paintTile();
    ed->actionNew();
    EXPECT_TRUE(ed->unsavedPending);
    EXPECT_EQ(ed->pendingAction, 1);
    ed->pendingAction = 0;  // "Cancel"
    ed->runPending();
    EXPECT_TRUE(ed->doc.chrDirty);
    ed->actionNew();
    ed->runPending();  // "Discard"
    EXPECT_FALSE(ed->doc.chrDirty);
    EXPECT_EQ(ed->statusText, "New project.");

    paintTile();
    EXPECT_FALSE(ed->requestClose());
    EXPECT_EQ(ed->pendingAction, 2);
    ed->resumeAfterSave = true;  // "Save All"
    answers.push_back({path("quit.pxp")});
    save();
    EXPECT_TRUE(ed->quitRequested);
}

TEST_F(SaveTest, ProjectOnlyWorkCountsAsUnsaved) {
    // A never-saved document whose only change is a sprite: New must not drop it silently.
    addSprite();
    EXPECT_TRUE(ed->hasUnsavedChanges());
    const std::vector<std::string> items = ed->unsavedItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0], "Project  (untitled)");
    ed->actionNew();
    EXPECT_TRUE(ed->unsavedPending);
    EXPECT_EQ(ed->doc.state.sprites.size(), 1u);
    // A painted tile alone goes into the project file Save All writes for a new document.
    ed->pendingAction = 0;
    ed->doc.reset();
    paintTile();
    const std::vector<std::string> chrOnly = ed->unsavedItems();
    ASSERT_EQ(chrOnly.size(), 1u);
    EXPECT_EQ(chrOnly[0], "Project  (untitled), with its CHR");
    // Tile properties have no file of their own: they make the project count, also on a tile past
    // the two banks a new document has.
    ed->doc.reset();
    ed->doc.beginEdit(nes::EditTiles);
    ed->doc.state.chr.setBanks(4);
    ed->doc.state.chr.tileProps[3 * 256 + 7] = 1;
    ed->doc.projectDirty = 1;
    ++ed->doc.revision;
    const std::vector<std::string> withProps = ed->unsavedItems();
    EXPECT_NE(std::find(withProps.begin(), withProps.end(), "Project  (untitled), with its CHR"), withProps.end());
}

// The unsaved-changes question names exactly what its Save All button then writes, one line a
// file, for new documents and for documents with files of their own.
TEST_F(SaveTest, TheQuestionNamesWhatSaveAllWrites) {
    struct Case {
        const char* what;
        std::function<void()> make;
        std::vector<std::string> items;
    };
    const Case cases[] = {
        {"a CHR edit in a new document", [&] { paintTile(); }, {"Project  (untitled), with its CHR"}},
        {"palette and nametable edits in a new document",
         [&] {
             ed->doc.beginEdit(nes::EditPalette);
             ed->doc.beginEdit(nes::EditNametable);
         },
         {"Project  (untitled), with its Palette and Nametable"}},
        {"a sprite in a new document", [&] { addSprite(); }, {"Project  (untitled)"}},
        {"a CHR file edited and a sprite added",
         [&] {
             ed->doc.chrPath = path("art.chr");
             paintTile();
             addSprite();
         },
         {"CHR  art.chr", "Project  (untitled)"}},
    };
    const char* const kNames[4] = {"CHR", "Palette", "Nametable", "Project"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ed->doc.reset();
        c.make();
        const std::vector<std::string> items = ed->unsavedItems();
        EXPECT_EQ(items, c.items);
        ed->actionSaveAll();
        ASSERT_EQ(ed->saveQueue.size(), items.size());
        for (size_t i = 0; i < items.size(); ++i)
            EXPECT_EQ(items[i].rfind(std::string(kNames[(int)ed->saveQueue[i]]) + "  ", 0), 0u) << items[i];
        ed->saveQueue.clear();
    }
}

TEST_F(SaveTest, SuggestedFilesAndStartFolder) {
    EXPECT_EQ(ed->suggestPath(SaveChr), "untitled.chr");
    EXPECT_EQ(ed->defaultDir(), "");
    ed->projectsFolder = "/home/me/nes";
    EXPECT_EQ(ed->suggestPath(SaveNametable), "/home/me/nes/untitled.nam");
    EXPECT_EQ(ed->defaultDir(), "/home/me/nes");
    ed->doc.chrPath = "/w/art/hero.tiles.chr";
    EXPECT_EQ(ed->suggestPath(SaveChr), "/w/art/hero.tiles.chr");
    EXPECT_EQ(ed->suggestPath(SavePalette), "/w/art/hero.tiles.pal");  // the last extension only
    EXPECT_EQ(ed->defaultDir(), "/w/art");
    ed->doc.projectPath = "/w/game/hero";
    EXPECT_EQ(ed->suggestPath(SaveNametable), "/w/game/hero.nam");  // one is added
    EXPECT_EQ(ed->suggestPath(SaveProject), "/w/game/hero");
    EXPECT_EQ(ed->defaultDir(), "/w/game");
}

TEST_F(SaveTest, PaletteFileKeepsItsSizeUnlessSaveAsChoosesTheOther) {
    // A game's background palette file of 16 bytes, edited and saved: still 16 bytes.
    const std::vector<unsigned char> bg = {0x0F, 1, 2, 3, 0x0F, 4, 5, 6, 0x0F, 7, 8, 9, 0x0F, 10, 11, 12};
    writeBytes("bg.pal", bg);
    ed->openPaths({path("bg.pal")});
    ASSERT_EQ(ed->doc.palPath, path("bg.pal"));
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(1, 1, 0x21);
    save();
    EXPECT_TRUE(asked.empty());
    std::vector<unsigned char> saved;
    ASSERT_TRUE(nes::readFile(path("bg.pal"), saved));
    std::vector<unsigned char> expect = bg;
    expect[5] = 0x21;
    EXPECT_EQ(saved, expect);

    // Save As offers the file's own size first; the user may pick the other one.
    EXPECT_EQ(saveAsPicking(SavePalette, "kept.pal", 0).size(), 16u);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(asked[0].filters.size(), 2u);
    EXPECT_STREQ(asked[0].filters[0].name, "Palette, background only (16 bytes)");
    EXPECT_STREQ(asked[0].filters[1].name, "Palette, background and sprites (32 bytes)");
    EXPECT_EQ(saveAsPicking(SavePalette, "full.pal", 1).size(), 32u);
    // From then on the palette file is 32 bytes, and Save As offers that first.
    ed->doc.beginEdit(nes::EditPalette);
    save();
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("full.pal"), bytes));
    EXPECT_EQ(bytes.size(), 32u);
    EXPECT_EQ(saveAsPicking(SavePalette, "again.pal", 0).size(), 32u);
    EXPECT_STREQ(asked.back().filters[0].name, "Palette, background and sprites (32 bytes)");
    // "All files" keeps the size too.
    EXPECT_EQ(saveAsPicking(SavePalette, "any.pal", -1).size(), 32u);

    // A Save As that makes its file hold another set is a step: undoing it brings the file before
    // back with its own form, and redoing it the new one with its form.
    ed->openPaths({path("bg.pal")});
    nes::editPaletteSets(ed->doc, "New palette set", [&] { nes::addPaletteSet(ed->doc.state, "", false, nullptr); });
    EXPECT_EQ(saveAsPicking(SavePalette, "second.pal", 1).size(), 32u);
    for (const char* step : {"undo", "redo", "undo"}) {
        SCOPED_TRACE(step);
        const bool undo = step[0] == 'u';
        ASSERT_TRUE(undo ? ed->doc.undo() : ed->doc.redo());
        EXPECT_EQ(ed->doc.palPath, path(undo ? "bg.pal" : "second.pal"));
        EXPECT_EQ(ed->doc.sideFiles.palBytes, undo ? 16 : 32);
    }
    ASSERT_TRUE(nes::switchPaletteSet(ed->doc, 0));
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(1, 2, 0x22);
    save();
    ASSERT_TRUE(nes::readFile(path("bg.pal"), bytes));
    EXPECT_EQ(bytes.size(), 16u);
}

// A game reads its side files as they are: a packed nametable (unpacked straight into the PPU)
// keeps its packing and the length it unpacks to, and a palette file its size, through Save, Save
// As and a project saved and opened again.
TEST_F(SaveTest, SideFilesKeepTheirFormThroughSavesAndTheProject) {
    nes::Nametable screen;
    for (int i = 0; i < 960; ++i) screen.tiles[i] = (uint8_t)((i / 40) % 6);
    // How a file is packed and what it unpacks to.
    const auto form = [&](const std::string& name) {
        std::vector<unsigned char> bytes, raw;
        EXPECT_TRUE(nes::readFile(path(name), bytes)) << name;
        if (bytes.size() == 960 || bytes.size() == 1024) return std::make_pair(int(nes::NamRaw), bytes.size());
        if (nes::rleDecode(bytes.data(), bytes.size(), raw)) return std::make_pair(int(nes::NamRle), raw.size());
        if (nes::lz4Decompress(bytes.data(), bytes.size(), raw, 4096)) return std::make_pair(int(nes::NamLz4), raw.size());
        return std::make_pair(-1, bytes.size());
    };
    const struct Case {
        const char* file;
        int packing;
        size_t unpacked;
        const char* filter;  // the Save As dialog's first
    } cases[] = {
        {"default-nametable-rle.nam", nes::NamRle, 1024, "Nametable, neslib RLE"},
        {"title.rle", nes::NamRle, 960, "Nametable, neslib RLE"},
        {"level.lz4", nes::NamLz4, 960, "Nametable, LZ4 block"},
        {"plain.nam", nes::NamRaw, 1024, "Nametable"},
        {"hud.nam", nes::NamRaw, 960, "Nametable, tiles only (960 bytes)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string ext = nes::lowerExt(c.file);
        std::vector<unsigned char> raw = screen.encode(true);
        raw.resize(c.unpacked);
        std::string why;
        writeBytes(c.file, c.packing == nes::NamRle ? nes::rleEncode(raw, &why) : c.packing == nes::NamLz4 ? nes::lz4Compress(raw) : raw);
        ed = std::make_unique<Editor>(nullptr);
        ed->exeDir = dir.string();
        ed->openPaths({path(c.file)});
        ASSERT_EQ(ed->doc.namPath, path(c.file));
        ed->doc.beginEdit(nes::EditNametable);
        ed->doc.state.nametable.tiles[0] = 5;
        asked.clear();
        save();
        EXPECT_TRUE(asked.empty());
        EXPECT_EQ(form(c.file), std::make_pair(c.packing, c.unpacked));
        answers.push_back({path(std::string("copy") + ext)});
        ed->actionSaveAs(SaveNametable);
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_STREQ(asked[0].filters[0].name, c.filter);
        EXPECT_EQ(form(std::string("copy") + ext), std::make_pair(c.packing, c.unpacked));
        answers.push_back({path("game.pxp")});
        ed->actionSaveAs(SaveProject);

        ed = std::make_unique<Editor>(nullptr);
        ed->exeDir = dir.string();
        ed->openPaths({path("game.pxp")});
        ASSERT_EQ(ed->doc.namPath, path(std::string("copy") + ext));  // the side file it was saved with
        answers.push_back({path(std::string("again") + ext)});
        ed->actionSaveAs(SaveNametable);
        EXPECT_EQ(form(std::string("again") + ext), std::make_pair(c.packing, c.unpacked));
        nes::Document back;
        std::string msg;
        ASSERT_TRUE(nes::loadNam(back, path(std::string("again") + ext), msg)) << msg;
        EXPECT_EQ(back.state.nametable.tiles[0], 5);
        EXPECT_EQ(back.state.nametable.tiles[959], screen.tiles[959]);
    }

    // A 16-byte palette file, and the project saved while it was open.
    writeBytes("bg.pal", {0x0F, 1, 2, 3, 0x0F, 4, 5, 6, 0x0F, 7, 8, 9, 0x0F, 10, 11, 12});
    ed = std::make_unique<Editor>(nullptr);
    ed->exeDir = dir.string();
    ed->openPaths({path("bg.pal")});
    answers.push_back({path("colours.pxp")});
    ed->actionSaveAs(SaveProject);
    ed = std::make_unique<Editor>(nullptr);
    ed->exeDir = dir.string();
    ed->openPaths({path("colours.pxp")});
    answers.push_back({path("kept.pal")});
    ed->actionSaveAs(SavePalette);
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("kept.pal"), bytes));
    EXPECT_EQ(bytes.size(), 16u);
}

// A 960-byte nametable file has no attributes of its own. Once the screen has palettes no file
// holds, Save writes nothing over the file, which could not hold them: it says so and offers Save
// As, where a 1024-byte nametable comes first and keeps them, or a project. The tiles-only form
// picked anyway leaves them out, and the nametable stays unsaved.
TEST_F(SaveTest, TilesOnlyNametableRefusesPalettesNoFileHolds) {
    std::vector<unsigned char> tiles(960);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = (unsigned char)(i % 7);
    writeBytes("hud.nam", tiles);
    ed->openPaths({path("hud.nam")});
    ASSERT_EQ(ed->doc.namPath, path("hud.nam"));
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.state.nametable.tiles[0] = 6;
    ed->doc.state.nametable.attributes[5] = 2;
    ed->doc.beginEdit(nes::EditPalette);  // a queue with the palette before the nametable
    ed->doc.palPath = path("colours.pal");
    ed->pendingAction = 1;  // a New waiting for the saves
    ed->resumeAfterSave = true;
    save();
    EXPECT_TRUE(asked.empty());
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("hud.nam"), bytes));
    EXPECT_EQ(bytes, tiles);
    EXPECT_TRUE(exists("colours.pal"));
    EXPECT_EQ(ed->pendingAction, 0);  // the queue stops there, and the New with it
    EXPECT_TRUE(ed->doc.namDirty);
    ASSERT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, "hud.nam holds the 960 tile bytes alone and can't hold the screen's palettes (its "
                             "attributes). Save As a 1024-byte nametable, or a project, keeps them.");
    EXPECT_EQ(ed->errorSaveAs, SaveNametable);
    EXPECT_TRUE(ed->errorSaveProject);
    // One status for the one Save All: the file saved and the one refused.
    EXPECT_EQ(ed->statusText, "Saved colours.pal. hud.nam not saved: it can't hold the screen's palettes.");

    // Save As: the 1024-byte form first. The tiles-only form picked anyway writes 960 bytes, says
    // the palettes are in no file, and the nametable stays unsaved; Save refuses again.
    EXPECT_EQ(saveAsPicking(SaveNametable, "hud_short.nam", 1).size(), 960u);
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(asked[0].filters.size(), 4u);
    EXPECT_STREQ(asked[0].filters[0].name, "Nametable");
    EXPECT_STREQ(asked[0].filters[1].name, "Nametable, tiles only (960 bytes)");
    EXPECT_EQ(asked[0].defaultName, "hud.nam");
    EXPECT_TRUE(ed->doc.namDirty);
    EXPECT_TRUE(ed->hasUnsavedChanges());
    EXPECT_EQ(ed->statusText, "Saved hud_short.nam: The file holds the 960 tile bytes alone: the screen's palettes are "
                              "in no file, so the nametable stays unsaved.");
    ed->errorPending = false;
    save();
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->statusText, "hud_short.nam not saved: it can't hold the screen's palettes.");
    // The dialog's defaults, on the same name: 1024 bytes, and saved.
    EXPECT_EQ(saveAsPicking(SaveNametable, "hud.nam", 0), ed->doc.state.nametable.encode(true));
    EXPECT_STREQ(asked.back().filters[0].name, "Nametable");
    EXPECT_FALSE(ed->doc.namDirty);
    EXPECT_EQ(ed->statusText, "Saved hud.nam");
    EXPECT_EQ(saveAsPicking(SaveNametable, "hud_tiles.nam", 0).size(), 1024u);
    EXPECT_STREQ(asked.back().filters[0].name, "Nametable");  // the file is 1024 bytes now

    // A project holds the palettes: the short file is written after it, in its own form, and saved.
    writeBytes("title.nam", tiles);
    ed = std::make_unique<Editor>(nullptr);
    ed->openPaths({path("title.nam")});
    answers.push_back({path("title.pxp")});
    ed->actionSaveAs(SaveProject);
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.state.nametable.attributes[0] = 3;
    save();
    EXPECT_FALSE(ed->errorPending);
    ASSERT_TRUE(nes::readFile(path("title.nam"), bytes));
    EXPECT_EQ(bytes, tiles);
    EXPECT_FALSE(ed->hasUnsavedChanges());
    EXPECT_EQ(ed->statusText, "Saved title.pxp and title.nam. title.nam: The file holds the 960 tile bytes alone, as it "
                              "did when opened: its palettes are not in it.");
    nes::Document back;
    std::string msg;
    ASSERT_TRUE(nes::loadProject(back, path("title.pxp"), msg)) << msg;
    EXPECT_EQ(back.state.nametable.attributes[0], 3);
}

// What a short file can't hold shows unsaved while no file holds it, whatever brought the state
// back: a 16-byte palette opened into a second set whose sprite colour was edited and saved only in
// the project, with the project opened again or not between; and an undo back to the state a
// 960-byte nametable was saved from, once a project saved since holds other attributes.
TEST_F(SaveTest, ShortFilesShowUnsavedWhatNoFileHoldsAfterAReopenOrAnUndo) {
    writeBytes("h.pal", {0x0F, 1, 2, 3, 0x0F, 4, 5, 6, 0x0F, 7, 8, 9, 0x0F, 10, 11, 12});
    for (const bool reopen : {false, true}) {
        SCOPED_TRACE(reopen);
        const std::string project = reopen ? "reopened.pxp" : "kept.pxp";
        ed = std::make_unique<Editor>(nullptr);
        nes::editPaletteSets(ed->doc, "New palette set", [&] { nes::addPaletteSet(ed->doc.state, "", false, nullptr); });
        ed->doc.beginEdit(nes::EditPalette);
        ed->doc.state.palettes.set(7, 2, 0x16);  // sprite palette 3
        answers.push_back({path(project)});
        save();
        ASSERT_TRUE(exists(project));
        if (reopen) {
            ed = std::make_unique<Editor>(nullptr);
            ed->openPaths({path(project)});
            ASSERT_EQ(ed->doc.projectPath, path(project));
        }
        ed->openPaths({path("h.pal")});
        ASSERT_EQ(ed->doc.palPath, path("h.pal"));
        EXPECT_EQ(ed->doc.state.palettes.colors[7 * 4 + 2], 0x16);
        EXPECT_EQ(ed->saveMarks(), "CHR  PAL*  NAM");
    }

    std::vector<unsigned char> tiles(960, 4);
    writeBytes("hud.nam", tiles);
    ed = std::make_unique<Editor>(nullptr);
    ed->openPaths({path("hud.nam")});
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.state.nametable.attributes[9] = 1;
    answers.push_back({path("first.pxp")});
    ed->actionSaveAs(SaveProject);
    // The file's own form comes first, as the project holds the attributes.
    EXPECT_EQ(saveAsPicking(SaveNametable, "short.nam", 0).size(), 960u);
    EXPECT_STREQ(asked.back().filters[0].name, "Nametable, tiles only (960 bytes)");
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.state.nametable.attributes[9] = 2;
    answers.push_back({path("second.pxp")});
    ed->actionSaveAs(SaveProject);
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM*");
    ed->undo();
    EXPECT_EQ(ed->doc.state.nametable.attributes[9], 1);
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM*");
}

// A 16-byte palette file holds the background colours alone: a sprite colour edited with it open
// is refused on Save as a short nametable's palettes are, Save As offers the 32-byte palette first,
// and a project saved as the way out holds them, after which the 16-byte file saves as it is.
TEST_F(SaveTest, BackgroundOnlyPaletteRefusesSpriteColoursNoFileHolds) {
    const std::vector<unsigned char> bg = {0x0F, 1, 2, 3, 0x0F, 4, 5, 6, 0x0F, 7, 8, 9, 0x0F, 10, 11, 12};
    for (const bool project : {false, true}) {
        SCOPED_TRACE(project);
        writeBytes("bg.pal", bg);
        ed = std::make_unique<Editor>(nullptr);
        ed->openPaths({path("bg.pal")});
        ed->doc.beginEdit(nes::EditPalette);
        ed->doc.state.palettes.set(5, 2, 0x16);  // sprite palette 1
        asked.clear();
        save();
        EXPECT_TRUE(asked.empty());
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(path("bg.pal"), bytes));
        EXPECT_EQ(bytes, bg);
        EXPECT_TRUE(ed->doc.palDirty);
        EXPECT_TRUE(ed->hasUnsavedChanges());
        ASSERT_TRUE(ed->errorPending);
        EXPECT_EQ(ed->errorText, "bg.pal holds the 16 background colours alone and can't hold the sprite colours. Save As "
                                 "a 32-byte palette, or a project, keeps them.");
        EXPECT_EQ(ed->errorSaveAs, SavePalette);
        EXPECT_TRUE(ed->errorSaveProject);
        EXPECT_EQ(ed->statusText, "bg.pal not saved: it can't hold the sprite colours.");
        if (!project) {
            // The 16 bytes picked anyway: written, said, still unsaved.
            EXPECT_EQ(saveAsPicking(SavePalette, "short.pal", 1).size(), 16u);
            EXPECT_STREQ(asked.back().filters[0].name, "Palette, background and sprites (32 bytes)");
            EXPECT_TRUE(ed->hasUnsavedChanges());
            EXPECT_EQ(ed->statusText, "Saved short.pal: The file holds the 16 background colours alone: the sprite "
                                      "colours are in no file, so the palette stays unsaved.");
            // The defaults: all 32 bytes, and saved.
            EXPECT_EQ(saveAsPicking(SavePalette, "bg.pal", 0).size(), 32u);
            EXPECT_EQ(asked.back().defaultName, "short.pal");
            EXPECT_FALSE(ed->hasUnsavedChanges());
        } else {
            answers.push_back({path("colours.pxp")});
            ed->actionSaveAs(SaveProject);
            save();
            ASSERT_TRUE(nes::readFile(path("bg.pal"), bytes));
            EXPECT_EQ(bytes, bg);  // its background colours were not edited
            EXPECT_FALSE(ed->hasUnsavedChanges());
            EXPECT_EQ(ed->statusText, "Saved bg.pal");
            nes::Document back;
            std::string msg;
            ASSERT_TRUE(nes::loadProject(back, path("colours.pxp"), msg)) << msg;
            EXPECT_EQ(back.state.palettes.get(5, 2), 0x16);
        }
    }
}

// Undo and redo bring a saved state back as saved, and only while its file still holds it: a
// file written since from another state (the project saved over with an imported session) is
// unsaved whatever state comes back.
TEST_F(SaveTest, UndoKnowsTheSavedStateAndFilesWrittenSince) {
    // Back to the state a file holds: the title loses its mark; past it, it has it again.
    writeBytes("art.chr", std::vector<unsigned char>(64, 0));
    ed->openPaths({path("art.chr")});
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - art.chr");
    paintTile();
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - art.chr*");
    ed->undo();
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - art.chr");
    EXPECT_FALSE(ed->hasUnsavedChanges());
    ed->redo();
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - art.chr*");
    save();
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - art.chr");
    ed->undo();
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - art.chr*");  // the file holds the stroke
    ed->redo();
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - art.chr");

    // game.pxp opened, a session imported and saved over it, then undone.
    nes::Document q;
    q.state.sprites.push_back(nes::Sprite::make("Hero", 8, 8));
    std::string msg;
    ASSERT_TRUE(nes::saveProject(q, path("game.pxp"), msg)) << msg;
    writeBytes("screen.nss", [] {
        const std::string text = nes::exportNss(nes::DocState(), nullptr);
        return std::vector<unsigned char>(text.begin(), text.end());
    }());
    ed = std::make_unique<Editor>(nullptr);
    ed->openPaths({path("game.pxp")});
    ed->openPaths({path("screen.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    answers.push_back({path("game.pxp")});
    ed->actionSaveAs(SaveProject);
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - game.pxp");
    ed->undo();
    ASSERT_EQ(ed->doc.state.sprites.size(), 1u);  // the project before the session
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - game.pxp*");
    EXPECT_TRUE(ed->hasUnsavedChanges());
    ed->redo();  // the session, which the file holds
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - game.pxp");
    EXPECT_FALSE(ed->hasUnsavedChanges());
    ed->undo();
    save();  // the project's own work goes back into its file
    nes::Document back;
    ASSERT_TRUE(nes::loadProject(back, path("game.pxp"), msg)) << msg;
    EXPECT_EQ(back.state.sprites.size(), 1u);
    EXPECT_FALSE(ed->hasUnsavedChanges());
}

// A project keeps the side files it was saved with (relative to its folder when inside it) and
// writes them again once opened; one that is gone is named.
TEST_F(SaveTest, ReopenedProjectWritesItsSideFiles) {
    std::vector<unsigned char> chr(512);
    for (size_t i = 0; i < chr.size(); ++i) chr[i] = (unsigned char)(i * 3);
    const std::vector<unsigned char> bg = {0x0F, 1, 2, 3, 0x0F, 4, 5, 6, 0x0F, 7, 8, 9, 0x0F, 10, 11, 12};
    std::filesystem::create_directories(dir / "game");
    writeBytes("game/art.chr", chr);
    writeBytes("game/bg.pal", bg);
    writeBytes("game/level.nam", std::vector<unsigned char>(1024, 1));
    ed->openPaths({path("game/art.chr"), path("game/bg.pal"), path("game/level.nam")});
    answers.push_back({path("game/art.pxp")});
    ed->actionSaveAs(SaveProject);
    // The project and its files moved together: the side files are found beside it.
    std::filesystem::rename(dir / "game", dir / "moved");

    ed = std::make_unique<Editor>(nullptr);
    ed->openPaths({path("moved/art.pxp")});
    EXPECT_FALSE(ed->errorPending) << ed->errorText;
    EXPECT_EQ(ed->doc.chrPath, path("moved/art.chr"));
    EXPECT_EQ(ed->doc.palPath, path("moved/bg.pal"));
    EXPECT_EQ(ed->doc.namPath, path("moved/level.nam"));
    EXPECT_FALSE(ed->hasUnsavedChanges());
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(1, 1, 0x21);
    paintTile();
    asked.clear();
    save();
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(ed->statusText, "Saved art.chr, bg.pal and art.pxp");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("moved/bg.pal"), bytes));
    ASSERT_EQ(bytes.size(), 16u);  // its form too
    EXPECT_EQ(bytes[5], 0x21);
    ASSERT_TRUE(nes::readFile(path("moved/art.chr"), bytes));
    ASSERT_EQ(bytes.size(), 512u);
    EXPECT_NE(bytes, chr);
    EXPECT_FALSE(ed->hasUnsavedChanges());

    // A side file behind the project when it was saved opens again unsaved, as it was before
    // closing, with no offer: the project's copy is the newer work, and Save All writes it.
    paintTile();
    ed->doc.state.chr.layers[0].tiles[0].pixels[5] = 1;
    ed->doc.state.chr.recomposite(0);
    answers.push_back({path("moved/art.pxp")});
    ed->actionSaveAs(SaveProject);
    ed = std::make_unique<Editor>(nullptr);
    ed->openPaths({path("moved/art.pxp")});
    EXPECT_EQ(ed->doc.sideDiffersOnOpen[nes::FileChr], 0);
    EXPECT_FALSE(ed->sideDiffPending);
    EXPECT_EQ(ed->saveMarks(), "CHR*  PAL  NAM");
    save();
    EXPECT_FALSE(ed->outsideChange.has_value());
    EXPECT_FALSE(ed->hasUnsavedChanges());

    // A side file that is gone is named; the project keeps its part.
    std::filesystem::remove(dir / "moved" / "level.nam");
    ed = std::make_unique<Editor>(nullptr);
    ed->openPaths({path("moved/art.pxp")});
    EXPECT_EQ(ed->doc.projectPath, path("moved/art.pxp"));
    EXPECT_TRUE(ed->doc.namPath.empty());
    EXPECT_EQ(ed->doc.chrPath, path("moved/art.chr"));
    ASSERT_TRUE(ed->errorPending);
    EXPECT_NE(ed->errorText.find("The nametable file this project was saved with, level.nam, is not there"),
              std::string::npos)
        << ed->errorText;
}

// One Save All, one status: every file it saved and every note, not the last file alone.
TEST_F(SaveTest, SaveAllNamesEveryFileAndNote) {
    writeBytes("ext.chr", std::vector<unsigned char>(512, 0));
    writeBytes("ext.nam", std::vector<unsigned char>(1024, 0));
    ed->openPaths({path("ext.chr"), path("ext.nam")});
    ed->doc.beginEdit(nes::EditTiles);
    ed->doc.state.chr.layers[0].tiles[64].pixels[0] = 1;
    ed->doc.state.chr.recomposite(64);
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.state.nametable.tiles[3] = 9;
    save();
    EXPECT_EQ(ed->statusText, "Saved ext.chr and ext.nam. ext.chr: The file grew from 32 to 65 tiles to hold the art "
                              "drawn past its end.");
    // A save that failed is named after what was saved.
    ed->doc.beginEdit(nes::EditTiles);
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.namPath = path("missing/ext.nam");
    save();
    const std::string failed = "Saved ext.chr. ext.nam not saved: Could not write " + path("missing/ext.nam");
    EXPECT_EQ(ed->statusText.rfind(failed, 0), 0u) << ed->statusText;
}

// One file saved and one note about another file: the note names its own file.
TEST_F(SaveTest, SaveAllNamesTheFileANoteIsAbout) {
    std::vector<unsigned char> pal(32, 0x0F);
    writeBytes("a.pal", pal);
    ed->openPaths({path("a.pal")});
    answers.push_back({path("p.pxp")});
    ed->actionSaveAs(SaveProject);
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(1, 1, 0x21);
    pal[2] = 0x16;  // another program's change
    writeBytes("a.pal", pal);
    save();
    ASSERT_TRUE(ed->outsideChange.has_value());
    ed->answerOutsideChange(1);
    ed->processSaveQueue();
    EXPECT_EQ(ed->statusText, "Saved p.pxp. a.pal: took the file's content, changed outside the editor");
}

// Export Palette Set onto the palette's own file is a write over a file of the document: a change
// made outside is asked about first, and the palette's mark then says what the file holds.
TEST_F(SaveTest, ExportOntoThePaletteFilePassesTheGate) {
    std::vector<unsigned char> pal(16, 0x0F);
    writeBytes("a.pal", pal);
    ed->openPaths({path("a.pal")});
    ASSERT_EQ(ed->doc.sideFiles.palBytes, 16);
    pal[2] = 0x16;  // another program's change
    writeBytes("a.pal", pal);
    ed->exportPaletteSetTo(path("a.pal"));
    ASSERT_TRUE(ed->outsideChange.has_value());
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("a.pal"), bytes));
    EXPECT_EQ(bytes, pal);
    ed->answerOutsideChange(0);
    EXPECT_FALSE(ed->outsideChange.has_value());
    ASSERT_TRUE(nes::readFile(path("a.pal"), bytes));
    EXPECT_EQ(bytes, std::vector<unsigned char>(ed->doc.state.palettes.colors, ed->doc.state.palettes.colors + 32));
    // 32 bytes in a 16-byte palette file: not what a save of the palette writes.
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL*  NAM");
    // The export was this editor's own write: Save All writes the file's form over it unasked.
    save();
    EXPECT_FALSE(ed->outsideChange.has_value());
    ASSERT_TRUE(nes::readFile(path("a.pal"), bytes));
    EXPECT_EQ(bytes.size(), 16u);
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
}

// A CHR file shorter than its bank: art drawn past its end is saved, the file growing to the last
// tile drawn, and the status line says so; art within it keeps the file's length.
TEST_F(SaveTest, ShortChrFileGrowsToHoldArtPastItsEnd) {
    std::vector<unsigned char> four(64);
    for (size_t i = 0; i < four.size(); ++i) four[i] = (unsigned char)(i * 5);
    writeBytes("four.chr", four);
    ed->openPaths({path("four.chr")});
    ASSERT_EQ(ed->doc.chrPath, path("four.chr"));
    const struct Case {
        int tile;
        size_t bytes;
        const char* status;
    } cases[] = {
        {2, 64, "Saved four.chr"},
        {4, 80, "Saved four.chr: The file grew from 4 to 5 tiles to hold the art drawn past its end."},
        {9, 160, "Saved four.chr: The file grew from 5 to 10 tiles to hold the art drawn past its end."},
        {1, 160, "Saved four.chr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tile);
        ed->doc.beginEdit(nes::EditTiles);
        ed->doc.state.chr.layers[0].tiles[(size_t)c.tile].pixels[9] = 3;
        ed->doc.state.chr.recomposite(c.tile);
        save();
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(path("four.chr"), bytes));
        ASSERT_EQ(bytes.size(), c.bytes);
        EXPECT_EQ(ed->statusText, c.status);
        nes::Document back;
        std::string msg;
        ASSERT_TRUE(nes::loadChr(back, path("four.chr"), msg)) << msg;
        EXPECT_EQ(back.state.chr.composite[(size_t)c.tile], ed->doc.state.chr.composite[(size_t)c.tile]);
        EXPECT_FALSE(ed->doc.chrDirty);
    }
}

TEST_F(SaveTest, RecentListRules) {
    for (int i = 0; i < 12; ++i) ed->recentProjects.push_back("/p/r" + std::to_string(i) + ".pxp");
    ed->addRecentProject("/p/r5.pxp");
    ASSERT_EQ(ed->recentProjects.size(), 10u);
    EXPECT_EQ(ed->recentProjects[0], "/p/r5.pxp");
    EXPECT_EQ(ed->recentProjects[1], "/p/r0.pxp");
    EXPECT_EQ(ed->recentProjects[9], "/p/r9.pxp");
    // Exact bytes: another spelling of the same file is another entry.
    ed->addRecentProject("/p/R5.pxp");
    EXPECT_EQ(ed->recentProjects[0], "/p/R5.pxp");
    EXPECT_EQ(ed->recentProjects[1], "/p/r5.pxp");
}

}  // namespace

// A side file another tool changed while the project is open is not written over by Save All: the
// save waits for the user's answer, and each answer does what it says, judged by the file's bytes.
TEST_F(SaveTest, SaveAllAsksBeforeWritingOverAFileChangedOutside) {
    const std::vector<unsigned char> chr(4096, 0);
    writeBytes("art.chr", chr);
    ed->openPaths({path("art.chr")});
    answers.push_back({path("art.pxp")});
    ed->actionSaveAs(SaveProject);
    std::vector<unsigned char> outside(8192, 0);
    outside[5 * 16] = 0x7E;  // tile 5 drawn and 256 tiles more, in another tool
    for (const int answer : {2, 1, 0}) {
        SCOPED_TRACE(answer);
        // New bytes each round: a file that still holds what was taken from it has not changed.
        outside[5 * 16 + 1] = (unsigned char)(0x10 + answer);
        writeBytes("art.chr", outside);
        paintTile();
        save();
        ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText << " | " << ed->errorText;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(path("art.chr"), bytes));
        EXPECT_EQ(bytes, outside);  // nothing written while the question is open
        ed->answerOutsideChange(answer);
        ed->processSaveQueue();
        ASSERT_TRUE(nes::readFile(path("art.chr"), bytes));
        if (answer == 2) {  // cancel
            EXPECT_EQ(bytes, outside);
            EXPECT_NE(ed->statusText.find("art.chr not saved: it was changed outside the editor"), std::string::npos)
                << ed->statusText;
            EXPECT_TRUE(ed->hasUnsavedChanges());
        } else if (answer == 1) {  // take the file's content: the tiles of the other tool are the document's
            EXPECT_EQ(bytes, outside);
            EXPECT_EQ(ed->doc.state.chr.tileCount, 512);
            EXPECT_FALSE(ed->doc.chrDirty);
        } else {  // write over it
            EXPECT_NE(bytes, outside);
            EXPECT_FALSE(ed->hasUnsavedChanges());
        }
    }
}

// Undo of opening a second file, then Save All, writes nothing into the second file: the first
// file's binding came back with its content.
TEST_F(SaveTest, UndoOfASecondOpenThenSaveAllKeepsTheSecondFile) {
    const struct Kind {
        const char* a;
        const char* b;
        std::vector<unsigned char> aBytes, bBytes;
    } kinds[] = {
        {"a.chr", "b.chr", std::vector<unsigned char>(4096, 0x11), std::vector<unsigned char>(4096, 0x22)},
        {"a.pal", "b.pal", std::vector<unsigned char>(32, 0x0F), std::vector<unsigned char>(32, 0x16)},
        {"a.nam", "b.nam", std::vector<unsigned char>(1024, 3), std::vector<unsigned char>(1024, 4)},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.a);
        ed = std::make_unique<Editor>(nullptr);
        writeBytes(k.a, k.aBytes);
        writeBytes(k.b, k.bBytes);
        ed->openPaths({path(k.a)});
        answers.push_back({path("p.pxp")});
        ed->actionSaveAs(SaveProject);
        ed->openPaths({path(k.b)});
        ed->undo();
        paintTile();  // something to save
        save();
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(path(k.b), bytes));
        EXPECT_EQ(bytes, k.bBytes);
        EXPECT_EQ(ed->statusText.find(k.b), std::string::npos) << ed->statusText;
    }
}

// A project saved with a 960-byte nametable opens again with nothing unsaved; while a side file
// alone is unsaved the title says so; a change to the game options marks no side file.
TEST_F(SaveTest, ShortNametableProjectReopensSaved) {
    writeBytes("level.nam", std::vector<unsigned char>(960, 5));
    ed->openPaths({path("level.nam")});
    answers.push_back({path("level.pxp")});
    ed->actionSaveAs(SaveProject);
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.state.nametable.attributes[0] = 2;  // held by the project alone
    save();
    EXPECT_EQ(ed->statusText.find("level.pxp and level.pxp"), std::string::npos) << ed->statusText;
    ed = std::make_unique<Editor>(nullptr);
    ed->openPaths({path("level.pxp")});
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
    EXPECT_FALSE(ed->hasUnsavedChanges());
    EXPECT_EQ(ed->doc.state.nametable.attributes[0], 2);

    ed->doc.editContext = "Game Options";
    ed->doc.beginEdit(nes::EditProject);
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
    ed->undo();
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.state.nametable.tiles[0] = 9;
    ed->doc.projectDirty = 0;  // only the side file unsaved
    EXPECT_EQ(ed->windowTitle(), "Pixaroon - level.pxp*");
}

// A save that writes a side file outside the project's folder names that folder.
TEST_F(SaveTest, SaveOutsideTheProjectFolderNamesTheFolder) {
    std::filesystem::create_directories(dir / "elsewhere");
    std::filesystem::create_directories(dir / "game");
    writeBytes("elsewhere/art.chr", std::vector<unsigned char>(4096, 0));
    ed->openPaths({path("elsewhere/art.chr")});
    answers.push_back({path("game/art.pxp")});
    ed->actionSaveAs(SaveProject);
    paintTile();
    save();
    EXPECT_NE(ed->statusText.find("written outside the project's folder, in "), std::string::npos) << ed->statusText;
    EXPECT_NE(ed->statusText.find("elsewhere"), std::string::npos) << ed->statusText;
}

// A 16-byte palette whose colour-0 bytes differ, with a sprite colour edited: Save All is refused
// and offers Save As, whose default of 32 bytes writes the universal colour on show as colour 0 of
// the sprite palettes (byte 16 is the backdrop a game that loads the 32 bytes in order shows).
TEST_F(SaveTest, SixteenBytePaletteOfferedAsThirtyTwoBytesKeepsTheBackdropOnShow) {
    const std::vector<unsigned char> bg = {0x0F, 0x00, 0x10, 0x1B, 0x00, 0x28, 0x10, 0x19,
                                           0x30, 0x28, 0x10, 0x38, 0x16, 0x28, 0x10, 0x16};
    writeBytes("bg.pal", bg);
    ed->openPaths({path("bg.pal")});
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(5, 2, 0x16);
    save();
    ASSERT_EQ(ed->errorSaveAs, SavePalette);
    const std::vector<unsigned char> bytes = saveAsPicking(SavePalette, "full.pal", 0);
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_TRUE(std::equal(bg.begin(), bg.end(), bytes.begin()));
    for (size_t at : {16, 20, 24, 28}) EXPECT_EQ(bytes[at], 0x0F) << at;
    EXPECT_EQ(bytes[22], 0x16);
    EXPECT_FALSE(ed->hasUnsavedChanges());
}

namespace {

// A named pipe at path; false when it cannot be made.
bool makePipe(const std::filesystem::path& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

}  // namespace

// A CHR opened through a link is written through it, and the status says where it landed; after
// reopening too. A link that replaced a bound file since, a named pipe there, or the project file
// replaced by a link, is asked about, naming where the write would land; nothing is made or
// replaced until the user says so, and a pipe is never written over.
TEST_F(SaveTest, LinksAreFollowedWhereOpenedAndAskedAboutOtherwise) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "proj");
    fs::create_directories(dir / "shared");
    fs::create_directories(dir / "outside");
    writeBytes("shared/tiles.chr", std::vector<unsigned char>(4096, 0));
    fs::create_symlink("../shared/tiles.chr", dir / "proj/art.chr");
    ed->openPaths({path("proj/art.chr")});
    answers.push_back({path("proj/art.pxp")});
    ed->actionSaveAs(SaveProject);
    // A long path is shortened in the status line as the editor shortens it (a long TMPDIR).
    const std::string lands = "written outside the project's folder, in " + nes::shortText(path("shared"));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        if (round == 1) {
            ed = std::make_unique<Editor>(nullptr);
            ed->openPaths({path("proj/art.pxp")});
            EXPECT_FALSE(ed->errorPending) << ed->errorText;
            EXPECT_EQ(ed->doc.chrPath, path("proj/art.chr"));
        }
        paintTile();
        ed->doc.state.chr.layers[0].tiles[0].pixels[1] = uint8_t(round + 1);
        ed->doc.state.chr.recomposite(0);
        save();
        EXPECT_FALSE(ed->outsideChange.has_value());
        EXPECT_NE(ed->statusText.find(lands), std::string::npos) << ed->statusText;
        EXPECT_TRUE(fs::is_symlink(dir / "proj/art.chr"));
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(path("shared/tiles.chr"), bytes));
        EXPECT_EQ(bytes[0] >> 6, round == 0 ? 3 : 2);  // pixels 0 and 1 of tile 0, low plane
    }

    // Another program puts a link to a file outside, not there yet, in the CHR file's place.
    fs::remove(dir / "proj/art.chr");
    fs::create_symlink(dir / "outside/new.chr", dir / "proj/art.chr");
    paintTile();
    save();
    ASSERT_TRUE(ed->outsideChange.has_value());
    EXPECT_NE(ed->outsideChange->question.find("art.chr is now a link to " + path("outside/new.chr") +
                                               ", outside the project's folder, which is not there"),
              std::string::npos)
        << ed->outsideChange->question;
    EXPECT_FALSE(ed->outsideChange->canTake);
    ed->answerOutsideChange(2);
    ed->processSaveQueue();
    EXPECT_FALSE(exists("outside/new.chr"));
    EXPECT_NE(ed->statusText.find("art.chr not saved: it is now a link to " +
                                  nes::shortText(path("outside/new.chr") + ", outside the project's folder", 160)),
              std::string::npos)
        << ed->statusText;

    // A named pipe there: asked, and never written over, whatever the answer.
    fs::remove(dir / "proj/art.chr");
    ASSERT_TRUE(makePipe(dir / "proj/art.chr"));
    save();
    ASSERT_TRUE(ed->outsideChange.has_value());
    EXPECT_NE(ed->outsideChange->question.find("art.chr is no longer a link: it is a named pipe"), std::string::npos)
        << ed->outsideChange->question;
    EXPECT_FALSE(ed->outsideChange->canWrite);
    ed->answerOutsideChange(0);
    ed->processSaveQueue();
    EXPECT_EQ(fs::symlink_status(dir / "proj/art.chr").type(), fs::file_type::fifo);
    EXPECT_TRUE(ed->hasUnsavedChanges());

    // The project file replaced by a link to a file not there yet: asked, and the file not made.
    ed->doc.beginEdit(nes::EditProject);
    fs::remove(dir / "proj/art.pxp");
    fs::create_symlink(dir / "outside/art.pxp", dir / "proj/art.pxp");
    ed->saveTarget(SaveProject, ed->doc.projectPath);
    ASSERT_TRUE(ed->outsideChange.has_value());
    EXPECT_NE(ed->outsideChange->question.find("art.pxp is now a link to " + path("outside/art.pxp")), std::string::npos)
        << ed->outsideChange->question;
    ed->answerOutsideChange(2);
    EXPECT_FALSE(exists("outside/art.pxp"));
}

// Another program's change made after the gate looked and before the save's rename (here: in the
// window after the flush) is not replaced: the save asks as the gate does, and writes only when
// told to.
TEST_F(SaveTest, AChangeMadeWhileTheSaveIsUnderWayIsAsked) {
    writeBytes("art.chr", std::vector<unsigned char>(4096, 0));
    ed->openPaths({path("art.chr")});
    answers.push_back({path("art.pxp")});
    ed->actionSaveAs(SaveProject);
    std::vector<unsigned char> theirs(4096, 0);
    theirs[7 * 16] = 0x81;  // their tile 7
    bool changed = false;
    nes::setWriteHookForTests([&](nes::WriteStep step, const std::string& p) {
        if (step != nes::WriteStep::BeforeRename || p != path("art.chr") || changed) return;
        changed = true;
        writeBytes("art.chr", theirs);
    });
    paintTile();
    save();
    nes::setWriteHookForTests(nullptr);
    ASSERT_TRUE(changed);
    ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
    EXPECT_NE(ed->outsideChange->question.find("art.chr was changed by another program while Pixaroon was saving it"),
              std::string::npos)
        << ed->outsideChange->question;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("art.chr"), bytes));
    EXPECT_EQ(bytes, theirs);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2);
    ed->answerOutsideChange(0);
    ed->processSaveQueue();
    ASSERT_TRUE(nes::readFile(path("art.chr"), bytes));
    EXPECT_NE(bytes, theirs);
    EXPECT_FALSE(ed->hasUnsavedChanges());
}

// A project from an earlier version, with its 32-byte palette file unchanged but for byte 16 (which
// the earlier version's copy made the universal colour): a save over it asks, and says what
// differs, not that it was changed outside.
TEST_F(SaveTest, PaletteTheProjectKeptNoRecordOfSaysWhatDiffers) {
    std::vector<unsigned char> file(32, 0x0F);
    for (size_t i = 0; i < file.size(); ++i)
        if (i % 4) file[i] = uint8_t(0x10 + i);
    file[16] = 0x21;
    writeBytes("art.pal", file);
    nes::DocState s;
    s.palettes.decode(file.data(), file.size());
    nes::SideFilePaths side;
    side.path[nes::FilePalette] = "art.pal";
    writeBytes("art.pxp", nes::encodeProject(s, nullptr, nullptr, &side));
    ed->openPaths({path("art.pxp")});
    EXPECT_EQ(ed->doc.sideDiffersOnOpen[nes::FilePalette], 3);
    ed->doc.sideDiffersOnOpen[nes::FilePalette] = 0;  // the offer put off
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(1, 1, 0x2A);
    save();
    ASSERT_TRUE(ed->outsideChange.has_value());
    const std::string& question = ed->outsideChange->question;
    EXPECT_NE(question.find("art.pal holds other content than the project's copy (byte 16"), std::string::npos) << question;
    EXPECT_EQ(question.find("changed outside Pixaroon since"), std::string::npos) << question;
    ed->answerOutsideChange(2);
    ed->processSaveQueue();
    EXPECT_NE(ed->statusText.find("art.pal not saved: it holds other content than the project's copy (byte 16"),
              std::string::npos)
        << ed->statusText;
    EXPECT_EQ(ed->statusText.find("changed outside"), std::string::npos) << ed->statusText;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("art.pal"), bytes));
    EXPECT_EQ(bytes, file);
}

namespace {

// art.chr (4096 zero bytes) opened from the folder `in` and saved as the project art.pxp beside it.
void openArtAndSaveProject(SaveTest& t, const std::string& in = "") {
    std::filesystem::create_directories(t.dir / in);
    t.writeBytes(in + "art.chr", std::vector<unsigned char>(4096, 0));
    t.ed->openPaths({t.path(in + "art.chr")});
    t.answers.push_back({t.path(in + "art.pxp")});
    t.ed->actionSaveAs(SaveProject);
}

}  // namespace

// What the gate can't look at is asked about, naming what it found: a bound file grown past what the
// editor reads (written only when the user says so), and a link another program puts at the CHR's or
// the project file's name as the save starts (the file outside keeps its bytes).
TEST_F(SaveTest, TheGateAsksAboutWhatItCouldNotLookAt) {
    namespace fs = std::filesystem;
    openArtAndSaveProject(*this);
    ASSERT_EQ(::truncate(path("art.chr").c_str(), off_t(nes::kReadFileLimit + 1)), 0);
    for (const int answer : {2, 0}) {
        SCOPED_TRACE(answer);
        paintTile();
        save();
        ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
        EXPECT_NE(ed->outsideChange->question.find("art.chr can't be read (the file is too large"), std::string::npos)
            << ed->outsideChange->question;
        EXPECT_FALSE(ed->outsideChange->canTake);
        ed->answerOutsideChange(answer);
        ed->processSaveQueue();
        EXPECT_EQ(fs::file_size(dir / "art.chr"), answer == 2 ? nes::kReadFileLimit + 1 : 4096u);
        if (answer == 2)
            EXPECT_NE(ed->statusText.find("art.chr not saved: it can't be read (the file is too large"), std::string::npos)
                << ed->statusText;
        EXPECT_EQ(ed->hasUnsavedChanges(), answer == 2);
    }

    // The link put there while the gate's look follows the path, or once the write starts.
    for (const nes::WriteStep when : {nes::WriteStep::Looking, nes::WriteStep::Starting})
    for (const char* name : {"art.chr", "art.pxp"}) {
        const std::string in = std::string(when == nes::WriteStep::Looking ? "look_" : "start_") + name + "/";
        SCOPED_TRACE(in);
        ed = std::make_unique<Editor>(nullptr);
        openArtAndSaveProject(*this, in);
        const std::vector<unsigned char> theirs(64, 7);
        writeBytes(in + "theirs.bin", theirs);
        const std::string at = path(in + name);
        bool planted = false;
        nes::setWriteHookForTests([&](nes::WriteStep step, const std::string& p) {
            if (step != when || p != at || planted) return;
            planted = true;
            fs::remove(at);
            fs::create_symlink(path(in + "theirs.bin"), at);
        });
        paintTile();
        save();
        nes::setWriteHookForTests(nullptr);
        ASSERT_TRUE(planted);
        ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
        const std::string asked = when == nes::WriteStep::Looking
                                      ? std::string(name) + " can't be looked at (a link that changed while it was followed)"
                                      : std::string(name) + " is now a link to " + path(in + "theirs.bin");
        EXPECT_NE(ed->outsideChange->question.find(asked), std::string::npos) << ed->outsideChange->question;
        ed->answerOutsideChange(2);
        ed->processSaveQueue();
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(path(in + "theirs.bin"), bytes));
        EXPECT_EQ(bytes, theirs);
        EXPECT_TRUE(fs::is_symlink(at));
        EXPECT_TRUE(ed->hasUnsavedChanges());
    }
}

// Another program's change made just after a save's rename, in place or by a rename of its own, is
// not taken for the editor's own write: the next Save All asks before writing over it.
TEST_F(SaveTest, AChangeJustAfterTheRenameIsAskedAtTheNextSaveAll) {
    namespace fs = std::filesystem;
    for (const bool byRename : {false, true}) {
        SCOPED_TRACE(byRename);
        const std::string in = byRename ? "renamed/" : "inplace/";
        ed = std::make_unique<Editor>(nullptr);
        openArtAndSaveProject(*this, in);
        std::vector<unsigned char> theirs(4096, 0);
        theirs[9 * 16] = 0x42;  // their tile 9
        const std::string art = path(in + "art.chr");
        nes::setWriteHookForTests([&](nes::WriteStep step, const std::string& p) {
            if (step != nes::WriteStep::Renamed || p != art) return;
            if (!byRename) return writeBytes(in + "art.chr", theirs);
            writeBytes(in + "theirs.tmp", theirs);
            fs::rename(path(in + "theirs.tmp"), art);
        });
        paintTile();
        save();
        nes::setWriteHookForTests(nullptr);
        EXPECT_FALSE(ed->outsideChange.has_value());
        EXPECT_EQ(ed->statusText.rfind("Saved art.chr", 0), 0u) << ed->statusText;
        ed->doc.beginEdit(nes::EditTiles);
        ed->doc.state.chr.layers[0].tiles[1].pixels[0] = 2;
        ed->doc.state.chr.recomposite(1);
        save();
        ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
        EXPECT_NE(ed->outsideChange->question.find("art.chr was changed outside Pixaroon"), std::string::npos)
            << ed->outsideChange->question;
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(art, bytes));
        EXPECT_EQ(bytes, theirs);
        ed->answerOutsideChange(2);
    }
}

// One file holds one part: Save As of a part into the file another part holds is refused, naming
// that part, and writes nothing; Save All then writes each part into its own file.
TEST_F(SaveTest, SaveAsIntoAFileAnotherPartHoldsIsRefused) {
    const struct Case {
        SaveTarget first;
        const char* file;
        SaveTarget second;
        const char* holder;
    } cases[] = {
        {SaveChr, "x.rle", SaveNametable, "the CHR's file"},
        {SaveNametable, "x.rle", SaveChr, "the nametable's file"},
        {SaveChr, "x.lz4", SaveNametable, "the CHR's file"},
        {SaveNametable, "x.lz4", SaveChr, "the nametable's file"},
        {SavePalette, "x.pal", SaveChr, "the palette's file"},
        {SaveNametable, "x.nam", SaveChr, "the nametable's file"},
        {SaveChr, "x.chr", SaveProject, "the CHR's file"},
    };
    for (const Case& c : cases) {
        const std::string in = std::string("c") + std::to_string(&c - cases) + "/";
        SCOPED_TRACE(in + c.file);
        ed = std::make_unique<Editor>(nullptr);
        openArtAndSaveProject(*this, in);
        const std::vector<unsigned char> held = saveAsPicking(c.first, in + c.file, -1);
        const std::string bound = ed->pathFor(c.second);
        ed->errorText.clear();
        EXPECT_EQ(saveAsPicking(c.second, in + c.file, -1), held);
        EXPECT_NE(ed->errorText.find(std::string("it is ") + c.holder), std::string::npos) << ed->errorText;
        EXPECT_EQ(ed->pathFor(c.second), bound);
        EXPECT_EQ(ed->pathFor(c.first), path(in + c.file));
        // A tile and a cell edited: Save All writes the first part's file with its own part.
        paintTile();
        ed->doc.beginEdit(nes::EditNametable);
        ed->doc.state.nametable.tiles[5] = 9;
        save();
        EXPECT_FALSE(ed->outsideChange.has_value());
        EXPECT_FALSE(ed->hasUnsavedChanges()) << ed->statusText;
        nes::Document back;
        std::string msg;
        ASSERT_TRUE(nes::loadSideFile(back, nes::DocFile(c.first), path(in + c.file), msg)) << msg;
        if (c.first == SaveChr) EXPECT_EQ(back.state.chr.composite[0].pixels[0], 3);
        if (c.first == SaveNametable) EXPECT_EQ(back.state.nametable.tiles[5], 9);
    }
}

// A bound file with other names (hard links) is asked about before any save writes it, naming the
// names found in the project's folder and how many lie outside it. A name that appeared since the
// file was opened (a backup by hard links) is never written through: only a file of its own, which
// leaves the backup as it was, or Cancel. A name it had when opened may be written into, on the
// user's word. A change made outside is asked about first, then the names.
TEST_F(SaveTest, AFileWithOtherNamesIsWrittenOnlyAsTheUserSays) {
    namespace fs = std::filesystem;
    auto bytesOf = [&](const std::string& name) {
        std::vector<unsigned char> b;
        EXPECT_TRUE(nes::readFile(path(name), b)) << name;
        return b;
    };
    const std::vector<unsigned char> blank(4096, 0);

    // A backup made by hard links after the project was opened: only a file of its own, or nothing.
    openArtAndSaveProject(*this, "proj/");
    fs::create_directories(dir / "backup");
    fs::create_hard_link(dir / "proj/art.chr", dir / "backup/art.chr");
    for (const int answer : {0, 2, 3}) {
        SCOPED_TRACE(answer);
        paintTile();
        save();
        ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
        const std::string& q = ed->outsideChange->question;
        EXPECT_NE(q.find("art.chr shares its data with another name (a hard link), outside the project's folder. It had "
                         "no other name when it was last opened or saved here, and Pixaroon never writes through a name "
                         "that appeared since"),
                  std::string::npos)
            << q;
        EXPECT_FALSE(ed->outsideChange->canWrite);
        EXPECT_FALSE(ed->outsideChange->canTake);
        ed->answerOutsideChange(answer);
        ed->processSaveQueue();
        EXPECT_EQ(bytesOf("backup/art.chr"), blank);
        if (answer != 3) {
            EXPECT_EQ(bytesOf("proj/art.chr"), blank);
            EXPECT_NE(ed->statusText.find("art.chr not saved: it shares its data with another name (a hard link)"),
                      std::string::npos)
                << ed->statusText;
            EXPECT_TRUE(ed->hasUnsavedChanges());
        }
    }
    EXPECT_EQ(bytesOf("proj/art.chr")[0], 0x80);  // pixel 0 of tile 0 is colour 3: both planes' top bit
    EXPECT_EQ(fs::hard_link_count(dir / "proj/art.chr"), 1u);
    EXPECT_NE(ed->statusText.find("art.chr: it is a file of its own now, and another name (a hard link) that shared its "
                                  "data keeps what it held"),
              std::string::npos)
        << ed->statusText;
    EXPECT_FALSE(ed->hasUnsavedChanges());

    // Names the file had when opened, one in the project's folder and one outside: written into
    // every name when the user says so; asked again at every save.
    ed = std::make_unique<Editor>(nullptr);
    fs::create_directories(dir / "linked/gfx");
    writeBytes("linked/art.chr", blank);
    fs::create_hard_link(dir / "linked/art.chr", dir / "linked/gfx/copy.chr");
    fs::create_hard_link(dir / "linked/art.chr", dir / "backup/linked.chr");
    ed->openPaths({path("linked/art.chr")});
    answers.push_back({path("linked/art.pxp")});
    ed->actionSaveAs(SaveProject);
    paintTile();
    save();
    ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
    EXPECT_NE(ed->outsideChange->question.find("art.chr shares its data with 2 other names (hard links): " +
                                               nes::shortText(path("linked/gfx/copy.chr")) +
                                               "; 1 more outside the project's folder. Writing into every name puts the "
                                               "save into all of them, in place"),
              std::string::npos)
        << ed->outsideChange->question;
    EXPECT_TRUE(ed->outsideChange->canWrite);
    ed->answerOutsideChange(0);
    ed->processSaveQueue();
    EXPECT_FALSE(ed->outsideChange.has_value());
    EXPECT_EQ(bytesOf("linked/art.chr")[0], 0x80);
    EXPECT_EQ(bytesOf("linked/gfx/copy.chr"), bytesOf("linked/art.chr"));
    EXPECT_EQ(bytesOf("backup/linked.chr"), bytesOf("linked/art.chr"));
    EXPECT_EQ(fs::hard_link_count(dir / "linked/art.chr"), 3u);
    EXPECT_NE(ed->statusText.find("art.chr: written in place, so 2 other names (hard links) that share its data hold the "
                                  "save too"),
              std::string::npos)
        << ed->statusText;

    // Changed outside, in place, since: that question first, then the names.
    std::vector<unsigned char> theirs = bytesOf("linked/art.chr");
    theirs[9 * 16] = 0x42;
    writeBytes("linked/gfx/copy.chr", theirs);
    ed->doc.beginEdit(nes::EditTiles);
    ed->doc.state.chr.layers[0].tiles[1].pixels[0] = 2;
    ed->doc.state.chr.recomposite(1);
    save();
    ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
    EXPECT_EQ(ed->outsideChange->check.risk, nes::WriteRisk::Changed);
    ed->answerOutsideChange(0);
    ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
    EXPECT_EQ(ed->outsideChange->check.risk, nes::WriteRisk::HardLinked);
    EXPECT_EQ(bytesOf("linked/art.chr"), theirs);
    ed->answerOutsideChange(3);
    ed->processSaveQueue();
    EXPECT_FALSE(ed->outsideChange.has_value());
    EXPECT_EQ(bytesOf("linked/gfx/copy.chr"), theirs);
    const std::vector<unsigned char> art = bytesOf("linked/art.chr");
    EXPECT_EQ(art[16 + 8], 0x80);  // tile 1's pixel 0 is colour 2: the second plane's top bit
    EXPECT_EQ(art[9 * 16], 0x00);  // their tile 9 was written over, as the user said
    EXPECT_EQ(fs::hard_link_count(dir / "linked/art.chr"), 1u);
    EXPECT_FALSE(ed->hasUnsavedChanges()) << ed->statusText;
}

// The question about a file with other names searches the folder for them once, as it opens: the
// frames' work on the saves while it stays open searches no more. Save ROM's question searches once.
TEST_F(SaveTest, TheNamesQuestionSearchesOnce) {
    namespace fs = std::filesystem;
    std::atomic<int> searches{0};
    nes::setOtherNamesHookForTests([&](const std::string&) { ++searches; });
    openArtAndSaveProject(*this, "proj/");
    fs::create_hard_link(dir / "proj/art.chr", dir / "proj/copy.chr");
    paintTile();
    save();
    ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
    EXPECT_NE(ed->outsideChange->question.find("art.chr shares its data with another name (a hard link): " +
                                               nes::shortText(path("proj/copy.chr"))),
              std::string::npos)
        << ed->outsideChange->question;
    EXPECT_EQ(searches.load(), 1);
    for (int frame = 0; frame < 5; ++frame) ed->processSaveQueue();  // the frames' part of the saves
    EXPECT_TRUE(ed->outsideChange.has_value());
    EXPECT_EQ(searches.load(), 1);

    std::vector<unsigned char> image = {0x4E, 0x45, 0x53, 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    image.resize(16 + 16384 + 8192, 0x11);
    writeBytes("game.nes", image);
    ed = std::make_unique<Editor>(nullptr);
    ed->exeDir = dir.string();
    ed->openPaths({path("game.nes")});
    fs::create_hard_link(dir / "game.nes", dir / "copy.nes");
    ed->rom.bytes[200] ^= 0xFF;
    ed->saveRom(ed->rom.path);
    ASSERT_TRUE(ed->rom.saveAsk.has_value()) << ed->errorText;
    EXPECT_EQ(searches.load(), 2);
    nes::setOtherNamesHookForTests(nullptr);
}

// The gate's swap back, when another program's save came in as this one went in: the save stops,
// the question and the status name where that save is kept, and it is there.
TEST_F(SaveTest, AnotherProgramsSaveAtTheSwapIsKeptAndNamed) {
    namespace fs = std::filesystem;
    openArtAndSaveProject(*this);
    const int theirs = ::open(path("art.chr").c_str(), O_RDWR);
    ASSERT_GE(theirs, 0);
    std::vector<unsigned char> saved(4096, 0);
    saved[5 * 16] = 0x24;
    nes::setWriteHookForTests([&](nes::WriteStep step, const std::string& p) {
        if (step != nes::WriteStep::Exchanged || p != path("art.chr")) return;
        const unsigned char b = 0x11;
        ASSERT_EQ(::pwrite(theirs, &b, 1, 7), 1);
        writeBytes("theirs.tmp", saved);
        fs::rename(dir / "theirs.tmp", dir / "art.chr");
    });
    paintTile();
    save();
    nes::setWriteHookForTests(nullptr);
    ::close(theirs);
    ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
    EXPECT_NE(ed->outsideChange->question.find("What another program put there at the same moment is kept beside it as "
                                               "art.kept.chr."),
              std::string::npos)
        << ed->outsideChange->question;
    std::vector<unsigned char> kept;
    ASSERT_TRUE(nes::readFile(path("art.kept.chr"), kept));
    EXPECT_EQ(kept, saved);
    ed->answerOutsideChange(2);
    ed->processSaveQueue();
    EXPECT_NE(ed->statusText.find("kept beside it as art.kept.chr"), std::string::npos) << ed->statusText;
}

// Another program writes in place into the editor's new file while it stands at the name, between
// the gate's swap and its swap back (a change of its own to the old file made the swap back come):
// Save All, Save ROM and Export Palette Set alike keep that write beside the file, say where, and
// leave the file at the name as the other program changed it.
TEST_F(SaveTest, AWriteIntoTheNewFileAtTheSwapIsKeptAndNamed) {
    namespace fs = std::filesystem;
    std::vector<unsigned char> image = {0x4E, 0x45, 0x53, 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    image.resize(16 + 16384 + 8192, 0x11);
    const struct Case {
        const char* name;
        const char* file;
        const char* kept;
        std::vector<unsigned char> onDisk;
        std::function<void(SaveTest&)> write;  // opens the file and writes over it
        std::function<std::string(SaveTest&)> words;
    } cases[] = {
        {"Save All", "art.chr", "art.kept.chr", std::vector<unsigned char>(4096, 0),
         [](SaveTest& t) {
             openArtAndSaveProject(t);
             t.paintTile();
             t.save();
         },
         [](SaveTest& t) { return t.ed->outsideChange ? t.ed->outsideChange->question : "no question"; }},
        {"Save ROM", "game.nes", "game.kept.nes", image,
         [](SaveTest& t) {
             t.ed->openPaths({t.path("game.nes")});
             t.ed->rom.bytes[200] ^= 0xFF;
             t.ed->saveRom(t.ed->rom.path);
         },
         [](SaveTest& t) { return t.ed->errorText; }},
        {"Export Palette Set", "a.pal", "a.kept.pal", std::vector<unsigned char>(32, 0x0F),
         [](SaveTest& t) {
             t.ed->openPaths({t.path("a.pal")});
             t.ed->doc.beginEdit(nes::EditPalette);
             t.ed->doc.state.palettes.set(1, 1, 0x21);
             t.ed->exportPaletteSetTo(t.path("a.pal"));
         },
         [](SaveTest& t) { return t.ed->outsideChange ? t.ed->outsideChange->question : "no question"; }},
    };
    auto bytesOf = [&](const std::string& name) {
        std::vector<unsigned char> b;
        EXPECT_TRUE(nes::readFile(path(name), b)) << name;
        return b;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ed = std::make_unique<Editor>(nullptr);  // each write from a fresh start
        ed->exeDir = dir.string();
        writeBytes(c.file, c.onDisk);
        const int theirs = ::open(path(c.file).c_str(), O_RDWR);
        ASSERT_GE(theirs, 0);
        std::vector<unsigned char> changed = c.onDisk, ours;
        changed[3] ^= 0x40;
        const unsigned char mark = 0xC3;
        nes::setWriteHookForTests([&](nes::WriteStep step, const std::string& p) {
            if (step != nes::WriteStep::Exchanged || p != path(c.file)) return;
            // A change to the old file, where the swap put it, and a write into the new one at the name.
            ASSERT_EQ(::pwrite(theirs, &changed[3], 1, 3), 1);
            ASSERT_TRUE(nes::readFile(path(c.file), ours));
            ours[1] = mark;
            const int atName = ::open(path(c.file).c_str(), O_WRONLY);
            ASSERT_GE(atName, 0);
            ASSERT_EQ(::pwrite(atName, &mark, 1, 1), 1);
            ::close(atName);
        });
        c.write(*this);
        nes::setWriteHookForTests(nullptr);
        ::close(theirs);
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(bytesOf(c.file), changed);
        EXPECT_TRUE(fs::exists(dir / c.kept));
        if (fs::exists(dir / c.kept)) EXPECT_EQ(bytesOf(c.kept), ours);
        const std::string words = c.words(*this);
        EXPECT_NE(words.find(std::string("kept beside it as ") + c.kept), std::string::npos) << words;
    }
}

// A folder on a bound file's path swapped for a link to a folder outside the project's: asked,
// naming where the write lands and where the file was; written there only when told to, and the
// note names that folder.
TEST_F(SaveTest, AFolderOnThePathSwappedForALinkIsAsked) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "proj/gfx");
    fs::create_directories(dir / "outside");
    writeBytes("proj/gfx/art.chr", std::vector<unsigned char>(4096, 0));
    ed->openPaths({path("proj/gfx/art.chr")});
    answers.push_back({path("proj/art.pxp")});
    ed->actionSaveAs(SaveProject);
    fs::rename(dir / "proj/gfx", dir / "proj/gfx.old");
    fs::copy(dir / "proj/gfx.old", dir / "outside/gfx");
    fs::create_directory_symlink(dir / "outside/gfx", dir / "proj/gfx");
    paintTile();
    save();
    ASSERT_TRUE(ed->outsideChange.has_value()) << ed->statusText;
    EXPECT_NE(ed->outsideChange->question.find("art.chr is now in " + path("outside/gfx") +
                                               ", outside the project's folder: a folder on its path was replaced, or "
                                               "became a link, since it was last opened or saved here, when it was in " +
                                               path("proj/gfx") + "."),
              std::string::npos)
        << ed->outsideChange->question;
    ed->answerOutsideChange(0);
    ed->processSaveQueue();
    EXPECT_NE(ed->statusText.find("written outside the project's folder, in " + nes::shortText(path("outside/gfx"))),
              std::string::npos)
        << ed->statusText;
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("outside/gfx/art.chr"), bytes));
    EXPECT_EQ(bytes[0], 0x80);
    ASSERT_TRUE(nes::readFile(path("proj/gfx.old/art.chr"), bytes));
    EXPECT_EQ(bytes, std::vector<unsigned char>(4096, 0));
    EXPECT_FALSE(ed->hasUnsavedChanges());
}

// A palette file holds the set it was opened into, whichever set is on show: a new set ("+") is
// not written over its colours, a switch of sets leaves PAL as it was, an edit of another set
// doesn't mark it, and an edit of its own set does: Save All then writes that set while another
// is on show, and Quit asks while it is unsaved.
TEST_F(SaveTest, APaletteFileHoldsItsOwnSetWhicheverIsOnShow) {
    std::vector<unsigned char> pal(32, 0x0F);
    for (int i = 1; i < 32; ++i) pal[(size_t)i] = i % 4 ? uint8_t(0x10 + i) : 0x0F;
    writeBytes("a.pal", pal);
    ed->openPaths({path("a.pal")});
    answers.push_back({path("p.pxp")});
    ed->actionSaveAs(SaveProject);
    ASSERT_EQ(ed->doc.projectPath, path("p.pxp"));
    nes::Document& doc = ed->doc;
    auto onDisk = [&] {
        std::vector<unsigned char> bytes;
        EXPECT_TRUE(nes::readFile(path("a.pal"), bytes));
        return bytes;
    };

    nes::editPaletteSets(doc, "New palette set", [&] { nes::addPaletteSet(doc.state, "", false, nullptr); });
    save();
    EXPECT_EQ(onDisk(), pal);
    ASSERT_TRUE(nes::switchPaletteSet(doc, 0));
    EXPECT_FALSE(ed->hasUnsavedChanges());

    // Another set's edit: the project's alone.
    ASSERT_TRUE(nes::switchPaletteSet(doc, 1));
    doc.beginEdit(nes::EditPalette);
    doc.state.palettes.colors[1] = 0x30;
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
    save();
    EXPECT_EQ(onDisk(), pal);

    // Its own set's edit, saved while the other set is on show.
    ASSERT_TRUE(nes::switchPaletteSet(doc, 0));
    doc.beginEdit(nes::EditPalette);
    doc.state.palettes.colors[1] = 0x21;
    ASSERT_TRUE(nes::switchPaletteSet(doc, 1));
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL*  NAM");
    EXPECT_FALSE(ed->requestClose());  // Quit asks
    ed->pendingAction = 0, ed->unsavedPending = false;
    save();
    pal[1] = 0x21;
    EXPECT_EQ(onDisk(), pal);
    EXPECT_EQ(ed->saveMarks(), "CHR  PAL  NAM");
    EXPECT_EQ(doc.state.palettes.colors[1], 0x30);
}

// A side file that became a link since the project was saved, or whose link leads elsewhere now,
// is named in the reopen's offer with where it leads; after "Take the file's content" and an
// edit, Save All asks before writing through it.
TEST_F(SaveTest, TheReopenOfferNamesALinkAndSaveAllAsksBeforeWritingThroughIt) {
    namespace fs = std::filesystem;
    fs::create_directories(dir / "proj");
    fs::create_directories(dir / "shared");
    std::vector<unsigned char> chr(4096, 0);
    writeBytes("proj/art.chr", chr);
    ed->openPaths({path("proj/art.chr")});
    answers.push_back({path("proj/art.pxp")});
    ed->actionSaveAs(SaveProject);
    chr[3 * 16] = 0xFF;  // tile 3
    writeBytes("shared/tiles.chr", chr);
    writeBytes("shared/tiles2.chr", chr);
    const struct Round {
        const char* leadsTo;
        std::string was;
    } rounds[] = {{"shared/tiles.chr", "it was no link when it was last opened or saved here"},
                  {"shared/tiles2.chr", "it led to " + path("shared/tiles.chr") + " when it was last opened or saved here"}};
    for (const Round& r : rounds) {
        SCOPED_TRACE(r.leadsTo);
        fs::remove(dir / "proj/art.chr");
        fs::create_symlink(dir / r.leadsTo, dir / "proj/art.chr");
        ed = std::make_unique<Editor>(nullptr);
        ed->openPaths({path("proj/art.pxp")});
        ASSERT_EQ(ed->doc.sideDiffersOnOpen[nes::FileChr], 1);
        EXPECT_EQ(ed->sideOfferLinkWords(nes::FileChr),
                  "art.chr is now a link to " + path(r.leadsTo) + ", outside the project's folder; " + r.was +
                      ". Save All asks before writing through it, whichever you choose.");
        if (std::string(r.leadsTo) == "shared/tiles.chr") {
            // Kept as it is, the project saved with the link it found.
            nes::keepProjectCopy(ed->doc, nes::FileChr);
            ed->doc.sideDiffersOnOpen[nes::FileChr] = 0;
            save();
            ASSERT_TRUE(ed->outsideChange.has_value());
            ed->answerOutsideChange(0);
            ed->processSaveQueue();
            save();  // the project, which now names the link
            EXPECT_FALSE(ed->outsideChange.has_value());
            EXPECT_FALSE(ed->hasUnsavedChanges());
            continue;
        }
        ASSERT_TRUE(ed->takeFileContent(nes::FileChr));
        ed->doc.sideDiffersOnOpen[nes::FileChr] = 0;
        paintTile();
        save();
        ASSERT_TRUE(ed->outsideChange.has_value());
        EXPECT_NE(ed->outsideChange->question.find("art.chr is now a link to " + path(r.leadsTo)), std::string::npos)
            << ed->outsideChange->question;
        ed->answerOutsideChange(2);
        ed->processSaveQueue();
        std::vector<unsigned char> bytes;
        ASSERT_TRUE(nes::readFile(path(r.leadsTo), bytes));
        EXPECT_EQ(bytes, chr);
    }
}
