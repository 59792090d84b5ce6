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

#include <cerrno>
#include <climits>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "nes/document.h"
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
std::string notRegular(mode_t mode) {
    const char* what = S_ISDIR(mode)                      ? "a folder"
                       : S_ISFIFO(mode)                   ? "a named pipe"
                       : S_ISCHR(mode) || S_ISBLK(mode)   ? "a device"
                       : S_ISSOCK(mode)                   ? "a socket"
                                                          : "something else";
    return std::string("it is ") + what + ", not a regular file";
}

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
bool saveTarget(const std::string& path, std::string& target, std::string& why) {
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

// writeFileAt with the reason for a failure in why: the system's text for the error, mostly.
bool replaceAt(int dirFd, const std::string& name, const std::vector<unsigned char>& data, std::string& why,
               bool keepExisting, bool* keptOut) {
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
    const mode_t mode = ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)
                            ? (st.st_mode & 07777)
                            : newFileMode();
    // Flush before the rename: otherwise a crash can leave the new name pointing at an empty file.
    // The descriptor stays open through the rename, so its lock keeps other saves' clean-up away.
    bool kept = false;
    const bool ok = writeAll(fd, data.data(), data.size()) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0 &&
                    (keepExisting ? renameKeeping(dirFd, tmp, dirFd, name, &kept)
                                  : ::renameat(dirFd, tmp.c_str(), dirFd, name.c_str()) == 0);
    if (!ok) {
        why = systemText(errno);
        ::unlinkat(dirFd, tmp.c_str(), 0);
        ::close(fd);
        return false;
    }
    // Still there after a kept name or a hard link; gone after a rename (then this finds nothing).
    struct stat left {};
    if (::fstatat(dirFd, tmp.c_str(), &left, AT_SYMLINK_NOFOLLOW) == 0) ::unlinkat(dirFd, tmp.c_str(), 0);
    ::close(fd);
    if (keptOut) *keptOut = kept;
    // Make the rename itself durable; a failure here no longer threatens the data.
    ::fsync(dirFd);
    return true;
}

// writeFile with the reason for a failure in why.
bool replaceFile(const std::string& path, const std::vector<unsigned char>& data, std::string& why) {
    namespace fs = std::filesystem;
    std::string target;
    if (path.empty()) {
        why = "no file name was given";
        return false;
    }
    if (!saveTarget(path, target, why)) return false;
    const fs::path tp(target);
    const std::string name = tp.filename().string();
    if (name.empty() || name == "." || name == "..") {
        why = "the path names a folder, not a file";
        return false;
    }
    const std::string dir = tp.parent_path().string();
    // The folder the user named: links on the way to it are theirs to follow.
    const int dfd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) {
        why = systemText(errno);
        return false;
    }
    const bool ok = replaceAt(dfd, name, data, why, false, nullptr);
    ::close(dfd);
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
    std::string why;
    if (replaceFile(path, data, why)) return true;
    message = "Could not write " + path + ": " + why;
    return false;
}

