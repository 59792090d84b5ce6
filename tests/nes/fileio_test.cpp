// Whole-file input and output and the CHR, nametable and palette files: sizes, packing,
// dirty flags and undo steps, and broken files that must leave the document untouched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "nes/document.h"
#include "nes/fileio.h"
#include "nes/project.h"
#include "nes/screens.h"
#include "tests/temp_dir.h"
#include "tests/waits.h"

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<unsigned char>;

const std::string kData = PIXAROON_TEST_DATA;

Bytes get(const std::string& path) {
    Bytes b;
    EXPECT_TRUE(nes::readFile(path, b)) << path;
    return b;
}

Bytes pattern(size_t n, unsigned seed = 1) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<unsigned char>((i * 31 + seed * 7 + i / 97) & 0xFF);
    return b;
}

// What a failed load must not change.
struct Snapshot {
    std::vector<nes::Tile> composite;
    int banks, tileCount, bgBank, revision;
    nes::Palettes palettes;
    nes::Nametable nametable;
    std::string chrPath, palPath, namPath;
    uint8_t dirty[4];
    size_t undo;
    explicit Snapshot(const nes::Document& d)
        : composite(d.state.chr.composite), banks(d.state.chr.banks), tileCount(d.state.chr.tileCount),
          bgBank(d.state.bgBank), revision(d.revision), palettes(d.state.palettes), nametable(d.state.nametable),
          chrPath(d.chrPath), palPath(d.palPath), namPath(d.namPath),
          dirty{d.chrDirty, d.palDirty, d.namDirty, d.projectDirty}, undo(d.undoStack.size()) {}
    bool operator==(const Snapshot& o) const {
        return composite == o.composite && banks == o.banks && tileCount == o.tileCount && bgBank == o.bgBank &&
               revision == o.revision && palettes == o.palettes && nametable == o.nametable && chrPath == o.chrPath &&
               palPath == o.palPath && namPath == o.namPath && std::equal(dirty, dirty + 4, o.dirty) && undo == o.undo;
    }
};

// A document with something in it, so that an unwanted change would show.
void fill(nes::Document& doc) {
    nes::Chr& chr = doc.state.chr;
    for (int t = 0; t < chr.banks * 256; ++t)
        for (int p = 0; p < 64; ++p) chr.layers[0].tiles[t].pixels[p] = static_cast<uint8_t>((t + p) & 3);
    chr.recompositeAll();
    for (int i = 0; i < 960; ++i) doc.state.nametable.tiles[i] = static_cast<uint8_t>(i);
    for (int i = 0; i < 240; ++i) doc.state.nametable.attributes[i] = static_cast<uint8_t>(i & 3);
    doc.state.palettes.set(1, 2, 0x2A);
    doc.state.bgBank = 1;
    doc.chrPath = "old.chr";
    doc.palPath = "old.pal";
    doc.namPath = "old.nam";
}

// --- Whole files ---------------------------------------------------------------------------------

TEST(FileIo, LowerExt) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/notes.TXT", ".txt"}, {"C.CHR", ".chr"},   {"noext", ""},          {".bashrc", ""},
        {"x.tar.GZ", ".gz"},       {"dir.d/file", ""},  {"a.", "."},            {"", ""},
        {"folder/", ""},           {"level.Lz4", ".lz4"}, {"/abs/path/s.nss", ".nss"},
    };
    for (const auto& c : cases) EXPECT_EQ(nes::lowerExt(c.first), c.second) << c.first;
}

// Runs work on a worker thread and tells whether it finished without waiting on the named pipe at
// path. Work seen stuck there (however long the machine takes to get it there) is freed by opening
// the pipe's other end, so a hang fails the test instead of stopping the whole run.
bool promptly(const std::string& path, const std::function<void()>& work) {
    std::atomic<bool> finished{false};
    std::atomic<pid_t> thread{0};
    std::thread worker([&] {
        thread = currentThreadId();
        work();
        finished = true;
    });
    bool stuck = false;
    waitUntil([&] { return finished || (thread && (stuck = waitsOnPipe(thread, {path}))); });
    if (stuck) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) ::close(fd);
    }
    worker.join();
    return !stuck;
}

