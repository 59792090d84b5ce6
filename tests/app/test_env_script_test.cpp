// The test environment (scripts/in_test_env.sh) ends with everything it started, however it is
// ended: a SIGKILL to the script (or to its whole process group), as a CI that gives up sends,
// leaves no X server (nor its socket), no command (nor what the command started) and no run folder
// behind; TERM and INT go on to the command at once and the script ends with it. A run of these
// tests inside a run of the script, killed, leaves nothing of either.
// The tests wait for other processes by their exit (a pidfd) or their output (a pipe), never for a
// number of polls or a time, so a loaded machine changes nothing they see; a wait whose process is
// seen never to end by itself (a run waiting for a server it never ended, a process stopped once its
// run has gone) ends there and fails, saying what did not happen. .ci/run's own tests are here too:
// two CI runs of one user side by side, a CI run whose folder went, a killed one's folder taken back.
// Their runs take display numbers through the locks every run and X server on the machine goes by
// (/tmp/.X<n>-lock), so two runs of these tests at once, or another X server, never share one.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/temp_dir.h"
#include "tests/waits.h"

namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// In a forked child, before it runs a script: as a shell or a CI starts it, signals at their
// defaults and a process group of its own (which a test kills whole). It dies with the test, whose
// end the group of its own would otherwise never see: a test killed with its run leaves no run of
// its own behind.
void startsAsAShellStartsIt(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);
    ::setpgid(0, 0);
    for (int s = 1; s < NSIG; ++s) ::signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

// In a forked child: no input, and its output (both streams) into log.
void writesInto(const std::string& log) {
    const int in = ::open("/dev/null", O_RDONLY), out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(out, 2);
}

// Whether a process runs (a zombie has ended and only waits to be reaped).
bool running(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

// The display numbers of each test that starts a server: none tries another's, nor one of the
// script's own (91 to 160), which the real runs use. Two runs of the same test at once share its
// numbers through their locks.
constexpr const char* kDisplaysOfNothingOutlives = "301-330";
constexpr int kFirstDisplayOfStaleLocks = 331, kLastDisplayOfStaleLocks = 360;
constexpr const char* kDisplaysOfTheCleanUp = "361-390";
constexpr const char* kDisplaysOfAKilledRun = "391-420";
constexpr const char* kDisplaysOfAnOuterRun = "421-450";
constexpr const char* kDisplaysOfAnInnerRun = "451-480";
constexpr int kFirstDisplayOfSharedLocks = 481, kLastDisplayOfSharedLocks = 510;
constexpr const char* kDisplaysOfALeftSocket = "511-540";
constexpr const char* kDisplaysOfTheRunAfterALeftSocket = "541-570";
constexpr const char* kDisplaysOfASignalAtAStart = "571-600";
constexpr const char* kDisplaysOfCiRuns = "601-630";
constexpr const char* kDisplaysOfAGoneFolder = "631-660";

// The folder of the X servers' display locks, which every run and server on the machine reads.
const fs::path kSharedLockDir = "/tmp";

// The socket an X server listens on for display ":n" (X puts it there whatever TMPDIR says).
std::string xSocket(const std::string& display) { return "/tmp/.X11-unix/X" + display.substr(1); }

// X's own form of a lock: the process number right-aligned in ten characters, and a line feed.
std::string xLockText(pid_t pid) {
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", (int)pid);
    return text;
}

// What the socket file at `path` is (its device, inode and change time), as the script notes it;
// empty when there is no socket there. Another socket made later at the same path is another file.
std::string socketIdentity(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode)) return "";
    char text[96];
    std::snprintf(text, sizeof text, "%llu:%llu:%lld.%09ld", (unsigned long long)st.st_dev, (unsigned long long)st.st_ino,
                  (long long)st.st_ctim.tv_sec, (long)st.st_ctim.tv_nsec);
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

// The running processes with an entry of their /proc `list` (NUL-separated: cmdline, environ) that
// `matches`.
template <class Match>
std::vector<pid_t> processesWithEntry(const char* list, Match matches) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::istringstream entries(slurp(entry.path() / list));
        for (std::string one; std::getline(entries, one, '\0');)
            if (matches(one)) {
                if (running(pid_t(std::stoi(name)))) found.push_back(pid_t(std::stoi(name)));
                break;
            }
    }
    return found;
}

// The running processes whose arguments hold one that contains `part` (or, with exact, equals it).
std::vector<pid_t> processesWithArgument(const std::string& part, bool exact = false) {
    return processesWithEntry("cmdline", [&](const std::string& arg) {
        return exact ? arg == part : arg.find(part) != std::string::npos;
    });
}

// The running processes whose TMPDIR is `folder` or lies in it: whatever a run of the script that
// the test started (or a run inside it) left, whichever group or parent it has now.
std::vector<pid_t> processesWithTemporaryFolderIn(const fs::path& folder) {
    const std::string exact = "TMPDIR=" + folder.string(), inside = exact + "/";
    return processesWithEntry("environ", [&](const std::string& var) { return var == exact || var.rfind(inside, 0) == 0; });
}

// Waits for each process to end, by its exit; false, saying which, once one is seen that will never
// end by itself: stopped (its run has ended, so nothing is left to go on with it or kill it), or a
// run of the script waiting for a server it never ended. The looks walk /proc, so they come a few
// times a second while nothing ends.
bool waitForExitsOrStuck(const std::vector<pid_t>& pids, std::string& why);

// Waits until `find` (a walk of /proc) finds no process running. One found may be ending: a killed
// process, or one that was finishing what it did when the run ended, shows in /proc for a moment
// after, so each found is waited for until /proc shows it gone, and /proc is walked again. What is
// found is printed first. What is found at the end (nothing), for the caller to expect; what was
// found when one of them is seen never to end by itself, as waitForExitsOrStuck sees it (said).
template <class Find>
std::vector<pid_t> runningOnceEndedHaveGone(Find find) {
    std::vector<pid_t> found = find();
    for (; !found.empty(); found = find()) {
        std::string named;
        for (pid_t pid : found) {
            std::string command = slurp("/proc/" + std::to_string(pid) + "/cmdline");
            std::replace(command.begin(), command.end(), '\0', ' ');
            named += " " + std::to_string(pid) + " (" + command + ")";
        }
        std::fprintf(stderr, "waiting for what still runs to end:%s\n", named.c_str());
        std::string why;
        if (!waitForExitsOrStuck(found, why)) {
            std::fprintf(stderr, "%s\n", why.c_str());
            return found;
        }
    }
    return found;
}

// The line of a process's /proc status that starts with `field` ("SigIgn:"), read as a signal mask.
unsigned long long signalMask(pid_t pid, const std::string& field) {
    std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size()), nullptr, 16);
    return 0;
}

// Whether the script's child `child` is its watchdog: a fork of the script (its arguments) that
// ignores INT and HUP and writes nowhere, which no other fork of it does (a command's subshell
// before its exec, a process it starts).
bool isWatchdog(pid_t child, const std::string& scriptArguments) {
    const std::string proc = "/proc/" + std::to_string(child);
    std::error_code ec;
    const unsigned long long ignoresIntAndHup = (1ull << (SIGINT - 1)) | (1ull << (SIGHUP - 1));
    return !scriptArguments.empty() && slurp(proc + "/cmdline") == scriptArguments &&
           (signalMask(child, "SigIgn:") & ignoresIntAndHup) == ignoresIntAndHup &&
           fs::read_symlink(proc + "/fd/1", ec) == "/dev/null";
}

