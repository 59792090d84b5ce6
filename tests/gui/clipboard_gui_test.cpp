// Pictures from the real X clipboard: Debian's xclip owns the CLIPBOARD selection and serves a PNG
// made by ImageMagick, large enough to come in pieces (an incremental transfer), and the
// "file.importClip" shortcut brings it into the Import Image window as "Clipboard". Text on the
// clipboard gives the status line's message. Keeps a picture of the window for review.
#include <fcntl.h>
#include <sys/file.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "app/x11_clipboard.h"
#include "gui_fixture.h"
#include "tests/imagemagick.h"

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
        GuiFixture::TearDown();
        if (clipboardLock >= 0) ::close(clipboardLock);  // closing lets the lock go
    }
    // Hands the clipboard to xclip, which serves `loops` requests in the background and then
    // ends; waits until it owns the selection.
    bool xclipOwns(const std::string& command) {
        Display* d = glfwGetX11Display();
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
        const Window before = XGetSelectionOwner(d, clipboard);
        // Its output goes nowhere: a background process holding the test's output open would keep
        // whoever reads it waiting.
        if (std::system((command + " >/dev/null 2>&1 &").c_str()) != 0) return false;
        for (int i = 0; i < 300; ++i) {
            const Window owner = XGetSelectionOwner(d, clipboard);
            if (owner != None && owner != before) return true;
            usleep(10000);
        }
        return false;
    }
    // Frames until the clipboard's read and the picture made from it are done (on threads of
    // their own); how many frames were drawn while the read was pending.
    int framesUntilRead() {
        const ImportState& s = editor->importState;
        int pending = 0;
        for (int i = 0; i < 3000 && (s.reading.valid() || s.picturing.valid() || s.pictureWanted); ++i) {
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

    ASSERT_TRUE(xclipOwns("xclip -selection clipboard -loops 2 -t image/png -i '" + png + "'"));
    chord(ImGuiMod_Ctrl | ImGuiMod_Shift | ImGuiKey_V);
    framesUntilRead();
    const ImportState& s = editor->importState;
    ASSERT_EQ(s.name, "Clipboard") << editor->statusText;
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.source->width, 900);
    EXPECT_EQ(s.source->height, 700);
    EXPECT_TRUE(s.source->pixels == expect.pixels);
    EXPECT_EQ(editor->statusText, "Imported Clipboard: 900x700.");
    ASSERT_TRUE(shown("Import"));
    EXPECT_TRUE(saveWindowShot("Import", "import_clipboard.png"));

    // Text only: the window keeps its picture and the status line says what is missing. (The
    // window's "Import as" question is open now and holds the keys, so the action is called.)
    ASSERT_TRUE(xclipOwns("printf hello | xclip -selection clipboard -loops 1"));
    editor->statusText.clear();
    EXPECT_TRUE(editor->importFromClipboard());
    framesUntilRead();
    EXPECT_EQ(editor->statusText, "The clipboard has no image. Copy an image (or a part of one) first.");
    EXPECT_EQ(s.name, "Clipboard");
    EXPECT_EQ(s.source->width, 900);
}