TEST(FileIo, ReadFileTakesRegularFilesOnly) {
    TempDir dir;
    writeBytes(dir / "hundred", pattern(100));
    writeBytes(dir / "empty", {});
    ASSERT_EQ(mkfifo((dir / "pipe.chr").c_str(), 0600), 0);
    fs::create_symlink(dir / "gone.chr", dir / "dangling.chr");
    fs::create_symlink("hundred", dir / "link");
    const std::string notRegular = ", not a regular file";
    struct Case {
        std::string path;
        unsigned long long limit;
        bool ok;
        std::string reason;  // after "Could not read <path>: "
        Bytes bytes;
    };
    const Case cases[] = {
        {dir / "hundred", 100, true, "", pattern(100)},
        {dir / "link", 100, true, "", pattern(100)},
        {dir / "empty", 100, true, "", {}},
        {dir / "hundred", 99, false, "the file is too large (100 bytes; at most 99 bytes are read)", {}},
        {dir / "missing.chr", 100, false, "No such file or directory", {}},
        {dir / "dangling.chr", 100, false, "No such file or directory", {}},
        {dir.str(), 100, false, "it is a folder" + notRegular, {}},
        {dir / "pipe.chr", 100, false, "it is a named pipe" + notRegular, {}},
        {"/dev/zero", 1 << 20, false, "it is a device" + notRegular, {}},
        {"/dev/null", 100, false, "it is a device" + notRegular, {}},
    };
    for (const Case& c : cases) {
        bool ok = false;
        Bytes out{9};
        std::string error = "untouched";
        EXPECT_TRUE(promptly(c.path, [&] { ok = nes::readFile(c.path, out, c.limit, &error); }))
            << c.path << " kept the reader waiting";
        EXPECT_EQ(ok, c.ok) << c.path;
        EXPECT_EQ(out, c.bytes) << c.path;
        EXPECT_EQ(error, c.ok ? "" : "Could not read " + c.path + ": " + c.reason) << c.path;
    }

    // The loaders pass the reason on: a pipe named like a CHR file, given on the command line, in
    // a drop or in the recent list, is refused at once and the document stays as it was.
    nes::Document doc;
    std::string msg;
    bool loaded = true;
    EXPECT_TRUE(promptly(dir / "pipe.chr", [&] { loaded = nes::loadByExtension(doc, dir / "pipe.chr", msg); }));
    EXPECT_FALSE(loaded);
    EXPECT_EQ(msg, "Could not read " + (dir / "pipe.chr") + ": it is a named pipe" + notRegular);
    EXPECT_TRUE(doc.chrPath.empty());
}

TEST(FileIo, WriteFileReplacesAtomically) {
    TempDir dir;
    const std::string target = dir / "out.chr";
    ASSERT_TRUE(nes::writeFile(target, pattern(5000)));
    EXPECT_EQ(get(target), pattern(5000));
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    const mode_t mask = umask(022);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);  // as an ordinary new file, not mkstemp's 0600

    // An existing file keeps its permissions and gets the new bytes; nothing else is left behind.
    chmod(target.c_str(), 0640);
    ASSERT_TRUE(nes::writeFile(target, pattern(10, 2)));
    EXPECT_EQ(get(target), pattern(10, 2));
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    ASSERT_TRUE(nes::writeFile(target, {}));
    EXPECT_TRUE(get(target).empty());
    EXPECT_EQ(dir.entries(), 1u);

    // A symbolic link stays a link; the file it points to is replaced.
    fs::create_symlink(target, dir / "link.chr");
    ASSERT_TRUE(nes::writeFile(dir / "link.chr", pattern(7, 3)));
    EXPECT_TRUE(fs::is_symlink(dir / "link.chr"));
    EXPECT_EQ(get(target), pattern(7, 3));
    EXPECT_EQ(dir.entries(), 2u);
}

TEST(FileIo, WriteFileFailuresLeaveNoTrace) {
    TempDir dir;
    // No such folder: the temporary file cannot be created.
    std::string msg;
    EXPECT_FALSE(nes::writeFile(dir / "nowhere/out.chr", pattern(16), msg));
    EXPECT_EQ(msg, "Could not write " + (dir / "nowhere/out.chr") + ": No such file or directory");
    EXPECT_FALSE(nes::writeFile("", pattern(16), msg));
    EXPECT_EQ(msg, "Could not write : no file name was given");
    // The rename fails over a folder that is not empty; the folder and its content stay and
    // no temporary file is left beside it.
    fs::create_directory(dir / "taken.chr");
    writeBytes(dir / "taken.chr/inside", pattern(3));
    EXPECT_FALSE(nes::writeFile(dir / "taken.chr", pattern(16), msg));
    EXPECT_EQ(msg, "Could not write " + (dir / "taken.chr") + ": Is a directory");
    EXPECT_TRUE(fs::is_directory(dir / "taken.chr"));
    EXPECT_EQ(get(dir / "taken.chr/inside"), pattern(3));
    EXPECT_EQ(dir.entries(), 1u);

    // A write that fails half-way (here: past the file-size limit, as on a full disk) leaves the
    // old file as it was and removes the temporary file.
    writeBytes(dir / "keep.chr", pattern(100));
    rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const bool wrote = nes::writeFile(dir / "keep.chr", pattern(100000), msg);
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(wrote);
    EXPECT_EQ(msg, "Could not write " + (dir / "keep.chr") + ": File too large");
    EXPECT_EQ(get(dir / "keep.chr"), pattern(100));
    EXPECT_EQ(dir.entries(), 2u);
}

