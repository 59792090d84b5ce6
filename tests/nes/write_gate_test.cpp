// What a write over a bound file meets: links followed while they lead where the user opened
// them, and asked about once they appeared, changed or lead to nothing; anything but a plain file;
// changes that keep the file's size and time; and a change made while the write was under way.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "nes/document.h"
#include "nes/names.h"
#include "nes/fileio.h"
#include "nes/codec.h"
#include "nes/project.h"
#include "tests/nes/side_file_bytes.h"
#include "tests/temp_dir.h"

using namespace nes;
using Bytes = std::vector<unsigned char>;
namespace fs = std::filesystem;

namespace {

using side_file_bytes::chrFile;
using side_file_bytes::fileBytes;

std::string normal(const fs::path& p) { return p.lexically_normal().string(); }

// Another program's edit in place: the same file and size, and its time put back as it was.
void editKeepingSizeAndTime(const std::string& path, size_t at) {
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekg(std::streamoff(at));
        const char was = char(f.get());
        f.seekp(std::streamoff(at));
        f.put(char(was ^ 0x5A));
    }
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    ASSERT_EQ(after.st_ino, before.st_ino);
    ASSERT_EQ(after.st_size, before.st_size);
    ASSERT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

// A game folder proj/ with art.chr bound and saved as art.pxp, and a folder outside it.
struct Game {
    TempDir dir;
    Document doc;
    std::string chr, project;

    Game() : chr(dir / "proj/art.chr"), project(dir / "proj/art.pxp") {
        fs::create_directories(dir.path / "proj");
        fs::create_directories(dir.path / "outside");
        writeBytes(chr, chrFile(256));
        std::string msg;
        EXPECT_TRUE(loadChr(doc, chr, msg)) << msg;
        EXPECT_TRUE(saveProject(doc, project, msg)) << msg;
    }
};

}  // namespace

// A CHR opened through a link is followed: a save writes the shared file and says where it lands,
// the project records the link and follows it when reopened, also after the whole folder moved.
TEST(WriteGate, LinkTheUserOpenedIsFollowedAlsoAfterReopening) {
    TempDir dir;
    fs::create_directories(dir.path / "games/proj");
    fs::create_directories(dir.path / "games/shared");
    writeBytes(dir / "games/shared/tiles.chr", chrFile(256));
    fs::create_symlink("../shared/tiles.chr", dir.path / "games/proj/art.chr");
    Document doc;
    std::string msg;
    ASSERT_TRUE(loadChr(doc, dir / "games/proj/art.chr", msg)) << msg;
    EXPECT_EQ(doc.bound.stamp[FileChr].link, normal(dir.path / "games/shared/tiles.chr"));
    ASSERT_TRUE(saveProject(doc, dir / "games/proj/art.pxp", msg)) << msg;
    EXPECT_TRUE(outsideProjectFolder(doc, doc.chrPath));
    EXPECT_EQ(writeLandsIn(doc.chrPath), normal(dir.path / "games/shared"));

    fs::rename(dir.path / "games", dir.path / "moved");  // a folder of games copied elsewhere
    for (int tile = 3; tile <= 4; ++tile) {
        SCOPED_TRACE(tile);
        Document again;
        const std::string chr = dir / "moved/proj/art.chr";
        ASSERT_TRUE(loadProject(again, dir / "moved/proj/art.pxp", msg)) << msg;
        EXPECT_TRUE(msg.empty()) << msg;
        EXPECT_EQ(again.chrPath, chr);
        EXPECT_EQ(again.sideDiffersOnOpen[FileChr], 0);
        EXPECT_EQ(checkWrite(again, FileChr, chr).risk, WriteRisk::None);
        again.beginEdit(EditTiles);
        again.state.chr.layers[0].tiles[size_t(tile)].pixels[0] = 3;
        again.state.chr.recomposite(tile);
        ASSERT_TRUE(saveChr(again, chr, msg)) << msg;
        ASSERT_TRUE(saveProject(again, again.projectPath, msg)) << msg;
        EXPECT_TRUE(fs::is_symlink(chr));
        Document shared;
        ASSERT_TRUE(loadChr(shared, dir / "moved/shared/tiles.chr", msg)) << msg;
        EXPECT_EQ(shared.state.chr.composite[size_t(tile)].pixels[0], 3);
    }
}

