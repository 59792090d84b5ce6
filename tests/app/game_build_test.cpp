// The process helper and the game build without a window: stub scripts stand in for ca65, ld65 and
// the emulator and record their arguments and folder.
#include <fcntl.h>
#include <sched.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <future>
#include <thread>

#include "app/game_build.h"
#include "app/process.h"
#include "nes/gamefolder.h"
#include "nes/gamemodules.h"
#include "nes/gametemplate.h"
#include "nes/nexxt.h"
#include "nes/project.h"
#include "tests/app/game_build_fixture.h"
#include "tests/app/shell_test_fixture.h"
#include "tests/waits.h"

namespace fs = std::filesystem;

namespace {

void writeFile(const fs::path& p, const std::string& text, bool executable = false) {
    putText(p, text);
    if (executable) ::chmod(p.c_str(), 0755);
}

// A stub tool: appends "name|folder|args" to calls.txt next to it, prints a line, writes "out" to
// every file named after -o, -m, -Ln or --dbgfile as the cc65 tools do, ends with code.
std::string stub(const fs::path& dir, const std::string& name, int code, const std::string& extra = "") {
    const fs::path p = dir / name;
    writeFile(p,
              "#!/bin/sh\nprintf '%s|%s' '" + name + "' \"$PWD\" >> '" + (dir / "calls.txt").string() +
                  "'\nfor a in \"$@\"; do printf '|%s' \"$a\" >> '" + (dir / "calls.txt").string() +
                  "'; done\necho >> '" + (dir / "calls.txt").string() + "'\necho '" + name + " says hi'\n" +
                  "prev=\nfor a in \"$@\"; do case \"$prev\" in -o|-m|-Ln|--dbgfile) echo out > \"$a\";; esac; prev=$a; done\n" +
                  extra + "exit " + std::to_string(code) + "\n",
              true);
    return p.string();
}

// The time limit of tools that end: far past what a stub takes on a loaded machine, since only the
// tests of the limit itself are meant to reach it.
constexpr int kToolRoomMs = 300000;

// Drives the clock of runProcess's limit: it stands still until `passed` says the limit may pass,
// then moves on an hour at each look, past any limit, whenever that was set.
void limitPassesWhen(std::function<bool()> passed) {
    auto now = std::make_shared<std::chrono::steady_clock::time_point>();
    platform::setProcessClockForTests([now, passed] {
        if (passed()) *now += std::chrono::hours(1);
        return *now;
    });
}

// Whether the process runs: there and not a zombie waiting to be reaped.
bool alive(int pid) {
    const std::string state = readAll("/proc/" + std::to_string(pid) + "/stat");
    return !state.empty() && state.find(") Z") == std::string::npos;
}

// Waits for a process to go (by its end, not for a time, which a busy machine stretches); whether
// it went. A process that never goes holds the test to ctest's limit.
bool ends(int pid) { return waitForExits({pid}) && processEnded(pid); }

TEST(Process, ArgumentsFolderLogAndExitCodes) {
    TempDir t;
    const std::string tool = stub(t.path, "tool", 3);
    fs::create_directories(t.path / "work dir");
    const std::string log = t / "log.txt";
    writeFile(log, "before\n");
    EXPECT_EQ(platform::runProcess({tool, "a b", "\"q\";ls", ""}, (t.path / "work dir").string(), log, kToolRoomMs), 3);
    EXPECT_EQ(readAll(t.path / "calls.txt"), "tool|" + (t.path / "work dir").string() + "|a b|\"q\";ls|\n");
    EXPECT_EQ(readAll(log), "before\ntool says hi\n");
    // Standard input is /dev/null: a tool reading it ends at once.
    EXPECT_EQ(platform::runProcess({"sh", "-c", "read x; exit 4"}, t.str(), log, kToolRoomMs), 4);
    EXPECT_EQ(platform::runProcess({(t.path / "missing").string()}, t.str(), log, kToolRoomMs), -1);
    EXPECT_EQ(platform::runProcess({"no-such-tool-pixaroon"}, t.str(), log, kToolRoomMs), -1);
    EXPECT_EQ(platform::runProcess({tool}, (t.path / "no folder").string(), log, kToolRoomMs), -1);
    // A log that cannot be opened still runs the tool.
    EXPECT_EQ(platform::runProcess({tool}, t.str(), (t.path / "no" / "log").string(), kToolRoomMs), 3);
    // Extra environment entries reach the child over ours; the rest of ours stays.
    ::setenv("PIXAROON_KEPT", "kept", 1);
    const std::string envLog = t / "env.txt";
    EXPECT_EQ(platform::runProcess({"sh", "-c", "echo \"$HOME|$PIXAROON_NEW|$PIXAROON_KEPT\""}, t.str(), envLog, kToolRoomMs,
                                   {"HOME=/tmp/elsewhere", "PIXAROON_NEW=a=b"}),
              0);
    EXPECT_EQ(readAll(envLog), "/tmp/elsewhere|a=b|kept\n");
    ::unsetenv("PIXAROON_KEPT");
}

TEST(Process, StoppedWithItsGroupAtTheLimit) {
    TempDir t;
    const std::string pidFile = t / "child.pid";
    // The limit passes on the test's clock once the tool has started its child.
    limitPassesWhen([&] { return fs::exists(pidFile); });
    // Had the tool been waited for to its end, it would have left "finished".
    const int code = platform::runProcess({"sh", "-c",
                                           "sleep 30 & echo $! > '" + pidFile + ".part'; mv '" + pidFile + ".part' '" +
                                               pidFile + "'; sleep 30; : > '" + (t / "finished") + "'"},
                                          t.str(), t / "log.txt", 300);
    platform::setProcessClockForTests(nullptr);
    EXPECT_EQ(code, platform::kProcessTimedOut);
    EXPECT_FALSE(fs::exists(t.path / "finished"));
    const int child = std::stoi(readAll(pidFile));
    // The background sleep was in the tool's group: it goes too (or is a zombie waiting for init).
    EXPECT_TRUE(ends(child));
}

// A started program is ended with its group, SIGKILL after the grace when it ignores SIGTERM,
// and it dies with the program that started it even when that one ends without its shutdown (a
// crash, SIGKILL): nothing is left behind.
TEST(Process, StartedProgramsAreEndedAndDieWithTheirStarter) {
    TempDir t;
    const std::string deaf = t / "deaf";
    writeFile(deaf, "#!/bin/sh\ntrap '' TERM\nsleep 1000 &\necho $! > '" + (t / "child.pid") + "'\nexec sleep 1000\n", true);
    platform::ProcessSetup setup;
    setup.folder = t.str();
    const int id = platform::startProcess({deaf}, setup);
    ASSERT_GT(id, 0);
    std::string childPid;
    ASSERT_TRUE(waitUntil(
        [&] {
            childPid = readAll(t.path / "child.pid");
            return !childPid.empty() && childPid.back() == '\n';
        },
        id));
    const int child = std::stoi(childPid);
    EXPECT_TRUE(platform::processRunning(id));
    platform::endProcess(id, 50, true);
    EXPECT_FALSE(platform::processRunning(id));
    EXPECT_FALSE(alive(id));
    EXPECT_TRUE(ends(child));  // in its group

    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
        int started = platform::startProcess({"sleep", "1000"}, setup);
        ssize_t n = ::write(report[1], &started, sizeof started);
        (void)n;
        for (;;) ::pause();
    }
    ::close(report[1]);
    int orphan = 0;
    EXPECT_EQ(::read(report[0], &orphan, sizeof orphan), (ssize_t)sizeof orphan);
    ::close(report[0]);
    ::kill(starter, SIGKILL);
    ::waitpid(starter, nullptr, 0);
    ASSERT_GT(orphan, 0);
    EXPECT_TRUE(ends(orphan));
    if (alive(orphan)) ::kill(orphan, SIGKILL);
}

TEST(Process, ToolPathPrefersTheFolderThenBinThenPath) {
    TempDir t;
    EXPECT_EQ(toolPath("", "ca65"), "ca65");
    EXPECT_EQ(toolPath(t.str(), "ca65"), "ca65");
    writeFile(t.path / "bin" / "ca65", "", true);
    EXPECT_EQ(toolPath(t.str(), "ca65"), (t.path / "bin" / "ca65").string());
    writeFile(t.path / "ca65", "", true);
    EXPECT_EQ(toolPath(t.str(), "ca65"), (t.path / "ca65").string());
}

TEST(Process, BuildTaskRunsCa65ThenLd65) {
    TempDir t;
    const fs::path g = t.path / "hero_game";
    writeFile(g / "build_log.txt", "old log\n");
    writeFile(g / "hero.nes", "old rom");
    writeFile(g / "nes_mmc3.cfg", "cfg\n");
    GameToolJob job{g.string(), (g / "hero.nes").string(), stub(t.path, "ca65", 0), stub(t.path, "ld65", 0),
                    "__DPCM_START__=$FE00", "nes_mmc3.cfg", "__CHR_SIZE__=$2000", kToolRoomMs};
    GameBuildResult built = runGameBuild(job);
    EXPECT_EQ(built.error, "");
    EXPECT_EQ(built.romBytes, 4u);
    // Both tools run in the game folder, writing the outputs the build names into the build's own
    // folder by that folder's descriptor. It is gone again afterwards.
    const std::string calls = readAll(t.path / "calls.txt");
    EXPECT_EQ(calls, "ca65|" + g.string() + "|main.s|-o|/proc/self/fd/3/main.o|-g\n" + "ld65|" + g.string() +
                         "|-C|nes_mmc3.cfg|-D|__DPCM_START__=$FE00|-D|__CHR_SIZE__=$2000|/proc/self/fd/3/main.o|-o|"
                         "/proc/self/fd/3/hero.nes|-m|/proc/self/fd/3/game.map|-Ln|/proc/self/fd/3/game.lbl|--dbgfile|"
                         "/proc/self/fd/3/game.dbg\n");
    EXPECT_EQ(readAll(g / "build_log.txt"), "ca65 says hi\nld65 says hi\n");
    for (const char* name : {"main.o", "game.map", "game.lbl", "game.dbg", "hero.nes"})
        EXPECT_EQ(readAll(g / name), "out\n") << name;
    for (const fs::directory_entry& e : fs::directory_iterator(g))
        EXPECT_NE(e.path().filename().string().rfind(".build-", 0), 0u) << e.path();

    // Failures, and outputs the linker did not make: never a build of no ROM.
    // A ca65 that ends well without its object is ca65's failure, not the linker's (which, like the
    // real one, fails without it).
    struct Case {
        int ca65Code, ld65Code;
        std::string ca65Extra, ld65Extra, error;
    };
    const std::string logged = "ca65 says hi\nld65 says hi\n";
    const Case cases[] = {
        {2, 0, "", "", "ca65 found errors:\nca65 says hi\n"},
        {0, 1, "", "", "ld65 found errors:\n" + logged},
        {0, 0, "", "rm /proc/self/fd/3/hero.nes\n", "ld65 ended without writing hero.nes.\n" + logged},
        {0, 0, "", ": > /proc/self/fd/3/hero.nes\n", "ld65 ended without writing hero.nes.\n" + logged},
        {0, 0, "", "rm /proc/self/fd/3/game.dbg\n", "ld65 ended without writing game.dbg.\n" + logged},
        {0, 0, "rm /proc/self/fd/3/main.o\n", "[ -e /proc/self/fd/3/main.o ] || { echo \"ld65: Error: Input file 'main.o' not found\"; exit 1; }\n",
         "ca65 ended without writing main.o.\nca65 says hi\n"},
    };
    for (const Case& c : cases) {
        job.ca65 = stub(t.path, "ca65", c.ca65Code, c.ca65Extra);
        job.ld65 = stub(t.path, "ld65", c.ld65Code, c.ld65Extra);
        built = runGameBuild(job);
        EXPECT_EQ(built.error, c.error) << c.ca65Extra << c.ld65Extra;
        EXPECT_FALSE(fs::exists(g / "hero.nes")) << c.ca65Extra << c.ld65Extra;
    }
    job.ca65 = stub(t.path, "ca65", 0);
    job.ld65 = stub(t.path, "ld65", 0);
    job.ca65 = (t.path / "none" / "ca65").string();
    EXPECT_EQ(runGameBuild(job).error,
              "Couldn't start ca65 (" + job.ca65 + "). Set the cc65 tools folder in Workspaces > Settings.");
    job.ca65 = stub(t.path, "ca65", 0);
    job.ld65 = "no-such-ld65-pixaroon";
    EXPECT_EQ(runGameBuild(job).error, "Couldn't start ld65 (no-such-ld65-pixaroon).");

    // A folder standing at the log's name, as a racer that takes the name each time it is freed
    // would leave it: the build goes on with its log in its own folder.
    fs::remove(g / "build_log.txt");
    fs::create_directories(g / "build_log.txt");
    job.ld65 = stub(t.path, "ld65", 0);
    EXPECT_EQ(runGameBuild(job).error, "");
    EXPECT_EQ(readAll(g / "hero.nes"), "out\n");
}

