// The Tile Cleanup and Text Font windows in a real window: their buttons clicked with the mouse,
// the bank changed and the counts they report, the characters' tile pictures, and a picture of
// each kept for review.
#include "gui_fixture.h"
#include "nes/palette.h"

namespace {

class CleanupFontWindows : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        if (!startLogged(4)) return;
    }
    nes::DocState& st() { return editor->doc.state; }
    void dot(int n, int pixel, uint8_t c) {
        st().chr.layers[0].tiles[(size_t)n].pixels[pixel] = c;
        st().chr.recomposite(n);
    }
    void clickItem(const std::string& key) {
        const ImVec2 c = centre(key);
        click(c.x, c.y);
        frames(1);
    }
};

}  // namespace

TEST_F(CleanupFontWindows, TileCleanupClearAndCompactChangeTheBankAndReportTheirCounts) {
    // Used art at $80 and $B0 (one pixel apart from each other's picture: a similar pair), unused
    // art at $90 and $A0.
    dot(0x80, 0, 1);
    dot(0x80, 9, 2);
    dot(0xB0, 0, 1);
    dot(0x90, 27, 3);
    dot(0xA0, 36, 2);
    st().nametable.tiles[0] = 0x80;
    st().nametable.tiles[1] = 0xB0;
    ++editor->doc.revision;
    editor->curBank = 1;
    editor->showTileCleanup = true;
    frames(3);
    ASSERT_TRUE(shown("Cleanup"));
    EXPECT_EQ(editor->curBank, 0) << "the Tileset follows the window's bank";
    std::string text = drawnText("Cleanup");
    EXPECT_NE(text.find("2unused"), std::string::npos) << text;
    EXPECT_NE(text.find("0duplicates"), std::string::npos) << text;
    EXPECT_NE(text.find("1group"), std::string::npos) << text;
    EXPECT_TRUE(saveWindowShot("Cleanup", "tile_cleanup.png"));

    const size_t steps = editor->doc.undoStack.size();
    clickItem("Cleanup/clear");
    EXPECT_EQ(editor->statusText, "Cleared unused tiles in bank 0. Undo with Ctrl+Z.");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    EXPECT_TRUE(st().chr.composite[0x90].empty());
    EXPECT_TRUE(st().chr.composite[0xA0].empty());
    EXPECT_FALSE(st().chr.composite[0x80].empty());
    frames(1);
    text = drawnText("Cleanup");
    EXPECT_NE(text.find("0unused"), std::string::npos) << text;

    clickItem("Cleanup/compact");
    EXPECT_EQ(editor->statusText, "Compacted the tiles in bank 0. Undo with Ctrl+Z.");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    // Tile $00 stays (blank, shared by every used blank tile); the art packs behind it in order.
    EXPECT_EQ(st().nametable.tiles[0], 1);
    EXPECT_EQ(st().nametable.tiles[1], 2);
    EXPECT_EQ(st().chr.composite[1].pixels[9], 2);
    EXPECT_EQ(st().chr.composite[2].pixels[0], 1);
    EXPECT_TRUE(st().chr.composite[0x80].empty());
    EXPECT_TRUE(st().chr.composite[0xB0].empty());
    frames(1);
    text = drawnText("Cleanup");
    EXPECT_NE(text.find("0unused"), std::string::npos) << text;

    // With "Nametable / map" unticked, the screen's tiles count as unused: clearing asks first and
    // names the cells that would show tile $00.
    clickItem("Cleanup/src:nametables");
    EXPECT_FALSE(editor->cleanup.cleanupSources.nametables);
    const size_t asked = editor->doc.undoStack.size();
    clickItem("Cleanup/clear");
    frames(1);
    ASSERT_TRUE(shown("Clear unused tiles?##cleanup"));
    EXPECT_NE(drawnText("Clear unused tiles?##cleanup").find("2nametablecellsuse"), std::string::npos)
        << drawnText("Clear unused tiles?##cleanup");
    EXPECT_EQ(editor->doc.undoStack.size(), asked);
    key(ImGuiKey_Escape);
    frames(1);
    EXPECT_FALSE(shown("Clear unused tiles?##cleanup"));
    EXPECT_EQ(editor->doc.undoStack.size(), asked) << "Escape clears nothing";
    clickItem("Cleanup/src:nametables");

    // The similar pair, now tiles 1 and 2, drawn in the list from a picture of the group's tiles in
    // the list's colours.
    ASSERT_EQ(editor->cleanup.similarGroups.size(), 1u);
    {
        const TileStrip& strip = editor->cleanup.similarTiles;
        const std::vector<uint32_t> px = texturePixels(strip.texture);
        const std::vector<int>& tiles = editor->cleanup.similarGroups[0].tiles;
        ASSERT_EQ(px.size(), (size_t)8 * 8 * tiles.size());
        const int sub = editor->subPalette & 3, width = strip.texture.width;
        for (size_t k = 0; k < tiles.size(); ++k) {
            const nes::Tile& tile = st().chr.composite[(size_t)(st().bgBank * 256 + tiles[k])];
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(px[(size_t)(i / 8) * width + k * 8 + i % 8], nes::masterColorU32(st().palettes.get(sub, tile.pixels[i])))
                    << "tile " << k << " pixel " << i;
        }
    }
    // Keep the second and merge.
    clickItem("Cleanup/keep1");

    EXPECT_EQ(editor->cleanup.similarKeep[0], 1);
    clickItem("Cleanup/mergeGroup0");
    EXPECT_EQ(editor->statusText, "Merged 1 tiles into $02 (1 places updated).");
    EXPECT_EQ(st().nametable.tiles[0], 2);
}

