// A fresh folder for one test (or one benchmark run), removed with everything in it when the
// object goes, also when an assertion ends the test early; reading back what was written there;
// a limit on file sizes that makes writes fail as on a full disk, and one on the address space.
#pragma once
#include <stdlib.h>  // mkdtemp
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

struct TempDir {
    std::filesystem::path path;  // empty when the folder could not be made

    // The folder's name starts with `prefix`; mkdtemp makes it unique and readable by us alone.
    explicit TempDir(const std::string& prefix = "pixaroon_test") {
        std::error_code ec;
        std::filesystem::path base = std::filesystem::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string tmpl = (base / (prefix + "_XXXXXX")).string();
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    bool ok() const { return !path.empty(); }
    std::string str() const { return path.string(); }
    // The path of a file inside the folder.
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    // How many files and folders stand directly in the folder.
    size_t entries() const {
        std::error_code ec;
        size_t n = 0;
        for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) ++n;
        return n;
    }
    // Writes a file inside the folder, bytes as given.
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path / name, std::ios::binary) << bytes;
    }
};

// A whole file as bytes; empty when it cannot be read.
inline std::string readAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Writes a whole file, bytes as given.
inline void writeBytes(const std::filesystem::path& p, const std::vector<unsigned char>& bytes) {
    std::ofstream f(p, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Text split at line ends, the ends left out.
inline std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    std::string l;
    while (std::getline(ss, l)) lines.push_back(l);
    return lines;
}

// Writes a whole text file, making its missing folders first.
inline void putText(const std::filesystem::path& p, const std::string& text) {
    std::error_code ec;
    std::filesystem::create_directories(p.parent_path(), ec);
    std::ofstream(p, std::ios::binary) << text;
}

// Files may grow to `bytes` only while this lives: a write past it fails with EFBIG ("File too
// large"), as a full disk fails with ENOSPC, without any privilege or a file system of its own.
struct FileSizeLimit {
    rlimit saved{};
    void (*oldHandler)(int) = SIG_DFL;
    explicit FileSizeLimit(rlim_t bytes) {
        oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &saved);
        rlimit r = saved;
        r.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
    }
};

// The process's address space held to what it uses now plus `headroom` while this lives: a
// decoder that allocates for a claimed size before it looks at the data fails under it.
struct AddressSpaceCap {
    rlimit old{};
    explicit AddressSpaceCap(size_t headroom) {
        ::getrlimit(RLIMIT_AS, &old);
        size_t used = 0;
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) used = size_t(std::stoull(line.substr(7))) * 1024;
        rlimit now = old;
        now.rlim_cur = std::min<rlim_t>(old.rlim_cur, rlim_t(used + headroom));
        ::setrlimit(RLIMIT_AS, &now);
    }
    ~AddressSpaceCap() { ::setrlimit(RLIMIT_AS, &old); }
};
