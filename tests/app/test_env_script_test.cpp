// The test environment (scripts/in_test_env.sh) ends with everything it started, however it is
// ended: a SIGKILL to the script (or to its whole process group), as a CI that gives up sends,
// leaves no X server, no command (nor what the command started) and no run folder behind; TERM
// and INT go on to the command at once and the script ends with it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether a process runs (a zombie has ended and only waits to be reaped).
bool running(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The display numbers of each test that starts a server: none tries another's, nor one of the
// script's own (91 to 160), which the real runs use.
constexpr const char* kDisplaysOfNothingOutlives = "301-330";
constexpr int kFirstDisplayOfStaleLocks = 331, kLastDisplayOfStaleLocks = 360;
constexpr const char* kDisplaysOfTheCleanUp = "361-390";
constexpr const char* kDisplaysOfAKilledRun = "391-420";

// X's own form of a lock: the process number right-aligned in ten characters, and a line feed.
std::string xLockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", (int)pid);
    return text;
}

// The fields of a process's stat after its name: [0] its state, [1] its parent, [2] its process
// group, [19] its start time. Empty when there is no such process.
std::vector<std::string> statFields(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream rest(stat.substr(close + 1));
    for (std::string field; rest >> field;) fields.push_back(field);
    return fields;
}

// The running processes whose arguments hold one that contains `part` (or, with exact, equals it).
std::vector<pid_t> processesWithArgument(const std::string& part, bool exact = false) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream args(slurp(entry.path() / "cmdline"));
        for (std::string arg; std::getline(args, arg, '\0');)
            if (exact ? arg == part : arg.find(part) != std::string::npos) {
                if (running(pid_t(std::stoi(name)))) found.push_back(pid_t(std::stoi(name)));
                break;
            }
    }
    return found;
}

// Runs the script with a command that lists itself, the program it starts and the run's X display
// and temporary folder, then waits in the foreground for that program (a sleep far longer than
// any test).
class TestEnvScript : public ::testing::Test {
protected:
    TempDir temp{"pixaroon_test_env"};
    pid_t script = -1;
    pid_t command = -1, child = -1, xvfb = -1;
    std::string display, runTmp;
    // What the runs' folders listed: the process groups each run started (leader and start time),
    // and the display locks it took (the lock and the number it holds), for the clean-up of a test
    // that failed before it noted its server, or after the folder went.
    std::vector<std::pair<pid_t, std::string>> runGroups;
    std::vector<std::pair<std::string, std::string>> runLocks;

    void TearDown() override { endLeftovers(); }