// Whether the script `script` waits in the kernel for a child that nothing is ending: its children
// are X servers that run with no signal pending, and its watchdog (which ends after it). The script
// waits for its server only once it has ended it, so a wait like this one never ends (its clean-up
// found no list of what it started).
bool looksStuckOnAServer(pid_t script) {
    const std::string self = std::to_string(script);
    std::string channel;
    std::ifstream("/proc/" + self + "/wchan") >> channel;
    if (channel != "do_wait") return false;
    const std::string arguments = slurp("/proc/" + self + "/cmdline");
    std::istringstream children(slurp("/proc/" + self + "/task/" + self + "/children"));
    bool any = false;
    for (pid_t child; children >> child;) {
        const std::string proc = "/proc/" + std::to_string(child), childArguments = slurp(proc + "/cmdline");
        if (isWatchdog(child, arguments)) continue;
        any = true;
        if (!running(child) || childArguments.rfind("Xvfb", 0) != 0) return false;
        if (signalMask(child, "SigPnd:") != 0 || signalMask(child, "ShdPnd:") != 0) return false;
    }
    return any;
}

bool waitsForAServerItNeverEnded(pid_t script);

bool waitForExitsOrStuck(const std::vector<pid_t>& pids, std::string& why) {
    std::vector<pollfd> fds;
    std::vector<pid_t> watched;
    for (pid_t pid : pids) {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) fds.push_back({fd, POLLIN, 0}), watched.push_back(pid);
    }
    while (!fds.empty() && why.empty()) {
        const int ready = ::poll(fds.data(), fds.size(), 50);
        if (ready < 0 && errno != EINTR) break;
        for (size_t i = fds.size(); i-- > 0;)
            if (ready > 0 && fds[i].revents) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + long(i));
                watched.erase(watched.begin() + long(i));
            } else if (ready == 0) {
                const std::vector<std::string> fields = statFields(watched[i]);
                if (!fields.empty() && (fields[0] == "T" || fields[0] == "t"))
                    why = std::to_string(watched[i]) + " is stopped and will not end";
                else if (waitsForAServerItNeverEnded(watched[i]))
                    why = std::to_string(watched[i]) + " waits for its X server, which nothing ended";
            }
    }
    for (const pollfd& f : fds) ::close(f.fd);
    return why.empty() && waitForExits(pids);
}

// How often the process has been switched out, voluntarily or not: the same on two looks when it
// has not run between them.
std::string switches(pid_t pid) {
    std::istringstream status(slurp("/proc/" + std::to_string(pid) + "/status"));
    std::string seen;
    for (std::string line; std::getline(status, line);)
        if (line.find("ctxt_switches:") != std::string::npos) seen += line;
    return seen;
}

// One look of the kind looksStuckOnAServer takes is a moment: the script may have reaped its last
// child a moment after the look read its wait, and go on. So a run waits for good only once two
// looks in a row, a while apart, see it so, and it has not run at all between them.
bool seenStuckTwice(pid_t pid) {
    static std::vector<std::pair<pid_t, std::string>> last;
    const std::string before = switches(pid);
    const bool now = !before.empty() && looksStuckOnAServer(pid) && switches(pid) == before;
    const auto it = std::find_if(last.begin(), last.end(), [&](const auto& l) { return l.first == pid; });
    const bool again = now && it != last.end() && it->second == before;
    if (it != last.end()) last.erase(it);
    if (now) last.emplace_back(pid, before);
    return again;
}
bool waitsForAServerItNeverEnded(pid_t script) { return seenStuckTwice(script); }

// The runs of scripts/in_test_env.sh whose own TMPDIR lies in `folder` (as a test's or a CI run's
// command starts them) and which wait for a server they never ended: none of them will end.
std::vector<pid_t> stuckRunsIn(const fs::path& folder) {
    std::vector<pid_t> stuck;
    for (pid_t pid : processesWithTemporaryFolderIn(folder))
        if (slurp("/proc/" + std::to_string(pid) + "/cmdline").find("in_test_env.sh") != std::string::npos &&
            waitsForAServerItNeverEnded(pid))
            stuck.push_back(pid);
    return stuck;
}

// Waits for the process `pid` to end, by its exit; while it runs, the runs of the script in `folder`
// (and `script`, when given) are looked at, and one seen waiting for good ends the wait: false, with
// what did not happen in `why`.
// The looks walk /proc, so they come a few times a second, not at once again.
bool waitForEndOrStuckRun(pid_t pid, const fs::path& folder, std::string& why, pid_t script = -1) {
    const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
    std::vector<pid_t> stuck;
    while (fd >= 0 && stuck.empty()) {
        pollfd ended{fd, POLLIN, 0};
        const int ready = ::poll(&ended, 1, 50);
        if (ready > 0 || (ready < 0 && errno != EINTR)) break;
        if (!folder.empty()) stuck = stuckRunsIn(folder);
        if (script > 0 && waitsForAServerItNeverEnded(script)) stuck.push_back(script);
    }
    if (fd >= 0) ::close(fd);
    if (stuck.empty()) return waitForExits({pid});
    why = "the run of scripts/in_test_env.sh (" + std::to_string(stuck[0]) +
          ") did not end: it waits for its X server, which nothing ended";
    return false;
}

// The next line written into the pipe `fd` (opened for reading and writing, without blocking), or
// empty once `pid` has ended first or a run of the script is seen waiting for good, as
// waitForEndOrStuckRun looks (said in `why`). No time limit: on a loaded machine an X server may take
// long to start.
std::string readLineUntil(int fd, pid_t pid, const fs::path& folder, std::string& why, pid_t script = -1) {
    std::string line;
    const int pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd < 0) return line;
    pollfd fds[2] = {{fd, POLLIN, 0}, {pidFd, POLLIN, 0}};
    while (line.empty() || line.back() != '\n') {
        const int ready = ::poll(fds, 2, 50);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && (fds[0].revents & POLLIN)) {
            char c;
            while (::read(fd, &c, 1) == 1 && (line += c, c != '\n')) {
            }
        } else if (ready > 0 && fds[1].revents) {
            line.clear();
            break;
        } else if (ready == 0) {
            std::vector<pid_t> stuck = folder.empty() ? std::vector<pid_t>{} : stuckRunsIn(folder);
            if (script > 0 && waitsForAServerItNeverEnded(script)) stuck.push_back(script);
            if (!stuck.empty()) {
                why = "the run of scripts/in_test_env.sh (" + std::to_string(stuck[0]) +
                      ") did not end: it waits for its X server, which nothing ended";
                line.clear();
                break;
            }
        }
    }
    ::close(pidFd);
    return line;
}

// Runs scripts/machine_check.sh with these arguments and places; its output, and its status in
// `status`.
std::string machineCheck(const std::string& arguments, const std::string& places, int& status) {
    const std::string script = (fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "scripts" / "machine_check.sh").string();
    FILE* p = ::popen((places + " bash '" + script + "' " + arguments + " 2>&1").c_str(), "r");
    std::string out;
    if (!p) return out;
    char buffer[512];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    status = ::pclose(p);
    status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return out;
}

