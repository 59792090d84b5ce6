// NEXXT files in the editor: a dropped session replaces the document as one undo step with its
// notice, metasprite banks become sprites, and the two File menu exports write through the dialogs.
#include "nes/fileio.h"
#include "nes/nexxt.h"
#include "nes/palanim.h"
#include "nes/screens.h"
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
              "Exported full.nss. Sprite palettes are in NEXXT's palette set B. 2 metasprites were left empty: bank 1 "
              "has no room for their tiles beside the tiles the screens use.");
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

}  // namespace
