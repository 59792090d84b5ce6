// NEXXT files in the editor: a dropped session replaces the document as one undo step with its
// notice, metasprite banks become sprites, and the two File menu exports write through the dialogs.
#include "nes/fileio.h"
#include "nes/nexxt.h"
#include "tests/app/shell_test_fixture.h"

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

TEST_F(NexxtFiles, MetaspriteBankExportAndImport) {
    addSprite();
    ed->actionExportMsb();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Metasprite Bank");
    EXPECT_FALSE(exists("sprites.msb"));  // cancelled

    answers.push_back({path("bank")});
    ed->actionExportMsb();
    ASSERT_TRUE(exists("bank.msb"));
    EXPECT_EQ(ed->statusText, "Exported 2 metasprites (one per frame) to bank.msb. Build tiles into CHR so the tiles match.");
    std::vector<unsigned char> bytes;
    ASSERT_TRUE(nes::readFile(path("bank.msb"), bytes));
    EXPECT_EQ(bytes.size(), nes::kMsbBytes);

    // Dropped twice: twice the sprites, named after the file, the last one current.
    const size_t undo = ed->doc.undoStack.size();
    ed->openPaths({path("bank.msb"), path("bank.msb")});
    EXPECT_FALSE(ed->errorPending) << ed->errorText;
    ASSERT_EQ(ed->doc.state.sprites.size(), 5u);
    EXPECT_EQ(ed->doc.state.sprites[1].name, "bank 0");
    EXPECT_EQ(ed->doc.state.sprites[4].name, "bank 1");
    EXPECT_EQ(ed->curSpriteIndex, 4);
    EXPECT_EQ(ed->doc.undoStack.size(), undo + 2);
    EXPECT_EQ(ed->statusText, "Imported 2 metasprites from bank.msb as sprites (tiles from bank 1, 8x8 mode).");

    writeBytes("short.msb", std::vector<unsigned char>(65537, 0));
    writeBytes("empty.msb", std::vector<unsigned char>(nes::kMsbBytes, 0xFF));
    answers.push_back({path("short.msb")});
    ed->actionImportMsb();
    EXPECT_EQ(asked.back().title, "Import Metasprite Bank");
    EXPECT_EQ(ed->errorText, "A NEXXT metasprite bank (.msb) is 65538 bytes.");
    std::string error;
    EXPECT_FALSE(ed->importMsbFile(path("empty.msb"), error));
    EXPECT_EQ(error, "The metasprite bank is empty.");
    EXPECT_EQ(ed->doc.state.sprites.size(), 5u);
}

TEST_F(NexxtFiles, SessionExportNamesTheBuildError) {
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
    answers.push_back({path("game2.nss")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText,
              "Exported game2.nss (without metasprites: " + buildError + "). Sprite palettes are in NEXXT's palette set B.");
    EXPECT_EQ(readText("game2.nss").find("MetaSprite0="), std::string::npos);
    ed->errorPending = false;
    ed->actionExportMsb();
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, buildError);

    // A session of NEXXT's own keeps its four palette sets, the sprites sharing the active one.
    const std::string nexxt = "NSTssTXT\n\nVarPalBank=2\nCHRMain=00\nPalette=0f01[3]0f[c]0f02[3]0f[c]0f03[3]0f[c]0f04[3]0f[c]\n";
    writeBytes("theirs.nss", std::vector<unsigned char>(nexxt.begin(), nexxt.end()));
    ed->openPaths({path("theirs.nss")});
    EXPECT_EQ(ed->doc.state.paletteSets.size(), 4u);
    answers.push_back({path("back.nss")});
    ed->actionExportNss();
    EXPECT_EQ(ed->statusText, "Exported back.nss. Sprite palettes are in NEXXT's palette set C.");
}

}  // namespace