// Runs the script with a command that lists itself, the program it starts and the run's X display
// and temporary folder into a pipe the test reads (the folder's "info"), then waits in the
// foreground for that program (a sleep far longer than any test).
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

    // The read end of the pipe the command writes its line to, kept open for writing too so the
    // writer never finds it closed, nor the reader at an end between runs.
    int info = -1;

    // The locks the test planted in the shared folder (each with what it holds), removed at its end
    // while they hold that.
    std::vector<std::pair<fs::path, std::string>> planted;

    void TearDown() override {
        endLeftovers();
        removePlanted();
        if (info >= 0) ::close(info);
    }

    // Plants the lock of display n holding `text`, as X takes a lock: made only where there is none,
    // so none is ever another's. False when the display's lock is there already.
    bool plantLock(int n, const std::string& text) {
        const fs::path lock = lockDir / (".X" + std::to_string(n) + "-lock");
        const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (fd < 0) return false;
        const bool written = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        ::close(fd);
        planted.emplace_back(lock, text);
        return written;
    }
    void removePlanted() {
        for (const auto& [lock, text] : planted)
            if (slurp(lock) == text) fs::remove(lock);
        planted.clear();
    }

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
        for (pid_t pid : processesWithTemporaryFolderIn(temp.path)) ::kill(pid, SIGKILL);
        // A group's number stays its own while any member lives: a leader that has gone leaves no
        // stranger at that number, and one with another start time means the group has gone.
        for (const auto& [leader, start] : runGroups) {
            const std::vector<std::string> fields = statFields(leader);
            if (fields.empty() || (fields.size() > 19 && fields[19] == start)) ::kill(-leader, SIGKILL);
        }
        // A killed server leaves its socket, which would stop another user's server on that display
        // (only the owner may remove it): removed as the server's own clean-up would, while the
        // display's lock still says it is ours.
        for (const auto& [lock, pid] : runLocks)
            if (slurp(lock) == xLockText(pid_t(std::stoi(pid)))) {
                const std::string name = fs::path(lock).filename().string();  // .X<n>-lock
                const std::string socket = xSocket(":" + name.substr(2, name.size() - 7));
                struct stat st {};
                if (::lstat(socket.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid())
                    fs::remove(socket);
                fs::remove(lock);
            }
        if (script > 0) ::waitpid(script, nullptr, 0);
        script = command = child = xvfb = -1;
    }

    // The folder of the X servers' lock files the script goes by: the one every run and server
    // reads, unless a test that plants locks for numbers any run may take gives its own.
    fs::path lockDir = kSharedLockDir;

    // Starts the script, run directly as its usage line shows, with `displays` ("FIRST-LAST", empty
    // for the script's own) as its display numbers. It records what it makes in the test's folder
    // ("record"). A command other than the one above is given whole.
    void launch(const std::string& displays, std::vector<std::string> commandLine = {}) {
        ASSERT_TRUE(temp.ok());
        const std::string locks = lockDir.string(), record = temp / "record";
        const std::string scriptPath = (fs::path(PIXAROON_TEST_DATA) / ".." / ".." / "scripts" / "in_test_env.sh").string();
        const std::string log = temp / "script.log";
        if (info < 0) {
            ASSERT_EQ(::mkfifo((temp / "info").c_str(), 0600), 0);
            info = ::open((temp / "info").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
            ASSERT_GE(info, 0);
        }
        if (commandLine.empty())
            commandLine = {"bash", "-c", "sleep 1000 & echo \"$$ $! $DISPLAY $TMPDIR\" >\"$0/info\"; wait", temp.str()};
        std::vector<char*> argv = {const_cast<char*>(scriptPath.c_str())};
        for (std::string& arg : commandLine) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t parent = ::getpid();
        script = ::fork();
        ASSERT_GE(script, 0);
        if (script == 0) {
            startsAsAShellStartsIt(parent);
            ::setenv("TMPDIR", temp.str().c_str(), 1);
            ::setenv("PIXAROON_X_LOCK_DIR", locks.c_str(), 1);
            ::setenv("PIXAROON_RUN_RECORD", record.c_str(), 1);
            if (!displays.empty()) ::setenv("PIXAROON_X_DISPLAYS", displays.c_str(), 1);
            writesInto(log);
            ::execv(scriptPath.c_str(), argv.data());
            ::_exit(127);
        }
        ::setpgid(script, script);  // also here, so the group exists whichever side runs first
    }

    // The next line the command writes into the pipe, or empty when the script ends first, or is
    // seen waiting for good (said in `notEnded`); with `runsIn`, so is any run whose TMPDIR lies there
    // (a run of a test inside the script's run, which writes the line).
    std::string notEnded;
    std::string readInfoLine(const fs::path& runsIn = {}) { return readLineUntil(info, script, runsIn, notEnded, script); }

    // Waits for the script to end: true once it has; false, saying why, once it is seen waiting for
    // a server it never ended, as it would wait for good.
    ::testing::AssertionResult scriptEnds() {
        std::string why;
        if (waitForEndOrStuckRun(script, {}, why, script)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << why << "\n" << slurp(temp / "script.log");
    }

    // Waits for the run's watchdog to end once its script has: true once it has; false, saying why,
    // once it is seen never to end by itself.
    ::testing::AssertionResult watchdogEnds(pid_t watchdog) {
        std::string why;
        if (waitForExitsOrStuck({watchdog}, why)) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the watchdog did not end: " << why;
    }

    // Waits for the command to list itself; its numbers, display and temporary folder are noted.
    void waitForCommand() {
        std::istringstream line(readInfoLine());
        ASSERT_TRUE(line >> command >> child >> display >> runTmp) << "the script ended early" << notEnded << ":\n"
                                                                   << slurp(temp / "script.log");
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
    std::string lockFile() const { return (lockDir / (".X" + display.substr(1) + "-lock")).string(); }

    // Kills the run whole at once, as a cancelled CI job's cgroup kill does: the script, its
    // watchdog, the server and the command together, none of them with a moment to clean up.
    void killWhole() {
        std::vector<pid_t> groups = {script, command, xvfb};
        for (pid_t pid : processesWithArgument(temp.str())) {  // the watchdog's, among them
            const std::vector<std::string> fields = statFields(pid);
            if (fields.size() > 2) groups.push_back(pid_t(std::stoi(fields[2])));
        }
        for (pid_t group : groups) ::kill(-group, SIGSTOP);
        for (pid_t group : groups) ::kill(-group, SIGKILL);
        ASSERT_EQ(::waitpid(script, nullptr, 0), script);
        script = -1;
        ASSERT_TRUE(waitForExits({command, child, xvfb}));
        ASSERT_FALSE(running(command) || running(child) || running(xvfb));
    }

    // Runs scripts/machine_check.sh's compare on what the test's runs recorded, against the state
    // `before` it noted; its output, and its status in `status`.
    std::string checkRecord(const std::string& before, int& status) const {
        return machineCheck("compare '" + before + "' '" + (temp / "record") + "'", "", status);
    }

    // The watchdog the script started for the run whose temporary folder is `tmp`, which the run's
    // folder names.
    pid_t watchdogOf(const std::string& tmp) const {
        std::istringstream listed(slurp(fs::path(tmp).parent_path() / "watchdog"));
        pid_t pid = -1;
        listed >> pid;
        return pid;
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
        ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfNothingOutlives));
        const fs::path runFolder = fs::path(runTmp).parent_path();
        const pid_t watchdog = watchdogOf(runTmp);
        ASSERT_TRUE(watchdog > 0 && running(watchdog));
        // The display is locked in the server's name, so other X servers choosing a number by the
        // lock files pass it by.
        const std::string lock = lockFile(), socket = xSocket(display), ownSocket = socketIdentity(socket);
        EXPECT_EQ(slurp(lock), xLockText(xvfb));
        ASSERT_NE(ownSocket, "");
        ASSERT_EQ(::kill(c.wholeGroup ? -script : script, c.signal), 0);
        // The script (after its clean-up) and its watchdog (after its own, or when the script has
        // ended it) end last: once both have, everything else must be gone.
        ASSERT_TRUE(scriptEnds());
        ASSERT_TRUE(watchdogEnds(watchdog));
        int status = 0;
        ASSERT_EQ(::waitpid(script, &status, 0), script);
        if (c.exitCode < 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
        }
        EXPECT_FALSE(running(command));
        EXPECT_FALSE(running(child));
        EXPECT_FALSE(running(xvfb));
        EXPECT_FALSE(fs::exists(runFolder));
        // Another run may have taken the number since: the lock and socket are no longer ours.
        EXPECT_NE(slurp(lock), xLockText(xvfb));
        EXPECT_NE(socketIdentity(socket), ownSocket);
        // Nor the watchdog, which shares the script's arguments: it may still be ending a moment
        // after the script, so each one found is waited for until /proc shows it gone (a watchdog
        // that never ends leaves the test to its time limit).
        EXPECT_TRUE(runningOnceEndedHaveGone([&] { return processesWithArgument(temp.str()); }).empty());
        script = -1;
        endLeftovers();
    }
}