bool writeFileAt(int dirFd, const std::string& name, const std::vector<unsigned char>& data, std::string& why,
                 bool keepExisting, bool* kept) {
    if (kept) *kept = false;
    return replaceAt(dirFd, name, data, why, keepExisting, kept);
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
    ::fsync(toFd);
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

namespace {

uint64_t contentHash(const std::vector<unsigned char>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;  // 64-bit FNV-1a
    for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

}  // namespace

FileStamp stampOf(const std::string& path, const std::vector<unsigned char>& bytes) {
    FileStamp s;
    if (!statFile(path, s)) return FileStamp();
    s.hash = contentHash(bytes);
    // Another writer got in between: what the file holds is not these bytes.
    if (s.size != bytes.size()) s.hash = ~s.hash;
    return s;
}

FileStamp stampFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (!readFile(path, bytes)) return FileStamp();
    return stampOf(path, bytes);
}

bool changedOutside(const Document& doc, DocFile file) {
    const std::string& path = doc.path(file);
    const FileStamp& was = doc.bound.stamp[int(file) & 3];
    if (path.empty() || !was.known) return false;
    FileStamp now;
    if (!statFile(path, now)) return false;  // gone: nothing is written over
    if (now.sameStat(was)) return false;
    const FileStamp content = stampFile(path);
    if (content.sameContent(was)) return false;
    // Undo brought back an older binding, but the file holds what this editor last wrote there:
    // nothing was changed outside.
    const auto seen = doc.lastWritten.find(path);
    return seen == doc.lastWritten.end() || !(content.sameFile(seen->second) && content.sameContent(seen->second));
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
std::vector<unsigned char> paletteBytes(const Document& doc, int size) {
    const uint8_t* c = realPalette(doc).colors;
    std::vector<unsigned char> bytes(c, c + size);
    const SideFileLayout& form = doc.sideFiles;
    if (form.palBackdrop >= 0 && c[0] == form.palBackdrop)
        for (int p = 1; p * 4 < size; ++p) bytes[size_t(p) * 4] = form.palMirrors[p - 1];
    return bytes;
}

}  // namespace

std::vector<unsigned char> sideFileContent(Document& doc, DocFile kind) {
    if (kind == FilePalette) return paletteBytes(doc, doc.sideFiles.palBytes == 16 ? 16 : 32);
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

// ---------------------------------------------------------------------------------------------
// CHR
// ---------------------------------------------------------------------------------------------

bool loadChr(Document& doc, const std::string& path, std::string& message) {
    SideFileRead file;
    if (!readSideFile(FileChr, path, file, message)) return false;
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

bool saveChr(Document& doc, const std::string& path, std::string& message) {
    Chr& chr = doc.state.chr;
    const int all = chr.banks * 256;
    const int had = chr.tileCount < all ? chr.tileCount : all;
    const int count = chrTilesToWrite(chr);
    std::vector<unsigned char> bytes = chr.encode(0, count);
    if (!packByExtension(lowerExt(path), bytes, message)) return false;
    if (!writeFile(path, bytes, message)) return false;
    chr.tileCount = count;
    doc.fileMatches(FileChr, path, true, stampOf(path, bytes));
    if (count > had)
        message = "The file grew from " + std::to_string(had) + " to " + std::to_string(count) +
                  " tiles to hold the art drawn past its end.";
    return true;
}

// ---------------------------------------------------------------------------------------------
// Nametable
// ---------------------------------------------------------------------------------------------

namespace {

bool readNam(Document& doc, const std::string& path, std::string& message, bool intoItsScreen) {
    SideFileRead file;
    if (!readSideFile(FileNametable, path, file, message)) return false;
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

bool saveNam(Document& doc, const std::string& path, std::string& message, int packing, int size) {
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
    if (!writeFile(path, bytes, message)) return false;
    if (screen != namFileScreen(doc.state)) {
        // The file holds another screen from now on: a step of its own, so that undo takes the
        // binding back to the file and screen it was, as it does an open.
        doc.beginRebind(EditNametable);
        bindNamFileToLiveScreen(doc.state);
    }
    doc.sideFiles.namPacking = uint8_t(packing);
    doc.sideFiles.namBytes = tilesOnly ? Nametable::kTiles : 1024;
    doc.fileMatches(FileNametable, path, !leavesOut, stampOf(path, bytes));
    if (!note.empty()) message = note;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------------------------

bool loadPal(Document& doc, const std::string& path, std::string& message) {
    SideFileRead file;
    if (!readSideFile(FilePalette, path, file, message)) return false;
    const std::vector<unsigned char>& b = file.raw;
    doc.beginRebind(EditPalette);
    doc.state.palettes.decode(b.data(), b.size());
    SideFileLayout& form = doc.sideFiles;
    form.palBytes = int(b.size());
    // The editor shows one universal colour; a file whose palettes start with others keeps them
    // until that colour is edited.
    form.palBackdrop = -1;
    for (size_t p = 1; p * 4 < b.size(); ++p)
        if ((b[p * 4] & 0x3F) != (b[0] & 0x3F)) form.palBackdrop = b[0] & 0x3F;
    if (form.palBackdrop >= 0)
        for (size_t p = 1; p < 8; ++p) form.palMirrors[p - 1] = p * 4 < b.size() ? b[p * 4] & 0x3F : 0;
    doc.fileMatches(FilePalette, path, true, file.stamp);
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

bool savePal(Document& doc, const std::string& path, std::string& message, int size) {
    if (size != 16 && size != 32) size = doc.sideFiles.palBytes == 16 ? 16 : 32;
    const std::vector<unsigned char> bytes = paletteBytes(doc, size);
    // Sprite colours no other file holds keep the palette unsaved, as a short nametable's palettes do.
    const bool leavesOut = size == 16 && doc.spriteColorsInNoFile();
    if (!writeFile(path, bytes, message)) return false;
    doc.sideFiles.palBytes = size;
    // An edited universal colour is written to every palette: the file's own ones are gone.
    if (realPalette(doc).colors[0] != doc.sideFiles.palBackdrop) doc.sideFiles.palBackdrop = -1;
    doc.fileMatches(FilePalette, path, !leavesOut, stampOf(path, bytes));
    if (leavesOut)
        message = "The file holds the 16 background colours alone: the sprite colours are in no file, so the palette "
                  "stays unsaved.";
    return true;
}

bool loadSideFile(Document& doc, DocFile kind, const std::string& path, std::string& message) {
    if (kind == FilePalette) return loadPal(doc, path, message);
    if (kind == FileNametable) return readNam(doc, path, message, true);
    return loadChr(doc, path, message);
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