// An owner of CLIPBOARD on a connection of its own that offers a PNG and sends it as an
// incremental transfer of one byte a second, each piece well within the wait for one answer, for
// up to 20 seconds. With answerDelayMs it answers every request only that long after it came.
class DribblingOwner {
public:
    explicit DribblingOwner(int answerDelayMs = 0) : answerDelayMs_(answerDelayMs), thread_([this] { run(); }) {}
    ~DribblingOwner() {
        stop_ = true;
        thread_.join();
    }
    bool waitUntilOwning() {
        for (int i = 0; i < 300 && !owning_; ++i) usleep(10000);
        return owning_;
    }

private:
    const int answerDelayMs_;
    std::atomic<bool> stop_{false}, owning_{false};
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
        if (!d) return;
        const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
        const Atom clipboard = XInternAtom(d, "CLIPBOARD", False), targets = XInternAtom(d, "TARGETS", False),
                   png = XInternAtom(d, "image/png", False), incr = XInternAtom(d, "INCR", False);
        XSetSelectionOwner(d, clipboard, w, CurrentTime);
        XSync(d, False);
        owning_ = XGetSelectionOwner(d, clipboard) == w;
        using Clock = std::chrono::steady_clock;
        const Clock::time_point end = Clock::now() + std::chrono::seconds(20);
        Window requestor = 0;
        Atom property = 0;
        bool pieceDue = false;
        Clock::time_point due;
        std::vector<std::pair<Clock::time_point, XSelectionRequestEvent>> waiting;
        const auto answer = [&](const XSelectionRequestEvent& rq) {
            XSelectionEvent reply{};
            reply.type = SelectionNotify;
            reply.display = d;
            reply.requestor = rq.requestor;
            reply.selection = rq.selection;
            reply.target = rq.target;
            reply.property = rq.property;
            reply.time = rq.time;
            if (rq.target == targets) {
                const long list[2] = {long(targets), long(png)};
                XChangeProperty(d, rq.requestor, rq.property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list), 2);
            } else if (rq.target == png) {
                // Pieces are paced by the requestor deleting each one.
                XSelectInput(d, rq.requestor, PropertyChangeMask);
                const long size = 1 << 20;
                XChangeProperty(d, rq.requestor, rq.property, incr, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(&size), 1);
                requestor = rq.requestor;
                property = rq.property;
            } else {
                reply.property = None;
            }
            XSendEvent(d, rq.requestor, False, 0, reinterpret_cast<XEvent*>(&reply));
            XFlush(d);
        };
        while (!stop_ && Clock::now() < end) {
            while (XPending(d)) {
                XEvent ev;
                XNextEvent(d, &ev);
                if (ev.type == SelectionRequest) {
                    waiting.emplace_back(Clock::now() + std::chrono::milliseconds(answerDelayMs_), ev.xselectionrequest);
                } else if (ev.type == PropertyNotify && ev.xproperty.window == requestor &&
                           ev.xproperty.atom == property && ev.xproperty.state == PropertyDelete) {
                    pieceDue = true;
                    due = Clock::now() + std::chrono::seconds(1);
                }
            }
            while (!waiting.empty() && Clock::now() >= waiting.front().first) {
                // A requestor that gave up has closed its window by now: an answer to it would be an
                // X error, which ends the whole test program.
                if (!answerDelayMs_ || windowExists(d, waiting.front().second.requestor)) answer(waiting.front().second);
                waiting.erase(waiting.begin());
            }
            if (pieceDue && Clock::now() >= due) {
                const unsigned char byte = 0x89;
                XChangeProperty(d, requestor, property, png, 8, PropModeReplace, &byte, 1);
                XFlush(d);
                pieceDue = false;
            }
            usleep(5000);
        }
        XDestroyWindow(d, w);
        XCloseDisplay(d);
    }
};

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// An owner that sends its picture a byte a second is given up, not waited for: well within the
// transfer's 10-second deadline (the minimum rate ends it once the first answer's grace is over),
// and at once when SIGTERM asks the program to close meanwhile. The read runs on its own thread,
// so the window goes on drawing meanwhile.
TEST_F(ClipboardGui, SlowIncrementalOwnerIsGivenUpWithinTheDeadline) {
    if (!startLogged()) return;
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
        std::thread signal([] {
            usleep(300000);
            platform::raiseCloseSignalForTests(SIGTERM);
        });
        const double seconds = secondsOf([&] { s.reading.wait(); });
        signal.join();
        EXPECT_LT(seconds, 1.4);
        EXPECT_EQ(platform::takeCloseSignal(), SIGTERM);
        framesUntilRead();
        EXPECT_EQ(s.source->width, 0);
    }
}

// An owner that answers only after the wait for an answer is over: the window goes on drawing
// while the read waits, and the status line says the owner was too slow, not that the clipboard
// holds no picture.
TEST_F(ClipboardGui, OwnerTooSlowToAnswerKeepsTheWindowDrawingAndSaysSo) {
    if (!startLogged()) return;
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
