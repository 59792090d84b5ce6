// Opening files: batch order, one status line and one error popup per batch, the recent list, the
// Open dialog, and the question before a project replaces unsaved work.
#include <algorithm>
#include <functional>

#include "nes/fileio.h"
#include "nes/project.h"
#include "nes/render.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct OpenTest : ShellTest {
    // One tile (colour 1 in the first row), a full palette file and a project with a sprite.
    void makeFiles() {
        std::vector<unsigned char> tile(16, 0);
        tile[0] = 0xFF;
        writeBytes("a.chr", tile);
        std::vector<unsigned char> pal(32);
        for (int i = 0; i < 32; ++i) pal[i] = (unsigned char)(i & 0x3F);
        writeBytes("c.pal", pal);
        nes::Document d;
        d.reset();
        d.state.sprites.push_back(nes::Sprite::make("Hero", 16, 16));
        std::string msg;
        ASSERT_TRUE(nes::saveProject(d, path("b.pxp"), msg)) << msg;
    }
};

TEST_F(OpenTest, ProjectsFirstOneStatusLineAndRecentEntry) {
    makeFiles();
    ed->openPaths({path("a.chr"), path("b.pxp"), path("c.pal")});
    EXPECT_EQ(ed->statusText, "Opened b.pxp, a.chr, c.pal");
    // The only note is c.pal's: its byte 16 ($10) is another backdrop than byte 0's.
    EXPECT_EQ(ed->errorText.rfind("c.pal: Byte 16 ($10) differs from byte 0 ($00)", 0), 0u) << ed->errorText;
    EXPECT_EQ(ed->errorText.find('\n'), ed->errorText.size() - 1) << ed->errorText;
    const std::vector<std::string> opens = logLines("Open ");
    ASSERT_GE(opens.size(), 3u);
    EXPECT_EQ(opens[opens.size() - 3], "Open " + path("b.pxp"));
    EXPECT_EQ(opens[opens.size() - 2], "Open " + path("a.chr"));
    EXPECT_EQ(opens[opens.size() - 1], "Open " + path("c.pal"));
    ASSERT_EQ(ed->recentProjects.size(), 1u);
    EXPECT_EQ(ed->recentProjects[0], path("b.pxp"));
    EXPECT_EQ(ed->doc.state.sprites.size(), 1u);  // the project's sprite
    EXPECT_EQ(ed->doc.chrPath, path("a.chr"));     // the CHR opened after it
    EXPECT_EQ(ed->doc.palPath, path("c.pal"));
}

TEST_F(OpenTest, FailuresGatherIntoOnePopupWhileTheRestOpens) {
    makeFiles();
    writeBytes("notes.txt", {1, 2, 3});
    writeBytes("noext", {1, 2, 3});
    writeBytes("PICTURE.PNG", {1, 2, 3});
    ed->openPaths({path("notes.txt"), path("a.chr"), path("noext"), path("PICTURE.PNG")});
    ed->importReadUpdate(true);  // the picture is read on the import window's worker
    EXPECT_EQ(ed->statusText, "Opened a.chr");
    ASSERT_TRUE(ed->errorPending);
    // One line per failed file, in the order handled, each "name: message".
    EXPECT_EQ(ed->errorText.rfind("notes.txt: Unsupported file type: .txt\n", 0), 0u) << ed->errorText;
    EXPECT_NE(ed->errorText.find("\nnoext: Unsupported file type: \n"), std::string::npos) << ed->errorText;
    // Pictures are routed to the Import Image window, never to the data-file loaders: the picture
    // decoder's message comes back.
    EXPECT_NE(ed->errorText.find("PICTURE.PNG: Could not read the image"), std::string::npos) << ed->errorText;
}

