// NEXXT files in the editor: a dropped session replaces the document as one undo step with its
// notice, metasprite banks become sprites, and the two File menu exports write through the dialogs.
#include <array>
#include <functional>
#include <future>

#include "nes/fileio.h"
#include "nes/nexxt.h"
#include "nes/palanim.h"
#include "nes/screens.h"
#include "tests/app/shell_test_fixture.h"
#include "tests/nes/nexxt_session.h"

namespace {

struct NexxtFiles : ShellTest {
    // A sprite of one 8x8 piece whose tile the build places in the sprite bank.
    void addSprite() {
        nes::Sprite s = nes::Sprite::make("Hero", 8, 8);
        for (int i = 0; i < 8; ++i) s.frames[0].pixels[0][(size_t)i] = 1;
        s.addFrame(0, true);
        ed->doc.state.sprites.push_back(s);
        ++ed->doc.revision;
    }
};

bool hasLine(const std::string& text, const std::string& line) { return text.find("\n" + line + "\n") != std::string::npos; }

TEST_F(NexxtFiles, DroppedSessionReplacesTheDocumentAsOneStep) {
    nes::DocState s;
    s.bgBank = 1;
    s.nametable.tiles[0] = 42;
    const std::string text = nes::exportNss(s, nullptr);
    writeBytes("level.nss", std::vector<unsigned char>(text.begin(), text.end()));
    writeBytes("old.nss", {'N', 'E', 'S', 'S', 'T', 's', 'e', 's'});
    ed->doc.chrPath = "x.chr";
    const size_t undo = ed->doc.undoStack.size();
    ed->openPaths({path("level.nss"), path("old.nss"), path("missing.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    EXPECT_EQ(ed->doc.state.nametable.tiles[0], 42);
    EXPECT_EQ(ed->doc.state.bgBank, 1);
    EXPECT_TRUE(ed->doc.chrPath.empty());
    EXPECT_TRUE(ed->doc.palDirty && ed->doc.namDirty && ed->doc.chrDirty);
    EXPECT_EQ(ed->doc.undoStack.size(), undo + 1);
    EXPECT_EQ(ed->statusText,
              "Imported level.nss: 2 CHR banks, nametable 32x30 tiles. Save it as a Pixaroon project to keep everything.");
    ASSERT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText,
              "old.nss: This is an old binary NES Screen Tool session. Open and save it in NEXXT first to update it.\n"
              "missing.nss: could not read\n");
    ASSERT_TRUE(ed->doc.undo());
    EXPECT_EQ(ed->doc.state.nametable.tiles[0], 0);
}

// After a session import, Save All offers the session's name in its folder, as long as the
// session is the open document: undo brings back the project's own names, New "untitled".
TEST_F(NexxtFiles, SaveSuggestsTheImportedSessionsName) {
    const std::string text = nes::exportNss(nes::DocState(), nullptr);
    std::filesystem::create_directories(dir / "sessions");
    writeBytes("sessions/level 2.nss", std::vector<unsigned char>(text.begin(), text.end()));
    ed->projectsFolder = dir.string();
    ed->doc.chrPath = path("art.chr");
    ed->openPaths({path("sessions/level 2.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    ASSERT_TRUE(ed->doc.chrPath.empty());
    ed->actionSaveAll();
    ed->processSaveQueue();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Save Project As");
    EXPECT_EQ(asked[0].defaultName, "level 2.pxp");
    EXPECT_EQ(asked[0].defaultFolder, (dir / "sessions").string());
    EXPECT_EQ(ed->suggestPath(SaveChr), path("sessions/level 2.chr"));
    ed->undo();
    EXPECT_EQ(ed->suggestPath(SaveProject), path("art.pxp"));
    ed->redo();
    EXPECT_EQ(ed->suggestPath(SaveProject), path("sessions/level 2.pxp"));
    ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;  // nothing to ask about
    ed->actionNew();
    EXPECT_EQ(ed->suggestPath(SaveProject), path("untitled.pxp"));
}

// A session is read on a worker while frames go on; the files after it in its batch, and those
// opened meanwhile, open into it once it is in. One whose project went meanwhile is dropped with
// them, and the status line says so.
TEST_F(NexxtFiles, ASessionIsReadOnAWorkerAndTheFilesAfterItOpenIntoIt) {
    nes::DocState level;
    level.nametable.tiles[0] = 42;
    const std::string text = nes::exportNss(level, nullptr);
    writeBytes("level.nss", std::vector<unsigned char>(text.begin(), text.end()));
    writeBytes("tiles.chr", std::vector<unsigned char>(16, 0xFF));
    writeBytes("colors.pal", std::vector<unsigned char>(16, 0x21));
    const auto held = [&](std::promise<void>& release) {
        std::shared_future<void> gate = release.get_future().share();
        ed->nexxt.jobStarts = [gate] { gate.wait(); };
        ed->openPaths({path("level.nss"), path("tiles.chr")});
        ed->nexxt.jobStarts = nullptr;
        ASSERT_TRUE(ed->nexxt.session.valid());
    };
    {
        std::promise<void> release;
        held(release);
        ed->openPaths({path("colors.pal")});
        for (int i = 0; i < 5; ++i) ui.frame([&] { ed->nexxtPoll(false); });
        EXPECT_TRUE(ed->nexxt.session.valid());
        EXPECT_EQ(ed->doc.state.nametable.tiles[0], 0);
        EXPECT_TRUE(ed->doc.chrPath.empty());
        EXPECT_TRUE(ed->doc.palPath.empty());
        EXPECT_TRUE(ed->doc.undoStack.empty());
        release.set_value();
        ed->nexxtPoll(true);
    }
    EXPECT_EQ(ed->doc.state.nametable.tiles[0], 42);
    EXPECT_EQ(ed->doc.chrPath, path("tiles.chr"));
    EXPECT_EQ(ed->doc.palPath, path("colors.pal"));
    EXPECT_EQ(ed->doc.state.palettes.get(0, 1), 0x21);
    EXPECT_EQ(ed->statusText.rfind("Imported level.nss: ", 0), 0u) << ed->statusText;
    EXPECT_FALSE(ed->errorPending) << ed->errorText;

    // New while it is read: the session and the file after it stay out of the new document.
    ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;  // nothing to ask about
    {
        std::promise<void> release;
        held(release);
        ed->actionNew();
        const size_t steps = ed->doc.undoStack.size();
        release.set_value();
        ed->nexxtPoll(true);
        EXPECT_EQ(ed->doc.undoStack.size(), steps);
    }
    EXPECT_EQ(ed->doc.state.nametable.tiles[0], 0);
    EXPECT_TRUE(ed->doc.chrPath.empty());
    EXPECT_EQ(ed->statusText,
              "Dropped the session level.nss and the files opened after it: the project it was opened in is no longer the "
              "open one.");
}

TEST_F(NexxtFiles, MetaspriteBankExportAndImport) {
    addSprite();
    ed->actionExportMsb();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Metasprite Bank");
    EXPECT_FALSE(exists("sprites.msb"));  // cancelled

    answers.push_back({path("bank")});
    ed->actionExportMsb();
    ASSERT_TRUE(exists("bank.msb"));
    EXPECT_EQ(ed->statusText,
              "Exported 2 metasprites (one per frame, 2 pieces) to bank.msb. Build tiles into CHR so the tiles match.");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("bank.msb"), bytes));
    EXPECT_EQ(bytes.size(), nes::kMsbBytes);

    // Dropped twice: twice the sprites, named after the file, the last one current.
    const size_t undo = ed->doc.undoStack.size();
    ed->openPaths({path("bank.msb"), path("bank.msb")});
    ed->nexxtPoll(true);  // read on a worker, one after the other
    EXPECT_FALSE(ed->errorPending) << ed->errorText;
    ASSERT_EQ(ed->doc.state.sprites.size(), 5u);
    EXPECT_EQ(ed->doc.state.sprites[1].name, "bank 0");
    EXPECT_EQ(ed->doc.state.sprites[4].name, "bank 1");
    EXPECT_EQ(ed->curSpriteIndex, 4);
    EXPECT_EQ(ed->doc.undoStack.size(), undo + 2);
    // The tiles were never built into the CHR, and the import says so.
    EXPECT_EQ(ed->statusText, "Imported 2 metasprites from bank.msb as sprites (tiles from bank 1, 8x8 mode). 2 of the 2 "
                              "pieces show tiles that are blank in bank 1.");

    writeBytes("short.msb", std::vector<unsigned char>(65537, 0));
    writeBytes("empty.msb", std::vector<unsigned char>(nes::kMsbBytes, 0xFF));
    answers.push_back({path("short.msb")});
    ed->actionImportMsb();
    EXPECT_EQ(asked.back().title, "Import Metasprite Bank");
    ed->nexxtPoll(true);
    EXPECT_EQ(ed->errorText, "A NEXXT metasprite bank (.msb) is 65538 bytes.");
    std::string error;
    EXPECT_TRUE(ed->importMsbFile(path("empty.msb"), error)) << error;
    ed->nexxtPoll(true);
    EXPECT_EQ(ed->errorText, "The metasprite bank is empty.");
    EXPECT_EQ(ed->doc.state.sprites.size(), 5u);
    EXPECT_EQ(ed->doc.undoStack.size(), undo + 2);
}

// A bank whose pieces all show tiles that are blank in the CHR (the game's CHR not open): every
// piece comes in, and an export with nothing changed writes the same file again, so importing it
// back gives the same sprites.
TEST_F(NexxtFiles, AnUnchangedBankExportsItsOwnPieces) {
    std::vector<unsigned char> msb(nes::kMsbBytes, 0xFF);
    msb[0] = 0x40, msb[1] = 0x50;
    for (int m = 0; m < 6; ++m)
        for (int j = 0; j < 4; ++j) {
            unsigned char* e = &msb[2 + (size_t)m * 256 + (size_t)j * 4];
            e[0] = uint8_t(0x50 + (j / 2) * 8 - m), e[1] = uint8_t(0x80 + m * 4 + j), e[2] = uint8_t(j | (m & 1 ? 0x40 : 0));
            e[3] = uint8_t(0x40 + (j % 2) * 8 + m);
        }
    writeBytes("game.msb", msb);
    std::string error;
    ASSERT_TRUE(ed->importMsbFile(path("game.msb"), error)) << error;
    ed->nexxtPoll(true);
    ASSERT_EQ(ed->doc.state.sprites.size(), 6u);
    EXPECT_NE(ed->statusText.find("24 of the 24 pieces show tiles that are blank in bank"), std::string::npos) << ed->statusText;

    answers.push_back({path("back.msb")});
    ed->actionExportMsb();
    EXPECT_FALSE(ed->nexxt.msbAsk);
    EXPECT_EQ(ed->statusText.compare(0, 62, "Exported 6 metasprites (one per frame, 24 pieces) to back.msb."), 0) << ed->statusText;
    std::vector<unsigned char> back;
    ASSERT_TRUE(nes::readFile(path("back.msb"), back));
    EXPECT_EQ(back, msb);
    ASSERT_TRUE(ed->importMsbFile(path("back.msb"), error)) << error;
    ed->nexxtPoll(true);
    EXPECT_FALSE(ed->errorPending) << ed->errorText;
    EXPECT_EQ(ed->doc.state.sprites.size(), 12u);
}

// A game's bank over its own CHR: each piece shows the picture its tile holds, so an export with
// nothing edited writes the file as it was read (its cleared entries too) and gives no advice to
// build tiles, which would lay the bank out anew. Once a metasprite is painted with a picture no
// tile holds, the advice comes.
TEST_F(NexxtFiles, AnUnchangedGameBankNeedsNoTilesBuilt) {
    nes::Chr& chr = ed->doc.state.chr;
    for (int t : {5, 9})
        for (int i = 0; i < 64; ++i) chr.layers[0].tiles[256 + (size_t)t].pixels[(size_t)i] = uint8_t((i * t + i / 8) % 4);
    chr.recompositeAll();
    ed->doc.state.spriteHw.bank = 1;
    std::vector<unsigned char> msb(nes::kMsbBytes, 0xFF);
    msb[0] = msb[1] = 0x40;
    const std::vector<std::pair<size_t, std::array<unsigned char, 4>>> entries = {
        {0, {0x40, 9, 0x00, 0x40}}, {1, {0x40, 5, 0x41, 0x48}}, {2, {0xFF, 5, 0x00, 0x00}},  // cleared by NEXXT
        {2 * 64, {0x3C, 5, 0x02, 0x3E}}};
    for (const auto& [at, e] : entries) std::copy(e.begin(), e.end(), msb.begin() + 2 + (std::ptrdiff_t)(at * 4));
    writeBytes("game.msb", msb);
    std::string error;
    ASSERT_TRUE(ed->importMsbFile(path("game.msb"), error)) << error;
    ed->nexxtPoll(true);
    ASSERT_EQ(ed->doc.state.sprites.size(), 2u);
    EXPECT_EQ(ed->doc.state.spriteHw.bank, 1);

    answers.push_back({path("back.msb")});
    ed->actionExportMsb();
    EXPECT_EQ(ed->statusText, "Exported 2 metasprites (one per frame, 3 pieces) to back.msb.");
    std::vector<unsigned char> back;
    ASSERT_TRUE(nes::readFile(path("back.msb"), back));
    EXPECT_EQ(back, msb);

    ed->doc.state.sprites[1].frames[0].pixels[0][0] ^= 1;
    ++ed->doc.revision;
    answers.push_back({path("edited.msb")});
    ed->actionExportMsb();
    EXPECT_EQ(ed->statusText,
              "Exported 2 metasprites (one per frame, 3 pieces) to edited.msb. Build tiles into CHR so the tiles match.");
}

// A full bank (256 metasprites of 64 pieces) takes a while to draw: it is read and drawn on a
// worker while frames go on, a second one waits for the first, and a bank whose project went
// meanwhile (New, a session imported) adds nothing to the one open and says so.
TEST_F(NexxtFiles, AMetaspriteBankIsDrawnOnAWorkerForTheProjectItWasOpenedIn) {
    std::vector<unsigned char> msb(nes::kMsbBytes, 0xFF);
    msb[0] = msb[1] = 64;
    for (int m = 0; m < 256; ++m)
        for (int k = 0; k < 64; ++k) {
            unsigned char* e = &msb[2 + (size_t)m * 256 + (size_t)k * 4];
            e[0] = (unsigned char)(56 + k % 8), e[1] = (unsigned char)k, e[2] = 0, e[3] = (unsigned char)(56 + k / 8);
        }
    writeBytes("full.msb", msb);
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    ed->nexxt.jobStarts = [gate] { gate.wait(); };
    std::string error;
    ASSERT_TRUE(ed->importMsbFile(path("full.msb"), error)) << error;
    ASSERT_TRUE(ed->importMsbFile(path("full.msb"), error)) << error;
    ed->nexxt.jobStarts = nullptr;
    for (int i = 0; i < 5; ++i) ui.frame([&] { ed->nexxtPoll(false); });
    EXPECT_TRUE(ed->nexxt.bank.valid());
    EXPECT_TRUE(ed->doc.state.sprites.empty());
    EXPECT_TRUE(ed->doc.undoStack.empty());
    release.set_value();
    ed->nexxtPoll(true);
    ASSERT_EQ(ed->doc.state.sprites.size(), 512u);
    EXPECT_EQ(ed->doc.state.sprites[0].name, "full 0");
    EXPECT_EQ(ed->doc.state.sprites[256].name, "full 0");
    EXPECT_EQ(ed->doc.undoStack.size(), 2u);
    EXPECT_EQ(ed->statusText.rfind("Imported 256 metasprites from full.msb as sprites", 0), 0u) << ed->statusText;

    const std::vector<std::pair<const char*, std::function<void()>>> replacements = {
        {"File > New", [&] { ed->actionNew(); }},
        {"a session imported", [&] { nes::adoptImportedState(ed->doc, nes::DocState()); }},
    };
    for (const auto& r : replacements) {
        SCOPED_TRACE(r.first);
        std::promise<void> later;
        std::shared_future<void> held = later.get_future().share();
        ed->nexxt.jobStarts = [held] { held.wait(); };
        ASSERT_TRUE(ed->importMsbFile(path("full.msb"), error)) << error;
        ASSERT_TRUE(ed->importMsbFile(path("full.msb"), error)) << error;  // waits behind it
        ed->nexxt.jobStarts = nullptr;
        ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;  // nothing to ask about
        r.second();
        const size_t steps = ed->doc.undoStack.size(), sprites = ed->doc.state.sprites.size();
        later.set_value();
        ed->nexxtPoll(true);
        EXPECT_EQ(ed->doc.state.sprites.size(), sprites);
        EXPECT_EQ(ed->doc.undoStack.size(), steps);
        EXPECT_EQ(ed->statusText, "Dropped the metasprite bank full.msb: the project it was opened in is no longer the open one.");
    }
}

TEST_F(NexxtFiles, SessionExportAndTheBuildError) {
    addSprite();
    answers.push_back({path("game")});
    ed->actionExportNss();
    ASSERT_TRUE(exists("game.nss"));
    EXPECT_EQ(ed->statusText, "Exported game.nss. Sprite palettes are in NEXXT's palette set B.");
    EXPECT_NE(readText("game.nss").find("MetaSprite1=hero_1\n"), std::string::npos);

    // Sprite tiles from the last tile of the bank on: the second frame's tile no longer fits.
    nes::Sprite other = nes::Sprite::make("Other", 8, 8);
    other.frames[0].pixels[0][0] = 2;
    ed->doc.state.sprites.push_back(other);
    ed->doc.state.spriteHw.firstTile = 255;
    ++ed->doc.revision;
    const std::string buildError = ed->currentBuild().error;
    ASSERT_FALSE(buildError.empty());
    // The session's bank has room for both tiles: the metasprites go out, and nothing speaks of
    // the build's own overflow.
    answers.push_back({path("game2.nss")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText, "Exported game2.nss. Sprite palettes are in NEXXT's palette set B.");
    EXPECT_NE(readText("game2.nss").find("MetaSprite2=Other\n"), std::string::npos);
    ed->errorPending = false;
    ed->actionExportMsb();
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, buildError);

    // A session of NEXXT's own keeps its four palette sets, the sprites sharing the active one.
    const std::string nexxt = "NSTssTXT\n\nVarPalBank=2\nCHRMain=00\nPalette=0f01[3]0f[c]0f02[3]0f[c]0f03[3]0f[c]0f04[3]0f[c]\n";
    writeBytes("theirs.nss", std::vector<unsigned char>(nexxt.begin(), nexxt.end()));
    ed->openPaths({path("theirs.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    EXPECT_EQ(ed->doc.state.paletteSets.size(), 4u);
    answers.push_back({path("back.nss")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText, "Exported back.nss. Sprite palettes are in NEXXT's palette set C.");
}

// The sprite tiles go into the session's copy of the CHR, never onto a tile the nametable shows
// with the sprite bank; with no tile left, the metasprites are left empty and the status line says
// so. The document keeps its own CHR.
TEST_F(NexxtFiles, SessionExportKeepsTheTilesTheNametableUses) {
    addSprite();
    ed->doc.state.bgBank = 1;  // the nametable's tile 0 is the sprite bank's first tile
    ++ed->doc.revision;
    answers.push_back({path("shared")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText, "Exported shared.nss. Sprite palettes are in NEXXT's palette set B.");
    EXPECT_TRUE(ed->doc.state.chr.composite[256].empty());
    nes::DocState back;
    std::string error;
    ASSERT_TRUE(nes::importNss(readText("shared.nss"), back, error)) << error;
    EXPECT_TRUE(back.chr.composite[256].empty());
    EXPECT_EQ(back.chr.composite[257], ed->currentBuild().tiles[0]);
    ASSERT_EQ(back.sprites.size(), 2u);

    // Every tile of the bank on the screen: no room for the sprite's tile.
    for (int i = 0; i < 960; ++i) ed->doc.state.nametable.tiles[i] = (uint8_t)i;
    ++ed->doc.revision;
    answers.push_back({path("full")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText,
              "Exported full.nss. Sprite palettes are in NEXXT's palette set B. 2 metasprites were left empty: they need "
              "1 new tile and bank 1 has 0 free beside the tiles the screens and the other metasprites use.");
    ASSERT_TRUE(nes::importNss(readText("full.nss"), back, error)) << error;
    EXPECT_EQ(back.chr.encode(256, 256), ed->doc.state.chr.encode(256, 256));
    EXPECT_TRUE(back.sprites.empty());
}

// A lone metasprite bank names no CHR bank: its tiles come from the sprite bank unless bank 0 or 1
// draws more of them, never from a bank the CHR lacks, and the status line and the sprite bank
// say where they came from, so that building them goes there too.
TEST_F(NexxtFiles, MetaspriteBankTakesTheBankItsTilesAreIn) {
    const struct Case {
        const char* what;
        int banks;
        bool art0, placeholders1, art1;
        int bank;
        const char* ending;
    } cases[] = {
        {"a 4 KB CHR", 1, true, false, false, 0, ". The sprite bank is now 0."},
        {"art in bank 0, placeholders in bank 1", 2, true, true, false, 0, ". The sprite bank is now 0."},
        {"art in bank 1", 2, false, false, true, 1, "."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ed = std::make_unique<Editor>(nullptr);
        ed->exeDir = dir.string();
        nes::Chr& chr = ed->doc.state.chr;
        chr.reset(c.banks);
        for (int t = 0; t < 4; ++t) {
            for (int i = 0; i < 40; ++i) {
                if (c.art0) chr.layers[0].tiles[(size_t)t].pixels[i] = (uint8_t)(1 + (i + t) % 3);
                if (c.art1) chr.layers[0].tiles[(size_t)(256 + t)].pixels[i] = (uint8_t)(1 + (i + t) % 3);
            }
            if (c.placeholders1 && t < 2) chr.layers[0].tiles[(size_t)(256 + t)].pixels[0] = 1;
        }
        chr.recompositeAll();
        std::vector<unsigned char> msb(nes::kMsbBytes, 0xFF);
        msb[0] = msb[1] = 64;
        for (int k = 0; k < 4; ++k) {
            unsigned char* e = &msb[2 + (size_t)k * 256];
            e[0] = 64, e[1] = (unsigned char)k, e[2] = 0, e[3] = 64;
        }
        writeBytes("bank.msb", msb);
        std::string error;
        ASSERT_TRUE(ed->importMsbFile(path("bank.msb"), error)) << error;
        ed->nexxtPoll(true);
        ASSERT_EQ(ed->doc.state.sprites.size(), 4u);
        EXPECT_EQ(ed->statusText, "Imported 4 metasprites from bank.msb as sprites (tiles from bank " + std::to_string(c.bank) +
                                      ", 8x8 mode)" + c.ending);
        EXPECT_EQ(ed->doc.state.spriteHw.bank, c.bank);
        // Each sprite is its tile's picture.
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(ed->doc.state.sprites[(size_t)k].frames[0].pixels[0][5], chr.composite[(size_t)(c.bank * 256 + k)].pixels[5]);
        ed->errorPending = false;
        ed->actionBuildSpriteTiles(true);
        EXPECT_FALSE(ed->errorPending) << ed->errorText;
        EXPECT_EQ(ed->statusText.compare(0, 6, "Wrote "), 0) << ed->statusText;
    }
}

// A session opened over a saved project with side files of their own forms (a 16-byte palette, a
// 960-byte nametable) and undone: the project, its files, their forms, the title and the saved
// state are back, so Save All has nothing to do and Save writes each file in its own form. Redo
// brings the session back, bound to no file.
TEST_F(NexxtFiles, UndoOfASessionImportBringsBackTheFiles) {
    writeBytes("bg.pal", {0x0F, 1, 2, 3, 0x0F, 4, 5, 6, 0x0F, 7, 8, 9, 0x0F, 10, 11, 12});
    writeBytes("hud.nam", std::vector<unsigned char>(960, 3));
    ed->openPaths({path("bg.pal"), path("hud.nam")});
    answers.push_back({path("game.pxp")});
    ed->actionSaveAs(SaveProject);
    ASSERT_FALSE(ed->hasUnsavedChanges());
    const nes::DocFiles before = ed->doc.files();
    const std::string title = ed->windowTitle();
    ASSERT_EQ(title, "Pixaroon - game.pxp");

    const std::string text = nes::exportNss(nes::DocState(), nullptr);
    writeBytes("level.nss", std::vector<unsigned char>(text.begin(), text.end()));
    ed->openPaths({path("level.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    ASSERT_TRUE(ed->doc.projectPath.empty());
    ASSERT_NE(ed->windowTitle(), title);

    ed->undo();
    EXPECT_EQ(ed->doc.projectPath, path("game.pxp"));
    EXPECT_EQ(ed->doc.palPath, path("bg.pal"));
    EXPECT_EQ(ed->doc.namPath, path("hud.nam"));
    EXPECT_EQ(ed->doc.sideFiles, before.sideFiles);
    EXPECT_EQ(ed->windowTitle(), title);
    EXPECT_FALSE(ed->hasUnsavedChanges());
    EXPECT_EQ(ed->doc.state.nametable.tiles[0], 3);
    // Forward through the import again, and back.
    ed->redo();
    EXPECT_TRUE(ed->doc.projectPath.empty());
    EXPECT_TRUE(ed->doc.palPath.empty());
    EXPECT_EQ(ed->doc.sideFiles, nes::SideFileLayout());
    EXPECT_TRUE(ed->doc.chrDirty && ed->doc.palDirty && ed->doc.namDirty && ed->doc.projectDirty);
    ed->undo();
    EXPECT_EQ(ed->doc.projectPath, path("game.pxp"));
    EXPECT_EQ(ed->windowTitle(), title);
    asked.clear();
    ed->actionSaveAll();
    ed->processSaveQueue();
    EXPECT_EQ(ed->statusText, "Nothing to save.");

    // Edited, then saved: each file in its own form.
    ed->doc.beginEdit(nes::EditPalette);
    ed->doc.state.palettes.set(1, 1, 0x21);
    ed->doc.beginEdit(nes::EditNametable);
    ed->doc.state.nametable.tiles[0] = 4;
    ed->actionSaveAll();
    ed->processSaveQueue();
    EXPECT_TRUE(asked.empty());
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("bg.pal"), bytes));
    ASSERT_EQ(bytes.size(), 16u);
    EXPECT_EQ(bytes[5], 0x21);
    ASSERT_TRUE(nes::readFile(path("hud.nam"), bytes));
    ASSERT_EQ(bytes.size(), 960u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_FALSE(ed->hasUnsavedChanges());
}

// A NEXXT session whose first palette set has its own universal colour ($22, the others $0F): the
// sprite colours are that set's, and switching sets or editing a colour keeps all four sets.
TEST_F(NexxtFiles, SessionPaletteSetsSurviveSwitchingAndEditing) {
    uint8_t banks[4][16];
    std::string pal;
    char hex[3];
    for (int k = 0; k < 4; ++k)
        for (int i = 0; i < 16; ++i) {
            banks[k][i] = (uint8_t)(i % 4 ? 0x10 * (i % 4) + 4 * k + i / 4 : k == 0 ? 0x22 : 0x0F);
            std::snprintf(hex, sizeof hex, "%02x", banks[k][i]);
            pal += hex;
        }
    const std::string text = "NSTssTXT\n\nVarPalBank=0\nCHRMain=00\nPalette=" + pal + "\n";
    writeBytes("theirs.nss", std::vector<unsigned char>(text.begin(), text.end()));

    const struct Case {
        const char* what;
        int useSet;         // the set switched to, -1 none
        int editPalette;    // the sub-palette edited (0-7), -1 none
        int spriteSet;      // NEXXT's set the sprite colours go into
        const char* ending; // of the status line
    } cases[] = {
        {"switch to A", 0, -1, 0, "."},
        {"switch to B", 1, -1, 0, "."},
        {"switch to C", 2, -1, 0, "."},
        {"switch to D", 3, -1, 0, "."},
        {"edit a colour of A", -1, 1, 0, ", which differs in 1 sprite colour (four palette sets fill NEXXT's four banks)."},
        {"switch to C and edit a colour", 2, 2, 0, "."},
        {"edit a sprite colour", -1, 5, 0, ", which differs in 1 sprite colour (four palette sets fill NEXXT's four banks)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ed->openPaths({path("theirs.nss")});
        ed->nexxtPoll(true);  // the session is read on a worker
        // From the second round it lands over the last round's import, which is in no file: the
        // user drops it.
        if (&c != cases) {
            ASSERT_TRUE(ed->unsavedPending);
            ed->answerUnsaved(1);
        }
        ASSERT_EQ(ed->doc.state.paletteSets.size(), 4u);
        uint8_t expect[4][16];
        std::copy(&banks[0][0], &banks[0][0] + 64, &expect[0][0]);
        if (c.useSet >= 0) ASSERT_TRUE(nes::switchPaletteSet(ed->doc, c.useSet) || c.useSet == 0);
        if (c.editPalette >= 0) {
            // As a click in the Palettes window's colour grid does.
            ed->doc.beginEdit(nes::EditPalette);
            ed->doc.state.palettes.set(c.editPalette, 2, 0x3D);
            ++ed->doc.revision;
            if (c.editPalette < 4) expect[std::max(c.useSet, 0)][c.editPalette * 4 + 2] = 0x3D;
        }
        answers.push_back({path("back.nss")});
        ed->actionExportNss();
        EXPECT_EQ(ed->statusText,
                  std::string("Exported back.nss. Sprite palettes are in NEXXT's palette set ") + char('A' + c.spriteSet) + c.ending);
        nes::DocState back;
        std::string error;
        ASSERT_TRUE(nes::importNss(readText("back.nss"), back, error)) << error;
        ASSERT_EQ(back.paletteSets.size(), 4u);
        EXPECT_EQ(back.curPaletteSet, std::max(c.useSet, 0));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(std::vector<uint8_t>(nes::paletteSetAt(back, k).colors, nes::paletteSetAt(back, k).colors + 16),
                      std::vector<uint8_t>(expect[k], expect[k] + 16))
                << "set " << k;
        // Where the sprite colours have a bank, the live colours come back as they were.
        if (std::string(c.ending) == ".") EXPECT_TRUE(back.palettes == nes::realState(ed->doc).palettes);
    }
}

// A large real session, opened and exported with no edit: every metasprite goes out with its own
// entries and tiles, although the editor's own cut of the sprites overflows the bank, and a second
// export is the first. An edited one takes new tiles where the bank has room; where it has none it
// is left empty, and the status line gives the session's own shortfall.
TEST_F(NexxtFiles, LargeSessionKeepsItsMetasprites) {
    const NexxtSession big = largeSession();
    const std::string text = big.text();
    writeBytes("big.nss", std::vector<unsigned char>(text.begin(), text.end()));
    ed->openPaths({path("big.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    ASSERT_EQ(ed->doc.state.sprites.size(), 143u);
    ASSERT_EQ(ed->doc.state.spriteHw.bank, 1);
    ASSERT_FALSE(ed->currentBuild().error.empty());  // the editor's own cut needs more than 256 tiles

    const std::string kept = "Exported once.nss. Sprite palettes are in NEXXT's palette set A.";
    answers.push_back({path("once.nss")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText, kept);
    const std::string once = readText("once.nss");
    EXPECT_EQ(block(once, "MetaSprites"), big.meta);
    EXPECT_EQ(block(once, "CHRMain"), big.chr);
    EXPECT_NE(once.find("\nVarBankActive_msprBuffer=4096\n"), std::string::npos);
    answers.push_back({path("twice.nss")});
    ed->actionExportNss();
    EXPECT_EQ(readText("twice.nss"), once);

    // One pixel of a late metasprite changes: its pieces lie past the 256th tile of the editor's
    // cut, and the bank's 59 blank tiles hold them.
    const size_t edited = 140;
    nes::Sprite& sp = ed->doc.state.sprites[edited];
    ed->doc.beginEdit(nes::EditSprite);
    for (uint8_t& v : sp.frames[0].pixels[0])
        if (v) {
            v = v % 3 + 1;
            break;
        }
    ++ed->doc.revision;
    const nes::Sprite picture = sp;
    std::vector<int> slots = ed->currentBuild().sprites[edited].tileSlots[0];
    ASSERT_GE(*std::min_element(slots.begin(), slots.end()), 256);
    answers.push_back({path("edited.nss")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText, "Exported edited.nss. Sprite palettes are in NEXXT's palette set A.");
    const std::string after = readText("edited.nss");
    const std::vector<uint8_t> meta = block(after, "MetaSprites");
    for (size_t m = 0; m < 143; ++m)
        if (m != edited) EXPECT_TRUE(std::equal(meta.begin() + m * 256, meta.begin() + m * 256 + 256, big.meta.begin() + m * 256)) << m;
    const std::vector<uint8_t> chrAfter = block(after, "CHRMain");
    EXPECT_TRUE(std::equal(big.chr.begin(), big.chr.begin() + (256 + 197) * 16, chrAfter.begin()));  // the session's tiles stay
    nes::DocState back;
    std::string error;
    ASSERT_TRUE(nes::importNss(after, back, error)) << error;
    ASSERT_EQ(back.sprites.size(), 143u);
    EXPECT_EQ(framePicture(back.sprites[edited], 0), framePicture(picture, 0));

    // The screen shows the bank's 59 free tiles: no room for the edited metasprite's new tiles,
    // those of its pieces that no tile of the bank shows, as they are or mirrored.
    ed->doc.state.bgBank = 1;
    for (int t = 197; t < 256; ++t) ed->doc.state.nametable.tiles[t] = (uint8_t)t;
    ++ed->doc.revision;
    const nes::MetaBuild& build = ed->currentBuild();
    const auto shown = [&](const nes::Tile& piece) {
        for (int t = 0; t < 256; ++t)
            for (int flip = 0; flip < 4; ++flip) {
                const nes::Tile& tile = ed->doc.state.chr.composite[(size_t)(256 + t)];
                bool same = true;
                for (int i = 0; i < 64 && same; ++i) {
                    const int x = flip & 1 ? 7 - i % 8 : i % 8, y = flip & 2 ? 7 - i / 8 : i / 8;
                    same = piece.pixels[i] == tile.pixels[y * 8 + x];
                }
                if (same) return true;
            }
        return false;
    };
    std::sort(slots.begin(), slots.end());
    slots.erase(std::unique(slots.begin(), slots.end()), slots.end());
    const long wanted = std::count_if(slots.begin(), slots.end(), [&](int slot) { return !shown(build.tiles[(size_t)slot]); });
    ASSERT_GT(wanted, 1);
    answers.push_back({path("full.nss")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText, "Exported full.nss. Sprite palettes are in NEXXT's palette set A. 1 metasprite was left empty: it "
                              "needs " + std::to_string(wanted) + " new tiles and bank 1 has 0 free beside the tiles the "
                              "screens and the other metasprites use.");
    const std::vector<uint8_t> full = block(readText("full.nss"), "MetaSprites");
    EXPECT_TRUE(std::all_of(full.begin() + edited * 256, full.begin() + edited * 256 + 256, [](uint8_t b) { return b == 0xFF; }));
    EXPECT_TRUE(std::equal(full.begin(), full.begin() + edited * 256, big.meta.begin()));
}

// Metasprites whose pieces lie far from their origin, exported to both formats after their tiles
// were built and read back: a 16 x 96 character standing on its origin and a 96 x 16 one with its
// origin at its right edge come back whole; a boss of 72 pieces keeps 64, and both exports say
// which metasprite lost how many.
TEST_F(NexxtFiles, MetaspritesFarFromTheirOriginGoOutWhole) {
    std::vector<nes::Sprite>& sprites = ed->doc.state.sprites;
    sprites = {solidSprite("Tall", 16, 96, 8, 96), solidSprite("Wide", 96, 16, 96, 8), solidSprite("Boss", 96, 48, 48, 48)};
    ++ed->doc.revision;
    ed->actionBuildSpriteTiles(true);
    ASSERT_EQ(ed->statusText.compare(0, 6, "Wrote "), 0) << ed->statusText;

    // What can't be written is named before anything is: cancelled, nothing is written.
    const std::string leftOut = "Not written whole: boss_0 (8 of its 72 pieces left out). A NEXXT metasprite holds 64 pieces.";
    for (const bool write : {false, true}) {
        answers.push_back({path("far.msb")});
        ed->actionExportMsb();
        ASSERT_TRUE(ed->nexxt.msbAsk);
        EXPECT_FALSE(exists("far.msb"));
        EXPECT_EQ(ed->nexxt.msbAsk->question, "8 of the 120 pieces can't be written to far.msb. " + leftOut + " Export the rest?");
        ed->answerMsbExport(write);
        EXPECT_EQ(exists("far.msb"), write);
    }
    EXPECT_EQ(ed->statusText, "Exported 3 metasprites (one per frame, 112 of the 120 pieces) to far.msb. " + leftOut);
    answers.push_back({path("far.nss")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText, "Exported far.nss. Sprite palettes are in NEXXT's palette set B. Not written whole: Boss (8 of "
                              "its 72 pieces left out). A NEXXT metasprite holds 64 pieces.");

    std::string error;
    ASSERT_TRUE(ed->importMsbFile(path("far.msb"), error)) << error;
    ed->nexxtPoll(true);
    ASSERT_EQ(sprites.size(), 6u);
    nes::DocState session;
    ASSERT_TRUE(nes::importNss(readText("far.nss"), session, error)) << error;
    ASSERT_EQ(session.sprites.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        const auto original = framePicture(sprites[k], 0);
        for (const nes::Sprite* read : {&sprites[3 + k], &session.sprites[k]}) {
            SCOPED_TRACE(read->name);
            const auto picture = framePicture(*read, 0);
            if (k < 2) {
                EXPECT_EQ(picture, original);
                continue;
            }
            for (const auto& px : picture) EXPECT_EQ(original.at(px.first), px.second);
            EXPECT_EQ(picture.size(), original.size() - 8 * 64);
        }
    }
}

// A 16 x 16 session saved as a project and opened again exports as 16 x 16, around its own grid
// point.
TEST_F(NexxtFiles, SessionSizeLivesThroughAProject) {
    NexxtSession n;
    n.resize(16, 16);
    for (size_t i = 0; i < n.names.size(); ++i) n.names[i] = (uint8_t)(i % 3);
    n.art(1, 1, 30);
    n.entry(0, 0, 100, 40, 1, 0);
    n.lines = "VarSpriteGridX=100\nVarSpriteGridY=40\n";
    const std::string text = n.text();
    writeBytes("small.nss", std::vector<unsigned char>(text.begin(), text.end()));
    ed->openPaths({path("small.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    answers.push_back({path("small.pxp")});
    ed->actionSaveAs(SaveProject);
    ASSERT_TRUE(exists("small.pxp"));
    ed->openPaths({path("small.pxp")});
    ASSERT_EQ(ed->doc.projectPath, path("small.pxp"));

    answers.push_back({path("back.nss")});
    ed->actionExportNss();
    const std::string back = readText("back.nss");
    EXPECT_TRUE(hasLine(back, "VarNameW=16"));
    EXPECT_TRUE(hasLine(back, "VarNameH=16"));
    EXPECT_TRUE(hasLine(back, "VarSpriteGridX=100"));
    EXPECT_TRUE(hasLine(back, "VarSpriteGridY=40"));
    EXPECT_EQ(block(back, "NameTable"), n.names);
    EXPECT_EQ(block(back, "MetaSprites"), n.meta);
}

// A name table larger than a map's 16 x 16 screens: the import says what it left out, and so does
// the export that writes the smaller table.
TEST_F(NexxtFiles, LargeMapSaysWhatWasLeftOut) {
    const std::string text = "NSTssTXT\n\nVarNameW=4096\nVarNameH=4096\nCHRMain=00\nNameTable=05[1000000]\n";
    writeBytes("big.nss", std::vector<unsigned char>(text.begin(), text.end()));
    ed->openPaths({path("big.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    EXPECT_EQ(ed->statusText, "Imported big.nss: 4 CHR banks, nametable 4096x4096 tiles (16x16 screens), of which the map "
                              "holds the top-left 512x480 (a map is at most 16x16 screens): 3584 columns and 3616 rows left "
                              "out, holding 16531456 tiles other than tile 0. Save it as a Pixaroon project to keep everything.");
    answers.push_back({path("out.nss")});
    ed->actionExportNss();
    const std::string ending = " The name table is 512x480 tiles; the session it came from had 4096x4096.";
    ASSERT_GE(ed->statusText.size(), ending.size());
    EXPECT_EQ(ed->statusText.substr(ed->statusText.size() - ending.size()), ending);
    const std::string out = readText("out.nss");
    EXPECT_TRUE(hasLine(out, "VarNameW=512"));
    EXPECT_EQ(block(out, "NameTable"), std::vector<uint8_t>(512 * 480, 5));
}

// A metasprite bank over a CHR smaller than the one its tiles were drawn with: the import says its
// pieces show blank tiles, and building the (blank) sprites writes nothing and says so.
TEST_F(NexxtFiles, MetaspriteBankOverASmallChr) {
    std::vector<unsigned char> chr(1024, 0);
    for (size_t i = 0; i < chr.size(); i += 16) chr[i] = 0x81;
    writeBytes("small.chr", chr);
    ed->openPaths({path("small.chr")});
    ASSERT_EQ(ed->doc.state.chr.banks, 1);
    std::vector<unsigned char> msb(nes::kMsbBytes, 0xFF);
    msb[0] = msb[1] = 64;
    for (int k = 0; k < 3; ++k) {
        unsigned char* e = &msb[2 + (size_t)k * 4];
        e[0] = 64, e[1] = (unsigned char)(k == 0 ? 0x10 : 0x80 + k), e[2] = 0, e[3] = (unsigned char)(64 + 8 * k);
    }
    writeBytes("hero.msb", msb);
    std::string error;
    ASSERT_TRUE(ed->importMsbFile(path("hero.msb"), error)) << error;
    ed->nexxtPoll(true);
    EXPECT_EQ(ed->statusText, "Imported 1 metasprites from hero.msb as sprites (tiles from bank 0, 8x8 mode). The sprite bank "
                              "is now 0. 2 of the 3 pieces show tiles that are blank in bank 0.");
    ed->actionBuildSpriteTiles(false);
    EXPECT_EQ(ed->statusText.compare(0, 23, "Wrote 1 sprite tile to "), 0) << ed->statusText;

    // Only blank pieces: no tiles to write.
    for (int k = 0; k < 3; ++k) msb[2 + (size_t)k * 4 + 1] = (unsigned char)(0x80 + k);
    writeBytes("blank.msb", msb);
    ed->doc.state.sprites.clear();
    ++ed->doc.revision;
    ASSERT_TRUE(ed->importMsbFile(path("blank.msb"), error)) << error;
    ed->nexxtPoll(true);
    EXPECT_EQ(ed->statusText, "Imported 1 metasprites from blank.msb as sprites (tiles from bank 0, 8x8 mode). 3 of the 3 "
                              "pieces show tiles that are blank in bank 0.");
    const size_t undo = ed->doc.undoStack.size();
    ed->actionBuildSpriteTiles(false);
    EXPECT_EQ(ed->statusText, "No sprite tiles to write: the sprites have no pixels.");
    EXPECT_EQ(ed->doc.undoStack.size(), undo);
}

}  // namespace
