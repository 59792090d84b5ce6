// The run log: file rotation, header, capped writes, recent lines.
#include "app/applog.h"

#include "app/applog_internal.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <deque>
#include <mutex>
#include <system_error>

namespace applog {

namespace detail {

// Holds -1 until a log file is open; writeCapped tests for a negative value and then drops the
// text. init and resetForTests swap it with exchange, so each old descriptor comes back to one
// caller, who closes it.
std::atomic<int> g_logFd{-1};
std::atomic<long long> g_written{0};
RecentRing g_ring;

namespace {

// write() may accept fewer bytes than asked, so the loop advances by what went out and tries again
// with the rest. A call interrupted by a signal (EINTR) has written nothing and is simply
// repeated. It uses no lock and no allocation, as writeCapped has to work inside a signal handler.
void writeAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;  // a full disk or a closed descriptor: the log is best effort
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

}  // namespace

void writeCapped(const char* const* parts, const std::size_t* sizes, int n) {
    int fd = g_logFd.load();
    if (fd < 0) return;
    // The cap is tested once, before the first part, so a logical write is not cut in the middle
    // and the file may end somewhat above kLogCap.
    if (g_written.load() > kLogCap) return;
    long long total = 0;
    for (int i = 0; i < n; ++i) {
        writeAll(fd, parts[i], sizes[i]);
        total += static_cast<long long>(sizes[i]);
    }
    // fetch_add returns the count from before this write, so just the write that crosses the cap
    // sees both conditions hold. With the cap at 2097152, a count of 2097100 and 100 new bytes
    // give 2097200: the note follows, and later calls return at the test above. Landing exactly on
    // the cap still lets one more write through.
    long long before = g_written.fetch_add(total);
    if (before <= kLogCap && before + total > kLogCap) {
        static const char kNote[] = "(log full: nothing more is written this run)\n";
        writeAll(fd, kNote, sizeof kNote - 1);  // not counted: it is the last thing written
    }
}

}  // namespace detail

namespace {

std::mutex g_mu;  // held for the whole of every line() call
std::string g_dir;
std::string g_version;
std::deque<std::string> g_recent;

void writeText(const std::string& text) {
    const char* parts[] = {text.data()};
    std::size_t sizes[] = {text.size()};
    detail::writeCapped(parts, sizes, 1);
}

// The unsigned parameter matters: a negative char would index outside kHex. For 0x1B the indices
// are 1 and 11, giving "\x1b".
void appendHex2(std::string& out, unsigned char c) {
    static const char kHex[] = "0123456789abcdef";
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
}

// Length of the valid UTF-8 sequence at s[i], 0 when it is not one.
std::size_t utf8Length(const std::string& s, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = at(i);
    std::size_t need = 0;
    // These bounds apply to the second byte alone. The narrowed ranges reject overlong forms
    // (after E0 and F0), surrogates (after ED) and values above U+10FFFF (after F4); further bytes
    // use the plain 80..BF range.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) need = 1;
    else if (c == 0xE0) { need = 2; lo = 0xA0; }
    else if (c >= 0xE1 && c <= 0xEC) need = 2;
    else if (c == 0xED) { need = 2; hi = 0x9F; }  // no UTF-16 surrogates
    else if (c >= 0xEE && c <= 0xEF) need = 2;
    else if (c == 0xF0) { need = 3; lo = 0x90; }
    else if (c >= 0xF1 && c <= 0xF3) need = 3;
    else if (c == 0xF4) { need = 3; hi = 0x8F; }
    else return 0;
    // i + need is the index of the last byte of the sequence. A lone C3 at the end of a one-byte
    // text gives 0 + 1 >= 1 and counts as invalid, which also keeps the reads below inside the
    // string.
    if (i + need >= s.size()) return 0;  // cut short at the end of the text
    if (at(i + 1) < lo || at(i + 1) > hi) return 0;
    for (std::size_t k = 2; k <= need; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
    return need + 1;
}

}  // namespace

std::string escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\t') out += "\\t";
            else if (c < 0x20 || c == 0x7F) appendHex2(out, c);
            else out += static_cast<char>(c);
            ++i;
            continue;
        }
        // Each pass consumes either a whole valid sequence or a single bad byte, so decoding picks
        // up again right after the damage.
        std::size_t len = utf8Length(text, i);
        if (len == 0) {
            appendHex2(out, c);  // a stray byte: shown, never passed on raw
            ++i;
            continue;
        }
        // A nonzero length here is at least 2, so the second byte exists. A valid sequence
        // starting with E2 has three bytes, which makes the look at i + 2 below valid too.
        unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
        // C1 controls (U+0080..U+009F, NEL among them) and the Unicode line and
        // paragraph separators break lines in some viewers.
        bool c1Control = c == 0xC2 && c1 <= 0x9F;
        bool separator = c == 0xE2 && c1 == 0x80 &&
                         (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                          static_cast<unsigned char>(text[i + 2]) == 0xA9);
        if (c1Control) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c1);
            out += buf;
        } else if (separator) {
            out += static_cast<unsigned char>(text[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
        } else {
            out.append(text, i, len);
        }
        i += len;
    }
    return out;
}

