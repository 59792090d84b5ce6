// Linux stand-ins for the operating-system services the shell needs: the
// executable's folder, command-line paths, opening a file or folder in the
// desktop, and the close request that SIGTERM and SIGINT stand for. Each has a
// seam so that tests run without touching the real system.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace platform {

// Folder of the running executable (UTF-8 bytes as the file system has them,
// no trailing slash). Every file "next to the executable" lives here. Read
// from /proc/self/exe; when that link cannot be read the working directory
// is used, so files still land somewhere the user can find them.
std::string exeDir();

// Tests point the executable's folder at a temporary one; an empty text
// brings back the real folder.
void setExeDirForTests(const std::string& dir);

// Whether the program can create files in the folder. Tried with a file made and removed
// again, not asked of access(), which says yes to root even where nothing can be written.
bool folderWritable(const std::string& dir);

// The folder of the layout file, which holds the settings: the executable's
// folder when the program can write there, so a copy unpacked anywhere keeps
// everything together; otherwise "pixaroon" in $XDG_CONFIG_HOME, or in
// ~/.config when that is unset or not an absolute path. The folder is made
// (readable by the user alone) when it is missing; when it cannot be, the
// executable's folder is the answer after all.
std::string settingsFolder(const std::string& exeDir);

// The file paths given on the command line, in order (argv[0] skipped), made absolute against
// the folder the program started in. Linux hands them over as bytes already, so nothing is converted.
std::vector<std::string> commandLinePaths(int argc, char** argv);

// path made absolute against the current folder (unchanged when it already is, or is empty). A
// project's game folder, ROM and emulator argument derive from its path: relative, they would
// depend on the folder the tools run in, and a name starting with "-" would read as an option.
std::string absolutePath(const std::string& path);

// The user's documents folder (XDG_DOCUMENTS_DIR of the user's folders settings) when it is set
// and exists, else the home folder; empty when neither is known.
std::string documentsFolder();

// Opens a file or folder with the desktop's default handler (xdg-open).
// Started without a shell and reaped in the background; returns false when
// the helper could not be started. Nothing waits for the handler itself.
bool openInShell(const std::string& path);

// Tests replace the desktop launch: the hook receives the path and its
// result is returned. An empty function restores the real launch.
void setOpenInShellHookForTests(std::function<bool(const std::string&)> hook);

// SIGTERM and SIGINT ask the program to close instead of ending it on the
// spot, so the unsaved-changes question and the normal shutdown still run.
// The handler only records the signal and writes a byte to a pipe; a watcher
// thread reads the pipe and calls `wake` from ordinary code, so a frame loop
// sleeping in its wait for events sees the request at once. Installing again
// while installed only replaces `wake`. False (nothing installed) when the
// pipe, the thread or the handlers cannot be set up.
bool installCloseSignals(std::function<void()> wake);
// Stops the watcher and gives both signals back their earlier handling. Call
// before whatever `wake` uses goes away. Harmless when nothing is installed.
void removeCloseSignals();
// The signal that asked to close since the last call (SIGTERM or SIGINT), or
// 0; reading clears it.
int takeCloseSignal();
// Whether a close request waits to be taken: long waits on the main thread
// give up on it, so the loop sees the request.
bool closeSignalPending();
// Tests ask to close as a signal would, without one.
void raiseCloseSignalForTests(int signal);

}  // namespace platform
