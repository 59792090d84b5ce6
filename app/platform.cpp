// Linux platform layer: executable folder, command line, desktop open.
#include "app/platform.h"

#include <limits.h>
#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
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

std::vector<std::string> commandLinePaths(int argc, char** argv) {
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) paths.emplace_back(argv[i]);
    return paths;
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

    // xdg-open may stay alive as long as the viewer it starts, so it is
    // reaped on a thread of its own instead of blocking the frame.
    try {
        std::thread([pid] {
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread: the child stays a zombie until the program ends, which
        // costs one process-table entry and nothing else.
    }
    return true;
}

void setOpenInShellHookForTests(std::function<bool(const std::string&)> hook) {
    std::lock_guard<std::mutex> lock(g_seamMu);
    g_openHook = std::move(hook);
}

}  // namespace platform
