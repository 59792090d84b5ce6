// Pictures from the real X clipboard: Debian's xclip owns the CLIPBOARD selection and serves a PNG
// made by ImageMagick, large enough to come in pieces (an incremental transfer), and the
// "file.importClip" shortcut brings it into the Import Image window as "Clipboard". Text on the
// clipboard gives the status line's message. Keeps a picture of the window for review.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "app/process.h"
#include "app/x11_clipboard.h"
#include "gui_fixture.h"
#include "tests/imagemagick.h"
#include "tests/waits.h"

// Xlib's macros (None, Status, ...) come last, after every other header.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3native.h>

namespace {

class ClipboardGui : public GuiFixture {
protected:
    // The X server has one CLIPBOARD: the test run starts these tests in parallel processes, so
    // each holds a lock for the display while it hands the clipboard around. The lock lives in
    // the temporary folder, which a test run makes its own and removes at its end.
    int clipboardLock = -1;
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        std::string file = std::string("pixaroon-clipboard-test") + (display ? display : "") + ".lock";
        std::replace(file.begin(), file.end(), '/', '_');
        std::error_code ec;
        std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
        if (ec) folder = "/tmp";
        const std::string name = (folder / file).string();
        clipboardLock = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        ASSERT_GE(clipboardLock, 0) << name;
        ASSERT_EQ(::flock(clipboardLock, LOCK_EX), 0);
        GuiFixture::SetUp();
    }
    void TearDown() override {
        setClipboardClockForTests({});
        // The owners a failed test left serving go with it.
        for (int id : xclips) platform::endProcess(id, 1000, true);
        GuiFixture::TearDown();
        if (clipboardLock >= 0) ::close(clipboardLock);  // closing lets the lock go
    }
    // Hands the clipboard to xclip, which serves `loops` requests in the background and then
    // ends; waits until it owns the selection. It runs in the foreground (-quiet) as a process of
    // ours, so the test ends it when it ends; its output goes nowhere: a background process
    // holding the test's output open would keep whoever reads it waiting.
    std::vector<int> xclips;
    bool xclipOwns(const std::vector<std::string>& arguments) {
        Display* d = glfwGetX11Display();
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(d, clipboard);
        std::vector<std::string> argv{"xclip", "-quiet", "-selection", "clipboard"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const int id = platform::startProcess(argv, platform::ProcessSetup{});
        if (id <= 0) return false;
        xclips.push_back(id);
        return waitUntil(
            [&] {
                const Window owner = XGetSelectionOwner(d, clipboard);
                return owner != None && owner != before;
            },
            id);
    }
    // Frames until the clipboard's read and the picture made from it are done (on threads of
    // their own); how many frames were drawn while the read was pending.
    int framesUntilRead() {
        const ImportState& s = editor->importState;
        int pending = 0;
        while (s.reading.valid() || s.picturing.valid() || s.pictureWanted) {
            pending += s.reading.valid();
            frames(1);
            usleep(5000);
        }
        return pending;
    }
};

TEST_F(ClipboardGui, PngFromXclipComesInAsClipboard) {
    if (!startLogged()) return;
    ASSERT_TRUE(haveImageMagick() && std::system("command -v xclip >/dev/null") == 0)
        << "ImageMagick and xclip are needed (scripts/setup.sh installs them)";
    // Noise does not compress: about 2 MB of PNG, more than xclip sends in one piece.
    const std::string png = (std::filesystem::path(dir) / "noise.png").string();
    ASSERT_TRUE(runCommand("convert -size 900x700 xc:white -seed 3 +noise Random -depth 8 -type TrueColor '" + png + "'"));
    ASSERT_GT(std::filesystem::file_size(png), 1500000u);
    nes::Image expect;
    std::string error;
    ASSERT_TRUE(nes::loadImageFile(png, expect, error)) << error;

    ASSERT_TRUE(xclipOwns({"-loops", "2", "-t", "image/png", "-i", png}));
    chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_V);
    framesUntilRead();
    const ImportState& s = editor->importState;
    ASSERT_EQ(s.name, "Clipboard") << editor->statusText;
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.source->width, 900);
    EXPECT_EQ(s.source->height, 700);
    EXPECT_TRUE(s.source->pixels == expect.pixels);
    EXPECT_EQ(editor->statusText, "Opened Clipboard in Import Image: 900x700.");
    ASSERT_TRUE(shown("Import"));
    EXPECT_TRUE(saveWindowShot("Import", "import_clipboard.png"));

    // Text only: the window keeps its picture and the status line says what is missing. (The
    // window's "Import as" question is open now and holds the keys, so the action is called.)
    const std::string text = (std::filesystem::path(dir) / "hello.txt").string();
    std::ofstream(text) << "hello";
    ASSERT_TRUE(xclipOwns({"-loops", "1", "-i", text}));
    editor->statusText.clear();
    EXPECT_TRUE(editor->importFromClipboard());
    framesUntilRead();
    EXPECT_EQ(editor->statusText, "The clipboard has no image. Copy an image (or a part of one) first.");
    EXPECT_EQ(s.name, "Clipboard");
    EXPECT_EQ(s.source->width, 900);
}

