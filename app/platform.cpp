// Linux platform layer: executable folder, command line, desktop open, close signals.
#include "app/platform.h"

#include "app/process.h"

#include <fcntl.h>
#include <glib.h>
#include <limits.h>
#include <signal.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

extern char** environ;

namespace platform {

namespace {

std::mutex g_seamMu;
std::string g_exeDirOverride;
std::function<bool(const std::string&)> g_openHook;

std::string readExeDir() {
    // /proc/self/exe is a link to the executable itself, also when the program
    // was started through a relative path or a symlink in PATH.
    std::string buf(PATH_MAX, '\0');
    for (;;) {
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n < 0) break;
        if (static_cast<size_t>(n) < buf.size()) {
            buf.resize(static_cast<size_t>(n));
            // A deleted executable reads as "path (deleted)": its folder is still right.
            std::filesystem::path p(buf);
            return p.parent_path().string();
        }
        buf.resize(buf.size() * 2);  // the link was cut: try again with more room
        if (buf.size() > (1u << 20)) break;
    }
    std::error_code ec;
    std::filesystem::path cwd = std::filesystem::current_path(ec);
    return ec ? std::string(".") : cwd.string();
}

}  // namespace

std::string exeDir() {
    {
        std::lock_guard<std::mutex> lock(g_seamMu);
        if (!g_exeDirOverride.empty()) return g_exeDirOverride;
    }
    static const std::string dir = readExeDir();
    return dir;
}

void setExeDirForTests(const std::string& dir) {
    std::lock_guard<std::mutex> lock(g_seamMu);
    g_exeDirOverride = dir;
}

bool folderWritable(const std::string& dir) {
    std::string probe = dir + "/.pixaroon_write_XXXXXX";
    const int fd = ::mkstemp(probe.data());
    if (fd < 0) return false;
    ::close(fd);
    ::unlink(probe.c_str());
    return true;
}

std::string settingsFolder(const std::string& exeDir) {
    if (folderWritable(exeDir)) return exeDir;
    std::filesystem::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') return exeDir;
        base = std::filesystem::path(home) / ".config";
    }
    const std::filesystem::path dir = base / "pixaroon";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        if (!ec) std::filesystem::permissions(dir, std::filesystem::perms::owner_all, ec);
    }
    return std::filesystem::is_directory(dir, ec) ? dir.string() : exeDir;
}

std::vector<std::string> commandLinePaths(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) paths.push_back(absolutePath(argv[i]));
    return paths;
}

std::string absolutePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.string();
}

std::string documentsFolder() {
    std::error_code ec;
    // GLib reads the user's folders settings (user-dirs.dirs) as the desktop does.
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (documents && std::filesystem::is_directory(documents, ec)) return documents;
    const char* home = g_get_home_dir();
    return home && std::filesystem::is_directory(home, ec) ? std::string(home) : std::string();
}

bool openInShell(const std::string& path) {
    std::function<bool(const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_seamMu);
        hook = g_openHook;
    }
    if (hook) return hook(path);

    // An argument vector, never a shell command line: a path with spaces,
    // quotes or ";" stays one argument and runs nothing else.
    std::string arg0 = "xdg-open";
    std::string arg1 = path;
    char* argv[] = {arg0.data(), arg1.data(), nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) return false;

    // xdg-open may stay alive as long as the viewer it starts.
    reapInBackground(pid);
    return true;
}

void setOpenInShellHookForTests(std::function<bool(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(g_seamMu);
    g_openHook = std::move(hook);
}

// ---- Close signals ------------------------------------------------------

namespace {

// Read by the loop on the main thread, written by the handler on whichever thread the signal lands:
// a lock-free atomic is what both a signal handler and another thread may touch.
std::atomic<int> g_closeSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "the close-signal handler needs a lock-free flag");

// Made once and kept for the life of the process: a handler already running on another thread
// while the handlers are removed may still write to it. 's' wakes the watcher, 'q' ends it.
int g_wakePipe[2] = {-1, -1};
std::mutex g_closeMu;
std::function<void()> g_wake;
std::thread g_watcher;
struct sigaction g_oldTerm, g_oldInt;
bool g_closeInstalled = false;

void poke(char byte) {
    // The write end never blocks: a full pipe already holds a wake-up.
    ssize_t written = ::write(g_wakePipe[1], &byte, 1);
    (void)written;
}

void onCloseSignal(int sig) {
    const int savedErrno = errno;
    g_closeSignal.store(sig);
    poke('s');
    errno = savedErrno;
}

void watchCloseSignals(int fd) {
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        if (std::memchr(buf, 's', static_cast<size_t>(n))) {
            std::function<void()> wake;
            {
                std::lock_guard<std::mutex> lock(g_closeMu);
                wake = g_wake;
            }
            if (wake) wake();
        }
        if (std::memchr(buf, 'q', static_cast<size_t>(n))) return;
    }
}

}  // namespace

bool installCloseSignals(std::function<void()> wake) {
    std::lock_guard<std::mutex> lock(g_closeMu);
    g_wake = std::move(wake);
    if (g_closeInstalled) return true;
    if (g_wakePipe[0] < 0) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return false;
        ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
        g_wakePipe[0] = fds[0];
        g_wakePipe[1] = fds[1];
    }
    try {
        g_watcher = std::thread(watchCloseSignals, g_wakePipe[0]);
    } catch (const std::system_error&) {
        return false;
    }
    struct sigaction sa {};
    sa.sa_handler = onCloseSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // a read or wait elsewhere goes on instead of failing with EINTR
    const bool term = ::sigaction(SIGTERM, &sa, &g_oldTerm) == 0;
    if (!term || ::sigaction(SIGINT, &sa, &g_oldInt) != 0) {
        if (term) ::sigaction(SIGTERM, &g_oldTerm, nullptr);
        poke('q');
        g_watcher.join();
        return false;
    }
    g_closeInstalled = true;
    return true;
}

void removeCloseSignals() {
    std::thread watcher;
    {
        std::lock_guard<std::mutex> lock(g_closeMu);
        if (!g_closeInstalled) return;
        ::sigaction(SIGTERM, &g_oldTerm, nullptr);
        ::sigaction(SIGINT, &g_oldInt, nullptr);
        g_closeInstalled = false;
        watcher = std::move(g_watcher);
    }
    poke('q');
    // Joined outside the lock: the watcher takes it to read `wake`.
    watcher.join();
    std::lock_guard<std::mutex> lock(g_closeMu);
    g_wake = nullptr;
}

int takeCloseSignal() { return g_closeSignal.exchange(0); }

bool closeSignalPending() { return g_closeSignal.load() != 0; }

void raiseCloseSignalForTests(int signal) {
    g_closeSignal.store(signal);
    if (g_wakePipe[1] >= 0) poke('s');
}

}  // namespace platform
