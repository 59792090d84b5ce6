// What a write over a bound file meets: links followed while they lead where the user opened
// them, and asked about once they appeared, changed or lead to nothing; anything but a plain file;
// changes that keep the file's size and time; and a change made while the write was under way.
#include <gtest/gtest.h>

#include <fcntl.h>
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
    setBeforeRenameHookForTests([&](const std::string& path) {
        ++calls;
        EXPECT_EQ(path, file);
        editKeepingSizeAndTime(file, 20);
    });
    Bytes theirs = chrFile(4);
    theirs[20] ^= 0x5A;
    std::string msg;
    EXPECT_FALSE(writeFile(file, chrFile(8), msg, &guard));
    setBeforeRenameHookForTests(nullptr);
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
    setBeforeRenameHookForTests([&](const std::string&) {
        fs::remove(dir.path / "link.chr");
        fs::create_symlink(dir.path / "b.chr", dir.path / "link.chr");
    });
    EXPECT_FALSE(writeFile(dir / "link.chr", chrFile(1), msg, &linked));
    setBeforeRenameHookForTests(nullptr);
    EXPECT_TRUE(linked.changed);
    EXPECT_EQ(fileBytes(dir / "a.chr"), chrFile(8));
    EXPECT_EQ(fileBytes(dir / "b.chr"), chrFile(2));
    EXPECT_EQ(dir.entries(), 3u);
}
