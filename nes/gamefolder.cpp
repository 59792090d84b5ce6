#include "nes/gamefolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>

#include "nes/codegen.h"
#include "nes/closing_fd.h"
#include "nes/fileio.h"
#include "nes/metasprite.h"
#include "nes/names.h"
#include "nes/textmerge.h"

namespace nes {

namespace fs = std::filesystem;

const char kShippedFolder[] = ".shipped";

namespace {

// Template sources, module descriptions and music exports are text files of modest size.
constexpr unsigned long long kGameTextLimit = 64ull * 1024 * 1024;
// Deeper than any template folder: a loop of links inside the template ends here.
constexpr int kCopyDepth = 32;

bool readText(const fs::path& p, std::string& out, unsigned long long limit = kGameTextLimit) {
    std::vector<unsigned char> bytes;
    if (!readFile(p.u8string(), bytes, limit)) return false;
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool present(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

bool inside(const fs::path& p, const fs::path& root) {
    auto r = root.begin(), q = p.begin();
    for (; r != root.end(); ++r, ++q)
        if (q == p.end() || *q != *r) return false;
    return true;
}

bool fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

// The parts of a path inside the game folder; false for an empty part, "." or "..", which no
// file the program writes there has.
bool splitRel(const std::string& rel, std::vector<std::string>& parts) {
    parts.clear();
    size_t start = 0;
    while (true) {
        const size_t slash = rel.find('/', start);
        const std::string part = rel.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") return false;
        parts.push_back(part);
        if (slash == std::string::npos) return true;
        start = slash + 1;
    }
}

std::string joined(const std::vector<std::string>& parts, size_t count) {
    std::string s;
    for (size_t i = 0; i < count; ++i) s += (i ? "/" : "") + parts[i];
    return s;
}

using Fd = ClosingFd;

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Why the entry name in the folder open as at could not be opened as a folder: a link or something
// else standing there, or the system's words. shown names it in the message.
std::string folderFailure(int at, const std::string& name, const std::string& shown, int err) {
    struct stat st {};
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) return shown + " is a link, and nothing is written through a link in the game folder";
        if (!S_ISDIR(st.st_mode)) return shown + " is not a folder";
    }
    return shown + ": " + std::error_code(err, std::generic_category()).message();
}

// Opens the first count parts of parts below the folder open as root, never following a link and
// making missing folders when create is set. -1 with the reason in why.
int openFolders(int root, const std::vector<std::string>& parts, size_t count, bool create, std::string& why) {
    int cur = ::fcntl(root, F_DUPFD_CLOEXEC, 0);
    if (cur < 0) {
        why = std::error_code(errno, std::generic_category()).message();
        return -1;
    }
    for (size_t i = 0; i < count; ++i) {
        if (create) ::mkdirat(cur, parts[i].c_str(), 0777);  // an entry already there is looked at below
        const int next = ::openat(cur, parts[i].c_str(), kFolderFlags);
        if (next < 0) {
            const int err = errno;
            why = folderFailure(cur, parts[i], joined(parts, i + 1), err);
            ::close(cur);
            errno = err;
            return -1;
        }
        ::close(cur);
        cur = next;
    }
    return cur;
}

const char* const kNotPlain = "not a plain path inside the game folder";

std::string shippedPath(const std::string& rel) { return std::string(kShippedFolder) + "/" + rel; }

// Makes the folder rel (and the folders above it) inside the game folder.
bool makeGameFolder(const GameDir& dir, const std::string& rel, std::string& why) {
    std::vector<std::string> parts;
    if (!splitRel(rel, parts)) {
        why = kNotPlain;
        return false;
    }
    Fd fd(openFolders(dir.fd, parts, parts.size(), true, why));
    return fd.fd >= 0;
}

// Whether a real folder (not a link to one) stands at rel.
bool isGameFolder(const GameDir& dir, const std::string& rel) {
    std::vector<std::string> parts;
    std::string why;
    if (!splitRel(rel, parts)) return false;
    Fd fd(openFolders(dir.fd, parts, parts.size(), false, why));
    return fd.fd >= 0;
}

bool copyTree(const fs::path& from, const std::string& prefix, const fs::path& root, int depth, const GameDir& game,
              std::string& error) {
    if (depth > kCopyDepth) return true;
    std::error_code ec;
    fs::directory_iterator it(from, ec), end;
    if (ec) {
        error = ec.message();
        return false;
    }
    for (; it != end; it.increment(ec)) {
        const fs::path src = it->path();
        fs::path real = src;
        std::error_code e2;
        if (fs::is_symlink(fs::symlink_status(src, e2))) {
            real = fs::canonical(src, e2);
            if (e2 || !inside(real, root)) continue;  // a link leading out of the template is not part of it
        }
        const fs::file_status st = fs::status(real, e2);
        const std::string rel = prefix + src.filename().u8string();
        if (fs::is_directory(st)) {
            // Anything but a real folder standing at the name is the user's and stays, a link to a
            // folder elsewhere too: nothing is copied through it.
            if (gameEntryExists(game, rel) && !isGameFolder(game, rel)) continue;
            std::string why;
            if (!makeGameFolder(game, rel, why)) {
                error = why;
                return false;
            }
            if (!copyTree(real, rel + "/", root, depth + 1, game, error)) return false;
        } else if (fs::is_regular_file(st)) {
            std::string why;
            // Kept: the user's copy, or whatever stands there. A file copied now is the shipped
            // text the user's edits of it will begin from: it is kept as the base of their merge.
            const bool fresh = !gameEntryExists(game, rel);
            if (!copyIntoGame(game, real.u8string(), rel, true, why)) {
                error = rel + ": " + why;
                return false;
            }
            if (fresh) copyIntoGame(game, real.u8string(), shippedPath(rel), false, why);
        }
    }
    if (ec) {
        error = ec.message();
        return false;
    }
    return true;
}

// The names in the folder open as fd, "." and ".." aside.
std::vector<std::string> entriesOf(int fd) {
    std::vector<std::string> names;
    const int listFd = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0) return names;
    DIR* d = ::fdopendir(listFd);
    if (!d) {
        ::close(listFd);
        return names;
    }
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    ::closedir(d);
    return names;
}

constexpr char kBuildPrefix[] = ".build-";
// A mark older than this on a disk without locks belongs to no running build: a build's tools are
// stopped after a minute each.
constexpr time_t kUnlockedMarkAge = 24 * 60 * 60;

// Whether name is ".build-" and eight hex digits, the names build folders get.
bool buildFolderName(const std::string& name) {
    if (name.size() != sizeof kBuildPrefix - 1 + 8 || name.compare(0, sizeof kBuildPrefix - 1, kBuildPrefix) != 0)
        return false;
    for (size_t i = sizeof kBuildPrefix - 1; i < name.size(); ++i)
        if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// Empties a build folder open as fd of what a build puts there: its files (and links standing at
// their names). A folder inside is none of a build's and stays, and so the build folder with it.
void removeBuildFiles(int fd) {
    for (const std::string& n : entriesOf(fd)) {
        struct stat st {};
        if (n != kBuildFolderMark && ::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode))
            ::unlinkat(fd, n.c_str(), 0);
    }
    // The mark goes last, once the files it vouched for are gone.
    ::unlinkat(fd, kBuildFolderMark, 0);
}

}  // namespace