// A signal that comes while a process the run has just started (its server, or its command) has
// not yet listed itself, as a loaded machine may leave it unscheduled for a while, still ends it
// with the run. (The clean-up read the list without it: it left the process running, or waited
// for the server for ever.) The script's hook holds each new process at that point until the test
// lets it go on.
TEST_F(TestEnvScript, ASignalWhileAProcessStartsEndsItToo) {
    struct Case {
        int signal;
        bool atTheCommand;  // else at the server
        int exitCode;
    };
    for (const Case& c : {Case{SIGTERM, false, 143}, Case{SIGINT, false, 130}, Case{SIGTERM, true, 143},
                          Case{SIGINT, true, 130}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.atTheCommand ? " at the command" : " at the server"));
        const std::string goPipe = temp / "info.go";
        if (!fs::exists(goPipe)) ASSERT_EQ(::mkfifo(goPipe.c_str(), 0600), 0);
        const int go = ::open(goPipe.c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(go, 0);
        ::setenv("PIXAROON_RUN_HOLD_STARTS", (temp / "info").c_str(), 1);
        launch(kDisplaysOfASignalAtAStart);
        ::unsetenv("PIXAROON_RUN_HOLD_STARTS");
        ASSERT_GT(script, 0);
        pid_t held = std::atoi(readInfoLine().c_str());
        ASSERT_GT(held, 0) << notEnded << "\n" << slurp(temp / "script.log");
        if (c.atTheCommand) {
            ASSERT_EQ(::write(go, "\n", 1), 1);  // the server starts
            held = std::atoi(readInfoLine().c_str());
            ASSERT_GT(held, 0) << notEnded << "\n" << slurp(temp / "script.log");
        }
        ASSERT_EQ(::kill(script, c.signal), 0);
        ASSERT_TRUE(scriptEnds());
        int status = 0;
        ASSERT_EQ(::waitpid(script, &status, 0), script);
        script = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << status;
        // The script ends once what it started has ended.
        EXPECT_FALSE(running(held));
        const std::vector<pid_t> left = runningOnceEndedHaveGone([&] { return processesWithArgument(temp.str()); });
        EXPECT_TRUE(left.empty()) << left.size() << " still run";
        ::close(go);
        endLeftovers();
        runGroups.clear();
        runLocks.clear();
    }
}

// What a run of these tests inside a run of the script holds open when that run is killed: a run
// of its own, started as the tests start one, whose numbers it writes into the pipe the outer test
// names; then it waits to be killed. Run on its own it is left out (disabled).
TEST_F(TestEnvScript, DISABLED_HeldOpenInsideAnotherRun) {
    const char* report = std::getenv("PIXAROON_TEST_ENV_REPORT");
    ASSERT_TRUE(report);
    ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfAnInnerRun));
    {
        std::ofstream out(report);
        out << script << ' ' << xvfb << ' ' << command << ' ' << child << ' ' << display << ' ' << runTmp << std::endl;
    }
    for (;;) ::pause();
}

// A run of the script killed while one of these tests runs inside it, with a run of its own (the
// inner run: script, watchdog, server, command and what it started), in each way a shell or a CI
// ends a run: nothing of either run is left, nor their sockets, locks and folders. Also when the
// inner run does nothing on TERM (its script, watchdog and server stopped, as a machine loaded
// enough stalls them): killed with no moment to clean up, it leaves its socket and lock to the
// outer run.
TEST_F(TestEnvScript, NothingOfARunInsideOutlivesTheOuterRun) {
    struct Case {
        int signal;
        bool wholeGroup;
        bool innerStalled;
    };
    const std::string self = fs::read_symlink("/proc/self/exe").string();
    for (const Case& c : {Case{SIGKILL, false, false}, Case{SIGKILL, true, false}, Case{SIGTERM, false, false},
                          Case{SIGTERM, true, false}, Case{SIGINT, false, false}, Case{SIGINT, true, false},
                          Case{SIGKILL, false, true}, Case{SIGTERM, false, true}}) {
        SCOPED_TRACE(std::string(strsignal(c.signal)) + (c.wholeGroup ? " to the group" : "") +
                     (c.innerStalled ? ", the inner run stalled" : ""));
        ::setenv("PIXAROON_TEST_ENV_REPORT", (temp / "info").c_str(), 1);
        launch(kDisplaysOfAnOuterRun, {self, "--gtest_also_run_disabled_tests",
                                       "--gtest_filter=TestEnvScript.DISABLED_HeldOpenInsideAnotherRun"});
        ::unsetenv("PIXAROON_TEST_ENV_REPORT");
        ASSERT_GT(script, 0);
        std::istringstream line(readInfoLine(temp.path));
        pid_t inner[4] = {};
        std::string innerDisplay, innerTmp;
        ASSERT_TRUE(line >> inner[0] >> inner[1] >> inner[2] >> inner[3] >> innerDisplay >> innerTmp)
            << notEnded << "\n" << slurp(temp / "script.log");
        noteRuns();
        // The outer run's server and command, and any server it started on a display another took
        // meanwhile (it ended at once).
        ASSERT_GE(runGroups.size(), 2u);
        const fs::path outerFolder = fs::path(innerTmp).parent_path().parent_path().parent_path().parent_path();
        const pid_t watchdog = watchdogOf((outerFolder / "tmp").string()), innerWatchdog = watchdogOf(innerTmp);
        ASSERT_TRUE(watchdog > 0 && running(watchdog) && innerWatchdog > 0 && running(innerWatchdog));
        // The displays the runs hold (a lock listed that holds another's number was a display
        // another took first): each lock in its server's name, and the socket that server made.
        struct Held {
            std::string lock, pidText, socket, identity;
        };
        std::vector<Held> held = {{(lockDir / (".X" + innerDisplay.substr(1) + "-lock")).string(), xLockText(inner[1]),
                                   xSocket(innerDisplay), socketIdentity(xSocket(innerDisplay))}};
        for (const auto& [lock, pid] : runLocks) {
            const std::string name = fs::path(lock).filename().string(), socket = xSocket(":" + name.substr(2, name.size() - 7));
            if (slurp(lock) == xLockText(pid_t(std::stoi(pid)))) held.push_back({lock, slurp(lock), socket, socketIdentity(socket)});
        }
        ASSERT_EQ(held.size(), 2u);
        for (const Held& h : held) {
            ASSERT_EQ(slurp(h.lock), h.pidText) << h.lock;
            ASSERT_NE(h.identity, "") << h.socket;
        }
        if (c.innerStalled) {
            for (pid_t pid : {inner[0], innerWatchdog, inner[1]}) ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        }

        ASSERT_EQ(::kill(c.wholeGroup ? -script : script, c.signal), 0);
        ASSERT_TRUE(scriptEnds());
        ASSERT_TRUE(watchdogEnds(watchdog));
        ASSERT_EQ(::waitpid(script, nullptr, 0), script);
        script = -1;
        for (pid_t pid : inner) EXPECT_FALSE(running(pid)) << pid;
        EXPECT_FALSE(running(innerWatchdog));
        const std::vector<pid_t> left = runningOnceEndedHaveGone([&] { return processesWithTemporaryFolderIn(temp.path); });
        EXPECT_TRUE(left.empty()) << left.size() << " still run";
        EXPECT_FALSE(fs::exists(outerFolder));
        // Another run may have taken a number since: the locks and sockets are no longer these.
        for (const Held& h : held) {
            EXPECT_NE(slurp(h.lock), h.pidText) << h.lock;
            EXPECT_NE(socketIdentity(h.socket), h.identity) << h.socket;
        }
        endLeftovers();
        runGroups.clear();
        runLocks.clear();
    }
}

