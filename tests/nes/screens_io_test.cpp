// The map export (raw screens, neslib-RLE ca65 source assembled and linked by the real cc65 tools
// and unpacked again, PNG) and palette sets read from and written to ".pal" files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include "nes/codec.h"
#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/screens_io.h"
#include "tests/cc65_tools.h"
#include "tests/temp_dir.h"

using namespace nes;

namespace {

// The tests build documents in memory, export them or import palette files through a temporary
// folder, and compare the bytes, names and messages that come back. mapOf supplies the maps, and
// its live nametable differs on purpose from the stored slot, so an export that read only the
// stored list would be caught. Refused input is tested alongside good input: it must give a
// message and leave existing files, palette sets and undo steps as they were.
std::vector<unsigned char> readAll(const std::string& path) {
    std::vector<unsigned char> bytes;
    readFile(path, bytes);
    return bytes;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// A w x h map whose screens differ: screen i holds runs, noise from 200 tile values and
// attributes, all from seed i; the live screen has an edit its slot does not have yet.
DocState mapOf(int w, int h, int cur) {
    DocState s;
    s.mapWidth = w;
    s.mapHeight = h;
    s.screens.resize((size_t)w * h);
    for (int i = 0; i < w * h; ++i) {
        // The standard fixes the output of mt19937 for a given seed, so each screen holds the same
        // bytes on every run and platform.
        std::mt19937 rng((unsigned)i + 1);
        Nametable& nt = s.screens[(size_t)i];
        // The first 300 cells are runs of 40 equal tiles (cells 0-39 hold 0, cells 280-299 hold
        // 7), which gives RLE something to pack. The noise after them stays below 200, so tiles
        // never use 200-255 and a value can stay free for the RLE tag.
        for (int c = 0; c < Nametable::kTiles; ++c)
            nt.tiles[c] = c < 300 ? (uint8_t)(c / 40) : (uint8_t)(rng() % 200);
        for (int a = 0; a < Nametable::kAreas; ++a) nt.attributes[a] = (uint8_t)(rng() % 4);
    }
    s.curScreen = cur;
    // The copy has to come before the edit below: the slot keeps 0 in tile 5 (5 / 40) while the
    // live screen gets 0xC7, still under 200.
    s.nametable = s.screens[(size_t)cur];
    s.nametable.tiles[5] = 0xC7;
    return s;
}

}  // namespace

// --- Map export.

TEST(MapExport, BinaryHoldsEveryScreenWithTheLiveOne) {
    const DocState s = mapOf(3, 2, 4);
    const std::vector<uint8_t> bin = mapBinary(s);
    // Six screens of 1024 bytes each: 960 tiles, then 64 packed attribute bytes.
    ASSERT_EQ(bin.size(), 6144u);
    EXPECT_EQ(bin[4 * 1024 + 5], 0xC7);  // the live edit of the current screen
    // Screen 2 is not the current one, so its stored slot is the right reference. Its attributes
    // start at 2 * 1024 + 960 = 3008.
    const auto attr = s.screens[2].packAttributes();
    EXPECT_TRUE(std::equal(attr.begin(), attr.end(), bin.begin() + 2 * 1024 + 960));
    DocState one;
    EXPECT_EQ(mapBinary(one).size(), 1024u);  // a 1 x 1 map without a list: the live screen
}

TEST(MapExport, SourceHeaderAndPointerTable) {
    const DocState s = mapOf(3, 2, 0);
    std::string text, message;
    ASSERT_TRUE(mapRleSource(s, "level_1", text, message)) << message;
    const std::vector<std::string> l = lines(text);
    // An assertion, because the checks below index up to l[15] and would read past the end of a
    // shorter list.
    ASSERT_GT(l.size(), 16u);
    EXPECT_EQ(l[0], "; level_1 - map exported by Pixaroon: 3x2 screens, neslib RLE (vram_unrle) each.");
    EXPECT_EQ(l[1], "; _level_1_screens: a pointer per screen, row by row.");
    EXPECT_EQ(l[2], ".export _level_1_screens");
    EXPECT_EQ(l[3], "");
    EXPECT_EQ(l[4], ".segment \"RODATA\"");
    EXPECT_EQ(l[6], "_level_1_screens:");
    for (int j = 0; j < 6; ++j) EXPECT_EQ(l[(size_t)(7 + j)], "\t.word level_1_" + std::to_string(j));
    EXPECT_EQ(l[13], "");
    EXPECT_EQ(l[14], "level_1_0:");
    EXPECT_EQ(l[15].rfind("\t.byte $", 0), 0u);
    // One '$' per byte, so a full line carries 16 bytes.
    EXPECT_EQ(std::count(l[15].begin(), l[15].end(), '$'), 16);
    // Checked on the text itself, since getline drops the newline and the split lines look the
    // same with or without a final one.
    EXPECT_EQ(text.back(), '\n');

    // Kind 1 names its labels after the file: "Level 1.s" gives level_1.
    TempDir dir;
    ASSERT_TRUE(exportMap(s, 1, dir / "Level 1.s", message)) << message;
    std::vector<unsigned char> written = readAll(dir / "Level 1.s");
    EXPECT_EQ(std::string(written.begin(), written.end()), text);
    // An extension is added only when the file name has none: ".asm" is kept, and the dot in the
    // folder "maps.v2" does not count as one.
    EXPECT_EQ(mapExportPath(dir / "map", 1), dir / "map.s");
    EXPECT_EQ(mapExportPath(dir / "map.asm", 1), dir / "map.asm");
    EXPECT_EQ(mapExportPath("maps.v2/world", 0), "maps.v2/world.bin");
}

TEST(MapExport, ScreenThePackerRefusesFailsTheWholeExport) {
    DocState s = mapOf(2, 1, 0);
    for (int c = 0; c < 256; ++c) s.screens[1].tiles[c] = (uint8_t)c;  // every byte value: no free tag
    TempDir dir;
    const std::string path = dir / "map.s";
    // A file already at the target shows whether a failed export touches it.
    ASSERT_TRUE(writeFile(path, {'o', 'l', 'd'}));
    std::string text, message;
    EXPECT_FALSE(mapRleSource(s, "map", text, message));
    // Screen 0 can be packed and only screen 1 fails, so no half-built source may be left in the
    // output.
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(message, "Every byte value 0-255 is used, so RLE has no free tag byte. Save it uncompressed.");
    message.clear();
    EXPECT_FALSE(exportMap(s, 1, path, message));
    EXPECT_EQ(message, "Every byte value 0-255 is used, so RLE has no free tag byte. Save it uncompressed.");
    EXPECT_EQ(readAll(path), (std::vector<unsigned char>{'o', 'l', 'd'}));
    EXPECT_TRUE(exportMap(s, 0, dir / "map.bin", message));  // raw screens still export
}

TEST(MapExport, Ca65AssemblesEverySourceAndTheScreensUnpack) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir dir;
    struct Case {
        const char* file;
        int w, h, cur;
    };
    // The file names hold a space, a leading digit and a hyphen, none of which a ca65 label can
    // take as it stands. The current screen is in the middle, alone, or last in the map.
    for (const Case& c : {Case{"Level 1.s", 3, 2, 4}, Case{"2 bonus.s", 1, 1, 0}, Case{"world-map.s", 4, 3, 11}}) {
        DocState s = mapOf(c.w, c.h, c.cur);
        // A one-screen map may have no list at all; the live nametable is then the only screen.
        if (c.w * c.h == 1) s.screens.clear();
        const std::string src = dir / c.file;
        std::string message;
        ASSERT_TRUE(exportMap(s, 1, src, message)) << message;
        std::string bin;
        ASSERT_TRUE(cc65::assembleAndLink(dir, src, bin)) << c.file;

        // The pointer table comes first; each pointer leads to a screen that unpacks to the
        // screen's 1024 bytes.
        const std::vector<unsigned char> image = readAll(bin);
        const int n = c.w * c.h;
        ASSERT_GE(image.size(), (size_t)n * 2);
        for (int j = 0; j < n; ++j) {
            // 6502 pointers are stored low byte first.
            const unsigned address = image[(size_t)j * 2] | image[(size_t)j * 2 + 1] << 8;
            // The image is linked at 0x8000, so an address minus 0x8000 is an offset into it. With
            // six screens the table fills 12 bytes and no screen can start below 0x800C.
            ASSERT_GE(address, 0x8000u + n * 2);
            ASSERT_LT(address - 0x8000u, image.size());
            std::vector<unsigned char> unpacked;
            // The table gives no lengths, so the decoder gets everything up to the end of the
            // image and must stop at the end of this screen's own data.
            ASSERT_TRUE(rleDecode(image.data() + (address - 0x8000), image.size() - (address - 0x8000), unpacked));
            EXPECT_EQ(unpacked, screenAt(s, j).encode(true)) << c.file << " screen " << j;
        }
    }
}

