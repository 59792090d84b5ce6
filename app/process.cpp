// Outside programs: started by fork and exec with an argument vector, log redirection, a time
// limit, process groups and the kill on our death.
#include "app/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "nes/closing_fd.h"

extern char** environ;

namespace platform {

namespace {

std::mutex g_mu;
std::set<pid_t> g_groups;  // process groups of the programs runProcess waits for
// The programs startProcess left running, until their reaper has reaped them; true once they were
// asked to end. While a program is listed its id is not reaped, so it cannot name a stranger.
std::map<pid_t, bool> g_started;
std::condition_variable g_reaped;
std::function<int(const std::vector<std::string>&, const ProcessSetup&)> g_startHook;
std::function<std::chrono::steady_clock::time_point()> g_clock;

std::chrono::steady_clock::time_point limitClock() {
    std::function<std::chrono::steady_clock::time_point()> clock;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        clock = g_clock;
    }
    return clock ? clock() : std::chrono::steady_clock::now();
}

using Fd = nes::ClosingFd;

// Where a bare program name may be, in PATH's order, worked out before the fork: the child may
// only make system calls until it runs the program (another thread may hold the allocator's lock).
std::vector<std::string> programCandidates(const std::string& name) {
    if (name.find('/') != std::string::npos) return {name};
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/bin:/usr/bin";
    std::vector<std::string> out;
    for (;;) {
        const size_t colon = rest.find(':');
        const std::string dir = rest.substr(0, colon);
        out.push_back((dir.empty() ? std::string(".") : dir) + "/" + name);
        if (colon == std::string::npos) break;
        rest = rest.substr(colon + 1);
    }
    return out;
}

// Starts the program in a group of its own (its id is the child's pid); -1 when it did not start.
pid_t spawn(const std::vector<std::string>& args, const ProcessSetup& setup, bool passFds) {
    if (args.empty() || args[0].empty()) return -1;
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment: ours, less every name setup.env sets, then its entries.
    std::vector<std::string> extra(setup.env);
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry(*e);
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool replaced = false;
        for (const std::string& x : extra) replaced = replaced || x.compare(0, name.size(), name) == 0;
        if (!replaced) envp.push_back(*e);
    }
    for (std::string& x : extra) envp.push_back(x.data());
    envp.push_back(nullptr);
    std::vector<std::string> candidates = programCandidates(args[0]);
    std::vector<const char*> programs;
    for (const std::string& c : candidates) programs.push_back(c.c_str());

    // Every descriptor the child takes is first copied above the numbers it goes to (0, 1, 2 and
    // 3 on for the passed ones), so putting one in place never overwrites another still to come.
    const std::vector<int> pass = passFds ? setup.passFds : std::vector<int>();
    const int above = 3 + static_cast<int>(pass.size());
    auto lift = [above](int fd) { return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, above); };
    Fd devNull(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    Fd input(lift(devNull.fd));
    Fd log;
    if (setup.logFd >= 0) {
        log.fd = lift(setup.logFd);
    } else if (!setup.logPath.empty()) {
        // The logs live in the game folder: a link standing at the log's name is not written through.
        Fd opened(::open(setup.logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644));
        log.fd = lift(opened.fd);
    }
    if (log.fd < 0) {
        Fd sink(::open("/dev/null", O_WRONLY | O_CLOEXEC));
        log.fd = lift(sink.fd);
    }
    std::vector<Fd> passed(pass.size());
    for (size_t i = 0; i < pass.size(); ++i) {
        passed[i].fd = lift(pass[i]);
        if (passed[i].fd < 0) return -1;
    }
    Fd folderFd(lift(setup.folderFd));
    if (setup.folderFd >= 0 && folderFd.fd < 0) return -1;
    const char* folder = setup.folder.empty() ? nullptr : setup.folder.c_str();
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    Fd reportRead(report[0]), reportWriteLow(report[1]);
    Fd reportWrite(lift(reportWriteLow.fd));
    if (reportWrite.fd < 0) return -1;

    // No signal lands in the child before its handlers are back to the defaults: ours would run
    // there, in a copy of this program.
    sigset_t all, old;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &old);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child: system calls only, from here to the program's start.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s) ::sigaction(s, &dfl, nullptr);
        ::setpgid(0, 0);
        // Killed when the thread that started it ends, this program's death included; a parent
        // already gone before this took effect is caught by the check after it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        int err = 0;
        if (::getppid() != parent) ::_exit(127);
        if (folderFd.fd >= 0 ? ::fchdir(folderFd.fd) != 0 : folder && ::chdir(folder) != 0) err = errno;
        if (!err && input.fd >= 0 && ::dup2(input.fd, 0) < 0) err = errno;
        if (!err && (::dup2(log.fd, 1) < 0 || ::dup2(log.fd, 2) < 0)) err = errno;
        for (size_t i = 0; !err && i < passed.size(); ++i)
            if (::dup2(passed[i].fd, 3 + static_cast<int>(i)) < 0) err = errno;
        if (!err) {
            // Nothing else of ours goes along (the window system's connection, other programs'
            // pipes), but the report pipe, which closes itself when the program starts.
            const unsigned int keep = static_cast<unsigned int>(reportWrite.fd);  // above the rest: lifted
            if (keep > static_cast<unsigned int>(above)) ::close_range(static_cast<unsigned int>(above), keep - 1, 0);
            ::close_range(keep + 1, ~0u, 0);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            err = ENOENT;
            for (const char* program : programs) {
                ::execve(program, argv.data(), envp.data());
                // As a search on PATH does: a program there but not runnable is the reason to give.
                if (errno != ENOENT && errno != ENOTDIR) err = errno;
            }
        }
        ssize_t n = ::write(reportWrite.fd, &err, sizeof err);
        (void)n;
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    if (pid < 0) return -1;
    ::setpgid(pid, pid);  // also here, so the group exists whichever side runs first
    ::close(reportWrite.fd);
    reportWrite.fd = -1;
    ::close(reportWriteLow.fd);
    reportWriteLow.fd = -1;
    int err = 0;
    ssize_t n;
    while ((n = ::read(reportRead.fd, &err, sizeof err)) < 0 && errno == EINTR) {
    }
    if (n > 0) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        return -1;
    }
    return pid;
}

int exitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

// Waits for a program startProcess started without reaping it, then, under the lock, ends what it
// left in its group when it was asked to end, and reaps it.
void reapStarted(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(g_mu);
    auto it = g_started.find(pid);
    if (it != g_started.end() && it->second) ::kill(-pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    g_started.erase(pid);
    g_reaped.notify_all();
}

}  // namespace

int runProcess(const std::vector<std::string>& argv, const ProcessSetup& setup, int limitMs) {
    const pid_t pid = spawn(argv, setup, true);
    if (pid < 0) return -1;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_groups.insert(pid);
    }
    const auto deadline = limitClock() + std::chrono::milliseconds(limitMs);
    bool timedOut = false;
    for (;;) {
        // Look without reaping: while the ended leader is not reaped its id cannot be given to a
        // new process, so ending its group below can never reach a stranger.
        siginfo_t info{};
        const int r = ::waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) break;
        if (r < 0 && errno != EINTR) break;
        if (limitClock() >= deadline) {
            timedOut = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_groups.erase(pid);
    }
    // At the limit the tool goes with its whole group; after a normal end, whatever it left
    // running in its group goes too.
    ::kill(-pid, SIGKILL);
    int status = 0;
    pid_t r;
    while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (timedOut) return kProcessTimedOut;
    return r == pid ? exitCode(status) : 1;
}

int runProcess(const std::vector<std::string>& argv, const std::string& folder, const std::string& logPath,
               int limitMs, const std::vector<std::string>& env) {
    ProcessSetup setup;
    setup.folder = folder;
    setup.logPath = logPath;
    setup.env = env;
    return runProcess(argv, setup, limitMs);
}

void endRunningProcesses() {
    std::lock_guard<std::mutex> lock(g_mu);
    for (pid_t group : g_groups) ::kill(-group, SIGKILL);
}

int startProcess(const std::vector<std::string>& argv, const ProcessSetup& setup) {
    std::function<int(const std::vector<std::string>&, const ProcessSetup&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        hook = g_startHook;
    }
    if (hook) return hook(argv, setup);
    const pid_t pid = spawn(argv, setup, false);
    if (pid < 0) return -1;
    // The emulator runs as long as the user plays; its reaper says when it has gone.
    std::lock_guard<std::mutex> lock(g_mu);
    try {
        std::thread(reapStarted, pid).detach();
        g_started[pid] = false;
    } catch (const std::system_error&) {
        // Not listed, so never ended by us: the kill on our death still ends it.
    }
    return pid;
}

bool processRunning(int id) {
    std::lock_guard<std::mutex> lock(g_mu);
    return id > 0 && g_started.count(static_cast<pid_t>(id)) > 0;
}

// Sends a started process's group the signal and marks the process as being ended; false when
// it is none of ours. Listed, so not reaped: the group is still its own. g_mu held.
static bool signalStarted(int id, int signal) {
    const pid_t pid = static_cast<pid_t>(id);
    auto it = g_started.find(pid);
    if (id <= 0 || it == g_started.end()) return false;
    it->second = true;
    ::kill(-pid, signal);
    return true;
}

void killProcess(int id) {
    std::lock_guard<std::mutex> lock(g_mu);
    signalStarted(id, SIGKILL);
}

void endProcess(int id, int graceMs, bool wait) {
    const pid_t pid = static_cast<pid_t>(id);
    {
        std::lock_guard<std::mutex> lock(g_mu);
        if (!signalStarted(id, SIGTERM)) return;
    }
    auto finish = [pid, graceMs, wait] {
        std::unique_lock<std::mutex> lock(g_mu);
        auto gone = [pid] { return g_started.count(pid) == 0; };
        if (g_reaped.wait_for(lock, std::chrono::milliseconds(graceMs), gone)) return;
        // Still listed, so not reaped: the group is still its own.
        ::kill(-pid, SIGKILL);
        // Bounded all the same: a program stuck in the kernel (a dead network disk) ends only later.
        if (wait) g_reaped.wait_for(lock, std::chrono::seconds(5), gone);
    };
    if (wait) {
        finish();
        return;
    }
    try {
        std::thread(finish).detach();
    } catch (const std::system_error&) {
        finish();
    }
}

void reapInBackground(int pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid((pid_t)pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
    }
}

void setProcessClockForTests(std::function<std::chrono::steady_clock::time_point()> clock) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_clock = std::move(clock);
}

void setStartProcessHookForTests(std::function<int(const std::vector<std::string>&, const ProcessSetup&)> hook) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_startHook = std::move(hook);
}

}  // namespace platform