// A display whose lock another process holds is passed by, as every X server does, even when no
// server listens on it: with all of the script's numbers locked it starts no server, runs nothing
// and leaves the locks as they were. The locks are planted in a folder of the test's own, as the
// real runs' numbers are not the test's to lock.
TEST_F(TestEnvScript, DisplaysLockedByOthersArePassedBy) {
    lockDir = temp.path / "locks";
    fs::create_directories(lockDir);
    const std::string held = xLockText(::getpid());
    for (int n = 91; n <= 160; ++n) std::ofstream(lockDir / (".X" + std::to_string(n) + "-lock")) << held;
    ASSERT_NO_FATAL_FAILURE(launch(""));
    // A script that ran on a locked display would write into the pipe and wait for its command.
    EXPECT_EQ(readInfoLine(), "") << "the script ran on a locked display";
    ASSERT_TRUE(scriptEnds());
    int status = 0;
    ASSERT_EQ(::waitpid(script, &status, 0), script);
    script = -1;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_NE(slurp(temp / "script.log").find("every display from :91 to :160 is taken"), std::string::npos)
        << slurp(temp / "script.log");
    for (int n = 91; n <= 160; ++n) EXPECT_EQ(slurp(lockDir / (".X" + std::to_string(n) + "-lock")), held) << n;
    EXPECT_EQ(std::distance(fs::directory_iterator(lockDir), fs::directory_iterator()), 70);
}

// The tests' runs take their displays through the locks every run and X server reads: a number
// whose lock another run has taken, before its server listens there, is passed by. (With locks of
// their own, two runs at once took the same number, and one's server replaced the other's socket.)
TEST_F(TestEnvScript, DisplaysAreTakenThroughLocksEveryRunSees) {
    int taken = -1;
    for (int n = kFirstDisplayOfSharedLocks; n <= kLastDisplayOfSharedLocks && taken < 0; ++n)
        if (plantLock(n, xLockText(::getpid()))) taken = n;
    ASSERT_GT(taken, 0);
    ASSERT_NO_FATAL_FAILURE(start(std::to_string(taken) + "-" + std::to_string(kLastDisplayOfSharedLocks)));
    EXPECT_NE(display, ":" + std::to_string(taken));
    EXPECT_EQ(slurp(lockFile()), xLockText(xvfb));
    EXPECT_EQ(slurp(kSharedLockDir / (".X" + std::to_string(taken) + "-lock")), xLockText(::getpid()));
}

// A lock whose process has gone (its run was killed before it could remove it, as a cancelled CI
// job's cgroup kill does) is taken back, as X takes it back: with every number's lock stale but one
// another process holds, the run starts on a stale one, in its server's name, and leaves the held
// lock as it was.
TEST_F(TestEnvScript, LocksOfProcessesThatHaveGoneAreTakenBack) {
    // The number of a process that has ended and been reaped.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string held = xLockText(::getpid()), stale = xLockText(gone);
    const auto lockOf = [&](int n) { return lockDir / (".X" + std::to_string(n) + "-lock"); };
    // Three numbers in a row whose locks no one holds: the first held by this test, the others stale.
    int first = -1;
    for (int n = kFirstDisplayOfStaleLocks; n + 2 <= kLastDisplayOfStaleLocks && first < 0; ++n) {
        if (plantLock(n, held) && plantLock(n + 1, stale) && plantLock(n + 2, stale)) first = n;
        else removePlanted();
    }
    ASSERT_GT(first, 0);
    ASSERT_NO_FATAL_FAILURE(start(std::to_string(first) + "-" + std::to_string(first + 2)));
    EXPECT_NE(display, ":" + std::to_string(first));
    const fs::path taken = lockDir / (".X" + display.substr(1) + "-lock");
    EXPECT_EQ(slurp(taken), xLockText(xvfb));
    EXPECT_EQ(slurp(lockOf(first)), held);
    ASSERT_EQ(::kill(script, SIGTERM), 0);
    ASSERT_TRUE(scriptEnds());
    int status = 0;
    ASSERT_EQ(::waitpid(script, &status, 0), script);
    script = -1;
    EXPECT_NE(slurp(taken), xLockText(xvfb));
    EXPECT_EQ(slurp(lockOf(first)), held);
}

// A test that fails before it has noted the script's server (or after the run's folder went)
// still ends it, with its lock: the clean-up goes by what the run's folder listed.
TEST_F(TestEnvScript, TheCleanUpOfAFailedTestEndsItsServer) {
    ASSERT_NO_FATAL_FAILURE(launch(kDisplaysOfTheCleanUp));
    ASSERT_NO_FATAL_FAILURE(waitForCommand());
    const std::string lock = lockFile(), lockText = slurp(lock), socket = xSocket(display);
    const pid_t server = pid_t(std::atoi(lockText.c_str()));
    ASSERT_TRUE(server > 0 && running(server)) << lockText;
    const std::string ownSocket = socketIdentity(socket);
    ASSERT_NE(ownSocket, "");
    endLeftovers();
    ASSERT_TRUE(waitForExits({server}));
    EXPECT_FALSE(running(server));
    EXPECT_NE(slurp(lock), lockText);
    // Killed, the server could not remove its socket.
    EXPECT_NE(socketIdentity(socket), ownSocket);
}

