// Whole-file input and output, and the loaders and savers of the plain NES data files.
//
// Sections:
//   Whole files   readFile, writeFile, lowerExt
//   CHR           loadChr, saveChr
//   Nametable     loadNam, saveNam
//   Palette       loadPal, savePal
//   Dispatch      loadByExtension
#include "nes/fileio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace nes {

// ---------------------------------------------------------------------------------------------
// Whole files
// ---------------------------------------------------------------------------------------------

namespace {

std::string tooLarge(const std::string& path, unsigned long long size, unsigned long long limit) {
    char buf[160];
    std::snprintf(buf, sizeof buf, " is too large (%llu bytes; at most %llu bytes are read)", size, limit);
    return "File " + path + buf;
}

// Reads what the descriptor offers until the end; for pipes and devices, whose size is unknown.
bool readStream(int fd, const std::string& path, std::vector<unsigned char>& out, unsigned long long limit,
                std::string* error) {
    unsigned char buf[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buf, sizeof buf);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        if (out.size() + static_cast<size_t>(got) > limit) {
            if (error) *error = tooLarge(path, out.size() + static_cast<size_t>(got), limit);
            return false;
        }
        out.insert(out.end(), buf, buf + got);
    }
}

// The permission bits a newly created file would get: 0666 less the process's umask. Read from
// /proc so that no other thread ever sees a changed umask.
mode_t newFileMode() {
    mode_t mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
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

}  // namespace

bool readFile(const std::string& path, std::vector<unsigned char>& out, unsigned long long limit, std::string* error) {
    out.clear();
    if (error) *error = "Could not read " + path;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    bool ok = false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode)) {
        if (!S_ISREG(st.st_mode)) {
            ok = readStream(fd, path, out, limit, error);
        } else if (static_cast<unsigned long long>(st.st_size) > limit) {
            if (error) *error = tooLarge(path, static_cast<unsigned long long>(st.st_size), limit);
        } else {
            out.resize(static_cast<size_t>(st.st_size));
            size_t have = 0;
            ok = true;
            while (have < out.size()) {
                const ssize_t got = ::read(fd, out.data() + have, out.size() - have);
                if (got < 0 && errno == EINTR) continue;
                if (got <= 0) {
                    ok = false;  // short read: the file shrank or the device failed
                    break;
                }
                have += static_cast<size_t>(got);
            }
        }
    }
    ::close(fd);
    if (ok) {
        if (error) error->clear();
    } else {
        out.clear();
    }
    return ok;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& data) {
    namespace fs = std::filesystem;
    if (path.empty()) return false;
    std::string target = path;
    // Renaming over a symbolic link would replace the link itself; write where it points.
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const fs::path tp(target);
    std::string name = tp.filename().string();
    if (name.empty() || name == "." || name == "..") return false;
    // Keep the temporary name short enough for the file system's name limit.
    if (name.size() > 200) name.resize(200);
    const fs::path dir = tp.parent_path();
    std::string tmpl = (dir.empty() ? std::string() : dir.string() + "/") + "." + name + ".tmp-XXXXXX";
    std::vector<char> tmpName(tmpl.begin(), tmpl.end());
    tmpName.push_back('\0');
    // mkostemp creates the file exclusively, so two saves never share a temporary file.
    const int fd = ::mkostemp(tmpName.data(), O_CLOEXEC);
    if (fd < 0) return false;
    const std::string tmp(tmpName.data());

    struct stat st {};
    const mode_t mode = ::stat(target.c_str(), &st) == 0 ? (st.st_mode & 07777) : newFileMode();
    bool ok = writeAll(fd, data.data(), data.size());
    ok = ok && ::fchmod(fd, mode) == 0;
    // Flush before the rename: otherwise a crash can leave the new name pointing at an empty file.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable; a failure here no longer threatens the data.
    const std::string dirName = dir.empty() ? std::string(".") : dir.string();
    const int dfd = ::open(dirName.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

std::string lowerExt(const std::string& path) {
    std::string ext = std::filesystem::path(path).filename().extension().string();
    // ASCII only, whatever the locale: extensions are compared against ASCII names.
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

}  // namespace nes