// A picture among the files of a batch is read on the worker and comes in last; the status line
// still names what the batch opened. A picture opened alone says what came in.
TEST_F(OpenTest, APictureInABatchLeavesTheBatchsStatusLine) {
    makeFiles();
    nes::Document second;
    second.reset();
    std::string msg;
    ASSERT_TRUE(nes::saveProject(second, path("two.pxp"), msg)) << msg;
    std::vector<unsigned int> pixels(256);
    for (unsigned int i = 0; i < 256; ++i) pixels[i] = 0xFF000000u | (i * 0x010307u);  // no pixel grid to find
    ASSERT_TRUE(nes::savePng(path("PICTURE.PNG"), 16, 16, pixels, msg)) << msg;
    ed->openPaths({path("b.pxp"), path("PICTURE.PNG"), path("two.pxp")});
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    ASSERT_EQ(ed->importState.name, "PICTURE.PNG");
    EXPECT_EQ(ed->statusText, "Opened b.pxp, two.pxp");
    EXPECT_FALSE(ed->errorPending) << ed->errorText;

    ed->openPaths({path("PICTURE.PNG")});
    ed->importReadUpdate(true);
    ed->importPictureUpdate(true);
    EXPECT_EQ(ed->statusText, "Opened PICTURE.PNG in Import Image: 16x16.");
}

TEST_F(OpenTest, AProjectCutShortOpensWithAWarning) {
    makeFiles();
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("b.pxp"), bytes));
    bytes.resize(bytes.size() - 8);  // without its end chunk
    writeBytes("b.pxp", bytes);
    ed->openPaths({path("b.pxp")});
    EXPECT_EQ(ed->statusText, "Opened b.pxp");
    EXPECT_EQ(ed->doc.state.sprites.size(), 1u);
    ASSERT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, "b.pxp ends early: it may be incomplete. Save under a new name to keep the original.\n");
}

TEST_F(OpenTest, EmptyBatchChangesNothing) {
    const std::string before = ed->statusText;
    const size_t logged = logLines("Open ").size();
    ed->openPaths({});
    EXPECT_EQ(ed->statusText, before);
    EXPECT_EQ(logLines("Open ").size(), logged);
    EXPECT_FALSE(ed->errorPending);
}

TEST_F(OpenTest, OpenDialogTakesSeveralFilesAndCancelOpensNothing) {
    makeFiles();
    ed->doc.projectPath = path("b.pxp");  // dialogs start beside the document's files
    answers.push_back({path("a.chr"), path("c.pal")});
    ed->actionOpen();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Open NES data");
    EXPECT_EQ(asked[0].kind, dialogs::Kind::OpenMultiple);
    EXPECT_EQ(asked[0].defaultFolder, dir.string());
    EXPECT_EQ(ed->statusText, "Opened a.chr, c.pal");
    const std::string before = ed->statusText;
    ed->actionOpen();  // no answer queued: cancelled
    EXPECT_EQ(ed->statusText, before);
    // The filters, in order. The readers of ROMs, pictures and NEXXT files report for themselves.
    const std::vector<std::pair<std::string, std::string>> filters = {
        {"NES graphics and projects (chr, pal, nam, rle, lz4, pxp, nss, msb, nes, images)",
         "chr,pal,nam,rle,lz4,pxp,nss,msb,nes,png,bmp,gif,jpg,jpeg,tga,aseprite,ase"},
        {"NEXXT session / metasprite bank", "nss,msb"},
        {"Pixaroon project", "pxp"},
        {"CHR pattern data", "chr"},
        {"Palette", "pal"},
        {"Nametable", "nam"},
    };
    std::vector<std::pair<std::string, std::string>> given;
    for (const dialogs::Filter& f : asked[0].filters) given.emplace_back(f.name, f.extensions);
    EXPECT_EQ(given, filters);
}

TEST_F(OpenTest, ProjectOverUnsavedWorkAsksFirst) {
    makeFiles();
    ed->doc.beginEdit(nes::EditTiles);
    ed->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
    ed->doc.state.chr.recomposite(0);
    ASSERT_TRUE(ed->hasUnsavedChanges());
    ed->openPaths({path("b.pxp"), path("c.pal")});
    // Nothing replaced yet: the unsaved-changes question comes first.
    EXPECT_TRUE(ed->unsavedPending);
    EXPECT_TRUE(ed->doc.state.sprites.empty());
    EXPECT_TRUE(ed->doc.projectPath.empty());
    // "Cancel" keeps the work.
    ed->answerUnsaved(2);
    EXPECT_TRUE(ed->doc.state.sprites.empty());
    // Asked again, "Discard" opens the whole batch and says what was dropped.
    ed->openPaths({path("b.pxp"), path("c.pal")});
    ed->answerUnsaved(1);
    EXPECT_EQ(ed->doc.state.sprites.size(), 1u);
    EXPECT_EQ(ed->statusText, "Opened b.pxp, c.pal");
    EXPECT_EQ(logLines("Opened project; previous unsaved changes were discarded.").size(), 1u);
}

