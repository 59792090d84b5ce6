// Waits on other processes and threads by what they do, never by a count of looks or by the wall
// clock: either would fail on a machine slow enough, and a loaded machine is where the tests run.
// A process's end comes as an event (its pidfd), a condition is looked at again until it holds, and
// a thread stuck where it must never wait is seen there by its kernel wait channel. Nothing here
// gives up: a hang is ctest's time limit to end.
#pragma once

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Whether a process has ended (a zombie waiting to be reaped, or gone), by /proc: for where the
// kernel gives no pidfd (valgrind knows no pidfd_open).
inline bool processEnded(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(in, stat);
    const size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z' || stat[close + 2] == 'X';
}

// Waits for each process to end (a zombie, or gone): one look each time one of them ends, so as
// many looks as processes at most, however slow the machine (without pidfds, a look at each every
// few milliseconds until all have ended). True once all have.
inline bool waitForExits(const std::vector<pid_t>& pids) {
    std::vector<pollfd> fds;
    std::vector<pid_t> watched, unwatched;
    for (pid_t pid : pids) {
        const int fd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (fd >= 0) fds.push_back({fd, POLLIN, 0}), watched.push_back(pid);
        else if (errno != ESRCH) unwatched.push_back(pid);
    }
    for (size_t looks = 0; !fds.empty() && looks <= pids.size(); ++looks) {
        const int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) {  // a signal is no look: nothing ended
            --looks;
            continue;
        }
        if (ready < 0) break;
        for (size_t i = fds.size(); i-- > 0;)
            if (fds[i].revents) {
                ::close(fds[i].fd);
                fds.erase(fds.begin() + long(i));
            }
    }
    for (const pollfd& f : fds) ::close(f.fd);
    if (!fds.empty()) return false;
    // The kernel wakes a pidfd as the process tells its parent it is ending, a moment before /proc
    // shows it a zombie: what ended is looked at until /proc agrees, as the callers look there next.
    for (pid_t pid : watched)
        while (!processEnded(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (pid_t pid : unwatched)
        while (!processEnded(pid)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return true;
}

// Looks at `done` until it holds, a few milliseconds apart. With a process (`worker` above 0) that
// is to make it hold, it also stops once that process has ended; the result is done()'s.
template <class Done>
bool waitUntil(Done done, pid_t worker = -1) {
    const int fd = worker > 0 ? int(::syscall(SYS_pidfd_open, worker, 0)) : -1;
    while (!done()) {
        if (fd >= 0) {
            pollfd ended{fd, POLLIN, 0};
            if (::poll(&ended, 1, 2) > 0) break;
        } else if (worker > 0 && processEnded(worker)) {
            break;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    if (fd >= 0) ::close(fd);
    return done();
}

inline pid_t currentThreadId() { return pid_t(::syscall(SYS_gettid)); }

// Whether the thread `tid` of this process waits in the kernel on one of these named pipes: to open
// it (for the other end), or to read or write it. Its wait channel says where it sleeps; for a read
// or write, the descriptor of its system call says on what.
inline bool waitsOnPipe(pid_t tid, const std::vector<std::string>& pipes) {
    const std::string task = "/proc/self/task/" + std::to_string(tid);
    std::string channel, call;
    std::ifstream(task + "/wchan") >> channel;
    if (channel == "wait_for_partner") return true;  // only a named pipe's open waits there
    if (channel.find("pipe_read") == std::string::npos && channel.find("pipe_write") == std::string::npos &&
        channel.find("pipe_wait") == std::string::npos)
        return false;
    std::string fd;
    std::ifstream(task + "/syscall") >> call >> fd;
    std::error_code ec;
    const std::string target =
        std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(std::stoul(fd, nullptr, 16)), ec).string();
    for (const std::string& pipe : pipes)
        if (!ec && std::filesystem::weakly_canonical(pipe, ec) == std::filesystem::path(target)) return true;
    return false;
}

// Whether the thread `tid` of this process sleeps on a lock or condition (a futex): where a thread
// that waits for another's work sleeps.
inline bool waitsOnAnotherThread(pid_t tid) {
    std::string channel;
    std::ifstream("/proc/self/task/" + std::to_string(tid) + "/wchan") >> channel;
    return channel.find("futex") != std::string::npos;
}
