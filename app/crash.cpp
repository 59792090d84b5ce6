// Crash capture on Linux: signal handlers for the faults, a terminate
// handler, and the crash report they write.
//
// Sections: text builder, code addresses, report, signal handler, terminate
// handler, installation, system line, taking the report.
//
// The signal handler runs in a process whose heap or locks may be broken: it
// allocates nothing, takes no lock (dladdr's loader lock aside), formats with
// its own builder into static buffers and writes with write(2). Everything it
// needs that would allocate (the crash file's path, the version, the system
// line, the time zone offset) is prepared when the handlers are installed.
#include "app/applog.h"

#include "app/applog_internal.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/utsname.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <system_error>
#include <vector>

#include "nes/fileio.h"

namespace applog {

namespace {

constexpr int kMaxFrames = 48;
// Far above any report this module writes (g_report below), and small enough to show.
constexpr unsigned long long kMaxReportBytes = 1 << 20;

// ---- Text builder ------------------------------------------------------
// Appends into fixed storage and cuts silently when it is full.
struct Out {
    char* p;
    std::size_t cap;
    std::size_t n = 0;

    void put(const char* s, std::size_t len) {
        if (len > cap - n) len = cap - n;
        std::memcpy(p + n, s, len);
        n += len;
    }
    void put(const char* s) { put(s, std::strlen(s)); }
    void ch(char c) {
        if (n < cap) p[n++] = c;
    }
    void hex(std::uint64_t v) {
        char b[16];
        int k = 0;
        do {
            b[k++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v);
        while (k) ch(b[--k]);
    }
    void dec(long long v) {
        if (v < 0) {
            ch('-');
            v = -v;
        }
        char b[20];
        int k = 0;
        do {
            b[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (k) ch(b[--k]);
    }
    void two(int v) {
        ch(static_cast<char>('0' + v / 10 % 10));
        ch(static_cast<char>('0' + v % 10));
    }
};

alignas(16) char g_altStack[1 << 16];
char g_report[1 << 17];
char g_desc[4096];
char g_stack[kMaxFrames * 640];
char g_crashPath[4096];
char g_version[128];
char g_os[512];
long g_gmtoff = 0;
std::atomic<bool> g_crashed{false};
bool g_installed = false;

void copyInto(char* dst, std::size_t cap, const std::string& s) {
    std::size_t n = s.size() < cap - 1 ? s.size() : cap - 1;
    std::memcpy(dst, s.data(), n);
    dst[n] = '\0';
}

// Local date and time from the clock and the offset taken at installation:
// localtime_r may take the time-zone lock, which the faulting thread may hold.
void putDateTime(Out& o) {
    long long t = static_cast<long long>(std::time(nullptr)) + g_gmtoff;
    long long days = t / 86400, secs = t % 86400;
    if (secs < 0) {
        secs += 86400;
        --days;
    }
    // Civil date from days since 1970-01-01 (proleptic Gregorian calendar).
    long long z = days + 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    long long y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    o.two(static_cast<int>(y / 100));
    o.two(static_cast<int>(y % 100));
    o.ch('-');
    o.two(m);
    o.ch('-');
    o.two(d);
    o.ch(' ');
    o.two(static_cast<int>(secs / 3600));
    o.ch(':');
    o.two(static_cast<int>(secs / 60 % 60));
    o.ch(':');
    o.two(static_cast<int>(secs % 60));
}

// ---- Code addresses ----------------------------------------------------
void putWhere(Out& o, std::uint64_t address) {
    Dl_info info{};
    if (address == 0 || dladdr(reinterpret_cast<void*>(address), &info) == 0 || !info.dli_fbase) {
        o.put("0x");
        o.hex(address);
        return;
    }
    const char* file = info.dli_fname ? info.dli_fname : "";
    const char* base = std::strrchr(file, '/');
    base = base ? base + 1 : file;
    if (!*base) base = "?";
    for (const char* c = base; *c; ++c) {
        unsigned char u = static_cast<unsigned char>(*c);
        o.ch(u < 0x20 || u >= 0x7F ? '?' : static_cast<char>(u));  // the report stays plain ASCII here
    }
    std::uint64_t fbase = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
    std::uint64_t offset = address - fbase;
    // A position-independent module links at 0, so its offset is the address
    // addr2line wants; a fixed-address executable runs at its link address.
    std::uint64_t preferred = offset;
    const unsigned char* header = static_cast<const unsigned char*>(info.dli_fbase);
    if (std::memcmp(header, ELFMAG, SELFMAG) == 0 &&
        reinterpret_cast<const ElfW(Ehdr)*>(header)->e_type == ET_EXEC)
        preferred = address;
    o.put("+0x");
    o.hex(offset);
    o.put(" (0x");
    o.hex(preferred);
    o.ch(')');
    if (info.dli_sname && info.dli_saddr) {
        o.ch(' ');
        std::size_t len = std::strlen(info.dli_sname);
        o.put(info.dli_sname, len < 300 ? len : 300);
        o.put("+0x");
        o.hex(address - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
    }
}

// ---- Report ------------------------------------------------------------
void writeAllFd(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Callers have already won g_crashed.
void writeCrashRaw(const char* desc, std::size_t descLen, const char* stack, std::size_t stackLen) {
    Out r{g_report, sizeof g_report};
    r.put("Pixaroon ");
    r.put(g_version);
    r.put(" crashed at ");
    putDateTime(r);
    r.ch('\n');
    r.put(g_os);
    r.put("\n\n");
    r.put(desc, descLen);
    r.ch('\n');
    if (stackLen > 0) {
        r.put("\nStack (module + offset):\n");
        r.put(stack, stackLen);
    }
    r.put("\nLast log lines:\n");
    // The ring is plain storage: a line another thread is writing right now
    // may come out garbled, but reading it can never fault.
    const detail::RecentRing& ring = detail::g_ring;
    unsigned count = ring.count.load(std::memory_order_acquire);
    unsigned shown = count < static_cast<unsigned>(detail::kRecentMax) ? count : detail::kRecentMax;
    for (unsigned i = count - shown; i != count; ++i) {
        int slot = static_cast<int>(i % detail::kRecentMax);
        int len = ring.len[slot].load(std::memory_order_acquire);
        if (len < 0) len = 0;
        if (len > detail::kRecentBytes) len = detail::kRecentBytes;
        r.put("  ");
        r.put(ring.text[slot], static_cast<std::size_t>(len));
        r.ch('\n');
    }

    if (g_crashPath[0]) {
        // O_NONBLOCK: a named pipe in the report's place must not hold the dying process.
        int fd = ::open(g_crashPath, O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd >= 0) {
            writeAllFd(fd, g_report, r.n);
            ::close(fd);
        }
    }
    static const char kMark[] = "\n=== CRASH ===\n";
    const char* parts[] = {kMark, g_report};
    std::size_t sizes[] = {sizeof kMark - 1, r.n};
    detail::writeCapped(parts, sizes, 2);
}

// Appends up to kMaxFrames frame lines, starting at frames[first].
std::size_t putFrames(Out& s, void* const* frames, int first, int count, int already) {
    int lines = already;
    for (int i = first; i < count && lines < kMaxFrames; ++i, ++lines) {
        s.put("  ");
        putWhere(s, reinterpret_cast<std::uintptr_t>(frames[i]));
        s.ch('\n');
    }
    return static_cast<std::size_t>(lines);
}

// ---- Signal handler ----------------------------------------------------
const char* signalName(int sig) {
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

const char* signalText(int sig, const siginfo_t* si, bool nearStack) {
    switch (sig) {
    case SIGSEGV: return nearStack ? "stack overflow" : "segmentation fault (bad memory read / write)";
    case SIGBUS: return "bus error (bad memory access)";
    case SIGILL: return "illegal instruction";
    case SIGABRT: return "abort (the program stopped itself)";
    case SIGFPE:
        if (si && si->si_code == FPE_INTDIV) return "integer divide by zero";
        if (si && si->si_code == FPE_INTOVF) return "integer overflow";
        return "arithmetic error";
    default: return "fatal signal";
    }
}

// How the signal came: raised by the kernel for a fault of this process, or sent (kill, sigqueue,
// raise, abort). Only a fault has an address; only a sent signal has a sender, whose process id
// shares its storage with the address.
enum class Origin { Fault, Itself, Process, Other };

Origin originOf(const siginfo_t* si) {
    if (!si || si->si_code > 0) return Origin::Fault;  // SI_KERNEL too: raised by the kernel
    if (si->si_code != SI_USER && si->si_code != SI_QUEUE && si->si_code != SI_TKILL) return Origin::Other;
    return si->si_pid == ::getpid() ? Origin::Itself : Origin::Process;
}

void onSignal(int sig, siginfo_t* si, void* context) {
    int savedErrno = errno;
    if (!g_crashed.exchange(true)) {
        const Origin origin = originOf(si);
        std::uint64_t pc = 0, sp = 0;
        const char* access = "Accessing";
        const ucontext_t* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
        if (uc) {
            pc = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
            sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
            // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
            long long err = uc->uc_mcontext.gregs[REG_ERR];
            access = (err & 16) ? "Executing" : (err & 2) ? "Writing" : "Reading";
        }
#elif defined(__aarch64__)
        if (uc) {
            pc = uc->uc_mcontext.pc;
            sp = uc->uc_mcontext.sp;
        }
#else
        (void)uc;
#endif
        std::uint64_t faultAddr =
            si && origin == Origin::Fault ? reinterpret_cast<std::uintptr_t>(si->si_addr) : 0;
        // A fault just below the stack pointer is the guard page: the stack ran out.
        bool nearStack = origin == Origin::Fault && sig == SIGSEGV && sp != 0 && faultAddr < sp + 4096 && faultAddr + 65536 > sp;

        Out d{g_desc, sizeof g_desc};
        d.put("Signal ");
        d.dec(sig);
        d.put(" (");
        d.put(signalName(sig));
        d.put("): ");
        if (origin == Origin::Process) {
            d.put("sent by process ");
            d.dec(si->si_pid);
        } else if (origin == Origin::Itself && sig != SIGABRT) {  // abort() keeps its own text
            d.put("raised by the program itself");
        } else if (origin == Origin::Other) {
            d.put("sent, not raised by a fault");
        } else {
            d.put(signalText(sig, si, nearStack));
        }
        if (origin == Origin::Fault && (sig == SIGSEGV || sig == SIGBUS)) {
            d.ch('\n');
            d.put(access);
            d.put(" address 0x");
            d.hex(faultAddr);
        }
        d.put("\nAt ");
        putWhere(d, pc);

        // The walk starts at the faulting instruction: the frames of this
        // handler and the kernel's signal trampoline above it are dropped. A
        // jump to address 0 leaves nothing to walk from.
        Out s{g_stack, sizeof g_stack};
        if (pc != 0) {
            void* frames[kMaxFrames + 16];
            int n = backtrace(frames, kMaxFrames + 16);
            int first = -1;
            for (int i = 0; i < n; ++i)
                if (reinterpret_cast<std::uintptr_t>(frames[i]) == pc) {
                    first = i;
                    break;
                }
            if (first >= 0) {
                putFrames(s, frames, first, n, 0);
            } else {
                void* pcFrame[1] = {reinterpret_cast<void*>(pc)};
                putFrames(s, pcFrame, 0, 1, 0);
                putFrames(s, frames, 0, n, 1);
            }
        }
        writeCrashRaw(g_desc, d.n, g_stack, s.n);
    }
    // The default action: returning re-delivers the signal (or re-runs the
    // faulting instruction) with no handler, so the process ends as it would
    // have, core dump included.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
    errno = savedErrno;
}

}  // namespace

// ---- Terminate handler -------------------------------------------------
void onTerminate() {
    std::string desc;
    if (std::exception_ptr e = std::current_exception()) {
        desc = "Unhandled C++ exception";
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& x) {
            desc += ": ";
            desc += escape(x.what());
        } catch (...) {
            desc += " (not a std::exception)";
        }
    } else {
        desc = "std::terminate called";
    }
    void* frames[kMaxFrames];
    int n = backtrace(frames, kMaxFrames);
    char buf[kMaxFrames * 640];
    Out s{buf, sizeof buf};
    putFrames(s, frames, 0, n, 0);
    writeCrash(desc, std::string(buf, s.n));
    std::abort();
}

void writeCrash(const std::string& description, const std::string& stack) {
    if (g_crashed.exchange(true)) return;  // the first crash of the process wins
    writeCrashRaw(description.data(), description.size(), stack.data(), stack.size());
}

std::string where(std::uint64_t address) {
    char buf[1024];
    Out o{buf, sizeof buf};
    putWhere(o, address);
    return std::string(buf, o.n);
}

// ---- Installation ------------------------------------------------------
namespace detail {

void installCrashHandlers(const std::string& version) {
    copyInto(g_crashPath, sizeof g_crashPath, join("pixaroon_crash.txt"));
    if (join("pixaroon_crash.txt").size() >= sizeof g_crashPath) g_crashPath[0] = '\0';
    copyInto(g_version, sizeof g_version, escape(version));
    copyInto(g_os, sizeof g_os, osInfo());
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    g_gmtoff = tm.tm_gmtoff;

    if (g_installed) return;
    g_installed = true;

    // backtrace() loads the unwinder on its first call and dladdr may resolve
    // lazily: both happen here, not inside a handler with a broken heap.
    void* warm[4];
    backtrace(warm, 4);
    Dl_info info;
    dladdr(reinterpret_cast<void*>(&installCrashHandlers), &info);

    // A stack overflow leaves no room for the handler on the thread's own stack.
    stack_t ss{};
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof g_altStack;
    ss.ss_flags = 0;
    sigaltstack(&ss, nullptr);

    struct sigaction sa {};
    sa.sa_sigaction = onSignal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
    std::set_terminate(onTerminate);
}

void resetCrashForTests() { g_crashed.store(false); }

}  // namespace detail

// ---- System line -------------------------------------------------------
namespace {

std::string prettyOsName() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::vector<unsigned char> bytes;
        if (!nes::readFile(path, bytes, 65536)) continue;
        std::istringstream in(std::string(bytes.begin(), bytes.end()));
        std::string text;
        while (std::getline(in, text)) {
            if (text.rfind("PRETTY_NAME=", 0) != 0) continue;
            std::string v = text.substr(12);
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
                v = v.substr(1, v.size() - 2);
            std::string out;
            for (std::size_t i = 0; i < v.size(); ++i) {
                if (v[i] == '\\' && i + 1 < v.size()) ++i;  // shell-style escapes
                out += v[i];
            }
            return out;
        }
    }
    return {};
}

}  // namespace

std::string osInfo() {
    static std::once_flag once;
    static std::string line;
    std::call_once(once, [] {
        std::string pretty = prettyOsName();
        utsname u{};
        std::string kernel = "Linux", machine;
        if (uname(&u) == 0) {
            kernel = std::string(u.sysname) + " " + u.release;
            machine = u.machine;
        }
        line = pretty.empty() ? kernel : pretty + ", " + kernel;
        if (!machine.empty()) line += ", " + machine;
        line = escape(line);
    });
    return line;
}

// ---- Taking the report -------------------------------------------------
std::string takeCrashReport() {
    std::string path = join("pixaroon_crash.txt");
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(u8path(path), ec))) return {};
    // Reports are written whole by a dying process and never come near the limit; a file that is
    // no report (a pipe, a folder, something huge) is named in the log and left where it is.
    std::vector<unsigned char> bytes;
    std::string error;
    if (!nes::readFile(path, bytes, kMaxReportBytes, &error)) {
        line("Crash report: " + error);
        return {};
    }
    const std::string text(bytes.begin(), bytes.end());
    std::string last = join("pixaroon_crash_last.txt");
    std::filesystem::remove(u8path(last), ec);
    std::filesystem::rename(u8path(path), u8path(last), ec);
    return text.empty() ? std::string("(empty report)") : text;
}

}  // namespace applog
