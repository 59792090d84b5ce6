// CPU time of Editor::frame with the default layout and a document of 8 CHR banks: median and
// 90th percentile over 600 frames, measured on the thread's CPU clock around the call alone (the
// GUI library's NewFrame and Render, the GL draw and the swap are outside it). Then the Nametable in
// Map mode on a 3 x 3 map with 4 nametable layers (3 Bake layers with stamps and a path on every
// screen, 1 Object layer), the first Bake layer edited on the canvas, the document changed before
// every frame so the nine layer pictures of each layer are made again. Needs an X display.
// With a picture's path as its argument the Import Image window shows it in Nametable mode and a
// new screen conversion starts every 30 frames, so the first figure includes polling the worker task.
// With "--ai-preview" the AI Helper is open with its request preview, made again every frame.
// With "--hud-sounds" the document is a 16 x 16 map, the HUD window is open on a status bar of
// five parts with its preview over the screen and its overlay on the Nametable, and the Sounds
// window is open on 40 sounds.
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
#include "nes/screens.h"
#include "nes/hud_render.h"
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

// A 16 x 16 map of distinct screens, a four-row status bar selected in the open HUD window with
// its preview and Nametable overlay on, and 40 sounds in the open Sounds window.
static void hudAndSounds(Editor& e) {
    nes::DocState& s = e.doc.state;
    s.mapWidth = s.mapHeight = 16;
    s.screens.assign(256, s.nametable);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 960; ++c) s.screens[(size_t)i].tiles[c] = (uint8_t)((c + i * 7) % 256);
    s.curScreen = 17;
    s.nametable = s.screens[17];
    s.hudBoxStyles.push_back(nes::hudStyleFromBlock(0x20, "Box 1"));
    nes::Hud h;
    h.name = "Status bar";
    nes::HudElem box, text, number, meter, tile;
    box.w = 32, box.h = 4;
    text.kind = 1, text.x = 1, text.y = 1, text.text = "SCORE";
    number.kind = 2, number.x = 8, number.y = 1, number.name = "Score", number.preview = 1230;
    meter.kind = 3, meter.x = 20, meter.y = 1, meter.w = 4, meter.name = "Health", meter.preview = 3;
    tile.kind = 4, tile.x = 28, tile.y = 2, tile.tile = 0x41;
    h.parts = {box, text, number, meter, tile};
    s.huds.push_back(h);
    e.hudWin.hudSel = 0;
    e.hudWin.hudShowScreen = true;
    e.hudOnNametable = true;
    e.showHudMaker = true;
    for (int i = 0; i < 40; ++i) {
        nes::SoundDef d;
        d.name = (i < 8 ? "Song " : "Effect ") + std::to_string(i + 1);
        d.isMusic = i < 8;
        d.number = i < 8 ? i : i - 8;
        s.soundDefs.push_back(d);
    }
    e.showSounds = true;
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
    const bool hudSounds = argc > 1 && std::string(argv[1]) == "--hud-sounds";
    const bool converting = argc > 1 && !aiPreview && !hudSounds;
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
        if (hudSounds) hudAndSounds(editor);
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
                          : hudSounds  ? "default layout, 8 CHR banks, a 16 x 16 map, the HUD window with its preview and "
                                         "Nametable overlay and the Sounds window open"
                          : converting ? "default layout, 8 CHR banks, a screen converting"
                                       : "default layout, 8 CHR banks");
        // The figure means nothing unless both HUD pictures and the Sounds window were drawn.
        if (hudSounds) {
            const ImGuiWindow* sounds = ImGui::FindWindowByName("###Sounds");
            if (editor.hudWin.hudTextureKey.empty() || editor.hudWin.hudOverlayKey.empty() || !sounds || !sounds->Active) {
                std::fprintf(stderr, "the HUD preview, its overlay or the Sounds window was not drawn\n");
                return 1;
            }
        }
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