std::string timeStamp(bool withDate) {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r fills the caller's own struct, so threads stamping lines at the same time share
    // no static buffer.
    localtime_r(&now, &tm);
    char buf[40];
    std::strftime(buf, sizeof buf, withDate ? "%Y-%m-%d %H:%M:%S" : "%H:%M:%S", &tm);
    return buf;
}

// Linux file names are bytes and the program's paths are UTF-8 already:
// the path is taken as it is.
std::filesystem::path u8path(const std::string& path) { return std::filesystem::path(path); }

// Takes g_mu itself, and the mutex is not recursive: calling this, dir() or logPath() with g_mu
// held would deadlock. Before init the bare file name comes back, which is relative to the working
// directory.
std::string join(const std::string& fileName) {
    std::string d;
    {
        std::lock_guard<std::mutex> lock(g_mu);
        d = g_dir;
    }
    if (d.empty()) return fileName;
    return (u8path(d) / fileName).string();
}

std::string dir() {
    std::lock_guard<std::mutex> lock(g_mu);
    return g_dir;
}

std::string logPath() { return join("pixaroon_log.txt"); }

void init(const std::string& folder, const char* version) {
    {
        // The lock covers just these assignments and must be released before join() below, which
        // takes it again.
        std::lock_guard<std::mutex> lock(g_mu);
        g_dir = folder;
        g_version = version ? version : "";
    }
    std::string path = join("pixaroon_log.txt");
    std::error_code ec;
    if (std::filesystem::exists(u8path(path), ec)) {
        // rename replaces an older previous log. Its error is ignored, and O_TRUNC below then
        // empties the file that stayed in place.
        std::filesystem::rename(u8path(path), u8path(join("pixaroon_log_prev.txt")), ec);
    }
    int fd = ::open(u8path(path).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // The new descriptor is published before the old one is closed. If open failed, -1 is stored
    // and file output stops while line() keeps filling the in-memory copies.
    int old = detail::g_logFd.exchange(fd);
    if (old >= 0) ::close(old);
    detail::g_written.store(0);  // a new file: the cap counts from here

    std::string header = "Pixaroon " + escape(g_version) + " started " + timeStamp(true) + "\n" +
                         osInfo() + "\n" + "Folder: " + escape(folder) + "\n";
    writeText(header);
    // Comes after the folder is stored and with g_mu free, since the handlers' buffers are
    // prepared for the current folder.
    detail::installCrashHandlers(g_version);
}

void line(const std::string& text) {
    std::lock_guard<std::mutex> lock(g_mu);
    std::string entry = timeStamp(false) + "  " + escape(text);
    g_recent.push_back(entry);
    while (g_recent.size() > static_cast<std::size_t>(detail::kRecentMax)) g_recent.pop_front();

    // The crash handler's copy: fixed storage, filled before the count moves on.
    unsigned index = detail::g_ring.count.load(std::memory_order_relaxed);
    // The ring overwrites its oldest entry: with 30 slots, index 31 goes to slot 1.
    int slot = static_cast<int>(index % detail::kRecentMax);
    int len = static_cast<int>(std::min<std::size_t>(entry.size(), detail::kRecentBytes));
    // A crash can interrupt the copy at any point. Length 0 marks the slot empty while its text
    // changes; the release stores then make the text visible before its length, and the length
    // before the new count. The text has no terminator, so the length is its sole bound.
    detail::g_ring.len[slot].store(0, std::memory_order_relaxed);
    std::memcpy(detail::g_ring.text[slot], entry.data(), static_cast<std::size_t>(len));
    detail::g_ring.len[slot].store(len, std::memory_order_release);
    detail::g_ring.count.store(index + 1, std::memory_order_release);

    // The line feed is added after both in-memory copies were made, so those hold the entry
    // without it.
    entry += '\n';
    writeText(entry);
}

std::vector<std::string> recentLines() {
    std::lock_guard<std::mutex> lock(g_mu);
    return std::vector<std::string>(g_recent.begin(), g_recent.end());
}

void resetForTests() {
    std::lock_guard<std::mutex> lock(g_mu);
    int old = detail::g_logFd.exchange(-1);
    if (old >= 0) ::close(old);
    detail::g_written.store(0);
    detail::g_ring.count.store(0);
    g_recent.clear();
    g_dir.clear();
    g_version.clear();
    // Runs with g_mu held, so it must not call line(), join() or anything else that locks it.
    detail::resetCrashForTests();
}

}  // namespace applog
