// CPU time of Editor::frame with the default layout and a document of 8 CHR banks: median and
// 90th percentile over 600 frames, measured on the thread's CPU clock around the call alone (the
// GUI library's NewFrame and Render, the GL draw and the swap are outside it). Then the Nametable in
// Map mode on a 3 x 3 map with 4 nametable layers (3 Bake layers with stamps and a path on every
// screen, 1 Object layer), the first Bake layer edited on the canvas, the document changed before
// every frame so the nine layer pictures of each layer are made again. Needs an X display.
// With a picture's path as its argument the Import Image window shows it in Nametable mode and a
// new screen conversion starts every 30 frames, so the first figure includes polling the worker task.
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
#include "nes/extras.h"
#include "nes/ntlayer_model.h"
#include "app/shell_app.h"
#include "bench/bench_window.h"

static void printTimes(std::vector<double>& times, const char* what) {
    std::sort(times.begin(), times.end());
    std::printf("Editor::frame CPU time over %zu frames (%s):\n", times.size(), what);
    std::printf("  median %.3f ms, p90 %.3f ms, max %.3f ms\n", times[times.size() / 2], times[times.size() * 9 / 10],
                times.back());
}

// A 3 x 3 map whose screens each hold, on three Bake layers, twelve tile-block stamps and a path,
// and on one Object layer four objects; the Nametable shows it in Map mode.
static void layeredMap(Editor& e) {
    nes::DocState& s = e.doc.state;
    s.mapWidth = s.mapHeight = 3;
    s.screens.assign(9, s.nametable);
    for (int l = 0; l < 3; ++l) nes::addNtLayer(s, 1, "Bake " + std::to_string(l + 1));
    nes::addNtLayer(s, 2, "Objects");
    s.ntObjTypes.push_back(nes::NtObjType{});
    for (int i = 0; i < 9; ++i)
        for (int l = 0; l < 4; ++l) {
            nes::NtLayerContent& c = nes::layerContent(s.screens[(size_t)i], l);
            for (int k = 0; k < (l == 3 ? 4 : 12); ++k) {
                if (l == 3) {
                    nes::NtObject o;
                    o.x = 30 + k * 50, o.y = 200;
                    c.objects.push_back(o);
                    continue;
                }
                nes::NtStamp st;
                st.kind = 2;
                st.x = (k * 37 + l * 11) % 240 - 8, st.y = (k * 53 + l * 29) % 224;
                st.tile = k * 5 + l, st.width = 2, st.height = 2, st.palette = (uint8_t)(k % 4);
                c.stamps.push_back(st);
            }
            if (l < 3) {
                nes::NtPath p;
                p.brush = 2;
                p.brushTile = 0x21;
                p.points = {{0, 40 + l * 40}, {128, 60 + l * 40}, {250, 40 + l * 40}};
                c.paths.push_back(p);
            }
        }
    s.curScreen = 4;
    s.nametable = s.screens[4];
    e.curNtLayer = 0;
    e.ntWin.ntMapMode = true;
    e.ntWin.mapRecentre = true;
    ++e.doc.revision;
}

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
        // n frames, the document changed before every `editEvery`-th one.
        const auto run = [&](int n, int editEvery) {
            for (int i = 0; i < n; ++i) {
                glfwPollEvents();
                editor.beforeNewFrame();
                ImGui_ImplOpenGL3_NewFrame();
                ImGui_ImplGlfw_NewFrame();
                ImGui::NewFrame();
                if (i % editEvery == 0) ++editor.doc.revision;
                if (converting && i % 30 == 0) editor.importState.screenOpts.mergePixels = (i / 30) % 8;
                const double t0 = threadCpuMs();
                editor.frame();
                times.push_back(threadCpuMs() - t0);
                ImGui::Render();
                ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
                glfwSwapBuffers(app.window);
            }
        };
        // Every tenth frame the document changes, so the texture refresh is part of the figure.
        run(600, 10);
        printTimes(times, aiPreview    ? "default layout, 8 CHR banks, the AI request preview open"
                          : converting ? "default layout, 8 CHR banks, a screen converting"
                                       : "default layout, 8 CHR banks");
        times.clear();
        editor.importState.open = false;
        layeredMap(editor);
        for (int i = 0; i < 10; ++i) shell::drawFrame(app, editor);
        run(120, 1);  // an edit before every frame: every layer picture is made again
        printTimes(times, "Map mode, 4 layers on a 3 x 3 map, an edit before every frame");
        shell::detach(app);
    }
    shell::finish(app);
    return 0;
}
