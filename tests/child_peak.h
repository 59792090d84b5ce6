// Measuring what a piece of work takes from memory: run in a child process whose resident set's
// peak is reset first, so the figure is the work's own growth, whatever the test binary held.
#pragma once
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <sstream>
#include <string>

#include "tests/cpu_time.h"

inline long statusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
    return 0;
}

struct ChildPeak {
    bool reported = false;  // false: the child died (out of its address space, or a crash)
    bool ok = false;
    double mb = 0;  // growth of the resident set's peak while `work` ran
    std::string error;
};

// Runs `work` in a child process and measures how far its resident set grew: the peak is reset
// first, and the child's address space is capped a gigabyte above what it holds: enough for a claim
// of 8192 x 8192 pixels to be allocated, touched and counted rather than refused by the cap, while
// work that would take many gigabytes ends the child (not reported) instead of the machine. So
// does work that runs past cpuSeconds of CPU time.
inline ChildPeak peakInChild(const std::function<bool(std::string&)>& work, unsigned cpuSeconds = 60) {
    int fds[2];
    if (pipe(fds) != 0) return ChildPeak();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        malloc_trim(0);
        if (FILE* c = std::fopen("/proc/self/clear_refs", "w")) {
            std::fputs("5", c);
            std::fclose(c);
        }
        const long baseKb = statusKb("VmRSS:");
        const rlimit as{rlim_t(statusKb("VmSize:")) * 1024 + (rlim_t(1) << 30), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &as);
        limitCpuSeconds(cpuSeconds);
        std::string error, line;
        try {
            const bool ok = work(error);
            line = std::to_string(ok) + " " + std::to_string(statusKb("VmHWM:") - baseKb) + " " + error;
        } catch (const std::bad_alloc&) {
            _exit(3);
        }
        if (write(fds[1], line.data(), line.size()) < 0) _exit(4);
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildPeak peak;
    std::istringstream in(text);
    long kb = 0;
    int ok = 0;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0 && (in >> ok >> kb)) {
        peak.reported = true;
        peak.ok = ok != 0;
        peak.mb = double(kb) / 1024;
        std::getline(in >> std::ws, peak.error);
    }
    return peak;
}