    void noteRuns() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(temp.path, ec)) {
            if (entry.path().filename().string().rfind("pixaroon-test-run.", 0) != 0) continue;
            std::istringstream started(slurp(entry.path() / "started")), locks(slurp(entry.path() / "locks"));
            for (std::pair<pid_t, std::string> g; started >> g.first >> g.second;)
                if (std::find(runGroups.begin(), runGroups.end(), g) == runGroups.end()) runGroups.push_back(g);
            for (std::pair<std::string, std::string> l; locks >> l.first >> l.second;)
                if (std::find(runLocks.begin(), runLocks.end(), l) == runLocks.end()) runLocks.push_back(l);
        }
    }

    // A script that failed its test leaves nothing running either: nor the groups its run started
    // (the X server among them, which names no folder of the test's), nor their display locks.
    void endLeftovers() {
        noteRuns();
        for (pid_t pid : {script, command, child, xvfb})
            if (pid > 0 && running(pid)) ::kill(pid, SIGKILL);
        for (pid_t pid : processesWithArgument(temp.str())) ::kill(pid, SIGKILL);
        // A group's number stays its own while any member lives: a leader that has gone leaves no
        // stranger at that number, and one with another start time means the group has gone.
        for (const auto& [leader, start] : runGroups) {
            const std::vector<std::string> fields = statFields(leader);
            if (fields.empty() || (fields.size() > 19 && fields[19] == start)) ::kill(-leader, SIGKILL);
        }
        for (const auto& [lock, pid] : runLocks)
            if (slurp(lock) == xLockText(pid_t(std::stoi(pid)))) fs::remove(lock);
        if (script > 0) ::waitpid(script, nullptr, 0);
        script = command = child = xvfb = -1;
    }

    // The folder of the X servers' lock files the script goes by: the test's own, so no other run
    // takes a number this test's run gave back, nor reads a lock this test left.
    fs::path locks = temp.path / "locks";

    // Starts the script, run directly as its usage line shows, with `displays` ("FIRST-LAST", empty
    // for the script's own) as its display numbers.
    void launch(const std::string& displays) {
        ASSERT_TRUE(temp.ok());
        fs::create_directories(locks);
        const std::string lockDir = locks.string();
        const std::string scriptPath = (fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "scripts" / "in_test_env.sh").string();
        const std::string log = temp / "script.log";
        const char* body =
            "sleep 1000 & echo \"$$ $! $DISPLAY $TMPDIR\" >\"$0/info.part\" && mv \"$0/info.part\" \"$0/info\"; wait";
        script = ::fork();
        ASSERT_GE(script, 0);
        if (script == 0) {
            // The script as a shell or a CI starts it: signals at their defaults, a process group
            // of its own (which a test kills whole), its temporary folder ours.
            ::setpgid(0, 0);
            for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::setenv("TMPDIR", temp.str().c_str(), 1);
            ::setenv("PIXAROON_X_LOCK_DIR", lockDir.c_str(), 1);
            if (!displays.empty()) ::setenv("PIXAROON_X_DISPLAYS", displays.c_str(), 1);
            const int in = ::open("/dev/null", O_RDONLY), out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(scriptPath.c_str(), scriptPath.c_str(), "bash", "-c", body, temp.str().c_str(), (char*)nullptr);
            ::_exit(127);
        }
        ::setpgid(script, script);  // also here, so the group exists whichever side runs first
    }

    // Waits for the command to list itself; its numbers, display and temporary folder are noted.
    void waitForCommand() {
        const std::string log = temp / "script.log";
        // On a loaded machine the X server may take long to start.
        for (int poll = 0; poll < 1200 && !fs::exists(temp / "info"); ++poll) {
            ASSERT_EQ(::waitpid(script, nullptr, WNOHANG), 0) << "the script ended early:\n" << slurp(log);
            usleep(50000);
        }
        std::istringstream info(slurp(temp / "info"));
        ASSERT_TRUE(info >> command >> child >> display >> runTmp) << slurp(log);
        noteRuns();
    }

    void start(const std::string& displays) {
        ASSERT_NO_FATAL_FAILURE(launch(displays));
        ASSERT_NO_FATAL_FAILURE(waitForCommand());
        // The script's own server: a test with another lock folder may try the same display
        // number meanwhile, with a server that finds it taken and ends.
        std::vector<pid_t> servers;
        for (pid_t pid : processesWithArgument(display, true)) {
            const std::vector<std::string> fields = statFields(pid);
            if (fields.size() > 1 && fields[1] == std::to_string(script)) servers.push_back(pid);
        }
        ASSERT_EQ(servers.size(), 1u) << display;
        xvfb = servers[0];
        ASSERT_TRUE(running(command) && running(child) && running(xvfb));
        ASSERT_TRUE(fs::is_directory(runTmp));
    }

    // The display's lock file, as an X server reads it to pass the number by.
    std::string lockFile() const { return (locks / (".X" + display.substr(1) + "-lock")).string(); }
};

TEST_F(TestEnvScript, NothingOutlivesTheScriptHoweverItEnds) {
    struct Case {
        int signal;
        bool wholeGroup;  // to the script's process group, else to the script alone
        int exitCode;     // the script's, or -1: killed by the signal itself
    };
    for (const Case& c : {Case{SIGKILL, false, -1}, Case{SIGKILL, true, -1}, Case{SIGTERM, false, 143},
                          Case{SIGINT, false, 130}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.wholeGroup ? " to the group" : ""));
        ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfNothingOutlives));
        const fs::path runFolder = fs::path(runTmp).parent_path();
        // The display is locked in the server's name, so other X servers choosing a number by the
        // lock files pass it by.
        const std::string lock = lockFile();
        EXPECT_EQ(slurp(lock), xLockText(xvfb));
        ASSERT_EQ(::kill(c.wholeGroup ? -script : script, c.signal), 0);
        // A script that waited for its command would take 1000 seconds; the bound only keeps a
        // script that hangs from holding the test to ctest's limit, however busy the machine.
        int status = 0;
        bool ended = false, gone = false;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!gone && std::chrono::steady_clock::now() < giveUp) {
            if (!ended) ended = ::waitpid(script, &status, WNOHANG) == script;
            gone = ended && !running(command) && !running(child) && !running(xvfb) && !fs::exists(runFolder) &&
                   processesWithArgument(temp.str()).empty();
            if (!gone) usleep(50000);
        }
        ASSERT_TRUE(ended);
        if (c.exitCode < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
        }
        EXPECT_FALSE(running(command));
        EXPECT_FALSE(running(child));
        EXPECT_FALSE(running(xvfb));
        EXPECT_FALSE(fs::exists(runFolder));
        EXPECT_FALSE(fs::exists(lock));
        // Nor the watchdog, which shares the script's arguments.
        EXPECT_TRUE(processesWithArgument(temp.str()).empty());
        script = -1;
        endLeftovers();
        fs::remove(temp / "info");
    }
}

