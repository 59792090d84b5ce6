// The run log ("pixaroon_log.txt" in the settings folder: beside the program or in
// ~/.config/pixaroon, shell::startLog) and crash reports.
//
// One plain-text log per run: three header lines, then one line per
// applog::line call, each starting with the time of day. The previous run's
// log is kept as "pixaroon_log_prev.txt". A run writes at most 2 MiB; the
// write that passes the cap is followed once by a "log full" note. The last
// 30 lines are also kept in memory for crash reports.
//
// applog::init also installs the crash handlers: a crashing process writes
// "pixaroon_crash.txt" once and copies it into the log; the next start takes
// it with applog::takeCrashReport.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace applog {

// Opens the log in `dir` (moving an older one aside), writes the header and
// installs the crash handlers. Never reports a failure: without a log file
// the recent lines are still kept for a crash report.
void init(const std::string& dir, const char* version);

// Adds one line. Control characters are written as escapes ("\n", "\x1b"),
// so a file name holding a line feed cannot start a forged log line.
// Thread-safe; before init only the in-memory recent lines receive it.
void line(const std::string& text);

std::string dir();       // the log folder (UTF-8), empty before init
std::string logPath();   // full path of "pixaroon_log.txt"

// The previous run's crash report, moved to "pixaroon_crash_last.txt";
// empty when there is none, "(empty report)" for an empty file.
std::string takeCrashReport();

// The system line of the log header and the crash report, for example
// "Debian GNU/Linux 12 (bookworm), Linux 6.1.0-18-amd64, x86_64".
std::string osInfo();

// Text of a code address: module file name, "+0x" offset, " (0x" address at
// the module's link-time base ")", and the nearest exported symbol when the
// module has one. An address outside every module is "0x" and its value.
std::string where(std::uint64_t address);

// Composes and writes the crash report, at most once per process.
// `stack` holds one line per frame ("  " + where() + "\n") or is empty.
void writeCrash(const std::string& description, const std::string& stack);

// The terminate handler: reports the exception in flight and aborts.
[[noreturn]] void onTerminate();

// Helpers shared by the log and the crash files.
std::string timeStamp(bool withDate);  // "%Y-%m-%d %H:%M:%S" or "%H:%M:%S", local time
std::filesystem::path u8path(const std::string& path);
std::string join(const std::string& fileName);  // fileName inside dir()

// Makes control characters and invalid UTF-8 visible as escapes.
std::string escape(const std::string& text);

// The in-memory recent lines, oldest first (each "HH:MM:SS  text").
std::vector<std::string> recentLines();

// Tests only: closes the log and forgets every state, including whether a
// crash report was written, so that the next init starts like a new process.
void resetForTests();

}  // namespace applog
