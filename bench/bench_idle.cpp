// CPU time of the whole process (every thread, the GL driver's included) over 5 seconds of the real
// frame loop with a document open: once with no input at all, once with the pointer moving over the
// Tile Editor's canvas. The motion is real X pointer motion: a thread with its own X connection
// warps the pointer inside our window every 16 ms, so the loop's wait for events wakes as it would
// for a hand on the mouse. Needs an X display; the window is shown, since only a mapped window gets
// pointer events.
#include <sys/resource.h>
#include <time.h>

#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <thread>

#include "app/editor.h"
#include "app/shell_app.h"
#include "bench/bench_window.h"

// Xlib's macros (None, Bool, ...) clash with names in the headers above: it comes last.
#include <X11/Xlib.h>
#define GLFW_EXPOSE_NATIVE_X11
#include <GLFW/glfw3.h>
#include <GLFW/glfw3native.h>

namespace {

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

struct Figures {
    double cpu = 0, wall = 0;
    int frames = 0;
    double percent() const { return wall > 0 ? cpu / wall * 100.0 : 0.0; }
};

// Runs the loop for `seconds` of wall time; `excludedCpu` is CPU time spent by the bench itself
// (the pointer thread), taken out of the figure.
Figures runLoop(shell::App& app, Editor& editor, double seconds, const std::function<double()>& excludedCpu = nullptr) {
    using clock = std::chrono::steady_clock;
    Figures f;
    const int frames0 = ImGui::GetFrameCount();
    const double cpu0 = processCpuSeconds();
    const auto t0 = clock::now();
    while (std::chrono::duration<double>(clock::now() - t0).count() < seconds)
        if (!shell::runPass(app, editor)) break;
    f.wall = std::chrono::duration<double>(clock::now() - t0).count();
    f.cpu = processCpuSeconds() - cpu0 - (excludedCpu ? excludedCpu() : 0.0);
    f.frames = ImGui::GetFrameCount() - frames0;
    return f;
}

// Warps the pointer around a small circle inside `window` every 16 ms until told to stop.
struct PointerMover {
    std::atomic<bool> stop{false};
    std::atomic<double> cpu{0};
    std::thread thread;

    bool start(Window window, int cx, int cy) {
        Display* d = XOpenDisplay(nullptr);
        if (!d) return false;
        thread = std::thread([this, d, window, cx, cy] {
            const double cpu0 = threadCpuSeconds();
            for (int step = 0; !stop.load(); ++step) {
                const double a = step * 0.3;
                XWarpPointer(d, None, window, 0, 0, 0, 0, cx + (int)std::lround(std::cos(a) * 40),
                             cy + (int)std::lround(std::sin(a) * 40));
                XFlush(d);
                std::this_thread::sleep_for(std::chrono::milliseconds(16));
            }
            cpu.store(threadCpuSeconds() - cpu0);
            XCloseDisplay(d);
        });
        return true;
    }
    void finish() {
        stop.store(true);
        if (thread.joinable()) thread.join();
    }
};

}  // namespace

int main() {
    const TempDir temp("pixaroon_bench");
    if (!temp.ok()) return 1;
    shell::App app;
    if (!startBenchWindow(temp, app, shell::StartOptions(), "bench_idle")) return 1;
    Figures idle, moving;
    bool moved = false;
    {
        Editor editor(app.window);
        shell::attach(app, editor, {});
        // A document with something in it: two banks of patterned tiles, a nametable using them.
        nes::Chr& chr = editor.doc.state.chr;
        for (int t = 0; t < chr.banks * 256; ++t)
            for (int i = 0; i < 64; ++i) chr.layers[0].tiles[t].pixels[i] = (uint8_t)((i / 8 + i % 8 + t) & 3);
        chr.recompositeAll();
        for (int i = 0; i < nes::Nametable::kTiles; ++i) editor.doc.state.nametable.tiles[i] = (uint8_t)i;
        ++editor.doc.revision;

        // Start-up frames, the default layout, and the welcome message's dimming go first.
        runLoop(app, editor, kStatusFreshSeconds + 1.0);
        idle = runLoop(app, editor, 5.0);

        ImGuiWindow* tileEditor = ImGui::FindWindowByName("###TileEditor");
        const Window xwin = glfwGetX11Window(app.window);
        if (tileEditor && xwin) {
            const ImVec2 c = tileEditor->Rect().GetCenter();
            PointerMover mover;
            if (mover.start(xwin, (int)c.x, (int)c.y)) {
                moving = runLoop(app, editor, 5.0, [&] {
                    mover.finish();
                    return mover.cpu.load();
                });
                moved = true;
            }
        }
        shell::detach(app);
    }
    shell::finish(app);

    std::printf("Frame loop CPU time of the process over 5 s (document open, Tile Editor shown):\n");
    std::printf("idle: %.2f%% of one core (%d frames drawn)\n", idle.percent(), idle.frames);
    if (moved)
        std::printf("moving: %.2f%% of one core (%d frames drawn, pointer over the Tile Editor canvas)\n", moving.percent(),
                    moving.frames);
    else
        std::printf("moving: not measured (no Tile Editor window or no X connection for the pointer)\n");
    return 0;
}
