// State shared by the run log (applog.cpp) and the crash handlers (crash.cpp).
// Everything the crash handlers read is plain fixed-size storage, so that a
// signal handler can use it without allocating or taking a lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>

namespace applog::detail {

constexpr long long kLogCap = 0x200000;  // bytes written per run before the log stops
constexpr int kRecentMax = 30;
constexpr int kRecentBytes = 2048;  // longer entries are cut in the crash copy only

// Log file descriptor, -1 when there is none. Every write goes straight to
// the descriptor, so nothing sits in a buffer when the process dies.
extern std::atomic<int> g_logFd;
extern std::atomic<long long> g_written;

// Mirror of the recent lines for the crash handler: `count` lines were
// pushed in total, line i sits in slot i % kRecentMax.
struct RecentRing {
    char text[kRecentMax][kRecentBytes];
    std::atomic<int> len[kRecentMax];
    std::atomic<unsigned> count;
};
extern RecentRing g_ring;

// The cap rule: written while at most kLogCap bytes went out, the write that
// passes the cap is followed once by the "log full" note. The parts are one
// logical write. Async-signal-safe.
void writeCapped(const char* const* parts, const std::size_t* sizes, int n);

// Crash side (crash.cpp): prepares the handler's buffers for the current
// folder and version and installs the handlers once per process.
void installCrashHandlers(const std::string& version);
void resetCrashForTests();

}  // namespace applog::detail
