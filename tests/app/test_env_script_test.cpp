// The test environment (scripts/in_test_env.sh) ends with everything it started, however it is
// ended: a SIGKILL to the script (or to its whole process group), as a CI that gives up sends,
// leaves no X server, no command (nor what the command started) and no run folder behind; TERM
// and INT go on to the command at once and the script ends with it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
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

    void start() {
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
            const int in = ::open("/dev/null", O_RDONLY), out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ::dup2(in, 0);
            ::dup2(out, 1);
            ::dup2(out, 2);
            ::execlp("bash", "bash", scriptPath.c_str(), "bash", "-c", body, temp.str().c_str(), (char*)nullptr);
            ::_exit(127);
        }
        ::setpgid(script, script);  // also here, so the group exists whichever side runs first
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
        ASSERT_NO_FATAL_FAILURE(start());
        const fs::path runFolder = fs::path(runTmp).parent_path();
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
        // Nor the watchdog, which shares the script's arguments.
        EXPECT_TRUE(processesWithArgument(temp.str()).empty());
        script = -1;
        endLeftovers();
        fs::remove(temp / "info");
    }
}

}  // namespace