// A display whose lock another process holds is passed by, as every X server does, even when no
// server listens on it: with all of the script's numbers locked it starts no server, runs nothing
// and leaves the locks as they were.
TEST_F(TestEnvScript, DisplaysLockedByOthersArePassedBy) {
    fs::create_directories(locks);
    const std::string held = xLockText(::getpid());
    for (int n = 91; n <= 160; ++n) std::ofstream(locks / (".X" + std::to_string(n) + "-lock")) << held;
    ASSERT_NO_FATAL_FAILURE(launch(""));
    int status = 0;
    bool ended = false;
    for (int poll = 0; poll < 1200 && !ended; ++poll) {
        ended = ::waitpid(script, &status, WNOHANG) == script;
        if (!ended) usleep(50000);
    }
    ASSERT_TRUE(ended) << "the script ran on a locked display";
    script = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(slurp(temp / "script.log").find("every display from :91 to :160 is taken"), std::string::npos)
        << slurp(temp / "script.log");
    EXPECT_FALSE(fs::exists(temp / "info"));
    for (int n = 91; n <= 160; ++n) EXPECT_EQ(slurp(locks / (".X" + std::to_string(n) + "-lock")), held) << n;
    EXPECT_EQ(std::distance(fs::directory_iterator(locks), fs::directory_iterator()), 70);
}

// A lock whose process has gone (its run was killed before it could remove it, as a cancelled CI
// job's cgroup kill does) is taken back, as X takes it back: with every number's lock stale but one
// another process holds, the run starts on a stale one, in its server's name, and leaves the held
// lock as it was.
TEST_F(TestEnvScript, LocksOfProcessesThatHaveGoneAreTakenBack) {
    fs::create_directories(locks);
    // The number of a process that has ended and been reaped.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const int first = kFirstDisplayOfStaleLocks, last = kLastDisplayOfStaleLocks;
    const std::string held = xLockText(::getpid()), stale = xLockText(gone);
    const auto lockOf = [&](int n) { return locks / (".X" + std::to_string(n) + "-lock"); };
    std::ofstream(lockOf(first)) << held;
    for (int n = first + 1; n <= last; ++n) std::ofstream(lockOf(n)) << stale;
    ASSERT_NO_FATAL_FAILURE(start(std::to_string(first) + "-" + std::to_string(last)));
    EXPECT_NE(display, ":" + std::to_string(first));
    const fs::path taken = locks / (".X" + display.substr(1) + "-lock");
    EXPECT_EQ(slurp(taken), xLockText(xvfb));
    EXPECT_EQ(slurp(lockOf(first)), held);
    ASSERT_EQ(::kill(script, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(script, &status, 0), script);
    script = -1;
    EXPECT_FALSE(fs::exists(taken));
    EXPECT_EQ(slurp(lockOf(first)), held);
}

// A test that fails before it has noted the script's server (or after the run's folder went)
// still ends it, with its lock: the clean-up goes by what the run's folder listed.
TEST_F(TestEnvScript, TheCleanUpOfAFailedTestEndsItsServer) {
    ASSERT_NO_FATAL_FAILURE(launch(kDisplaysOfTheCleanUp));
    ASSERT_NO_FATAL_FAILURE(waitForCommand());
    const std::string lock = lockFile();
    const pid_t server = pid_t(std::atoi(slurp(lock).c_str()));
    ASSERT_TRUE(server > 0 && running(server)) << slurp(lock);
    endLeftovers();
    for (int poll = 0; poll < 1200 && running(server); ++poll) usleep(50000);
    EXPECT_FALSE(running(server));
    EXPECT_FALSE(fs::exists(lock));
}

// A run killed whole at once (a cancelled CI job's cgroup kill ends the script, its watchdog, the
// server and the command together) leaves its folder, with nothing left to remove it: the next run
// takes it back, with its display lock, once every process of it has gone.
TEST_F(TestEnvScript, ARunKilledWholeIsTakenBackByTheNext) {
    ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfAKilledRun));
    const fs::path runFolder = fs::path(runTmp).parent_path();
    const std::string lock = lockFile();
    std::vector<pid_t> groups = {script, command, xvfb};
    for (pid_t pid : processesWithArgument(temp.str())) {  // the watchdog's, among them
        const std::vector<std::string> fields = statFields(pid);
        if (fields.size() > 2) groups.push_back(pid_t(std::stoi(fields[2])));
    }
    for (pid_t group : groups) ::kill(-group, SIGSTOP);
    for (pid_t group : groups) ::kill(-group, SIGKILL);
    ASSERT_EQ(::waitpid(script, nullptr, 0), script);
    script = -1;
    for (int poll = 0; poll < 1200 && (running(command) || running(child) || running(xvfb)); ++poll) usleep(50000);
    ASSERT_FALSE(running(command) || running(child) || running(xvfb));
    ASSERT_TRUE(fs::exists(runFolder));
    fs::remove(temp / "info");

    ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfAKilledRun));
    EXPECT_FALSE(fs::exists(runFolder));
    // The old lock went with it; the new run may have taken the same number since.
    if (lock == lockFile()) EXPECT_EQ(slurp(lock), xLockText(xvfb));
    else EXPECT_FALSE(fs::exists(lock)) << lock;
}

}  // namespace
