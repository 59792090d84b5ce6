// Whole-file input and output, and the loaders and savers of the plain NES data files.
//
// Sections:
//   Whole files   readFile, writeFile, lowerExt
//   CHR           loadChr, saveChr
//   Nametable     loadNam, saveNam
//   Palette       loadPal, savePal
//   Dispatch      loadByExtension
#include "nes/fileio.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>
#include <atomic>
#include <mutex>

#include "nes/document.h"
#include "nes/names.h"
#include "nes/nexxt.h"
#include "nes/palanim.h"
#include "nes/project.h"

namespace nes {

// ---------------------------------------------------------------------------------------------
// Whole files
// ---------------------------------------------------------------------------------------------

namespace {

// The system's own words for an error number ("No space left on device"); strerror is not
// thread-safe, the error category is.
std::string systemText(int err) { return std::error_code(err, std::generic_category()).message(); }

std::string tooLarge(unsigned long long size, unsigned long long limit) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "the file is too large (%llu bytes; at most %llu bytes are read)", size, limit);
    return buf;
}

// Why a path that opened is still no file to read. Reading a pipe or a device has no end the
// program can count on, and a folder has no bytes at all.
const char* kindOf(mode_t mode) {
    return S_ISDIR(mode)                      ? "a folder"
           : S_ISFIFO(mode)                   ? "a named pipe"
           : S_ISCHR(mode) || S_ISBLK(mode)   ? "a device"
           : S_ISSOCK(mode)                   ? "a socket"
                                              : "something else";
}

std::string notRegular(mode_t mode) { return std::string("it is ") + kindOf(mode) + ", not a regular file"; }

// Reads the whole regular file open as fd (closed here) into out; see readWhole.
bool readOpened(int fd, std::vector<unsigned char>& out, unsigned long long limit, std::string& why, bool* tooBig) {
    bool ok = false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = systemText(errno);
    } else if (!S_ISREG(st.st_mode)) {
        why = notRegular(st.st_mode);
    } else if (static_cast<unsigned long long>(st.st_size) > limit) {
        why = tooLarge(static_cast<unsigned long long>(st.st_size), limit);
        if (tooBig) *tooBig = true;
    } else {
        // A regular file blocks for nothing, but some network file systems honour the flag.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        out.resize(static_cast<size_t>(st.st_size));
        size_t have = 0;
        ok = true;
        while (have < out.size()) {
            const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                why = got < 0 ? systemText(errno) : "the file became shorter while it was read";
                ok = false;
                break;
            }
            have += static_cast<size_t>(got);
        }
    }
    ::close(fd);
    return ok;
}

// O_NONBLOCK: opening a named pipe would otherwise wait for a writer that never comes.
// O_NOCTTY: a terminal given as a path must not become the program's controlling terminal.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// readFile without the message's path; *tooBig tells a file over the limit from other failures.
bool readWhole(const std::string& path, std::vector<unsigned char>& out, unsigned long long limit,
               std::string& why, bool* tooBig) {
    const int fd = ::open(path.c_str(), kReadFlags);
    if (fd < 0) {
        why = systemText(errno);
        return false;
    }
    return readOpened(fd, out, limit, why, tooBig);
}

// The permission bits a newly created file would get: 0666 less the process's umask. Read from
// /proc so that no other thread ever sees a changed umask.
mode_t newFileMode() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "re")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned m = 0;
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = static_cast<mode_t>(m);
                break;
            }
        }
        std::fclose(f);
    }
    return 0666 & ~mask;
}

