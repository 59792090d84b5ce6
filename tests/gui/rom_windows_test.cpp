// The ROM / Binary window and the Import Emulator Dump window in a real window: a ROM given on the
// command line, its navigation, offset field, scroll bar, page import, write-back and Save As; dump
// files added, previewed and imported. Keeps a picture of the ROM window for review.
#include <GL/gl.h>

#include "app/dialogs.h"
#include "gui_fixture.h"
#include "nes/dump.h"
#include "nes/fileio.h"

namespace {

class RomWindows : public GuiFixture {
protected:
    std::string romPath;
    void SetUp() override {
        GuiFixture::SetUp();
        if (HasFatalFailure()) return;
        // One PRG unit, two CHR units of diagonal stripes.
        std::vector<unsigned char> rom = {0x4E, 0x45, 0x53, 0x1A, 1, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        rom.resize(32784, 0);
        for (size_t i = 16400; i < rom.size(); ++i) rom[i] = (unsigned char)(0x81 << (i % 8) | (i / 16 % 7));
        romPath = (std::filesystem::path(dir) / "game.nes").string();
        writeBytes(romPath, rom);
        ASSERT_NO_FATAL_FAILURE(restart({romPath}));
        editor->tileWin.logItems = true;
        frames(6);
    }
    void TearDown() override {
        dialogs::setResponderForTests({});
        GuiFixture::TearDown();
    }
};

TEST_F(RomWindows, RomWindowFromTheCommandLine) {
    ASSERT_TRUE(shown("RomView"));
    EXPECT_EQ(editor->doc.state.chr.banks, 4);
    EXPECT_EQ(editor->rom.offset, 16400u);

    const ImVec2 plus = centre("RomView/+page");
    click(plus.x, plus.y);
    EXPECT_EQ(editor->rom.offset, 20496u);
    for (int i = 0; i < 3; ++i) click(plus.x, plus.y);
    EXPECT_EQ(editor->rom.offset, 32784u - 16);  // stops at the last whole tile
    const ImVec2 minus1 = centre("RomView/-1");
    click(minus1.x, minus1.y);
    EXPECT_EQ(editor->rom.offset, 32784u - 17);

    // The offset field takes hexadecimal and applies it with Enter.
    const ImVec2 field = centre("RomView/offset");
    click(field.x, field.y);
    chord(ImGuiMod_Ctrl | ImGuiKey_A);
    typeText("1003");
    key(ImGuiKey_Enter);
    EXPECT_EQ(editor->rom.offset, 0x1003u);

    // Dragging the scroll bar keeps the tile alignment.
    const ImVec4 bar = item("RomView/romscroll");
    drag(ImVec2((bar.x + bar.z) / 2, bar.y + 4), ImVec2((bar.x + bar.z) / 2, (bar.y + bar.w) / 2));
    EXPECT_NE(editor->rom.offset, 0x1003u);
    EXPECT_EQ(editor->rom.offset & 15, 3u);

    // A click on the page starts the page at that tile.
    const ImVec4 grid = item("RomView/romgrid");
    const size_t before = editor->rom.offset;
    const float cell = (grid.z - grid.x) / 16;
    click(grid.x + cell * 2.5f, grid.y + cell * 1.5f);
    EXPECT_EQ(editor->rom.offset, std::min<size_t>(before + (16 + 2) * 16, 32784 - 16));

    editor->rom.offset = 16400 + 4096;
    editor->rom.bank = 0;
    frames(2);
    const ImVec2 imp = centre("RomView/importPage");
    click(imp.x, imp.y);
    EXPECT_EQ(editor->statusText, "Imported 256 tiles from $005010 into bank 0.");
    const ImVec2 write = centre("RomView/writeBank");
    editor->rom.offset = 16;
    frames(1);
    click(write.x, write.y);
    EXPECT_EQ(editor->statusText, "Wrote 4096 bytes of CHR at $000010. Save ROM to write the file.");
    EXPECT_TRUE(editor->rom.unsaved);
    frames(2);
    EXPECT_TRUE(saveWindowShot("RomView", "rom_window.png"));

    const std::string copy = (std::filesystem::path(dir) / "copy").string();
    dialogs::setResponderForTests([copy](const dialogs::Request&) { return std::vector<std::string>{copy}; });
    const ImVec2 saveAs = centre("RomView/saveAs");
    click(saveAs.x, saveAs.y);
    frames(2);
    std::vector<unsigned char> saved;
    ASSERT_TRUE(nes::readFile(copy, saved));
    EXPECT_EQ(saved, editor->rom.bytes);
    EXPECT_FALSE(editor->rom.unsaved);
}

TEST_F(RomWindows, BookmarksAndTheNametableReader) {
    ASSERT_TRUE(shown("RomView"));
    const std::string marks = romPath + ".pxbm";
    const ImVec2 add = centre("RomView/bmadd");
    click(add.x, add.y);
    ASSERT_EQ(editor->rom.bookmarks.size(), 1u);
    EXPECT_EQ(editor->rom.bookmarks[0].name, "$004010");
    EXPECT_EQ(readText("game.nes.pxbm"), "4010\t$004010\n");
    frames(1);
    const ImVec2 remove = centre("RomView/bmremove0");
    click(remove.x, remove.y);
    EXPECT_TRUE(editor->rom.bookmarks.empty());
    EXPECT_FALSE(std::filesystem::exists(marks));

    editor->doc.state.nametable.soundIndex = 3;
    // The rows moved up when the bookmark went: let the layout settle and hover before clicking.
    frames(2);
    const ImVec2 read = centre("RomView/readNt");
    mouseTo(read.x, read.y);
    frames(2);
    click(read.x, read.y);
    frames(3);
    const ImVec2 replace = centre("Nametable at offset/ntReplace");
    click(replace.x, replace.y);
    frames(2);
    EXPECT_EQ(editor->statusText, "Nametable read from $004010 (Raw, 1024 bytes (tiles + attributes)).");
    EXPECT_EQ(editor->doc.state.nametable.tiles[0], editor->rom.bytes[16400]);
    EXPECT_EQ(editor->doc.state.nametable.soundIndex, -1);
    ASSERT_TRUE(editor->doc.undo());
    EXPECT_EQ(editor->doc.state.nametable.soundIndex, 3);
}

TEST_F(RomWindows, DumpWindowAddsPreviewsAndImports) {
    std::vector<unsigned char> ppu(16384, 0);
    for (int r = 0; r < 8; ++r) ppu[16 + r] = 0xFF;
    for (int i = 0; i < 960; ++i) ppu[0x2000 + (size_t)i] = 1;
    for (int i = 0; i < 32; ++i) ppu[0x3F00 + (size_t)i] = (unsigned char)(0x0F + i);
    const std::string ppuPath = (std::filesystem::path(dir) / "ppu.dmp").string();
    writeBytes(ppuPath, ppu);
    editor->openPaths({ppuPath});
    frames(4);
    ASSERT_TRUE(shown("EmuDump"));
    EXPECT_EQ(editor->dumpWin.emuDump.report.size(), 1u);
    EXPECT_NE(editor->dumpWin.dumpPreviewKey, -1);  // the preview was built
    EXPECT_NE(editor->dumpWin.dumpPreview.id, 0u);
    const ImVec2 imp = centre("EmuDump/import");
    click(imp.x, imp.y);
    frames(2);
    EXPECT_EQ(editor->statusText, "Imported from the emulator dump: 512 tiles into bank 0+, palette, nametable 0.");
    EXPECT_FALSE(shown("EmuDump"));
    EXPECT_EQ(editor->doc.state.nametable.tiles[0], 1);
}

// The preview is kept across edits it does not draw from and follows those it does (the
// tileset's tiles a dump without tiles draws its sprites with, the palettes a dump without
// palette RAM is shown in, the display mask every colour goes through): after each it is the picture
// built from scratch.
TEST_F(RomWindows, DumpPreviewFollowsWhatItDrawsFrom) {
    nes::EmuDump& d = editor->dumpWin.emuDump;
    d = nes::EmuDump();
    d.oam.assign(256, 0xFF);
    const uint8_t sprite[4] = {40, 1, 0, 60};  // Y, tile 1, palette 4, X
    std::copy(sprite, sprite + 4, d.oam.begin());
    d.report = {"oam.dmp: sprite memory"};
    editor->dumpWin.dumpUseTileset = true;
    editor->dumpWin.dumpFromBank = 0;
    editor->dumpWin.dumpSpriteTable = 0;
    editor->dumpWin.showDumpWindow = true;
    nes::DocState& s = editor->doc.state;
    const auto setPixel = [&](int tile, int px, uint8_t v) {
        s.chr.layers[(size_t)s.chr.activeLayer].tiles[(size_t)tile].pixels[px] = v;
        s.chr.recomposite(tile);
        ++editor->doc.revision;
    };
    for (int px = 0; px < 64; px += 3) setPixel(1, px, 1 + px % 3);
    frames(4);
    ASSERT_TRUE(shown("EmuDump"));
    const auto pixels = [&] { return texturePixels(editor->dumpWin.dumpPreview); };
    const auto expectFresh = [&](const char* after) {
        SCOPED_TRACE(after);
        const std::vector<uint32_t> kept = pixels();
        editor->dumpWin.dumpPreviewKey = -1;
        frames(1);
        EXPECT_EQ(kept, pixels());
        return kept;
    };
    const std::vector<uint32_t> start = expectFresh("start");
    ASSERT_FALSE(start.empty());
    s.nametable.tiles[5] ^= 0x11;  // not drawn from
    setPixel(200, 0, 3);
    frames(2);
    EXPECT_EQ(expectFresh("tiles it does not draw"), start);
    for (int px = 0; px < 64; ++px) setPixel(1, px, 3);
    frames(2);
    const std::vector<uint32_t> tiled = expectFresh("a pixel of the sprite's tile");
    EXPECT_NE(tiled, start);
    s.palettes.set(4, 3, (uint8_t)(s.palettes.get(4, 3) ^ 0x10));
    ++editor->doc.revision;
    frames(2);
    EXPECT_NE(expectFresh("a colour of its sub-palette"), tiled);
    // Every colour goes through the display mask: greyscale, red emphasis, and off again. The
    // Palettes window's buttons raise the revision, which the picture does not read. Colours, not
    // greys, so that greyscale changes them.
    const uint8_t colours[3] = {0x16, 0x2A, 0x12};
    for (int e = 1; e < 4; ++e) s.palettes.set(4, e, colours[e - 1]);
    ++editor->doc.revision;
    frames(2);
    std::vector<uint32_t> previous = expectFresh("colours, not greys");
    for (const int mask : {0x01, 0x20, 0x00}) {
        SCOPED_TRACE(mask);
        s.ppuMask = (uint8_t)mask;
        ++editor->doc.revision;
        frames(2);
        const std::vector<uint32_t> masked = expectFresh("the display mask");
        EXPECT_NE(masked, previous);
        previous = masked;
    }
    // Without sprites the picture draws no tile of the tileset: a tile's pixel keeps it.
    d.oam.clear();
    frames(2);
    const uint64_t stamp = editor->dumpWin.dumpPreviewDocStamp;
    setPixel(1, 5, 1);
    frames(2);
    EXPECT_EQ(editor->dumpWin.dumpPreviewDocStamp, stamp) << "a dump without sprites follows the tileset";
    expectFresh("a tile's pixel without sprites");
}

}  // namespace