// A tool still running at the limit is stopped, and the build says so, whether the tool printed
// something or not. The tools never end; the limit's clock is the test's, which passes the limit
// only once the tool has done what it does before it hangs.
TEST(Process, BuildTaskStopsAToolAtTheLimit) {
    TempDir t;
    const fs::path g = t.path / "hero_game";
    writeFile(g / "nes_mmc3.cfg", "cfg\n");
    const fs::path hung = t.path / "hung";
    limitPassesWhen([&] { return fs::exists(hung); });
    const std::string hang = ": > '" + hung.string() + "'\nexec sleep 100000\n";
    GameToolJob job{g.string(), (g / "hero.nes").string(), stub(t.path, "ca65", 0), stub(t.path, "ld65", 0, hang),
                    "__DPCM_START__=$FE00", "nes_mmc3.cfg", "__CHR_SIZE__=$2000", 200};
    EXPECT_EQ(runGameBuild(job).error,
              "ld65 was stopped: it was still running after 0.2 seconds, the longest a build's tool may take. It "
              "printed:\nca65 says hi\nld65 says hi\n");
    fs::remove(hung);
    writeFile(t.path / "quiet" / "ca65", "#!/bin/sh\n" + hang, true);
    job.ca65 = (t.path / "quiet" / "ca65").string();
    EXPECT_EQ(runGameBuild(job).error,
              "ca65 was stopped: it was still running after 0.2 seconds, the longest a build's tool may take, and had "
              "printed nothing.");
    platform::setProcessClockForTests(nullptr);
    EXPECT_FALSE(fs::exists(g / "hero.nes"));
}

// A full disk: the tools' messages go to a log on the same disk, so the linker fails without a
// word; the build says what happened, from the free space or from the message when there is one.
TEST(Process, BuildTaskSaysWhenTheDiskIsFull) {
    TempDir t;
    const fs::path g = t.path / "hero_game";
    writeFile(g / "nes.cfg", "cfg\n");
    writeFile(t.path / "ca65", "#!/bin/sh\necho o > \"$3\"\n", true);  // quiet, as ca65 is when all goes well
    GameToolJob job{g.string(), (g / "hero.nes").string(), (t.path / "ca65").string(), "", "__DPCM_START__=$FE00",
                    "nes.cfg", "__CHR_SIZE__=$2000", kToolRoomMs};
    const std::string full = "The disk holding " + g.string() + " is full: ld65 couldn't write the game. Make room on it and build again.";
    struct Case {
        std::string ld65;  // the stub's script
        unsigned long long freeBytes;
        std::string error;
    };
    const Case cases[] = {
        {"exit 1\n", 0, full},
        {"exit 1\n", 100 << 20, "ld65 failed (exit code 1) without a message."},
        {"echo \"ld65: Error: Cannot write to 'hero.nes': No space left on device\"\nexit 1\n", 100 << 20,
         full + "\nld65: Error: Cannot write to 'hero.nes': No space left on device\n"},
        {"echo 'ld65: Error: main.o: Bad object'\nexit 1\n", 0, "ld65 found errors:\nld65: Error: main.o: Bad object\n"},
    };
    for (const Case& c : cases) {
        writeFile(t.path / "ld65", "#!/bin/sh\n" + c.ld65, true);
        job.ld65 = (t.path / "ld65").string();
        job.freeBytes = [&c](int) { return c.freeBytes; };
        EXPECT_EQ(runGameBuild(job).error, c.error) << c.ld65 << c.freeBytes;
    }
    // ca65's own words about its output: the message names the game folder.
    writeFile(t.path / "ca65",
              "#!/bin/sh\necho \"ca65: Error: Cannot write to output file '$3': No space left on device\"\nexit 1\n", true);
    EXPECT_EQ(runGameBuild(job).error,
              "The disk holding " + g.string() + " is full: ca65 couldn't write the game. Make room on it and build again.\n"
              "ca65: Error: Cannot write to output file '/proc/self/fd/3/main.o': No space left on device\n");
}

// The real tools see the game folder as they do when run by hand in it: an include of "../", with
// a file of the same name inside the game folder as a decoy; a module folder that is a link to
// modules shared between games; an .incbin of a file that is a link; ld65's configuration a link
// to a shared one. The generated files are written into the game folder itself, and the outputs
// are renamed in from the build's own folder, which is gone afterwards.
TEST(Process, TheToolsSeeTheGameFolderAsByHand) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir t;
    const fs::path g = t.path / "hero_game";
    writeFile(t.path / "shared.inc", "  .byte $5A\n");
    writeFile(g / "shared.inc", "  .byte $DE\n");
    writeFile(t.path / "shared_modules" / "lib" / "module.s", "  .byte $4C\n");
    fs::create_directory_symlink(t.path / "shared_modules", g / "modules");
    writeFile(t.path / "art" / "tiles.bin", "\x11\x22");
    fs::create_symlink("../art/tiles.bin", g / "tiles.bin");
    // Outputs of the configuration's own land where its names say, seen from the game folder.
    writeFile(t.path / "shared.cfg",
              "MEMORY { ROM: start = $8000, size = $10, file = %O, fill = yes;\n"
              "  EXTRA: start = $0, size = $2, file = \"extra.bin\", fill = yes, fillval = $E1;\n"
              "  UP: start = $0, size = $2, file = \"../up.bin\", fill = yes, fillval = $B1; }\n"
              "SEGMENTS { CODE: load = ROM, type = ro; }\n");
    fs::create_symlink("../shared.cfg", g / "nes.cfg");
    writeFile(g / "main.s",
              ".segment \"CODE\"\n.include \"../shared.inc\"\n.include \"modules/lib/module.s\"\n"
              ".incbin \"tiles.bin\"\n.incbin \"chr.bin\"\n");
    GameToolJob job{g.string(), (g / "hero.nes").string(), "ca65", "ld65", "__DPCM_START__=$FFFA", "nes.cfg",
                    "__CHR_SIZE__=$2000", 20000};
    job.writeData = true;
    job.files.chr = {0x43, 0x43};
    job.projectDir = t.str();
    const GameBuildResult built = runGameBuild(job);
    ASSERT_EQ(built.error, "");
    EXPECT_EQ(readAll(g / "hero.nes"), std::string("\x5A\x4C\x11\x22\x43\x43") + std::string(10, '\0'));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(g / "chr.bin")));
    EXPECT_TRUE(fs::is_symlink(g / "modules"));
    EXPECT_NE(readAll(g / "game.map").find("\nmain.o:"), std::string::npos);
    EXPECT_NE(readAll(g / "game.dbg").find("name=\"../shared.inc\""), std::string::npos);
    EXPECT_NE(readAll(g / "game.dbg").find("oname=\"hero.nes\""), std::string::npos);
    EXPECT_EQ(readAll(g / "extra.bin"), "\xE1\xE1");
    EXPECT_EQ(readAll(t.path / "up.bin"), "\xB1\xB1");
    for (const fs::directory_entry& e : fs::directory_iterator(g))
        EXPECT_NE(e.path().filename().string().rfind(".", 0), 0u) << e.path();
}

// A build killed before its end (kill -9) leaves its own folder; the next build removes it, and
// the empty ones older versions left, but no folder a running build holds, none without a build's
// mark (a user's own ".build-…" folders, whatever their modes), nothing else in a build's folder
// and nothing a link leads to.
TEST(Process, LeftoverBuildFoldersOfKilledBuildsGo) {
    TempDir t;
    const fs::path g = t.path / "hero_game", outside = t.path / "outside";
    writeFile(g / "nes.cfg", "cfg\n");
    writeFile(outside / "keep.txt", "keep\n");
    const auto buildFolder = [&](const char* name) {
        writeFile(g / name / nes::kBuildFolderMark, "");
        writeFile(g / name / "hero.nes", "");
        writeFile(g / name / "main.o", "o");
        fs::permissions(g / name, fs::perms::owner_all);
    };
    buildFolder(".build-0000dead");
    buildFolder(".build-0000beef");
    buildFolder(".build-0000cafe");
    writeFile(g / ".build-0000cafe" / "notes" / "mine.txt", "mine\n");  // nothing a build makes
    fs::create_directories(g / ".build-0000abcd");                        // an older version's, empty
    // The user's own, made with umask 077: as private as a build's.
    writeFile(g / ".build-tools" / "pack.py", "print('pack')\n");
    writeFile(g / ".build-tools" / "lib" / "util.py", "pass\n");
    writeFile(g / ".build-12345678" / "pack.py", "print('pack')\n");
    fs::create_directories(g / ".build-9abcdef0");
    writeFile(g / ".build-9abcdef0" / nes::kBuildFolderMark / "x", "");  // a folder at the mark's name
    for (const char* user : {".build-tools", ".build-tools/lib", ".build-12345678"})
        fs::permissions(g / user, fs::perms::owner_all);
    fs::create_directory_symlink(outside, g / ".build-0000f00d");
    writeFile(outside / nes::kBuildFolderMark, "");
    // A build of another editor, still running, holds its folder's mark locked.
    const int held = ::open((g / ".build-0000beef" / nes::kBuildFolderMark).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    GameToolJob job{g.string(), (g / "hero.nes").string(), stub(t.path, "ca65", 0), stub(t.path, "ld65", 0),
                    "__DPCM_START__=$FE00", "nes.cfg", "__CHR_SIZE__=$2000", kToolRoomMs};
    EXPECT_EQ(runGameBuild(job).error, "");
    ::close(held);
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(g))
        if (e.path().filename().string().rfind(".build-", 0) == 0) left.push_back(e.path().filename());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{".build-0000beef", ".build-0000cafe", ".build-0000f00d", ".build-12345678",
                                              ".build-9abcdef0", ".build-tools"}));
    EXPECT_EQ(readAll(outside / "keep.txt"), "keep\n");
    EXPECT_TRUE(fs::exists(outside / nes::kBuildFolderMark));
    EXPECT_EQ(readAll(g / ".build-0000beef" / "main.o"), "o");
    EXPECT_EQ(readAll(g / ".build-0000cafe" / "notes" / "mine.txt"), "mine\n");
    EXPECT_EQ(readAll(g / ".build-tools" / "pack.py"), "print('pack')\n");
    EXPECT_EQ(readAll(g / ".build-tools" / "lib" / "util.py"), "pass\n");
    EXPECT_EQ(readAll(g / ".build-12345678" / "pack.py"), "print('pack')\n");
    EXPECT_TRUE(fs::exists(g / ".build-9abcdef0" / nes::kBuildFolderMark / "x"));
}

// A tool that prints megabytes: the message shows the start of it and names the log for the rest,
// and so does Show the Last Build Log.
TEST(Process, AHugeToolOutputShowsAnExcerptAndNamesTheLog) {
    TempDir t;
    const fs::path g = t.path / "hero_game";
    writeFile(g / "nes.cfg", "cfg\n");
    writeFile(t.path / "ca65",
              "#!/bin/sh\ni=0\nwhile [ $i -lt 20 ]; do echo \"main.s($i): Error: bad\"; i=$((i+1)); done\n"
              "head -c 10000000 /dev/zero | tr '\\0' 'x'\nexit 1\n",
              true);
    GameToolJob job{g.string(), (g / "hero.nes").string(), (t.path / "ca65").string(), "ld65", "__DPCM_START__=$FE00",
                    "nes.cfg", "__CHR_SIZE__=$2000", 20000};
    const std::string error = runGameBuild(job).error;
    const unsigned long long total = fs::file_size(g / "build_log.txt");
    EXPECT_GT(total, 10000000u);
    const std::string tail = "\n...\n(" + std::to_string(total) + " bytes of output in all: the whole of it is in " +
                             (g / "build_log.txt").string() + ")";
    EXPECT_EQ(error.rfind("ca65 found errors:\nmain.s(0): Error: bad\n", 0), 0u) << error.substr(0, 200);
    EXPECT_NE(error.find("main.s(19): Error: bad\n"), std::string::npos);
    EXPECT_LT(error.size(), 9000u);
    EXPECT_EQ(error.substr(error.size() - std::min(error.size(), tail.size())), tail);
    const std::string shown = readBuildLog(g.string());
    EXPECT_LT(shown.size(), 9000u);
    EXPECT_EQ(shown.rfind("main.s(0): Error: bad\n", 0), 0u);
    EXPECT_EQ(shown.substr(shown.size() - std::min(shown.size(), tail.size())), tail);
}


