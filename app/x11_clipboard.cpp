#include "app/x11_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>

#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

#include "app/platform.h"
#include "nes/dib.h"

namespace {

// How long the owner may take for each answer (the list of targets, the bytes, each piece of an
// incremental transfer) before the clipboard counts as not answering.
constexpr int kAnswerMs = 1500;
// The frame waits while a transfer runs, so a whole transfer has a deadline, and an owner that
// answers each piece in time but sends little is given up once the grace of one answer is over:
// a local owner sends hundreds of megabytes a second.
constexpr int kTransferMs = 10000;
constexpr double kMinBytesPerSecond = 1 << 20;
// An owner may list any number of targets; real ones list a few dozen.
constexpr unsigned long kMaxTargets = 512;

struct X11 {
    Display* display = nullptr;
    Window window = 0;  // ours: unmapped, the requestor of every transfer
    Atom clipboard = 0, targets = 0, incr = 0, property = 0;
};

X11 g_x;
bool g_xError = false;

// A hostile owner can list atoms that do not exist; Xlib's default answer to the error would end
// the process.
int ignoreXError(Display*, XErrorEvent*) {
    g_xError = true;
    return 0;
}

struct ErrorGuard {
    Display* display;
    int (*old)(Display*, XErrorEvent*);
    explicit ErrorGuard(Display* d) : display(d), old(XSetErrorHandler(ignoreXError)) {}
    ~ErrorGuard() {
        XSync(display, False);
        XSetErrorHandler(old);
    }
};

bool connect() {
    Display* d = glfwGetX11Display();
    if (!d) return false;
    if (g_x.display == d) return true;
    g_x = X11{};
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

using Clock = std::chrono::steady_clock;

// Waits for an event of this type on our window that `match` accepts, reading the connection
// without taking other windows' events from GLFW. Gives up at the answer's time, at the whole
// transfer's deadline, and when SIGTERM or SIGINT asks the program to close.
template <class Match>
bool waitForEvent(int type, XEvent& ev, Clock::time_point transferEnd, Match match) {
    const auto deadline = std::min(transferEnd, Clock::now() + std::chrono::milliseconds(kAnswerMs));
    if (platform::closeSignalPending()) return false;
    for (;;) {
        while (XCheckTypedWindowEvent(g_x.display, g_x.window, type, &ev))
            if (match(ev)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || platform::closeSignalPending()) return false;
        pollfd fd{ConnectionNumber(g_x.display), POLLIN, 0};
        poll(&fd, 1, int(std::min<long long>(left, 50)));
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

// Reads and deletes our property: its type, and its bytes appended to out (format-32 items are
// longs in memory). False when it cannot be read or would take out past `cap` bytes.
bool takeProperty(Atom& type, int& format, unsigned long& items, std::vector<unsigned char>& out, size_t cap) {
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(g_x.display, g_x.window, g_x.property, 0, 0, False, AnyPropertyType, &type, &format,
                           &items, &after, &data) != Success)
        return false;
    if (data) XFree(data);
    if (after > cap - std::min(cap, out.size())) {
        XDeleteProperty(g_x.display, g_x.window, g_x.property);
        return false;
    }
    data = nullptr;
    if (XGetWindowProperty(g_x.display, g_x.window, g_x.property, 0, long((after + 3) / 4), True, AnyPropertyType,
                           &type, &format, &items, &after, &data) != Success)
        return false;
    const size_t unit = format == 32 ? sizeof(long) : format == 16 ? sizeof(short) : 1;
    if (data && items) out.insert(out.end(), data, data + items * unit);
    if (data) XFree(data);
    return true;
}

// Asks the owner to put `target` on our property and reads it, following an incremental transfer
// piece by piece. False when the owner refuses, does not answer in time or sends too much.
bool transfer(Atom target, Atom& type, int& format, std::vector<unsigned char>& out, size_t cap) {
    dropStaleEvents();
    const Clock::time_point start = Clock::now(), end = start + std::chrono::milliseconds(kTransferMs);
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
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (seconds * 1000 > kAnswerMs && double(out.size()) < (seconds - kAnswerMs / 1000.0) * kMinBytesPerSecond)
            return false;
        const size_t before = out.size();
        if (!takeProperty(type, format, items, out, cap)) return false;
        // The owner's writing of the INCR property itself left a new-value event too; by now
        // that property is gone. Only an empty property that exists ends the transfer.
        if (type == None) continue;
        if (out.size() == before) return true;
    }
}

bool x11Targets(std::vector<std::string>& names) {
    names.clear();
    if (!connect()) return false;
    ErrorGuard guard(g_x.display);
    const Window owner = XGetSelectionOwner(g_x.display, g_x.clipboard);
    GLFWwindow* ours = glfwGetCurrentContext();
    // Our own window never answers while we wait here, and holds only text.
    if (owner == None || (ours && owner == glfwGetX11Window(ours))) return true;
    Atom type = 0;
    int format = 0;
    std::vector<unsigned char> bytes;
    if (!transfer(g_x.targets, type, format, bytes, kMaxTargets * sizeof(long))) return false;
    if (format != 32) return true;
    std::vector<Atom> atoms(bytes.size() / sizeof(long));
    for (size_t i = 0; i < atoms.size(); ++i) {
        long v;
        std::copy(bytes.begin() + i * sizeof(long), bytes.begin() + (i + 1) * sizeof(long),
                  reinterpret_cast<unsigned char*>(&v));
        atoms[i] = Atom(v);
    }
    for (Atom atom : atoms) {
        g_xError = false;
        char* name = atom ? XGetAtomName(g_x.display, atom) : nullptr;
        if (name && !g_xError) names.emplace_back(name);
        if (name) XFree(name);
    }
    return true;
}

bool x11Fetch(const std::string& target, std::vector<unsigned char>& out) {
    out.clear();
    if (!connect()) return false;
    ErrorGuard guard(g_x.display);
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

void clipboardDisconnect() {
    if (g_x.display && g_x.window) XDestroyWindow(g_x.display, g_x.window);
    g_x = X11{};
}

void setClipboardSeam(const ClipboardSeam& seam) {
    g_seam.targets = seam.targets ? seam.targets : x11Targets;
    g_seam.fetch = seam.fetch ? seam.fetch : x11Fetch;
}

bool readClipboardPicture(nes::Image& out, std::string& message) {
    std::vector<std::string> targets;
    if (!g_seam.targets(targets)) {
        message = "Could not open the clipboard.";
        return false;
    }
    const auto offered = [&](const char* t) { return std::find(targets.begin(), targets.end(), t) != targets.end(); };
    std::vector<unsigned char> bytes;
    std::string pngError;
    if (offered("image/png") && g_seam.fetch("image/png", bytes) &&
        nes::decodeImage(bytes.data(), bytes.size(), out, pngError))
        return true;
    // The same BMP file under the names programs have used for it.
    for (const char* target : {"image/bmp", "image/x-bmp", "image/x-MS-bmp"}) {
        std::string ignored;
        if (offered(target) && g_seam.fetch(target, bytes) && nes::decodeBmp(bytes.data(), bytes.size(), out, ignored))
            return true;
    }
    message = pngError.empty() ? "The clipboard has no image. Copy an image (or a part of one) first." : pngError;
    return false;
}
