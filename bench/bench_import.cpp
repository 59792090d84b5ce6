// The Import Image window with large pictures: the longest frame, on the wall clock around the
// whole frame (the GUI, the GL draw and the preview's uploads included), while an 8192 x 8192
// picture comes in and is shown in Nametable mode, then Sprite is chosen, crop editing starts on
// the whole picture, a crop box is set inside it and crop editing ends; then while a 3800 x 3800
// Aseprite file of 4 frames opens and steps to its next frame. With the process's peak resident
// memory after each. Needs an X display.
#include <GLFW/glfw3.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "app/editor.h"
#include "app/shell_app.h"
#include "bench/bench_window.h"
#include "nes/fileio.h"
#include "tests/nes/aseprite_writer.h"

namespace {

double peakMiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024.0;
}

// Frames until the window has nothing left to do (or 20 s of frames), the longest one in ms.
double longestFrame(shell::App& app, Editor& editor) {
    double longest = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int quiet = 0;
    while (quiet < 5 && std::chrono::steady_clock::now() < end) {
        const auto t0 = std::chrono::steady_clock::now();
        glfwPollEvents();
        shell::drawFrame(app, editor);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        longest = std::max(longest, ms);
        quiet = editor.importWantsFrames() ? 0 : quiet + 1;
        if (quiet == 0) glfwWaitEventsTimeout(0.002);
    }
    return longest;
}

void step(shell::App& app, Editor& editor, const char* what, const std::function<void()>& act) {
    const auto t0 = std::chrono::steady_clock::now();
    act();
    const double call = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    const double frame = longestFrame(app, editor);
    std::printf("  %-44s longest frame %7.1f ms (the call itself %.1f ms), peak %.0f MiB\n", what, std::max(frame, call),
                call, peakMiB());
}

}  // namespace

int main() {
    TempDir temp;
    shell::App app;
    if (!startHiddenBenchWindow(temp, app, "bench_import")) return 1;
    {
        Editor editor(app.window);
        shell::attach(app, editor, {});
        editor.importAskAs = false;
        for (int i = 0; i < 10; ++i) shell::drawFrame(app, editor);
        ImportState& s = editor.importState;
        std::printf("Import Image window, longest frame of each step (peak memory at start %.0f MiB):\n", peakMiB());

        nes::Image big;
        big.width = big.height = 8192;
        big.pixels.resize(size_t(8192) * 8192);
        for (int y = 0; y < 8192; ++y)
            for (int x = 0; x < 8192; ++x)
                big.pixels[size_t(y) * 8192 + x] = 0xFF000000u | uint32_t(x / 32) | uint32_t(y / 32) << 8 |
                                                    (uint32_t((x ^ y) * 2654435761u) >> 24) << 16;
        step(app, editor, "8192 x 8192 picture in, Nametable mode", [&] {
            editor.importSetImage(std::move(big), "big.png");
            s.mode = 1;
        });
        step(app, editor, "Sprite chosen", [&] { s.mode = 0; });
        step(app, editor, "crop editing on the whole picture", [&] {
            s.editMode = 1;
            s.cropOn = true;
            s.cropX = s.cropY = 0;
            s.cropW = s.art->width;
            s.cropH = s.art->height;
            editor.importEdits();
        });
        step(app, editor, "crop box 4096 x 4096 inside", [&] {
            s.cropX = s.cropY = 1024;
            s.cropW = s.cropH = 4096;
            editor.importEdits();
        });
        step(app, editor, "crop editing ended", [&] { s.editMode = 0; });

        // 3800 x 3800, 4 frames of one opaque cel each, packed.
        std::vector<asew::Frame> frames(4);
        frames[0].chunks.push_back(asew::layer("Art"));
        for (int f = 0; f < 4; ++f) {
            std::vector<unsigned char> px(size_t(3800) * 3800 * 4);
            for (size_t i = 0; i < px.size(); i += 4) {
                px[i] = uint8_t(i / 4 % 3800 / 15 + f * 40);
                px[i + 1] = uint8_t(i / 4 / 3800 / 15);
                px[i + 2] = 0x80;
                px[i + 3] = 0xFF;
            }
            frames[f].chunks.push_back(asew::zipCel(0, 0, 0, 3800, 3800, asew::zip(px, 6)));
        }
        asew::Header h;
        h.width = h.height = 3800;
        const std::vector<unsigned char> bytes = asew::file(h, frames);
        const std::string path = (std::filesystem::path(temp.str()) / "big.aseprite").string();
        nes::writeFile(path, bytes);
        std::printf("  (the Aseprite file is %.2f MB)\n", bytes.size() / 1e6);
        step(app, editor, "3800 x 3800 Aseprite file of 4 frames in", [&] {
            std::string error;
            editor.importOpenFile(path, error);
        });
        step(app, editor, "its next frame", [&] { editor.importAseFrame(1); });
        step(app, editor, "Nametable mode", [&] { s.mode = 1; });
        step(app, editor, "its last frame", [&] { editor.importAseFrame(3); });
        shell::detach(app);
    }
    shell::finish(app);
    return 0;
}