TEST_F(CleanupFontWindows, TextFontSetsACharacterAndWritesTheFont) {
    editor->showTextFont = true;
    frames(2);
    // Tall enough to show every section without scrolling.
    ImGui::SetWindowPos("###TextFont", ImVec2(500, 10));
    ImGui::SetWindowSize("###TextFont", ImVec2(540, 930));
    frames(2);
    ASSERT_TRUE(shown("TextFont"));
    std::string text = drawnText("TextFont");
    EXPECT_NE(text.find(".byte$48,$45,$4C,$4C,$4F,$20,$57,$4F,$52,$4C,$44"), std::string::npos) << text;
    EXPECT_NE(text.find("XYZ[\\]^_Built-in"), std::string::npos) << "64 characters while case is folded";
    // Unfolded, the small letters and the codes up to '~' are listed too: one undo step.
    size_t steps = editor->doc.undoStack.size();
    clickItem("TextFont/fold");
    EXPECT_EQ(st().textMap.foldCase, 0);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    frames(1);
    text = drawnText("TextFont");
    EXPECT_NE(text.find("_`abc"), std::string::npos) << text;
    EXPECT_NE(text.find("xyz{|}~Built-in"), std::string::npos) << text;
    editor->undo();
    frames(1);

    // A click gives 'A' the Tileset's tile; one undo step.
    editor->curTile = 0x185;  // bank 1: the tile number within the bank is what counts
    steps = editor->doc.undoStack.size();
    clickItem("TextFont/char:A");
    EXPECT_EQ(st().textMap.overrides['A' - 32], 0x85);
    EXPECT_EQ(st().textMap.tileFor('a'), 0x85);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    clickItem("TextFont/char:A");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1) << "the same tile again records nothing";

    // Other art under 'B': the write asks, and Replace writes.
    dot(0x42, 0, 3);
    ++editor->doc.revision;
    clickItem("TextFont/write");
    frames(1);
    ASSERT_TRUE(shown("Overwrite tiles?##font"));
    EXPECT_NE(drawnText("Overwrite tiles?##font").find("replaces1tileinbank0"), std::string::npos);
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 1);
    clickItem("Overwrite tiles?##font/replace");
    EXPECT_EQ(editor->statusText, "Wrote 69 font tiles into bank 0 (color 1).");
    EXPECT_EQ(editor->doc.undoStack.size(), steps + 2);
    EXPECT_EQ(st().chr.composite[0x85].pixels[2], 1) << "'A' went to its tile";
    EXPECT_EQ(st().chr.composite[0x42].pixels[0], 1) << "'B' row 0 is 3F: the old art is gone";
    mouseTo(5, 950);  // no tooltip in the picture
    frames(1);
    EXPECT_TRUE(saveWindowShot("TextFont", "text_font.png"));
}

