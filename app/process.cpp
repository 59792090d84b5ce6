// Outside programs: spawn with an argument vector, log redirection, time limit and process groups.
#include "app/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

std::mutex g_mu;
std::set<pid_t> g_groups;  // process groups of the programs runProcess waits for
std::function<bool(const std::vector<std::string>&, const std::string&, const std::string&)> g_startHook;

// Starts the program in a group of its own (its id is the child's pid); -1 when it did not start.
pid_t spawn(const std::vector<std::string>& args, const std::string& folder, const std::string& logPath,
            const std::vector<std::string>& env = {}, int folderFd = -1) {
    if (args.empty() || args[0].empty()) return -1;
    std::vector<std::string> copies(args);
    std::vector<char*> argv;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The environment: ours, less every name env sets, then env's entries.
    std::vector<std::string> extra(env);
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

    const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // The logs live in the game folder: a link standing at the log's name is not written through.
    int log = logPath.empty() ? -1 : ::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (log < 0) log = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
    if (devNull >= 0) posix_spawn_file_actions_adddup2(&actions, devNull, 0);
    if (log >= 0) {
        posix_spawn_file_actions_adddup2(&actions, log, 1);
        posix_spawn_file_actions_adddup2(&actions, log, 2);
    }
    if (folderFd >= 0)
        posix_spawn_file_actions_addfchdir_np(&actions, folderFd);
    else if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    // A group of its own, so the limit and quitting end the tool and whatever it started; the
    // signal mask and dispositions go back to the defaults the child expects.
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (devNull >= 0) ::close(devNull);
    if (log >= 0) ::close(log);
    return rc == 0 ? pid : -1;
}

int exitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 1;
}

}  // namespace

int runProcess(const std::vector<std::string>& argv, const std::string& folder, const std::string& logPath,
               int limitMs, const std::vector<std::string>& env, int folderFd) {
    const pid_t pid = spawn(argv, folder, logPath, env, folderFd);
    if (pid < 0) return -1;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        g_groups.insert(pid);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool timedOut = false;
    for (;;) {
        // Look without reaping: while the ended leader is not reaped its id cannot be given to a
        // new process, so ending its group below can never reach a stranger.
        siginfo_t info{};
        const int r = ::waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid) break;
        if (r < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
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

void endRunningProcesses() {
    std::lock_guard<std::mutex> lock(g_mu);
    for (pid_t group : g_groups) ::kill(-group, SIGKILL);
}

bool startProcess(const std::vector<std::string>& argv, const std::string& folder, const std::string& logPath) {
    std::function<bool(const std::vector<std::string>&, const std::string&, const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        hook = g_startHook;
    }
    if (hook) return hook(argv, folder, logPath);
    const pid_t pid = spawn(argv, folder, logPath);
    if (pid < 0) return false;
    // The emulator runs as long as the user plays.
    reapInBackground(pid);
    return true;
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

void setStartProcessHookForTests(
    std::function<bool(const std::vector<std::string>&, const std::string&, const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(g_mu);
    g_startHook = std::move(hook);
}

}  // namespace platform
