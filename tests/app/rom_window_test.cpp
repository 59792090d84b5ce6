// The ROM / Binary window's logic: opening ROMs and binaries, navigation, pages into the CHR, CHR
// back into the image and saving; a program built by cc65 for the NES is the real ROM.
#include <sys/stat.h>

#include <cstdlib>

#include "nes/fileio.h"
#include "nes/names.h"
#include "tests/app/shell_test_fixture.h"
#include "tests/cc65_tools.h"

namespace {

std::vector<unsigned char> rom(int prg, int chr, size_t size) {
    std::vector<unsigned char> b = {0x4E, 0x45, 0x53, 0x1A, (unsigned char)prg, (unsigned char)chr, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    b.resize(size, 0);
    for (size_t i = 16; i < size; ++i) b[i] = (unsigned char)(i * 13 / 7);
    return b;
}

using RomWindow = ShellTest;

// Opens a file into the ROM window. A ROM's CHR replaces the tiles an earlier ROM loaded, which are
// in no CHR file: the unsaved-changes question comes first, answered "Discard".
void openDiscarding(Editor& ed, const std::string& path) {
    ed.openRom(path);
    if (ed.unsavedPending) ed.answerUnsaved(1);
}

TEST_F(RomWindow, OpensCases) {
    writeBytes("game.nes", rom(1, 2, 32784));
    ed->doc.state.chr.tileProps[1] = 5;
    ed->openPaths({path("game.nes")});
    EXPECT_FALSE(ed->errorPending) << ed->errorText;
    EXPECT_TRUE(ed->showRomView);
    EXPECT_EQ(ed->doc.state.chr.banks, 4);
    EXPECT_EQ(ed->rom.offset, 16400u);
    EXPECT_EQ(ed->doc.state.chr.tileProps.size(), 1024u);
    EXPECT_EQ(ed->doc.state.chr.tileProps[1], 5);
    EXPECT_EQ(ed->statusText,
              "Opened game.nes: mapper 0, 16 KB CHR ROM loaded (4 banks). File > Save CHR into ROM writes it back.");
    EXPECT_TRUE(ed->romHasChrArea());
    EXPECT_EQ(ed->doc.undoStack.size(), 1u);

    writeBytes("ram.nes", rom(1, 0, 16400));
    openDiscarding(*ed, path("ram.nes"));
    EXPECT_EQ(ed->rom.offset, 16u);
    EXPECT_EQ(ed->statusText, "Opened ram.nes: mapper 0, CHR RAM (the tiles live in the PRG data). Browse the ROM view to find "
                              "them and import a page.");
    EXPECT_FALSE(ed->romHasChrArea());

    writeBytes("short.nes", rom(1, 1, 20007));
    openDiscarding(*ed, path("short.nes"));
    EXPECT_EQ(ed->doc.state.chr.banks, 1);  // 3600 bytes of CHR: one bank's worth
    EXPECT_EQ(ed->rom.offset, 16400u);

    writeBytes("tiny.bin", {1, 2, 3});
    openDiscarding(*ed, path("tiny.bin"));
    EXPECT_EQ(ed->statusText, "Opened tiny.bin as a raw binary (3 bytes). Browse it as tiles in the ROM view.");
    EXPECT_EQ(ed->rom.maxOffset(), 0u);
    ed->rom.move(-1);
    ed->rom.move(4096);
    EXPECT_EQ(ed->rom.offset, 0u);

    // What cannot be opened says why, as every other open does, and the open ROM stays.
    writeBytes("empty.nes", {});
    std::filesystem::create_directory(dir / "folder.nes");
    ASSERT_EQ(mkfifo(path("pipe.nes").c_str(), 0600), 0);
    const std::pair<const char*, const char*> refused[] = {
        {"empty.nes", "the file is empty"},
        {"folder.nes", "it is a folder, not a regular file"},
        {"pipe.nes", "it is a named pipe, not a regular file"},
        {"missing.nes", "No such file or directory"},
    };
    for (const auto& [name, why] : refused) {
        ed->errorPending = false;
        openDiscarding(*ed, path(name));
        EXPECT_TRUE(ed->errorPending) << name;
        EXPECT_EQ(ed->errorText, "Could not read " + path(name) + ": " + why);
        EXPECT_EQ(ed->rom.path, path("tiny.bin"));
    }
}

TEST_F(RomWindow, NavigationAndScrollKeepTheTileAlignment) {
    RomState r;
    r.bytes.assign(100000, 0);
    r.move(4096 * 100);
    EXPECT_EQ(r.offset, 100000u - 16);
    r.offset = 0x1003;
    for (double t : {0.0, 0.25, 0.5, 0.77}) EXPECT_EQ(r.scrollOffset(t) & 15, 3u) << t;
    EXPECT_EQ(r.scrollOffset(0), 3u);
    EXPECT_LE(r.scrollOffset(1), r.maxOffset());
}

TEST_F(RomWindow, WritesChrCutAtTheEnd) {
    writeBytes("big.bin", std::vector<unsigned char>(40000, 0x55));
    openDiscarding(*ed, path("big.bin"));
    ed->doc.state.chr.setBanks(8);
    ed->writeChrIntoRom(7, 0, 4);
    EXPECT_EQ(ed->statusText, "Wrote 4096 bytes of CHR at $000000. Save ROM to write the file.");
    EXPECT_TRUE(ed->rom.unsaved);
    ed->writeChrIntoRom(0, 40000 - 1000, 1);
    EXPECT_EQ(ed->statusText, "Wrote 1000 bytes of CHR at $009858. Save ROM to write the file.");
    EXPECT_EQ(ed->rom.bytes.size(), 40000u);
    ed->writeChrIntoRom(0, 40000, 1);
    EXPECT_EQ(ed->errorText, "Nothing to write at that offset.");

    // Save As to a name without an extension writes exactly that path.
    ed->saveRom(path("copy"));
    EXPECT_TRUE(exists("copy"));
    EXPECT_FALSE(ed->rom.unsaved);
    EXPECT_EQ(ed->statusText, "Saved copy.");
}

// Save ROM over the file the window read never writes over a change another program made since
// (the user's own build writing the ROM again): it refuses, saying so, and the file keeps the
// change. Once the ROM is opened again, or was last written by this window, Save ROM writes.
TEST_F(RomWindow, SaveRomKeepsAChangeMadeOutside) {
    writeBytes("game.nes", rom(1, 1, 16 + 16384 + 8192));
    ed->openPaths({path("game.nes")});
    ASSERT_FALSE(ed->errorPending) << ed->errorText;
    ed->saveChrIntoRom();
    std::vector<unsigned char> rebuilt = rom(1, 1, 16 + 16384 + 8192);
    rebuilt[100] ^= 0xFF;
    writeBytes("game.nes", rebuilt);
    ed->saveRom(ed->rom.path);
    EXPECT_EQ(readText("game.nes"), std::string(rebuilt.begin(), rebuilt.end()));
    EXPECT_EQ(ed->errorText,
              "game.nes was changed outside Pixaroon since the ROM window read it, so it was not saved: that change is "
              "kept. Open it again to take the change, or Save As to write this copy elsewhere.");
    ed->errorPending = false;
    openDiscarding(*ed, path("game.nes"));
    ed->rom.bytes[200] ^= 0xFF;
    ed->saveRom(ed->rom.path);
    ed->rom.bytes[300] ^= 0xFF;
    ed->saveRom(ed->rom.path);
    EXPECT_EQ(readText("game.nes"), std::string(ed->rom.bytes.begin(), ed->rom.bytes.end()));
    EXPECT_EQ(ed->statusText, "Saved game.nes.");

    // Another program's write at each moment of the save, after the window's look: kept, and said.
    for (const nes::WriteStep moment : {nes::WriteStep::Starting, nes::WriteStep::BeforeRename}) {
        SCOPED_TRACE(int(moment));
        ed->errorPending = false;
        ed->rom.bytes[400] ^= 0xFF;
        std::vector<unsigned char> theirs = ed->rom.onFile;
        theirs[500] ^= 0xFF;
        nes::setWriteHookForTests([&](nes::WriteStep at, const std::string& p) {
            if (at == moment && p == path("game.nes")) writeBytes("game.nes", theirs);
        });
        ed->saveRom(ed->rom.path);
        nes::setWriteHookForTests(nullptr);
        EXPECT_EQ(readText("game.nes"), std::string(theirs.begin(), theirs.end()));
        EXPECT_TRUE(ed->errorPending);
        EXPECT_NE(ed->errorText.find("was changed outside Pixaroon since the ROM window read it"), std::string::npos)
            << ed->errorText;
        openDiscarding(*ed, path("game.nes"));
    }
}

// Save ROM follows the document's rule for links: a link put at game.nes since the window read it,
// leading to a file not there, is asked about, naming where it leads, and nothing is made until the
// user says so; then later saves follow it while it leads there. A ROM read through a link is saved
// through it with no question.
TEST_F(RomWindow, SaveRomAsksAboutALinkAsTheDocumentsFilesDo) {
    namespace fs = std::filesystem;
    const std::vector<unsigned char> image = rom(1, 1, 16 + 16384 + 8192);
    writeBytes("game.nes", image);
    fs::create_directories(dir / "elsewhere");
    ed->openPaths({path("game.nes")});
    ASSERT_FALSE(ed->errorPending) << ed->errorText;
    ed->rom.bytes[200] ^= 0xFF;
    fs::remove(dir / "game.nes");
    fs::create_symlink(dir / "elsewhere/new.nes", dir / "game.nes");
    for (const int answer : {2, 0}) {
        SCOPED_TRACE(answer);
        ed->saveRom(ed->rom.path);
        ASSERT_TRUE(ed->rom.saveAsk.has_value()) << ed->statusText;
        EXPECT_EQ(ed->rom.saveAsk->question, "game.nes is now a link to " + path("elsewhere/new.nes") +
                                                 ", which is not there; it was no link when it was last opened or saved "
                                                 "here. Saving now would make that file.");
        EXPECT_FALSE(exists("elsewhere/new.nes"));
        ed->answerRomSave(answer);
        EXPECT_EQ(exists("elsewhere/new.nes"), answer == 0);
    }
    EXPECT_EQ(readText("elsewhere/new.nes"), std::string(ed->rom.bytes.begin(), ed->rom.bytes.end()));
    EXPECT_EQ(ed->statusText, "Saved game.nes.");
    ed->rom.bytes[300] ^= 0xFF;
    ed->saveRom(ed->rom.path);
    EXPECT_FALSE(ed->rom.saveAsk.has_value());
    EXPECT_EQ(readText("elsewhere/new.nes"), std::string(ed->rom.bytes.begin(), ed->rom.bytes.end()));

    // Read through the link, and the link pointed elsewhere since: asked; a cancel says why.
    openDiscarding(*ed, path("game.nes"));
    ed->rom.bytes[400] ^= 0xFF;
    ed->saveRom(ed->rom.path);
    EXPECT_FALSE(ed->rom.saveAsk.has_value());
    EXPECT_EQ(readText("elsewhere/new.nes"), std::string(ed->rom.bytes.begin(), ed->rom.bytes.end()));
    writeBytes("elsewhere/other.nes", image);
    fs::remove(dir / "game.nes");
    fs::create_symlink(dir / "elsewhere/other.nes", dir / "game.nes");
    ed->rom.bytes[500] ^= 0xFF;
    ed->saveRom(ed->rom.path);
    ASSERT_TRUE(ed->rom.saveAsk.has_value());
    EXPECT_NE(ed->rom.saveAsk->question.find("it led to " + path("elsewhere/new.nes")), std::string::npos)
        << ed->rom.saveAsk->question;
    ed->answerRomSave(2);
    EXPECT_EQ(readText("elsewhere/other.nes"), std::string(image.begin(), image.end()));
    EXPECT_EQ(ed->statusText, "game.nes not saved: it is now a link to " + nes::shortText(path("elsewhere/other.nes"), 160) + ".");
}

// A ROM with another name (a hard link) it had when read is asked about as the document's files
// are: written into both names, or made a file of its own, as the user says.
TEST_F(RomWindow, SaveRomAsksAboutAFileWithOtherNames) {
    namespace fs = std::filesystem;
    const std::vector<unsigned char> image = rom(1, 1, 16 + 16384 + 8192);
    for (const int answer : {0, 3}) {
        SCOPED_TRACE(answer);
        fs::remove(dir / "game.nes");
        fs::remove(dir / "copy.nes");
        writeBytes("game.nes", image);
        fs::create_hard_link(dir / "game.nes", dir / "copy.nes");
        openDiscarding(*ed, path("game.nes"));
        ed->rom.bytes[200] ^= 0xFF;
        ed->saveRom(ed->rom.path);
        ASSERT_TRUE(ed->rom.saveAsk.has_value());
        EXPECT_EQ(ed->rom.saveAsk->question.rfind("game.nes shares its data with another name (a hard link): " +
                                                      nes::shortText(path("copy.nes")) + ".",
                                                  0),
                  0u)
            << ed->rom.saveAsk->question;
        EXPECT_TRUE(ed->rom.saveAsk->canWrite);
        ed->answerRomSave(answer);
        const std::string saved(ed->rom.bytes.begin(), ed->rom.bytes.end());
        EXPECT_EQ(readText("game.nes"), saved);
        EXPECT_EQ(readText("copy.nes"), answer == 0 ? saved : std::string(image.begin(), image.end()));
        EXPECT_EQ(fs::hard_link_count(dir / "game.nes"), answer == 0 ? 2u : 1u);
    }
}

TEST_F(RomWindow, ImportPageNeverWritesPastAShrunkChr) {
    std::vector<unsigned char> bin(5000, 0);
    bin[4999] = 0xFF;  // page at 904: tile 255 row 7 plane 1; the rest past the end reads 0
    writeBytes("x.bin", bin);
    openDiscarding(*ed, path("x.bin"));
    ed->rom.offset = 904;
    ed->rom.bank = 5;  // set while the CHR had more banks
    ed->doc.state.chr.setBanks(2);
    ed->importRomPage();
    EXPECT_EQ(ed->rom.bank, 1);  // clamped into the CHR
    EXPECT_EQ(ed->statusText, "Imported 256 tiles from $000388 into bank 1.");
    EXPECT_EQ(ed->doc.state.chr.composite[256 + 255].pixels[7 * 8], 2);
    EXPECT_EQ(ed->doc.state.chr.banks, 2);
    ASSERT_TRUE(ed->doc.undo());
    EXPECT_EQ(ed->doc.state.chr.composite[256 + 255].pixels[7 * 8], 0);
}

// A tiny C program built by cc65 for the NES: its CHR loads as the tileset, and after a tile edit
// writing all CHR back and saving changes only CHR bytes of the file.
TEST_F(RomWindow, Cc65ProgramRoundTrip) {
    ASSERT_EQ(std::system("cl65 --version >/dev/null 2>&1"), 0) << "cl65 is not installed (scripts/setup.sh installs cc65)";
    std::ofstream(path("main.c")) << "unsigned char frames;\nint main(void) { for (;;) ++frames; return 0; }\n";
    const std::string cmd = "cl65 -t nes -o " + cc65::shellQuoted(path("game.nes")) + " " + cc65::shellQuoted(path("main.c")) + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::vector<unsigned char> file;
    ASSERT_TRUE(nes::readFile(path("game.nes"), file));
    ed->openPaths({path("game.nes")});
    ASSERT_TRUE(ed->romHasChrArea());
    EXPECT_EQ(ed->rom.info.mapper, 0);
    const size_t chrAt = ed->rom.info.chrOffset;
    ASSERT_EQ(chrAt + 8192, file.size());
    // Decoded here, bit by bit, independently of the program's decoder.
    for (int t = 0; t < 512; ++t) {
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                const unsigned char lo = file[chrAt + (size_t)t * 16 + y], hi = file[chrAt + (size_t)t * 16 + 8 + y];
                const int v = ((lo >> (7 - x)) & 1) | (((hi >> (7 - x)) & 1) << 1);
                ASSERT_EQ(ed->doc.state.chr.composite[(size_t)t].pixels[y * 8 + x], v) << t;
            }
        }
    }
    ed->doc.state.chr.layers[0].tiles[300].pixels[9] ^= 3;
    ed->saveChrIntoRom();
    ed->saveRom(path("edited.nes"));
    std::vector<unsigned char> edited;
    ASSERT_TRUE(nes::readFile(path("edited.nes"), edited));
    ASSERT_EQ(edited.size(), file.size());
    size_t changed = 0;
    for (size_t i = 0; i < file.size(); ++i) {
        if (edited[i] == file[i]) continue;
        ++changed;
        EXPECT_TRUE(i == chrAt + 300 * 16 + 1 || i == chrAt + 300 * 16 + 9) << i;
    }
    EXPECT_GE(changed, 1u);
}

}  // namespace