// The real tools, with the build's own folder renamed away and a link planted at its name, links
// at every output's name and a hard link to a file elsewhere at the log's, all in the moment just
// before ca65 starts: nothing is written outside the game folder, the outputs take the links'
// places, and ca65's messages still name the user's source.
TEST(Process, BuildTaskNeverWritesThroughLinksPlantedMidBuild) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir t;
    const fs::path g = t.path / "hero_game", outside = t.path / "outside";
    fs::create_directories(outside);
    writeFile(outside / "victim.txt", "victim\n");
    writeFile(g / "main.s", ".segment \"CODE\"\nreset: jmp reset\n");
    writeFile(g / "nes.cfg",
              "MEMORY { ROM: start = $8000, size = $10, file = %O, fill = yes; }\n"
              "SEGMENTS { CODE: load = ROM, type = ro; }\n");
    const char* outputs[] = {"main.o", "game.map", "game.lbl", "game.dbg", "hero.nes"};
    GameToolJob job{g.string(), (g / "hero.nes").string(), "ca65", "ld65", "__DPCM_START__=$FFFA", "nes.cfg",
                    "__CHR_SIZE__=$2000", 20000};
    std::string buildFolder;
    job.beforeTools = [&](const std::string& name) {
        buildFolder = name;
        fs::rename(g / name, t.path / "moved");
        fs::create_directory_symlink(outside, g / name);
        for (const char* output : outputs) fs::create_symlink(outside / output, g / output);
        fs::remove(g / "build_log.txt");
        fs::create_hard_link(outside / "victim.txt", g / "build_log.txt");
    };
    const GameBuildResult built = runGameBuild(job);
    EXPECT_EQ(built.error, "");
    EXPECT_EQ(built.romBytes, 16u);
    std::vector<std::string> outsideNow;
    for (const fs::directory_entry& e : fs::directory_iterator(outside)) outsideNow.push_back(e.path().filename());
    EXPECT_EQ(outsideNow, std::vector<std::string>{"victim.txt"});
    EXPECT_EQ(readAll(outside / "victim.txt"), "victim\n");
    for (const char* name : outputs) EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(g / name))) << name;
    EXPECT_EQ(fs::file_size(g / "hero.nes"), 16u);
    EXPECT_NE(readAll(g / "game.lbl").find(".reset"), std::string::npos);
    // The map and the debug information name the user's files, not the descriptor's path.
    EXPECT_NE(readAll(g / "game.map").find("\nmain.o:"), std::string::npos);
    EXPECT_NE(readAll(g / "game.dbg").find("name=\"main.s\""), std::string::npos);
    EXPECT_EQ(readAll(g / "game.dbg").find("/proc/"), std::string::npos);
    EXPECT_TRUE(fs::is_symlink(g / buildFolder));  // the planted link, left alone

    writeFile(g / "main.s", ".segment \"CODE\"\n  bogus\n");
    job.beforeTools = {};
    const std::string error = runGameBuild(job).error;
    EXPECT_EQ(error.rfind("ca65 found errors:\nmain.s(2): Error:", 0), 0u) << error;
    EXPECT_FALSE(fs::exists(g / "hero.nes"));
    EXPECT_EQ(readAll(outside / "victim.txt"), "victim\n");
    for (const fs::directory_entry& e : fs::directory_iterator(g))
        EXPECT_TRUE(e.path().filename().string().rfind(".build-", 0) != 0 || e.path().filename() == buildFolder)
            << e.path();
}

// The tests that make mounts of their own, as "Suite.Name". MOUNT_TEST and MOUNT_TEST_F list a test
// where they define it; PrivateMounts refuses any test that isn't listed, and the test for a user
// who may not mount runs every one listed: a test that mounts can't be left out of it.
std::vector<std::string>& testsThatMount() {
    static std::vector<std::string> names;
    return names;
}
bool listTestThatMounts(const char* name) {
    testsThatMount().push_back(name);
    return true;
}
#define MOUNT_TEST(suite, name)                                                                 \
    [[maybe_unused]] const bool suite##_##name##_mounts = listTestThatMounts(#suite "." #name); \
    TEST(suite, name)
#define MOUNT_TEST_F(fixture, name)                                                                 \
    [[maybe_unused]] const bool fixture##_##name##_mounts = listTestThatMounts(#fixture "." #name); \
    TEST_F(fixture, name)

// Mounts of a test's own. The calling thread moves into a mount namespace of its own, which the
// threads and programs it starts share, so nothing mounted here is seen by anything else, and
// nothing outlives the test, however it ends; the thread goes back to its namespace at the end.
// Only root with CAP_SYS_ADMIN may make a mount namespace; any other user makes it in a user
// namespace of its own, as `unshare -Urm` does. A process with threads can neither enter a new user
// namespace nor ever leave one, so the test then runs whole again in a child process that starts in
// one, and its result is the test's: `elsewhere` says so, and the test body returns at once.
struct PrivateMounts {
    static constexpr const char* kInUserNamespace = "PIXAROON_TEST_IN_USER_NAMESPACE";
    int home = -1, homeFolder = -1;
    bool own = false;        // the thread is in a mount namespace of its own
    bool elsewhere = false;  // the test ran in a child process in a user namespace of its own
    std::vector<fs::path> mounted;
    std::vector<int> views;  // the bindfs programs, as platform::startProcess numbers them
    std::string error;       // empty while all went well

    PrivateMounts() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::string name = test ? std::string(test->test_suite_name()) + "." + test->name() : "";
        const std::vector<std::string>& listed = testsThatMount();
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
            error = name + " makes mounts of its own but is not defined with MOUNT_TEST or MOUNT_TEST_F, so the "
                           "test for a user who may not mount would leave it out";
            return;
        }
        home = ::open("/proc/thread-self/ns/mnt", O_RDONLY | O_CLOEXEC);
        homeFolder = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (home < 0) {
            error = std::string("no mount namespace to come back to: ") + std::strerror(errno);
            return;
        }
        own = ::unshare(CLONE_NEWNS) == 0;
        if (!own) {
            const int refused = errno;
            if (refused == EPERM && !std::getenv(kInUserNamespace)) runInUserNamespace(refused);
            else error = std::string("no mount namespace of the test's own: ") + std::strerror(refused);
            return;
        }
        // The type is not read for a change of propagation; named all the same, as checkers of the
        // call (valgrind) take a null one for a bad address.
        if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0)
            error = std::string("the test's mount namespace shares its mounts: ") + std::strerror(errno);
    }
    ~PrivateMounts() {
        for (auto it = mounted.rbegin(); it != mounted.rend(); ++it) ::umount2(it->c_str(), MNT_DETACH);
        // Ended before it is waited for: a bindfs that mounted only after the unmount above would
        // serve its mount for ever.
        for (int id : views) platform::endProcess(id, 5000, true);
        // The threads that reaped bindfs share this thread's root and folder until they have ended,
        // and the namespace can be left only by a thread that shares them with none.
        bool back = !own;
        if (!back) waitUntil([&] { return (back = ::setns(home, CLONE_NEWNS) == 0) || errno != EINVAL; });
        if (!back) ADD_FAILURE() << "setns: " << std::strerror(errno);
        if (homeFolder >= 0 && ::fchdir(homeFolder) != 0) ADD_FAILURE() << "fchdir: " << std::strerror(errno);
        for (int fd : {home, homeFolder})
            if (fd >= 0) ::close(fd);
    }
    // Whether something else than its parent's disk is mounted at at.
    static bool mountedAt(const fs::path& at) {
        struct stat a {}, p {};
        return ::stat(at.c_str(), &a) == 0 && ::stat(at.parent_path().c_str(), &p) == 0 && a.st_dev != p.st_dev;
    }
    // Whether user id id of this process's user namespace stands for a user outside it.
    static bool userMapped(unsigned long id) {
        std::ifstream map("/proc/self/uid_map");
        for (unsigned long inside = 0, outside = 0, count = 0; map >> inside >> outside >> count;)
            if (id >= inside && id - inside < count) return true;
        return false;
    }
    // Another disk (a tmpfs) at at.
    bool disk(const fs::path& at) {
        fs::create_directories(at);
        if (!error.empty()) return false;
        if (::mount("tmpfs", at.c_str(), "tmpfs", 0, "size=128m") != 0) {
            error = "tmpfs at " + at.string() + ": " + std::strerror(errno);
            return false;
        }
        mounted.push_back(at);
        return true;
    }
    // The folder from seen at at as a USB stick (exFAT, FAT) or a shared folder (SMB, a virtual
    // machine's) shows it: every folder 0755 and every file 0644 whatever mode it was made with,
    // a change of mode taking no effect, and every owner mapped to one user (nobody). bindfs is
    // started as the editor starts programs, so the system ends it when the test's thread dies.
    bool mappedView(const fs::path& from, const fs::path& at) {
        fs::create_directories(from);
        fs::create_directories(at);
        if (!error.empty()) return false;
        // The kernel lets nobody write a file whose owner its namespace does not map, root included.
        if (!userMapped(65534)) {
            error = "the view's owner (nobody) has no user id in this test's user namespace, which maps this user "
                    "alone, so nothing in the view could be written: that takes root, or subordinate user and "
                    "group ids of this user's in /etc/subuid and /etc/subgid (useradd gives them) with newuidmap "
                    "and newgidmap (Debian's uidmap, which scripts/setup.sh installs)";
            return false;
        }
        platform::ProcessSetup setup;
        setup.logPath = at.string() + ".bindfs.txt";
        const int id = platform::startProcess({"bindfs", "-f", "--perms=0644,a+D", "--chmod-ignore", "--force-user=nobody",
                                               "--force-group=nogroup", from.string(), at.string()},
                                              setup);
        if (id <= 0) {
            error = "bindfs could not start (scripts/setup.sh installs it)";
            return false;
        }
        views.push_back(id);
        mounted.push_back(at);
        // bindfs mounts or ends, however slow the machine.
        if (waitUntil([&] { return mountedAt(at); }, id)) return true;
        error = "bindfs mounted nothing at " + at.string() + "; it said: " + readAll(setup.logPath);
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            error += "\n/dev/fuse is not open to this user: Debian's udev makes it 0666, and scripts/setup.sh does where "
                     "there is no udev";
        return false;
    }

private:
    // Runs this test again, alone, in a child process in a user namespace and a mount namespace of
    // its own, this user mapped to root there (which keeps its capabilities in the namespace past
    // the exec), and takes its result as this test's. Before the exec the child only makes system
    // calls: the parent has threads, which may hold locks the child would wait on for ever.
    void runInUserNamespace(int refused) {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
        char exe[PATH_MAX] = {};
        if (::readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0) {
            error = std::string("this test's program cannot be found: ") + std::strerror(errno);
            return;
        }
        char* argv[] = {exe, filter.data(), nullptr};
        std::vector<std::string> envText;
        for (char** e = environ; *e; ++e) envText.push_back(*e);
        envText.push_back(std::string(kInUserNamespace) + "=1");
        std::vector<char*> envp;
        for (std::string& e : envText) envp.push_back(e.data());
        envp.push_back(nullptr);
        FILE* output = std::tmpfile();
        int report[2] = {-1, -1}, ready[2] = {-1, -1}, go[2] = {-1, -1};
        if (!output || ::pipe2(report, O_CLOEXEC) != 0 || ::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(go, O_CLOEXEC) != 0) {
            error = std::string("no file or pipe for the test's run in a user namespace: ") + std::strerror(errno);
            if (output) std::fclose(output);
            for (int fd : {report[0], report[1], ready[0], ready[1], go[0], go[1]})
                if (fd >= 0) ::close(fd);
            return;
        }
        struct Report {
            int step = 0, err = 0;  // step 1: the namespaces, 2: the exec
        };
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent) ::_exit(127);
            Report r;
            char byte = 0;
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
                r = {1, errno};
            } else if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) {
                ::_exit(127);  // the parent has gone, or gave up on the mapping and says why
            } else if (::dup2(::fileno(output), 1) < 0 || ::dup2(::fileno(output), 2) < 0) {
                r = {2, errno};
            } else {
                ::execve(exe, argv, envp.data());
                r = {2, errno};
            }
            ssize_t n = ::write(report[1], &r, sizeof r);
            (void)n;
            ::_exit(127);
        }
        for (int fd : {report[1], ready[1], go[0]}) ::close(fd);
        char byte = 0;
        std::string mapError;
        if (pid > 0 && ::read(ready[0], &byte, 1) == 1) {
            mapError = mapUser(pid);
            if (mapError.empty() && ::write(go[1], &byte, 1) != 1) mapError = std::strerror(errno);
        }
        ::close(ready[0]);
        ::close(go[1]);
        Report r;
        const bool failed = pid > 0 && ::read(report[0], &r, sizeof r) == (ssize_t)sizeof r;
        ::close(report[0]);
        int status = 0;
        if (pid > 0) ::waitpid(pid, &status, 0);
        std::string said;
        std::rewind(output);
        for (int c; (c = std::fgetc(output)) != EOF;) said += (char)c;
        std::fclose(output);
        if (pid < 0) {
            error = std::string("no child process for the test's run in a user namespace: ") + std::strerror(errno);
        } else if (failed && r.step == 1) {
            error = std::string("this machine lets this test make no mounts of its own: a mount namespace needs root with "
                                "CAP_SYS_ADMIN (") +
                    std::strerror(refused) + "), and a user namespace, which gives any user one, is refused too (" +
                    std::strerror(r.err) +
                    "): user namespaces are turned off (sysctl user.max_user_namespaces, "
                    "kernel.unprivileged_userns_clone) or a container's seccomp filter refuses them";
        } else if (!mapError.empty()) {
            error = "the user namespace cannot map this user: " + mapError;
        } else if (failed) {
            error = std::string("the test cannot run again in its user namespace: ") + std::strerror(r.err);
        } else {
            // The child ran the test: its result is the test's.
            elsewhere = true;
            std::printf("%s ran in a user namespace of its own (this user may not make a mount namespace):\n%s",
                        filter.c_str() + std::strlen("--gtest_filter="), said.c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0 &&
                        said.find("[  PASSED  ] 1 test.") != std::string::npos)
                << "in a user namespace of its own, the test said:\n"
                << said;
        }
    }

    // This user's subordinate ids in /etc/subuid or /etc/subgid ("name:start:count", or the id in
    // place of the name), as "start count"; empty when there are none.
    static std::string subordinateIds(const char* file, const std::string& name, unsigned id) {
        std::ifstream in(file);
        for (std::string line; std::getline(in, line);) {
            const size_t a = line.find(':'), b = line.find(':', a + 1);
            if (a == std::string::npos || b == std::string::npos) continue;
            const std::string who = line.substr(0, a);
            if (who == name || who == std::to_string(id)) return line.substr(a + 1, b - a - 1) + " " + line.substr(b + 1);
        }
        return "";
    }
    // Maps the users of the child's new namespace: every user as it is, for root (which may map
    // them); else this user as root and its subordinate ids from 1 on (newuidmap, as rootless
    // containers map them), so the view's owner, nobody, has an id there; else this user alone, as
    // root. Empty when done, else why not.
    static std::string mapUser(pid_t pid) {
        const std::string proc = "/proc/" + std::to_string(pid) + "/";
        const auto put = [&](const char* file, const std::string& text) {
            std::ofstream out(proc + file);
            out << text;
            out.flush();
            return (bool)out;
        };
        if (::geteuid() == 0 && put("uid_map", "0 0 4294967295\n") && put("gid_map", "0 0 4294967295\n")) return "";
        const struct passwd* user = ::getpwuid(::geteuid());
        const std::string name = user ? user->pw_name : "";
        const std::string uids = subordinateIds("/etc/subuid", name, ::geteuid());
        const std::string gids = subordinateIds("/etc/subgid", name, ::getegid());
        if (!uids.empty() && !gids.empty()) {
            const auto map = [&](const char* tool, unsigned id, const std::string& range) {
                std::istringstream r(range);
                std::string start, count;
                r >> start >> count;
                return platform::runProcess({tool, std::to_string(pid), "0", std::to_string(id), "1", "1", start, count},
                                            "", "", 20000) == 0;
            };
            if (map("newuidmap", ::geteuid(), uids) && map("newgidmap", ::getegid(), gids)) return "";
        }
        if (put("setgroups", "deny") && put("uid_map", "0 " + std::to_string(::geteuid()) + " 1\n") &&
            put("gid_map", "0 " + std::to_string(::getegid()) + " 1\n"))
            return "";
        return std::strerror(errno);
    }
};

