// CPU time of Editor::frame with the default layout and a document of 8 CHR banks: median and
// 90th percentile over 600 frames, measured on the thread's CPU clock around the call alone (the
// GUI library's NewFrame and Render, the GL draw and the swap are outside it). Then the Nametable in
// Map mode on a 3 x 3 map with 4 nametable layers (3 Bake layers with stamps and a path on every
// screen, 1 Object layer), the first Bake layer edited on the canvas, one of its stamps on the live
// screen moved by a pixel before every frame. Needs an X display.
// With a picture's path as its argument the Import Image window shows it in Nametable mode and a
// new screen conversion starts every 30 frames, so the first figure includes polling the worker task.
// With "--ai-preview" the AI Helper is open with its request preview, made again every frame.
// With "--hud-sounds" the document is a 16 x 16 map, the HUD window is open on a status bar of
// five parts with its preview over the screen and its overlay on the Nametable, and the Sounds
// window is open on 40 sounds.
// With "--particle-drag" the Particles window shows an effect at the window's largest values and
// the effect changes before every frame, as a slider drag changes it; then the frames and time
// until the hardware-sprite figures of every frame are complete again.
// With "--all-windows" every window of the program is open on a big project (64 CHR banks, a
// 3 x 3 map of 4 nametable layers, 64 sprites of 32 x 32 with 8 frames, 10 game objects, a boss, a
// particle effect, a HUD, 40 sounds and a CHR animation), idle and then with a one-pixel edit of
// the tile under the Nametable's first cell before every frame.
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_internal.h>
#include <imgui_impl_opengl3.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "app/editor.h"
#include "nes/chranim.h"
#include "nes/gameobj.h"
#include "nes/screens.h"
#include "nes/hud_render.h"
#include "nes/particle_fx.h"
#include "nes/ntlayer_model.h"
#include "app/shell_app.h"
#include "bench/bench_effects.h"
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
    addFortySounds(s.soundDefs);
    e.showSounds = true;
    ++e.doc.revision;
}

static double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}


// One frame of the program as the main loop draws it; `before` runs after the GUI frame began and
// before Editor::frame. Returns the CPU time of Editor::frame alone.
template <class Before>
static double timedFrame(shell::App& app, Editor& editor, Before&& before) {
    glfwPollEvents();
    editor.beforeNewFrame();
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    before();
    const double t0 = threadCpuMs();
    editor.frame();
    const double ms = threadCpuMs() - t0;
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(app.window);
    return ms;
}

static int particleDrag(shell::App& app, Editor& editor) {
    nes::DocState& s = editor.doc.state;
    s.particleEffects = {largestParticleEffect("Largest")};
    editor.pfx.effect = 0;
    editor.showParticles = true;
    ++editor.doc.revision;
    for (int i = 0; i < 5; ++i) shell::drawFrame(app, editor);
    ImGui::SetWindowFocus("###Particles");
    // Settle: the whole check of the unchanged effect finishes first.
    for (int i = 0; i < 2000 && !editor.pfxFramesOf(s.particleEffects[0]); ++i) shell::drawFrame(app, editor);
    const ImGuiWindow* w = ImGui::FindWindowByName("###Particles");
    if (!w || !w->Active || !editor.pfxFramesOf(s.particleEffects[0])) {
        std::fprintf(stderr, "the Particles window was not drawn or never finished its check\n");
        return 1;
    }
    std::vector<double> times;
    for (int i = 0; i < 120; ++i)
        times.push_back(timedFrame(app, editor, [&] {
            s.particleEffects[0].emitters[0].direction = float(90 + i % 40);
            ++editor.doc.revision;
        }));
    printTimes(times, "Particles window, the largest effect changed before every frame");
    const auto t0 = std::chrono::steady_clock::now();
    int frames = 0;
    times.clear();
    while (!editor.pfxFramesOf(s.particleEffects[0]) && frames < 5000) {
        times.push_back(timedFrame(app, editor, [] {}));
        ++frames;
    }
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    std::printf("  sprite figures of all %d frames complete %.0f ms (%d frames) after the drag ended\n",
                s.particleEffects[0].frames, ms, frames);
    if (!times.empty()) printTimes(times, "Particles window, checking after the drag");
    return 0;
}

