// Crash capture: a child process crashes for real and the report it leaves
// is checked, then taken the way the next start takes it.
#include "app/applog.h"
#include "app/platform.h"
#include "tests/temp_dir.h"
#include "tests/waits.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <thread>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// Runs `body` in a child whose crash handlers write into `dir`; returns the
// child's wait status. `fromParent`, when given, runs in this process once the
// child's handlers are in place.
int crashInChild(const fs::path& dir, int logLines, const std::function<void()>& body,
                 const std::function<void(pid_t)>& fromParent = {}) {
    int ready[2];
    if (::pipe(ready) != 0) ADD_FAILURE() << "pipe failed, errno " << errno;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        applog::resetForTests();
        platform::setExeDirForTests(dir.string());
        applog::init(platform::exeDir(), "0.52");
        for (int i = 0; i < logLines; ++i) applog::line("step " + std::to_string(i));
        if (::write(ready[1], "!", 1) != 1) ::_exit(3);
        ::close(ready[1]);
        // Nothing may catch what the body throws, as in a real uncaught exception.
        [&]() noexcept { body(); }();
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    if (::read(ready[0], &c, 1) == 1 && fromParent) fromParent(pid);
    ::close(ready[0]);
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) ADD_FAILURE() << "waitpid failed, errno " << errno;
    return status;
}

// The frame lines under "Stack (module + offset):".
std::vector<std::string> stackLines(const std::vector<std::string>& lines) {
    std::vector<std::string> frames;
    bool in = false;
    for (const std::string& l : lines) {
        if (l == "Stack (module + offset):") {
            in = true;
            continue;
        }
        if (in && l.empty()) break;
        if (in) frames.push_back(l);
    }
    return frames;
}

__attribute__((noinline)) void nullWrite() {
    // Both volatile: the pointer so no null is known at compile time, the
    // target so the store is not dropped as dead.
    volatile int* volatile p = nullptr;
    *p = 42;
}

__attribute__((noinline)) int recurseThenCrash(int depth) {
    if (depth == 0) {
        nullWrite();
        return 0;
    }
    volatile int keep = recurseThenCrash(depth - 1);  // used after the call: no tail call
    return keep + 1;
}

__attribute__((noinline)) int overflow(int depth) {
    volatile char pad[1024];
    pad[0] = static_cast<char>(depth);
    return overflow(depth + 1) + pad[0];
}

}  // namespace

TEST(Crash, NullWriteLeavesAReportThatTheNextStartTakes) {
    TempDir dir;
    int status = crashInChild(dir.path, 35, [] { recurseThenCrash(3); });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);  // the default action still ends the process

    std::string report = readAll(dir.path / "pixaroon_crash.txt");
    std::vector<std::string> lines = splitLines(report);
    ASSERT_GE(lines.size(), 8u) << report;
    EXPECT_EQ(lines[0].rfind("Pixaroon 0.52 crashed at ", 0), 0u) << lines[0];
    EXPECT_EQ(lines[1], applog::osInfo());
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "Signal 11 (SIGSEGV): segmentation fault (bad memory read / write)");
#if defined(__x86_64__)
    EXPECT_EQ(lines[4], "Writing address 0x0");
#endif
    ASSERT_EQ(lines[5].rfind("At ", 0), 0u);

    // The first frame is the faulting instruction; our own functions follow.
    std::vector<std::string> frames = stackLines(lines);
    ASSERT_GE(frames.size(), 5u) << report;
    EXPECT_EQ(frames[0], "  " + lines[5].substr(3));
    EXPECT_NE(frames[0].find("app_tests+0x"), std::string::npos) << frames[0];
    EXPECT_NE(report.find("  libc.so.6+0x"), std::string::npos) << report;  // frames cross modules

    // The last 30 log lines, oldest first, each indented.
    std::size_t last = report.find("\nLast log lines:\n");
    ASSERT_NE(last, std::string::npos);
    std::vector<std::string> recent = splitLines(report.substr(last + 17));
    ASSERT_EQ(recent.size(), 30u);
    EXPECT_EQ(recent.front().substr(12), "step 5");
    EXPECT_EQ(recent.back().substr(12), "step 34");
    EXPECT_EQ(recent.front().substr(0, 2), "  ");

    // The crashed run's log holds the same report after its marker.
    std::string log = readAll(dir.path / "pixaroon_log.txt");
    EXPECT_NE(log.find("\n=== CRASH ===\n" + report), std::string::npos);

    // Next start: the report is returned once and kept as the last one.
    applog::resetForTests();
    applog::init(dir.path.string(), "0.52");
    EXPECT_NE(readAll(dir.path / "pixaroon_log_prev.txt").find("=== CRASH ==="), std::string::npos);
    EXPECT_EQ(applog::takeCrashReport(), report);
    EXPECT_FALSE(fs::exists(dir.path / "pixaroon_crash.txt"));
    EXPECT_EQ(readAll(dir.path / "pixaroon_crash_last.txt"), report);
    EXPECT_EQ(applog::takeCrashReport(), "");
    applog::resetForTests();
}

