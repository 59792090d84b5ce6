#include "app/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <iterator>
#include <mutex>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "app/platform.h"
#include "nes/dib.h"

namespace {

// How long the owner may take for each answer (the list of targets, the bytes, each piece of an
// incremental transfer) before the clipboard counts as not answering.
constexpr int kAnswerMs = 1500;
// A whole transfer has a deadline, so a slow owner never keeps a read (and the picture the user
// waits for) going for long, and an owner that answers each piece in time but sends little is
// given up once the grace of one answer is over: a local owner sends hundreds of megabytes a second.
constexpr int kTransferMs = 10000;
constexpr double kMinBytesPerSecond = 1 << 20;
// An owner may list any number of targets; real ones list a few dozen.
constexpr unsigned long kMaxTargets = 512;

struct X11 {
    Display* display = nullptr;
    Window window = 0;  // ours: unmapped, the requestor of every transfer
    Atom clipboard = 0, targets = 0, incr = 0, property = 0;
};

// One read runs on one thread with a connection of its own to the X server: its events never
// pass through GLFW's connection (whose event loop would take them) and its waits never hold the
// frame. The read's request, its connection and whether an answer came too late belong to the thread.
thread_local const ClipboardAsk* t_ask = nullptr;
thread_local X11 g_x;
thread_local bool t_tooSlow = false;

bool connect() {
    if (g_x.display) return true;
    if (!t_ask || t_ask->display.empty()) return false;
    Display* d = XOpenDisplay(t_ask->display.c_str());
    if (!d) return false;
    g_x.display = d;
    g_x.window = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
    // Incremental transfers are paced by changes of the property on our window.
    XSelectInput(d, g_x.window, PropertyChangeMask);
    g_x.clipboard = XInternAtom(d, "CLIPBOARD", False);
    g_x.targets = XInternAtom(d, "TARGETS", False);
    g_x.incr = XInternAtom(d, "INCR", False);
    g_x.property = XInternAtom(d, "PIXAROON_CLIPBOARD", False);
    return true;
}

void disconnect() {
    if (!g_x.display) return;
    XDestroyWindow(g_x.display, g_x.window);
    XCloseDisplay(g_x.display);
    g_x = X11{};
}

bool cancelled() { return platform::closeSignalPending() || (t_ask && t_ask->cancel && t_ask->cancel->load()); }

// The targets a picture can come as, in the order they are tried: a PNG, then the same BMP file
// under the names programs have used for it.
constexpr const char* kPictureTargets[] = {"image/png", "image/bmp", "image/x-bmp", "image/x-MS-bmp"};

using Clock = std::chrono::steady_clock;

std::mutex g_clockMu;
ClipboardClock g_clock;

Clock::time_point now() {
    std::lock_guard<std::mutex> lock(g_clockMu);
    return g_clock.now ? g_clock.now() : Clock::now();
}

void waitedIdle(int ms) {
    std::lock_guard<std::mutex> lock(g_clockMu);
    if (g_clock.idle) g_clock.idle(ms);
}

// Waits for an event of this type on our window that `match` accepts. Gives up at the answer's
// time or the whole transfer's deadline (the owner was too slow), and when the read is cancelled
// or SIGTERM or SIGINT asks the program to close.
template <class Match>
bool waitForEvent(int type, XEvent& ev, Clock::time_point transferEnd, Match match) {
    const auto deadline = std::min(transferEnd, now() + std::chrono::milliseconds(kAnswerMs));
    if (cancelled()) return false;
    for (;;) {
        while (XCheckTypedWindowEvent(g_x.display, g_x.window, type, &ev))
            if (match(ev)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now()).count();
        if (cancelled()) return false;
        if (left <= 0) {
            t_tooSlow = true;
            return false;
        }
        pollfd fd{ConnectionNumber(g_x.display), POLLIN, 0};
        const int wait = int(std::min<long long>(left, 50));
        if (poll(&fd, 1, wait) == 0) waitedIdle(wait);
    }
}

// Answers left over from a request that timed out must not be taken for the next one's.
void dropStaleEvents() {
    XEvent ev;
    while (XCheckTypedWindowEvent(g_x.display, g_x.window, SelectionNotify, &ev)) {
    }
    while (XCheckTypedWindowEvent(g_x.display, g_x.window, PropertyNotify, &ev)) {
    }
    XDeleteProperty(g_x.display, g_x.window, g_x.property);
}

// Reads and deletes our property in one request: its type, and its bytes appended to out
// (format-32 items are longs in memory). False when it cannot be read or would take out past `cap`
// bytes. One request, because during an incremental transfer the owner writes its next piece as
// soon as we delete the last: a look at the size followed by a read could see no property, then
// find a new piece there and read none of it (the size asked for was 0), which looks like the empty
// piece that ends the transfer.
bool takeProperty(Atom& type, int& format, unsigned long& items, std::vector<unsigned char>& out, size_t cap) {
    const size_t room = cap - std::min(cap, out.size());
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // One 32-bit unit more than there is room for, so a property too large for it shows as such.
    // The server deletes the property only when this read took all of it.
    if (XGetWindowProperty(g_x.display, g_x.window, g_x.property, 0, long(room / 4 + 1), True, AnyPropertyType,
                           &type, &format, &items, &after, &data) != Success)
        return false;
    const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    const bool fits = after == 0 && items <= room / unit;
    if (fits && data && items) out.insert(out.end(), data, data + items * unit);
    if (data) XFree(data);
    if (!fits) XDeleteProperty(g_x.display, g_x.window, g_x.property);
    return fits;
}

// Asks the owner to put `target` on our property and reads it, following an incremental transfer
// piece by piece. False when the owner refuses, does not answer in time or sends too much.
bool transfer(Atom target, Atom& type, int& format, std::vector<unsigned char>& out, size_t cap) {
    dropStaleEvents();
    const Clock::time_point start = now(), end = start + std::chrono::milliseconds(kTransferMs);
    XConvertSelection(g_x.display, g_x.clipboard, target, g_x.property, g_x.window, CurrentTime);
    XFlush(g_x.display);
    XEvent ev;
    if (!waitForEvent(SelectionNotify, ev, end,
                      [&](const XEvent& e) { return e.xselection.selection == g_x.clipboard; }))
        return false;
    if (ev.xselection.property == None) return false;
    unsigned long items = 0;
    out.clear();
    if (!takeProperty(type, format, items, out, cap)) return false;
    if (type != g_x.incr) return true;
    // Deleting the INCR property asked for the first piece; each piece arrives as a new value
    // and an empty one ends the transfer.
    out.clear();
    for (;;) {
        const auto newValue = [&](const XEvent& e) {
            return e.xproperty.atom == g_x.property && e.xproperty.state == PropertyNewValue;
        };
        if (!waitForEvent(PropertyNotify, ev, end, newValue)) return false;
        const double seconds = std::chrono::duration<double>(now() - start).count();
        if (seconds * 1000 > kAnswerMs && double(out.size()) < (seconds - kAnswerMs / 1000.0) * kMinBytesPerSecond) {
            t_tooSlow = true;
            return false;
        }
        const size_t before = out.size();
        if (!takeProperty(type, format, items, out, cap)) return false;
        // The owner's writing of the INCR property itself left a new-value event too, so each
        // event may come after its piece was taken with the one before: a property that is gone
        // waits for the next. Only an empty property that exists (and was read whole) ends the
        // transfer.
        if (type == None) continue;
        if (out.size() == before) return true;
    }
}

bool x11Targets(std::vector<std::string>& names) {
    names.clear();
    if (!connect()) return false;
    const Window owner = XGetSelectionOwner(g_x.display, g_x.clipboard);
    // Our own window holds only text.
    if (owner == None || owner == Window(t_ask->ownWindow)) return true;
    Atom type = 0;
    int format = 0;
    std::vector<unsigned char> bytes;
    if (!transfer(g_x.targets, type, format, bytes, kMaxTargets * sizeof(long))) return false;
    if (format != 32) return true;
    // Only the picture targets are named, by comparing atoms: asking the server for the name of
    // an atom a hostile owner listed could fail, and an X error's handler is the whole program's.
    Atom known[std::size(kPictureTargets)];
    for (size_t k = 0; k < std::size(kPictureTargets); ++k) known[k] = XInternAtom(g_x.display, kPictureTargets[k], False);
    for (size_t i = 0; i + sizeof(long) <= bytes.size(); i += sizeof(long)) {
        long v;
        std::copy(bytes.begin() + i, bytes.begin() + i + sizeof(long), reinterpret_cast<unsigned char*>(&v));
        for (size_t k = 0; k < std::size(kPictureTargets); ++k)
            if (Atom(v) == known[k] && std::find(names.begin(), names.end(), kPictureTargets[k]) == names.end())
                names.emplace_back(kPictureTargets[k]);
    }
    return true;
}

bool x11Fetch(const std::string& target, std::vector<unsigned char>& out) {
    out.clear();
    if (!connect()) return false;
    Atom type = 0;
    int format = 0;
    if (!transfer(XInternAtom(g_x.display, target.c_str(), False), type, format, out, nes::kImageMaxBytes) ||
        format != 8) {
        out.clear();
        return false;
    }
    return true;
}

ClipboardSeam g_seam{x11Targets, x11Fetch};

}  // namespace