// Whatever took the bound file's place since it was read is asked about, naming where a write
// would land: a link that appeared (to a file not there yet, to another file, to a named pipe), a
// named pipe itself, a link that leads elsewhere than it did, or to nothing any more. The project
// file alike.
TEST(WriteGate, WhatTookTheFilesPlaceIsAskedAbout) {
    const struct Case {
        const char* name;
        std::function<void(Game&)> replace;
        WriteRisk risk;
        FileLook::Kind kind;
        const char* lands;  // in the temporary folder; "" the bound path itself
    } cases[] = {
        {"a link to a file not there yet",
         [](Game& g) { fs::remove(g.chr), fs::create_symlink(g.dir.path / "outside/new.chr", g.chr); },
         WriteRisk::LinkChanged, FileLook::Missing, "outside/new.chr"},
        {"a link to another file",
         [](Game& g) {
             writeBytes(g.dir / "outside/other.chr", chrFile(256));
             fs::remove(g.chr), fs::create_symlink(g.dir.path / "outside/other.chr", g.chr);
         },
         WriteRisk::LinkChanged, FileLook::Regular, "outside/other.chr"},
        {"a link to a named pipe",
         [](Game& g) {
             ASSERT_EQ(::mkfifo((g.dir / "outside/pipe").c_str(), 0600), 0);
             fs::remove(g.chr), fs::create_symlink(g.dir.path / "outside/pipe", g.chr);
         },
         WriteRisk::LinkChanged, FileLook::Other, "outside/pipe"},
        {"a named pipe",
         [](Game& g) {
             fs::remove(g.chr);
             ASSERT_EQ(::mkfifo(g.chr.c_str(), 0600), 0);
         },
         WriteRisk::NotPlain, FileLook::Other, ""},
        {"a folder", [](Game& g) { fs::remove(g.chr), fs::create_directory(g.chr); }, WriteRisk::NotPlain,
         FileLook::Other, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        c.replace(g);
        const WriteCheck check = checkWrite(g.doc, FileChr, g.chr);
        EXPECT_EQ(check.risk, c.risk);
        EXPECT_EQ(check.look.kind, c.kind);
        EXPECT_EQ(check.look.link, *c.lands ? normal(g.dir.path / c.lands) : "");
        EXPECT_TRUE(changedOutside(g.doc, FileChr));
    }

    // Opened through a link: the link pointed elsewhere, or its file gone.
    Game g;
    writeBytes(g.dir / "outside/a.chr", chrFile(256));
    writeBytes(g.dir / "outside/b.chr", chrFile(256));
    fs::remove(g.chr);
    fs::create_symlink(g.dir.path / "outside/a.chr", g.chr);
    std::string msg;
    ASSERT_TRUE(loadChr(g.doc, g.chr, msg)) << msg;
    EXPECT_EQ(checkWrite(g.doc, FileChr, g.chr).risk, WriteRisk::None);
    fs::remove(g.chr);
    fs::create_symlink(g.dir.path / "outside/b.chr", g.chr);
    WriteCheck check = checkWrite(g.doc, FileChr, g.chr);
    EXPECT_EQ(check.risk, WriteRisk::LinkChanged);
    EXPECT_EQ(check.wasLink, normal(g.dir.path / "outside/a.chr"));
    fs::remove(g.chr);
    fs::create_symlink(g.dir.path / "outside/a.chr", g.chr);
    fs::remove(g.dir.path / "outside/a.chr");
    EXPECT_EQ(checkWrite(g.doc, FileChr, g.chr).risk, WriteRisk::NoTarget);
    // A plain file that is gone is made again where it was.
    fs::remove(g.chr);
    ASSERT_TRUE(saveChr(g.doc, g.chr, msg)) << msg;
    fs::remove(g.chr);
    EXPECT_EQ(checkWrite(g.doc, FileChr, g.chr).risk, WriteRisk::None);

    // The project file replaced by a link to a file not there yet.
    fs::remove(g.project);
    fs::create_symlink(g.dir.path / "outside/art.pxp", g.project);
    check = checkWrite(g.doc, FileProject, g.project);
    EXPECT_EQ(check.risk, WriteRisk::LinkChanged);
    EXPECT_EQ(check.look.link, normal(g.dir.path / "outside/art.pxp"));
}

// A reopened project follows a side path's link only where the project saw it lead: a link that
// appeared since is bound as the plain file the project knew, so a save through it asks; a link to
// nothing is named and not bound. A long path is shortened in the notes as everywhere.
TEST(WriteGate, ReopenedProjectAsksAboutALinkThatAppeared) {
    Game g;
    writeBytes(g.dir / "outside/other.chr", chrFile(256));
    fs::remove(g.chr);
    fs::create_symlink(g.dir.path / "outside/other.chr", g.chr);
    Document doc;
    std::string msg;
    ASSERT_TRUE(loadProject(doc, g.project, msg)) << msg;
    EXPECT_NE(msg.find("art.chr, is a link to " + shortText(normal(g.dir.path / "outside/other.chr")) +
                       ", which it was not when the project was saved: Save All asks before writing it."),
              std::string::npos)
        << msg;
    EXPECT_EQ(doc.chrPath, g.chr);
    EXPECT_EQ(checkWrite(doc, FileChr, g.chr).risk, WriteRisk::LinkChanged);

    fs::remove(g.chr);
    fs::create_symlink(g.dir.path / "outside/gone.chr", g.chr);
    ASSERT_TRUE(loadProject(doc, g.project, msg)) << msg;
    EXPECT_NE(msg.find("art.chr, is a link to " + shortText(normal(g.dir.path / "outside/gone.chr")) + ", which is not there"),
              std::string::npos)
        << msg;
    EXPECT_TRUE(doc.chrPath.empty());
}

// Another program's edit that keeps the file's size and time (a coarse clock, a tool that puts the
// old time back) is seen: the content is compared before every write.
TEST(WriteGate, ChangeKeepingSizeAndTimeIsSeen) {
    for (const DocFile file : {FileChr, FileProject}) {
        SCOPED_TRACE(int(file));
        Game g;
        ASSERT_FALSE(changedOutside(g.doc, file));
        editKeepingSizeAndTime(g.doc.path(file), file == FileChr ? 5 * 16 : 40);
        EXPECT_TRUE(changedOutside(g.doc, file));
        EXPECT_EQ(checkWrite(g.doc, file, g.doc.path(file)).risk, WriteRisk::Changed);
    }
}

// A guarded write looks again right before its rename: a change made in the window after the
// flush leaves the file as the other program made it, with nothing left behind; a link pointed
// elsewhere meanwhile takes the write to neither file.
TEST(WriteGate, ChangeBeforeTheRenameStopsTheWrite) {
    TempDir dir;
    const std::string file = dir / "a.chr";
    writeBytes(file, chrFile(4));
    WriteGuard guard;
    guard.seen = lookAt(file);
    int calls = 0;
    setWriteHookForTests([&](WriteStep step, const std::string& path) {
        if (step != WriteStep::BeforeRename) return;
        ++calls;
        EXPECT_EQ(path, file);
        editKeepingSizeAndTime(file, 20);
    });
    Bytes theirs = chrFile(4);
    theirs[20] ^= 0x5A;
    std::string msg;
    EXPECT_FALSE(writeFile(file, chrFile(8), msg, &guard));
    setWriteHookForTests(nullptr);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(guard.changed);
    EXPECT_NE(msg.find("changed by another program while it was being saved"), std::string::npos) << msg;
    EXPECT_EQ(fileBytes(file), theirs);
    EXPECT_EQ(dir.entries(), 1u);

    // Unchanged since the look: written.
    WriteGuard fresh;
    fresh.seen = lookAt(file);
    ASSERT_TRUE(writeFile(file, chrFile(8), msg, &fresh)) << msg;
    EXPECT_FALSE(fresh.changed);
    EXPECT_EQ(fileBytes(file), chrFile(8));

    // Through a link that another program points elsewhere before the rename.
    writeBytes(dir / "b.chr", chrFile(2));
    fs::create_symlink(dir.path / "a.chr", dir.path / "link.chr");
    WriteGuard linked;
    linked.seen = lookAt(dir / "link.chr");
    EXPECT_EQ(linked.seen.link, normal(dir.path / "a.chr"));
    setWriteHookForTests([&](WriteStep step, const std::string&) {
        if (step != WriteStep::BeforeRename) return;
        fs::remove(dir.path / "link.chr");
        fs::create_symlink(dir.path / "b.chr", dir.path / "link.chr");
    });
    EXPECT_FALSE(writeFile(dir / "link.chr", chrFile(1), msg, &linked));
    setWriteHookForTests(nullptr);
    EXPECT_TRUE(linked.changed);
    EXPECT_EQ(fileBytes(dir / "a.chr"), chrFile(8));
    EXPECT_EQ(fileBytes(dir / "b.chr"), chrFile(2));
    EXPECT_EQ(dir.entries(), 3u);
}

namespace {

// The gate's look at the bound CHR, and a guarded write of other tiles over it: what a Save of it
// does.
struct GuardedSave {
    WriteCheck check;
    bool wrote = false;
    WriteGuard guard;
    std::string message;
};
GuardedSave saveThroughTheGate(Game& g, const Bytes& tiles = chrFile(8)) {
    GuardedSave s;
    s.check = checkWrite(g.doc, FileChr, g.chr);
    s.guard.seen = s.check.look;
    s.wrote = writeFile(g.chr, tiles, s.message, &s.guard);
    return s;
}

// A file as large as `size` bytes without writing them: nothing reads it before its size is seen.
void growTo(const std::string& path, unsigned long long size) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
}

}  // namespace

