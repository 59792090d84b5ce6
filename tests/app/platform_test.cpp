// Linux platform layer: executable folder, command line, desktop open, close signals.
#include "app/platform.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app/applog.h"
#include "app/shell_app.h"
#include "tests/temp_dir.h"
#include "tests/waits.h"

namespace fs = std::filesystem;

TEST(Platform, ExeDirIsTheTestProgramsFolderUnlessOverridden) {
    fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::exeDir(), self.parent_path().string());
    platform::setExeDirForTests("/tmp/somewhere");
    EXPECT_EQ(platform::exeDir(), "/tmp/somewhere");
    platform::setExeDirForTests("");
    EXPECT_EQ(platform::exeDir(), self.parent_path().string());
}

// Sets an environment variable for one scope and puts back what was there.
struct EnvSetting {
    std::string name, before;
    bool had;
    EnvSetting(const char* n, const char* value) : name(n) {
        const char* b = std::getenv(n);
        had = b != nullptr;
        if (had) before = b;
        if (value) ::setenv(n, value, 1);
        else ::unsetenv(n);
    }
    ~EnvSetting() {
        if (had) ::setenv(name.c_str(), before.c_str(), 1);
        else ::unsetenv(name.c_str());
    }
};

TEST(Platform, SettingsLiveWithTheProgramUnlessItsFolderCannotBeWritten) {
    const TempDir temp;
    const std::string home = temp / "home", config = temp / "config", file = temp / "file";
    fs::create_directories(home);
    std::ofstream(file) << "x";
    // /proc stands for an installed program's folder: nobody can create files there, root included.
    EXPECT_TRUE(platform::folderWritable(temp.str()));
    EXPECT_FALSE(platform::folderWritable("/proc"));
    EXPECT_FALSE(platform::folderWritable(temp / "missing"));
    struct Case {
        const char* exe;
        const char* xdg;  // null: unset
        std::string want;
    } cases[] = {
        {"", config.c_str(), temp.str()},  // the program's own folder can be written
        {"/proc", config.c_str(), config + "/pixaroon"},
        {"/proc", nullptr, home + "/.config/pixaroon"},
        {"/proc", "", home + "/.config/pixaroon"},
        {"/proc", "relative/config", home + "/.config/pixaroon"},
        {"/proc", file.c_str(), "/proc"},  // no folder can be made there: nothing better
    };
    const EnvSetting homeSet("HOME", home.c_str());
    for (const Case& c : cases) {
        const EnvSetting xdg("XDG_CONFIG_HOME", c.xdg);
        const std::string exe = *c.exe ? c.exe : temp.str();
        EXPECT_EQ(platform::settingsFolder(exe), c.want) << (c.xdg ? c.xdg : "(unset)");
    }
    // The folder it makes is the user's alone.
    struct stat st {};
    ASSERT_EQ(::stat((config + "/pixaroon").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(Platform, TheLogAndCrashReportsGoWhereTheSettingsGo) {
    const TempDir temp;
    const std::string config = temp / "config";
    struct Case {
        std::string exe, want;
    } cases[] = {
        {temp.str(), temp.str()},               // beside a program whose folder can be written
        {"/proc", config + "/pixaroon"},        // an installed program: the user's settings folder
    };
    const EnvSetting xdg("XDG_CONFIG_HOME", config.c_str());
    for (const Case& c : cases) {
        applog::resetForTests();
        shell::startLog(c.exe, "0.52");
        EXPECT_EQ(applog::dir(), c.want) << c.exe;
        EXPECT_EQ(applog::logPath(), c.want + "/pixaroon_log.txt");
        EXPECT_TRUE(fs::is_regular_file(c.want + "/pixaroon_log.txt")) << c.exe;
    }
    applog::resetForTests();
}

TEST(Platform, CommandLinePathsSkipTheProgramAndAreMadeAbsolute) {
    char prog[] = "pixaroon", a[] = "/tmp/a b.chr", b[] = "\xc3\xa9.pal", c[] = "-game.pxp";
    char* argv[] = {prog, a, b, c, nullptr};
    const std::string here = fs::current_path().string();
    EXPECT_EQ(platform::commandLinePaths(4, argv),
              (std::vector<std::string>{"/tmp/a b.chr", here + "/\xc3\xa9.pal", here + "/-game.pxp"}));
    EXPECT_TRUE(platform::commandLinePaths(1, argv).empty());
}

TEST(Platform, OpenInShellPassesThePathAsOneArgument) {
    // A stand-in xdg-open first in PATH records what it was given.
    TempDir temp;
    ASSERT_TRUE(temp.ok());
    const fs::path dir = temp.path;
    fs::path script = dir / "xdg-open";
    fs::path out = dir / "args.txt";
    {
        std::ofstream s(script);
        s << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << out.string() << ".part'\nmv '" << out.string()
          << ".part' '" << out.string() << "'\n";
    }
    ::chmod(script.c_str(), 0755);
    std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);

    const std::string tricky = "/tmp/my folder; touch " + (dir / "pwned").string() + " $(id)";
    EXPECT_TRUE(platform::openInShell(tricky));
    ::setenv("PATH", oldPath.c_str(), 1);

    // The opener runs in the background, as a desktop's does: it writes the file whenever it gets
    // there (a run that never does is ctest's to end).
    waitUntil([&] { return fs::exists(out); });
    EXPECT_EQ(readAll(out), "1|" + tricky + "|");
    EXPECT_FALSE(fs::exists(dir / "pwned"));

    std::string seen;
    platform::setOpenInShellHookForTests([&](const std::string& p) {
        seen = p;
        return false;
    });
    EXPECT_FALSE(platform::openInShell("/tmp/x"));
    EXPECT_EQ(seen, "/tmp/x");
    platform::setOpenInShellHookForTests(nullptr);
}

TEST(Platform, CloseSignalsAreRecordedAndWakeTheLoop) {
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &before), 0);
    std::atomic<int> wakes{0};
    ASSERT_TRUE(platform::installCloseSignals([&] { ++wakes; }));
    auto wakesReach = [&](int n) { return waitUntil([&] { return wakes.load() >= n; }); };
    // Real signals: the process lives on, the request is read once, and the wake comes from the
    // watcher thread.
    ASSERT_EQ(::raise(SIGTERM), 0);
    EXPECT_TRUE(wakesReach(1));
    EXPECT_EQ(platform::takeCloseSignal(), SIGTERM);
    EXPECT_EQ(platform::takeCloseSignal(), 0);
    ASSERT_EQ(::raise(SIGINT), 0);
    EXPECT_TRUE(wakesReach(2));
    EXPECT_EQ(platform::takeCloseSignal(), SIGINT);
    // The seam asks the same way.
    platform::raiseCloseSignalForTests(SIGTERM);
    EXPECT_TRUE(wakesReach(3));
    EXPECT_EQ(platform::takeCloseSignal(), SIGTERM);

    // Removed: the earlier handling is back and the watcher is gone (nothing calls the wake).
    platform::removeCloseSignals();
    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    platform::raiseCloseSignalForTests(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(wakes.load(), 3);
    EXPECT_EQ(platform::takeCloseSignal(), SIGINT);
    platform::removeCloseSignals();  // harmless twice

    // Installing again works, and wakes for what was asked while nothing watched.
    ASSERT_TRUE(platform::installCloseSignals([&] { ++wakes; }));
    EXPECT_TRUE(wakesReach(4));
    platform::removeCloseSignals();
}