TEST(Crash, FaultKindsAreDescribed) {
    struct Case {
        const char* name;
        std::function<void()> body;
        int signal;
        std::vector<std::string> expectLines;  // lines 3 onwards, prefix match
        bool hasStack;
    };
    const std::vector<Case> cases = {
        {"read", [] { volatile int* volatile p = reinterpret_cast<int*>(0x10); (void)*p; }, SIGSEGV,
#if defined(__x86_64__)
         {"Signal 11 (SIGSEGV)", "Reading address 0x10", "At "},
#else
         {"Signal 11 (SIGSEGV)", "", "At "},
#endif
         true},
        {"null call", [] { void (*volatile f)() = nullptr; f(); }, SIGSEGV,
#if defined(__x86_64__)
         {"Signal 11 (SIGSEGV)", "Executing address 0x0", "At 0x0"},
#else
         {"Signal 11 (SIGSEGV)", "", "At 0x0"},
#endif
         false},
        {"abort", [] { std::abort(); }, SIGABRT, {"Signal 6 (SIGABRT): abort", "At "}, true},
        {"stack overflow", [] { overflow(0); }, SIGSEGV, {"Signal 11 (SIGSEGV): stack overflow"}, true},
        {"runtime_error", [] { throw std::runtime_error("boom"); }, SIGABRT,
         {"Unhandled C++ exception: boom"}, true},
        {"int", [] { throw 7; }, SIGABRT, {"Unhandled C++ exception (not a std::exception)"}, true},
        {"terminate", [] { std::terminate(); }, SIGABRT, {"std::terminate called"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        int status = crashInChild(dir.path, 0, c.body);
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        std::string report = readAll(dir.path / "pixaroon_crash.txt");
        std::vector<std::string> lines = splitLines(report);
        ASSERT_GE(lines.size(), 3 + c.expectLines.size()) << report;
        for (std::size_t i = 0; i < c.expectLines.size(); ++i)
            EXPECT_EQ(lines[3 + i].rfind(c.expectLines[i], 0), 0u) << lines[3 + i];
        EXPECT_EQ(report.find("Stack (module + offset):") != std::string::npos, c.hasStack) << report;
        // Only one report: the abort after a terminate report adds nothing.
        EXPECT_EQ(report.find("Pixaroon", 1), std::string::npos);
        // Nothing logged: the report ends with its heading.
        EXPECT_EQ(report.substr(report.size() - 17), "\nLast log lines:\n");
    }
}

// A signal sent with kill or sigqueue is no fault: its information holds the
// sender's process id where a fault's holds the address, so the report names
// the sender and reads no address.
TEST(Crash, SentSignalsNameTheirSenderNotAnAddress) {
    struct Case {
        const char* name;
        int signal;
        bool queue;
        std::string first;  // line 3
    };
    const std::string me = std::to_string(::getpid());
    const Case cases[] = {
        {"kill SIGSEGV", SIGSEGV, false, "Signal 11 (SIGSEGV): sent by process " + me},
        {"sigqueue SIGBUS", SIGBUS, true, "Signal 7 (SIGBUS): sent by process " + me},
        {"kill SIGABRT", SIGABRT, false, "Signal 6 (SIGABRT): sent by process " + me},
        {"kill SIGFPE", SIGFPE, false, "Signal 8 (SIGFPE): sent by process " + me},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        int status = crashInChild(dir.path, 0, [] { for (;;) ::pause(); }, [&](pid_t child) {
            if (c.queue) ::sigqueue(child, c.signal, sigval{});
            else ::kill(child, c.signal);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
        EXPECT_EQ(WTERMSIG(status), c.signal);
        std::string report = readAll(dir.path / "pixaroon_crash.txt");
        std::vector<std::string> lines = splitLines(report);
        ASSERT_GE(lines.size(), 5u) << report;
        EXPECT_EQ(lines[3], c.first);
        EXPECT_EQ(lines[4].rfind("At ", 0), 0u) << lines[4];
        EXPECT_EQ(report.find(" address 0x"), std::string::npos) << report;
    }

    // Raised by the program itself: no sender worth naming, and still no address.
    TempDir dir;
    int status = crashInChild(dir.path, 0, [] { ::raise(SIGSEGV); });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    std::vector<std::string> lines = splitLines(readAll(dir.path / "pixaroon_crash.txt"));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[3], "Signal 11 (SIGSEGV): raised by the program itself");
    EXPECT_EQ(lines[4].rfind("At ", 0), 0u) << lines[4];
}

// A named pipe where the report belongs is no report: taking it neither waits
// nor moves it.
TEST(Crash, TakingAReportNeverWaitsOnAPipe) {
    TempDir dir;
    applog::resetForTests();
    applog::init(dir.path.string(), "0.52");
    const fs::path pipe = dir.path / "pixaroon_crash.txt";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // A reader stuck on the pipe (seen waiting there, however long the machine takes to get it
    // there) is freed by opening its other end.
    std::atomic<bool> done{false};
    std::atomic<pid_t> takerThread{0};
    std::string taken = "untouched";
    std::thread taker([&] {
        takerThread = currentThreadId();
        taken = applog::takeCrashReport();
        done = true;
    });
    bool stuck = false;
    waitUntil([&] { return done || (takerThread && (stuck = waitsOnPipe(takerThread, {pipe.string()}))); });
    if (stuck) ::close(::open(pipe.c_str(), O_WRONLY | O_NONBLOCK));
    taker.join();
    EXPECT_FALSE(stuck);
    EXPECT_EQ(taken, "");
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    EXPECT_FALSE(fs::exists(dir.path / "pixaroon_crash_last.txt"));
    applog::resetForTests();
    EXPECT_NE(readAll(dir.path / "pixaroon_log.txt").find("it is a named pipe, not a regular file"), std::string::npos);
}

TEST(Crash, DeepStacksAreCutAtFortyEightFrames) {
    TempDir dir;
    int status = crashInChild(dir.path, 1, [] { recurseThenCrash(100); });
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    std::vector<std::string> frames = stackLines(splitLines(readAll(dir.path / "pixaroon_crash.txt")));
    EXPECT_EQ(frames.size(), 48u);
}

TEST(Crash, OnlyTheFirstReportOfAProcessIsWritten) {
    TempDir dir;
    int status = crashInChild(dir.path, 0, [] {
        applog::writeCrash("first", "");
        applog::writeCrash("second", "  frame\n");
    });
    ASSERT_TRUE(WIFEXITED(status));
    std::string report = readAll(dir.path / "pixaroon_crash.txt");
    EXPECT_NE(report.find("\nfirst\n"), std::string::npos);
    EXPECT_EQ(report.find("second"), std::string::npos);
    EXPECT_EQ(report.find("Stack"), std::string::npos);
}

TEST(Crash, TakingReports) {
    TempDir dir;
    applog::resetForTests();
    applog::init(dir.path.string(), "0.52");
    EXPECT_EQ(applog::takeCrashReport(), "");
    EXPECT_FALSE(fs::exists(dir.path / "pixaroon_crash_last.txt"));

    std::ofstream(dir.path / "pixaroon_crash.txt").close();  // empty file
    std::ofstream(dir.path / "pixaroon_crash_last.txt") << "older";
    EXPECT_EQ(applog::takeCrashReport(), "(empty report)");
    EXPECT_FALSE(fs::exists(dir.path / "pixaroon_crash.txt"));
    EXPECT_EQ(readAll(dir.path / "pixaroon_crash_last.txt"), "");
    applog::resetForTests();
}

TEST(Crash, FrameTextNamesModuleOffsetAndSymbol) {
    std::string own = applog::where(reinterpret_cast<std::uintptr_t>(&applog::osInfo));
    EXPECT_EQ(own.rfind("app_tests+0x", 0), 0u) << own;
    EXPECT_NE(own.find(" (0x"), std::string::npos);
    std::string libc = applog::where(reinterpret_cast<std::uintptr_t>(&::write));
    EXPECT_EQ(libc.rfind("libc.so", 0), 0u) << libc;
    EXPECT_EQ(applog::where(0x10), "0x10");
    EXPECT_EQ(applog::where(0), "0x0");
}