// A run whose folder goes while it runs (a cleaner of the temporary folder, or a run around it that
// removed its own) still ends what it started, from what the script holds in memory: its server,
// with its display's lock and socket, and its watchdog. And it fails, saying so, though its command
// ended well; a TERM then ends it as it ends any run. (Its clean-up read the lists it had made in the
// folder, found nothing, and waited for good for the server it never ended.)
TEST_F(TestEnvScript, ARunWhoseFolderWentEndsWhatItStartedAndFails) {
    for (const bool term : {false, true}) {
        SCOPED_TRACE(term ? "ended by TERM" : "its command ended well");
        ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfAGoneFolder));
        const fs::path runFolder = fs::path(runTmp).parent_path();
        const pid_t watchdog = watchdogOf(runTmp), server = xvfb;
        ASSERT_TRUE(watchdog > 0 && running(watchdog));
        const std::string lock = lockFile(), socket = xSocket(display), ownSocket = socketIdentity(socket);
        ASSERT_EQ(slurp(lock), xLockText(server));
        ASSERT_NE(ownSocket, "");
        fs::remove_all(runFolder);
        // The command's `wait` gives 0 once its program has ended.
        ASSERT_EQ(::kill(term ? script : child, term ? SIGTERM : SIGKILL), 0);
        ASSERT_TRUE(scriptEnds());
        int status = 0;
        ASSERT_EQ(::waitpid(script, &status, 0), script);
        script = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == (term ? 143 : 1)) << status;
        EXPECT_NE(slurp(temp / "script.log").find("the run's folder " + runFolder.string() + " went while the run ran"),
                  std::string::npos)
            << slurp(temp / "script.log");
        ASSERT_TRUE(waitForExits({server, watchdog}));
        EXPECT_FALSE(running(server));
        EXPECT_FALSE(running(watchdog));
        // Another run may have taken the number since: the lock and socket are no longer these.
        EXPECT_NE(slurp(lock), xLockText(server));
        EXPECT_NE(socketIdentity(socket), ownSocket);
        endLeftovers();
        runGroups.clear();
        runLocks.clear();
    }
}

// A run cut short by a signal never reports success, even when its command takes the signal and
// ends well: a CI that stops a run must not read it as passed.
TEST_F(TestEnvScript, ARunCutShortNeverReportsSuccess) {
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        ASSERT_NO_FATAL_FAILURE(launch(kDisplaysOfAGoneFolder,
                                       {"bash", "-c",
                                        "trap 'exit 0' TERM INT; sleep 1000 & echo \"$$ $! $DISPLAY $TMPDIR\" >\"$0/info\"; wait",
                                        temp.str()}));
        ASSERT_NO_FATAL_FAILURE(waitForCommand());
        ASSERT_EQ(::kill(script, signal), 0);
        ASSERT_TRUE(scriptEnds());
        int status = 0;
        ASSERT_EQ(::waitpid(script, &status, 0), script);
        script = -1;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + signal) << status;
        endLeftovers();
        runGroups.clear();
        runLocks.clear();
    }
}

// A run killed whole at once (a cancelled CI job's cgroup kill ends the script, its watchdog, the
// server and the command together) leaves its folder, with nothing left to remove it: the check
// after a run names its folder, lock and socket, and the next run takes them back, once every
// process of it has gone; after that run the check finds nothing left.
TEST_F(TestEnvScript, ARunKilledWholeIsTakenBackByTheNext) {
    const std::string before = temp / "before";
    int status = -1;
    ASSERT_EQ(machineCheck("note '" + before + "'", "", status), "");
    ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfAKilledRun));
    const fs::path runFolder = fs::path(runTmp).parent_path();
    const std::string lock = lockFile(), socket = xSocket(display), ownSocket = socketIdentity(socket);
    const pid_t server = xvfb;
    ASSERT_NO_FATAL_FAILURE(killWhole());
    ASSERT_TRUE(fs::exists(runFolder));
    const std::string said = checkRecord(before, status);
    EXPECT_EQ(status, 1) << said;
    // The lock and socket are named while they are still the killed server's: another run may
    // take back a stale lock, or a socket whose server has gone, at any moment.
    std::vector<std::string> left = {runFolder.string()};
    if (slurp(lock) == xLockText(server)) left.push_back(lock);
    if (socketIdentity(socket) == ownSocket) left.push_back(socket);
    for (const std::string& path : left)
        EXPECT_NE(said.find("the run left " + path), std::string::npos) << path << "\nin:\n" << said;

    ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfAKilledRun));
    EXPECT_FALSE(fs::exists(runFolder));
    // The old lock and socket went with it; the new run (or another) may have taken the number.
    EXPECT_NE(slurp(lock), xLockText(server));
    EXPECT_NE(socketIdentity(socket), ownSocket);
    ASSERT_EQ(::kill(script, SIGTERM), 0);
    ASSERT_TRUE(scriptEnds());
    ASSERT_EQ(::waitpid(script, nullptr, 0), script);
    script = -1;
    EXPECT_EQ(checkRecord(before, status), "");
    EXPECT_EQ(status, 0);
}

// A socket of ours whose server has gone and which nothing lists any more (its run killed whole,
// and its folder gone with a run around it), whether its lock went too or is left stale, is taken
// back by the next run, even one on other numbers: left, it would stop another user's server on
// that display.
TEST_F(TestEnvScript, ASocketOfOursThatNothingListsIsTakenBackByTheNextRun) {
    for (const bool lockLeft : {false, true}) {
        SCOPED_TRACE(lockLeft ? "its lock left" : "its lock gone");
        ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfALeftSocket));
        const fs::path runFolder = fs::path(runTmp).parent_path();
        const std::string lock = lockFile(), socket = xSocket(display), ownSocket = socketIdentity(socket);
        const pid_t server = xvfb;
        ASSERT_NE(ownSocket, "");
        ASSERT_NO_FATAL_FAILURE(killWhole());
        // Another run may take the socket back from here on: it is one of ours that has gone.
        fs::remove_all(runFolder);
        if (!lockLeft && slurp(lock) == xLockText(server)) fs::remove(lock);

        ASSERT_NO_FATAL_FAILURE(start(kDisplaysOfTheRunAfterALeftSocket));
        EXPECT_NE(socketIdentity(socket), ownSocket);
        EXPECT_NE(slurp(lock), xLockText(server));
        endLeftovers();
    }
}

}  // namespace

namespace {

// The check that nothing of a run is left waits for what it finds still ending, and finds nothing
// once that has gone: a process that is ending by itself (here, once the test closes its input) is
// no process left running.
TEST(TestEnvChecks, WhatIsEndingIsWaitedForNotCountedAsLeft) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    int input[2];
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    const std::string tmpdir = "TMPDIR=" + t.str() + "/run";
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        ::dup2(input[0], 0);
        char* const argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("read -r line"), nullptr};
        char* const envp[] = {const_cast<char*>(tmpdir.c_str()), nullptr};
        ::execve("/bin/sh", argv, envp);
        ::_exit(127);
    }
    ::close(input[0]);
    ASSERT_TRUE(waitUntil([&] { return !processesWithTemporaryFolderIn(t.path).empty(); }, reader));

    std::atomic<bool> checked{false};
    std::atomic<pid_t> checker{0};
    std::vector<pid_t> left;
    std::thread check([&] {
        checker = currentThreadId();
        left = runningOnceEndedHaveGone([&] { return processesWithTemporaryFolderIn(t.path); });
        checked = true;
    });
    // The check has found the reader once it waits for it (or, had it not waited, once it is done).
    ASSERT_TRUE(waitUntil([&] {
        std::string channel;
        if (checker != 0) std::ifstream("/proc/self/task/" + std::to_string(checker) + "/wchan") >> channel;
        return checked || channel.find("poll") != std::string::npos;
    }));
    ::close(input[1]);
    check.join();
    EXPECT_TRUE(left.empty()) << left.size() << " left";
    ASSERT_EQ(::waitpid(reader, nullptr, 0), reader);
}