// The .build-… folders in g.
std::vector<std::string> buildFoldersIn(const fs::path& g) {
    std::vector<std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(g))
        if (e.path().filename().string().rfind(".build-", 0) == 0) found.push_back(e.path().filename());
    return found;
}

// Without /proc the tools can't be handed the build's folder: the build says what is missing
// before it writes or runs anything, never that the game's code has errors.
MOUNT_TEST(Process, ABuildWithoutProcSaysWhatIsMissing) {
    TempDir t;
    const fs::path g = t.path / "hero_game";
    writeFile(g / "nes.cfg", "cfg\n");
    GameToolJob job{g.string(), (g / "hero.nes").string(), stub(t.path, "ca65", 0), stub(t.path, "ld65", 0),
                    "__DPCM_START__=$FE00", "nes.cfg", "__CHR_SIZE__=$2000", kToolRoomMs};
    PrivateMounts mounts;
    if (mounts.elsewhere) return;
    ASSERT_TRUE(mounts.disk("/proc")) << mounts.error;
    EXPECT_EQ(runGameBuild(job).error,
              "The game can't be built here: /proc/self/fd isn't there (/proc is not mounted), and the build hands the "
              "cc65 tools its folder through it. Mount /proc (mount -t proc proc /proc) and build again.");
    EXPECT_FALSE(fs::exists(t.path / "calls.txt"));
}

// A game folder on a disk that maps modes and owners, as USB sticks and shared folders do: the
// build writes its files there, the real tools build, and no folder of the build stays, whether
// the build succeeds or fails.
MOUNT_TEST(Process, BuildsOnADiskThatMapsModesAndOwners) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    TempDir t;
    PrivateMounts mounts;
    if (mounts.elsewhere) return;
    ASSERT_TRUE(mounts.mappedView(t.path / "stick_disk", t.path / "stick")) << mounts.error;
    const fs::path g = t.path / "stick" / "hero_game";
    writeFile(g / "main.s", ".segment \"CODE\"\n.incbin \"chr.bin\"\n");
    writeFile(g / "nes.cfg",
              "MEMORY { ROM: start = $8000, size = $10, file = %O, fill = yes; }\n"
              "SEGMENTS { CODE: load = ROM, type = ro; }\n");
    // What the disk shows: a folder made private is not.
    fs::create_directory(g / "probe", g);
    fs::permissions(g / "probe", fs::perms::owner_all);
    struct stat st {};
    ASSERT_EQ(::stat((g / "probe").c_str(), &st), 0);
    ASSERT_EQ(st.st_mode & 0777, 0755u);
    ASSERT_NE(st.st_uid, ::geteuid());
    fs::remove(g / "probe");

    GameToolJob job{g.string(), (g / "hero.nes").string(), "ca65", "ld65", "__DPCM_START__=$FFFA", "nes.cfg",
                    "__CHR_SIZE__=$2000", 20000};
    job.writeData = true;
    job.files.chr = {0x43, 0x43};
    job.projectDir = t.str();
    EXPECT_EQ(runGameBuild(job).error, "");
    EXPECT_EQ(readAll(g / "hero.nes"), "CC" + std::string(14, '\0'));
    EXPECT_TRUE(buildFoldersIn(g).empty());
    writeFile(g / "main.s", "  bogus\n");
    EXPECT_EQ(runGameBuild(job).error.rfind("ca65 found errors:\nmain.s(1): Error:", 0), 0u);
    EXPECT_TRUE(buildFoldersIn(g).empty());
}

// The tests that mount run for a user who may not make a mount namespace (not root, or root
// without CAP_SYS_ADMIN, as in a container), as they run for root: in a user namespace of their
// own, with the same checks. Every test that mounts is listed where it is defined.
TEST(Process, MountTestsRunForAUserWhoMayNotMount) {
    char exe[PATH_MAX] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::vector<std::string>& tests = testsThatMount();
    ASSERT_GE(tests.size(), 3u);
    std::string filter = "--gtest_filter=";
    for (const std::string& test : tests) filter += test + ":";
    std::vector<std::string> argv = {exe, filter};
    // Root gives up CAP_SYS_ADMIN for the run; any other user has none to give up.
    if (::geteuid() == 0) argv.insert(argv.begin(), {"setpriv", "--bounding-set=-sys_admin", "--inh-caps=-sys_admin"});
    TempDir t;
    const std::string log = t / "run.txt";
    const int code = platform::runProcess(argv, "", log, 300000);
    const std::string said = readAll(log);
    EXPECT_EQ(code, 0) << said;
    EXPECT_NE(said.find("[  PASSED  ] " + std::to_string(tests.size()) + " tests."), std::string::npos) << said;
    for (const std::string& test : tests)
        EXPECT_NE(said.find(test + " ran in a user namespace of its own"), std::string::npos) << test << "\n" << said;
}

// The Editor's build up to the task, with stub tools and generated files handed in.
struct GameBuild : ShellTest {
    fs::path templates, project;
    void SetUp() override {
        ShellTest::SetUp();
        templates = dir / "templates";
        project = dir / "projects" / "hero.pxp";
        writeFile(templates / "platformer" / "main.s", "; main\n");
        writeFile(templates / "platformer" / "nes.cfg", "cfg\n");
        writeFile(templates / "platformer" / "nes_mmc3.cfg", "mmc3 cfg\n");
        writeFile(templates / "platformer" / "template.ini",
                  "[template]\nname = Platformer\ngamefolder = _game\n[option MAPPER]\ntype = list\n"
                  "items = NROM=0, MMC3=4\n");
        writeFile(templates / "platformer" / "modules" / "pause" / "module.s", "; pause\n");
        writeFile(project, "");
        ed->cc65Path = (dir / "tools").string();
        stub(dir / "tools", "ca65", 0);
        stub(dir / "tools", "ld65", 0, "printf 'NES\\032' > \"$9\"\n");
        ed->game.makeFiles = [this](const std::vector<nes::GameModule>& mods, const nes::GameTemplate& t) {
            seenModules = mods;
            seenTemplate = t.folder;
            nes::GameFiles f;
            f.gameData = "data\n";
            f.modules = "mods\n";
            f.chr.assign(16384, 0);
            return f;
        };
    }
    std::vector<nes::GameModule> seenModules;
    std::string seenTemplate;
    // The ways another project takes the place of the one open: New, opening a project, importing a
    // NEXXT session (other.pxp and screen.nss are made for them).
    std::vector<std::pair<const char*, std::function<void()>>> projectReplacements() {
        EXPECT_TRUE(ed->saveTarget(SaveProject, path("other.pxp")));
        writeFile(dir / "screen.nss", nes::exportNss(nes::DocState(), nullptr));
        return {
            {"File > New", [this] { ed->actionNew(); }},
            {"a project opened", [this] { ed->openPaths({path("other.pxp")}); }},
            {"a NEXXT session imported", [this] {
                 ed->openPaths({path("screen.nss")});
                 ed->nexxtPoll(true);
             }},
        };
    }
    void finish() {
        finishBuild(*ed);
        ASSERT_FALSE(ed->game.future.valid());
    }
};

// ld65's overflow lines become a refusal per area: the cartridge, what the area holds, the bytes
// over (the last line of an area says how far it goes) and advice that fits the cartridge.
TEST(Process, RomOverflowNamesTheCartridgeTheAreaAndTheBytesOver) {
    const auto line = [](const char* segment, const char* area, int over) {
        return std::string("ld65: Warning: nes.cfg:40: Segment '") + segment + "' overflows memory area '" + area + "' by " +
               std::to_string(over) + " bytes\n";
    };
    nes::RomLayout nrom, mmc3, rows, world, smooth;
    mmc3.mmc3 = rows.mmc3 = world.mmc3 = smooth.mmc3 = true;
    smooth.layout = 2;
    mmc3.musicBank = 1;
    mmc3.screenBanks = 1;
    mmc3.dpcmBytes = 4096;
    rows.musicBank = 14;
    rows.screenBanks = 14;
    world.layout = 1;
    // NROM with tables too many for the MMC3's RAM: its sprites' frames would go into a bank, those
    // past its 16 KB with the rest into the RAM, which holds them (fits) or not (over).
    nes::RomLayout fits, over;
    fits.tables = over.tables = nes::kRamTables + 8000;
    fits.frameBytes = over.frameBytes = 17000;
    fits.ramTables = nes::kRamTablesMost;
    over.ramTables = nes::kRamTablesMost + 1;
    // NROM over by one part or another: the advice names the one that takes the most room, what to
    // change, and the others after it.
    nes::RomLayout frames, screens, songs, placed;
    for (nes::RomLayout* l : {&frames, &screens, &songs, &placed}) {
        l->tables = 6000, l->frameBytes = 3000, l->objectBytes = 1000;
        l->screenBytes = 2048, l->songBytes = 1500, l->placedBytes = 200;
    }
    frames.frameBytes = 5000, frames.tables = 8000;
    screens.screenBytes = 9216;
    songs.songBytes = 12000;
    placed.placedBytes = 4000;
    struct Case {
        std::string log;
        nes::RomLayout layout;
        std::vector<std::string> says, never;
    };
    const Case cases[] = {
        {line("CODE", "PRG", 100) + line("RODATA", "PRG", 2100), nrom,
         {"doesn't fit the NROM cartridge", "2,100 bytes over its 32 KB", "Choose the MMC3 cartridge"}, {" 100 bytes"}},
        {line("RODATA", "PRG", 1234), frames,
         {"1,234 bytes over", "Choose the MMC3 cartridge", "the sprites' frames take the most room, 5,000 bytes: use fewer sprite frames",
          "Then come the screens 2,048 bytes, the other tables (HUDs, palettes, the Map's tables) 2,000 bytes, the songs and "
          "effects 1,500 bytes, the Game Objects' tables 1,000 bytes, the objects placed on the Map 200 bytes."},
         {"the screens take"}},
        {line("RODATA", "PRG", 10), screens, {"the screens take the most room, 9,216 bytes: use fewer different screens"}, {}},
        {line("RODATA", "PRG", 10), songs, {"the songs and effects take the most room, 12,000 bytes: export fewer or shorter songs"}, {}},
        {line("RODATA", "PRG", 10), placed, {"the objects placed on the Map take the most room, 4,000 bytes: place fewer objects"}, {}},
        {line("RODATA", "PRG", 30), fits, {"30 bytes over its 32 KB", "Choose the MMC3 cartridge"}, {"wouldn't hold"}},
        {line("RODATA", "PRG", 30), over,
         {"30 bytes over its 32 KB", "MMC3 cartridge wouldn't hold it either", "frames past the 16 KB of their bank",
          nes::byteCount(nes::kRamTablesMost + 1) + " bytes", "the sprites' frames take the most room, 17,000 bytes"},
         {"Choose the MMC3"}},
        // MMC3: the fixed 16 KB holds the code; the game's tables run in the cartridge's RAM, stored
        // in bank 14.
        {line("CODE", "PRG", 7), mmc3,
         {"MMC3 cartridge's fixed 16 KB ($C000-$FDFF)", "engine's code", "7 bytes over", "DPCM samples take 4,096 bytes",
          "Take out a module"},
         {"NROM", "Choose the MMC3", "sprites"}},
        {line("RODATA", "WRAM", 7), world, {"cartridge RAM is 7 bytes over", "the world's objects", "fewer objects on the Map"}, {"NROM"}},
        {line("RODATA", "WRAM", 7), smooth, {"2 bytes a Map screen", "fewer sprite frames"}, {"NROM", "objects on the Map"}},
        {line("WRAM", "WRAM", 40), smooth, {"cartridge RAM is 40 bytes over", "$6000-$7FFF", "take out a module"}, {"NROM"}},
        {line("RODATA", "B14", 30), mmc3, {"game's tables", "bank 14 (16 KB)", "30 bytes over"}, {"NROM", "songs"}},
        {line("BSS", "RAM", 16), mmc3, {"RAM is 16 bytes over", "$0300-$07FF"}, {"NROM", "MMC3"}},
        {line("ZEROPAGE", "ZP", 3), nrom, {"zero page is 3 bytes over"}, {"NROM", "MMC3"}},
        {line("BANK1", "B1", 1), mmc3,
         {"songs and effects", "bank 1 (16 KB)", "the sound engine's code", "1 bytes over", "fewer or shorter songs"}, {"NROM"}},
        {line("BANK14", "B14", 900), rows,
         {"songs and effects", "bank 14", "title, game over and ending screens", "game's tables", "900 bytes over", "fewer Map rows"},
         {"NROM"}},
        {line("BANK3", "B3", 12), rows, {"Level 3 (Map row 3)", "12 bytes over", "fewer different screens on that row"}, {"NROM"}},
        {line("BANK0", "B0", 5) + line("BSS", "RAM", 2), mmc3, {"Level 0", "5 bytes over", "\nThe game's RAM is 2 bytes over"}, {}},
        {"ld65: Error: main.o: Unresolved external 'x'\n", mmc3, {}, {}},
    };
    for (const Case& c : cases) {
        const std::string text = romOverflow(c.log, c.layout);
        SCOPED_TRACE(c.log);
        if (c.says.empty()) EXPECT_EQ(text, "");
        for (const std::string& part : c.says) EXPECT_NE(text.find(part), std::string::npos) << text;
        for (const std::string& part : c.never) EXPECT_EQ(text.find(part), std::string::npos) << text;
    }
}