// The atoms a PNG owner of CLIPBOARD answers with.
struct OwnerAtoms {
    Atom targets, png, incr;
    explicit OwnerAtoms(Display* d)
        : targets(XInternAtom(d, "TARGETS", False)), png(XInternAtom(d, "image/png", False)),
          incr(XInternAtom(d, "INCR", False)) {}
};

// A PNG owner's answer to a request: TARGETS lists the PNG; the PNG, when `startPng`, starts an
// incremental transfer of `size` bytes, its pieces paced by the requestor deleting each one;
// anything else is refused. True when a transfer started.
bool answerAsPngOwner(Display* d, const XSelectionRequestEvent& rq, const OwnerAtoms& a, long size, bool startPng) {
    XSelectionEvent reply{};
    reply.type = SelectionNotify;
    reply.display = d;
    reply.requestor = rq.requestor;
    reply.selection = rq.selection;
    reply.target = rq.target;
    reply.property = rq.property;
    reply.time = rq.time;
    const bool starts = rq.target == a.png && startPng;
    if (rq.target == a.targets) {
        const long list[2] = {long(a.targets), long(a.png)};
        XChangeProperty(d, rq.requestor, rq.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 2);
    } else if (starts) {
        XSelectInput(d, rq.requestor, PropertyChangeMask);
        XChangeProperty(d, rq.requestor, rq.property, a.incr, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&size), 1);
    } else {
        reply.property = None;
    }
    XSendEvent(d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
    XFlush(d);
    return starts;
}

// The clock of the clipboard read's deadlines, driven by the test: it moves only by the read's own
// waits for the owner that ended with nothing come, so a loaded machine that stalls the owner or
// the read never makes a deadline pass sooner, and the seconds a test checks are the read's.
// `then` runs after each move (a test raises a signal at a time of the read's).
struct ReadClock {
    static std::atomic<long long>& ms() {
        static std::atomic<long long> passed{0};
        return passed;
    }
    static std::chrono::steady_clock::time_point now() {
        return std::chrono::steady_clock::time_point(std::chrono::milliseconds(ms().load()));
    }
    static void drive(std::function<void()> then = {}) {
        setClipboardClockForTests({now, [then](int waited) {
                                       ms() += waited;
                                       if (then) then();
                                   }});
    }
};

// An owner of CLIPBOARD on a connection of its own that offers a PNG and sends it as an
// incremental transfer of one byte a second, each piece well within the wait for one answer,
// until it goes. With answerDelayMs it answers every request only that long after it came. Its
// seconds are the read's (ReadClock), so the owner and the read's deadlines count the same time.
class DribblingOwner {
public:
    explicit DribblingOwner(int answerDelayMs = 0) : answerDelayMs_(answerDelayMs), thread_([this] { run(); }) {}
    ~DribblingOwner() {
        stop_ = true;
        thread_.join();
    }
    bool waitUntilOwning() {
        waitUntil([&] { return tried_.load(); });
        return owning_;
    }

private:
    const int answerDelayMs_;
    std::atomic<bool> stop_{false}, owning_{false}, tried_{false};
    std::thread thread_;

    static bool windowExists(Display* d, Window w) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return false;
        const bool found = std::find(children, children + count, w) != children + count;
        if (children) XFree(children);
        return found;
    }

    void run() {
        Display* d = XOpenDisplay(nullptr);
        if (!d) {
            tried_ = true;
            return;
        }
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const OwnerAtoms atoms(d);
        XSetSelectionOwner(d, clipboard, w, CurrentTime);
        XSync(d, False);
        owning_ = XGetSelectionOwner(d, clipboard) == w;
        tried_ = true;
        using Clock = std::chrono::steady_clock;
        Window requestor = 0;
        Atom property = 0;
        bool pieceDue = false;
        Clock::time_point due;
        std::vector<std::pair<Clock::time_point, XSelectionRequestEvent>> waiting;
        const auto answer = [&](const XSelectionRequestEvent& rq) {
            if (answerAsPngOwner(d, rq, atoms, 1 << 20, true)) {
                requestor = rq.requestor;
                property = rq.property;
            }
        };
        while (!stop_) {
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (ev.type == SelectionRequest) {
                    waiting.emplace_back(ReadClock::now() + std::chrono::milliseconds(answerDelayMs_), ev.xselectionrequest);
                } else if (ev.type == PropertyNotify && ev.xproperty.window == requestor &&
                           ev.xproperty.atom == property && ev.xproperty.state == PropertyDelete) {
                    pieceDue = true;
                    due = ReadClock::now() + std::chrono::seconds(1);
                }
            }
            while (!waiting.empty() && ReadClock::now() >= waiting.front().first) {
                // A requestor that gave up has closed its window by now: an answer to it would be an
                // X error, which ends the whole test program.
                if (!answerDelayMs_ || windowExists(d, waiting.front().second.requestor)) answer(waiting.front().second);
                waiting.erase(waiting.begin());
            }
            if (pieceDue && ReadClock::now() >= due) {
                const unsigned char byte = 0x89;
                XChangeProperty(d, requestor, property, atoms.png, 8, PropModeReplace, &byte, 1);
                XFlush(d);
                pieceDue = false;
            }
            usleep(5000);
        }
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
};