// .ci/run's check that a run left the machine as it found it: it names a /dev/null that is no
// longer the writable device, and each leftover of what the run recorded making (its folder, with
// what it holds; a lock in its server's name and the lock's half-written copy; its server's socket;
// the note of that socket), never what the run made that another has taken since (a lock in
// another's name now, another socket at that path), nor anything the run did not make: another
// run's folder and test folders, another's X lock and socket, other tools' folders. A machine left
// as it was passes, and so does a run that recorded nothing.
TEST(MachineCheck, JudgesWhatItsRunMadeAndNothingElse) {
    TempDir t;
    ASSERT_TRUE(t.ok());
    const fs::path tmp = t.path / "tmp", x11 = t.path / "x11";
    fs::create_directories(tmp);
    fs::create_directories(x11);
    const std::string state = t / "state", record = t / "record";
    int status = -1;
    EXPECT_EQ(machineCheck("note '" + state + "'", "", status), "");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(machineCheck("compare '" + state + "' '" + record + "'", "", status), "");
    EXPECT_EQ(status, 0);

    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    // Bound through the folder's descriptor: a socket's path holds at most 107 bytes, and a long
    // TMPDIR passes that.
    const auto socketAt = [](const fs::path& path) {
        const int folder = ::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "/proc/self/fd/%d/%s", folder,
                      path.filename().c_str());
        const bool made = folder >= 0 && fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        if (fd >= 0) ::close(fd);
        if (folder >= 0) ::close(folder);
        return made;
    };
    const std::string goneText = std::to_string(gone);
    std::ofstream lines(record);
    // What the run made and left.
    const fs::path ownRun = tmp / ("pixaroon-test-run." + goneText + "-1.own123");
    fs::create_directories(ownRun / "tmp" / "pixaroon_test_left");
    lines << "folder " << ownRun.string() << "\n";
    std::ofstream(tmp / ".X371-lock") << xLockText(gone);
    lines << "lock " << goneText << " " << (tmp / ".X371-lock").string() << "\n";
    std::ofstream(tmp / ".tX371-lock.abc123") << xLockText(gone);
    lines << "part " << (tmp / ".tX371-lock.abc123").string() << "\n";
    ASSERT_TRUE(socketAt(x11 / "X371"));
    lines << "socket " << socketIdentity((x11 / "X371").string()) << " " << (x11 / "X371").string() << "\n";
    fs::create_directories(tmp / ".pixaroon-sockets-0");
    std::ofstream(tmp / ".pixaroon-sockets-0" / "X371.1-1") << "a note";
    lines << "file " << (tmp / ".pixaroon-sockets-0" / "X371.1-1").string() << "\n";
    // What the run made and another has taken since, or the run removed.
    std::ofstream(tmp / ".X373-lock") << xLockText(::getpid());
    lines << "lock " << goneText << " " << (tmp / ".X373-lock").string() << "\n";
    ASSERT_TRUE(socketAt(x11 / "X373"));
    lines << "socket 1:2:3.000000004 " << (x11 / "X373").string() << "\n";
    lines << "folder " << (tmp / ("pixaroon-test-run." + goneText + "-1.removed")).string() << "\n";
    lines << "part " << (tmp / ".tX373-lock.removed").string() << "\n";
    lines.close();
    // What others made: another run's folder and test folders (its run gone too), another's lock
    // of a process that has gone, its half-written copy and its socket, another tool's folder.
    const std::string otherRun = "pixaroon-test-run." + goneText + "-2.other1";
    fs::create_directories(tmp / otherRun / "tmp" / "pixaroon_test_theirs");
    fs::create_directories(tmp / "pixaroon_test_another");
    std::ofstream(tmp / ".X372-lock") << xLockText(gone);
    std::ofstream(tmp / ".tX372-lock.xyz789") << xLockText(gone);
    ASSERT_TRUE(socketAt(x11 / "X372"));
    fs::create_directories(tmp / "pixaroon-another-tool");
    std::ofstream(t.path / "null") << "";
    fs::permissions(t.path / "null", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                         fs::perms::others_read);

    const std::string said =
        machineCheck("compare '" + state + "' '" + record + "'", "PIXAROON_CHECK_NULL='" + (t / "null") + "'", status);
    EXPECT_EQ(status, 1) << said;
    for (const std::string& named : std::vector<std::string>{
             "it was \"character special file, mode 666, device 1,3\", it is \"regular empty file, mode 644, device 0,0\"",
             "the run left " + ownRun.string() + " (holding pixaroon_test_left)\n",
             "the run left " + (tmp / ".X371-lock").string() + "\n",
             "the run left " + (tmp / ".tX371-lock.abc123").string() + "\n",
             "the run left " + (x11 / "X371").string() + "\n",
             "the run left " + (tmp / ".pixaroon-sockets-0" / "X371.1-1").string() + "\n"})
        EXPECT_NE(said.find(named), std::string::npos) << named << "\nin:\n" << said;
    for (const std::string& kept : std::vector<std::string>{".X373-lock", "X373", ".removed", otherRun, "pixaroon_test_another",
                                                            ".X372-lock", ".tX372", "X372", "pixaroon-another-tool"})
        EXPECT_EQ(said.find(kept), std::string::npos) << kept << "\nin:\n" << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 7) << said;
}

}  // namespace

// .ci/run's own tests: the CI script as a job runs it, on a stub of the test command
// (PIXAROON_CI_TESTS, in place of scripts/test.sh, with the same temporary folder) that goes
// through scripts/in_test_env.sh as scripts/test.sh does, with a folder of the test's as the
// temporary folder and display numbers of its own.
namespace {

const std::string kCiRun = (fs::path(PIXAROON_TEST_DATA) / ".." / ".." / ".ci" / "run").string();

// A stub of the tests: as a build does, it keeps a file in the CI run's temporary folder while it
// works; then a test run through the script keeps a file in its own, writes "ready" into `ready`,
// waits for a line from `go` and fails when its file went meanwhile. /dev/null for both: no wait.
std::string ciStub(const std::string& ready, const std::string& go) {
    return "echo made >\"$TMPDIR/cc-build.s\"\n"
           "bash scripts/in_test_env.sh bash -c 'echo mine >\"$TMPDIR/file\"; echo ready >\"$0\"; read -r _ <\"$1\";"
           " [ -f \"$TMPDIR/file\" ] || { echo \"the test lost its file\" >&2; exit 1; }' '" +
           ready + "' '" + go +
           "'\n"
           "s=$?\n"
           "[ -f \"$TMPDIR/cc-build.s\" ] || { echo \"the build lost its file\" >&2; s=1; }\n"
           "rm -f \"$TMPDIR/cc-build.s\"\n"
           "exit $s\n";
}

// The CI runs a test starts in its folder `t` (as their temporary folder), each with its log
// ("<name>.log"); whatever of them is left when the test ends is killed.
struct CiRuns {
    const TempDir& t;
    std::vector<pid_t> started;
    explicit CiRuns(const TempDir& folder) : t(folder) {}
    ~CiRuns() {
        for (pid_t pid : started) ::kill(-pid, SIGKILL);
        for (pid_t pid : processesWithTemporaryFolderIn(t.path)) ::kill(pid, SIGKILL);
        for (pid_t pid : started) ::waitpid(pid, nullptr, 0);
    }