// The linker map's segments give the room left in the PRG that stays mapped: MMC3 from $C000 up to
// the DPCM samples (or $FE00), the game's tables in the cartridge's RAM; NROM from $8000. The note
// says the figures; a map without the list gives none.
TEST(Process, FixedRoomIsReadFromTheLinkerMap) {
    const std::string head = "Segment list:\n-------------\nName                   Start     End    Size  Align\n"
                             "----------------------------------------------------\n";
    const std::string mmc3 = head +
                             "ZEROPAGE              000000  0000D2  0000D3  00001\n"
                             "WRAM                  006000  0060E4  0000E5  00001\n"
                             "RODATA                0060E5  0063AE  0002CA  00001\n"
                             "BANK0                 008000  008813  000814  00001\n"
                             "BANK14                008000  008BFF  000C00  00001\n"
                             "COLD                  0098CA  009B32  000269  00001\n"
                             "CODE                  00C000  00F5B8  0035B9  00001\n"
                             "DPCM                  00F800  00FBFF  000400  00001\n"
                             "FIXED                 00FE00  00FF22  000123  00001\n\n"
                             "Exports list by name:\nCODE 00C000 00FFFF 004000 00001\n";
    const FixedRoom m = fixedRoom(mmc3, true);
    ASSERT_TRUE(m.known);
    EXPECT_EQ(m.size, 0xF800 - 0xC000);
    EXPECT_EQ(m.used, 0x35B9);
    EXPECT_EQ(m.free, 0xF800 - 0xC000 - 0x35B9);
    EXPECT_EQ(m.tables, 0x2CA);
    EXPECT_TRUE(m.tablesInRam);
    EXPECT_EQ(m.ramFree, 0x2000 - 0xE5 - 0x2CA);
    EXPECT_EQ(m.coldCode, 0x269);
    EXPECT_EQ(m.bank14Free, 0x4000 - 0xC00 - 0x2CA - 0x269) << "the still screens, the tables' load image and the cold code";
    nes::RomLayout layout;
    layout.mmc3 = true;
    layout.tables = 714;
    layout.frameBytes = 300;
    EXPECT_EQ(fixedRoomNote(m, layout),
              "The fixed 16 KB ($C000-$FDFF) has 583 bytes free for your own modules (of 14,336). The game's tables (the sprites' "
              "frames, Game Objects, HUDs, palettes, the Map's tables) take 714 bytes in all, the sprites' frames 300 of them, and "
              "run in the cartridge's RAM (stored in bank 14), which has 7,249 bytes free. Bank 14 (the title, game over and "
              "ending screens, the tables' copy and the engine's 617 bytes of code for the screens' changes) has 11,981 bytes free.");
    // The sprites' frames in a bank of their own: the map's figures of the bank and the RAM, their sum the tables' in all.
    std::string bankedMap = mmc3;
    const std::string bank0 = "BANK0                 008000  008813  000814  00001\n";
    bankedMap.insert(bankedMap.find(bank0) + bank0.size(), "BANK3                 008000  00BF3F  003F40  00001\n");
    const FixedRoom banked = fixedRoom(bankedMap, true);
    EXPECT_EQ(banked.bankBytes[3], 0x3F40);
    layout.spriteBank = 3;
    layout.frameBytes = layout.framesBanked = 0x3F40;
    EXPECT_EQ(tablesText(layout, &banked),
              "The game's tables (the sprites' frames, Game Objects, HUDs, palettes, the Map's tables) take 16,906 bytes in all, "
              "more than the 4,096 the cartridge's RAM keeps for them beside the engine's. The sprites' frames, 16,192 bytes, are "
              "in bank 3, which has 192 bytes free (the engine maps it while it draws the sprites); the other 714 bytes run in the "
              "cartridge's RAM (stored in bank 14), which has 7,249 bytes free.");
    const std::string nrom = head +
                             "CODE                  008000  00AA31  002A32  00001\n"
                             "RODATA                00AA32  00B496  000A65  00001\n"
                             "FIXED                 00FE00  00FF22  000123  00001\n";
    const FixedRoom n = fixedRoom(nrom, false);
    ASSERT_TRUE(n.known);
    EXPECT_EQ(n.free, 0xFE00 - 0x8000 - 0x2A32 - 0xA65);
    EXPECT_EQ(n.tables, 0xA65);
    EXPECT_FALSE(n.tablesInRam);
    EXPECT_EQ(n.bank14Free, -1);
    nes::RomLayout nromLayout;
    nromLayout.tables = 1500, nromLayout.frameBytes = 1000, nromLayout.screenBytes = 1024, nromLayout.placedBytes = 40;
    nromLayout.songBytes = 90;
    EXPECT_EQ(fixedRoomNote(n, nromLayout),
              "The NROM cartridge's 32 KB has 18,793 bytes free (of 32,256). The game's tables (the sprites' frames, Game "
              "Objects, HUDs, palettes, the Map's tables) take 1,500 bytes, the sprites' frames 1,000 of them. With the screens "
              "(1,024 bytes), the objects placed on the Map (40 bytes), the songs and effects (97 bytes), the game's data take "
              "2,661 bytes of the cartridge's 32 KB.");
    EXPECT_FALSE(fixedRoom("no map here", true).known);
    EXPECT_FALSE(fixedRoom(head + "BANK0 008000 0087FF 000800 00001\n", true).known) << "nothing in the fixed 16 KB";
}

TEST_F(GameBuild, UnsavedProjectMakesNoFolder) {
    ed->gameBuild(true);
    EXPECT_EQ(ed->errorText, "Save the project first: the game folder goes next to it (<project>_game).");
    EXPECT_FALSE(ed->game.future.valid());
    EXPECT_FALSE(fs::exists(dir / "projects" / "hero_game"));
}

// The Game menu lists the last build's notes; they belong to the project that was built, so a
// new project, another one opened or a NEXXT session imported in its place starts without them.
TEST_F(GameBuild, TheLastBuildsNotesGoWithItsProject) {
    const auto cases = projectReplacements();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ed->doc.projectPath = project.string();
        ed->doc.state.musicFile = "gone.s";
        ed->gameBuild(false);
        finish();
        ASSERT_EQ(ed->game.notes, std::vector<std::string>{"The music file isn't there: gone.s"});
        ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;  // nothing to ask about
        c.second();
        EXPECT_EQ(ed->errorText, "");
        EXPECT_TRUE(ed->game.notes.empty());
    }
}

// Undo and redo that swap the project (a session import undone or redone) take the build's result
// with them: a build of the session saved as s.pxp ends under the project q it was undone to
// without a word, and q's own build, started before the import, reports once q is back.
TEST_F(GameBuild, ABuildsResultGoesWithItsProjectThroughUndoAndRedo) {
    ed->mesenPath = stub(dir / "emu", "Mesen", 0);
    std::vector<std::string> roms;
    platform::setStartProcessHookForTests([&](const std::vector<std::string>& args, const platform::ProcessSetup&) {
        roms.push_back(args.back());
        return 0;
    });
    writeFile(dir / "screen.nss", nes::exportNss(nes::DocState(), nullptr));
    nes::Document q;
    std::string msg;
    ASSERT_TRUE(nes::saveProject(q, project.string(), msg)) << msg;
    ed->openPaths({project.string()});
    ASSERT_EQ(ed->doc.projectPath, project.string());
    const auto gated = [&](std::promise<void>& release) {
        std::shared_future<void> gate = release.get_future().share();
        ed->game.taskStarts = [gate] { gate.wait(); };
        ed->gameBuild(true);
        ASSERT_TRUE(ed->game.future.valid());
    };

    // The session saved as s.pxp and built; undone to q before the build ends.
    ed->openPaths({path("screen.nss")});
    ed->nexxtPoll(true);  // the session is read on a worker
    ASSERT_TRUE(ed->saveTarget(SaveProject, (dir / "projects" / "s.pxp").string()));
    ed->doc.state.musicFile = "gone.s";
    {
        std::promise<void> release;
        gated(release);
        ed->undo();
        ASSERT_EQ(ed->doc.projectPath, project.string());
        release.set_value();
        finish();
        EXPECT_TRUE(ed->game.notes.empty());
        // The status line no longer says the build is running: it says where its result went.
        EXPECT_EQ(ed->statusText, "Dropped the build of s.nes: the project it was built from is no longer the open one.");
        EXPECT_TRUE(roms.empty());
    }

    // q's build, started before the session comes back by redo and goes again by undo.
    ed->doc.state.musicFile = "gone.s";
    {
        std::promise<void> release;
        gated(release);
        ed->redo();
        ASSERT_EQ(ed->doc.projectPath, (dir / "projects" / "s.pxp").string());
        ed->undo();
        release.set_value();
        finish();
    }
    ed->game.taskStarts = nullptr;
    platform::setStartProcessHookForTests({});
    EXPECT_EQ(ed->statusText.rfind("Built hero.nes (4 bytes). The music file isn't there: gone.s", 0), 0u) << ed->statusText;
    EXPECT_EQ(ed->game.notes, std::vector<std::string>{"The music file isn't there: gone.s"});
    ASSERT_EQ(roms.size(), 1u);
    EXPECT_EQ(fs::path(roms[0]).filename(), "hero.nes");
}

// A build and a palette fit that end in one frame both reach the status line, whichever the
// frame takes first.
TEST_F(GameBuild, ABuildAndAPaletteFitEndingInOneFrameAreBothShown) {
    ed->doc.projectPath = project.string();
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    ed->game.taskStarts = [gate] { gate.wait(); };
    ed->gameBuild(false);
    ASSERT_TRUE(ed->game.future.valid());
    ed->importSetImage(solid(16, 16, 0xFF0000FF), "red.png");
    ed->importPictureUpdate(true);
    ed->importPalette();
    ASSERT_TRUE(ed->importState.fitting.valid());
    ed->importState.fitting.wait();
    release.set_value();
    ed->game.future.wait();
    ed->game.taskStarts = nullptr;
    ui.frame([&] {
        ed->importPaletteUpdate(false);
        ed->gamePoll();
    });
    EXPECT_EQ(ed->statusText.rfind("Sprite palette 0 set to ", 0), 0u) << ed->statusText;
    EXPECT_NE(ed->statusText.find(" from the image. Built hero.nes (4 bytes)."), std::string::npos) << ed->statusText;
    // A result of a later frame takes the line as before.
    ed->doc.projectPath = project.string();
    ed->gameBuild(false);
    ui.frame();
    finish();
    EXPECT_EQ(ed->statusText.rfind("Built hero.nes (4 bytes).", 0), 0u) << ed->statusText;
}