// A file opened into a part asks only where the part on show holds edits in no file: compared
// with what the project file holds (or, with no project file, a new document), so the project's
// other unsaved work (a sprite) or an edit undone or saved is no reason to ask.
TEST_F(OpenTest, AFileIntoAPartAsksOnlyOverThatPartsEditsInNoFile) {
    makeFiles();
    auto paintTile = [&] {
        ed->doc.beginEdit(nes::EditTiles);
        ed->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
        ed->doc.state.chr.recomposite(0);
    };
    auto addSprite = [&] {
        ed->doc.beginEdit(nes::EditSprite);
        ed->doc.state.sprites.push_back(nes::Sprite::make("Mine", 8, 8));
    };
    auto paintColour = [&] {
        ed->doc.beginEdit(nes::EditPalette);
        ed->doc.state.palettes.set(0, 1, 0x16);
    };
    const struct {
        const char* what;
        bool inProject;  // b.pxp open (its CHR and palettes in it alone), else a new document
        std::function<void()> edit;
        const char* file;
        bool asks;
    } cases[] = {
        {"a sprite added, a CHR opened", true, addSprite, "a.chr", false},
        {"a tile painted, a CHR opened", true, paintTile, "a.chr", true},
        {"a tile painted and undone", true, [&] { paintTile(); ed->undo(); }, "a.chr", false},
        {"a tile painted and the project saved", true,
         [&] { paintTile(); ASSERT_TRUE(ed->saveTarget(SaveProject, path("b.pxp"))); }, "a.chr", false},
        {"a tile painted, a palette opened", true, paintTile, "c.pal", false},
        {"a colour painted, a palette opened", true, paintColour, "c.pal", true},
        {"new: a sprite added, a palette opened", false, addSprite, "c.pal", false},
        {"new: a colour painted, a palette opened", false, paintColour, "c.pal", true},
        {"new: a colour painted and undone", false, [&] { paintColour(); ed->undo(); }, "c.pal", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        makeFiles();  // b.pxp as it was before a case saved it
        ed = std::make_unique<Editor>(nullptr);
        if (c.inProject) ed->openPaths({path("b.pxp")});
        ASSERT_FALSE(ed->hasUnsavedChanges());
        c.edit();
        const size_t sprites = ed->doc.state.sprites.size();
        ed->openPaths({path(c.file)});
        EXPECT_EQ(ed->unsavedPending, c.asks);
        if (c.asks) {
            EXPECT_TRUE(ed->doc.chrPath.empty() && ed->doc.palPath.empty()) << "nothing opened before the answer";
            ed->answerUnsaved(1);  // "Discard"
        }
        EXPECT_EQ(ed->doc.path(std::string(c.file) == "a.chr" ? nes::FileChr : nes::FilePalette), path(c.file));
        EXPECT_EQ(ed->doc.state.sprites.size(), sprites) << "the project's other work stays";
    }
}

TEST_F(OpenTest, OpenWhileNewOrQuitWaitsIsQueuedBehindIt) {
    makeFiles();
    auto unsavedWork = [&] {
        ed->doc.beginEdit(nes::EditTiles);
        ed->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
        ed->doc.state.chr.recomposite(0);
    };
    // The Quit question is open when a project is dropped: the Quit stays, nothing opens, and
    // "Discard" quits.
    unsavedWork();
    ASSERT_FALSE(ed->requestClose());
    ed->openPaths({path("b.pxp")});
    EXPECT_EQ(ed->pendingAction, 2);
    EXPECT_TRUE(ed->doc.state.sprites.empty());
    EXPECT_TRUE(ed->doc.projectPath.empty());
    ed->runPending();
    ed->processSaveQueue();
    EXPECT_TRUE(ed->quitRequested);
    EXPECT_TRUE(ed->doc.projectPath.empty());

    // New waits; files opened meanwhile open in the new document once it has been made.
    ed = std::make_unique<Editor>(nullptr);
    unsavedWork();
    ed->actionNew();
    ASSERT_EQ(ed->pendingAction, 1);
    ed->unsavedPending = false;  // the popup opened
    answers.push_back({path("c.pal")});
    ed->actionOpen();
    ed->openPaths({path("b.pxp")});
    EXPECT_EQ(ed->pendingAction, 1);
    EXPECT_TRUE(ed->doc.palPath.empty());
    ed->runPending();  // "Discard"
    ed->processSaveQueue();
    EXPECT_FALSE(ed->unsavedPending);
    EXPECT_EQ(ed->doc.projectPath, path("b.pxp"));
    EXPECT_EQ(ed->doc.palPath, path("c.pal"));
    EXPECT_EQ(ed->statusText, "Opened b.pxp, c.pal");

    // A cancelled Quit lets the waiting project through, which asks about the unsaved work itself.
    ed = std::make_unique<Editor>(nullptr);
    unsavedWork();
    ASSERT_FALSE(ed->requestClose());
    ed->unsavedPending = false;
    ed->openPaths({path("b.pxp")});
    ed->answerUnsaved(2);  // "Cancel"
    ed->processSaveQueue();
    EXPECT_FALSE(ed->quitRequested);
    EXPECT_EQ(ed->pendingAction, 3);
    EXPECT_TRUE(ed->unsavedPending);
    EXPECT_TRUE(ed->doc.state.sprites.empty());
    ed->answerUnsaved(1);  // "Discard"
    EXPECT_EQ(ed->doc.projectPath, path("b.pxp"));
}

}  // namespace