const char kBuildFolderMark[] = "made-by-the-game-build";

BuildFolder::~BuildFolder() {
    if (fd < 0) return;
    // Closed before its name goes: a FUSE disk keeps a file removed while open under a hidden name
    // of its own, which would keep the folder from going.
    if (markFd >= 0) ::close(markFd);
    markFd = -1;
    removeBuildFiles(fd);
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);  // fails, and leaves it, if anything else is in it
    ::close(fd);
}

bool BuildFolder::make(int parent, std::string& error) {
    parentFd = parent;
    std::random_device random;
    for (int attempt = 0; attempt < 64; ++attempt) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%08x", kBuildPrefix, (unsigned)random());
        // Made here and now by this call, so it holds nothing but what this build puts in it: no
        // mode or owner need vouch for that (a USB stick shows every folder as 0755, a shared
        // folder maps the owner).
        if (::mkdirat(parent, buf, 0700) != 0) {
            if (errno == EEXIST) continue;
            break;
        }
        const int made = ::openat(parent, buf, kFolderFlags);
        if (made < 0) {
            const int err = errno;
            ::unlinkat(parent, buf, AT_REMOVEDIR);
            errno = err;
            break;
        }
        // The mark says whose it is; its lock says that a build still uses it. It is locked before
        // it gets its name, so another build's clean-up never finds it unlocked (a disk without
        // locks keeps it unlocked, and the clean-up goes by the mark's age there).
        const char* unnamed = "mark-being-made";
        const int mark = ::openat(made, unnamed, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mark >= 0) ::flock(mark, LOCK_EX | LOCK_NB);
        if (mark < 0 || ::renameat(made, unnamed, made, kBuildFolderMark) != 0) {
            const int err = errno;
            if (mark >= 0) ::close(mark);
            ::unlinkat(made, unnamed, 0);
            ::close(made);
            ::unlinkat(parent, buf, AT_REMOVEDIR);
            errno = err;
            break;
        }
        fd = made;
        markFd = mark;
        name = buf;
        return true;
    }
    error = std::strerror(errno);
    return false;
}

