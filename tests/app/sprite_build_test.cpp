// The editor's sprite build: the cached build and cut, writing sprite tiles into the CHR with
// its question, and the metasprite export through the save dialog.
#include "nes/sprite_export.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct SpriteBuildTest : ShellTest {
    // A sprite whose single frame is one 8x8 piece with a 4x4 block of colour 1.
    void addSprite(const std::string& name = "Hero") {
        nes::Sprite s = nes::Sprite::make(name, 8, 8);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) s.frames[0].pixels[0][(size_t)(y * 8 + x)] = 1;
        ed->doc.state.sprites.push_back(s);
        ed->curSpriteIndex = (int)ed->doc.state.sprites.size() - 1;
        ++ed->doc.revision;
    }
};

}  // namespace

TEST_F(SpriteBuildTest, BuildAndCutAreRebuiltExactlyWhenTheirKeysChange) {
    EXPECT_TRUE(ed->currentCut().pieces.empty());  // no sprite
    addSprite();
    EXPECT_EQ(ed->currentBuild().sprites.size(), 1u);
    EXPECT_EQ(ed->currentCut().pieces.size(), 1u);
    // A change that does not raise the revision is not seen; raising it rebuilds both.
    ed->doc.state.sprites[0].name = "Other";
    EXPECT_EQ(ed->currentBuild().sprites[0].id, "hero");
    ++ed->doc.revision;
    EXPECT_EQ(ed->currentBuild().sprites[0].id, "other");
    // The cut follows the 8x16 setting and a frame past the last cuts the last.
    ed->curFrame = 7;
    EXPECT_EQ(ed->currentCut().pieces.size(), 1u);
    ed->doc.state.sprites[0].frames[0].pixels[0][63] = 3;
    EXPECT_EQ(ed->currentCut().pieces.size(), 1u);  // same key: the cached cut
    ed->doc.state.spriteHw.tall = 1;
    EXPECT_EQ(ed->currentCut().pieces[0].pixels[7][7], 3);  // key changed: recut
}

// The build is kept across edits that leave the sprites alone and made again after any that
// touch them, written through a frame shared with an undo snapshot or brought back by undo; at
// every step it is the build made from scratch.
TEST_F(SpriteBuildTest, BuildFollowsTheSpritesNotTheRevision) {
    addSprite();
    addSprite("Second");
    nes::DocState& s = ed->doc.state;
    const auto sameAsFresh = [&](const char* step) {
        const nes::MetaBuild fresh = nes::buildMetasprites(s.sprites, s.spriteHw);
        const nes::MetaBuild& kept = ed->currentBuild();
        EXPECT_EQ(kept.tiles, fresh.tiles) << step;
        ASSERT_EQ(kept.sprites.size(), fresh.sprites.size()) << step;
        for (size_t i = 0; i < fresh.sprites.size(); ++i) {
            EXPECT_EQ(kept.sprites[i].id, fresh.sprites[i].id) << step;
            ASSERT_EQ(kept.sprites[i].frames.size(), fresh.sprites[i].frames.size()) << step;
            for (size_t f = 0; f < fresh.sprites[i].frames.size(); ++f) {
                const auto& a = kept.sprites[i].frames[f];
                const auto& b = fresh.sprites[i].frames[f];
                ASSERT_EQ(a.size(), b.size()) << step;
                for (size_t k = 0; k < a.size(); ++k)
                    EXPECT_TRUE(a[k].x == b[k].x && a[k].y == b[k].y && a[k].tile == b[k].tile && a[k].attr == b[k].attr)
                        << step;
            }
        }
    };
    sameAsFresh("start");
    // An edit of the CHR raises the revision but leaves the sprites: the build is not made again,
    // so a mark left in it survives.
    ed->spriteBuild.metaBuild.warnings.push_back("kept");
    ed->doc.beginEdit(nes::EditTiles);
    s.chr.layers[0].tiles[0].pixels[0] ^= 1;
    s.chr.recomposite(0);
    ++ed->doc.revision;
    ASSERT_EQ(ed->currentBuild().warnings.size(), 1u);
    EXPECT_EQ(ed->currentBuild().warnings.back(), "kept");
    // A pixel of a frame the undo snapshot shares, the origin, the 8x16 setting, then undo.
    ed->doc.beginEdit(nes::EditSprite);
    s.sprites[1].frames[0].pixels[0][7 * 8 + 7] = 2;
    ++ed->doc.revision;
    sameAsFresh("pixel");
    EXPECT_TRUE(ed->currentBuild().warnings.empty() || ed->currentBuild().warnings.back() != "kept");
    s.sprites[0].originX = 3;
    ++ed->doc.revision;
    sameAsFresh("origin");
    s.spriteHw.tall = 1;
    ++ed->doc.revision;
    sameAsFresh("8x16");
    ASSERT_TRUE(ed->doc.undo());
    ++ed->doc.revision;
    sameAsFresh("undo");
}