// The big project of the whole-program case, on top of layeredMap's 3 x 3 map of 4 layers.
static void bigProject(Editor& e) {
    nes::DocState& s = e.doc.state;
    s.chr.setBanks(64);
    for (size_t t = 0; t < s.chr.layers[0].tiles.size(); t += 3) s.chr.layers[0].tiles[t].pixels[t % 64] = 1 + t % 3;
    s.chr.recompositeAll();
    layeredMap(e);
    for (int i = 0; i < 64; ++i) {
        nes::Sprite sp = nes::Sprite::make("Sprite " + std::to_string(i + 1), 32, 32);
        for (int f = 1; f < 8; ++f) sp.addFrame(f - 1, true);
        for (nes::SpriteFrame& f : sp.frames)
            for (int p = 0; p < 32 * 32; p += 5) f.pixels[0][(size_t)p] = (uint8_t)(1 + p % 3);
        s.sprites.push_back(std::move(sp));
    }
    for (int i = 0; i < 10; ++i) {
        nes::GameObject o = nes::objectTemplate(i);
        o.name = "Object " + std::to_string(i + 1);
        s.gameObjects.push_back(o);
    }
    nes::BossSetup boss;
    boss.name = "Boss";
    for (int i = 0; i < 4; ++i) {
        nes::BossPart part;
        part.name = "Part " + std::to_string(i + 1);
        part.sprite = i;
        part.x = 100 + i * 24;
        part.y = 120;
        boss.parts.push_back(part);
    }
    s.bossSetups.push_back(boss);
    s.particleEffects.push_back(nes::particlePreset(0));
    s.hudBoxStyles.push_back(nes::hudStyleFromBlock(0x20, "Box 1"));
    nes::Hud h;
    h.name = "Status bar";
    nes::HudElem box, text, number;
    box.w = 32, box.h = 4;
    text.kind = 1, text.x = 1, text.y = 1, text.text = "SCORE";
    number.kind = 2, number.x = 8, number.y = 1, number.name = "Score", number.preview = 1230;
    h.parts = {box, text, number};
    s.huds.push_back(h);
    addFortySounds(s.soundDefs);
    nes::addChrAnim(s);
    ++e.doc.revision;
}

static int allWindows(shell::App& app, Editor& editor) {
    bigProject(editor);
    // Every window the menus open, but the GUI library's demo and the crash report.
    for (bool* open : {&editor.showHwSprites, &editor.showTools, &editor.showDrawingToolbar, &editor.showNametable,
                       &editor.showTileset, &editor.showTileEditor, &editor.showLayers, &editor.showSprite,
                       &editor.showTimeline, &editor.showSpriteManager, &editor.showPalettes, &editor.showMap,
                       &editor.showScreens, &editor.showMetatiles, &editor.showProperties, &editor.showUndoHistory,
                       &editor.showGameObjects, &editor.showTileCleanup, &editor.showPaletteFades,
                       &editor.showTextFont, &editor.showNametableLayers, &editor.showTerrains, &editor.showBossSetup,
                       &editor.showChrAnimation, &editor.showColorCycles, &editor.showSounds, &editor.showScroll,
                       &editor.showRomView, &editor.showParticles, &editor.showHudMaker, &editor.showAiHelper,
                       &editor.showSwapColors, &editor.showRefImage, &editor.showShortcutList, &editor.showKeyEditor,
                       &editor.showAbout, &editor.showIconHelp, &editor.showThemeSettings, &editor.showSettings,
                       &editor.game.showGameOptions, &editor.game.showMusicFiles, &editor.dumpWin.showDumpWindow})
        *open = true;
    for (int i = 0; i < 5; ++i) shell::drawFrame(app, editor);
    // Docked as a user keeps them: the Nametable in front of the centre, the dockable windows the
    // default layout leaves out as tabs beside the others, the rest floating over the dock.
    editor.dock.selectTab("Nametable");
    for (int i = 0; i < 30; ++i) shell::drawFrame(app, editor);
    std::vector<double> times;
    for (int i = 0; i < 300; ++i) times.push_back(timedFrame(app, editor, [] {}));
    printTimes(times, "every window open, big project, idle");
    // Views must read the document without taking its pieces away from the undo history: after a
    // snapshot, frames that only draw copy nothing.
    const size_t copied = nes::sharedPieceBytesCopied();
    editor.doc.beginEdit(nes::EditTiles);
    for (int i = 0; i < 3; ++i) shell::drawFrame(app, editor);
    std::printf("  bytes copied from shared pieces by 3 frames after an undo snapshot: %zu\n",
                nes::sharedPieceBytesCopied() - copied);
    times.clear();
    nes::DocState& s = editor.doc.state;
    const int tile = s.bgBank * 256 + s.nametable.tiles[0];
    for (int i = 0; i < 300; ++i)
        times.push_back(timedFrame(app, editor, [&] {
            nes::Layer& layer = s.chr.layers[(size_t)s.chr.activeLayer];
            layer.tiles[(size_t)tile].pixels[i % 64] ^= 1;
            s.chr.recomposite(tile);
            ++editor.doc.revision;
        }));
    printTimes(times, "every window open, big project, a one-pixel Nametable edit before every frame");
    return 0;
}

