// The Text Font window's actions and the Tile Cleanup window's operations without a window: the
// font write with its conflict count and question, map edits as undo steps, and each clean-up as
// one undo step with its status line.
#include "tests/app/shell_test_fixture.h"

#include "nes/textfont.h"

namespace {

const char kDot[] = "\xC2\xB7";

// Tile n (full number) of a layer gets colour c at one pixel; the composite is rebuilt.
void dot(nes::DocState& s, int n, int pixel, uint8_t c, int layer = 0) {
    s.chr.layers[(size_t)layer].tiles[(size_t)n].pixels[pixel] = c;
    s.chr.recomposite(n);
}

struct FontTest : ShellTest {
    nes::DocState& st() { return ed->doc.state; }
    void SetUp() override {
        ShellTest::SetUp();
        ed->doc.editContext = "Edit";
    }
};

// ---------------------------------------------------------------------------------------------
// Font conflicts

TEST_F(FontTest, ConflictsCountArtOtherThanTheGlyphInEveryLayer) {
    nes::TextMap map;
    const std::vector<nes::FontTile> tiles = nes::builtinFontTiles(map, 1);
    ASSERT_EQ(tiles.size(), 69u);
    EXPECT_EQ(fontConflicts(st().chr, 0, tiles), 0) << "an empty bank";

    // 'A' (tile $41) already holds its glyph: no conflict.
    for (const nes::FontTile& t : tiles)
        if (t.tile == 0x41)
            for (int i = 0; i < 64; ++i) dot(st(), 0x41, i, t.pixels[(size_t)i]);
    EXPECT_EQ(fontConflicts(st().chr, 0, tiles), 0);
    // Other art on 'B', and art outside the font's tiles, which does not count.
    dot(st(), 0x42, 0, 2);
    dot(st(), 0x90, 0, 2);
    EXPECT_EQ(fontConflicts(st().chr, 0, tiles), 1);
    // Art on a hidden layer counts though the composite shows nothing there.
    st().chr.addLayer("Hidden");
    st().chr.layers[1].visible = false;
    dot(st(), 0x43, 5, 3, 1);
    ASSERT_TRUE(st().chr.composite[0x43].empty());
    EXPECT_EQ(fontConflicts(st().chr, 0, tiles), 2);
    EXPECT_EQ(fontConflicts(st().chr, 1, tiles), 0) << "bank 1 is empty";
    EXPECT_EQ(fontConflicts(st().chr, 7, tiles), 0) << "a bank outside the CHR";

    EXPECT_EQ(fontOverwriteQuestion(1, 0), "Writing the font replaces 1 tile in bank 0 that already have other art.");
    EXPECT_EQ(fontOverwriteQuestion(3, 2), "Writing the font replaces 3 tiles in bank 2 that already have other art.");
}

TEST_F(FontTest, WriteOverAnEmptyBankIsOneTilesStepThatMarksTheChr) {
    ed->primaryColor = 0;  // draws in colour 3
    const size_t steps = ed->doc.undoStack.size();
    ed->actionWriteBuiltinFont(false);
    EXPECT_FALSE(ed->textFontWin.fontOverwriteAsk);
    ASSERT_EQ(ed->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(ed->doc.undoLabels.back(), std::string("Edit ") + kDot + " Tiles");
    EXPECT_TRUE(ed->doc.chrDirty) << "the new tiles must be saved with the CHR";
    EXPECT_EQ(ed->statusText, "Wrote 69 font tiles into bank 0 (color 3).");
    // 'A': 0C 1E 33 ... bit 0 the leftmost column.
    EXPECT_EQ(st().chr.composite[0x41].pixels[2], 3);
    EXPECT_EQ(st().chr.composite[0x41].pixels[0], 0);
    // Writing again over the glyphs themselves asks nothing.
    ed->actionWriteBuiltinFont(false);
    EXPECT_FALSE(ed->textFontWin.fontOverwriteAsk);
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 2);
}

TEST_F(FontTest, HiddenLayerArtIsAskedForAndClearedOnlyWhenAgreed) {
    st().chr.addLayer("Hidden");
    st().chr.layers[1].visible = false;
    dot(st(), 0x43, 5, 3, 1);   // under 'C', on the hidden layer
    dot(st(), 0x90, 5, 3, 1);   // outside the font
    ed->primaryColor = 1;
    const size_t steps = ed->doc.undoStack.size();
    ed->actionWriteBuiltinFont(false);
    EXPECT_TRUE(ed->textFontWin.fontOverwriteAsk);
    EXPECT_EQ(ed->textFontWin.fontOverwriteCount, 1);
    EXPECT_EQ(ed->doc.undoStack.size(), steps) << "asking writes nothing";
    EXPECT_EQ(st().chr.layers[1].tiles[0x43].pixels[5], 3);
    EXPECT_TRUE(st().chr.layers[0].tiles[0x41].empty());

    // Replace: the font sits in the first layer only, the agreed tile is emptied above it.
    ed->actionWriteBuiltinFont(true);
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 1);
    EXPECT_TRUE(st().chr.layers[1].tiles[0x43].empty());
    EXPECT_FALSE(st().chr.layers[0].tiles[0x43].empty());
    EXPECT_EQ(st().chr.layers[1].tiles[0x90].pixels[5], 3) << "no font tile there";
}