namespace {

TEST_F(RomWindow, BookmarksLiveBesideTheFile) {
    writeBytes("game.nes", rom(1, 1, 24592));
    writeBytes("game.nes.pxbm", std::vector<unsigned char>{'1', 'F', '\t', 'a', '\r', '\n', 'x', 'y', '\n'});
    openDiscarding(*ed, path("game.nes"));
    ASSERT_EQ(ed->rom.bookmarks.size(), 1u);
    EXPECT_EQ(ed->rom.bookmarks[0].offset, 0x1Fu);
    EXPECT_EQ(ed->rom.bookmarks[0].name, "a");

    // Save As writes the bookmarks beside the new file and leaves the old file's as it was.
    ed->rom.bookmarks.push_back({0x4010, "$004010"});
    ed->saveRom(path("other.nes"));
    EXPECT_EQ(readText("other.nes.pxbm"), "1F\ta\n4010\t$004010\n");
    EXPECT_EQ(readText("game.nes.pxbm"), "1F\ta\r\nxy\n");

    ed->rom.bookmarks.clear();
    ed->saveRomBookmarks();
    EXPECT_FALSE(exists("other.nes.pxbm"));
    openDiscarding(*ed, path("game.nes"));
    EXPECT_EQ(ed->rom.bookmarks.size(), 1u);
}

}  // namespace