// An owner of CLIPBOARD on a connection of its own that offers a PNG and sends it as an
// incremental transfer of `piece`-byte pieces, writing each piece at the last moment the rules let
// it: after the reader deleted the one before, just before the reader's request that takes the
// property (a busy machine gives an owner that moment now and then). A reader that looked at the
// property before that request finds it changed by the time it reads.
class LateWritingOwner {
public:
    LateWritingOwner(std::vector<unsigned char> bytes, size_t piece) : bytes_(std::move(bytes)), piece_(piece) {
        d_ = XOpenDisplay(nullptr);
        if (!d_) return;
        w_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d_, "CLIPBOARD", False);
        atoms_.emplace(d_);
        XSetSelectionOwner(d_, clipboard, w_, CurrentTime);
        XSync(d_, False);
        if (XGetSelectionOwner(d_, clipboard) != w_) return;
        s_current = this;
        thread_ = std::thread([this] {
            while (!stop_) {
                {
                    std::lock_guard<std::mutex> hold(lock_);
                    handleEvents();
                }
                usleep(2000);
            }
        });
    }
    ~LateWritingOwner() {
        s_current = nullptr;
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (d_) XCloseDisplay(d_);
    }
    bool owns() const { return thread_.joinable(); }
    // Pieces written, the empty one that ends the transfer included.
    int piecesWritten() const { return pieces_; }

    // Called before every request that reads a property and deletes it.
    static void beforeTaking(Window window, Atom property) {
        if (LateWritingOwner* owner = s_current) owner->writeDuePiece(window, property);
    }

private:
    Display* d_ = nullptr;
    Window w_ = 0, requestor_ = 0;
    std::optional<OwnerAtoms> atoms_;
    Atom property_ = 0;
    const std::vector<unsigned char> bytes_;
    const size_t piece_;
    size_t sent_ = 0;
    bool due_ = false, done_ = false;
    std::atomic<int> pieces_{0};
    std::mutex lock_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    static inline std::atomic<LateWritingOwner*> s_current{nullptr};

    void handleEvents() {
        while (XPending(d_)) {
            XEvent ev;
            XNextEvent(d_, &ev);
            if (ev.type == SelectionRequest) {
                answer(ev.xselectionrequest);
            } else if (ev.type == PropertyNotify && ev.xproperty.window == requestor_ &&
                       ev.xproperty.atom == property_ && ev.xproperty.state == PropertyDelete && !done_) {
                due_ = true;
            }
        }
    }
    void answer(const XSelectionRequestEvent& rq) {
        if (answerAsPngOwner(d_, rq, *atoms_, long(bytes_.size()), !requestor_)) {
            requestor_ = rq.requestor;
            property_ = rq.property;
        }
    }
    void writeDuePiece(Window window, Atom property) {
        std::lock_guard<std::mutex> hold(lock_);
        // Every request the reader made so far has been answered, so the round trip brings the
        // event of its last deletion.
        XSync(d_, False);
        handleEvents();
        if (!due_ || window != requestor_ || property != property_) return;
        const size_t n = std::min(piece_, bytes_.size() - sent_);
        XChangeProperty(d_, requestor_, property_, atoms_->png, 8, PropModeReplace, bytes_.data() + sent_, int(n));
        XSync(d_, False);
        sent_ += n;
        due_ = false;
        done_ = n == 0;
        ++pieces_;
    }
};

// The seconds of the read's clock that `work` took.
double secondsOf(const std::function<void()>& work) {
    const auto start = ReadClock::now();
    work();
    return std::chrono::duration<double>(ReadClock::now() - start).count();
}