TEST_F(GameBuild, BuildsIntoTheGameFolderAndStartsTheEmulator) {
    ed->doc.projectPath = project.string();
    ed->doc.state.musicFile = "gone.s";
    ed->doc.state.templateOptions["platformer"]["MAPPER"] = 4;
    ed->mesenPath = stub(dir / "emu", "Mesen", 0);
    std::vector<std::vector<std::string>> started;
    platform::setStartProcessHookForTests([&](const std::vector<std::string>& argv, const platform::ProcessSetup& setup) {
        started.push_back(argv);
        started.back().push_back(setup.folder);
        started.back().push_back(setup.logPath);
        // The emulator's log is made afresh for it and handed over open.
        EXPECT_GE(setup.logFd, 0);
        return 0;
    });
    ed->gameBuild(true);
    EXPECT_TRUE(ed->game.future.valid());
    EXPECT_EQ(ed->statusText, "Building the game...");
    ed->gameBuild(true);  // the shortcut while it runs
    EXPECT_EQ(ed->statusText, "A build is already running.");
    finish();
    platform::setStartProcessHookForTests({});
    const fs::path g = dir / "projects" / "hero_game";
    EXPECT_EQ(readAll(g / "main.s"), "; main\n");
    EXPECT_EQ(readAll(g / "game_data.s"), "data\n");
    EXPECT_EQ(readAll(g / "modules.s"), "mods\n");
    EXPECT_EQ(readAll(g / "game_data.inc"), "; Music (Game > Music Files)\nHAS_MUSIC = 0\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n");
    EXPECT_EQ(fs::file_size(g / "chr.bin"), 16384u);
    EXPECT_EQ(seenTemplate, "platformer");
    ASSERT_EQ(seenModules.size(), 1u);
    EXPECT_EQ(seenModules[0].ident, "pause");
    const std::string calls = readAll(dir / "tools" / "calls.txt");
    EXPECT_NE(calls.find("ld65|" + g.string() + "|"), std::string::npos) << calls;
    EXPECT_NE(calls.find("|-C|nes_mmc3.cfg|-D|__DPCM_START__=$FE00|-D|__CHR_SIZE__=$4000|/proc/self/fd/3/main.o|"),
              std::string::npos)
        << calls;
    EXPECT_EQ(ed->statusText,
              "Built hero.nes (4 bytes). The music file isn't there: gone.s Couldn't start Mesen (" + ed->mesenPath +
                  ").");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{ed->mesenPath, (g / "hero.nes").string(), (dir / "emu").string(),
                                                    (g / "emulator_log.txt").string()}));
    EXPECT_EQ(ed->game.notes, std::vector<std::string>{"The music file isn't there: gone.s"});

    // Without an emulator: the hint. A second build keeps the user's edits.
    writeFile(g / "main.s", "; mine\n");
    ed->mesenPath.clear();
    ed->game.emulatorFallback = (dir / "no games").string();
    const char* pathVar = std::getenv("PATH");
    const std::string savedPath = pathVar ? pathVar : "";
    ::setenv("PATH", (dir / "empty").c_str(), 1);
    ed->doc.state.templateOptions["platformer"]["MAPPER"] = 0;
    ed->gameBuild(true);
    finish();
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(readAll(g / "main.s"), "; mine\n");
    EXPECT_EQ(ed->statusText,
              "Built hero.nes (4 bytes). The music file isn't there: gone.s No emulator to run it: install Mesen or "
              "FCEUX, or set one in Workspaces > Settings.");
    EXPECT_NE(readAll(dir / "tools" / "calls.txt").rfind("|-C|nes.cfg|"), std::string::npos);
}

TEST_F(GameBuild, MissingOrUnsafeGameTypes) {
    ed->doc.projectPath = project.string();
    // A Game Type that is not there still gets its game folder; an id that could be no folder's
    // name (one trying to leave the templates folder) gets none.
    struct Case {
        const char* id;
        const char* folder;  // the game folder's name
        std::string error;
        bool folderMade;
    };
    const Case cases[] = {
        {"shooter", "hero_shooter",
         "The Game Type's template folder is missing (pick one in Game > Game Type): " + (templates / "shooter").string(),
         true},
        {"../evil", "hero_game",
         "The Game Type's template folder is missing (pick one in Game > Game Type): " + templates.string(), false},
        {".hidden", "hero_game",
         "The Game Type's template folder is missing (pick one in Game > Game Type): " + templates.string(), false},
    };
    for (const Case& c : cases) {
        ed->errorText.clear();
        ed->doc.state.templateId = c.id;
        EXPECT_EQ(ed->gameFolder(), (dir / "projects" / c.folder).string()) << c.id;
        ed->gameBuild(false);
        EXPECT_EQ(ed->errorText, c.error) << c.id;
        EXPECT_EQ(fs::is_directory(dir / "projects" / c.folder), c.folderMade) << c.id;
    }
    EXPECT_FALSE(fs::exists(dir / "evil"));
}

TEST_F(GameBuild, ALinkInTheGameFolderIsNeverWrittenThrough) {
    ed->doc.projectPath = project.string();
    const fs::path g = dir / "projects" / "hero_game", outside = dir / "outside";
    fs::create_directories(outside);
    writeFile(dir / "precious.txt", "precious\n");
    fs::create_directories(g);
    // Placed before the build: the template's modules folder, a generated file and a tool output.
    fs::create_directory_symlink(outside, g / "modules");
    fs::create_symlink(dir / "precious.txt", g / "game_data.s");
    fs::create_symlink(dir / "precious.txt", g / "main.o");
    fs::create_symlink(dir / "precious.txt", g / "build_log.txt");
    ed->gameBuild(false);
    finish();
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_EQ(readAll(dir / "precious.txt"), "precious\n");
    EXPECT_EQ(readAll(g / "game_data.s"), "data\n");
    EXPECT_TRUE(fs::is_symlink(g / "modules"));

    // The game folder itself a link: the build stops before writing anything.
    fs::remove_all(g);
    fs::create_directory_symlink(outside, g);
    ed->gameBuild(false);
    EXPECT_EQ(ed->errorText, "Couldn't open the game folder " + g.string() +
                                 " is a link: the game folder must be a folder of its own");
    EXPECT_TRUE(fs::is_empty(outside));
}

TEST_F(GameBuild, AnUnchangedOlderEngineTakesThisVersion) {
    ed->doc.projectPath = project.string();
    writeFile(templates / "engine" / "engine.s", "; engine v2\n");
    writeFile(templates / "engine" / "modules" / "sfx" / "module.s", "; sfx v2\n");
    char updates[160];
    std::snprintf(updates, sizeof updates, "[updates]\nengine.s = %016llX\nmodules/sfx/module.s = %016llX\n",
                  static_cast<unsigned long long>(nes::templateTextHash("; engine v1\n")),
                  static_cast<unsigned long long>(nes::templateTextHash("; sfx v1\n")));
    std::ofstream(templates / "platformer" / "template.ini", std::ios::app) << updates;
    const fs::path g = dir / "projects" / "hero_game";
    writeFile(g / "engine.s", "; engine v1\n");                 // as an older build left it
    writeFile(g / "engine.s.old", "; my backup\n");             // the user's own, kept
    writeFile(g / "modules" / "sfx" / "module.s", "; mine\n");  // the user's own, written over this version's
    writeFile(g / ".shipped" / "modules" / "sfx" / "module.s", "; sfx v2\n");
    ed->gameBuild(false);
    finish();
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
    EXPECT_EQ(readAll(g / "engine.s"), "; engine v2\n");
    EXPECT_EQ(readAll(g / "engine.s.old"), "; my backup\n");
    EXPECT_EQ(readAll(g / "engine.s.old2"), "; engine v1\n");
    EXPECT_NE(std::find(ed->game.notes.begin(), ed->game.notes.end(),
                        "Unchanged earlier files took this version's; the earlier ones are set aside: engine.s as engine.s.old2."),
              ed->game.notes.end());
    EXPECT_EQ(readAll(g / "modules" / "sfx" / "module.s"), "; mine\n");
    EXPECT_FALSE(fs::exists(g / "modules" / "sfx" / "module.s.old"));
}

// A game folder never builds from two versions of the engine. An engine file the user edited is
// merged with this version's against the shipped text it began from (an older folder's: a listed
// version with the user's line in it), and the build goes on with the merged file, the user's own
// beside it. One whose changes meet this version's stops the build before anything is assembled,
// named, with this version's copy beside it: at ".new", or at the next free ".newN" when a file of
// the user's (or a link) stands there; a ".new" an older version put there takes this version's
// text. A file into which this version's has been merged (its lines, in order, among the user's)
// is this version's.
TEST_F(GameBuild, AnEditedEngineFileIsMergedOrStopsTheBuild) {
    ed->doc.projectPath = project.string();
    const fs::path g = dir / "projects" / "hero_game", outside = dir / "outside";
    const char* files[] = {"engine_draw.s", "engine_hud.s", "engine_nmi.s", "engine_flow.s", "engine_camera.s",
                           "engine_spawn.s"};
    const auto v1 = [](const std::string& f) { return "; " + f + " v1\n  lda #1\n  sta tmp\n  rts\n"; };
    const auto v2 = [](const std::string& f) { return "; " + f + " v2\n  lda #1\n  sta tmp\n  jsr oam_turns\n  rts\n"; };
    std::string updates = "[updates]\n";
    for (const char* f : files) {
        writeFile(templates / "engine" / f, v2(f));
        char line[80];
        std::snprintf(line, sizeof line, "%s = %016llX\n", f, static_cast<unsigned long long>(nes::templateTextHash(v1(f))));
        updates += line;
    }
    std::ofstream(templates / "platformer" / "template.ini", std::ios::app) << updates;
    // The user's line, against the line this version changed: no clean merge.
    for (const char* f : files) {
        writeFile(g / f, "; " + std::string(f) + " v1\n  lda #1\n  sta tmp\n  rts ; mine\n");
        writeFile(g / ".shipped" / f, v1(f));  // as the build that copied it kept it
    }
    writeFile(g / "engine_hud.s.new", "; my own notes\n");
    writeFile(g / "engine_nmi.s.new", v1("engine_nmi.s"));  // put there by an older version
    fs::create_directories(outside);
    fs::create_symlink(outside / "victim.s", g / "engine_flow.s.new");
    writeFile(g / "engine_camera.s", "; mine\n" + v2("engine_camera.s") + "; more of mine\n");  // merged by hand
    // The issue's case: an older folder's file with one comment line added, away from the change.
    const std::string commented = "; engine_spawn.s v1\n  lda #1\n; my comment\n  sta tmp\n  rts\n";
    writeFile(g / "engine_spawn.s", commented);
    fs::remove(g / ".shipped" / "engine_spawn.s");
    ed->gameBuild(false);
    finish();
    EXPECT_FALSE(fs::exists(g / "hero.nes")) << "nothing is assembled";
    const auto stop = [](const std::string& f, const std::string& beside) {
        return "Your edited " + f + " is of an earlier version, and your changes and this version's change the same "
               "lines (your line 4): this version's is beside it as " + beside + ". Put your changes into " + beside +
               " and rename it to " + f + " (or remove your " + f + " to build with this version's): a game never "
               "builds from two versions of its engine.";
    };
    const std::string stops = stop("engine_draw.s", "engine_draw.s.new") + "\n" + stop("engine_hud.s", "engine_hud.s.new2") +
                              "\n" + stop("engine_nmi.s", "engine_nmi.s.new") + "\n" +
                              stop("engine_flow.s", "engine_flow.s.new2");
    EXPECT_EQ(ed->errorText, stops);
    for (const char* f : {"engine_draw.s", "engine_hud.s", "engine_nmi.s", "engine_flow.s"})
        EXPECT_EQ(readAll(g / f), "; " + std::string(f) + " v1\n  lda #1\n  sta tmp\n  rts ; mine\n") << f;
    EXPECT_EQ(readAll(g / "engine_draw.s.new"), v2("engine_draw.s"));
    EXPECT_EQ(readAll(g / "engine_hud.s.new"), "; my own notes\n");
    EXPECT_EQ(readAll(g / "engine_hud.s.new2"), v2("engine_hud.s"));
    EXPECT_EQ(readAll(g / "engine_nmi.s.new"), v2("engine_nmi.s"));
    EXPECT_TRUE(fs::is_symlink(g / "engine_flow.s.new"));
    EXPECT_FALSE(fs::exists(outside / "victim.s"));
    EXPECT_EQ(readAll(g / "engine_flow.s.new2"), v2("engine_flow.s"));
    EXPECT_FALSE(fs::exists(g / "engine_camera.s.new"));
    EXPECT_FALSE(fs::exists(g / "engine_draw.s.old"));
    EXPECT_EQ(readAll(g / "engine_spawn.s"), "; engine_spawn.s v2\n  lda #1\n; my comment\n  sta tmp\n  jsr oam_turns\n  rts\n");
    EXPECT_EQ(readAll(g / "engine_spawn.s.mine"), commented);

    // The next build stops on the same files and finds this version's copies in place; once the
    // user has merged them, it builds, and says the merge it made.
    ed->errorText.clear();
    ed->gameBuild(false);
    finish();
    EXPECT_EQ(ed->errorText, stops);
    EXPECT_FALSE(fs::exists(g / "hero.nes"));
    EXPECT_FALSE(fs::exists(g / "engine_draw.s.new2"));
    for (const char* f : {"engine_draw.s", "engine_hud.s", "engine_nmi.s", "engine_flow.s"})
        writeFile(g / f, v2(f) + "; mine\n");
    ed->errorText.clear();
    ed->gameBuild(false);
    finish();
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
}