// A folder the user may not write to gives the system's reason. The check runs as an ordinary
// user: the superuser may write anywhere.
TEST(FileIo, WriteFileRefusedPermissionSaysSo) {
    TempDir dir;
    fs::create_directory(dir / "locked");
    fs::permissions(dir / "locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
    fs::permissions(dir.path, fs::perms::others_exec, fs::perm_options::add);
    const std::string target = dir / "locked/out.chr";
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
            std::string msg;
            const bool wrote = nes::writeFile(target, pattern(16), msg);
            std::fprintf(stderr, "%s\n", msg.c_str());
            _exit(wrote ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "Could not write .*/locked/out\\.chr: Permission denied");
}

// A link that points to no file yet is a save target like any other: the file is made where the
// link points and the link stays.
TEST(FileIo, WriteFileThroughDanglingLinks) {
    TempDir dir;
    fs::create_directory(dir / "art");
    fs::create_symlink("art/made.chr", dir / "relative.chr");
    fs::create_symlink(dir / "art/absolute.chr", dir / "absolute.chr");
    fs::create_symlink("relative.chr", dir / "chain.chr");  // a link to a dangling link
    ASSERT_TRUE(nes::writeFile(dir / "chain.chr", pattern(8, 1)));
    ASSERT_TRUE(nes::writeFile(dir / "absolute.chr", pattern(8, 2)));
    for (const char* link : {"relative.chr", "absolute.chr", "chain.chr"}) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
    EXPECT_EQ(get(dir / "art/made.chr"), pattern(8, 1));
    EXPECT_EQ(get(dir / "art/absolute.chr"), pattern(8, 2));
    ASSERT_TRUE(nes::writeFile(dir / "relative.chr", pattern(8, 3)));
    EXPECT_EQ(get(dir / "art/made.chr"), pattern(8, 3));
    EXPECT_EQ(dir.entries(), 4u);

    // A link into a folder that does not exist fails and stays a link; so does a loop.
    fs::create_symlink("nowhere/x.chr", dir / "lost.chr");
    std::string msg;
    EXPECT_FALSE(nes::writeFile(dir / "lost.chr", pattern(8), msg));
    EXPECT_EQ(msg, "Could not write " + (dir / "lost.chr") + ": No such file or directory");
    EXPECT_TRUE(fs::is_symlink(dir / "lost.chr"));
    fs::create_symlink("loop2.chr", dir / "loop1.chr");
    fs::create_symlink("loop1.chr", dir / "loop2.chr");
    EXPECT_FALSE(nes::writeFile(dir / "loop1.chr", pattern(8), msg));
    EXPECT_EQ(msg, "Could not write " + (dir / "loop1.chr") + ": Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir / "loop1.chr"));
}

// A save killed before its rename leaves its temporary file; the next save of that file removes
// it, and nothing else: not other files' temporary files, not names that only look alike, not a
// temporary file a running save still holds.
TEST(FileIo, WriteFileRemovesTemporaryFilesOfKilledSaves) {
    TempDir dir;
    fs::create_directory(dir / "art");
    writeBytes(dir / "precious", pattern(5));
    const std::string target = dir / "art/out.chr";

    // A real leftover: a child process starts a save and is killed before it can rename.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        rlimit tiny{1, 1};  // the write fails with the file-size signal, whose default ends the process
        setrlimit(RLIMIT_FSIZE, &tiny);
        std::signal(SIGXFSZ, SIG_DFL);
        nes::writeFile(target, pattern(100));
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    ASSERT_EQ(dir.entries(), 2u);
    size_t leftovers = 0;
    for (const auto& e : fs::directory_iterator(dir / "art")) leftovers += e.path().filename().string().rfind(".out.chr.tmp-", 0) == 0;
    ASSERT_EQ(leftovers, 1u);

    const char* kept[] = {".out.chr.tmp-abc12",  ".out.chr.tmp-abc1234", ".other.chr.tmp-abc123", "out.chr.tmp-abc123",
                          ".out.chr.tmp-ab_123", ".out.chr.tmp-",       ".out.chr-abc123"};
    for (const char* name : kept) writeBytes(dir / ("art/" + std::string(name)), pattern(3));
    writeBytes(dir / "art/.out.chr.tmp-Zz0099", pattern(3));  // an older leftover, also removed
    fs::create_symlink(dir / "precious", dir / "art/.out.chr.tmp-LINK00");
    fs::create_directory(dir / "art/.out.chr.tmp-DIR000");
    // A save in progress holds a lock on its temporary file.
    writeBytes(dir / "art/.out.chr.tmp-LIVE00", pattern(3));
    const int live = ::open((dir / "art/.out.chr.tmp-LIVE00").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    ASSERT_TRUE(nes::writeFile(target, pattern(16)));
    ::close(live);
    EXPECT_EQ(get(target), pattern(16));
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir / "art")) names.insert(e.path().filename().string());
    std::set<std::string> want(std::begin(kept), std::end(kept));
    want.insert({"out.chr", ".out.chr.tmp-LINK00", ".out.chr.tmp-DIR000", ".out.chr.tmp-LIVE00"});
    EXPECT_EQ(names, want);
    EXPECT_EQ(get(dir / "precious"), pattern(5));
}

// --- CHR -----------------------------------------------------------------------------------------

TEST(ChrFile, SizesBanksAndTileCount) {
    struct Case {
        size_t bytes;
        int banks, tiles;
        bool warning;
    };
    const Case cases[] = {
        {16, 1, 1, false},
        {8192, 2, 512, false},
        {8208, 3, 513, false},
        {1048576, 256, 65536, false},
        {1048592, 256, 65536, true},
    };
    TempDir dir;
    for (const Case& c : cases) {
        nes::Document doc;
        const std::string path = dir / ("t" + std::to_string(c.bytes) + ".chr");
        writeBytes(path, pattern(c.bytes));
        std::string msg;
        ASSERT_TRUE(nes::loadChr(doc, path, msg)) << c.bytes << ": " << msg;
        EXPECT_EQ(doc.state.chr.banks, c.banks) << c.bytes;
        EXPECT_EQ(doc.state.chr.tileCount, c.tiles) << c.bytes;
        EXPECT_EQ(!msg.empty(), c.warning) << c.bytes << ": " << msg;
        // Saving writes the tiles in use, byte for byte what was read (up to 1 MiB).
        const std::string back = dir / "back.chr";
        msg.clear();
        ASSERT_TRUE(nes::saveChr(doc, back, msg)) << msg;
        const Bytes want = pattern(c.bytes);
        EXPECT_EQ(get(back), Bytes(want.begin(), want.begin() + std::min<size_t>(c.bytes, 1048576))) << c.bytes;
    }
}

TEST(ChrFile, LoadIsOneUndoStepAndKeepsTileProperties) {
    TempDir dir;
    nes::Document doc;
    fill(doc);
    for (size_t t = 0; t < doc.state.chr.tileProps.size(); ++t) doc.state.chr.tileProps[t] = static_cast<uint8_t>(t | 1);
    doc.state.bgBank = 5;
    doc.chrDirty = 1;
    const int rev = doc.revision;
    std::string msg;
    ASSERT_TRUE(nes::loadChr(doc, kData + "/files/one_tile.chr", msg)) << msg;
    EXPECT_TRUE(msg.empty());
    const nes::Chr& chr = doc.state.chr;
    EXPECT_EQ(chr.banks, 1);
    EXPECT_EQ(chr.tileCount, 1);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(chr.composite[0].pixels[y * 8 + 3], y % 4) << y;
    ASSERT_EQ(chr.tileProps.size(), 256u);
    EXPECT_EQ(chr.tileProps[255], 255);
    EXPECT_EQ(doc.state.bgBank, 0);
    EXPECT_EQ(doc.chrPath, kData + "/files/one_tile.chr");
    EXPECT_EQ(doc.chrDirty, 0);
    EXPECT_EQ(doc.projectDirty, 1);
    EXPECT_EQ(doc.revision, rev + 1);
    EXPECT_EQ(doc.undoStack.size(), 1u);

    // A larger file: old property bytes stay for old tile numbers, new tiles get 0; the bank is
    // lowered to the last one but never raised.
    writeBytes(dir / "three.chr", pattern(8208));
    doc.state.bgBank = 5;
    ASSERT_TRUE(nes::loadChr(doc, dir / "three.chr", msg));
    EXPECT_EQ(doc.state.chr.tileProps.size(), 768u);
    EXPECT_EQ(doc.state.chr.tileProps[200], 201);
    EXPECT_EQ(doc.state.chr.tileProps[256], 0);
    EXPECT_EQ(doc.state.bgBank, 2);
    writeBytes(dir / "two.chr", pattern(8192));
    doc.state.bgBank = -1;
    ASSERT_TRUE(nes::loadChr(doc, dir / "two.chr", msg));
    EXPECT_EQ(doc.state.bgBank, -1);
    doc.state.bgBank = 5;
    ASSERT_TRUE(nes::loadChr(doc, dir / "two.chr", msg));
    EXPECT_EQ(doc.state.bgBank, 1);

    // Undo brings back the CHR from before the load (but not the path).
    ASSERT_TRUE(doc.undo());
    ASSERT_TRUE(doc.undo());
    ASSERT_TRUE(doc.undo());
    ASSERT_TRUE(doc.undo());
    EXPECT_EQ(doc.state.chr.banks, 2);
    EXPECT_EQ(doc.state.chr.composite[1].pixels[0], 1);
}

TEST(ChrFile, PackedSavesAndLoads) {
    TempDir dir;
    nes::Document doc;
    fill(doc);
    const Bytes raw = doc.state.chr.encode(0, 512);
    for (const char* name : {"tiles.RLE", "tiles.lz4"}) {
        std::string msg;
        ASSERT_TRUE(nes::saveChr(doc, dir / name, msg)) << name << msg;
        EXPECT_EQ(doc.chrPath, dir / name);
        const Bytes packed = get(dir / name);
        Bytes un;
        if (nes::lowerExt(name) == ".rle") {
            ASSERT_TRUE(nes::rleDecode(packed.data(), packed.size(), un)) << name;  // case-blind extension
        } else {
            ASSERT_TRUE(nes::lz4Decompress(packed.data(), packed.size(), un, 1 << 20)) << name;
        }
        EXPECT_EQ(un, raw) << name;
        nes::Document other;
        ASSERT_TRUE(nes::loadByExtension(other, dir / name, msg)) << name << msg;
        EXPECT_EQ(other.state.chr.encode(0, 512), raw) << name;
    }
}

TEST(ChrFile, RleSaveWithEveryByteValueFails) {
    TempDir dir;
    nes::Document doc;
    // 32 tiles whose plane-0 rows hold every byte value 0-255.
    for (int v = 0; v < 256; ++v)
        for (int x = 0; x < 8; ++x) doc.state.chr.layers[0].tiles[v / 8].pixels[(v % 8) * 8 + x] = (v >> (7 - x)) & 1;
    doc.chrDirty = 1;
    std::string msg;
    EXPECT_FALSE(nes::saveChr(doc, dir / "all.rle", msg));
    EXPECT_EQ(msg, "Every byte value 0-255 is used, so RLE has no free tag byte. Save it uncompressed.");
    EXPECT_FALSE(fs::exists(dir / "all.rle"));
    EXPECT_EQ(doc.chrDirty, 1);
    EXPECT_TRUE(doc.chrPath.empty());
    msg.clear();
    EXPECT_TRUE(nes::saveChr(doc, dir / "all.chr", msg)) << msg;
    EXPECT_EQ(get(dir / "all.chr").size(), 512u * 16);
}

// --- Nametable -----------------------------------------------------------------------------------

TEST(NamFile, SizesPackingAndDirtyFlags) {
    TempDir dir;
    nes::Document doc;
    fill(doc);
    doc.namDirty = 1;
    std::string msg;

    // 960 bytes: every attribute becomes 0; saving keeps the 960 bytes a game takes the file by,
    // unless 1024 are asked for.
    writeBytes(dir / "short.nam", pattern(960));
    ASSERT_TRUE(nes::loadNam(doc, dir / "short.nam", msg)) << msg;
    EXPECT_EQ(doc.state.nametable.tiles[100], pattern(960)[100]);
    for (int i = 0; i < 240; ++i) ASSERT_EQ(doc.state.nametable.attributes[i], 0);
    EXPECT_EQ(doc.namDirty, 0);
    EXPECT_EQ(doc.namPath, dir / "short.nam");
    ASSERT_TRUE(nes::saveNam(doc, dir / "saved.nam", msg));
    EXPECT_EQ(get(dir / "saved.nam"), pattern(960));
    EXPECT_FALSE(nes::namDropsAttributes(doc));
    doc.state.nametable.attributes[7] = 1;
    EXPECT_TRUE(nes::namDropsAttributes(doc));
    ASSERT_TRUE(nes::saveNam(doc, dir / "whole.nam", msg, -1, 1024));
    EXPECT_EQ(get(dir / "whole.nam"), doc.state.nametable.encode(true));
    EXPECT_FALSE(nes::namDropsAttributes(doc));
    msg.clear();

    // The fixture, raw and packed, gives the same screen.
    ASSERT_TRUE(nes::loadNam(doc, kData + "/files/screen.nam", msg)) << msg;
    const nes::Nametable raw = doc.state.nametable;
    EXPECT_EQ(raw.attributes[0], 3);
    EXPECT_EQ(raw.attributes[1], 2);
    EXPECT_EQ(raw.attributes[16], 1);
    EXPECT_EQ(raw.tiles[959], (959 / 3) % 200);
    ASSERT_TRUE(nes::loadByExtension(doc, kData + "/files/screen_packed.rle", msg)) << msg;
    EXPECT_TRUE(doc.state.nametable == raw);

    // A ".nam" of another size is tried as RLE: this one is RLE of the full screen.
    writeBytes(dir / "packed.nam", get(kData + "/files/screen_packed.rle"));
    doc.state.nametable = nes::Nametable();
    ASSERT_TRUE(nes::loadNam(doc, dir / "packed.nam", msg)) << msg;
    EXPECT_TRUE(doc.state.nametable == raw);

    // Saves by extension, and their round trips.
    for (const char* name : {"s.rle", "s.LZ4", "s.bin"}) {
        ASSERT_TRUE(nes::saveNam(doc, dir / name, msg)) << name;
        nes::Document other;
        ASSERT_TRUE(nes::loadNam(other, dir / name, msg)) << name << msg;
        EXPECT_TRUE(other.state.nametable.encode(true) == raw.encode(true)) << name;
    }
    EXPECT_EQ(get(dir / "s.bin").size(), 1024u);
    EXPECT_LT(get(dir / "s.LZ4").size(), 1024u);

    // MMC5 bytes and links are neither saved nor changed by a nametable file.
    doc.state.nametable.exBank[3] = 7;
    doc.state.nametable.soundIndex = 2;
    ASSERT_TRUE(nes::loadNam(doc, kData + "/files/screen.nam", msg));
    EXPECT_EQ(doc.state.nametable.exBank[3], 7);
    EXPECT_EQ(doc.state.nametable.soundIndex, 2);
}

// The last attribute row's lower halves cover rows 30 and 31, below the screen: no edit reaches
// them, so a save gives them back as the file had them, packed or not.
TEST(NamFile, RowsBelowTheScreenKeepTheirBits) {
    TempDir dir;
    Bytes file = pattern(1024);
    for (int i = 0; i < 8; ++i) file[1016 + i] = static_cast<unsigned char>(0x50 + 0x10 * i + i % 4);
    writeBytes(dir / "level.nam", file);
    for (const char* name : {"edited.nam", "edited.lz4"}) {
        SCOPED_TRACE(name);
        nes::Document doc;
        std::string msg;
        ASSERT_TRUE(nes::loadByExtension(doc, dir / "level.nam", msg)) << msg;
        doc.state.nametable.tiles[5] ^= 1;
        doc.state.nametable.attributes[14 * 16 + 3] = 2;  // the upper half of byte 1017
        ASSERT_TRUE(nes::saveNam(doc, dir / name, msg)) << msg;
        nes::Document back;
        ASSERT_TRUE(nes::loadByExtension(back, dir / name, msg)) << msg;
        ASSERT_TRUE(nes::saveNam(back, dir / "raw.nam", msg)) << msg;
        Bytes expect = file;
        expect[5] ^= 1;
        expect[1017] = static_cast<unsigned char>((file[1017] & 0xF3) | 2 << 2);
        EXPECT_EQ(get(dir / "raw.nam"), expect);
    }
    // A 960-byte file has no such rows: saved whole later, they are 0.
    nes::Document doc;
    std::string msg;
    ASSERT_TRUE(nes::loadNam(doc, dir / "level.nam", msg));
    writeBytes(dir / "short.nam", pattern(960));
    ASSERT_TRUE(nes::loadNam(doc, dir / "short.nam", msg));
    ASSERT_TRUE(nes::saveNam(doc, dir / "short.nam", msg, -1, 1024));
    for (int i = 1016; i < 1024; ++i) EXPECT_EQ(get(dir / "short.nam")[i], 0) << i;
}

// Those bits belong to the screen the file was read into: a new screen of the map saves as 0,
// the screen they came from keeps them, through the project file too.
TEST(NamFile, RowsBelowTheScreenStayWithTheirScreen) {
    TempDir dir;
    Bytes file = pattern(1024);
    for (int i = 0; i < 8; ++i) file[1016 + i] = static_cast<unsigned char>(0xA0 + i % 4);
    writeBytes(dir / "level.nam", file);
    nes::Document doc;
    std::string msg;
    ASSERT_TRUE(nes::loadNam(doc, dir / "level.nam", msg)) << msg;
    ASSERT_EQ(nes::addMapScreen(doc, 0, 1, 0, false, msg), 1) << msg;
    ASSERT_TRUE(nes::switchScreen(doc, 1));
    const auto belowBits = [&](const std::string& name) {
        Bytes bits;
        for (unsigned char b : get(dir / name)) bits.push_back(b);
        bits.erase(bits.begin(), bits.begin() + 1016);
        for (unsigned char& b : bits) b &= 0xF0;
        return bits;
    };
    const Bytes theirs = {0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0};
    ASSERT_TRUE(nes::saveNam(doc, dir / "blank.nam", msg)) << msg;
    EXPECT_EQ(belowBits("blank.nam"), Bytes(8, 0));

    ASSERT_TRUE(nes::saveProject(doc, dir / "map.pxp", msg)) << msg;
    nes::Document back;
    ASSERT_TRUE(nes::loadProject(back, dir / "map.pxp", msg)) << msg;
    for (nes::Document* d : {&doc, &back}) {
        ASSERT_TRUE(nes::switchScreen(*d, 0));
        ASSERT_TRUE(nes::saveNam(*d, dir / "first.nam", msg)) << msg;
        EXPECT_EQ(belowBits("first.nam"), theirs);
        ASSERT_TRUE(nes::switchScreen(*d, 1));
        ASSERT_TRUE(nes::saveNam(*d, dir / "second.nam", msg)) << msg;
        EXPECT_EQ(belowBits("second.nam"), Bytes(8, 0));
    }
}

// A packed nametable goes back to its own file packed as it came, and keeps the length it unpacks
// to (960: the tiles alone, saying so when the palettes cannot go in); another path is raw, of that
// length too, unless a packing is asked for.
TEST(NamFile, PackedFileKeepsItsForm) {
    TempDir dir;
    Bytes tiles(960);
    for (size_t i = 0; i < tiles.size(); ++i) tiles[i] = static_cast<unsigned char>(i / 40);
    std::string msg;
    writeBytes(dir / "title.nam", nes::rleEncode(tiles, &msg));
    nes::Document doc;
    ASSERT_TRUE(nes::loadByExtension(doc, dir / "title.nam", msg)) << msg;
    const auto unpacked = [&](const std::string& name, bool rle) {
        const Bytes b = get(dir / name);
        Bytes raw;
        EXPECT_TRUE(rle ? nes::rleDecode(b.data(), b.size(), raw) : nes::lz4Decompress(b.data(), b.size(), raw, 4096)) << name;
        return raw;
    };
    doc.state.nametable.tiles[1] = 77;
    tiles[1] = 77;
    ASSERT_TRUE(nes::saveNam(doc, dir / "title.nam", msg)) << msg;
    EXPECT_EQ(unpacked("title.nam", true), tiles);
    EXPECT_EQ(msg, "");
    doc.state.nametable.attributes[3] = 2;
    ASSERT_TRUE(nes::saveNam(doc, dir / "title.nam", msg)) << msg;
    EXPECT_EQ(unpacked("title.nam", true), tiles);
    // No other file holds the palettes: the nametable stays unsaved.
    EXPECT_EQ(msg, "The file holds the 960 tile bytes alone: the screen's palettes are in no file, so the nametable stays "
                   "unsaved.");
    msg.clear();
    ASSERT_TRUE(nes::saveNam(doc, dir / "title.bin", msg, nes::NamLz4)) << msg;
    EXPECT_EQ(unpacked("title.bin", false), tiles);
    ASSERT_TRUE(nes::saveNam(doc, dir / "other.nam", msg)) << msg;
    EXPECT_EQ(get(dir / "other.nam"), tiles);
}

TEST(NamFile, RawFileOfNametableSizeWithOtherExtensionIsRaw) {
    TempDir dir;
    nes::Document doc;
    std::string msg;
    writeBytes(dir / "level.bin", pattern(1024));
    ASSERT_TRUE(nes::loadNam(doc, dir / "level.bin", msg)) << msg;
    EXPECT_EQ(doc.state.nametable.tiles[500], pattern(1024)[500]);
}

// --- Palette -------------------------------------------------------------------------------------

TEST(PalFile, BackgroundOnlyAndFullPalettes) {
    TempDir dir;
    nes::Document doc;
    doc.palDirty = 1;
    const nes::Palettes before = doc.state.palettes;
    std::string msg;
    ASSERT_TRUE(nes::loadPal(doc, kData + "/files/background.pal", msg)) << msg;
    EXPECT_EQ(doc.state.palettes.get(1, 1), 0x05);
    EXPECT_EQ(doc.state.palettes.get(3, 3), 0x22);
    for (int p = 4; p < 8; ++p)
        for (int j = 1; j < 4; ++j) EXPECT_EQ(doc.state.palettes.get(p, j), before.get(p, j));
    for (int p = 0; p < 8; ++p) EXPECT_EQ(doc.state.palettes.colors[p * 4], 0x0F);
    EXPECT_EQ(doc.palDirty, 0);
    EXPECT_EQ(doc.undoStack.size(), 1u);
    EXPECT_EQ(doc.undoLabels.back(), "Palette");

    // A palette saved to any extension is raw bytes; a 16-byte file keeps its size, the background
    // palettes alone, until all 32 bytes are asked for.
    const nes::Palettes& live = doc.state.palettes;
    ASSERT_TRUE(nes::savePal(doc, dir / "p.rle", msg));
    EXPECT_EQ(get(dir / "p.rle"), Bytes(live.colors, live.colors + 16));
    EXPECT_EQ(doc.palPath, dir / "p.rle");
    ASSERT_TRUE(nes::savePal(doc, dir / "full.pal", msg, 32));
    EXPECT_EQ(get(dir / "full.pal"), Bytes(live.colors, live.colors + 32));
    ASSERT_TRUE(nes::savePal(doc, dir / "again.pal", msg));
    EXPECT_EQ(get(dir / "again.pal").size(), 32u);
    ASSERT_TRUE(nes::savePal(doc, dir / "again.pal", msg, 16));
    EXPECT_EQ(get(dir / "again.pal").size(), 16u);
    nes::Document other;
    ASSERT_TRUE(nes::loadByExtension(other, dir / "full.pal", msg));
    ASSERT_TRUE(nes::savePal(other, dir / "copy.pal", msg));
    EXPECT_EQ(get(dir / "copy.pal"), get(dir / "full.pal"));
    // A new document writes all 32 bytes.
    nes::Document fresh;
    ASSERT_TRUE(nes::savePal(fresh, dir / "new.pal", msg));
    EXPECT_EQ(get(dir / "new.pal").size(), 32u);
}

// --- Dispatch and broken files -------------------------------------------------------------------

TEST(LoadByExtension, PackedProbeChoosesNametableOrChr) {
    TempDir dir;
    std::string msg;
    const std::pair<size_t, bool> cases[] = {{1024, true}, {960, true}, {4096, false}, {16, false}};
    for (const auto& c : cases) {
        for (const char* ext : {".rle", ".lz4"}) {
            Bytes raw = pattern(c.first, 4);
            for (auto& b : raw) b &= 0x7F;  // leave RLE a free tag byte
            const Bytes packed = std::string(ext) == ".rle" ? nes::rleEncode(raw, nullptr) : nes::lz4Compress(raw);
            const std::string path = dir / ("p" + std::to_string(c.first) + ext);
            writeBytes(path, packed);
            nes::Document doc;
            ASSERT_TRUE(nes::loadByExtension(doc, path, msg)) << path << ": " << msg;
            EXPECT_EQ(doc.namPath == path, c.second) << path;
            EXPECT_EQ(doc.chrPath == path, !c.second) << path;
            if (!c.second) EXPECT_EQ(doc.state.chr.tileCount, static_cast<int>(c.first / 16)) << path;
        }
    }
}

TEST(LoadByExtension, UnknownTypes) {
    nes::Document doc;
    const Snapshot before(doc);
    std::string msg;
    EXPECT_FALSE(nes::loadByExtension(doc, "notes.TXT", msg));
    EXPECT_EQ(msg, "Unsupported file type: .txt");
    msg.clear();
    EXPECT_FALSE(nes::loadByExtension(doc, "folder.d/README", msg));
    EXPECT_EQ(msg, "Unsupported file type: ");
    EXPECT_TRUE(Snapshot(doc) == before);
}

TEST(LoadByExtension, BrokenFilesChangeNothing) {
    struct Case {
        const char* file;
        const char* message;
        bool (*load)(nes::Document&, const std::string&, std::string&);
    };
    const Case cases[] = {
        {"tiny.chr", "File is too small to be CHR data", nes::loadByExtension},
        {"odd_size.chr", "CHR size must be a multiple of 16 bytes", nes::loadByExtension},
        {"no_end_marker.rle", "Not a compressed nametable or CHR", nes::loadByExtension},
        {"no_end_marker.rle", "Not valid neslib RLE data", nes::loadChr},
        {"no_end_marker.rle", "Nametable must be 960 or 1024 bytes, or neslib RLE data that unpacks to that", nes::loadNam},
        {"run_before_literal.rle", "Not a compressed nametable or CHR", nes::loadByExtension},
        {"truncated_literals.lz4", "Not a compressed nametable or CHR", nes::loadByExtension},
        {"truncated_literals.lz4", "Not valid LZ4 data", nes::loadChr},
        {"truncated_literals.lz4", "Nametable LZ4 data must unpack to 960 or 1024 bytes", nes::loadNam},
        {"offset_zero.lz4", "Not a compressed nametable or CHR", nes::loadByExtension},
        {"empty.lz4", "Not a compressed nametable or CHR", nes::loadByExtension},
        {"empty.lz4", "File is too small to be CHR data", nes::loadChr},
        {"odd_unpacked.lz4", "Not a compressed nametable or CHR", nes::loadByExtension},
        {"odd_unpacked.lz4", "File is too small to be CHR data", nes::loadChr},
        {"size_1000.nam", "Nametable must be 960 or 1024 bytes, or neslib RLE data that unpacks to that", nes::loadByExtension},
        {"size_24.pal", "Palette must be 16 or 32 bytes", nes::loadByExtension},
        {"size_1000.nam", "Palette must be 16 or 32 bytes", nes::loadPal},
        {"missing.chr", "Could not read ", nes::loadByExtension},
        {"missing.pal", "Could not read ", nes::loadPal},
        {"missing.nam", "Could not read ", nes::loadNam},
        {"missing.rle", "Could not read ", nes::loadByExtension},
    };
    for (const Case& c : cases) {
        nes::Document doc;
        fill(doc);
        const Snapshot before(doc);
        const std::string path = kData + "/broken/" + c.file;
        std::string msg;
        EXPECT_FALSE(c.load(doc, path, msg)) << c.file;
        if (std::string(c.message) == "Could not read ") {
            EXPECT_EQ(msg, "Could not read " + path + ": No such file or directory") << c.file;
        } else {
            EXPECT_EQ(msg, c.message) << c.file;
        }
        EXPECT_TRUE(Snapshot(doc) == before) << c.file;
    }
}

TEST(LoadByExtension, OversizedFilesAreRefusedBeforeReading) {
    TempDir dir;
    nes::Document doc;
    fill(doc);
    const Snapshot before(doc);
    // Sparse files: large on paper, no disk used.
    for (const char* name : {"huge.chr", "huge.rle", "huge.lz4", "huge.nam", "huge.pal"}) {
        { std::ofstream f(dir / name, std::ios::binary); }
        fs::resize_file(dir / name, 1ull << 30);
        std::string msg;
        EXPECT_FALSE(nes::loadByExtension(doc, dir / name, msg)) << name;
        EXPECT_FALSE(msg.empty()) << name;
        EXPECT_TRUE(Snapshot(doc) == before) << name;
    }
}

TEST(Saves, WriteFailureKeepsPathsAndFlags) {
    TempDir dir;
    nes::Document doc;
    fill(doc);
    doc.chrDirty = doc.palDirty = doc.namDirty = 1;
    const std::string bad = dir / "missing-folder/x";
    std::string msg;
    EXPECT_FALSE(nes::saveChr(doc, bad + ".chr", msg));
    EXPECT_EQ(msg, "Could not write " + bad + ".chr: No such file or directory");
    EXPECT_FALSE(nes::saveNam(doc, bad + ".nam", msg));
    EXPECT_EQ(msg, "Could not write " + bad + ".nam: No such file or directory");
    EXPECT_FALSE(nes::savePal(doc, bad + ".pal", msg));
    EXPECT_EQ(msg, "Could not write " + bad + ".pal: No such file or directory");
    EXPECT_EQ(doc.chrPath, "old.chr");
    EXPECT_EQ(doc.namPath, "old.nam");
    EXPECT_EQ(doc.palPath, "old.pal");
    EXPECT_EQ(doc.chrDirty + doc.palDirty + doc.namDirty, 3);
}

}  // namespace