void setClipboardSeam(const ClipboardSeam& seam) {
    g_seam.targets = seam.targets ? seam.targets : x11Targets;
    g_seam.fetch = seam.fetch ? seam.fetch : x11Fetch;
}

void setClipboardClockForTests(ClipboardClock clock) {
    std::lock_guard<std::mutex> lock(g_clockMu);
    g_clock = std::move(clock);
}

ClipboardAsk clipboardAsk(std::shared_ptr<const std::atomic<bool>> cancel) {
    ClipboardAsk ask;
    ask.cancel = std::move(cancel);
    // Only the real clipboard needs GLFW's display (tests' stand-ins run without one).
    if (g_seam.targets != x11Targets) return ask;
    if (Display* d = glfwGetX11Display()) ask.display = DisplayString(d);
    if (GLFWwindow* ours = glfwGetCurrentContext()) ask.ownWindow = glfwGetX11Window(ours);
    return ask;
}

bool readClipboardPicture(const ClipboardAsk& ask, nes::Image& out, std::string& message) {
    t_ask = &ask;
    t_tooSlow = false;
    struct End {
        ~End() {
            disconnect();
            t_ask = nullptr;
        }
    } end;
    std::vector<std::string> targets;
    if (!g_seam.targets(targets)) {
        message = t_tooSlow ? kClipboardTooSlow : "Could not open the clipboard.";
        return false;
    }
    const auto offered = [&](const char* t) { return std::find(targets.begin(), targets.end(), t) != targets.end(); };
    std::vector<unsigned char> bytes;
    std::string pngError;
    for (const char* target : kPictureTargets) {
        if (!offered(target) || !g_seam.fetch(target, bytes)) continue;
        const bool png = std::strcmp(target, "image/png") == 0;
        std::string error;
        if (png ? nes::decodeImage(bytes.data(), bytes.size(), out, pngError)
                : nes::decodeBmp(bytes.data(), bytes.size(), out, error))
            return true;
    }
    // An owner too slow for any picture it offered did not say the clipboard holds none.
    message = !pngError.empty() ? pngError
              : t_tooSlow       ? kClipboardTooSlow
                                : "The clipboard has no image. Copy an image (or a part of one) first.";
    return false;
}