// What the gate can't look at is a risk, named as found: a file grown past what the editor reads, a
// loop of links, a link put at the name while the look followed the path. A write the user allows
// over a file it couldn't read still goes only where the look found it, while its size and time are
// what the look saw.
TEST(WriteGate, WhatTheGateCouldNotLookAtIsARisk) {
    const struct Case {
        const char* name;
        std::function<void(Game&)> make;
        WriteRisk risk;
        FileLook::Kind kind;
        const char* what;
    } cases[] = {
        {"grown past the read limit", [](Game& g) { growTo(g.chr, kReadFileLimit + 1); }, WriteRisk::Unread,
         FileLook::Unread, "the file is too large (268435457 bytes"},
        {"a loop of links",
         [](Game& g) {
             fs::remove(g.chr);
             fs::create_symlink("loop.chr", g.chr);
             fs::create_symlink("art.chr", g.dir.path / "proj/loop.chr");
         },
         WriteRisk::Unreachable, FileLook::Unreachable, "Too many levels of symbolic links"},
        {"a link put there while the look follows the path",
         [](Game& g) {
             writeBytes(g.dir / "outside/theirs.chr", chrFile(2));
             setWriteHookForTests([&g](WriteStep step, const std::string&) {
                 if (step != WriteStep::Looking) return;
                 fs::remove(g.chr);
                 fs::create_symlink(g.dir.path / "outside/theirs.chr", g.chr);
             });
         },
         WriteRisk::Unreachable, FileLook::Unreachable, "a link that changed while it was followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        c.make(g);
        const WriteCheck check = checkWrite(g.doc, FileChr, g.chr);
        setWriteHookForTests(nullptr);
        EXPECT_EQ(check.risk, c.risk);
        EXPECT_EQ(check.look.kind, c.kind);
        EXPECT_NE(check.look.what.find(c.what), std::string::npos) << check.look.what;
        EXPECT_TRUE(changedOutside(g.doc, FileChr));
    }
    // A grown file the user said to write over: written while it is as the look saw it, and not
    // once its size changed after the look.
    for (const bool grewAgain : {true, false}) {
        SCOPED_TRACE(grewAgain);
        Game g;
        growTo(g.chr, kReadFileLimit + 1);
        if (grewAgain)
            setWriteHookForTests([&g](WriteStep step, const std::string&) {
                if (step == WriteStep::BeforeRename) growTo(g.chr, kReadFileLimit + 2);
            });
        GuardedSave s = saveThroughTheGate(g);
        setWriteHookForTests(nullptr);
        EXPECT_EQ(s.wrote, !grewAgain) << s.message;
        EXPECT_EQ(s.guard.changed, grewAgain);
        EXPECT_EQ(fs::file_size(g.chr), grewAgain ? kReadFileLimit + 2 : chrFile(8).size());
        EXPECT_EQ(g.dir.entries(), 2u);
    }
    // The link in the file's place is never written through, whatever a save does.
    Game g;
    writeBytes(g.dir / "outside/theirs.chr", chrFile(2));
    setWriteHookForTests([&g](WriteStep step, const std::string&) {
        if (step != WriteStep::Looking) return;
        fs::remove(g.chr);
        fs::create_symlink(g.dir.path / "outside/theirs.chr", g.chr);
    });
    GuardedSave s = saveThroughTheGate(g);
    setWriteHookForTests(nullptr);
    EXPECT_FALSE(s.wrote);
    EXPECT_EQ(fileBytes(g.dir / "outside/theirs.chr"), chrFile(2));
    EXPECT_TRUE(fs::is_symlink(g.chr));
}

// The superuser's power to read and write past a file's permissions given up by this process, so
// it meets them as a plain user does (a plain user has none to give up).
static bool withoutPermissionOverride() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct caps[2] = {};
    if (::syscall(SYS_capget, &header, caps) != 0) return false;
    caps[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    return ::syscall(SYS_capset, &header, caps) == 0;
}

// A file another program made unreadable (mode 000), looked at as a plain user (the superuser reads
// it anyway): a risk that names why, and a write the user allows leaves a file the editor can read
// back. Run in a child that gives up the superuser's power over permissions.
TEST(WriteGate, UnreadableFileIsARiskForAPlainUser) {
    Game g;
    fs::permissions(g.chr, fs::perms::none);
    EXPECT_EXIT(
        {
            if (!withoutPermissionOverride()) _exit(3);
            const WriteCheck check = checkWrite(g.doc, FileChr, g.chr);
            if (check.risk != WriteRisk::Unread || check.look.what != "Permission denied") _exit(4);
            WriteGuard guard;
            guard.seen = check.look;
            std::string msg;
            if (!writeFile(g.chr, chrFile(8), msg, &guard)) _exit(5);
            if (lookAt(g.chr).kind != FileLook::Regular) _exit(6);
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

// A guarded write lands where the gate's look found the file, or nowhere: whatever another program
// puts at the name, or on the path, after the look (a link to a file outside, to a file not there,
// the file's folder swapped for a link to another, a file where there was none) stays as it is, and
// no file outside is written or made.
TEST(WriteGate, AGuardedWriteLandsWhereItsLookFoundTheFile) {
    const struct Case {
        const char* name;
        WriteStep step;
        std::function<void(Game&)> act;
        bool missingFirst;  // the look found no file there
    } cases[] = {
        {"a link to a file outside, as the write starts", WriteStep::Starting,
         [](Game& g) { fs::remove(g.chr), fs::create_symlink(g.dir.path / "outside/theirs.chr", g.chr); }, false},
        {"a link to a file outside, before the rename", WriteStep::BeforeRename,
         [](Game& g) { fs::remove(g.chr), fs::create_symlink(g.dir.path / "outside/theirs.chr", g.chr); }, false},
        {"a link to a file not there, before the rename", WriteStep::BeforeRename,
         [](Game& g) { fs::remove(g.chr), fs::create_symlink(g.dir.path / "outside/new.chr", g.chr); }, false},
        {"the folder swapped for a link to a copy", WriteStep::Starting,
         [](Game& g) {
             fs::rename(g.dir.path / "proj", g.dir.path / "proj.old");
             fs::copy(g.dir.path / "proj.old", g.dir.path / "outside/proj");
             fs::create_directory_symlink(g.dir.path / "outside/proj", g.dir.path / "proj");
         },
         false},
        {"a file where there was none, before the rename", WriteStep::BeforeRename,
         [](Game& g) { writeBytes(g.chr, chrFile(3)); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        writeBytes(g.dir / "outside/theirs.chr", chrFile(2));
        if (c.missingFirst) fs::remove(g.chr);
        setWriteHookForTests([&](WriteStep step, const std::string& path) {
            if (step == c.step && path == g.chr) c.act(g);
        });
        GuardedSave s = saveThroughTheGate(g);
        setWriteHookForTests(nullptr);
        EXPECT_FALSE(s.wrote);
        EXPECT_TRUE(s.guard.changed);
        EXPECT_NE(s.message.find("changed by another program while it was being saved"), std::string::npos) << s.message;
        EXPECT_EQ(fileBytes(g.dir / "outside/theirs.chr"), chrFile(2));
        EXPECT_FALSE(fs::exists(g.dir.path / "outside/new.chr"));
        if (fs::exists(g.dir.path / "proj.old/art.chr")) EXPECT_EQ(fileBytes(g.dir / "proj.old/art.chr"), chrFile(256));
        if (fs::exists(g.dir.path / "outside/proj/art.chr")) EXPECT_EQ(fileBytes(g.dir / "outside/proj/art.chr"), chrFile(256));
        if (c.missingFirst) EXPECT_EQ(fileBytes(g.chr), chrFile(3));
        for (const auto& e : fs::directory_iterator(g.dir.path / "proj"))
            EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
    }
}

// What a save records as written is what it wrote, told by the new file itself: another program's
// change right after the rename is a change made outside at the next look.
TEST(WriteGate, WhatASaveWroteIsWhatItWroteNotWhatThePathHoldsAfter) {
    Game g;
    Bytes theirs = chrFile(256);
    theirs[9 * 16] = 0x42;
    setWriteHookForTests([&](WriteStep step, const std::string& path) {
        if (step == WriteStep::Renamed && path == g.chr) writeBytes(g.chr, theirs);
    });
    std::string msg;
    g.doc.beginEdit(EditTiles);
    g.doc.state.chr.layers[0].tiles[0].pixels[0] = 3;
    g.doc.state.chr.recomposite(0);
    const bool saved = saveChr(g.doc, g.chr, msg);
    setWriteHookForTests(nullptr);
    ASSERT_TRUE(saved) << msg;
    EXPECT_EQ(fileBytes(g.chr), theirs);
    const FileStamp& written = g.doc.bound.stamp[FileChr];
    EXPECT_EQ(written.size, chrFile(256).size());
    EXPECT_NE(written.hash, lookAt(g.chr).stamp.hash);
    EXPECT_EQ(checkWrite(g.doc, FileChr, g.chr).risk, WriteRisk::Changed);
}

namespace {

// Inode and names of the file at path.
struct stat statOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st;
}

}  // namespace

// A file with other names (hard links) is asked about, and whether writing into every name may be
// offered: only when it had those names when the editor read it (a backup by hard links made since
// is never written through). By default the write is a new file, which leaves the other name
// holding what it held; in place only on the user's word, and only while the file has the names the
// look saw. A change to its content after the look stops the write as for any file.
TEST(WriteGate, AFileWithOtherNamesIsWrittenIntoThemOnlyOnTheUsersWord) {
    const struct Case {
        const char* name;
        bool linkedBeforeRead, intoEveryName;
        std::function<void(const std::string& chr, const std::string& other)> meanwhile;  // before the last check
        bool wrote, inPlace;
    } cases[] = {
        {"a new file by default", true, false, nullptr, true, false},
        {"a backup made since: a new file", false, false, nullptr, true, false},
        {"every name, as the user said", true, true, nullptr, true, true},
        {"every name, but another name appeared", true, true,
         [](const std::string& chr, const std::string& other) {
             fs::create_hard_link(chr, fs::path(other).parent_path() / "third.chr");
         },
         false, false},
        {"every name, but changed meanwhile", true, true,
         [](const std::string&, const std::string& other) { editKeepingSizeAndTime(other, 3); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir.path / "proj");
        fs::create_directories(dir.path / "outside");
        const std::string chr = dir / "proj/art.chr", other = dir / "outside/backup.chr";
        writeBytes(chr, chrFile(256));
        if (c.linkedBeforeRead) fs::create_hard_link(chr, other);
        Document doc;
        std::string msg;
        ASSERT_TRUE(loadChr(doc, chr, msg)) << msg;
        if (!c.linkedBeforeRead) fs::create_hard_link(chr, other);
        const Bytes before = fileBytes(chr);
        const ino_t inode = statOf(chr).st_ino;

        WriteGuard guard;
        const WriteCheck check = checkWrite(doc, FileChr, chr);
        EXPECT_EQ(check.risk, WriteRisk::HardLinked);
        EXPECT_TRUE(check.shared());
        EXPECT_EQ(check.look.names, 2u);
        EXPECT_EQ(check.wasNames, c.linkedBeforeRead ? 2u : 1u);
        EXPECT_EQ(check.everyNameKnown(), c.linkedBeforeRead);
        guard.seen = check.look;
        guard.intoEveryName = c.intoEveryName;
        if (c.meanwhile)
            setWriteHookForTests([&](WriteStep step, const std::string&) {
                if (step == WriteStep::BeforeRename) c.meanwhile(chr, other);
            });
        const bool wrote = writeFile(chr, chrFile(8), msg, &guard);
        setWriteHookForTests(nullptr);
        EXPECT_EQ(wrote, c.wrote) << msg;
        EXPECT_EQ(guard.inPlace, c.inPlace);
        EXPECT_EQ(guard.changed, !c.wrote);
        EXPECT_EQ(statOf(chr).st_ino == inode, !c.wrote || c.inPlace);
        if (c.wrote) EXPECT_EQ(fileBytes(chr), chrFile(8));
        // The other name holds the save only when written into every name; else what it held.
        const Bytes otherHolds = c.inPlace ? chrFile(8) : c.wrote ? before : fileBytes(chr);
        EXPECT_EQ(fileBytes(other), otherHolds);
        if (c.wrote && !c.inPlace) EXPECT_EQ(statOf(other).st_nlink, 1u);
    }
}

// The other names of a file a search of a folder finds, itself left out, never through a link.
TEST(WriteGate, OtherNamesAreFoundInTheFolderSearched) {
    TempDir dir;
    fs::create_directories(dir.path / "proj/gfx");
    fs::create_directories(dir.path / "outside");
    const std::string chr = dir / "proj/art.chr";
    writeBytes(chr, chrFile(4));
    fs::create_hard_link(chr, dir.path / "proj/gfx/copy.chr");
    fs::create_hard_link(chr, dir.path / "outside/backup.chr");
    fs::create_directory_symlink(dir.path / "outside", dir.path / "proj/through");
    writeBytes(dir / "proj/other.chr", chrFile(4));
    const struct stat st = statOf(chr);
    const OtherNames names = findOtherNames(dir / "proj", uint64_t(st.st_dev), uint64_t(st.st_ino), chr);
    EXPECT_TRUE(names.complete);
    EXPECT_EQ(names.found, std::vector<std::string>{normal(dir.path / "proj/gfx/copy.chr")});
    EXPECT_FALSE(findOtherNames(dir / "gone", uint64_t(st.st_dev), uint64_t(st.st_ino), chr).complete);
}

// The search for other names is bounded: it looks at no more entries than its limit, and at none
// once its time is spent; a search cut short is incomplete, one that saw every entry is not.
TEST(WriteGate, TheSearchForOtherNamesIsBounded) {
    TempDir dir;
    fs::create_directories(dir.path / "proj");
    const std::string chr = dir / "proj/art.chr";
    writeBytes(chr, chrFile(4));
    fs::create_hard_link(chr, dir.path / "proj/copy.chr");
    for (int i = 0; i < 30; ++i) writeBytes(dir / ("proj/f" + std::to_string(i)), {1});
    const struct stat st = statOf(chr);
    const struct Case {
        int entries, ms, looked;
        bool complete;
    } cases[] = {
        {10, 600000, 10, false},
        {31, 600000, 31, false},
        {32, 600000, 32, true},  // every entry: the two names and 30 files
        {20000, 0, 0, false},    // no time: nothing looked at
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + " entries, " + std::to_string(c.ms) + " ms");
        const OtherNames names = findOtherNames(dir / "proj", uint64_t(st.st_dev), uint64_t(st.st_ino), chr, c.entries, c.ms);
        EXPECT_EQ(names.looked, c.looked);
        EXPECT_EQ(names.complete, c.complete);
        if (c.complete) EXPECT_EQ(names.found, std::vector<std::string>{normal(dir.path / "proj/copy.chr")});
    }
}

// What another program puts at the name between the gate's swap and its swap back (a save of its
// own, by rename, after a change in place that the swap found) is kept beside the file, named in
// the guard and the message, and never removed; the name keeps what the swap took out. When only
// the change in place came, the swap back takes out the editor's own file, which goes.
TEST(WriteGate, TheSwapBackKeepsAnotherProgramsSave) {
    for (const bool theirSaveByRename : {true, false}) {
        SCOPED_TRACE(theirSaveByRename);
        Game g;
        // The other program holds the file open, as an editor of it does.
        const int theirs = ::open(g.chr.c_str(), O_RDWR);
        ASSERT_GE(theirs, 0);
        Bytes changed = chrFile(256), saved = chrFile(256);
        changed[40] ^= 0x5A;
        saved[80] ^= 0x3C;
        int exchanges = 0;
        setWriteHookForTests([&](WriteStep step, const std::string&) {
            if (step != WriteStep::Exchanged) return;
            ++exchanges;
            // The change in place reaches the file where the swap put it; the save by rename comes
            // to the name, over the editor's new file.
            ASSERT_EQ(::pwrite(theirs, changed.data() + 40, 1, 40), 1);
            if (!theirSaveByRename) return;
            writeBytes(g.dir / "proj/theirs.tmp", saved);
            fs::rename(g.dir.path / "proj/theirs.tmp", g.chr);
        });
        GuardedSave s = saveThroughTheGate(g);
        setWriteHookForTests(nullptr);
        ::close(theirs);
        EXPECT_EQ(exchanges, 1);
        EXPECT_FALSE(s.wrote);
        EXPECT_TRUE(s.guard.changed);
        EXPECT_EQ(fileBytes(g.chr), changed);
        const std::string kept = g.dir / "proj/art.kept.chr";
        if (theirSaveByRename) {
            EXPECT_EQ(s.guard.keptAs, kept);
            EXPECT_EQ(fileBytes(kept), saved);
            EXPECT_NE(s.message.find("kept beside it as art.kept.chr"), std::string::npos) << s.message;
        } else {
            EXPECT_TRUE(s.guard.keptAs.empty());
            EXPECT_FALSE(fs::exists(kept));
        }
        // Nothing else is left in the folder: no temporary file, no copy of the editor's.
        EXPECT_EQ(std::distance(fs::directory_iterator(g.dir.path / "proj"), fs::directory_iterator()),
                  theirSaveByRename ? 3 : 2);
    }
}

// Between the swap and the swap back the editor's new file stands at the name, and a program that
// opens the file there writes into it; the swap back takes it out again, and what it holds then
// (another program's bytes, also when they came after it was compared, or a file grown past the
// save) is kept beside the file and named, never removed. Bytes that leave it holding exactly the
// save keep nothing.
TEST(WriteGate, TheSwapBackKeepsAWriteIntoTheNewFile) {
    const Bytes save = chrFile(8);
    const struct Case {
        const char* name;
        WriteStep when;  // when the write into the new file comes
        size_t at;       // where it writes
        Bytes bytes;
        bool kept;
    } cases[] = {
        {"a tile changed at the name", WriteStep::Exchanged, 16, {0xA5, 0x5A}, true},
        {"a tile changed after the compare", WriteStep::RemovingOwn, 16, {0xA5, 0x5A}, true},
        {"bytes added past the end", WriteStep::Exchanged, save.size(), {1, 2, 3}, true},
        {"the save's own bytes written again", WriteStep::Exchanged, 16, Bytes(save.begin() + 16, save.begin() + 32), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        // The other program holds the file open, and changes it in place as the save goes in: the
        // swap finds that change and swaps back.
        const int theirs = ::open(g.chr.c_str(), O_RDWR);
        ASSERT_GE(theirs, 0);
        Bytes changed = chrFile(256);
        changed[40] ^= 0x5A;
        int atName = -1;
        setWriteHookForTests([&](WriteStep step, const std::string&) {
            if (step == WriteStep::Exchanged) {
                ASSERT_EQ(::pwrite(theirs, changed.data() + 40, 1, 40), 1);
                atName = ::open(g.chr.c_str(), O_RDWR);  // the editor's new file, at the name now
                ASSERT_GE(atName, 0);
            }
            if (step == c.when)
                ASSERT_EQ(::pwrite(atName, c.bytes.data(), c.bytes.size(), off_t(c.at)), ssize_t(c.bytes.size()));
        });
        GuardedSave s = saveThroughTheGate(g, save);
        setWriteHookForTests(nullptr);
        ::close(theirs);
        if (atName >= 0) ::close(atName);
        EXPECT_FALSE(s.wrote);
        EXPECT_TRUE(s.guard.changed);
        EXPECT_EQ(fileBytes(g.chr), changed);
        const std::string kept = g.dir / "proj/art.kept.chr";
        if (c.kept) {
            Bytes holds = save;
            if (holds.size() < c.at + c.bytes.size()) holds.resize(c.at + c.bytes.size());
            std::copy(c.bytes.begin(), c.bytes.end(), holds.begin() + long(c.at));
            EXPECT_EQ(s.guard.keptAs, kept);
            EXPECT_EQ(fileBytes(kept), holds);
            EXPECT_NE(s.message.find("kept beside it as art.kept.chr"), std::string::npos) << s.message;
        } else {
            EXPECT_TRUE(s.guard.keptAs.empty());
            EXPECT_FALSE(fs::exists(kept));
        }
        // Nothing else is left in the folder: no temporary file.
        EXPECT_EQ(std::distance(fs::directory_iterator(g.dir.path / "proj"), fs::directory_iterator()), c.kept ? 3 : 2);
    }
}

// The bound file's folder swapped for a link to another folder holding a copy: the write would land
// elsewhere than the file was read, which the gate says, naming both folders.
TEST(WriteGate, AFolderOnThePathSwappedForALinkIsARisk) {
    Game g;
    const std::string was = g.doc.bound.stamp[FileChr].folder;
    EXPECT_EQ(was, normal(g.dir.path / "proj"));
    fs::rename(g.dir.path / "proj", g.dir.path / "proj.old");
    fs::copy(g.dir.path / "proj.old", g.dir.path / "outside/proj");
    fs::create_directory_symlink(g.dir.path / "outside/proj", g.dir.path / "proj");
    for (const DocFile file : {FileChr, FileProject}) {
        const WriteCheck check = checkWrite(g.doc, file, g.doc.path(file));
        EXPECT_EQ(check.risk, WriteRisk::FolderChanged);
        EXPECT_EQ(check.wasFolder, was);
        EXPECT_EQ(check.look.folder, normal(g.dir.path / "outside/proj"));
    }
}

// One file holds one part: binding a part, by a save or by opening, to the file another part holds
// (by name, or by another name of the same file) is refused, naming the part that holds it; the
// file and the bindings stay as they were.
TEST(WriteGate, OneFileHoldsOnePart) {
    const struct Case {
        const char* name;
        DocFile first;
        const char* firstFile;
        DocFile second;
        const char* secondFile;
        const char* holder;
    } cases[] = {
        {"CHR then nametable in .rle", FileChr, "x.rle", FileNametable, "x.rle", "the CHR's file"},
        {"nametable then CHR in .rle", FileNametable, "x.rle", FileChr, "x.rle", "the nametable's file"},
        {"CHR then nametable in .lz4", FileChr, "x.lz4", FileNametable, "x.lz4", "the CHR's file"},
        {"nametable then CHR in .lz4", FileNametable, "x.lz4", FileChr, "x.lz4", "the nametable's file"},
        {"palette then CHR in .pal", FilePalette, "x.pal", FileChr, "x.pal", "the palette's file"},
        {"nametable then CHR in .nam", FileNametable, "x.nam", FileChr, "x.nam", "the nametable's file"},
        {"CHR, then the project over it", FileChr, "x.chr", FileProject, "x.chr", "the CHR's file"},
        {"the project, then CHR over it", FileProject, "p.pxp", FileChr, "p.pxp", "the project's own file"},
        {"nametable, then CHR through a link to it", FileNametable, "x.rle", FileChr, "link.rle",
         "the nametable's file"},
    };
    auto save = [](Document& doc, DocFile part, const std::string& path, std::string& msg) {
        switch (part) {
            case FileChr: return saveChr(doc, path, msg);
            case FilePalette: return savePal(doc, path, msg);
            case FileNametable: return saveNam(doc, path, msg);
            default: return saveProject(doc, path, msg);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        const std::string first = g.dir / ("proj/" + std::string(c.firstFile));
        const std::string second = g.dir / ("proj/" + std::string(c.secondFile));
        std::string msg;
        writeBytes(g.chr, Bytes(4096, 0));  // tiles RLE can pack
        ASSERT_TRUE(loadChr(g.doc, g.chr, msg)) << msg;
        ASSERT_TRUE(save(g.doc, c.first, first, msg)) << msg;
        if (second != first) fs::create_symlink(first, second);
        const Bytes held = fileBytes(first);
        const std::string bound = g.doc.path(c.second);
        EXPECT_FALSE(save(g.doc, c.second, second, msg));
        EXPECT_EQ(msg, "Could not write " + second + ": it is " + c.holder + ", and one file can't hold " +
                           (c.second == FileChr ? "the CHR" : c.second == FileNametable ? "the nametable" : "the project") +
                           " too");
        EXPECT_EQ(fileBytes(first), held);
        EXPECT_EQ(g.doc.path(c.first), first);
        EXPECT_EQ(g.doc.path(c.second), bound);
        // Opening the file into the other part is refused alike.
        if (c.second != FileProject && c.second != FilePalette && c.first != FileProject) {
            Document opened;
            ASSERT_TRUE(save(opened, c.first, first, msg)) << msg;
            EXPECT_FALSE(c.second == FileChr ? loadChr(opened, second, msg) : loadNam(opened, second, msg));
            EXPECT_NE(msg.find("Could not open " + second + ": it is "), std::string::npos) << msg;
        }
    }
}

// A project that names one file for two parts (made by hand) binds it to the part whose content it
// holds, else to the first, and says so; the other part stays in the project, bound to no file.
TEST(WriteGate, AProjectNamingOneFileTwiceBindsItOnce) {
    for (const bool holdsNametable : {true, false}) {
        SCOPED_TRACE(holdsNametable);
        TempDir dir;
        DocState s;
        s.nametable.tiles[3] = 7;
        std::vector<unsigned char> raw = holdsNametable ? s.nametable.encode(true) : Bytes(1024, 0x99);
        writeBytes(dir / "x.rle", rleEncode(raw, nullptr));
        SideFilePaths side;
        side.path[FileChr] = "x.rle";
        side.path[FileNametable] = "x.rle";
        SideFileLayout layout;
        layout.namPacking = NamRle;
        writeBytes(dir / "p.pxp", encodeProject(s, nullptr, &layout, &side));
        Document doc;
        std::string msg;
        ASSERT_TRUE(loadProject(doc, dir / "p.pxp", msg)) << msg;
        const DocFile bound = holdsNametable ? FileNametable : FileChr;
        const DocFile left = holdsNametable ? FileChr : FileNametable;
        EXPECT_EQ(doc.path(bound), dir / "x.rle");
        EXPECT_EQ(doc.path(left), "");
        EXPECT_NE(msg.find(std::string("The ") + (holdsNametable ? "CHR" : "nametable") +
                           " file this project was saved with, x.rle, is the " + (holdsNametable ? "nametable" : "CHR") +
                           " file too, and one file can't hold two parts: the project keeps its part"),
                  std::string::npos)
            << msg;
    }
}