TEST_F(SpriteBuildTest, TilesIntoTheChrAskFirstAndUndoWhole) {
    addSprite();
    ed->doc.state.spriteHw.firstTile = 0x10;
    ++ed->doc.revision;
    const nes::Chr before = ed->doc.state.chr;

    ed->actionBuildSpriteTiles(false);
    EXPECT_EQ(ed->statusText, "Wrote 1 sprite tile to bank 1 ($10-$10). Save the CHR to keep them.");
    EXPECT_FALSE(ed->spriteBuild.overwritePrompt);
    EXPECT_TRUE(ed->doc.chrDirty);
    ASSERT_TRUE(ed->doc.undo());
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles, before.layers[0].tiles);
    EXPECT_EQ(ed->doc.state.chr.composite, before.composite);
    ASSERT_TRUE(ed->doc.redo());
    ++ed->doc.revision;

    // Twice in a row: nothing to ask.
    const size_t steps = ed->doc.undoStack.size();
    ed->actionBuildSpriteTiles(false);
    EXPECT_FALSE(ed->spriteBuild.overwritePrompt);
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 1);

    // Other art at the place: the question first, the write only when forced.
    ed->doc.state.chr.layers[0].tiles[256 + 0x10].pixels[63] = 2;
    ed->doc.state.chr.recomposite(256 + 0x10);
    ed->actionBuildSpriteTiles(false);
    EXPECT_TRUE(ed->spriteBuild.overwritePrompt);
    EXPECT_EQ(ed->spriteBuild.pendingOverwrites, 1);
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles[256 + 0x10].pixels[63], 2);
    ed->actionBuildSpriteTiles(true);
    EXPECT_EQ(ed->doc.state.chr.layers[0].tiles[256 + 0x10].pixels[63], 0);

    ed->doc.state.spriteHw.bank = 2;
    ++ed->doc.revision;
    ed->actionBuildSpriteTiles(true);
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->errorText, "Bank 2 doesn't exist yet. Add banks in the Tileset panel.");
}

TEST_F(SpriteBuildTest, ExportWritesSourceAndHeaderBesideIt) {
    ed->actionExportSprites();
    EXPECT_TRUE(asked.empty());  // no sprites: no dialog
    addSprite("Enemy");
    answers.push_back({path("enemies")});
    ed->actionExportSprites();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Metasprites");
    EXPECT_EQ(asked[0].defaultName, "sprites.s");
    EXPECT_EQ(ed->statusText, "Exported enemies.s and enemies.h The CHR doesn't match yet: use Build tiles into CHR.");
    EXPECT_NE(readText("enemies.s").find("_enemy_0:"), std::string::npos);
    EXPECT_NE(readText("enemies.h").find("#ifndef ENEMIES_H"), std::string::npos);

    ed->actionBuildSpriteTiles(false);
    answers.push_back({path("data.asm")});
    ed->actionExportSprites();
    EXPECT_EQ(ed->statusText, "Exported data.asm and data.h");
    EXPECT_TRUE(exists("data.asm"));
    EXPECT_TRUE(exists("data.h"));

    // A name ending in .h is the header's; the source goes beside it instead of under it.
    answers.push_back({path("hero.h")});
    ed->actionExportSprites();
    EXPECT_EQ(ed->statusText, "Exported hero.s and hero.h");
    EXPECT_NE(readText("hero.s").find("_enemy_0:"), std::string::npos);
    EXPECT_NE(readText("hero.h").find("#ifndef HERO_H"), std::string::npos);

    // The header cannot be written (a folder stands in its place): the popup names the header and
    // the source stays.
    std::filesystem::create_directory(dir / "both.h");
    answers.push_back({path("both.s")});
    ed->actionExportSprites();
    EXPECT_TRUE(ed->errorPending);
    EXPECT_NE(ed->errorText.find("both.h"), std::string::npos) << ed->errorText;
    EXPECT_TRUE(exists("both.s"));
}

TEST_F(SpriteBuildTest, SpriteTilesInTheBackgroundBankAreNotFreeForThePlanner) {
    addSprite();
    ed->doc.state.spriteHw.bank = ed->doc.state.bgBank;
    ed->doc.state.spriteHw.firstTile = 5;
    ++ed->doc.revision;
    EXPECT_EQ(ed->bankUsage(ed->doc.state.bgBank).uses[5], 1);
    EXPECT_FALSE(ed->bankUsage(ed->doc.state.bgBank).freeSlot(5));
    EXPECT_TRUE(ed->bankUsage(ed->doc.state.bgBank).freeSlot(6));
}
