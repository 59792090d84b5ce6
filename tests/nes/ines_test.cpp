/*
 * Tests how ROM images, and the pieces read from them, behave at their limits. Header bytes built
 * by header() and sized() go through parseRom, and the offsets and sizes it reports are compared
 * field by field. Other tests hand tile decoding, patching and nametable reading offsets at or
 * past the end of the data, where the result must be blank pixels or a refusal. Bookmark text is
 * parsed and written back. The last test compiles a program with cl65, so it needs that tool and a
 * shell.
 */
#include "nes/ines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "nes/chr.h"
#include "nes/codec.h"
#include "tests/cc65_tools.h"
#include "tests/temp_dir.h"

namespace {

// The size bytes count units: prg is in 16384-byte blocks and chr in 8192-byte blocks, so
// header(2, 1, 0, 0) describes 16 + 32768 + 8192 = 40976 bytes. b8 and b9 count only when b7 marks
// the header as NES 2.0.
std::vector<uint8_t> header(uint8_t prg, uint8_t chr, uint8_t b6, uint8_t b7, uint8_t b8 = 0, uint8_t b9 = 0) {
    return {0x4E, 0x45, 0x53, 0x1A, prg, chr, b6, b7, b8, b9, 0, 0, 0, 0, 0, 0};
}

std::vector<uint8_t> sized(std::vector<uint8_t> h, size_t size) {
    h.resize(size, 0);
    return h;
}

TEST(Ines, ParsesTheHeaderCases) {
    // want is compared for refused files too, because parseRom still fills in the fields when it
    // returns false.
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool ok;
        nes::RomInfo want;
    };
    // The PRG starts at 16, or at 528 when a 512-byte trainer comes first. The CHR offset follows
    // from the PRG size in the header, even where the file ends before it.
    auto info = [](uint8_t valid, uint8_t nes2, int mapper, uint8_t trainer, size_t prgOff, size_t prg, size_t chrOff,
                   size_t chr, uint8_t mirror) {
        nes::RomInfo r;
        r.valid = valid, r.nes2 = nes2, r.mapper = mapper, r.trainer = trainer, r.prgOffset = prgOff, r.prgSize = prg,
        r.chrOffset = chrOff, r.chrSize = chr, r.mirroring = mirror;
        return r;
    };
    std::vector<uint8_t> fifteen = header(1, 1, 0, 0);
    fifteen.resize(15);
    // In the big units case the nibbles of byte 9 extend the counts: PRG is 0x102 = 258 blocks, or
    // 4227072 bytes, and CHR is 0x201 = 513 blocks, or 4202496 bytes. A nibble of 15 is expected
    // to add nothing. Mapper 260 is 4 from the high nibble of byte 6 plus 256 from byte 8. In the
    // short file 20007 - 16400 = 3607 bytes of CHR remain, cut down to 225 whole 16-byte tiles, or
    // 3600.
    const Case cases[] = {
        {"15 bytes with the magic are a raw binary", fifteen, true, nes::RomInfo()},
        {"no magic", sized({'N', 'E', 'S', 0x1B}, 40000), true, nes::RomInfo()},
        {"plain NROM", sized(header(2, 1, 0, 0), 40976), true, info(1, 0, 0, 0, 16, 32768, 32784, 8192, 0)},
        {"byte 7 0x08 is NES 2.0", sized(header(1, 0, 0, 0x08), 16400), true, info(1, 1, 0, 0, 16, 16384, 16400, 0, 0)},
        {"byte 7 0x0C is not", sized(header(1, 0, 0, 0x0C), 16400), true, info(1, 0, 0, 0, 16, 16384, 16400, 0, 0)},
        {"byte 7 0x04 is not", sized(header(1, 0, 0, 0x04), 16400), true, info(1, 0, 0, 0, 16, 16384, 16400, 0, 0)},
        {"trainer", sized(header(1, 1, 0x04, 0), 25104), true, info(1, 0, 0, 1, 528, 16384, 16912, 8192, 0)},
        {"mapper 4, mirroring", sized(header(0, 0, 0x41, 0), 16), true, info(1, 0, 4, 0, 16, 0, 16, 0, 1)},
        {"NES 2.0 mapper 260", sized(header(0, 0, 0x41, 0x08, 0x01), 16), true, info(1, 1, 260, 0, 16, 0, 16, 0, 1)},
        {"iNES ignores bytes 8 and 9", sized(header(0, 0, 0x41, 0x00, 0x01, 0x21), 16), true, info(1, 0, 4, 0, 16, 0, 16, 0, 1)},
        {"NES 2.0 big units", sized(header(2, 1, 0, 0x08, 0, 0x21), 16 + 4227072 + 4202496), true,
         info(1, 1, 0, 0, 16, 4227072, 4227088, 4202496, 0)},
        {"NES 2.0 exponent nibbles", sized(header(2, 1, 0, 0x08, 0, 0xFF), 16 + 32768 + 8192), true,
         info(1, 1, 0, 0, 16, 32768, 32784, 8192, 0)},
        {"short file", sized(header(1, 1, 0, 0), 20007), false, info(1, 0, 0, 0, 16, 16384, 16400, 3600, 0)},
        {"file ends before the CHR", sized(header(1, 1, 0, 0), 16000), false, info(1, 0, 0, 0, 16, 16384, 16400, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        nes::RomInfo got;
        // A stale value shows that parseRom resets its output, also for a raw binary that has no
        // header to read a mapper from.
        got.mapper = 99;
        std::string error = "untouched";
        EXPECT_EQ(nes::parseRom(c.bytes, got, error), c.ok);
        EXPECT_EQ(got.valid, c.want.valid);
        EXPECT_EQ(got.nes2, c.want.nes2);
        EXPECT_EQ(got.mapper, c.want.mapper);
        EXPECT_EQ(got.trainer, c.want.trainer);
        EXPECT_EQ(got.prgOffset, c.want.prgOffset);
        EXPECT_EQ(got.prgSize, c.want.prgSize);
        EXPECT_EQ(got.chrOffset, c.want.chrOffset);
        EXPECT_EQ(got.chrSize, c.want.chrSize);
        EXPECT_EQ(got.mirroring, c.want.mirroring);
        // A successful parse must leave the caller's error text alone.
        if (c.ok) EXPECT_EQ(error, "untouched");
    }
    std::string error;
    nes::RomInfo got;
    // The size in the message is the whole image the header describes: 16 + 16384 + 8192 = 24592.
    nes::parseRom(sized(header(1, 1, 0, 0), 20007), got, error);
    EXPECT_EQ(error, "The header says the ROM is bigger than the file (24592 bytes, file has 20007).");
}

TEST(Ines, DecodesTilesPastTheEndAsBlank) {
    // With 24 bytes, the tile at 16 has its eight plane 0 bytes but none of plane 1, and the
    // second tile, at 32, lies wholly outside.
    std::vector<uint8_t> bytes(24, 0xFF);
    // 0x81 sets only the outermost bits, so pixels 0 and 7 become 1 and those between stay 0.
    bytes[16] = 0x81;  // plane 0 row 0 of the tile starting 8 bytes before the end
    std::vector<uint8_t> px;
    nes::decodeTilesAt(bytes, 16, 2, px);
    ASSERT_EQ(px.size(), 128u);
    EXPECT_EQ(px[0], 1);
    EXPECT_EQ(px[1], 0);
    EXPECT_EQ(px[7], 1);
    for (int i = 8; i < 64; ++i) EXPECT_EQ(px[i], 1) << i;  // plane 0 only: the high plane is past the end
    for (int i = 64; i < 128; ++i) EXPECT_EQ(px[i], 0) << i;
    // The largest offset wraps to 0 when 1 is added, so a bounds check on the plain sum would read
    // the 0xFF bytes at the start instead of giving blanks.
    nes::decodeTilesAt(bytes, (size_t)-1, 1, px);
    for (uint8_t v : px) EXPECT_EQ(v, 0);
}

TEST(Ines, PatchesOnlyWithinTheImage) {
    std::vector<uint8_t> bytes(10, 7);
    std::string error;
    // An empty patch exactly at the end is allowed, while one byte there is already too many.
    EXPECT_TRUE(nes::patchBytes(bytes, 10, {}, error));
    EXPECT_FALSE(nes::patchBytes(bytes, 10, {1}, error));
    EXPECT_EQ(error, "That would run past the end of the file.");
    EXPECT_FALSE(nes::patchBytes(bytes, 8, {1, 2, 3}, error));
    // Offset plus length wraps to 0 here, so the range check can't rely on that sum.
    EXPECT_FALSE(nes::patchBytes(bytes, (size_t)-1, {1}, error));
    // The refused patch at 8 had room for two of its three bytes, yet none may be written.
    EXPECT_EQ(bytes, std::vector<uint8_t>(10, 7));
    EXPECT_TRUE(nes::patchBytes(bytes, 7, {1, 2, 3}, error));
    EXPECT_EQ(bytes.size(), 10u);
    EXPECT_EQ(bytes[9], 3);
}

TEST(RomBookmarks, LinesReadAndWritten) {
    // Offsets are hex, with or without 0x, and only the first tab splits, so a name may hold tabs.
    // Text that isn't hex gives offset 0, lines without a tab are dropped, and the carriage return
    // is cut from the name. An offset too big for the type still yields an entry, which makes
    // five.
    const std::vector<nes::RomBookmark> b =
        nes::parseRomBookmarks("1F0A\tboss room\r\nzz\tx\nno tab here\n\n10\ta\tb\n0x20\tpfx\nFFFFFFFFFFFFFFFFFFFF\tbig");
    ASSERT_EQ(b.size(), 5u);
    EXPECT_EQ(b[0].offset, 0x1F0Au);
    EXPECT_EQ(b[0].name, "boss room");
    EXPECT_EQ(b[1].offset, 0u);
    EXPECT_EQ(b[1].name, "x");
    EXPECT_EQ(b[2].offset, 0x10u);
    EXPECT_EQ(b[2].name, "a\tb");
    EXPECT_EQ(b[3].offset, 0x20u);
    // Written offsets are uppercase hex without a prefix, and each line ends in a newline.
    EXPECT_EQ(nes::formatRomBookmarks({b[0], b[2]}), "1F0A\tboss room\n10\ta\tb\n");
    EXPECT_EQ(nes::formatRomBookmarks({}), "");
}

TEST(RomNametable, ReaderMessages) {
    std::vector<uint8_t> file(3000, 0);
    nes::Nametable nt;
    std::string message;
    // From 2000 only 1000 bytes are left, 24 short of a full nametable.
    EXPECT_FALSE(nes::readRomNametable(file, 2000, nes::RomNtRaw1024, nt, message));
    EXPECT_EQ(message, "Not enough bytes left in the file.");
    // The offset is past the end, where an unsigned size minus offset would wrap to a huge
    // remainder.
    EXPECT_FALSE(nes::readRomNametable(file, 5000, nes::RomNtRaw960, nt, message));
    EXPECT_EQ(message, "Not enough bytes left in the file.");
    file[10] = 7;
    ASSERT_TRUE(nes::readRomNametable(file, 10, nes::RomNtRaw960, nt, message));
    EXPECT_EQ(message, "Read 960 bytes.");
    EXPECT_EQ(nt.tiles[0], 7);

    // neslib RLE of 960 bytes; the same data also as a 1100-byte block, too big for a nametable.
    std::vector<unsigned char> tiles(960, 3);
    std::vector<unsigned char> rle = nes::rleEncode(tiles, nullptr);
    // The 100 filler bytes make the stream start inside the file, so reading from 0 would fail.
    std::vector<uint8_t> packed(100 + rle.size(), 0xEE);
    std::copy(rle.begin(), rle.end(), packed.begin() + 100);
    ASSERT_TRUE(nes::readRomNametable(packed, 100, nes::RomNtRle, nt, message));
    EXPECT_EQ(message, "Unpacked 960 bytes.");
    EXPECT_EQ(nt.tiles[959], 3);
    // 960 bytes hold tiles only, so the attributes must come out as palette 0.
    for (uint8_t a : nt.attributes) ASSERT_EQ(a, 0);
    std::vector<unsigned char> odd = nes::rleEncode(std::vector<unsigned char>(500, 1), nullptr);
    EXPECT_FALSE(nes::readRomNametable(odd, 0, nes::RomNtRle, nt, message));
    EXPECT_EQ(message, "Unpacks to 500 bytes, not a nametable (960 or 1024).");
    // The data holds no zero, so the tag followed by 0 that ends a neslib stream never comes.
    EXPECT_FALSE(nes::readRomNametable(std::vector<uint8_t>(10, 0xFF), 0, nes::RomNtRle, nt, message));
    EXPECT_EQ(message, "No valid neslib RLE data starts here.");

    // An oversized LZ4 block is reported as invalid, unlike RLE data of a wrong length, whose size
    // is named.
    const std::vector<unsigned char> big = nes::lz4Compress(std::vector<unsigned char>(1100, 4));
    EXPECT_FALSE(nes::readRomNametable(big, 0, nes::RomNtLz4, nt, message));
    EXPECT_EQ(message, "No valid LZ4 block starts here.");
    const std::vector<unsigned char> full = nes::lz4Compress(std::vector<unsigned char>(1024, 4));
    ASSERT_TRUE(nes::readRomNametable(full, 0, nes::RomNtLz4, nt, message));
    EXPECT_EQ(message, "Unpacked 1024 bytes.");
}

// A program built by cc65 for the NES is a real iNES image: its header parses as NROM and the
// CHR that the linker placed after the PRG decodes tile for tile.
TEST(Ines, ReadsACc65NesProgram) {
    ASSERT_EQ(std::system("cl65 --version >/dev/null 2>&1"), 0) << "cl65 is not installed (scripts/setup.sh installs cc65)";
    TempDir dir;
    dir.write("main.c", "int main(void) { return 0; }\n");
    const std::string out = dir / "game.nes";
    // The paths go through a shell, so they are quoted in case the temporary directory has spaces
    // or special characters.
    const std::string cmd = "cl65 -t nes -o " + cc65::shellQuoted(out) + " " + cc65::shellQuoted(dir / "main.c") + " 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream in(out, std::ios::binary);
    std::vector<uint8_t> rom((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    nes::RomInfo info;
    std::string error;
    ASSERT_TRUE(nes::parseRom(rom, info, error)) << error;
    EXPECT_TRUE(info.valid);
    EXPECT_EQ(info.mapper, 0);
    EXPECT_EQ(info.chrSize, 8192u);
    // The CHR must end exactly where the file does, because the loop below indexes rom directly.
    ASSERT_EQ(info.chrOffset + info.chrSize, rom.size());
    std::vector<uint8_t> px;
    // 8192 bytes at 16 per tile make 512 tiles. Tile t fills the 64 pixels from t * 64, which the
    // loop compares with the single-tile decoder.
    nes::decodeTilesAt(rom, info.chrOffset, 512, px);
    for (int t = 0; t < 512; ++t) {
        nes::Tile tile;
        nes::Chr::decodeTile(&rom[info.chrOffset + (size_t)t * 16], tile);
        ASSERT_TRUE(std::equal(tile.pixels, tile.pixels + 64, px.begin() + t * 64)) << "tile " << t;
    }
}

}  // namespace
