// The test environment (scripts/in_test_env.sh) ends with everything it started, however it is
// ended: a SIGKILL to the script (or to its whole process group), as a CI that gives up sends,
// leaves no X server, no command (nor what the command started) and no run folder behind; TERM
// and INT go on to the command at once and the script ends with it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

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

    void TearDown() override { endLeftovers(); }

    // A script that failed its test leaves nothing running either.
    void endLeftovers() {
        for (pid_t pid : {script, command, child, xvfb})
            if (pid > 0 && running(pid)) ::kill(pid, SIGKILL);
        for (pid_t pid : processesWithArgument(temp.str())) ::kill(pid, SIGKILL);
        if (script > 0) ::waitpid(script, nullptr, 0);
        script = command = child = xvfb = -1;
    }

    // Starts the script, run directly as its usage line shows, with `lockDir` (when not empty) as
    // the folder of the X servers' lock files.
    void launch(const std::string& lockDir = "") {
        ASSERT_TRUE(temp.ok());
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
            if (!lockDir.empty()) ::setenv("PIXAROON_X_LOCK_DIR", lockDir.c_str(), 1);
            const int in = ::open("/dev/null", O_RDONLY), out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execl(scriptPath.c_str(), scriptPath.c_str(), "bash", "-c", body, temp.str().c_str(), (char*)nullptr);
            ::_exit(127);
        }
        ::setpgid(script, script);  // also here, so the group exists whichever side runs first
    }

    void start(const std::string& lockDir = "") {
        ASSERT_NO_FATAL_FAILURE(launch(lockDir));
        const std::string log = temp / "script.log";
        // On a loaded machine the X server may take long to start.
        for (int poll = 0; poll < 1200 && !fs::exists(temp / "info"); ++poll) {
            ASSERT_EQ(::waitpid(script, nullptr, WNOHANG), 0) << "the script ended early:\n" << slurp(log);
            usleep(50000);
        }
        std::istringstream info(slurp(temp / "info"));
        ASSERT_TRUE(info >> command >> child >> display >> runTmp) << slurp(log);
        const std::vector<pid_t> servers = processesWithArgument(display, true);
        ASSERT_EQ(servers.size(), 1u) << display;
        xvfb = servers[0];
        ASSERT_TRUE(running(command) && running(child) && running(xvfb));
        ASSERT_TRUE(fs::is_directory(runTmp));
    }

    // The display's lock file, as an X server reads it to pass the number by.
    std::string lockFile() const { return "/tmp/.X" + display.substr(1) + "-lock"; }
};

// X's own form of a lock: the process number right-aligned in ten characters, and a line feed.
std::string xLockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", (int)pid);
    return text;
}

TEST_F(TestEnvScript, NothingOutlivesTheScriptHoweverItEnds) {
    struct Case {
        int signal;
        bool wholeGroup;  // to the script's process group, else to the script alone
        int exitCode;     // the script's, or -1: killed by the signal itself
    };
    for (const Case& c : {Case{SIGKILL, false, -1}, Case{SIGKILL, true, -1}, Case{SIGTERM, false, 143},
                          Case{SIGINT, false, 130}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.wholeGroup ? " to the group" : ""));
        ASSERT_NO_FATAL_FAILURE(start());
        const fs::path runFolder = fs::path(runTmp).parent_path();
        // The display is locked in the server's name, so other X servers choosing a number by the
        // lock files pass it by.
        const std::string lock = lockFile();
        EXPECT_EQ(slurp(lock), xLockText(xvfb));
        ASSERT_EQ(::kill(c.wholeGroup ? -script : script, c.signal), 0);
        // Polled every 50 ms: a script that waited for its command would take 1000 seconds.
        int status = 0;
        bool ended = false, gone = false;
        for (int poll = 0; poll < 200 && !gone; ++poll) {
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
    const fs::path locks = temp / "locks";
    fs::create_directories(locks);
    const std::string held = xLockText(::getpid());
    for (int n = 91; n <= 160; ++n) std::ofstream(locks / (".X" + std::to_string(n) + "-lock")) << held;
    ASSERT_NO_FATAL_FAILURE(launch(locks.string()));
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
    const fs::path locks = temp / "locks";
    fs::create_directories(locks);
    // The number of a process that has ended and been reaped.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string held = xLockText(::getpid()), stale = xLockText(gone);
    std::ofstream(locks / ".X91-lock") << held;
    for (int n = 92; n <= 160; ++n) std::ofstream(locks / (".X" + std::to_string(n) + "-lock")) << stale;
    ASSERT_NO_FATAL_FAILURE(start(locks.string()));
    EXPECT_NE(display, ":91");
    const fs::path taken = locks / (".X" + display.substr(1) + "-lock");
    EXPECT_EQ(slurp(taken), xLockText(xvfb));
    EXPECT_EQ(slurp(locks / ".X91-lock"), held);
    ASSERT_EQ(::kill(script, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(script, &status, 0), script);
    script = -1;
    EXPECT_FALSE(fs::exists(taken));
    EXPECT_EQ(slurp(locks / ".X91-lock"), held);
}

}  // namespace