// The stop's advice followed the whole way: an older folder's engine file and pause module, each with
// a line of the user's inside code this version rewrote, stop the build; the user changes one of
// this version's changed lines in the copy beside it and renames it over theirs; the two builds
// after that build with the user's line. Both in a folder that kept the shipped texts and in one
// from before that. A build in between, with the user's file left as it was, still stops.
TEST_F(GameBuild, TheUsersFileMadeFromTheStopsCopyBuilds) {
    ed->doc.projectPath = project.string();
    const fs::path g = dir / "projects" / "hero_game";
    struct File {
        std::string rel;
        fs::path shipped;  // this version's, in the Game Type
        std::string v1, v2, users, line, usersLine;
    };
    const std::vector<File> files = {
        {"engine_spawn.s", templates / "engine" / "engine_spawn.s",
         "; spawn\nspawn_left:\n  lda spawn_l\n  sta tmp3\n  jsr spawn_entry\n  lda tmp3\n  sta spawn_ln\n  rts\n",
         "; spawn\nspawn_left:\n  lda spawn_l\n  pha\n  jsr spawn_entry\n  pla\n  sta spawn_ln\n  rts\n",
         "; spawn\nspawn_left:\n  lda spawn_l\n  sta tmp4 ; mine\n  jsr spawn_entry\n  lda tmp3\n  sta spawn_ln\n  rts\n",
         "  pla\n", "  pla ; mine\n"},
        {"modules/pause/module.s", templates / "platformer" / "modules" / "pause" / "module.s",
         "; pause\npause_frame:\n  lda ppu_mask\n  sta saved\n  ora #$E0\n  rts\n",
         "; pause\npause_frame:\n  lda ppu_mask\n  and #$1F\n  sta saved\n  eor ppu_mask\n  rts\n",
         "; pause\npause_frame:\n  lda ppu_mask\n  sta saved\n  ora #$C0 ; mine\n  rts\n",
         "  eor ppu_mask\n", "  eor ppu_mask ; mine\n"},
    };
    std::string updates = "[updates]\n";
    for (const File& f : files) {
        writeFile(f.shipped, f.v2);
        char line[96];
        std::snprintf(line, sizeof line, "%s = %016llX\n", f.rel.c_str(),
                      static_cast<unsigned long long>(nes::templateTextHash(f.v1)));
        updates += line;
    }
    std::ofstream(templates / "platformer" / "template.ini", std::ios::app) << updates;
    const auto build = [&] {
        ed->errorText.clear();
        fs::remove(g / "hero.nes");
        ed->gameBuild(false);
        finish();
    };
    for (const bool keptShipped : {true, false}) {
        SCOPED_TRACE(keptShipped ? "shipped texts kept" : "a folder from before shipped texts were kept");
        fs::remove_all(g);
        for (const File& f : files) {
            writeFile(g / f.rel, f.users);
            if (keptShipped) writeFile(g / ".shipped" / f.rel, f.v1);
        }
        for (int i = 0; i < 2; ++i) {
            build();
            EXPECT_FALSE(fs::exists(g / "hero.nes"));
            for (const File& f : files) {
                EXPECT_NE(ed->errorText.find("Your edited " + f.rel + " is of an earlier version"), std::string::npos)
                    << ed->errorText;
                EXPECT_EQ(readAll(g / f.rel), f.users);
                EXPECT_EQ(readAll(g / (f.rel + ".new")), f.v2);
            }
        }
        for (const File& f : files) {
            std::string made = readAll(g / (f.rel + ".new"));
            made.replace(made.find(f.line), f.line.size(), f.usersLine);
            writeFile(g / (f.rel + ".new"), made);
            fs::rename(g / (f.rel + ".new"), g / f.rel);
        }
        for (int i = 0; i < 2; ++i) {
            build();
            EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
            EXPECT_TRUE(fs::exists(g / "hero.nes"));
            for (const File& f : files) {
                EXPECT_NE(readAll(g / f.rel).find(f.usersLine), std::string::npos) << f.rel;
                EXPECT_FALSE(fs::exists(g / (f.rel + ".new"))) << f.rel;
                EXPECT_FALSE(fs::exists(g / (f.rel + ".mine"))) << f.rel;
            }
            for (const std::string& note : ed->game.notes) EXPECT_EQ(note.find("Your edited"), std::string::npos) << note;
        }
    }
}

// Another disk mounted at the game folder's modules/ and at a folder of captures: the template's
// module files are written there, each through a temporary file beside it; the capture video, 70 MB,
// is never opened (nor is anything else the game doesn't use).
MOUNT_TEST_F(GameBuild, OtherDisksInTheGameFolderAndFilesTheGameDoesNotUse) {
    ed->doc.projectPath = project.string();
    const fs::path g = dir / "projects" / "hero_game";
    PrivateMounts mounts;
    if (mounts.elsewhere) return;
    ASSERT_TRUE(mounts.disk(g / "modules")) << mounts.error;
    ASSERT_TRUE(mounts.disk(g / "captures")) << mounts.error;
    {
        std::ofstream video(g / "captures" / "run.mp4");
    }
    fs::resize_file(g / "captures" / "run.mp4", 70u << 20);
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (g / "captures").c_str(), IN_OPEN | IN_ACCESS), 0);
    ed->gameBuild(false);
    finish();
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
    EXPECT_EQ(ed->statusText.rfind("Built hero.nes", 0), 0u) << ed->statusText;
    EXPECT_EQ(readAll(g / "modules" / "pause" / "module.s"), "; pause\n");
    alignas(inotify_event) char buf[4096];
    const ssize_t events = ::read(watch, buf, sizeof buf);
    ::close(watch);
    EXPECT_LE(events, 0) << "something in captures/ was opened or read";
    EXPECT_TRUE(buildFoldersIn(g).empty());
}

TEST_F(GameBuild, AFailedTemplateCopySaysWhyAndLeavesNothingCut) {
    ed->doc.projectPath = project.string();
    const std::string big = "; main\n" + std::string(8192, ';') + "\n";
    writeFile(templates / "platformer" / "main.s", big);
    const fs::path g = dir / "projects" / "hero_game";
    {
        const FileSizeLimit limit(4096);
        ed->gameBuild(false);
        finish();  // the task copies the template
    }
    EXPECT_EQ(ed->errorText, "Couldn't copy the game template to " + g.string() + ": main.s: File too large");
    EXPECT_EQ(ed->statusText, "The game build failed: Couldn't copy the game template to " + g.string() +
                                  ": main.s: File too large.");
    EXPECT_FALSE(ed->game.future.valid());
    EXPECT_FALSE(fs::exists(g / "main.s"));
    // With room again the next build copies it whole, not keeping a cut one as the user's.
    ed->errorText.clear();
    ed->gameBuild(false);
    finish();
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
    EXPECT_EQ(readAll(g / "main.s"), big);
}

// A first build copies the whole template into a new game folder, a file at a time and each
// synced: the build's task does it, not the window's thread, which goes on drawing frames
// meanwhile; the generated files are made by the task too.
TEST_F(GameBuild, TheFirstBuildCopiesTheTemplateOffTheWindowsThread) {
    ed->doc.projectPath = project.string();
    const fs::path g = dir / "projects" / "hero_game";
    std::thread::id madeOn;
    const auto stubFiles = ed->game.makeFiles;
    ed->game.makeFiles = [&](const std::vector<nes::GameModule>& mods, const nes::GameTemplate& t) {
        madeOn = std::this_thread::get_id();
        return stubFiles(mods, t);
    };
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    ed->game.taskStarts = [gate] { gate.wait(); };
    ed->gameBuild(false);
    ASSERT_TRUE(ed->game.future.valid());
    // Back from the key's action with nothing of the template copied: that waits in the task.
    EXPECT_TRUE(fs::is_directory(g));
    EXPECT_FALSE(fs::exists(g / "main.s"));
    EXPECT_FALSE(fs::exists(g / "modules"));
    for (int i = 0; i < 5; ++i) ui.frame([&] { ed->gamePoll(); });
    EXPECT_TRUE(ed->game.future.valid());
    EXPECT_EQ(ed->statusText, "Building the game...");
    release.set_value();
    finish();
    ed->game.taskStarts = nullptr;
    EXPECT_EQ(ed->statusText.rfind("Built hero.nes (4 bytes).", 0), 0u) << ed->statusText << ed->errorText;
    EXPECT_EQ(readAll(g / "main.s"), "; main\n");
    EXPECT_EQ(readAll(g / "modules" / "pause" / "module.s"), "; pause\n");
    ASSERT_EQ(seenModules.size(), 1u);  // scanned after the copy
    EXPECT_NE(madeOn, std::thread::id());
    EXPECT_NE(madeOn, std::this_thread::get_id());
}

TEST_F(GameBuild, EmptyEmulatorSettingFindsMesenThenFceux) {
    const fs::path a = dir / "path_a", b = dir / "path_b", games = dir / "games", exe = dir / "exe";
    const std::string fceuxA = stub(a, "fceux", 0), mesenB = stub(b, "mesen", 0), gamesFceux = stub(games, "fceux", 0);
    writeFile(a / "mesen", "not runnable\n");  // no execute permission: passed over
    fs::create_directories(exe);
    const char* pathVar = std::getenv("PATH");
    const std::string savedPath = pathVar ? pathVar : "";
    struct Case {
        std::string setting, path, fallback, exeDir, want;
    };
    const Case cases[] = {
        {"", a.string() + ":" + b.string(), games.string(), exe.string(), mesenB},  // mesen anywhere before fceux
        {"", a.string(), games.string(), exe.string(), fceuxA},
        {"", (dir / "empty").string() + "::relative", games.string(), exe.string(), gamesFceux},
        {"", (dir / "empty").string(), (dir / "none").string(), exe.string(), ""},
        {"/opt/my emu", a.string(), games.string(), exe.string(), "/opt/my emu"},
    };
    for (const Case& c : cases) {
        ::setenv("PATH", c.path.c_str(), 1);
        EXPECT_EQ(findEmulator(c.setting, c.exeDir, c.fallback), c.want) << c.path;
    }
    writeFile(exe / "Mesen", "");
    EXPECT_EQ(findEmulator("", exe.string(), games.string()), (exe / "Mesen").string());
    ::setenv("PATH", savedPath.c_str(), 1);
    EXPECT_EQ(emulatorName("/usr/games/fceux"), "FCEUX");
    EXPECT_EQ(emulatorName("/opt/Mesen/Mesen"), "Mesen");
    EXPECT_EQ(emulatorName("/opt/nestopia"), "nestopia");
    EXPECT_EQ(emulatorName(""), "");
}

TEST_F(GameBuild, BuildAndRunWithAnEmptySettingStartsFceux) {
    ed->doc.projectPath = project.string();
    ed->mesenPath.clear();
    const char* pathVar = std::getenv("PATH");
    const std::string savedPath = pathVar ? pathVar : "";
    // An fceux on PATH really starts, with the ROM.
    const fs::path bin = dir / "bin";
    stub(bin, "fceux", 0);
    ::setenv("PATH", bin.c_str(), 1);
    ed->gameBuild(true);
    finish();
    ::setenv("PATH", savedPath.c_str(), 1);
    const fs::path g = dir / "projects" / "hero_game";
    EXPECT_EQ(ed->statusText, "Built hero.nes (4 bytes).");
    std::string calls;
    waitUntil(
        [&] {
            calls = readAll(bin / "calls.txt");
            return !calls.empty() && calls.back() == '\n';
        },
        ed->game.emulatorProcess);
    EXPECT_EQ(calls, "fceux|" + bin.string() + "|" + (g / "hero.nes").string() + "\n");

    // Debian's fceux, in /usr/games, off this PATH.
    ASSERT_EQ(::access("/usr/games/fceux", X_OK), 0) << "fceux is not installed (scripts/setup.sh installs it)";
    std::vector<std::string> started;
    platform::setStartProcessHookForTests([&](const std::vector<std::string>& argv, const platform::ProcessSetup&) {
        started = argv;
        return true;
    });
    ::setenv("PATH", (dir / "empty").c_str(), 1);
    ed->gameBuild(true);
    finish();
    ::setenv("PATH", savedPath.c_str(), 1);
    platform::setStartProcessHookForTests({});
    EXPECT_EQ(started, (std::vector<std::string>{"/usr/games/fceux", (g / "hero.nes").string()}));
    EXPECT_EQ(ed->statusText, "Built hero.nes (4 bytes).");
}