    pid_t start(const std::string& name, const std::string& stub) {
        const std::string log = t / (name + ".log");
        const pid_t parent = ::getpid();
        const pid_t pid = ::fork();
        if (pid == 0) {
            startsAsAShellStartsIt(parent);
            ::setenv("TMPDIR", t.str().c_str(), 1);
            ::setenv("PIXAROON_CI_TESTS", stub.c_str(), 1);
            ::setenv("PIXAROON_X_DISPLAYS", kDisplaysOfCiRuns, 1);
            ::unsetenv("PIXAROON_RUN_HOLD_STARTS");
            writesInto(log);
            ::execl("/bin/bash", "bash", kCiRun.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (pid > 0) {
            ::setpgid(pid, pid);
            started.push_back(pid);
        }
        return pid;
    }

    // Waits for the run `pid` to end, bounded by its end or a run of the script in it seen waiting for
    // good; its exit status, or -1 (with why in the test's failure).
    int finish(pid_t pid, const std::string& name) {
        std::string why;
        const bool ended = waitForEndOrStuckRun(pid, t.path, why);
        EXPECT_TRUE(ended) << name << ": " << why << "\n" << slurp(t / (name + ".log"));
        if (!ended) return -1;
        int status = 0;
        if (::waitpid(pid, &status, 0) != pid) return -1;
        started.erase(std::find(started.begin(), started.end(), pid));
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // The folder every CI run of this user makes its own in.
    fs::path parent() const { return t.path / ("pixaroon-ci-long-tmpdir." + std::to_string(::getuid())); }
    std::vector<fs::path> runFolders() const {
        std::vector<fs::path> found;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(parent(), ec)) found.push_back(entry.path());
        return found;
    }
};

// A pipe a stub writes its "ready" into (read here) and one it waits on for its go.
struct StubPipes {
    std::string ready, go;
    int readyFd = -1, goFd = -1;
    explicit StubPipes(const TempDir& t) : ready(t / "ready"), go(t / "go") {
        if (::mkfifo(ready.c_str(), 0600) == 0) readyFd = ::open(ready.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (::mkfifo(go.c_str(), 0600) == 0) goFd = ::open(go.c_str(), O_RDWR | O_CLOEXEC);
    }
    ~StubPipes() {
        if (readyFd >= 0) ::close(readyFd);
        if (goFd >= 0) ::close(goFd);
    }
    bool ok() const { return readyFd >= 0 && goFd >= 0; }
};

// A run whose stub says it is ready and then waits for a line on pipes.go, started and seen in the
// middle of its tests; -1 (the test failed, saying why) when it never got there.
pid_t startInTheMiddle(CiRuns& runs, const StubPipes& pipes, const std::string& name) {
    const pid_t pid = runs.start(name, ciStub(pipes.ready, pipes.go));
    if (pid <= 0) {
        ADD_FAILURE() << "the run " << name << " could not start";
        return -1;
    }
    std::string why;
    if (readLineUntil(pipes.readyFd, pid, runs.t.path, why) != "ready\n") {
        ADD_FAILURE() << why << "\n" << slurp(runs.t / (name + ".log"));
        return -1;
    }
    return pid;
}

// Two CI runs of one user on one machine, side by side (two jobs, or a developer's run beside the
// CI's): the second runs whole while the first is in the middle of its tests, and neither breaks the
// other. Each judges and removes only its own folder under the user's fixed one: the second names
// none of the first's files as left by it, and the first's build and test files are still there.
// Nothing of either is left after both.
TEST(CiRun, TwoRunsOfOneUserSideBySideKeepToTheirOwnFolders) {
    TempDir t("pixaroon_ci_run");
    ASSERT_TRUE(t.ok());
    StubPipes pipes(t);
    ASSERT_TRUE(pipes.ok());
    CiRuns runs(t);
    const pid_t first = startInTheMiddle(runs, pipes, "first");
    ASSERT_GT(first, 0);

    const pid_t second = runs.start("second", ciStub("/dev/null", "/dev/null"));
    ASSERT_GT(second, 0);
    EXPECT_EQ(runs.finish(second, "second"), 0) << slurp(t / "second.log");
    EXPECT_EQ(slurp(t / "second.log").find("left"), std::string::npos) << slurp(t / "second.log");

    ASSERT_EQ(::write(pipes.goFd, "\n", 1), 1);
    EXPECT_EQ(runs.finish(first, "first"), 0) << slurp(t / "first.log");
    EXPECT_TRUE(runs.runFolders().empty());
    EXPECT_TRUE(processesWithTemporaryFolderIn(t.path).empty());
}

// A CI run whose folder goes in the middle of its tests (a cleaner of the temporary folder) fails,
// saying so, and still checks the machine: the check names what its run recorded and left (here a
// folder the stub records making and keeps). Its run of the script ends too.
TEST(CiRun, ARunWhoseFolderWentFailsAndStillChecksTheMachine) {
    TempDir t("pixaroon_ci_run");
    ASSERT_TRUE(t.ok());
    CiRuns runs(t);
    const std::string kept = t / "kept-by-the-run";
    const pid_t run = runs.start("run", "mkdir '" + kept + "' && echo \"folder " + kept +
                                            "\" >>\"$PIXAROON_RUN_RECORD\"\n"
                                            "bash scripts/in_test_env.sh bash -c 'rm -rf \"$0\"' \"$TMPDIR\"\n");
    ASSERT_GT(run, 0);
    EXPECT_EQ(runs.finish(run, "run"), 1);
    const std::string said = slurp(t / "run.log");
    EXPECT_NE(said.find(".ci/run: the run's folder "), std::string::npos) << said;
    EXPECT_NE(said.find("went while the run ran"), std::string::npos) << said;
    EXPECT_NE(said.find("scripts/machine_check.sh: the run left " + kept), std::string::npos) << said;
    EXPECT_TRUE(runs.runFolders().empty());
}

// A CI run killed before its end leaves its folder: the next run leaves it while any process of
// that run still runs (here its tests, whose .ci/run alone was killed), and takes it back once none
// does.
TEST(CiRun, AKilledRunsFolderIsTakenBackOnceNothingOfItRuns) {
    TempDir t("pixaroon_ci_run");
    ASSERT_TRUE(t.ok());
    StubPipes pipes(t);
    ASSERT_TRUE(pipes.ok());
    CiRuns runs(t);
    const pid_t killed = startInTheMiddle(runs, pipes, "killed");
    ASSERT_GT(killed, 0);
    const std::vector<fs::path> folders = runs.runFolders();
    ASSERT_EQ(folders.size(), 1u);
    ASSERT_EQ(::kill(killed, SIGKILL), 0);
    EXPECT_EQ(runs.finish(killed, "killed"), 128 + SIGKILL);

    EXPECT_EQ(runs.finish(runs.start("beside", ciStub("/dev/null", "/dev/null")), "beside"), 0)
        << slurp(t / "beside.log");
    EXPECT_TRUE(fs::exists(folders[0] / "a-temporary-folder-with-a-long-path-name" / "cc-build.s"));

    // The killed run's tests end by themselves once let go.
    ASSERT_EQ(::write(pipes.goFd, "\n", 1), 1);
    EXPECT_TRUE(runningOnceEndedHaveGone([&] { return processesWithTemporaryFolderIn(folders[0]); }).empty());
    EXPECT_EQ(runs.finish(runs.start("next", ciStub("/dev/null", "/dev/null")), "next"), 0) << slurp(t / "next.log");
    EXPECT_TRUE(runs.runFolders().empty());
}

}  // namespace
