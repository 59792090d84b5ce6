// Outside programs the game build starts: the cc65 tools, waited for with a time limit, and the
// emulator, left running. Always an argument vector (posix_spawnp), never a shell or a command
// line, so paths with spaces or quotes stay single arguments. Each has a seam for tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// runProcess's result for a program still running at the limit (it was ended).
constexpr int kProcessTimedOut = -2;

// Runs argv[0] (a path, or a bare name found on PATH) with the arguments argv, in folder, with
// standard input from /dev/null and standard output and error appended to logPath (created when
// missing; when it cannot be opened the output is dropped and the program still runs). The program
// gets a process group of its own; at limitMs it is ended with its whole group and reaped. Returns
// the exit code (128 + the signal's number when a signal ended it), -1 when it could not be started,
// kProcessTimedOut when it was stopped at the limit. env holds "NAME=value" entries the program gets
// over this program's own environment (set for the child only). With folderFd (an open folder) the
// program starts in that folder itself, whatever its path names by then, and folder only names it.
int runProcess(const std::vector<std::string>& argv, const std::string& folder, const std::string& logPath,
               int limitMs, const std::vector<std::string>& env = {}, int folderFd = -1);

// Ends the process groups of every runProcess still waiting (the program is quitting mid-build).
void endRunningProcesses();

// Starts argv[0] with argv in folder, standard input from /dev/null, output appended to logPath,
// and does not wait: the child is reaped on a thread of its own. False when it could not be started.
bool startProcess(const std::vector<std::string>& argv, const std::string& folder, const std::string& logPath);

// Reaps a child that may run for long on a thread of its own, never blocking the frame and without
// ignoring SIGCHLD (which would break every other wait). Without a thread the child stays a zombie
// until the program ends, which costs one process-table entry and nothing else.
void reapInBackground(int pid);

// Tests replace the emulator start: the hook receives argv, folder and log and its result is
// returned. An empty function restores the real start.
void setStartProcessHookForTests(
    std::function<bool(const std::vector<std::string>&, const std::string&, const std::string&)> hook);

}  // namespace platform