TEST_F(GameBuild, ARelativeProjectPathIsMadeAbsoluteWhenOpened) {
    // A project whose name starts with a dash, opened by its bare name from its own folder.
    const fs::path projects = dir / "projects";
    std::string message;
    ASSERT_TRUE(nes::saveProject(ed->doc, (projects / "-hero.pxp").string(), message)) << message;
    ed->doc.projectPath.clear();
    const fs::path here = fs::current_path();
    fs::current_path(projects);
    ed->openPaths({"-hero.pxp"});
    fs::current_path(here);
    EXPECT_EQ(ed->doc.projectPath, (projects / "-hero.pxp").string());

    ed->mesenPath = stub(dir / "emu", "Mesen", 0);
    std::vector<std::string> started;
    platform::setStartProcessHookForTests([&](const std::vector<std::string>& argv, const platform::ProcessSetup&) {
        started = argv;
        return true;
    });
    ed->gameBuild(true);
    finish();
    platform::setStartProcessHookForTests({});
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
    const std::string rom = (projects / "-hero_game" / "-hero.nes").string();
    EXPECT_EQ(started, (std::vector<std::string>{ed->mesenPath, rom}));
    // The ROM's name is never an argument of its own that could pass for an option.
    const std::string calls = readAll(dir / "tools" / "calls.txt");
    EXPECT_NE(calls.find("/main.o|-o|/proc/self/fd/3/-hero.nes|-m|"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("|-hero.nes"), std::string::npos) << calls;
}

// The music exports and the sound engine are read by the build task, never on the window's
// thread: held at its start, the task has staged nothing, and an export changed meanwhile is the
// one the game gets.
TEST_F(GameBuild, TheBuildTaskReadsTheMusic) {
    ed->doc.projectPath = project.string();
    ed->doc.state.musicFile = "songs.s";
    writeFile(dir / "projects" / "songs.s", "music_data_old:\n");
    writeFile(dir / "projects" / "famistudio_ca65.s", ".if !FAMISTUDIO_CFG_EXTERNAL\nFAMISTUDIO_USE_VOLUME_TRACK = 1\n.endif\n");
    std::promise<void> release;
    std::shared_future<void> gate = release.get_future().share();
    ed->game.taskStarts = [gate] { gate.wait(); };
    ed->gameBuild(false);
    const fs::path g = dir / "projects" / "hero_game";
    EXPECT_TRUE(ed->game.future.valid());
    EXPECT_EQ(ed->statusText, "Building the game...");
    EXPECT_FALSE(fs::exists(g / "music"));
    EXPECT_FALSE(fs::exists(g / "game_data.inc"));
    writeFile(dir / "projects" / "songs.s", "music_data:\n");
    release.set_value();
    finish();
    EXPECT_TRUE(ed->errorText.empty()) << ed->errorText;
    EXPECT_EQ(readAll(g / "music" / "song.s"), "music_data:\n");
    EXPECT_EQ(readAll(g / "game_data.inc"),
              "; Music (Game > Music Files)\nHAS_MUSIC = 1\nHAS_FS_SFX = 0\nHAS_DPCM = 0\n.define MUSIC_DATA music_data\n"
              "FAMISTUDIO_USE_VOLUME_TRACK = 1\nFS_ENGINE = 1\n");
}

// Build and Run while the game runs plays the new build in place of the old one, and the game goes
// when the editor does, even from an emulator that ignores SIGTERM, as FCEUX does. The quit waits
// out no grace for it: with an hour's grace the editor still goes at once, and the game with it.
TEST_F(GameBuild, BuildAndRunAgainRestartsTheGameAndTheEditorEndsIt) {
    ed->doc.projectPath = project.string();
    const fs::path emu = dir / "emu";
    writeFile(emu / "Mesen", "#!/bin/sh\ntrap '' TERM\necho $$ >> '" + (emu / "pids.txt").string() + "'\nexec sleep 1000\n",
              true);
    ed->mesenPath = (emu / "Mesen").string();
    ed->game.emulatorGraceMs = 50;
    auto started = [&](size_t count) {
        std::string pids;
        waitUntil(
            [&] {
                pids = readAll(emu / "pids.txt");
                return size_t(std::count(pids.begin(), pids.end(), '\n')) >= count;
            },
            ed->game.emulatorProcess);
        return size_t(std::count(pids.begin(), pids.end(), '\n'));
    };
    ed->gameBuild(true);
    finish();
    EXPECT_EQ(ed->statusText, "Built hero.nes (4 bytes).");
    const int first = ed->game.emulatorProcess;
    ASSERT_GT(first, 0);
    EXPECT_EQ(started(1), 1u);
    ed->gameBuild(true);
    finish();
    EXPECT_EQ(ed->statusText, "Built hero.nes (4 bytes). Restarted Mesen with it.");
    const int second = ed->game.emulatorProcess;
    ASSERT_GT(second, 0);
    EXPECT_EQ(started(2), 2u);
    EXPECT_TRUE(ends(first));
    EXPECT_TRUE(alive(second));
    ed->game.emulatorGraceMs = 3600 * 1000;
    ed.reset();
    EXPECT_TRUE(ends(second));
    for (int pid : {first, second})
        if (alive(pid)) ::kill(pid, SIGKILL);
}

TEST_F(GameBuild, FailingToolShowsItsLog) {
    ed->doc.projectPath = project.string();
    ed->cc65Path = (dir / "bad").string();
    stub(dir / "bad", "ca65", 1);
    stub(dir / "bad", "ld65", 0);
    ed->gameBuild(false);
    finish();
    EXPECT_EQ(ed->errorText, "ca65 found errors:\nca65 says hi\n");
    // Once the message is closed, the status says how the build ended, not that it runs.
    EXPECT_EQ(ed->statusText, "The game build failed: ca65 found errors.");

    // A tools folder without a tool is named, even with the tools on PATH, which would hide it.
    const char* path = std::getenv("PATH");
    const std::string saved = path ? path : "";
    stub(dir / "on path", "ca65", 0);
    stub(dir / "on path", "ld65", 0);
    ::setenv("PATH", (dir / "on path").c_str(), 1);
    stub(dir / "half", "ca65", 0);
    const std::pair<std::string, const char*> folders[] = {{(dir / "nowhere").string(), "ca65"},
                                                           {(dir / "half").string(), "ld65"}};
    for (const auto& [folder, tool] : folders) {
        ed->cc65Path = folder;
        ed->gameBuild(false);
        EXPECT_FALSE(ed->game.future.valid());
        finish();
        EXPECT_EQ(ed->errorText, "The cc65 tools folder " + folder + " has no " + tool + " (nor bin/" + tool +
                                     "). Set the cc65 tools folder in Workspaces > Settings.");
    }
    EXPECT_FALSE(fs::exists(dir / "on path" / "calls.txt"));
    ed->cc65Path.clear();
    ::setenv("PATH", (dir / "empty").c_str(), 1);
    ed->gameBuild(false);
    finish();
    ::setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(ed->errorText, "Couldn't start ca65 (ca65). Set the cc65 tools folder in Workspaces > Settings.");
}

// A build still running when its project gives way to another ends without a word to the one that
// replaced it: no notes in the Game menu, no "Built" status, no emulator started on the old
// project's ROM, no error. The new project's own build reports as usual.
TEST_F(GameBuild, ABuildThatEndsAfterItsProjectWentSaysItWasDropped) {
    const auto cases = projectReplacements();
    ed->mesenPath = stub(dir / "emu", "Mesen", 0);
    int started = 0;
    platform::setStartProcessHookForTests([&](const std::vector<std::string>&, const platform::ProcessSetup&) {
        ++started;
        return 0;
    });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        ed->doc.projectPath = project.string();
        ed->doc.state.musicFile = "gone.s";
        std::promise<void> release;
        std::shared_future<void> gate = release.get_future().share();
        ed->game.taskStarts = [gate] { gate.wait(); };
        ed->gameBuild(true);
        ASSERT_TRUE(ed->game.future.valid());
        ed->doc.chrDirty = ed->doc.palDirty = ed->doc.namDirty = ed->doc.projectDirty = 0;  // nothing to ask about
        c.second();
        ed->statusText.clear();  // what the replacement said is seen in a frame before the build ends
        release.set_value();
        finish();
        EXPECT_TRUE(ed->game.notes.empty());
        // A session import's own result ends in the same frame here, so both are on the line.
        const std::string dropped = "Dropped the build of hero.nes: the project it was built from is no longer the open one.";
        const std::string before = std::string(c.first) == "a NEXXT session imported" ? ed->statusText.substr(0, ed->statusText.rfind("Dropped")) : "";
        if (!before.empty()) EXPECT_EQ(before.rfind("Imported screen.nss: ", 0), 0u) << before;
        EXPECT_EQ(ed->statusText, before + dropped);
        EXPECT_EQ(ed->errorText, "");
        EXPECT_EQ(started, 0);
    }
    ed->game.taskStarts = nullptr;
    ed->doc.projectPath = project.string();
    ed->doc.state.musicFile = "gone.s";
    ed->gameBuild(true);
    finish();
    platform::setStartProcessHookForTests({});
    EXPECT_EQ(ed->statusText.rfind("Built hero.nes (4 bytes). The music file isn't there: gone.s", 0), 0u) << ed->statusText;
    EXPECT_EQ(ed->game.notes, std::vector<std::string>{"The music file isn't there: gone.s"});
    EXPECT_EQ(started, 1);
}

}  // namespace

namespace {

// Generated files as small as the shipped engines need: one screen as a level and as a world, its
// palettes, no HUD, the tile properties (level data proper comes from the game data generator).
nes::GameFiles stubGameFiles(const std::vector<nes::GameModule>& mods, const nes::GameTemplate& t, bool mmc3) {
    nes::GameFiles f;
    const std::map<std::string, int> values{{"MAPPER", mmc3 ? 4 : 0}};
    const bool world = t.dataKind == 1;
    f.gameInc = std::string("; test data\n") + (world ? "WORLD_W = 1\nWORLD_H = 1\n" : "LEVEL_SCREENS = 1\nLEVEL_COUNT = 1\n") +
                "START_ROW = 0\nSTART_SCREEN = 0\nSTART_X = 120\nSTART_Y = 112\nHUD_ROWS = 0\nSPRITES_TALL = 0\n"
                "LEVEL_CHR = 0\nSPR_CHR = 4\nPLAYER_TYPE = $FF\nSHOT_TYPE = $FF\nHUD_FIELDS = 0\nTIME_START = 0\n"
                "HAS_TITLE = 0\nHAS_GAMEOVER = 0\nHAS_ENDING = 0\nSTILL_BANK = 14\nSPAWN_ENTRIES = 0\nWORLD_PICKUPS = 0\n" +
                nes::templateOptionsInc(t, &values);
    const std::string screen = mmc3 ? "screen_data_0_0" : "screen_data_0";
    f.gameData = "level_palette:\npalette_sets:\n  .res 32, $0F\nworld_pal:\nworld_bank:\n  .byte 0\n"
                 "level_pals:\n  .word world_pal\nlevel_table:\n  .word level0_screens, level0_spawn_index, 120\n  .byte 112, 0\n"
                 "level0_spawn_index:\n  .word no_spawns, 0\n"
                 "world_screens:\n  .word " + screen + "\nscreen_spawns:\n  .word no_spawns\nscreen_spawn_num:\n  .word 0\n"
                 "no_spawns:\n  .byte $FF, $FF\n"
                 "hud_tiles:\nhud_attr:\nhud_fields:\n  .word 0\nsfx_map:\n  .res 7, $FF\n"
                 "world_song:\n  .byte $FF\nlevel_songs:\n  .word world_song\n"
                 "OBJECT_TYPE_COUNT = 0\n_object_types:\n  .word 0\n";
    if (mmc3) f.gameData += ".segment \"BANK0\"\n";
    f.gameData += screen + ":\n  .res 1024, 1\nlevel0_screens:\n  .word " + screen + "\n";
    if (mmc3) f.gameData += ".segment \"RODATA\"\n";
    f.gameData += "tile_props:\n  .res 256, 0\n";
    f.modules = nes::modulesSource(mods);
    f.chr.assign(mmc3 ? 16384 : 8192, 0);
    return f;
}

TEST_F(ShellTest, ShippedGameTypesBuildWithTheRealTools) {
    ASSERT_TRUE(cc65::installed()) << "cc65 is not installed (scripts/setup.sh installs it)";
    copyShippedTemplates(dir);
    if (HasFatalFailure()) return;
    struct Case {
        const char* type;
        bool mmc3;
        size_t bytes;
        uint8_t prg, chr, flags6;
    };
    const Case cases[] = {{"platformer", false, 40976, 2, 1, 0x01},
                          {"platformer", true, 278544, 16, 2, 0x41},
                          {"topdown", false, 40976, 2, 1, 0x01}};
    for (const Case& c : cases) {
        ed->doc.projectPath = (dir / c.type / "hero.pxp").string();
        ed->doc.state.templateId = c.type;
        ed->doc.state.templateOptions["platformer"]["MAPPER"] = c.mmc3 ? 4 : 0;
        const bool mmc3 = c.mmc3;
        ed->game.makeFiles = [mmc3](const std::vector<nes::GameModule>& mods, const nes::GameTemplate& t) {
            return stubGameFiles(mods, t, mmc3);
        };
        ed->gameBuild(false);
        ASSERT_TRUE(ed->errorText.empty()) << ed->errorText;
        finishBuild(*ed);
        ASSERT_TRUE(ed->errorText.empty()) << ed->errorText;
        // The room left follows the size: what the fixed PRG (MMC3) or the cartridge (NROM) has free.
        const std::string built = "Built hero.nes (" + std::to_string(c.bytes) + " bytes). ";
        EXPECT_EQ(ed->statusText.substr(0, built.size()), built) << c.type;
        EXPECT_NE(ed->statusText.find(c.mmc3 ? "The fixed 16 KB ($C000-$FDFF) has " : "The NROM cartridge's 32 KB has "),
                  std::string::npos) << ed->statusText;
        const std::string rom = readAll(fs::path(ed->game.rom));
        ASSERT_EQ(rom.size(), c.bytes);
        EXPECT_EQ(rom.substr(0, 4), "NES\x1A");
        EXPECT_EQ((uint8_t)rom[4], c.prg);
        EXPECT_EQ((uint8_t)rom[5], c.chr);
        EXPECT_EQ((uint8_t)rom[6], c.flags6);
        EXPECT_EQ(rom.size(), 16 + c.prg * 16384u + c.chr * 8192u);
    }
    // The real generated files of a new project, with each cartridge.
    ed->game.makeFiles = {};
    for (const Case& c : cases) {
        ed->errorText.clear();
        ed->doc.projectPath = (dir / (std::string("real_") + c.type + (c.mmc3 ? "4" : "0")) / "hero.pxp").string();
        ed->doc.state.templateId = c.type;
        ed->doc.state.templateOptions["platformer"]["MAPPER"] = c.mmc3 ? 4 : 0;
        ed->gameBuild(false);
        ASSERT_TRUE(ed->errorText.empty()) << ed->errorText;
        finishBuild(*ed);
        ASSERT_TRUE(ed->errorText.empty()) << c.type << c.mmc3 << ": " << ed->errorText;
        const std::string rom = readAll(fs::path(ed->game.rom));
        EXPECT_EQ(inesMapper(rom), c.mmc3 ? 4 : 0);
        ASSERT_GT(rom.size(), 16u);
        EXPECT_EQ((uint8_t)rom[6], c.flags6);
        EXPECT_EQ(ed->statusText.rfind("Built hero.nes (" + std::to_string(rom.size()) + " bytes).", 0), 0u)
            << ed->statusText;
    }
}

}  // namespace