TEST(MapExport, PngOfTheWholeMap) {
    DocState s = mapOf(2, 2, 0);
    TempDir dir;
    std::string message;
    ASSERT_TRUE(exportMap(s, 2, dir / "map.png", message)) << message;
    const std::vector<unsigned char> png = readAll(dir / "map.png");
    ASSERT_GT(png.size(), 24u);
    // IHDR: width and height big-endian at bytes 16 and 20.
    EXPECT_EQ(png[16] << 24 | png[17] << 16 | png[18] << 8 | png[19], 512);
    // Two screens of 240 lines; the width above is two of 256 pixels.
    EXPECT_EQ(png[20] << 24 | png[21] << 16 | png[22] << 8 | png[23], 480);
    EXPECT_FALSE(exportMap(s, 0, dir / "no/such/folder/map.bin", message));
    EXPECT_EQ(message.rfind("Could not write ", 0), 0u) << message;
}

// --- Palette-set files.

TEST(PaletteSetFiles, ImportNamesAndSizes) {
    TempDir dir;
    std::vector<unsigned char> sixteen(16);
    for (int i = 0; i < 16; ++i) sixteen[(size_t)i] = (uint8_t)(0x40 | i);  // high bits are dropped
    ASSERT_TRUE(writeFile(dir / "sunset.pal", sixteen));
    ASSERT_TRUE(writeFile(dir / ".pal", std::vector<unsigned char>(32, 0x2A)));
    ASSERT_TRUE(writeFile(dir / "odd.pal", std::vector<unsigned char>(17, 1)));
    ASSERT_TRUE(writeFile(dir / "big.pal", std::vector<unsigned char>(33, 1)));

    Document d;
    // Marks the live colours, which have no stored set yet. The import must first store them as
    // set 0, which is why the new set gets index 1.
    d.state.palettes.colors[1] = 0x15;
    std::string error;
    EXPECT_EQ(importPaletteSet(d, dir / "sunset.pal", error), 1);
    ASSERT_EQ(d.state.paletteSets.size(), 2u);
    EXPECT_EQ(d.state.paletteSets[0].name, "Palette 1");
    EXPECT_EQ(d.state.paletteSets[0].palettes.colors[1], 0x15);  // the live colours were kept
    EXPECT_EQ(d.state.paletteSets[1].name, "sunset");
    EXPECT_EQ(d.state.curPaletteSet, 1);
    // The file holds 0x45 here and only the low six bits are kept, giving 0x05.
    EXPECT_EQ(d.state.palettes.colors[5], 0x05);
    EXPECT_EQ(d.state.palettes.colors[16], 0x00);  // universal colour copied into the sprite half
    EXPECT_EQ(d.state.palettes.colors[19], Palettes().colors[19]);  // sprite half: the defaults
    ASSERT_EQ(d.undoLabels.size(), 1u);
    EXPECT_EQ(d.undoLabels[0], "Palette");

    // The same file again becomes a new set after the current one, with a number to keep its name
    // unique.
    EXPECT_EQ(importPaletteSet(d, dir / "sunset.pal", error), 2);
    EXPECT_EQ(d.state.paletteSets[2].name, "sunset 2");
    EXPECT_EQ(importPaletteSet(d, dir / ".pal", error), 3);
    EXPECT_EQ(d.state.paletteSets[3].name, ".pal");

    const DocState before = d.state;
    for (const char* bad : {"odd.pal", "big.pal", "missing.pal", ""}) {
        // Cleared each time so that a message left by the previous case cannot pass for this one.
        error.clear();
        EXPECT_EQ(importPaletteSet(d, dir / bad, error), -1) << bad;
        EXPECT_EQ(error, "Not a 16 or 32 byte palette file.") << bad;
    }
    // One undo step for each of the three imports that succeeded, none for the refused files.
    EXPECT_EQ(d.undoStack.size(), 3u);
    EXPECT_EQ(d.state.paletteSets.size(), before.paletteSets.size());

    struct Stem {
        const char* path;
        const char* stem;
    };
    // Only the last extension is cut, both slash styles end a folder, and a name that starts with
    // its only dot is kept whole.
    for (const Stem& c : {Stem{"C:\\pals\\dusk.v2.pal", "dusk.v2"}, Stem{"a.b/noext", "noext"}, Stem{".hidden", ".hidden"},
                          Stem{"dir/", ""}})
        EXPECT_EQ(fileStem(c.path), c.stem) << c.path;
}