// What a file that opened has to say is a note, in a popup titled "Note": a 32-byte palette whose
// byte 16 differs from byte 0, and a reopened project's side file that is another kind of thing
// now. A batch with an error in it keeps the "Error" title, and says the notes too.
TEST_F(OpenTest, NotesOfFilesThatOpenedAreNotCalledErrors) {
    std::vector<unsigned char> pal(32, 0x0F);
    pal[16] = 0x21;
    writeBytes("mirror.pal", pal);
    writeBytes("art.chr", std::vector<unsigned char>(4096, 0));
    ed->openPaths({path("art.chr")});
    ASSERT_TRUE(ed->saveTarget(SaveProject, path("p.pxp")));
    std::filesystem::remove(path("art.chr"));
    std::filesystem::create_directory(path("art.chr"));
    const struct {
        std::vector<std::string> files;
        bool note;
        const char* says;
    } cases[] = {
        {{"p.pxp"}, true, "The CHR file this project was saved with, art.chr, is "},
        {{"mirror.pal"}, true, "mirror.pal: Byte 16 ($21) differs from byte 0 ($0F)"},
        {{"nothing.xyz", "mirror.pal"}, false, "mirror.pal: Byte 16 ($21) differs from byte 0 ($0F)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.files.front());
        ed->errorPending = false;
        ed->errorText.clear();
        std::vector<std::string> paths;
        for (const std::string& f : c.files) paths.push_back(path(f));
        ed->openPaths(paths);
        EXPECT_TRUE(ed->errorPending);
        EXPECT_EQ(ed->errorIsNote, c.note);
        EXPECT_NE(ed->errorText.find(c.says), std::string::npos) << ed->errorText;
    }
}

namespace {

// The ROM window's patched image and the opens that wait for the unsaved-changes question's saves.
struct RomImageTest : ShellTest {
    // game.nes: one PRG unit and one CHR unit (8 KB of CHR ROM), CHR bytes 0x11.
    static std::vector<unsigned char> romBytes(unsigned char chr) {
        std::vector<unsigned char> rom = {0x4E, 0x45, 0x53, 0x1A, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        rom.resize(16 + 16384, 0xEA);
        rom.resize(16 + 16384 + 8192, chr);
        return rom;
    }
    std::vector<unsigned char> onDisk(const std::string& name) const {
        std::vector<unsigned char> bytes;
        nes::readFile(path(name), bytes);
        return bytes;
    }
    // game.nes open in the ROM window with the document's tiles written into its copy, and the
    // tiles it loaded kept in rom.chr: the patched image is the only work in no file.
    void patchedRom() {
        writeBytes("game.nes", romBytes(0x11));
        ed->openRom(path("game.nes"));
        ASSERT_EQ(ed->rom.path, path("game.nes"));
        ASSERT_TRUE(ed->saveTarget(SaveChr, path("rom.chr")));
        ed->doc.beginEdit(nes::EditTiles);
        ed->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
        ed->doc.state.chr.recomposite(0);
        ASSERT_TRUE(ed->saveTarget(SaveChr, path("rom.chr")));
        ed->saveChrIntoRom();
        ASSERT_TRUE(ed->rom.unsaved);
        ASSERT_FALSE(ed->documentUnsaved());
    }
};

// "Save CHR into ROM" leaves the image in no file until Save ROM: it is unsaved work. The title
// says so, Quit asks and names it, and the question's Save All writes it through Save ROM's gate,
// which keeps a change another program made to game.nes since.
TEST_F(RomImageTest, PatchedImageIsUnsavedWorkThatQuitNamesAndSaveAllWrites) {
    for (const bool changedOutside : {false, true}) {
        SCOPED_TRACE(changedOutside ? "game.nes changed outside" : "game.nes as read");
        ed = std::make_unique<Editor>(nullptr);
        ASSERT_NO_FATAL_FAILURE(patchedRom());
        EXPECT_TRUE(ed->hasUnsavedChanges());
        EXPECT_EQ(ed->windowTitle().back(), '*') << ed->windowTitle();
        const std::vector<unsigned char> patched = ed->rom.bytes;
        ASSERT_NE(patched, onDisk("game.nes"));
        std::vector<unsigned char> other = romBytes(0x11);
        other[20] = 0x60;
        if (changedOutside) writeBytes("game.nes", other);
        ASSERT_FALSE(ed->requestClose());
        EXPECT_EQ(ed->pendingAction, 2);
        const std::vector<std::string> items = ed->unsavedItems();
        EXPECT_EQ(items, std::vector<std::string>{"ROM  game.nes"});
        ed->answerUnsaved(0);  // "Save All"
        ed->processSaveQueue();
        if (changedOutside) {
            // Refused, as Save ROM refuses: the other program's bytes stay, and nothing quits.
            EXPECT_EQ(onDisk("game.nes"), other);
            EXPECT_FALSE(ed->quitRequested);
            EXPECT_TRUE(ed->rom.unsaved);
            EXPECT_EQ(ed->pendingAction, 0);
            EXPECT_TRUE(ed->errorPending);
        } else {
            EXPECT_EQ(onDisk("game.nes"), patched);
            EXPECT_FALSE(ed->rom.unsaved);
            EXPECT_TRUE(ed->quitRequested);
            EXPECT_EQ(ed->statusText, "Saved game.nes");
            EXPECT_EQ(ed->windowTitle().back() == '*', false) << ed->windowTitle();
        }
    }
}

// Another ROM opened over the patched image, by a drop or through the ROM window's Open..., asks
// first; a project or a CHR file, which leave the ROM window alone, do not.
TEST_F(RomImageTest, OnlyAnOpenThatReplacesThePatchedImageAsksOverIt) {
    ASSERT_NO_FATAL_FAILURE(patchedRom());
    writeBytes("other.nes", romBytes(0x22));
    writeBytes("other.bin", std::vector<unsigned char>(64, 0x33));
    writeBytes("a.chr", std::vector<unsigned char>(4096, 0x44));
    const std::vector<unsigned char> patched = ed->rom.bytes;
    const struct {
        const char* what;
        std::function<void()> open;
        bool asks;
    } cases[] = {
        {"other.nes dropped", [&] { ed->openPaths({path("other.nes")}); }, true},
        {"game.nes itself dropped again", [&] { ed->openPaths({path("game.nes")}); }, true},
        {"File > Open ROM / Binary... with a raw binary", [&] { answers.push_back({path("other.bin")}); ed->actionOpenRom(); }, true},
        {"a CHR file dropped", [&] { ed->openPaths({path("a.chr")}); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.open();
        EXPECT_EQ(ed->unsavedPending, c.asks);
        EXPECT_EQ(ed->rom.path, path("game.nes"));
        EXPECT_EQ(ed->rom.bytes, patched);
        if (c.asks) {
            ed->answerUnsaved(2);  // "Cancel"
            EXPECT_EQ(ed->rom.bytes, patched);
            EXPECT_NE(ed->statusText.find("was not opened: the work on show stays."), std::string::npos) << ed->statusText;
        }
    }
}

// An open waiting behind the question, answered "Save All", that ends unopened because the saves
// ended (the Save Project As dialog cancelled, the gate's "Take the file's content" or "Cancel")
// says so, after what the saves said.
TEST_F(RomImageTest, AnOpenGivenUpWithItsSavesSaysSo) {
    writeBytes("a.chr", std::vector<unsigned char>(4096, 0));
    writeBytes("b.chr", std::vector<unsigned char>(4096, 0x55));
    auto paint = [&] {
        ed->doc.beginEdit(nes::EditTiles);
        ed->doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
        ed->doc.state.chr.recomposite(0);
    };
    const struct {
        const char* what;
        bool bound;  // a.chr open; else a new document, saved as one project file
        int gateAnswer;  // -1: no gate question (a new document's Save Project As is cancelled)
        const char* says;
    } cases[] = {
        {"Save Project As cancelled", false, -1, "b.chr was not opened: the work on show stays."},
        {"the gate's Take the file's content", true, 1, "b.chr was not opened: the work on show stays."},
        {"the gate's Cancel", true, 2,
         "a.chr not saved: it was changed outside the editor. b.chr was not opened: the work on show stays."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ed = std::make_unique<Editor>(nullptr);
        writeBytes("a.chr", std::vector<unsigned char>(4096, 0));
        if (c.bound) ed->openPaths({path("a.chr")});
        paint();
        // Another program writes a.chr: the save of the CHR asks about it.
        if (c.bound) writeBytes("a.chr", std::vector<unsigned char>(8192, 0x66));
        ed->openPaths({path("b.chr")});
        ASSERT_TRUE(ed->unsavedPending);
        ed->answerUnsaved(0);  // "Save All"
        ed->processSaveQueue();  // the cancelled dialog, or the gate's question
        if (c.gateAnswer >= 0) {
            ASSERT_TRUE(ed->outsideChange.has_value());
            ed->answerOutsideChange(c.gateAnswer);
            ed->processSaveQueue();
        }
        EXPECT_TRUE(ed->pendingOpen.empty());
        EXPECT_EQ(ed->pendingAction, 0);
        EXPECT_NE(ed->doc.chrPath, path("b.chr"));
        EXPECT_EQ(ed->statusText, c.says);
    }

    // The ROM window's copy, the last save of that Save All: Save ROM's question about game.nes's
    // other name answered "Cancel".
    ed = std::make_unique<Editor>(nullptr);
    ASSERT_NO_FATAL_FAILURE(patchedRom());
    writeBytes("other.nes", romBytes(0x22));
    std::filesystem::create_hard_link(dir / "game.nes", dir / "copy.nes");
    ed->openPaths({path("other.nes")});
    ASSERT_TRUE(ed->unsavedPending);
    ed->answerUnsaved(0);  // "Save All"
    ed->processSaveQueue();
    ASSERT_TRUE(ed->rom.saveAsk.has_value());
    ed->answerRomSave(2);  // "Cancel"
    ed->processSaveQueue();
    EXPECT_EQ(ed->rom.path, path("game.nes"));
    EXPECT_TRUE(ed->rom.unsaved);
    EXPECT_TRUE(ed->pendingOpen.empty());
    EXPECT_EQ(ed->statusText,
              "game.nes not saved: it shares its data with another name (a hard link). other.nes was not opened: the work on show stays.");
}

}  // namespace