TEST_F(FontTest, WriteIntoAMissingBankIsAnError) {
    st().textMap.bank = 5;
    const size_t steps = ed->doc.undoStack.size();
    ed->actionWriteBuiltinFont(true);
    EXPECT_EQ(ed->errorText, "Bank 5 doesn't exist yet.");
    EXPECT_TRUE(ed->errorPending);
    EXPECT_EQ(ed->doc.undoStack.size(), steps);
}

TEST_F(FontTest, MapEditsAreSpriteStepsOnlyWhenTheMapChanges) {
    const size_t steps = ed->doc.undoStack.size();
    const int revision = ed->doc.revision;
    EXPECT_FALSE(ed->setTextMap(st().textMap));
    nes::TextMap m = st().textMap;
    m.overrides['A' - 32] = 0x80;
    EXPECT_TRUE(ed->setTextMap(m));
    ASSERT_EQ(ed->doc.undoStack.size(), steps + 1);
    EXPECT_EQ(ed->doc.undoLabels.back(), std::string("Edit ") + kDot + " Sprite");
    EXPECT_EQ(ed->doc.revision, revision + 1);
    EXPECT_EQ(st().textMap.tileFor('a'), 0x80);
    EXPECT_FALSE(ed->setTextMap(m)) << "the same override again records nothing";
    EXPECT_EQ(ed->doc.undoStack.size(), steps + 1);
    ed->undo();
    EXPECT_EQ(st().textMap.tileFor('A'), 0x41);
}

// ---------------------------------------------------------------------------------------------
// Tile Cleanup

struct CleanupTest : FontTest {
    void SetUp() override {
        FontTest::SetUp();
        ed->cleanup.cleanupSources.textFont = false;  // the default map would name $20-$7E
        dot(st(), 0x80, 0, 1);
        dot(st(), 0x90, 0, 1);  // a duplicate of $80
        dot(st(), 0xA0, 3, 2);  // unused art
        dot(st(), 0xB0, 7, 3);  // used art
        st().nametable.tiles[0] = 0x90;
        st().nametable.tiles[1] = 0xB0;
        st().nametable.tiles[2] = 0xB0;
        ed->cleanupAnalyse();
    }
    void expectOneStep(size_t before, const std::string& status) {
        EXPECT_EQ(ed->doc.undoStack.size(), before + 1);
        EXPECT_EQ(ed->doc.undoLabels.back(), std::string("Edit ") + kDot + " Tiles");
        EXPECT_EQ(ed->statusText, status);
        EXPECT_TRUE(ed->doc.chrDirty);
        EXPECT_TRUE(ed->doc.namDirty);
    }
};

TEST_F(CleanupTest, TheBankStartsAsTheBackgroundBankAndStaysInTheChr) {
    EXPECT_EQ(ed->cleanup.cleanupBank, 0);
    EXPECT_EQ(ed->cleanup.cleanupUsage.unusedWithArt, 2) << "$80 (its duplicate is used) and $A0";
    EXPECT_EQ(ed->cleanup.cleanupUsage.duplicates, 1);
    ed->cleanup.cleanupBank = 9;
    ed->cleanupAnalyse();
    EXPECT_EQ(ed->cleanup.cleanupBank, 1);
    ed->cleanup.cleanupBank = -1;
    st().bgBank = 1;
    ed->cleanupAnalyse();
    EXPECT_EQ(ed->cleanup.cleanupBank, 1);
}