TEST_F(CleanupFontWindows, TextFontCellsShowTheirTilesAfterTileAndColourEdits) {
    editor->showTextFont = true;
    frames(2);
    ASSERT_TRUE(shown("TextFont"));
    dot(st().textMap.tileFor('A'), 0, 1);
    ++editor->doc.revision;
    // Slot c - 32 of the characters' picture is c's tile in palette 0.
    const auto expectCells = [&](const char* what) {
        const std::vector<uint32_t> px = texturePixels(editor->textFontWin.glyphs.texture);
        const int width = editor->textFontWin.glyphs.texture.width;
        ASSERT_EQ(px.size(), (size_t)width * 8) << what;
        for (int c : {'A', 'Z', '0'}) {
            const nes::Tile& tile = st().chr.composite[(size_t)(st().textMap.bank * 256 + st().textMap.tileFor(c))];
            for (int i = 0; i < 64; ++i)
                ASSERT_EQ(px[(size_t)(i / 8) * width + (c - 32) * 8 + i % 8],
                          nes::masterColorU32(st().palettes.get(0, tile.pixels[i] & 3)))
                    << what << ", '" << (char)c << "' pixel " << i;
        }
    };
    frames(1);
    expectCells("as made");
    dot(st().textMap.tileFor('A'), 9, 2);
    ++editor->doc.revision;
    frames(1);
    expectCells("a pixel of A's tile");
    st().palettes.set(0, 2, st().palettes.get(0, 2) ^ 0x10);
    ++editor->doc.revision;
    frames(1);
    expectCells("a colour of palette 0");
}

// The window keeps its analysis between frames without an edit; after an edit, a use source
// unticked or another bank, what it shows is the analysis made from scratch.
TEST_F(CleanupFontWindows, TileCleanupAnalysisFollowsEditsSourcesAndBank) {
    editor->showTileCleanup = true;
    frames(3);
    ASSERT_TRUE(shown("Cleanup"));
    CleanupState& c = editor->cleanup;
    const auto expectFresh = [&](const char* after) {
        SCOPED_TRACE(after);
        const nes::BankUsage fresh =
            nes::analyzeBank(st(), c.cleanupBank, c.cleanupSources, &editor->currentBuild());
        const nes::BankUsage& kept = c.cleanupUsage;
        EXPECT_EQ(kept.uses, fresh.uses);
        EXPECT_EQ(kept.dupOf, fresh.dupOf);
        EXPECT_EQ(kept.blank, fresh.blank);
        EXPECT_EQ(kept.hiddenArt, fresh.hiddenArt);
        EXPECT_EQ(kept.unusedWithArt, fresh.unusedWithArt);
        EXPECT_EQ(kept.duplicates, fresh.duplicates);
        EXPECT_EQ(kept.blanks, fresh.blanks);
    };
    dot(0xC0, 3, 1);
    dot(0xC1, 3, 1);
    ++editor->doc.revision;
    frames(1);
    expectFresh("two equal tiles");
    EXPECT_EQ(c.cleanupUsage.dupOf[0xC1], 0xC0);
    st().nametable.tiles[7] = 0xC0;
    ++editor->doc.revision;
    frames(1);
    expectFresh("a cell uses one");
    EXPECT_GT(c.cleanupUsage.uses[0xC0], 0);
    c.cleanupSources.nametables = false;
    frames(1);
    expectFresh("nametables unticked");
    EXPECT_EQ(c.cleanupUsage.uses[0xC0], 0);
    c.cleanupSources.nametables = true;
    dot(0xC1, 3, 0);
    ++editor->doc.revision;
    frames(1);
    expectFresh("tiles differ again");
    EXPECT_EQ(c.cleanupUsage.dupOf[0xC1], -1);
    if (st().chr.banks > 1) {
        c.cleanupBank = 1;
        frames(1);
        expectFresh("bank 1");
        EXPECT_EQ(c.cleanupUsage.uses[0xC0], 0);
    }
}