void removeOldBuildFolders(int parentFd) {
    const time_t now = ::time(nullptr);
    for (const std::string& n : entriesOf(parentFd)) {
        if (!buildFolderName(n)) continue;
        Fd old(::openat(parentFd, n.c_str(), kFolderFlags));
        if (old.fd < 0) continue;  // a link, or no folder
        Fd mark(::openat(old.fd, kBuildFolderMark, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (mark.fd < 0) {
            // Older versions left empty folders of this name behind; one holding anything stays.
            if (errno == ENOENT) ::unlinkat(parentFd, n.c_str(), AT_REMOVEDIR);
            continue;
        }
        struct stat st {};
        if (::fstat(mark.fd, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // Its lock is held while a build uses it and goes with the process, however it ends.
        if (::flock(mark.fd, LOCK_EX | LOCK_NB) != 0 &&
            (errno == EWOULDBLOCK || errno == EINTR || now - st.st_mtime < kUnlockedMarkAge))
            continue;
        ::close(mark.fd);  // before its name goes, as in ~BuildFolder
        mark.fd = -1;
        removeBuildFiles(old.fd);
        ::unlinkat(parentFd, n.c_str(), AT_REMOVEDIR);
    }
}

GameDir::GameDir(GameDir&& o) noexcept : fd(o.fd), path(std::move(o.path)) { o.fd = -1; }

GameDir& GameDir::operator=(GameDir&& o) noexcept {
    if (this != &o) {
        if (fd >= 0) ::close(fd);
        fd = o.fd;
        path = std::move(o.path);
        o.fd = -1;
    }
    return *this;
}

GameDir::~GameDir() {
    if (fd >= 0) ::close(fd);
}

bool openGameDir(const std::string& game, GameDir& dir, std::string& error, bool create) {
    dir = GameDir();
    if (game.empty()) return fail(&error, "no game folder");
    std::error_code ec;
    if (create) fs::create_directories(fs::u8path(game), ec);
    const int fd = ::open(fs::u8path(game).c_str(), kFolderFlags);
    if (fd < 0) {
        const int err = errno;
        struct stat st {};
        if (::lstat(fs::u8path(game).c_str(), &st) == 0 && S_ISLNK(st.st_mode))
            return fail(&error, game + " is a link: the game folder must be a folder of its own");
        return fail(&error, game + ": " + std::error_code(err, std::generic_category()).message());
    }
    dir.fd = fd;
    dir.path = game;
    return true;
}

bool writeGameFile(const GameDir& dir, const std::string& rel, const std::string& bytes, std::string* error,
                   bool keepExisting, bool* kept) {
    if (kept) *kept = false;
    std::vector<std::string> parts;
    if (!splitRel(rel, parts)) return fail(error, kNotPlain);
    std::string why;
    Fd folder(openFolders(dir.fd, parts, parts.size() - 1, true, why));
    if (folder.fd < 0) return fail(error, why);
    // The temporary file is made beside its target, in the folder reached without following a
    // link, so the rename never crosses a mount.
    if (!writeFileAt(folder.fd, parts.back(), std::vector<unsigned char>(bytes.begin(), bytes.end()), why, keepExisting,
                     kept))
        return fail(error, why);
    return true;
}

bool readGameFile(const GameDir& dir, const std::string& rel, std::string& out, unsigned long long limit,
                  std::string* error) {
    out.clear();
    std::vector<std::string> parts;
    if (!splitRel(rel, parts)) return fail(error, kNotPlain);
    std::string why;
    Fd folder(openFolders(dir.fd, parts, parts.size() - 1, false, why));
    if (folder.fd < 0) return fail(error, why);
    std::vector<unsigned char> bytes;
    if (!readFileAt(folder.fd, parts.back(), bytes, limit, why)) return fail(error, why);
    out.assign(bytes.begin(), bytes.end());
    return true;
}

bool gameEntryExists(const GameDir& dir, const std::string& rel) {
    std::vector<std::string> parts;
    std::string why;
    if (!splitRel(rel, parts)) return false;
    Fd folder(openFolders(dir.fd, parts, parts.size() - 1, false, why));
    struct stat st {};
    return folder.fd >= 0 && ::fstatat(folder.fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

std::string gameWriteProblem(const std::string& game, const std::string& rel) {
    std::vector<std::string> parts;
    if (!splitRel(rel, parts)) return kNotPlain;
    GameDir dir;
    std::string why;
    if (!openGameDir(game, dir, why, false)) {
        std::error_code ec;
        // A game folder still to be made holds nothing that could lead elsewhere.
        return fs::exists(fs::symlink_status(fs::u8path(game), ec)) ? why : std::string();
    }
    Fd cur(::fcntl(dir.fd, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        const int next = ::openat(cur.fd, parts[i].c_str(), kFolderFlags);
        if (next < 0) {
            if (errno == ENOENT) return std::string();  // made when written
            return folderFailure(cur.fd, parts[i], joined(parts, i + 1), errno);
        }
        ::close(cur.fd);
        cur.fd = next;
    }
    struct stat st {};
    if (cur.fd < 0 || ::fstatat(cur.fd, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return std::string();
    if (S_ISLNK(st.st_mode)) return rel + " is a link, and nothing is written through a link in the game folder";
    if (!S_ISREG(st.st_mode)) return rel + " is not a file";
    return std::string();
}

bool copyIntoGame(const GameDir& dir, const std::string& from, const std::string& rel, bool keepExisting,
                  std::string& error) {
    if (keepExisting && gameEntryExists(dir, rel)) return true;
    std::vector<unsigned char> bytes;
    std::string why;
    if (!readFile(from, bytes, kGameTextLimit, &why)) return fail(&error, why);
    return writeGameFile(dir, rel, std::string(bytes.begin(), bytes.end()), &error, keepExisting);
}

namespace {

// A line without its end and without the spaces and tabs around it (a carriage return counts as a
// space at its end), as trimLine has it, looked at in place: a file of millions of lines is walked
// without a copy of each.
std::string_view trimmedLine(std::string_view line) {
    size_t begin = 0, end = line.size();
    while (begin < end && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    while (end > begin && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\r')) --end;
    return line.substr(begin, end - begin);
}

// Whether the lines of ours stand in theirs in the same order, others between them: a file the user
// only added to, or one into which this version's file has been merged.
bool linesWithin(const std::string& ours, const std::string& theirs) {
    size_t at = 0;
    auto nextLine = [](std::string_view text, size_t& pos) {
        const size_t nl = text.find('\n', pos);
        const std::string_view line =
            trimmedLine(text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos));
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        return line;
    };
    for (size_t pos = 0; pos < ours.size();) {
        const std::string_view want = nextLine(ours, pos);
        if (want.empty()) continue;
        bool found = false;
        while (!found && at < theirs.size()) found = nextLine(theirs, at) == want;
        if (!found) return false;
    }
    return true;
}

// Puts text beside the game folder's file rel under rel + suffix, or the first of rel + suffix + "2"
// .. "9" not taken by a file of the user's. A file there whose text hashes to one of ours (a shipped
// version, put there by an earlier build) may be replaced. The name used, or empty when every one
// is the user's or the write failed.
std::string putBeside(const GameDir& game, const std::string& rel, const std::string& suffix, const std::string& text,
                      const std::vector<uint64_t>& ours) {
    for (int n = 1; n <= 9; ++n) {
        const std::string name = rel + suffix + (n > 1 ? std::to_string(n) : std::string());
        if (!gameEntryExists(game, name)) {
            bool kept = false;
            if (!writeGameFile(game, name, text, nullptr, true, &kept)) return std::string();
            if (!kept) return name;
        }
        std::string there;
        if (!readGameFile(game, name, there, kGameTextLimit)) continue;  // a link, a folder: the user's
        const uint64_t hash = templateTextHash(there);
        if (hash == templateTextHash(text)) return name;
        if (std::find(ours.begin(), ours.end(), hash) == ours.end()) continue;
        return writeGameFile(game, name, text) ? name : std::string();
    }
    return std::string();
}

// Where the hidden folder keeps the shipped text rel began from before it took this version's:
// what tells a file of the user's that is still of that earlier version (left as it was at a
// stop, or put back from a backup) from the user's edit of this version.
std::string earlierPath(const std::string& rel) { return shippedPath(rel) + ".earlier"; }

// Keeps this version's shipped text of rel in the hidden folder, the base of a later merge of the
// user's edits. The text kept before, when another, is kept as the earlier one; began, when given,
// is the earlier shipped text the user's file was made from, and is kept as the earlier one instead.
void keepShipped(const GameDir& game, const std::string& rel, const std::string& text,
                 const std::string* began = nullptr) {
    std::string there;
    const bool kept = readGameFile(game, shippedPath(rel), there, kGameTextLimit);
    if (kept && there == text && !began) return;
    const std::string* earlier = began ? began : kept && there != text ? &there : nullptr;
    std::string was;
    if (earlier && *earlier != text &&
        !(readGameFile(game, earlierPath(rel), was, kGameTextLimit) && was == *earlier))
        writeGameFile(game, earlierPath(rel), *earlier);
    if (!(kept && there == text)) writeGameFile(game, shippedPath(rel), text);
}

// For a game folder from before the shipped texts were kept: the earlier shipped text the user's
// file was made from, when it is one of the listed versions with lines added at its end or one line
// added anywhere (a comment, a constant). Only the versions' hashes are known, so only such small
// edits can be undone to find it. Each line tried hashes the rest of the file: a file too long for
// that in a moment (far longer than any of the engine's) is not tried.
bool listedBase(const std::string& theirs, const std::vector<uint64_t>& hashes, std::string& base) {
    constexpr size_t kMostLines = 10000;                   // the engine's files are a few thousand lines
    constexpr unsigned long long kMostBytesHashed = 1ull << 30;  // about a second
    const size_t lines = (size_t)std::count(theirs.begin(), theirs.end(), '\n') + 1;
    if (lines > kMostLines || (unsigned long long)lines * theirs.size() / 2 > kMostBytesHashed) return false;
    std::vector<size_t> starts;  // where each line begins
    starts.reserve(lines + 1);
    for (size_t at = 0; at < theirs.size();) {
        starts.push_back(at);
        const size_t nl = theirs.find('\n', at);
        at = nl == std::string::npos ? theirs.size() : nl + 1;
    }
    starts.push_back(theirs.size());
    const auto listed = [&](uint64_t h) { return std::find(hashes.begin(), hashes.end(), h) != hashes.end(); };
    const char* text = theirs.data();
    uint64_t before = templateTextHash(std::string());  // the hash of the lines before line i
    for (size_t i = 0; i + 1 < starts.size(); ++i) {
        if (i > 0 && listed(before)) {
            base = theirs.substr(0, starts[i]);
            return true;
        }
        if (listed(templateTextHashOn(before, text + starts[i + 1], text + theirs.size()))) {
            base = theirs.substr(0, starts[i]) + theirs.substr(starts[i + 1]);
            return true;
        }
        before = templateTextHashOn(before, text + starts[i], text + starts[i + 1]);
    }
    return false;
}

// Whether this version's text stands beside rel at one of the names a stop puts it ("rel.new" ..
// "rel.new9"): the stop's copy, not yet made the user's file.
bool thisVersionBeside(const GameDir& game, const std::string& rel, uint64_t currentHash) {
    for (int n = 1; n <= 9; ++n) {
        std::string there;
        if (readGameFile(game, rel + ".new" + (n > 1 ? std::to_string(n) : std::string()), there, kGameTextLimit) &&
            templateTextHash(there) == currentHash)
            return true;
    }
    return false;
}

// While the kept base is this version's, whether the user's file is still of an earlier version:
// *earlier is then the candidate it was made from (the earlier text kept, or a listed version the
// file is with a line added), or -1 where none is known. The user's edits of this version keep its
// changes; a file left as it was when the build stopped, or put back from before the update, has
// the earlier lines: the candidate nearest to it in lines changed, where nearer than this version,
// is the one. Where nothing can be compared (no candidate, or files too large or too different),
// a stop's copy of this version still beside the file says it is not yet made from this version.
bool stillEarlier(const std::string& users, const std::vector<std::string>& candidates, const std::string& current,
                  bool stopCopyBeside, int* earlier) {
    *earlier = -1;
    int bestEdits = candidates.empty() ? -1 : lineEdits(users, current);
    bool compared = bestEdits >= 0;
    for (size_t i = 0; i < candidates.size(); ++i) {
        const int edits = lineEdits(users, candidates[i]);
        compared |= edits >= 0;
        if (edits >= 0 && (bestEdits < 0 || edits < bestEdits)) *earlier = (int)i, bestEdits = edits;
    }
    if (compared) return *earlier >= 0;
    if (stopCopyBeside && !candidates.empty()) *earlier = 0;
    return stopCopyBeside;
}

// Files the assembler or the linker reads: one of them left at an earlier version would build the
// game from two versions of its engine.
bool builtFrom(const std::string& rel) {
    const std::string ext = lowerExt(rel);
    return ext == ".s" || ext == ".inc" || ext == ".asm" || ext == ".cfg";
}

}  // namespace

int updateTemplateFiles(const GameTemplate& t, const std::string& source, const GameDir& game,
                        std::vector<std::string>* notes, std::vector<std::string>* stops) {
    const fs::path s = fs::u8path(source);
    // The listed files in their order, each with its older versions.
    std::vector<std::pair<std::string, std::vector<uint64_t>>> listed;
    for (const auto& update : t.updates) {
        const std::string& rel = update.first;
        auto it = std::find_if(listed.begin(), listed.end(), [&rel](const auto& l) { return l.first == rel; });
        if (it == listed.end()) it = listed.insert(listed.end(), {rel, {}});
        it->second.push_back(update.second);
    }
    int n = 0;
    std::vector<std::string> setAside;
    for (const auto& [rel, hashes] : listed) {
        const fs::path theirs = s / fs::u8path(rel);
        if (!gameEntryExists(game, rel) || !present(theirs)) continue;
        std::string old, current;
        // A link standing at the name is never read through: it is no older template file.
        if (!readGameFile(game, rel, old, kGameTextLimit) || !readText(theirs, current)) continue;
        const uint64_t hash = templateTextHash(old), currentHash = templateTextHash(current);
        std::vector<uint64_t> shipped = hashes;
        shipped.push_back(currentHash);
        // This version's, or the user's edit of it, or a file into which the user merged it (its
        // lines, in order, among the user's): this version's text is the base of later merges.
        if (hash == currentHash || linesWithin(current, old)) {
            keepShipped(game, rel, current);
            continue;
        }
        if (std::find(hashes.begin(), hashes.end(), hash) != hashes.end()) {
            // An unchanged earlier version is set aside, never over a file of the user's.
            const std::string aside = putBeside(game, rel, ".old", old, shipped);
            if (!writeGameFile(game, rel, current)) continue;
            keepShipped(game, rel, current, &old);
            setAside.push_back(aside.empty() ? rel + " (" + rel + ".old to " + rel + ".old9 are files of yours, so the earlier one wasn't kept)"
                                             : rel + " as " + aside);
            ++n;
            continue;
        }
        // The user's edit of an earlier version: merged into this version against the shipped text
        // it was made from, the user's own kept beside the merged one.
        std::string base;
        bool haveBase = readGameFile(game, shippedPath(rel), base, kGameTextLimit);
        if (haveBase && templateTextHash(base) == currentHash) {
            // The kept base is this version's (the build stopped, or the file was brought to this
            // version): the user's file is their edit of it, unless it is still of an earlier one.
            std::vector<std::string> candidates(1);
            if (!readGameFile(game, earlierPath(rel), candidates[0], kGameTextLimit)) candidates.clear();
            std::string listedText;
            if (listedBase(old, hashes, listedText)) candidates.push_back(std::move(listedText));
            int earlier = -1;
            if (!stillEarlier(old, candidates, current, thisVersionBeside(game, rel, currentHash), &earlier)) continue;
            haveBase = earlier >= 0;
            base = haveBase ? candidates[(size_t)earlier] : std::string();
        } else if (!haveBase) {
            haveBase = listedBase(old, hashes, base);
        }
        const TextMerge merged = haveBase ? mergeText(base, old, current) : TextMerge();
        if (merged.clean) {
            const std::string mine = putBeside(game, rel, ".mine", old, {});
            if (!mine.empty() && writeGameFile(game, rel, merged.text)) {
                keepShipped(game, rel, current, &base);
                if (notes)
                    notes->push_back("Your edited " + rel + " is merged with this version's, and the game builds with the merged " +
                                     rel + "; your own is kept beside it as " + mine + ".");
                ++n;
                continue;
            }
        }
        // This version's goes beside the user's file, for them to make theirs from: it is the base
        // the file they make of it began from, and the earlier one is kept to tell their file left
        // as it is from it.
        const std::string beside = putBeside(game, rel, ".new", current, hashes);
        keepShipped(game, rel, current, haveBase ? &base : nullptr);
        // A file too large to merge is said so first: with or without a base, it couldn't be merged.
        const std::string why =
            merged.tooLarge || tooLargeToMerge(old)
                ? "your " + rel + " is too large to merge (more than " + std::to_string(kMergeLines) + " lines)"
            : !haveBase ? "the game folder doesn't have the shipped " + rel + " your edit began from, to merge it with"
            : merged.clean ? "your own couldn't be kept beside the merged one (" + rel + ".mine to " + rel + ".mine9 are files of yours)"
            : merged.tooDifferent ? "your changes and this version's are too many to merge (more than " +
                                        std::to_string(kMergeEdits) + " lines changed)"
                                  : "your changes and this version's change the same lines (your line " +
                                        std::to_string(merged.conflictLine) + ")";
        const std::string what =
            beside.empty() ? "this version's " + rel + " could not be put beside it (" + rel + ".new to " + rel +
                                 ".new9 are files of yours)"
                           : "this version's is beside it as " + beside;
        if (stops && builtFrom(rel)) {
            stops->push_back("Your edited " + rel + " is of an earlier version, and " + why + ": " + what +
                             ". Put your changes into " + (beside.empty() ? "this version's" : beside) +
                             " and rename it to " + rel + " (or remove your " + rel +
                             " to build with this version's): a game never builds from two versions of its engine.");
        } else if (notes) {
            notes->push_back("Your edited " + rel + " is kept and stays at an older version: " + what + ", for you to merge.");
        }
    }
    if (notes && !setAside.empty()) {
        notes->push_back("Unchanged earlier files took this version's; the earlier ones are set aside: " + nameList(setAside) + ".");
    }
    return n;
}

bool copyTemplateFolder(const std::string& source, const GameDir& game, std::string& error) {
    std::error_code ec;
    const fs::path root = fs::canonical(fs::u8path(source), ec);
    if (ec) {
        error = ec.message();
        return false;
    }
    return copyTree(root, std::string(), root, 0, game, error);
}

std::vector<GameModule> scanGameModules(const std::string& game, std::vector<std::string>& notes) {
    std::vector<GameModule> modules;
    std::error_code ec;
    fs::directory_iterator it(fs::u8path(game) / "modules", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const fs::path dir = it->path();
        const std::string name = dir.filename().u8string();
        std::error_code e2;
        if (name.empty() || name[0] == '_' || !fs::is_directory(dir, e2) || !present(dir / "module.s")) continue;
        // The folder name goes into an .include "..." line as it is.
        bool unsafe = false;
        for (char c : name) unsafe |= c == '"' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7F;
        if (unsafe) {
            notes.push_back("The module folder \"" + commentText(name) +
                            "\" is left out: a double quote, a backslash or a control character in its name "
                            "would break modules.s.");
            continue;
        }
        GameModule m{name, cIdentifier(name)};
        std::string text;
        readText(dir / "module.txt", text, 1024 * 1024);
        size_t start = 0;
        while (start < text.size()) {
            size_t stop = text.find('\n', start);
            if (stop == std::string::npos) stop = text.size();
            const std::string line = text.substr(start, stop - start);
            start = stop + 1;
            const size_t eq = line.find('=');
            if (eq == std::string::npos) continue;
            const std::string value = trimLine(line.substr(eq + 1));
            if (trimLine(line.substr(0, eq)) == "name" && !value.empty()) m.ident = cIdentifier(value);
        }
        modules.push_back(std::move(m));
    }
    std::sort(modules.begin(), modules.end(),
              [](const GameModule& a, const GameModule& b) { return a.folder < b.folder; });
    return modules;
}

const char kMusicOffNote[] =
    "Music is off: put famistudio_ca65.s (the FamiStudio sound engine, ca65 version) beside the music export.";

std::string musicEngineBeside(const std::string& projectDir, const std::string& musicFile) {
    if (musicFile.empty()) return {};
    fs::path p = fs::u8path(musicFile);
    if (!p.is_absolute()) p = fs::u8path(projectDir) / p;
    p = p.parent_path() / "famistudio_ca65.s";
    std::error_code ec;
    return fs::is_regular_file(p, ec) && !ec ? p.u8string() : std::string();
}

MusicBuild stageMusic(const std::string& projectDir, const std::string& musicFile, const std::string& sfxFile,
                      const GameDir& game) {
    auto resolve = [&](const std::string& p) -> fs::path {
        if (p.empty()) return fs::path();
        fs::path r = fs::u8path(p);
        if (!r.is_absolute()) r = fs::u8path(projectDir) / r;
        std::error_code ec;
        if (!fs::exists(r, ec) || ec) return fs::path();
        return r;
    };
    const fs::path mp = resolve(musicFile), sp = resolve(sfxFile);
    fs::path dmc;
    unsigned long long dpcmSize = 0;
    if (!mp.empty()) {
        dmc = mp;
        dmc.replace_extension(".dmc");
        std::error_code ec;
        if (fs::is_regular_file(dmc, ec)) {
            const auto size = fs::file_size(dmc, ec);
            if (!ec) dpcmSize = size;
        }
    }
    std::string music, sfx;
    if (!mp.empty()) readText(mp, music);
    if (!sp.empty()) readText(sp, sfx);
    // The engine isn't ours to ship: the user's copy beside the export plays the songs, and its
    // own configuration says what they may use.
    std::string engine;
    const std::string source = musicEngineBeside(projectDir, musicFile);
    const bool hasEngine = !source.empty() && readText(fs::u8path(source), engine);
    MusicBuild m = musicConfig(music, sfx, dpcmSize, hasEngine ? engine : std::string());
    if (!musicFile.empty() && mp.empty()) m.notes.push_back("The music file isn't there: " + musicFile);
    if (!sfxFile.empty() && sp.empty()) m.notes.push_back("The sound effects file isn't there: " + sfxFile);
    std::string why;
    makeGameFolder(game, "music", why);
    if (m.hasMusic) writeGameFile(game, "music/song.s", music);
    if (m.hasSfx) writeGameFile(game, "music/sfx.s", sfx);
    std::string samples;
    if (m.hasDpcm && readText(dmc, samples, 65536)) writeGameFile(game, "music/song.dmc", samples);
    if (m.hasMusic) {
        if (hasEngine && writeGameFile(game, "music/famistudio_ca65.s", engine)) {
            m.includeText += "FS_ENGINE = 1\n";
            m.hasEngine = true;
        } else {
            m.notes.push_back(kMusicOffNote);
        }
    }
    return m;
}

}  // namespace nes