TEST(PaletteSetFiles, ExportNamesAndBytes) {
    Document d;
    EXPECT_EQ(paletteExportDefault(d.state, ""), "palette.pal");
    EXPECT_EQ(paletteExportDefault(d.state, "/home/me"), "/home/me/palette.pal");
    // A separator is added only when the folder does not already end in one, whether slash or
    // backslash.
    EXPECT_EQ(paletteExportDefault(d.state, "/home/me/"), "/home/me/palette.pal");
    EXPECT_EQ(paletteExportDefault(d.state, "C:\\games\\"), "C:\\games\\palette.pal");
    addPaletteSet(d.state, "Night: blue", false, nullptr);
    EXPECT_EQ(paletteExportDefault(d.state, "/x"), "/x/Night: blue.pal");  // the name as it is

    EXPECT_EQ(paletteExportPath("/x/level"), "/x/level.pal");
    EXPECT_EQ(paletteExportPath("/x/level.old"), "/x/level.old");
    // The dot belongs to the folder, so the file still counts as having no extension.
    EXPECT_EQ(paletteExportPath("/x.d/level"), "/x.d/level.pal");
    EXPECT_EQ(paletteExportPath(""), "");

    TempDir dir;
    std::string message;
    d.state.palettes.colors[7] = 0x27;  // an edit not yet stored into the set
    ASSERT_TRUE(exportPaletteSet(d, dir / "a.pal", message)) << message;
    std::vector<unsigned char> bytes = readAll(dir / "a.pal");
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(bytes[7], 0x27);

    // While a preview shows other colours the file gets the true ones.
    Palettes truth = d.state.palettes;
    d.state.palettes.colors[7] = 0x01;
    // The backup points at a local copy taken before the colour was changed, and that copy must
    // outlive the exports below.
    d.previewBackup = &truth;
    ASSERT_TRUE(exportPaletteSet(d, dir / "b.pal", message));
    EXPECT_EQ(readAll(dir / "b.pal")[7], 0x27);
    EXPECT_FALSE(exportPaletteSet(d, dir / "no/such/b.pal", message));
    EXPECT_EQ(message.rfind("Could not write ", 0), 0u);
}
