// The emulator dump import: files gathered into the pending dump, the slot choice kept valid, and
// Import writing tiles, palette, screen and sprites as one undo step with its summary.
#include "nes/dump.h"
#include "tests/app/shell_test_fixture.h"

namespace {

struct DumpWindow : ShellTest {
    // PPU memory whose pattern tables hold tile 1 solid in both tables, a nametable 0 of tile 1
    // and a palette; sprite memory with two touching sprites and one far away.
    void writeDumps() {
        std::vector<unsigned char> ppu(16384, 0);
        for (int t = 0; t < 2; ++t)
            for (int r = 0; r < 8; ++r) ppu[(size_t)t * 4096 + 16 + r] = 0xFF;
        for (int i = 0; i < 960; ++i) ppu[0x2000 + (size_t)i] = 1;
        for (int i = 0; i < 32; ++i) ppu[0x3F00 + (size_t)i] = (unsigned char)(0x10 + i % 16);
        writeBytes("ppu.dmp", ppu);
        std::vector<unsigned char> oam(256, 0xFF);
        const unsigned char entries[3][4] = {{10, 1, 0, 20}, {10, 1, 1, 28}, {100, 1, 0, 200}};
        for (int i = 0; i < 3; ++i) std::copy(entries[i], entries[i] + 4, oam.begin() + i * 4);
        writeBytes("sprites.oam", oam);
    }
};

TEST_F(DumpWindow, ImportsEverythingAsOneStep) {
    writeDumps();
    ed->addDumpFiles({path("ppu.dmp"), "", path("sprites.oam"), path("gone.bin")});
    const nes::EmuDump& d = ed->dumpWin.emuDump;
    EXPECT_TRUE(ed->dumpWin.showDumpWindow);
    ASSERT_EQ(d.report.size(), 3u);
    EXPECT_EQ(d.report[0], "ppu.dmp: PPU memory: pattern tables, 4 nametables, palette");
    EXPECT_EQ(d.report[1], "sprites.oam: OAM (sprites)");
    EXPECT_EQ(d.report[2], "gone.bin: could not be read");

    const size_t undo = ed->doc.undoStack.size();
    const size_t sprites = ed->doc.state.sprites.size();
    ed->applyDump();
    EXPECT_EQ(ed->statusText, "Imported from the emulator dump: 512 tiles into bank 0+, palette, nametable 0, 2 sprites.");
    EXPECT_EQ(ed->doc.undoStack.size(), undo + 1);
    EXPECT_EQ(ed->doc.state.bgBank, 0);
    EXPECT_EQ(ed->doc.state.nametable.tiles[0], 1);
    EXPECT_EQ(ed->doc.state.palettes.get(0, 1), 0x11);
    EXPECT_EQ(ed->doc.state.chr.composite[1].pixels[0], 1);
    ASSERT_EQ(ed->doc.state.sprites.size(), sprites + 2);
    EXPECT_EQ(ed->doc.state.sprites[sprites].name, "Dump sprite 1");
    EXPECT_EQ(ed->doc.state.sprites[sprites].width, 16);
    EXPECT_EQ(ed->curSpriteIndex, (int)sprites);
    EXPECT_FALSE(ed->dumpWin.emuDump.empty());  // kept for another import
    ASSERT_TRUE(ed->doc.undo());
    EXPECT_EQ(ed->doc.state.sprites.size(), sprites);
    EXPECT_EQ(ed->doc.state.nametable.tiles[0], 0);
}

TEST_F(DumpWindow, TilesGrowTheChrToSixtyFourBanksAtMost) {
    writeBytes("big.chr", std::vector<unsigned char>(16384, 0xFF));
    ed->addDumpFiles({path("big.chr")});
    ed->dumpWin.dumpIntoBank = 62;
    ed->applyDump();
    EXPECT_EQ(ed->doc.state.chr.banks, 64);
    EXPECT_EQ(ed->statusText, "Imported from the emulator dump: 512 tiles into bank 62+.");
    EXPECT_EQ(ed->doc.state.bgBank, 62);
    EXPECT_EQ(ed->doc.state.chr.composite[63 * 256 + 255].pixels[0], 3);
}

TEST_F(DumpWindow, EverythingOffImportsNothingAsAStep) {
    writeDumps();
    ed->addDumpFiles({path("ppu.dmp"), path("sprites.oam")});
    DumpWindowState& w = ed->dumpWin;
    w.dumpImportTiles = w.dumpImportPalette = w.dumpReplaceScreen = w.dumpMakeSprites = false;
    const size_t undo = ed->doc.undoStack.size();
    ed->applyDump();
    EXPECT_EQ(ed->statusText, "Imported from the emulator dump: nothing.");
    EXPECT_EQ(ed->doc.undoStack.size(), undo + 1);
}

TEST_F(DumpWindow, SlotChoiceAndTilesetSprites) {
    DumpWindowState& w = ed->dumpWin;
    w.dumpSlot = 3;
    writeBytes("ram.nam", std::vector<unsigned char>(2048, 0));
    ed->addDumpFiles({path("ram.nam")});
    EXPECT_EQ(w.dumpSlot, 0);
    ed->addDumpFiles({});  // a cancelled dialog still shows the window
    EXPECT_TRUE(w.showDumpWindow);
    EXPECT_EQ(w.dumpPreviewKey, -1);

    // OAM only: bank 1 of a 2-bank tileset stands for $0000 and $1000 is blank, so the default
    // sprite table makes transparent sprites, still made.
    w.emuDump = nes::EmuDump();
    std::vector<unsigned char> oam(256, 0xFF);
    oam[0] = 10, oam[1] = 0, oam[2] = 0, oam[3] = 10;
    writeBytes("s.oam", oam);
    ed->addDumpFiles({path("s.oam")});
    ed->doc.state.chr.layers[0].tiles[256].pixels[0] = 2;
    ed->doc.state.chr.recomposite(256);
    w.dumpFromBank = 1;
    const nes::EmuDump c = ed->dumpForSprites();
    ASSERT_EQ(c.chr.size(), 8192u);
    EXPECT_EQ(c.chr[8], 0x80);  // tile 256's first row, plane 1
    for (size_t i = 4096; i < 8192; ++i) ASSERT_EQ(c.chr[i], 0);
    std::vector<nes::Sprite> s = nes::dumpSprites(c, 1, false, 2);
    ASSERT_EQ(s.size(), 1u);
    for (uint8_t v : s[0].frames[0].pixels[0]) EXPECT_EQ(v, 0);
    EXPECT_EQ(nes::dumpSprites(c, 0, false, 2)[0].frames[0].pixels[0][0], 2);
    w.dumpUseTileset = false;
    const size_t before = ed->doc.state.sprites.size();
    ed->applyDump();
    EXPECT_EQ(ed->doc.state.sprites.size(), before);
    EXPECT_EQ(ed->statusText, "Imported from the emulator dump: nothing.");
}

}  // namespace
