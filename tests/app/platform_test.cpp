// Linux platform layer: executable folder, command line, desktop open.
#include "app/platform.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "tests/temp_dir.h"

namespace fs = std::filesystem;

TEST(Platform, ExeDirIsTheTestProgramsFolderUnlessOverridden) {
    fs::path self = fs::read_symlink("/proc/self/exe");
    EXPECT_EQ(platform::exeDir(), self.parent_path().string());
    platform::setExeDirForTests("/tmp/somewhere");
    EXPECT_EQ(platform::exeDir(), "/tmp/somewhere");
    platform::setExeDirForTests("");
    EXPECT_EQ(platform::exeDir(), self.parent_path().string());
}

TEST(Platform, CommandLinePathsSkipTheProgram) {
    char prog[] = "pixaroon", a[] = "/tmp/a b.chr", b[] = "\xc3\xa9.pal";
    char* argv[] = {prog, a, b, nullptr};
    EXPECT_EQ(platform::commandLinePaths(3, argv), (std::vector<std::string>{"/tmp/a b.chr", "\xc3\xa9.pal"}));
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

    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(out) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
