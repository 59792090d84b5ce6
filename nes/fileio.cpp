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

#include "nes/document.h"

// The project file and NEXXT sessions live in modules of their own; until one is part of the
// build, opening its files fails with a clear message instead of a link error.
#include "nes/project.h"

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

bool writeFile(const std::string& path, const std::vector<unsigned char>& data, std::string& message) {
    if (writeFile(path, data)) return true;
    message = "Could not write " + path;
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

bool loadChr(Document& doc, const std::string& path, std::string& message) {
    const std::string ext = lowerExt(path);
    const bool packed = ext == ".lz4" || ext == ".rle";
    std::vector<unsigned char> bytes;
    if (!readInto(path, bytes, packed ? kPackedReadLimit : kRawChrReadLimit, message)) return false;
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
    size_t size = bytes.size();
    if (size > kChrMaxBytes) {
        size = kChrMaxBytes;
        message = "Only the first 1 MiB (256 banks) of the file was loaded; the rest was ignored.";
    }

    doc.beginEdit(EditTiles);
    Chr& chr = doc.state.chr;
    // Tile properties belong to tile numbers, not to the pixels: keep them across the load.
    std::vector<uint8_t> props = chr.tileProps;
    chr.decode(bytes.data(), size);
    props.resize(static_cast<size_t>(chr.banks) * 256, 0);
    chr.tileProps = std::move(props);
    if (doc.state.bgBank > chr.banks - 1) doc.state.bgBank = chr.banks - 1;
    doc.chrPath = path;
    doc.revision++;
    doc.chrDirty = 0;
    return true;
}

bool saveChr(Document& doc, const std::string& path, std::string& message) {
    Chr& chr = doc.state.chr;
    chr.recompositeAll();
    const int all = chr.banks * 256;
    const int count = chr.tileCount < all ? chr.tileCount : all;
    std::vector<unsigned char> bytes = chr.encode(0, count);
    if (!packByExtension(lowerExt(path), bytes, message)) return false;
    if (!writeFile(path, bytes, message)) return false;
    doc.chrPath = path;
    doc.chrDirty = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Nametable
// ---------------------------------------------------------------------------------------------

bool loadNam(Document& doc, const std::string& path, std::string& message) {
    std::vector<unsigned char> bytes;
    if (!readInto(path, bytes, kPackedReadLimit, message)) return false;
    const std::string ext = lowerExt(path);
    if (ext == ".lz4") {
        std::vector<unsigned char> raw;
        if (!lz4Decompress(bytes.data(), bytes.size(), raw, kChrMaxBytes) || !isNametableSize(raw.size())) {
            message = "Nametable LZ4 data must unpack to 960 or 1024 bytes";
            return false;
        }
        bytes.swap(raw);
    } else if (ext == ".rle" || !isNametableSize(bytes.size())) {
        std::vector<unsigned char> raw;
        if (!rleDecode(bytes.data(), bytes.size(), raw) || !isNametableSize(raw.size())) {
            message = "Nametable must be 960 or 1024 bytes, or neslib RLE data that unpacks to that";
            return false;
        }
        bytes.swap(raw);
    }
    doc.beginEdit(EditNametable);
    doc.state.nametable.decode(bytes.data(), bytes.size());
    doc.namPath = path;
    doc.revision++;
    doc.namDirty = 0;
    return true;
}

bool saveNam(Document& doc, const std::string& path, std::string& message) {
    std::vector<unsigned char> bytes = doc.state.nametable.encode(true);
    if (!packByExtension(lowerExt(path), bytes, message)) return false;
    if (!writeFile(path, bytes, message)) return false;
    doc.namPath = path;
    doc.namDirty = 0;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Palette
// ---------------------------------------------------------------------------------------------

bool loadPal(Document& doc, const std::string& path, std::string& message) {
    std::vector<unsigned char> bytes;
    std::string error;
    if (!readFile(path, bytes, kPaletteReadLimit, &error)) {
        // Anything too large to read is certainly of the wrong size.
        message = error.rfind("Could not read ", 0) == 0 ? error : "Palette must be 16 or 32 bytes";
        return false;
    }
    if (bytes.size() != 16 && bytes.size() != 32) {
        message = "Palette must be 16 or 32 bytes";
        return false;
    }
    doc.beginEdit(EditPalette);
    doc.state.palettes.decode(bytes.data(), bytes.size());
    doc.palPath = path;
    doc.revision++;
    doc.palDirty = 0;
    return true;
}

bool savePal(Document& doc, const std::string& path, std::string& message) {
    const uint8_t* c = doc.state.palettes.colors;
    const std::vector<unsigned char> bytes(c, c + 32);
    if (!writeFile(path, bytes, message)) return false;
    doc.palPath = path;
    doc.palDirty = 0;
    return true;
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
    if (ext == ".nss") {
        // NEXXT sessions come with the ROM, dump and NEXXT interchange, not in this build yet.
        message = "NEXXT session files (.nss) cannot be opened by this build";
        return false;
    }
    if (ext == ".pxp") {
        return loadProject(doc, path, message);
    }
    message = "Unsupported file type: " + ext;
    return false;
}

}  // namespace nes