// An owner that sends its picture a byte a second is given up, not waited for: well within the
// transfer's 10-second deadline (the minimum rate ends it once the first answer's grace is over),
// and at once when SIGTERM asks the program to close meanwhile. The read runs on its own thread,
// so the window goes on drawing meanwhile.
TEST_F(ClipboardGui, SlowIncrementalOwnerIsGivenUpWithinTheDeadline) {
    if (!startLogged()) return;
    ReadClock::drive();
    const ImportState& s = editor->importState;
    {
        DribblingOwner owner;
        ASSERT_TRUE(owner.waitUntilOwning());
        int pending = 0;
        const double seconds = secondsOf([&] {
            EXPECT_TRUE(editor->importFromClipboard());
            pending = framesUntilRead();
        });
        EXPECT_GT(pending, 1);
        EXPECT_LT(seconds, 10.0);
        EXPECT_EQ(editor->statusText, kClipboardTooSlow);
        EXPECT_EQ(s.source->width, 0);
    }
    {
        DribblingOwner owner;
        ASSERT_TRUE(owner.waitUntilOwning());
        // The close request lands while the first piece is awaited, before any rate can be judged.
        EXPECT_TRUE(editor->importFromClipboard());
        // Raised 0.3 s into the read's wait for the first piece, on the read's clock.
        const auto raiseAt = ReadClock::now() + std::chrono::milliseconds(300);
        ReadClock::drive([raiseAt] {
            if (ReadClock::now() >= raiseAt && !platform::closeSignalPending()) platform::raiseCloseSignalForTests(SIGTERM);
        });
        const double seconds = secondsOf([&] { s.reading.wait(); });
        EXPECT_LT(seconds, 1.4);
        EXPECT_EQ(platform::takeCloseSignal(), SIGTERM);
        framesUntilRead();
        EXPECT_EQ(s.source->width, 0);
    }
}

// An owner that writes each piece of an incremental transfer as soon as the one before is taken
// may write it between any two requests of the reader: the picture comes in whole all the same,
// never as an empty or cut-short one.
TEST_F(ClipboardGui, PieceWrittenJustBeforeTheReadComesInWhole) {
    if (!startLogged()) return;
    nes::Image picture;
    picture.width = 64;
    picture.height = 48;
    uint32_t seed = 7;
    for (int i = 0; i < picture.width * picture.height; ++i) {
        seed = seed * 1103515245u + 12345u;
        picture.pixels.push_back(0xFF000000u | (seed >> 8));
    }
    std::vector<unsigned char> png;
    std::string error;
    ASSERT_TRUE(nes::encodePng(picture.width, picture.height, picture.pixels, png, error)) << error;
    const size_t piece = 2048;
    const int pieces = int((png.size() + piece - 1) / piece) + 1;  // and the empty one that ends it
    ASSERT_GE(pieces, 5);
    LateWritingOwner owner(png, piece);
    ASSERT_TRUE(owner.owns());
    EXPECT_TRUE(editor->importFromClipboard());
    framesUntilRead();
    const ImportState& s = editor->importState;
    ASSERT_EQ(s.name, "Clipboard") << editor->statusText;
    EXPECT_EQ(s.source->width, picture.width);
    EXPECT_TRUE(s.source->pixels == picture.pixels);
    EXPECT_EQ(owner.piecesWritten(), pieces);
}

// An owner that answers only after the wait for an answer is over: the window goes on drawing
// while the read waits, and the status line says the owner was too slow, not that the clipboard
// holds no picture.
TEST_F(ClipboardGui, OwnerTooSlowToAnswerKeepsTheWindowDrawingAndSaysSo) {
    if (!startLogged()) return;
    ReadClock::drive();
    DribblingOwner owner(2500);
    ASSERT_TRUE(owner.waitUntilOwning());
    editor->statusText.clear();
    EXPECT_TRUE(editor->importFromClipboard());
    frames(2);
    EXPECT_TRUE(editor->importState.reading.valid());
    EXPECT_GT(framesUntilRead(), 1);
    EXPECT_EQ(editor->statusText, kClipboardTooSlow);
}

}  // namespace

// Every read of a window property in this program passes through here, so the owner above can
// write its next piece just before the reader's request that takes the property.
extern "C" int XGetWindowProperty(Display* display, Window window, Atom property, long offset, long length,
                                  Bool remove, Atom type, Atom* typeOut, int* formatOut, unsigned long* items,
                                  unsigned long* after, unsigned char** data) {
    using Real = int (*)(Display*, Window, Atom, long, long, Bool, Atom, Atom*, int*, unsigned long*,
                         unsigned long*, unsigned char**);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "XGetWindowProperty"));
    if (remove) LateWritingOwner::beforeTaking(window, property);
    return real(display, window, property, offset, length, remove, type, typeOut, formatOut, items, after, data);
}