TEST_F(CleanupTest, EachCleanUpIsOneStepWithItsStatus) {
    size_t before = ed->doc.undoStack.size();
    ed->cleanupApply(CleanupMergeDuplicates, false);
    expectOneStep(before, "Merged duplicate tiles in bank 0. Undo with Ctrl+Z.");
    EXPECT_EQ(st().nametable.tiles[0], 0x80);
    EXPECT_TRUE(st().chr.composite[0x90].empty());

    before = ed->doc.undoStack.size();
    ed->cleanupApply(CleanupClearUnused, false);
    expectOneStep(before, "Cleared unused tiles in bank 0. Undo with Ctrl+Z.");
    EXPECT_TRUE(st().chr.composite[0xA0].empty());
    EXPECT_FALSE(st().chr.composite[0xB0].empty());

    before = ed->doc.undoStack.size();
    ed->cleanupApply(CleanupCompact, false);
    expectOneStep(before, "Compacted the tiles in bank 0. Undo with Ctrl+Z.");
    // Tile 0 kept (blank, used by the rest of the screen); then $80 and $B0 in their old order.
    EXPECT_EQ(st().nametable.tiles[0], 1);
    EXPECT_EQ(st().nametable.tiles[1], 2);
    EXPECT_EQ(st().nametable.tiles[5], 0);
    EXPECT_EQ(st().chr.composite[2].pixels[7], 3);
    ed->undo();
    EXPECT_EQ(st().nametable.tiles[1], 0xB0);
}

TEST_F(CleanupTest, ClearUnusedAsksBeforeCellsTurnIntoTileZero) {
    ed->cleanup.cleanupSources.nametables = false;  // $B0's two cells and $90's no longer count
    const size_t before = ed->doc.undoStack.size();
    ed->cleanupApply(CleanupClearUnused, false);
    EXPECT_TRUE(ed->cleanup.clearUnusedAsk);
    EXPECT_EQ(ed->cleanup.clearUnusedCells, 3);
    EXPECT_EQ(ed->cleanup.clearUnusedOthers, 0);
    EXPECT_EQ(ed->doc.undoStack.size(), before) << "nothing changes before the answer";
    EXPECT_EQ(st().nametable.tiles[1], 0xB0);
    EXPECT_EQ(clearUnusedQuestion(3, 0), "3 nametable cells use the tiles to clear: they turn into tile $00.");
    EXPECT_EQ(clearUnusedQuestion(1, 0), "1 nametable cell uses the tiles to clear: it turns into tile $00.");
    EXPECT_EQ(clearUnusedQuestion(0, 2),
              "0 nametable cells use the tiles to clear, and 2 other places: they turn into tile $00.");

    ed->cleanup.clearUnusedAsk = false;
    ed->cleanupApply(CleanupClearUnused, true);
    expectOneStep(before, "Cleared unused tiles in bank 0. Undo with Ctrl+Z.");
    EXPECT_EQ(st().nametable.tiles[1], 0);
    EXPECT_TRUE(st().chr.composite[0xB0].empty());
}

TEST_F(CleanupTest, MergingSimilarGroupsReportsTilesAndPlaces) {
    // $1A and $B0 differ in one pixel; $C0 is $1A mirrored left-right.
    dot(st(), 26, 7, 3);
    dot(st(), 26, 8, 1);
    dot(st(), 0xC0, 0, 3);
    dot(st(), 0xC0, 15, 1);
    ed->cleanup.similarFlips = true;
    ed->cleanup.similarMaxDiff = 1;
    ed->cleanupRefreshGroups();
    ASSERT_GE(ed->cleanup.similarGroups.size(), 1u);
    const nes::SimilarGroup& g = ed->cleanup.similarGroups[0];
    ASSERT_EQ(g.tiles, (std::vector<int>{26, 0xB0, 0xC0}));
    EXPECT_EQ(g.flips[2], 1);

    const size_t before = ed->doc.undoStack.size();
    ed->cleanupMergeGroup(0);
    EXPECT_EQ(ed->doc.undoStack.size(), before + 1);
    EXPECT_EQ(ed->doc.undoLabels.back(), std::string("Merge similar tiles ") + kDot + " Tiles");
    EXPECT_EQ(ed->statusText,
              "Merged 1 tiles into $1A (2 places updated). Flipped matches were left alone (background tiles can't "
              "flip).");
    EXPECT_EQ(st().nametable.tiles[1], 26);
    EXPECT_FALSE(st().chr.composite[0xC0].empty());

    // After the change the groups are made again; the rest merges in one step.
    ed->cleanup.similarFlips = false;
    ed->cleanup.similarMaxDiff = 16;
    ed->cleanupRefreshGroups();
    ASSERT_FALSE(ed->cleanup.similarGroups.empty());
    const size_t before2 = ed->doc.undoStack.size();
    ed->cleanupMergeAll();
    EXPECT_EQ(ed->doc.undoStack.size(), before2 + 1);
    EXPECT_EQ(ed->statusText.rfind("Merged ", 0), 0u);
    EXPECT_NE(ed->statusText.find(" similar tiles ("), std::string::npos);
}

}  // namespace
