// CPU time of pixel painting on the Nametable during a stroke, in the real window with the
// default layout, on a busy screen (200 tiles of noise, every cell a random one of them):
// each frame of a stroke analyses the bank afresh and plans the whole screen. Two strokes of
// 300 frames each: a Pencil zigzag over the whole screen (its plan grows to every cell) and a
// Filled Rectangle dragged from a corner until it covers the screen (a 61440-point figure
// every frame). Printed: median and 90th percentile of Editor::frame and of Editor::ntPixelPaint,
// which a window of the benchmark's own calls after the frame with the canvas flags, as the
// Nametable window does (so Editor::frame here does not include the painting). Goal: the
// painting within 4 ms. Needs an X display.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>
#include <imgui_internal.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include "app/editor.h"
#include "app/shell_app.h"
#include "bench/bench_window.h"

namespace {

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

constexpr float kScale = 2.0f;

struct Figures {
    std::vector<double> frame, paint;
};

void report(const char* what, Figures& f) {
    if (f.frame.empty()) {
        std::printf("%s: the stroke never started\n", what);
        return;
    }
    auto line = [](const char* name, std::vector<double>& v) {
        std::sort(v.begin(), v.end());
        std::printf("  %-22s median %.3f ms, p90 %.3f ms, max %.3f ms\n", name, v[v.size() / 2], v[v.size() * 9 / 10],
                    v.back());
    };
    std::printf("%s (%zu frames):\n", what, f.frame.size());
    line("Editor::frame", f.frame);
    line("Editor::ntPixelPaint", f.paint);
}

// One frame with the mouse at screen pixel (x, y) and the left button as given.
void paintFrame(shell::App& app, Editor& editor, int x, int y, bool down, Figures* out) {
    static bool wasDown = false;
    ImGuiIO& io = ImGui::GetIO();
    const ImVec2 origin(40, 60);
    io.AddMousePosEvent(origin.x + (x + 0.5f) * kScale, origin.y + (y + 0.5f) * kScale);
    if (down != wasDown) io.AddMouseButtonEvent(ImGuiMouseButton_Left, down);
    wasDown = down;
    glfwPollEvents();
    editor.beforeNewFrame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    const double t0 = threadCpuMs();
    editor.frame();
    const double t1 = threadCpuMs();
    ImGui::SetNextWindowPos(ImVec2(origin.x - 8, origin.y - 8));
    ImGui::SetNextWindowSize(ImVec2(256 * kScale + 16, 240 * kScale + 16));
    ImGui::Begin("Screen##benchntpaint", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    const ImVec2 o = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    editor.addPixelImage(dl, editor.ntTexture.id, o, ImVec2(o.x + 256 * kScale, o.y + 240 * kScale), false,
                         IM_COL32_WHITE);
    ImGui::InvisibleButton("##screen", ImVec2(256 * kScale, 240 * kScale));
    const bool hovered = ImGui::IsItemHovered(), pressed = ImGui::IsItemActivated();
    const bool held = ImGui::IsItemActive(), released = ImGui::IsItemDeactivated();
    const double t2 = threadCpuMs();
    editor.ntPixelPaint(dl, o, kScale, hovered, pressed, held, released);
    const double t3 = threadCpuMs();
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(app.window);
    if (out && held) {
        out->frame.push_back(t1 - t0);
        out->paint.push_back(t3 - t2);
    }
}

// A stroke of `frames` frames through the points path(i), then the release.
void runStroke(shell::App& app, Editor& editor, int frames, const std::function<void(int, int&, int&)>& path,
               Figures& f) {
    int x = 0, y = 0;
    path(0, x, y);
    for (int i = 0; i < 4; ++i) paintFrame(app, editor, x, y, false, nullptr);  // the window appears, hovered
    for (int i = 0; i < frames; ++i) {
        path(i, x, y);
        paintFrame(app, editor, x, y, true, &f);
    }
    paintFrame(app, editor, x, y, false, nullptr);
    for (int i = 0; i < 3; ++i) paintFrame(app, editor, x, y, false, nullptr);
}

}  // namespace

int main() {
    const TempDir temp("pixaroon_bench");
    if (!temp.ok()) return 1;
    shell::App app;
    if (!startHiddenBenchWindow(temp, app, "bench_ntpaint")) return 1;
    Figures pencil, rect;
    std::string lastStatus;
    {
        Editor editor(app.window);
        shell::attach(app, editor, {});
        nes::DocState& s = editor.doc.state;
        std::mt19937 rng(12345);
        for (int t = 0; t < 200; ++t)
            for (uint8_t& p : s.chr.layers[0].tiles[t].pixels) p = (uint8_t)(rng() % 4);
        s.chr.recompositeAll();
        for (int i = 0; i < 960; ++i) s.nametable.tiles[i] = (uint8_t)(rng() % 200);
        for (int i = 0; i < 240; ++i) s.nametable.attributes[i] = (uint8_t)(i % 4);
        ++editor.doc.revision;
        editor.ntPaintPixels = true;
        editor.focusedView = 2;
        for (int i = 0; i < 30; ++i) shell::drawFrame(app, editor);  // layout built, tabs settled

        editor.tool = ToolPencil;
        editor.brushSizes[ToolPencil] = 3;
        editor.primaryColor = 3;
        runStroke(app, editor, 300,
                  [](int i, int& x, int& y) {
                      // Rows 8 pixels apart, each crossed in 10 frames: the whole screen in 300.
                      const int row = i / 10, k = i % 10;
                      y = row * 8 + 2;
                      x = (row % 2 ? 9 - k : k) * 28;
                  },
                  pencil);
        lastStatus = editor.statusText;
        editor.doc.undo();

        editor.tool = ToolRectFilled;
        runStroke(app, editor, 300,
                  [](int i, int& x, int& y) {
                      x = std::min(255, i);
                      y = std::min(239, i);
                  },
                  rect);
        lastStatus += "\n  " + editor.statusText;
        shell::detach(app);
    }
    shell::finish(app);
    std::printf("Pixel painting on a busy screen (200 tiles of noise), default layout, zoom %.0f\n", kScale);
    report("Pencil zigzag over the whole screen", pencil);
    report("Filled Rectangle growing to the whole screen", rect);
    std::printf("Status after the strokes:\n  %s\n", lastStatus.c_str());
    return 0;
}