int main(int argc, char** argv) {
    const TempDir temp("pixaroon_bench");
    if (!temp.ok()) return 1;
    shell::App app;
    if (!startHiddenBenchWindow(temp, app, "bench_frame")) return 1;
    std::vector<double> times;
    const bool aiPreview = argc > 1 && std::string(argv[1]) == "--ai-preview";
    const bool hudSounds = argc > 1 && std::string(argv[1]) == "--hud-sounds";
    const bool particles = argc > 1 && std::string(argv[1]) == "--particle-drag";
    const bool everything = argc > 1 && std::string(argv[1]) == "--all-windows";
    const bool converting = argc > 1 && !aiPreview && !hudSounds && !particles && !everything;
    if (particles || everything) {
        int rc = 0;
        {
            Editor editor(app.window);
            shell::attach(app, editor, {});
            for (int i = 0; i < 30; ++i) shell::drawFrame(app, editor);  // layout built, tabs settled
            rc = particles ? particleDrag(app, editor) : allWindows(app, editor);
            shell::detach(app);
        }
        shell::finish(app);
        return rc;
    }
    {
        Editor editor(app.window);
        shell::attach(app, editor, {});
        editor.doc.state.chr.setBanks(8);
        ++editor.doc.revision;
        if (converting) {
            std::string error;
            editor.importAskAs = false;
            editor.importOpenFile(argv[1], error);
            editor.importReadUpdate(true);
            if (!error.empty() || !editor.errorText.empty()) {
                std::fprintf(stderr, "%s\n", error.empty() ? editor.errorText.c_str() : error.c_str());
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
        // The change made before an edited frame; without one only the revision moves.
        std::function<void()> edit;
        // n frames, the document changed before every `editEvery`-th one.
        const auto run = [&](int n, int editEvery) {
            for (int i = 0; i < n; ++i) {
                glfwPollEvents();
                editor.beforeNewFrame();
                ImGui_ImplOpenGL3_NewFrame();
                ImGui_ImplGlfw_NewFrame();
                ImGui::NewFrame();
                if (i % editEvery == 0) {
                    if (edit) edit();
                    ++editor.doc.revision;
                }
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
        // An edit before every frame, as a drag makes one: a stamp of the edited layer on the live
        // screen moves by a pixel; the pictures it reaches are made again.
        int step = 0;
        edit = [&] { nes::layerContent(editor.doc.state.nametable, 0).stamps[1].x += (step++ % 2) ? -1 : 1; };
        run(120, 1);
        edit = nullptr;
        printTimes(times, "Map mode, 4 layers on a 3 x 3 map, a stamp moved before every frame");
        shell::detach(app);
    }
    shell::finish(app);
    return 0;
}
