// Outside programs the game build starts: the cc65 tools, waited for with a time limit, and the
// emulator, left running. Always an argument vector, never a shell or a command line, so paths with
// spaces or quotes stay single arguments. Each program gets a process group of its own and ends
// with this program: the group is ended when the program quits, and the system kills the program
// when this one dies without its shutdown (a crash, SIGKILL). Each has a seam for tests.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// runProcess's result for a program still running at the limit (it was ended).
constexpr int kProcessTimedOut = -2;

// Where a program starts and what it gets besides its arguments.
struct ProcessSetup {
    std::string folder;  // the folder it starts in; empty: ours
    int folderFd = -1;   // or this open folder itself, whatever its path names by then
    // Standard output and error go to logFd when it is open (logPath then only names it); else
    // they are appended to logPath, created when missing (a link at the name is not followed);
    // when that cannot be opened, or there is neither, the output is dropped and the program runs.
    std::string logPath;
    int logFd = -1;
    std::vector<std::string> env;  // "NAME=value" entries over this program's own environment
    // Open descriptors the program gets as 3, 4 and on: "/proc/self/fd/3/main.o" names main.o in
    // the folder open as the first, wherever that folder has been moved and whatever stands at its
    // old path.
    std::vector<int> passFds;
};

// Runs argv[0] (a path, or a bare name found on PATH) with the arguments argv as setup says, with
// standard input from /dev/null. At limitMs the program is ended with its whole group and reaped.
// Returns the exit code (128 + the signal's number when a signal ended it), -1 when it could not be
// started (no such program, or its folder cannot be entered), kProcessTimedOut when it was stopped
// at the limit.
int runProcess(const std::vector<std::string>& argv, const ProcessSetup& setup, int limitMs);
int runProcess(const std::vector<std::string>& argv, const std::string& folder, const std::string& logPath,
               int limitMs, const std::vector<std::string>& env = {});

// Ends the process groups of every runProcess still waiting (the program is quitting mid-build).
void endRunningProcesses();

// Starts argv[0] with argv as setup says (setup.passFds aside), standard input from /dev/null, and
// does not wait: the program is reaped on a thread of its own. Returns its id (above 0), or -1 when
// it could not be started. Call it from the thread that lives as long as the program does (the
// window's): the system's kill on this program's death is tied to the starting thread.
int startProcess(const std::vector<std::string>& argv, const ProcessSetup& setup);

// Whether a program startProcess started is still running (false for any other id).
bool processRunning(int id);

// Ends a program startProcess started, with its group: SIGTERM, then SIGKILL when it is still
// running graceMs later (FCEUX ignores SIGTERM). With wait it returns once the program is gone;
// else at once, and a thread of its own finishes the job. Nothing for an id that isn't running.
void endProcess(int id, int graceMs, bool wait);

// Ends a program startProcess started, with its group, at once (SIGKILL), and returns without
// waiting for it to be reaped (its reaper does that): what a quit does, which nothing may hold up.
// Nothing for an id that isn't running.
void killProcess(int id);

// Reaps a child that may run for long on a thread of its own, never blocking the frame and without
// ignoring SIGCHLD (which would break every other wait). Without a thread the child stays a zombie
// until the program ends, which costs one process-table entry and nothing else.
void reapInBackground(int pid);

// Tests drive the clock runProcess's limit counts on: the hook's time stands in for the steady
// clock's, so a test says when the limit has passed rather than the machine's load. An empty
// function restores the real clock.
void setProcessClockForTests(std::function<std::chrono::steady_clock::time_point()> clock);

// Tests replace startProcess: the hook receives argv and setup and its result is returned (above
// 0 an id, else a failed start). An empty function restores the real start.
void setStartProcessHookForTests(std::function<int(const std::vector<std::string>&, const ProcessSetup&)> hook);

}  // namespace platform
