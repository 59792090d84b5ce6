// CPU time of Editor::frame with the default layout and a document of 8 CHR banks: median and
// 90th percentile over 600 frames, measured on the thread's CPU clock around the call alone (the
// GUI library's NewFrame and Render, the GL draw and the swap are outside it). Needs an X display.
// With a picture's path as its argument the Import Image window shows it in Nametable mode and a
// new screen conversion starts every 30 frames, so the figure includes polling the worker task.
// With "--ai-preview" the AI Helper is open with its request preview, made again every frame.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl3.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/shell_app.h"
#include "bench/bench_window.h"

static double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

int main(int argc, char** argv) {
    const TempDir temp("pixaroon_bench");
    if (!temp.ok()) return 1;
    shell::App app;
    if (!startHiddenBenchWindow(temp, app, "bench_frame")) return 1;
    std::vector<double> times;
    const bool aiPreview = argc > 1 && std::string(argv[1]) == "--ai-preview";
    const bool converting = argc > 1 && !aiPreview;
    {
        Editor editor(app.window);
        shell::attach(app, editor, {});
        editor.doc.state.chr.setBanks(8);
        ++editor.doc.revision;
        if (converting) {
            std::string error;
            editor.importAskAs = false;
            if (!editor.importOpenFile(argv[1], error)) {
                std::fprintf(stderr, "%s\n", error.c_str());
                return 1;
            }
            editor.importState.mode = 1;
            editor.importState.modeGuess = -1;
        }
        editor.showAiHelper = aiPreview;
        for (int i = 0; i < 30; ++i) shell::drawFrame(app, editor);  // layout built, tabs settled
        if (ImGuiWindow* w = aiPreview ? ImGui::FindWindowByName("###AiHelper") : nullptr) {
            w->StateStorage.SetInt(ImHashStr("Preview the request", 0, w->ID), 1);
            shell::drawFrame(app, editor);
        }
        for (int i = 0; i < 600; ++i) {
            glfwPollEvents();
            editor.beforeNewFrame();
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplGlfw_NewFrame();
            ImGui::NewFrame();
            // Every tenth frame the document changes, so the texture refresh is part of the figure.
            if (i % 10 == 0) ++editor.doc.revision;
            if (converting && i % 30 == 0) editor.importState.screenOpts.mergePixels = (i / 30) % 8;
            const double t0 = threadCpuMs();
            editor.frame();
            times.push_back(threadCpuMs() - t0);
            ImGui::Render();
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            glfwSwapBuffers(app.window);
        }
        shell::detach(app);
    }
    shell::finish(app);
    std::sort(times.begin(), times.end());
    std::printf("Editor::frame CPU time over %zu frames (default layout, 8 CHR banks%s):\n", times.size(),
                aiPreview ? ", the AI request preview open" : converting ? ", a screen converting" : "");
    std::printf("  median %.3f ms, p90 %.3f ms, max %.3f ms\n", times[times.size() / 2], times[times.size() * 9 / 10],
                times.back());
    return 0;
}