bool writeAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t put = ::write(fd, data, size);
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Where a save to path really goes: through a chain of symbolic links to the name at its end,
// also when that name does not exist yet (a link to a file still to be made). Renaming over the
// link itself would turn it into a regular file.
bool followLinks(const std::string& path, std::string& target, std::string& why) {
    target = path;
    for (int hops = 0;; ++hops) {
        struct stat lst {};
        if (::lstat(target.c_str(), &lst) != 0 || !S_ISLNK(lst.st_mode)) return true;
        if (hops == 40) {  // the kernel's own limit
            why = systemText(ELOOP);
            return false;
        }
        std::vector<char> buf(static_cast<size_t>(lst.st_size > 0 ? lst.st_size : PATH_MAX) + 1);
        const ssize_t n = ::readlink(target.c_str(), buf.data(), buf.size());
        if (n < 0 || static_cast<size_t>(n) >= buf.size()) {
            why = systemText(n < 0 ? errno : ENAMETOOLONG);
            return false;
        }
        const std::string link(buf.data(), static_cast<size_t>(n));
        const size_t slash = target.rfind('/');
        // A relative link is read from the folder that holds it.
        target = link.empty() || link[0] == '/' || slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
}

// Temporary files are "." + name + ".tmp-" + six letters or digits (mkostemp's suffix).
constexpr size_t kTempName = 200;
constexpr char kTempMark[] = ".tmp-";

bool isTempOf(const char* entry, const std::string& name) {
    const size_t n = std::strlen(entry), head = 1 + name.size() + sizeof kTempMark - 1;
    if (n != head + 6 || entry[0] != '.' || name.compare(0, name.size(), entry + 1, name.size()) != 0 ||
        std::memcmp(entry + 1 + name.size(), kTempMark, sizeof kTempMark - 1) != 0)
        return false;
    for (size_t i = head; i < n; ++i) {
        const char c = entry[i];  // ASCII whatever the locale, as mkostemp makes them
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Removes the temporary files that saves of this name which never finished left in the folder
// open as dirFd (the process was killed, the machine lost power). A save holds a lock on its
// temporary file until the rename, so a file nobody holds a lock on belongs to no running save,
// here or in another process. Only regular files of the exact temporary name are touched; anything
// the lock cannot vouch for stays.
void removeLeftovers(int dirFd, const std::string& name) {
    const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        if (!isTempOf(e->d_name, name)) continue;
        const int fd = ::openat(dirFd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, now {};
        if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
            ::fstatat(dirFd, e->d_name, &now, AT_SYMLINK_NOFOLLOW) == 0 && now.st_ino == held.st_ino &&
            now.st_dev == held.st_dev)
            ::unlinkat(dirFd, e->d_name, 0);
        ::close(fd);
    }
    ::closedir(d);
}

// Six letters or digits, as mkostemp would pick them.
std::string tempSuffix() {
    static constexpr char kChars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    thread_local std::mt19937_64 rng(std::random_device{}() ^
                                     (static_cast<unsigned long long>(::getpid()) << 32) ^
                                     static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
    std::string s(6, 'a');
    for (char& c : s) c = kChars[rng() % (sizeof kChars - 1)];
    return s;
}

// A new temporary file for name in the folder open as dirFd, its name (relative to the folder) in
// tmp, locked against removeLeftovers of other saves. -1 with errno set when none can be made.
int makeTemp(int dirFd, const std::string& name, std::string& tmp) {
    for (int attempt = 0; attempt < 64; ++attempt) {
        tmp = "." + name + kTempMark + tempSuffix();
        // Created exclusively and never through a link, so two saves never share a temporary file.
        const int fd = ::openat(dirFd, tmp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        // Another save's clean-up may have taken the new file between its creation and the lock:
        // then the name is gone or no longer this file, and a fresh one is made.
        struct stat mine {}, named {};
        const int locked = ::flock(fd, LOCK_EX | LOCK_NB);
        if ((locked == 0 || (errno != EWOULDBLOCK && errno != EINTR)) && ::fstat(fd, &mine) == 0 &&
            ::fstatat(dirFd, tmp.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_ino == named.st_ino &&
            mine.st_dev == named.st_dev)
            return fd;
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

// Puts the finished temporary file tmp (in the folder open as fromFd) at name in the folder open
// as dirFd, unless something stands at name already; *kept tells that case. Where the file system
// cannot rename without replacing, a hard link does the same; where it has neither, a check before
// the rename narrows the window to nothing a person could hit.
bool renameKeeping(int fromFd, const std::string& tmp, int dirFd, const std::string& name, bool* kept) {
    if (::renameat2(fromFd, tmp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        *kept = true;
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
    if (::linkat(fromFd, tmp.c_str(), dirFd, name.c_str(), 0) == 0) return true;  // the caller removes tmp
    if (errno == EEXIST) {
        *kept = true;
        return true;
    }
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        *kept = true;
        return true;
    }
    return ::renameat(fromFd, tmp.c_str(), dirFd, name.c_str()) == 0;
}

// Whether writes wait for the disk (fsync); only tests that judge what files hold, never whether it
// survives a power cut, turn it off, as thousands of saves then wait on the disk for nothing.
std::atomic<bool> g_flushToDisk{true};

bool flushToDisk(int fd) { return !g_flushToDisk.load(std::memory_order_relaxed) || ::fsync(fd) == 0; }

// The tests' hook at the moments of a write; read by writes on any thread.
std::mutex g_hookLock;
std::function<void(WriteStep, const std::string&)> g_writeHook;
std::atomic<bool> g_hookSet{false};

void writeStep(WriteStep step, const std::string& path) {
    if (!g_hookSet.load()) return;
    std::function<void(WriteStep, const std::string&)> hook;
    {
        std::lock_guard<std::mutex> lock(g_hookLock);
        hook = g_writeHook;
    }
    if (hook) hook(step, path);
}

uint64_t contentHash(const std::vector<unsigned char>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;  // 64-bit FNV-1a
    for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// The path of the folder open as dirFd as it really is, through no link; empty when the system
// can't tell.
std::string realFolder(int dirFd) {
    char buf[PATH_MAX + 1];
    const std::string proc = "/proc/self/fd/" + std::to_string(dirFd);
    const ssize_t n = ::readlink(proc.c_str(), buf, sizeof buf - 1);
    return n > 0 && buf[0] == '/' ? std::string(buf, size_t(n)) : std::string();
}

// The folder open as dirFd, in a stamp.
void stampFolder(int dirFd, FileStamp& s) {
    struct stat folder {};
    if (::fstat(dirFd, &folder) != 0) return;
    s.folderDevice = uint64_t(folder.st_dev);
    s.folderInode = uint64_t(folder.st_ino);
    s.folder = realFolder(dirFd);
}

// Which file st is, its size and time; with bytes (its content), a stamp that knows it.
void stampStat(FileStamp& s, const struct stat& st, const std::vector<unsigned char>* bytes = nullptr) {
    s.device = uint64_t(st.st_dev);
    s.inode = uint64_t(st.st_ino);
    s.size = uint64_t(st.st_size);
    s.mtimeNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    s.names = uint64_t(st.st_nlink);
    if (!bytes) return;
    s.known = 1;
    s.size = bytes->size();
    s.hash = contentHash(*bytes);
}

// What the write put in place, from the new file's own descriptor and the bytes written.
FileStamp writtenStamp(int fd, int dirFd, const std::vector<unsigned char>& data) {
    FileStamp s;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return s;
    stampStat(s, st, &data);
    stampFolder(dirFd, s);
    return s;
}

// How replaceAt puts the new file in place.
struct PutOptions {
    bool keepExisting = false;  // an entry already at name stays (*kept tells)
    bool* kept = nullptr;
    std::string hookPath;  // the path the tests' hook is told; empty: name
    // Guarded: asked right before the rename, false stops the write (which leaves nothing behind);
    // and the new file only takes the place of an entry that matches `seen`.
    const std::function<bool(std::string&)>* stillSo = nullptr;
    const FileLook* seen = nullptr;
    bool* changed = nullptr;  // set when what stood at name was not `seen` after all
    FileStamp* written = nullptr;
    std::string* keptAs = nullptr;  // the name another program's file was kept under, beside name
};

bool lookMatches(const FileLook& there, const FileLook& seen);
void lookAtName(int dirFd, const std::string& name, FileLook& look);

constexpr char kChangedMeanwhile[] =
    "it was changed by another program while it was being saved, so it was left as it is";

// The entry at `entry` in the folder open as dirFd is the file open as fd.
bool isOwnFile(int dirFd, const std::string& entry, int fd) {
    struct stat there {}, mine {};
    return ::fstatat(dirFd, entry.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &mine) == 0 &&
           there.st_dev == mine.st_dev && there.st_ino == mine.st_ino;
}

// A name beside `name` for a file kept there: "art.kept.chr", then "art.kept-2.chr" and on.
std::string keptName(const std::string& name, int n) {
    const size_t dot = name.rfind('.');
    const bool ext = dot != std::string::npos && dot > 0;
    std::string stem = ext ? name.substr(0, dot) : name;
    if (stem.size() > kTempName) stem.resize(kTempName);
    return stem + ".kept" + (n > 1 ? "-" + std::to_string(n) : std::string()) + (ext ? name.substr(dot) : std::string());
}

// Makes an entry under the first name of keptName(name, 1), 2, ... that is free: put(candidate,
// taken) makes it there, never over anything, or says the name was taken. Its name in kept; false
// when put failed or no such name could be made.
template <class Put>
bool putUnderKeptName(const std::string& name, std::string& kept, Put put) {
    for (int n = 1; n <= 1000; ++n) {
        const std::string candidate = keptName(name, n);
        bool taken = false;
        if (!put(candidate, taken)) return false;
        if (taken) continue;
        kept = candidate;
        return true;
    }
    return false;
}

// Puts the entry at tmp under a name of its own beside `name`, never over anything; its name in
// kept. False when no such name could be made.
bool keepBeside(int dirFd, const std::string& tmp, const std::string& name, std::string& kept) {
    if (!putUnderKeptName(name, kept, [&](const std::string& candidate, bool& taken) {
            return renameKeeping(dirFd, tmp, dirFd, candidate, &taken);
        }))
        return false;
    // Where a hard link stood in for the rename, tmp is a second name of it: the caller's clean-up
    // sees no file of its own there and leaves it, so it goes here.
    struct stat a {}, b {};
    if (::fstatat(dirFd, tmp.c_str(), &a, AT_SYMLINK_NOFOLLOW) == 0 &&
        ::fstatat(dirFd, kept.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino)
        ::unlinkat(dirFd, tmp.c_str(), 0);
    return true;
}

// The whole content of the file open as fd, read from its start through the descriptor (its offset
// untouched) up to its end as it is then; false when it can't be read or outgrows the read limit.
bool contentOf(int fd, std::vector<unsigned char>& out) {
    out.clear();
    unsigned char buf[65536];
    for (;;) {
        const ssize_t got = ::pread(fd, buf, sizeof buf, off_t(out.size()));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        if (out.size() + size_t(got) > kReadFileLimit) return false;
        out.insert(out.end(), buf, buf + got);
    }
}

// bytes in a new file under a name of its own beside `name`, never over anything; its name in kept.
bool keepCopyBeside(int dirFd, const std::string& name, const std::vector<unsigned char>& bytes, std::string& kept) {
    return putUnderKeptName(name, kept, [&](const std::string& candidate, bool& taken) {
        std::string why;
        return writeFileAt(dirFd, candidate, bytes, why, true, &taken);
    });
}

// The new file (tmp, open as fd, holding data) takes the place of what stands at name, which must
// be what the guard's look saw. The two are swapped in one step, and what came out is checked:
// anything else that got there after the last look (a link, another program's file) is swapped
// back, so it is never replaced. Another program may also have put a file at the name between the
// two swaps: then that file comes out of the swap back instead of the new one, and it is kept beside
// the file (keptAs), never removed. Or it wrote into the new file while that stood at the name: the
// new file then holds its write, so it is kept beside the file the same way, unless it holds exactly
// what this save wrote. Where the file system can't swap, the last look has to do.
bool swapIfSeen(int dirFd, int fd, const std::string& tmp, const std::string& name, const std::string& hookPath,
                const std::vector<unsigned char>& data, const FileLook& seen, bool& changed, std::string* keptAs) {
    if (::renameat2(dirFd, tmp.c_str(), dirFd, name.c_str(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return false;
        return ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) == 0;
    }
    writeStep(WriteStep::Exchanged, hookPath);
    FileLook tookOut;
    lookAtName(dirFd, tmp, tookOut);
    if (lookMatches(tookOut, seen)) return true;  // the caller removes it from tmp
    changed = true;
    if (::renameat2(dirFd, tmp.c_str(), dirFd, name.c_str(), RENAME_EXCHANGE) != 0)
        ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str());  // theirs back over the new file
    struct stat left {};
    if (::fstatat(dirFd, tmp.c_str(), &left, AT_SYMLINK_NOFOLLOW) != 0) return false;
    std::string kept;
    if (!isOwnFile(dirFd, tmp, fd)) {
        if (keepBeside(dirFd, tmp, name, kept) && keptAs) *keptAs = kept;
        return false;
    }
    // The editor's own file came back. It is judged by what it holds, read through the descriptor
    // of the file about to go, now that it no longer stands at the name: a program that opened it
    // there may have written into it. Anything but exactly what this save wrote is kept.
    std::vector<unsigned char> holds;
    if (!contentOf(fd, holds) || holds != data) {
        if (keepBeside(dirFd, tmp, name, kept) && keptAs) *keptAs = kept;
        return false;
    }
    writeStep(WriteStep::RemovingOwn, hookPath);
    // Removed by name only while the name is still this file.
    if (!isOwnFile(dirFd, tmp, fd) || ::unlinkat(dirFd, tmp.c_str(), 0) != 0) return false;
    // A write that came between the read and the removal is still in the file the descriptor holds:
    // its content goes into a new file beside. What such a program writes after this read lands in
    // a file no name leads to, as a write into a file replaced by a save does.
    if (contentOf(fd, holds) && holds != data && keepCopyBeside(dirFd, name, holds, kept) && keptAs) *keptAs = kept;
    return false;
}

// writeFileAt with the reason for a failure in why.
bool replaceAt(int dirFd, const std::string& name, const std::vector<unsigned char>& data, std::string& why,
               const PutOptions& put = PutOptions()) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        why = "the path names a folder, not a file";
        return false;
    }
    // Keep the temporary name short enough for the file system's name limit.
    const std::string tmpBase = name.size() > kTempName ? name.substr(0, kTempName) : name;
    removeLeftovers(dirFd, tmpBase);

    std::string tmp;
    const int fd = makeTemp(dirFd, tmpBase, tmp);
    if (fd < 0) {
        why = systemText(errno);
        return false;
    }
    struct stat st {};
    // A file this editor writes is one it can read back: a file made unreadable is written over
    // only when the user said so, and the next save can look at it again.
    const mode_t mode = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                            ? ((st.st_mode & 07777) | S_IRUSR)
                            : newFileMode();
    // Flush before the rename: otherwise a crash can leave the new name pointing at an empty file.
    // The descriptor stays open through the rename, so its lock keeps other saves' clean-up away.
    bool kept = false, changed = false;
    const bool flushed = writeAll(fd, data.data(), data.size()) && ::fchmod(fd, mode) == 0 && flushToDisk(fd);
    bool ok = flushed;
    // What this write puts there, told by the file itself before anyone else can reach it by name.
    const FileStamp written = flushed ? writtenStamp(fd, dirFd, data) : FileStamp();
    const std::string& hookPath = put.hookPath.empty() ? name : put.hookPath;
    if (flushed) {
        writeStep(WriteStep::BeforeRename, hookPath);
        // The last look: flushing takes milliseconds, in which another program may have changed
        // the file; that change is not replaced.
        if (put.stillSo && !(*put.stillSo)(why)) {
            ::unlinkat(dirFd, tmp.c_str(), 0);
            ::close(fd);
            return false;
        }
        if (put.keepExisting) {
            ok = renameKeeping(dirFd, tmp, dirFd, name, &kept);
        } else if (put.seen && put.seen->kind == FileLook::Missing) {
            // Nothing stood there: whatever got there meanwhile stays.
            ok = renameKeeping(dirFd, tmp, dirFd, name, &kept);
            if (ok && kept) ok = false, changed = true;
        } else if (put.seen) {
            ok = swapIfSeen(dirFd, fd, tmp, name, hookPath, data, *put.seen, changed, put.keptAs);
        } else {
            ok = ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) == 0;
        }
    }
    if (!ok) {
        if (changed && put.changed) *put.changed = true;
        why = changed ? kChangedMeanwhile : systemText(errno);
        // Only this write's own file goes: whatever else stands at the temporary name is another
        // program's, which a save never removes.
        if (isOwnFile(dirFd, tmp, fd)) ::unlinkat(dirFd, tmp.c_str(), 0);
        ::close(fd);
        return false;
    }
    if (!kept) writeStep(WriteStep::Renamed, hookPath);
    // Still there after a kept name, a hard link or a swap (then it holds what was replaced); gone
    // after a rename (then this finds nothing).
    struct stat left {};
    if (::fstatat(dirFd, tmp.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0) ::unlinkat(dirFd, tmp.c_str(), 0);
    ::close(fd);
    if (put.kept) *put.kept = kept;
    if (put.written && !kept) *put.written = written;
    // Make the rename itself durable; a failure here no longer threatens the data.
    flushToDisk(dirFd);
    return true;
}

// The file at name has other names (hard links) that share its data, and the user said to write
// into every name: it is written in place, so they all keep holding the same data. It must still be
// the file the look saw, with the content and the number of names it saw, when the write begins: a
// name that appeared since is never written through. A write that fails half-way puts the old
// content back.
bool writeInPlace(int dirFd, const std::string& name, const std::vector<unsigned char>& data, const FileLook& seen,
                  const std::string& hookPath, const std::function<bool(std::string&)>& stillSo, std::string& why,
                  bool& changed, FileStamp* written) {
    const int fd = ::openat(dirFd, name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        why = systemText(errno);
        return false;
    }
    // The content the file holds, read through the descriptor the write goes through.
    auto holdsSeen = [&](std::vector<unsigned char>& old) {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || uint64_t(st.st_dev) != seen.stamp.device ||
            uint64_t(st.st_ino) != seen.stamp.inode || uint64_t(st.st_nlink) != seen.names ||
            static_cast<unsigned long long>(st.st_size) > kReadFileLimit)
            return false;
        old.resize(size_t(st.st_size));
        size_t have = 0;
        while (have < old.size()) {
            const ssize_t got = ::pread(fd, old.data() + have, old.size() - have, off_t(have));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            have += size_t(got);
        }
        return old.size() == seen.stamp.size && contentHash(old) == seen.stamp.hash;
    };
    auto putBytes = [&](const std::vector<unsigned char>& bytes) {
        return ::lseek(fd, 0, SEEK_SET) == 0 && writeAll(fd, bytes.data(), bytes.size()) &&
               ::ftruncate(fd, off_t(bytes.size())) == 0 && flushToDisk(fd);
    };
    std::vector<unsigned char> old;
    writeStep(WriteStep::BeforeRename, hookPath);
    if (!stillSo(why) || !holdsSeen(old)) {
        changed = true;
        why = kChangedMeanwhile;
        ::close(fd);
        return false;
    }
    if (!putBytes(data)) {
        why = systemText(errno);
        why += putBytes(old) ? "; the file holds what it held before" : "; the file may hold part of the save";
        ::close(fd);
        return false;
    }
    writeStep(WriteStep::Renamed, hookPath);
    if (written) *written = writtenStamp(fd, dirFd, data);
    ::close(fd);
    return true;
}

// What stands at name in the folder open as dirFd, never following a link there, as a look at a
// path that leads there sees it (the content read for a plain file).
void lookAtName(int dirFd, const std::string& name, FileLook& look) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        look.kind = errno == ENOENT ? FileLook::Missing : FileLook::Unreachable;
        if (errno != ENOENT) look.what = systemText(errno);
        return;
    }
    if (!S_ISREG(st.st_mode)) {
        // A link here is one put in place after the path's links were followed.
        look.kind = S_ISLNK(st.st_mode) ? FileLook::Unreachable : FileLook::Other;
        look.what = S_ISLNK(st.st_mode) ? "a link that changed while it was followed" : kindOf(st.st_mode);
        return;
    }
    FileStamp& s = look.stamp;
    stampStat(s, st);
    s.link = look.link;
    look.names = uint64_t(st.st_nlink);
    // A plain file whose content can't be read (no permission, larger than anything the editor
    // reads): it is there, and what it holds is unknown.
    const int fd = ::openat(dirFd, name.c_str(), kReadFlags | O_NOFOLLOW);
    struct stat opened {};
    if (fd < 0 || ::fstat(fd, &opened) != 0) {
        look.kind = errno == ELOOP ? FileLook::Unreachable : FileLook::Unread;
        look.what = errno == ELOOP ? "a link that changed while it was followed" : systemText(errno);
        if (fd >= 0) ::close(fd);
        return;
    }
    std::vector<unsigned char> bytes;
    std::string why;
    if (!S_ISREG(opened.st_mode) || !readOpened(fd, bytes, kReadFileLimit, why, nullptr)) {
        if (!S_ISREG(opened.st_mode)) ::close(fd);
        look.kind = S_ISREG(opened.st_mode) ? FileLook::Unread : FileLook::Unreachable;
        look.what = S_ISREG(opened.st_mode) ? why : "it changed while it was looked at";
        return;
    }
    look.kind = FileLook::Regular;
    stampStat(s, opened, &bytes);
    look.names = uint64_t(opened.st_nlink);
}

// What stands there now (`there`) is what the look saw: nothing; or the same file (device and
// inode) with the same content; or, for a file whose content could not be read, the same file
// with the same size and time.
bool lookMatches(const FileLook& there, const FileLook& seen) {
    if (there.kind != seen.kind) return false;
    const FileStamp &a = there.stamp, &b = seen.stamp;
    switch (seen.kind) {
        case FileLook::Missing: return true;
        case FileLook::Regular: return a.sameFile(b) && a.sameContent(b);
        case FileLook::Unread:
            return a.device == b.device && a.inode == b.inode && a.size == b.size && a.mtimeNs == b.mtimeNs;
        default: return false;
    }
}

// The folder a target lands in, opened; -1 with the reason in why (and the error number in *err).
int openFolderOf(const std::string& target, std::string& name, std::string& why, int* err = nullptr) {
    namespace fs = std::filesystem;
    const fs::path tp(target);
    name = tp.filename().string();
    if (name.empty() || name == "." || name == "..") {
        why = "the path names a folder, not a file";
        if (err) *err = EISDIR;
        return -1;
    }
    const std::string dir = tp.parent_path().string();
    // The folder the user named: links on the way to it are theirs to follow.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        const int e = errno;
        why = systemText(e);
        if (err) *err = e;
    }
    return dfd;
}

std::string normalText(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

// A folder descriptor shared by the looks that hold it, closed with the last of them.
std::shared_ptr<const int> holdFolder(int fd) {
    return std::shared_ptr<const int>(new int(fd), [](const int* p) {
        ::close(*p);
        delete p;
    });
}

// The path still leads into the folder the look held open, at the name it saw there. Only a check:
// the write goes where the look found the file, and stops when the path leads elsewhere by now (a
// link pointed at another file, a folder on the way swapped) rather than write a file the path no
// longer names.
bool pathLeadsWhereSeen(const std::string& path, const FileLook& seen) {
    std::string now, ignored;
    if (!followLinks(path, now, ignored) || now != seen.target) return false;
    const std::string dir = std::filesystem::path(now).parent_path().string();
    struct stat folder {};
    return ::stat(dir.empty() ? "." : dir.c_str(), &folder) == 0 && uint64_t(folder.st_dev) == seen.folderDevice &&
           uint64_t(folder.st_ino) == seen.folderInode;
}

// writeFile with the reason for a failure in why, and what it wrote in *written. Under a guard the
// write lands where the guard's look found the file, and only while it is still what the look found.
bool replaceFile(const std::string& path, const std::vector<unsigned char>& data, std::string& why,
                 WriteGuard* guard = nullptr, FileStamp* written = nullptr) {
    if (path.empty()) {
        why = "no file name was given";
        return false;
    }
    writeStep(WriteStep::Starting, path);
    FileStamp stamp;
    PutOptions put;
    put.hookPath = path;
    put.written = &stamp;
    bool ok = false;
    std::string target;
    if (!guard) {
        if (!followLinks(path, target, why)) return false;
        std::string name;
        const int dfd = openFolderOf(target, name, why);
        if (dfd < 0) return false;
        ok = replaceAt(dfd, name, data, why, put);
        ::close(dfd);
    } else {
        const FileLook& seen = guard->seen;
        target = seen.target;
        if (!seen.folderFd) {  // the look found no folder there
            why = seen.what.empty() ? systemText(ENOENT) : seen.what;
            return false;
        }
        const int dfd = *seen.folderFd;
        const std::string name = std::filesystem::path(seen.target).filename().string();
        const std::function<bool(std::string&)> stillSo = [&](std::string& reason) {
            FileLook there;
            lookAtName(dfd, name, there);
            if (pathLeadsWhereSeen(path, seen) && lookMatches(there, seen)) return true;
            guard->changed = true;
            reason = kChangedMeanwhile;
            return false;
        };
        bool changed = false;
        if (!stillSo(why)) return false;
        if (guard->intoEveryName && seen.kind == FileLook::Regular && seen.names > 1) {
            ok = writeInPlace(dfd, name, data, seen, path, stillSo, why, changed, &stamp);
            guard->inPlace = ok;
        } else {
            put.stillSo = &stillSo;
            put.seen = &seen;
            put.changed = &changed;
            put.keptAs = &guard->keptAs;
            ok = replaceAt(dfd, name, data, why, put);
            if (!guard->keptAs.empty()) {
                guard->keptAs = (std::filesystem::path(seen.target).parent_path() / guard->keptAs).string();
                why += "; what another program put there at the same moment is kept beside it as " +
                       std::filesystem::path(guard->keptAs).filename().string();
            }
        }
        if (changed) guard->changed = true;
    }
    if (ok && written) {
        *written = stamp;
        if (stamp.known && target != path) written->link = normalText(target);
    }
    return ok;
}

// readFile; *tooBig (when given) is set when the file was refused for its size alone.
bool readChecked(const std::string& path, std::vector<unsigned char>& out, unsigned long long limit,
                 std::string* error, bool* tooBig) {
    out.clear();
    std::string why;
    if (readWhole(path, out, limit, why, tooBig)) {
        if (error) error->clear();
        return true;
    }
    out.clear();
    if (error) *error = "Could not read " + path + ": " + why;
    return false;
}

}  // namespace

bool readFile(const std::string& path, std::vector<unsigned char>& out, unsigned long long limit, std::string* error) {
    return readChecked(path, out, limit, error, nullptr);
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& data) {
    std::string why;
    return replaceFile(path, data, why);
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& data, std::string& message) {
    return writeFile(path, data, message, nullptr);
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& data, std::string& message,
               WriteGuard* guard, FileStamp* written) {
    std::string why;
    if (replaceFile(path, data, why, guard, written)) return true;
    message = "Could not write " + path + ": " + why;
    return false;
}

void setFlushToDiskForTests(bool flush) { g_flushToDisk = flush; }

void setWriteHookForTests(std::function<void(WriteStep step, const std::string& path)> hook) {
    std::lock_guard<std::mutex> lock(g_hookLock);
    g_hookSet = bool(hook);
    g_writeHook = std::move(hook);
}

bool linkTarget(const std::string& path, std::string& target, std::string& why) {
    return followLinks(path, target, why);
}

bool FileLook::holds(const std::vector<unsigned char>& bytes) const {
    return kind == Regular && stamp.known && stamp.size == bytes.size() && stamp.hash == contentHash(bytes);
}

bool FileLook::same(const FileLook& o) const {
    return kind == o.kind && target == o.target && folderDevice == o.folderDevice && folderInode == o.folderInode &&
           (kind != Regular || stamp.sameContent(o.stamp)) && (kind != Unread || lookMatches(*this, o));
}

FileLook lookAt(const std::string& path) {
    FileLook look;
    std::string why;
    if (path.empty() || !followLinks(path, look.target, why)) {
        look.kind = FileLook::Unreachable;
        look.what = path.empty() ? "no file name was given" : why;
        return look;
    }
    if (look.target != path) look.link = normalText(look.target);
    std::string name;
    int err = 0;
    const int dfd = openFolderOf(look.target, name, why, &err);
    if (dfd < 0) {
        // A folder that isn't there: nothing stands at the name (the write itself will fail).
        look.kind = err == ENOENT ? FileLook::Missing : FileLook::Unreachable;
        look.what = why;
        return look;
    }
    look.folderFd = holdFolder(dfd);
    FileStamp folder;
    stampFolder(dfd, folder);
    look.folderDevice = folder.folderDevice, look.folderInode = folder.folderInode, look.folder = folder.folder;
    writeStep(WriteStep::Looking, path);
    lookAtName(dfd, name, look);
    look.stamp.folderDevice = look.folderDevice, look.stamp.folderInode = look.folderInode;
    look.stamp.folder = look.folder;
    return look;
}

bool writeFileAt(int dirFd, const std::string& name, const std::vector<unsigned char>& data, std::string& why,
                 bool keepExisting, bool* kept) {
    if (kept) *kept = false;
    PutOptions put;
    put.keepExisting = keepExisting;
    put.kept = kept;
    return replaceAt(dirFd, name, data, why, put);
}

bool moveFileAt(int fromFd, const std::string& from, int toFd, const std::string& to, bool keepExisting,
                std::string& why) {
    bool kept = false;
    const bool ok = keepExisting ? renameKeeping(fromFd, from, toFd, to, &kept)
                                 : ::renameat(fromFd, from.c_str(), toFd, to.c_str()) == 0;
    if (!ok) {
        why = systemText(errno);
        return false;
    }
    flushToDisk(toFd);
    return true;
}

bool readFileAt(int dirFd, const std::string& name, std::vector<unsigned char>& out, unsigned long long limit,
                std::string& why) {
    out.clear();
    const int fd = ::openat(dirFd, name.c_str(), kReadFlags | O_NOFOLLOW);
    if (fd < 0) {
        why = errno == ELOOP ? std::string("it is a link, and links are not followed here") : systemText(errno);
        return false;
    }
    if (readOpened(fd, out, limit, why, nullptr)) return true;
    out.clear();
    return false;
}

std::string lowerExt(const std::string& path) {
    std::string ext = std::filesystem::path(path).filename().extension().string();
    // ASCII only, whatever the locale: extensions are compared against ASCII names.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

// ---------------------------------------------------------------------------------------------
// CHR
// ---------------------------------------------------------------------------------------------

namespace {

// Packed files unpack to at most 1 MiB; their packed form is never larger than a few MiB.
constexpr unsigned long long kPackedReadLimit = 16ull * 1024 * 1024;
// Raw CHR beyond 1 MiB is cut to its first 1 MiB, but a file this large is no CHR at all.
constexpr unsigned long long kRawChrReadLimit = 64ull * 1024 * 1024;
constexpr unsigned long long kPaletteReadLimit = 64 * 1024;

bool readInto(const std::string& path, std::vector<unsigned char>& bytes, unsigned long long limit,
              std::string& message) {
    std::string error;
    if (readFile(path, bytes, limit, &error)) return true;
    message = error;
    return false;
}

bool isNametableSize(size_t n) { return n == 960 || n == 1024; }

// Packs raw bytes by the file's extension; false (with the encoder's message) when RLE has no
// free tag byte.
bool packByExtension(const std::string& ext, std::vector<unsigned char>& bytes, std::string& message) {
    if (ext == ".lz4") {
        bytes = lz4Compress(bytes);
    } else if (ext == ".rle") {
        std::string why;
        std::vector<unsigned char> packed = rleEncode(bytes, &why);
        if (packed.empty()) {
            message = why;
            return false;
        }
        bytes.swap(packed);
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// What a file held
// ---------------------------------------------------------------------------------------------

FileStamp stampOf(const std::string& path, const std::vector<unsigned char>& bytes) {
    FileStamp s;
    if (!statFile(path, s)) return FileStamp();
    s.hash = contentHash(bytes);
    // Another writer got in between: what the file holds is not these bytes.
    if (s.size != bytes.size()) s.hash = ~s.hash;
    std::string target, why, name;
    if (!followLinks(path, target, why)) return s;
    if (target != path) s.link = normalText(target);
    const int dfd = openFolderOf(target, name, why);
    if (dfd >= 0) {
        stampFolder(dfd, s);
        ::close(dfd);
    }
    return s;
}

FileStamp stampFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) return FileStamp();
    return stampOf(path, bytes);
}

namespace {

// checkWriteOver's rule, but for a file with other names (hard links), which checkWriteOver adds.
WriteCheck checkWriteAgainst(const FileStamp& was, const std::string& bound, const std::string& path) {
    WriteCheck check;
    check.look = lookAt(path);
    check.wasLink = was.link;
    check.wasNames = was.known ? was.names : 0;
    if (bound.empty()) return check;
    const FileLook& now = check.look;
    // A link is followed while it leads where it did when the file was read or written; the file
    // by another name (a Save As to a second spelling of it) has no link of the binding's to keep.
    if (was.known && path == bound && now.kind != FileLook::Unreachable && normalText(now.link) != normalText(was.link)) {
        check.risk = WriteRisk::LinkChanged;
        return check;
    }
    // The same for the folders on the way: the file is to be where it was, whatever path leads there.
    if (was.known && was.folderKnown() && now.folderInode != 0 &&
        (now.folderDevice != was.folderDevice || now.folderInode != was.folderInode) &&
        (now.kind == FileLook::Regular || now.kind == FileLook::Missing || now.kind == FileLook::Unread)) {
        check.risk = WriteRisk::FolderChanged;
        check.wasFolder = was.folder;
        return check;
    }
    switch (now.kind) {
        // What the gate couldn't look at may hold another program's work: never written unasked.
        case FileLook::Unreachable: check.risk = WriteRisk::Unreachable; return check;
        case FileLook::Unread: check.risk = WriteRisk::Unread; return check;
        case FileLook::Other: check.risk = WriteRisk::NotPlain; return check;
        // A plain file that is gone is made again where it was; a link's target is asked for.
        case FileLook::Missing: check.risk = now.link.empty() ? WriteRisk::None : WriteRisk::NoTarget; return check;
        case FileLook::Regular: break;
    }
    if (!was.known) return check;
    // The content, whatever the size and time say: a coarse clock, or a tool that puts the old
    // time back, leaves another program's edit with the stamp of the last save.
    if (now.stamp.sameContent(was)) {
        if (was.asFound) check.risk = WriteRisk::AsFound, check.differs = was.foundDiffers;
        return check;
    }
    check.risk = WriteRisk::Changed;
    return check;
}

// A file with other names is asked about when nothing else is: a write in place reaches them all,
// and a new file splits it from them.
WriteCheck withNames(WriteCheck check) {
    if (check.risk == WriteRisk::None && check.shared()) check.risk = WriteRisk::HardLinked;
    return check;
}

}  // namespace

WriteCheck checkWriteOver(const FileStamp& was, const std::string& bound, const std::string& path) {
    return withNames(checkWriteAgainst(was, bound, path));
}

WriteCheck checkWrite(const Document& doc, DocFile file, const std::string& path) {
    WriteCheck check = checkWriteAgainst(doc.bound.stamp[int(file) & 3], doc.path(file), path);
    // Undo brought back an older binding, but the file holds what this editor last wrote there:
    // nothing was changed outside.
    if (check.risk == WriteRisk::Changed && doc.holdsLastWrite(path, check.look.stamp)) {
        check.risk = WriteRisk::None;
        const auto last = doc.lastWritten.find(path);
        if (last != doc.lastWritten.end()) check.wasNames = last->second.names;
    }
    return withNames(std::move(check));
}

namespace {
std::mutex g_namesHookLock;
std::function<void(const std::string&)> g_namesHook;
}  // namespace

void setOtherNamesHookForTests(std::function<void(const std::string& folder)> hook) {
    std::lock_guard<std::mutex> lock(g_namesHookLock);
    g_namesHook = std::move(hook);
}

OtherNames findOtherNames(const std::string& folder, uint64_t device, uint64_t inode, const std::string& self,
                          int entryLimit, int budgetMs) {
    namespace fs = std::filesystem;
    {
        std::lock_guard<std::mutex> lock(g_namesHookLock);
        if (g_namesHook) g_namesHook(folder);
    }
    OtherNames out;
    // A project's folder holds at most some thousands of files; a search of a home folder by
    // mistake, or of a folder not in the disk's cache, stops at the bounds rather than keep the
    // frame waiting: the question then says it could not search all of it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(budgetMs);
    std::error_code ec;
    const fs::path selfPath = fs::u8path(self).lexically_normal();
    fs::recursive_directory_iterator it(fs::u8path(folder), fs::directory_options::none, ec), end;
    if (ec) {
        out.complete = false;
        return out;
    }
    for (; it != end; it.increment(ec)) {
        if (ec || out.looked >= entryLimit || std::chrono::steady_clock::now() >= deadline) {
            out.complete = false;
            break;
        }
        ++out.looked;
        struct stat st {};
        const fs::path p = it->path();
        if (::lstat(p.c_str(), &st) != 0) continue;
        // Never onto another disk: no name there can be one of this file's.
        if (S_ISDIR(st.st_mode) && uint64_t(st.st_dev) != device) it.disable_recursion_pending();
        if (!S_ISREG(st.st_mode) || uint64_t(st.st_dev) != device || uint64_t(st.st_ino) != inode) continue;
        if (p.lexically_normal() != selfPath) out.found.push_back(p.lexically_normal().u8string());
    }
    std::sort(out.found.begin(), out.found.end());
    return out;
}

bool changedOutside(const Document& doc, DocFile file) {
    return checkWrite(doc, file, doc.path(file)).risk != WriteRisk::None;
}

bool sameFileAs(const std::string& a, const std::string& b) {
    FileStamp x, y;
    return normalText(a) == normalText(b) || (statFile(a, x) && statFile(b, y) && x.sameFile(y));
}

int partHolding(const Document& doc, const std::string& path, DocFile file) {
    if (path.empty()) return -1;
    for (int part = FileChr; part <= FileProject; ++part) {
        const std::string& held = doc.path(DocFile(part));
        if (part != (int(file) & 3) && !held.empty() && sameFileAs(held, path)) return part;
    }
    return -1;
}

std::string heldByOtherPart(DocFile file, int holder) {
    static const char* const kParts[4] = {"the CHR", "the palette", "the nametable", "the project"};
    return std::string("it is ") + (holder == FileProject ? "the project's own file" : std::string(kParts[holder & 3]) + "'s file") +
           ", and one file can't hold " + kParts[int(file) & 3] + " too";
}

bool mayBind(const Document& doc, DocFile file, const std::string& path, const char* verb, std::string& message) {
    const int holder = partHolding(doc, path, file);
    if (holder < 0) return true;
    message = std::string("Could not ") + verb + " " + path + ": " + heldByOtherPart(file, holder);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Side files: reading as their openers do, and the bytes a save writes
// ---------------------------------------------------------------------------------------------

bool readSideFile(DocFile kind, const std::string& path, SideFileRead& out, std::string& message) {
    const std::string ext = lowerExt(path);
    std::vector<unsigned char> bytes;
    out = SideFileRead();
    if (kind == FilePalette) {
        std::string error;
        bool tooBig = false;
        if (!readChecked(path, bytes, kPaletteReadLimit, &error, &tooBig)) {
            // Anything too large to read is certainly of the wrong size.
            message = tooBig ? "Palette must be 16 or 32 bytes" : error;
            return false;
        }
        if (bytes.size() != 16 && bytes.size() != 32) {
            message = "Palette must be 16 or 32 bytes";
            return false;
        }
        out.stamp = stampOf(path, bytes);
        out.raw = std::move(bytes);
        return true;
    }
    if (kind == FileNametable) {
        if (!readInto(path, bytes, kPackedReadLimit, message)) return false;
        out.stamp = stampOf(path, bytes);
        out.packing = NamRaw;
        if (ext == ".lz4") {
            std::vector<unsigned char> raw;
            if (!lz4Decompress(bytes.data(), bytes.size(), raw, kChrMaxBytes) || !isNametableSize(raw.size())) {
                message = "Nametable LZ4 data must unpack to 960 or 1024 bytes";
                return false;
            }
            bytes.swap(raw);
            out.packing = NamLz4;
        } else if (ext == ".rle" || !isNametableSize(bytes.size())) {
            out.packing = NamRle;
            std::vector<unsigned char> raw;
            if (!rleDecode(bytes.data(), bytes.size(), raw) || !isNametableSize(raw.size())) {
                message = "Nametable must be 960 or 1024 bytes, or neslib RLE data that unpacks to that";
                return false;
            }
            bytes.swap(raw);
        }
        out.raw = std::move(bytes);
        return true;
    }
    const bool packed = ext == ".lz4" || ext == ".rle";
    if (!readInto(path, bytes, packed ? kPackedReadLimit : kRawChrReadLimit, message)) return false;
    out.stamp = stampOf(path, bytes);
    if (ext == ".lz4") {
        std::vector<unsigned char> raw;
        if (!lz4Decompress(bytes.data(), bytes.size(), raw, kChrMaxBytes)) {
            message = "Not valid LZ4 data";
            return false;
        }
        bytes.swap(raw);
    } else if (ext == ".rle") {
        std::vector<unsigned char> raw;
        if (!rleDecode(bytes.data(), bytes.size(), raw)) {
            message = "Not valid neslib RLE data";
            return false;
        }
        bytes.swap(raw);
    }
    if (bytes.size() < 16) {
        message = "File is too small to be CHR data";
        return false;
    }
    if (bytes.size() % 16 != 0) {
        message = "CHR size must be a multiple of 16 bytes";
        return false;
    }
    if (bytes.size() > kChrMaxBytes) {
        bytes.resize(kChrMaxBytes);
        message = "Only the first 1 MiB (256 banks) of the file was loaded; the rest was ignored.";
    }
    out.raw = std::move(bytes);
    return true;
}

namespace {

// The tiles a CHR save writes: those in use, and art drawn past them up to the last tile that has
// any, or the edit would be lost under "Saved".
int chrTilesToWrite(Chr& chr) {
    chr.recompositeAll();
    const int all = chr.banks * 256;
    const int had = chr.tileCount < all ? chr.tileCount : all;
    for (int t = all; t-- > had;)
        if ((size_t)t < chr.composite.size() && !chr.composite[(size_t)t].empty()) return t + 1;
    return had;
}

// The palette bytes a save writes: the colours, with a file's own entry-0 bytes (4, 8 ... 28) kept
// while the universal colour is the one the file was read with.
std::vector<unsigned char> paletteBytes(const Document& doc, const Palettes& colours, int size) {
    const uint8_t* c = colours.colors;
    std::vector<unsigned char> bytes(c, c + size);
    const SideFileLayout& form = doc.sideFiles;
    if (form.palBackdrop >= 0 && c[0] == form.palBackdrop)
        for (int p = 1; p * 4 < size; ++p) bytes[size_t(p) * 4] = form.palMirrors[p - 1];
    return bytes;
}

}  // namespace

std::vector<unsigned char> sideFileContent(Document& doc, DocFile kind) {
    if (kind == FilePalette) {
        // The file holds its own set, whichever set is on show; nothing once that set was deleted.
        const Palettes* set = palFileColours(doc);
        return set ? paletteBytes(doc, *set, doc.sideFiles.palBytes == 16 ? 16 : 32) : std::vector<unsigned char>();
    }
    if (kind == FileNametable) {
        const Nametable* screen = namFileScreen(doc.state);
        if (!screen) return {};
        std::vector<unsigned char> bytes = screen->encode(true);
        bytes.resize(doc.sideFiles.namBytes == Nametable::kTiles ? Nametable::kTiles : 1024);
        return bytes;
    }
    return doc.state.chr.encode(0, chrTilesToWrite(doc.state.chr));
}

bool sideFileHolds(Document& doc, DocFile kind, const SideFileRead& file) {
    if (kind == FileNametable && file.packing != doc.sideFiles.namPacking) return false;
    return sideFileContent(doc, kind) == file.raw;
}

namespace {

// "byte 16", "bytes 16, 20 and 24", "tiles 5, 9, 12, 30, 31, 40 and 7 more".
std::string numbered(const char* one, const char* many, const std::vector<size_t>& at) {
    constexpr size_t kShown = 6;
    std::vector<std::string> items;
    for (size_t i = 0; i < at.size() && i < kShown; ++i) items.push_back(std::to_string(at[i]));
    if (at.size() > kShown) items.push_back(std::to_string(at.size() - kShown) + " more");
    return std::string(at.size() == 1 ? one : many) + " " + nameList(items);
}

}  // namespace

std::string sideFileDifference(Document& doc, DocFile kind, const std::string& path) {
    SideFileRead file;
    std::string message;
    if (kind == FileProject || !readSideFile(kind, path, file, message)) return {};
    return sideFileDifference(doc, kind, file);
}

std::string sideFileDifference(Document& doc, DocFile kind, const SideFileRead& file) {
    if (kind == FileProject) return {};
    const std::vector<unsigned char> ours = sideFileContent(doc, kind);
    const std::vector<unsigned char>& theirs = file.raw;
    if (ours.empty()) return {};  // a nametable file whose screen is gone
    auto differing = [&](size_t unit, size_t from, size_t to) {
        std::vector<size_t> at;
        for (size_t u = from; u < to; ++u)
            if (!std::equal(theirs.begin() + long(u * unit), theirs.begin() + long((u + 1) * unit),
                            ours.begin() + long(u * unit)))
                at.push_back(u);
        return at;
    };
    if (kind == FilePalette) {
        if (theirs.size() != ours.size())
            return "it holds " + std::to_string(theirs.size()) + " bytes, a save writes " + std::to_string(ours.size());
        const std::vector<size_t> at = differing(1, 0, theirs.size());
        if (at.empty()) return {};
        // Colour 0 of palettes 1-7 is one universal colour on screen: the editor keeps a file's own
        // bytes there, but a project from an earlier version didn't.
        const bool entryZero = std::all_of(at.begin(), at.end(), [](size_t b) { return b % 4 == 0 && b > 0; });
        return numbered("byte", "bytes", at) +
               (!entryZero        ? ""
                : at.size() == 1 ? ", a palette's colour 0, which the editor shows as the universal colour"
                                 : ", palettes' colour 0, which the editor shows as the universal colour");
    }
    if (kind == FileNametable) {
        if (file.packing != doc.sideFiles.namPacking) return "it is packed in another form";
        if (theirs.size() != ours.size())
            return "it holds " + std::to_string(theirs.size()) + " bytes, a save writes " + std::to_string(ours.size());
        const std::vector<size_t> cells = differing(1, 0, std::min<size_t>(theirs.size(), Nametable::kTiles));
        const std::vector<size_t> attrs = differing(1, Nametable::kTiles, theirs.size());
        std::vector<std::string> parts;
        if (!cells.empty()) parts.push_back(std::to_string(cells.size()) + (cells.size() == 1 ? " tile cell" : " tile cells"));
        if (!attrs.empty()) parts.push_back(std::to_string(attrs.size()) + (attrs.size() == 1 ? " attribute byte" : " attribute bytes"));
        return nameList(parts);
    }
    const size_t tiles = theirs.size() / 16, ourTiles = ours.size() / 16;
    std::vector<size_t> at = differing(16, 0, std::min(tiles, ourTiles));
    std::string words = at.empty() ? std::string() : numbered("tile", "tiles", at);
    if (tiles != ourTiles)
        words += (words.empty() ? "" : "; ") + std::string("it holds ") + std::to_string(tiles) + " tiles, a save writes " +
                 std::to_string(ourTiles);
    return words;
}

// ---------------------------------------------------------------------------------------------
// CHR
// ---------------------------------------------------------------------------------------------

bool loadChr(Document& doc, const std::string& path, std::string& message) {
    SideFileRead file;
    if (!mayBind(doc, FileChr, path, "open", message) || !readSideFile(FileChr, path, file, message)) return false;
    doc.beginRebind(EditTiles);
    Chr& chr = doc.state.chr;
    // Tile properties belong to tile numbers, not to the pixels: keep them across the load.
    std::vector<uint8_t> props = chr.tileProps;
    chr.decode(file.raw.data(), file.raw.size());
    props.resize(static_cast<size_t>(chr.banks) * 256, 0);
    chr.tileProps = std::move(props);
    if (doc.state.bgBank > chr.banks - 1) doc.state.bgBank = chr.banks - 1;
    doc.fileMatches(FileChr, path, true, file.stamp);
    doc.revision++;
    return true;
}

bool saveChr(Document& doc, const std::string& path, std::string& message, WriteGuard* guard) {
    Chr& chr = doc.state.chr;
    const int all = chr.banks * 256;
    const int had = chr.tileCount < all ? chr.tileCount : all;
    const int count = chrTilesToWrite(chr);
    std::vector<unsigned char> bytes = chr.encode(0, count);
    if (!mayBind(doc, FileChr, path, "write", message) || !packByExtension(lowerExt(path), bytes, message)) return false;
    FileStamp written;
    if (!writeFile(path, bytes, message, guard, &written)) return false;
    chr.tileCount = count;
    doc.fileMatches(FileChr, path, true, written);
    if (count > had)
        message = "The file grew from " + std::to_string(had) + " to " + std::to_string(count) +
                  " tiles to hold the art drawn past its end.";
    return true;
}

// ---------------------------------------------------------------------------------------------
// Nametable
// ---------------------------------------------------------------------------------------------

namespace {

// A save that leaves its file holding another screen or set, or gives the part its first file, is
// a step of its own, so that undo takes the binding back to the file it was (or to none), as it
// does an open. The step changes no colour: a palette preview goes on over it.
void rebindOnSave(Document& doc, EditTarget target) {
    Palettes* preview = doc.previewBackup;
    const Palettes shown = doc.state.palettes;
    doc.beginRebind(target);
    if (preview) doc.previewBackup = preview, doc.state.palettes = shown;
}

bool readNam(Document& doc, const std::string& path, std::string& message, bool intoItsScreen) {
    // A file whose screen was deleted is bound to none: its content goes into no other screen.
    if (intoItsScreen && !namFileScreen(doc.state)) {
        message = "the screen this nametable file held was deleted; Open puts the file into the screen on show";
        return false;
    }
    SideFileRead file;
    if (!mayBind(doc, FileNametable, path, "open", message) || !readSideFile(FileNametable, path, file, message))
        return false;
    doc.beginRebind(EditNametable);
    Nametable* screen = intoItsScreen ? namFileScreen(doc.state) : nullptr;
    if (!screen) {
        // Opened into the screen on show, which the file holds from now on.
        bindNamFileToLiveScreen(doc.state);
        screen = &doc.state.nametable;
    }
    screen->decode(file.raw.data(), file.raw.size());
    doc.sideFiles.namPacking = file.packing;
    doc.sideFiles.namBytes = int(file.raw.size());
    doc.fileMatches(FileNametable, path, true, file.stamp);
    doc.revision++;
    return true;
}

}  // namespace

bool loadNam(Document& doc, const std::string& path, std::string& message) { return readNam(doc, path, message, false); }

bool namDropsAttributes(const Document& doc) {
    return doc.sideFiles.namBytes == Nametable::kTiles && doc.attributesInNoFile();
}

bool palDropsSpriteColors(const Document& doc) {
    return doc.sideFiles.palBytes == 16 && doc.spriteColorsInNoFile();
}

bool saveNam(Document& doc, const std::string& path, std::string& message, int packing, int size,
             WriteGuard* guard) {
    if (!mayBind(doc, FileNametable, path, "write", message)) return false;
    const std::string ext = lowerExt(path);
    if (ext == ".rle") packing = NamRle;
    else if (ext == ".lz4") packing = NamLz4;
    else if (packing != NamRle && packing != NamLz4 && packing != NamRaw)
        packing = !doc.namPath.empty() && path == doc.namPath ? int(doc.sideFiles.namPacking) : int(NamRaw);
    if (size != Nametable::kTiles && size != 1024) size = doc.sideFiles.namBytes == Nametable::kTiles ? Nametable::kTiles : 1024;
    // The file holds the screen it was opened into or last saved from, whichever screen is on show;
    // a file of its own (Save As), or one whose screen was deleted, takes the screen on show.
    const bool itsFile = !doc.namPath.empty() && path == doc.namPath;
    const Nametable* screen = itsFile ? namFileScreen(doc.state) : nullptr;
    if (!screen) screen = &doc.state.nametable;
    std::vector<unsigned char> bytes = screen->encode(true);
    // A game takes a nametable file by its length (a packed one is unpacked straight into the PPU),
    // so it keeps it: 960 bytes leave the attribute table to whatever the game puts there.
    const bool tilesOnly = size == Nametable::kTiles;
    // Palettes no other file holds keep the nametable unsaved: the user is told, and the next Save
    // offers a file that holds them.
    const bool leavesOut = tilesOnly && doc.attributesInNoFile(*screen);
    std::string note;
    if (tilesOnly) {
        bytes.resize(Nametable::kTiles);
        if (leavesOut)
            note = "The file holds the 960 tile bytes alone: the screen's palettes are in no file, so the nametable stays "
                   "unsaved.";
        else
            for (uint8_t a : screen->attributes)
                if (a) {
                    note = "The file holds the 960 tile bytes alone, as it did when opened: its palettes are not in it.";
                    break;
                }
    }
    if (!packByExtension(packing == NamRle ? ".rle" : packing == NamLz4 ? ".lz4" : "", bytes, message)) return false;
    // A file not named ".rle" is told packed by its length (readSideFile): RLE data of a
    // nametable's length would read back as the raw screen. A byte after the end marker, where
    // every RLE reader (vram_unrle too) has stopped, keeps it off both lengths.
    if (packing == NamRle && ext != ".rle" && isNametableSize(bytes.size())) bytes.push_back(0);
    FileStamp written;
    if (!writeFile(path, bytes, message, guard, &written)) return false;
    // The file holds another screen from now on, or the nametable had no file (the screen a
    // nametable with no file would take is nothing the user sees).
    if (screen != namFileScreen(doc.state) || doc.namPath.empty()) {
        rebindOnSave(doc, EditNametable);
        bindNamFileToLiveScreen(doc.state);
    }
    doc.sideFiles.namPacking = uint8_t(packing);
    doc.sideFiles.namBytes = tilesOnly ? Nametable::kTiles : 1024;
    doc.fileMatches(FileNametable, path, !leavesOut, written);
    if (!note.empty()) message = note;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------------------------

namespace {

bool readPal(Document& doc, const std::string& path, std::string& message, bool intoItsSet) {
    // A file whose set was deleted is bound to none: its content goes into no other set.
    if (intoItsSet && !palFileSet(doc.state)) {
        message = "the palette set this palette file held was deleted; Open puts the file into the set on show";
        return false;
    }
    SideFileRead file;
    if (!mayBind(doc, FilePalette, path, "open", message) || !readSideFile(FilePalette, path, file, message)) return false;
    const std::vector<unsigned char>& b = file.raw;
    doc.beginRebind(EditPalette);
    // Opened into the set on show, which the file holds from now on; taken back into its own set.
    if (!intoItsSet) bindPalFileToLiveSet(doc.state);
    Palettes* set = palFileIsLive(doc.state) ? &doc.state.palettes
                                             : &doc.state.paletteSets[(size_t)doc.state.palSet].palettes;
    set->decode(b.data(), b.size());
    SideFileLayout& form = doc.sideFiles;
    form.palBytes = int(b.size());
    // The editor shows one universal colour; a file whose palettes start with others keeps them
    // until that colour is edited.
    form.palBackdrop = -1;
    for (size_t p = 1; p * 4 < b.size(); ++p)
        if ((b[p * 4] & 0x3F) != (b[0] & 0x3F)) form.palBackdrop = b[0] & 0x3F;
    // Colour 0 of the sprite palettes that a 16-byte file doesn't hold is the universal colour on
    // show: a game that loads 32 bytes in order shows byte 16 as the backdrop ($3F10 mirrors $3F00).
    if (form.palBackdrop >= 0)
        for (size_t p = 1; p < 8; ++p) form.palMirrors[p - 1] = p * 4 < b.size() ? b[p * 4] & 0x3F : uint8_t(form.palBackdrop);
    // A 16-byte file holds no sprite colours: those on show stay, and when no file holds them
    // (the user set them since a file last did) the palette stays unsaved, as such a save keeps it.
    const bool leavesOut = b.size() == 16 && doc.spriteColorsInNoFile();
    doc.fileMatches(FilePalette, path, !leavesOut, file.stamp);
    doc.revision++;
    // On the console $3F10 is $3F00: a game that loads the 32 bytes in order ends with byte 16 there.
    if (b.size() == 32 && (b[16] & 0x3F) != (b[0] & 0x3F)) {
        char note[200];
        std::snprintf(note, sizeof note,
                      "Byte 16 ($%02X) differs from byte 0 ($%02X): a game that loads the 32 bytes in order shows "
                      "$%02X as the backdrop, as $3F10 mirrors $3F00. The file keeps both.",
                      b[16] & 0x3F, b[0] & 0x3F, b[16] & 0x3F);
        message = note;
    }
    return true;
}

}  // namespace

bool loadPal(Document& doc, const std::string& path, std::string& message) { return readPal(doc, path, message, false); }

bool savePal(Document& doc, const std::string& path, std::string& message, int size, WriteGuard* guard) {
    if (!mayBind(doc, FilePalette, path, "write", message)) return false;
    if (size != 16 && size != 32) size = doc.sideFiles.palBytes == 16 ? 16 : 32;
    // The file holds the set it was opened into or last saved from, whichever set is on show; a
    // file of its own (Save As), or one whose set was deleted, takes the set on show.
    const bool itsFile = !doc.palPath.empty() && path == doc.palPath;
    const Palettes* set = itsFile ? palFileColours(doc) : nullptr;
    const Palettes& live = realPalette(doc);
    if (!set) set = &live;
    // A file that holds another set from now on, or the palette's first file (the set a palette
    // with no file would take is nothing the user sees, and a reopened project keeps none).
    const bool rebinds = set == &live && (!palFileIsLive(doc.state) || doc.palPath.empty());
    const std::vector<unsigned char> bytes = paletteBytes(doc, *set, size);
    FileStamp written;
    if (!writeFile(path, bytes, message, guard, &written)) return false;
    if (rebinds) {
        rebindOnSave(doc, EditPalette);
        bindPalFileToLiveSet(doc.state);
    }
    // Sprite colours no other file holds keep the palette unsaved, as a short nametable's palettes do.
    const bool leavesOut = size == 16 && doc.spriteColorsInNoFile();
    doc.sideFiles.palBytes = size;
    // An edited universal colour is written to every palette: the file's own ones are gone.
    SideFileLayout& form = doc.sideFiles;
    if (set->colors[0] != form.palBackdrop) form.palBackdrop = -1;
    // A 16-byte file holds no sprite palettes: their colour 0 is the universal colour from now on.
    if (size == 16 && form.palBackdrop >= 0)
        for (int p = 4; p < 8; ++p) form.palMirrors[p - 1] = uint8_t(form.palBackdrop);
    doc.fileMatches(FilePalette, path, !leavesOut, written);
    if (leavesOut)
        message = "The file holds the 16 background colours alone: the sprite colours are in no file, so the palette "
                  "stays unsaved.";
    return true;
}

bool loadSideFile(Document& doc, DocFile kind, const std::string& path, std::string& message) {
    // The content is taken; where a link led is not: a link that appeared or changed since the
    // binding was made is still asked about before a save writes through it.
    const std::string link = doc.bound.stamp[int(kind) & 3].link;
    const bool ok = kind == FilePalette     ? readPal(doc, path, message, true)
                    : kind == FileNametable ? readNam(doc, path, message, true)
                                            : loadChr(doc, path, message);
    if (ok) doc.bound.stamp[int(kind) & 3].link = link;
    return ok;
}

// ---------------------------------------------------------------------------------------------
// Dispatch
// ---------------------------------------------------------------------------------------------

namespace {

// A packed file holds a nametable when it unpacks to a nametable's size, else CHR when it unpacks
// to whole tiles; the chosen loader reads it again and applies its own checks.
bool loadPacked(Document& doc, const std::string& path, const std::string& ext, std::string& message) {
    std::vector<unsigned char> bytes;
    if (!readInto(path, bytes, kPackedReadLimit, message)) return false;
    std::vector<unsigned char> raw;
    const bool ok = ext == ".lz4" ? lz4Decompress(bytes.data(), bytes.size(), raw, kChrMaxBytes)
                                  : rleDecode(bytes.data(), bytes.size(), raw);
    if (ok && isNametableSize(raw.size())) return loadNam(doc, path, message);
    if (ok && raw.size() >= 16 && raw.size() % 16 == 0) return loadChr(doc, path, message);
    message = "Not a compressed nametable or CHR";
    return false;
}

}  // namespace

bool loadByExtension(Document& doc, const std::string& path, std::string& message) {
    const std::string ext = lowerExt(path);
    if (ext == ".chr") return loadChr(doc, path, message);
    if (ext == ".pal") return loadPal(doc, path, message);
    if (ext == ".rle" || ext == ".lz4") return loadPacked(doc, path, ext, message);
    if (ext == ".nam") return loadNam(doc, path, message);
    if (ext == ".nss") return loadNss(doc, path, message);
    if (ext == ".pxp") {
        return loadProject(doc, path, message);
    }
    message = "Unsupported file type: " + ext;
    return false;
}

}  // namespace nes
