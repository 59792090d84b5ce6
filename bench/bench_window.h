// Start of the benchmarks that open the real window: a temporary folder stands in for the
// executable's, with the icon font the build put next to the benchmark (the fonts are part of what
// a frame draws), the run log opens there, then the window and the GUI.
#pragma once
#include <GLFW/glfw3.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/applog.h"
#include "app/platform.h"
#include "app/shell_app.h"
#include "tests/temp_dir.h"

inline bool startBenchWindow(const TempDir& temp, shell::App& app, const shell::StartOptions& options, const char* name) {
    const std::filesystem::path dir = temp.path;
    std::error_code ec;
    std::filesystem::create_directories(dir / "assets", ec);
    std::filesystem::copy_file(std::filesystem::path(platform::exeDir()) / "assets" / "lucide.ttf",
                               dir / "assets" / "lucide.ttf", ec);
    applog::init(temp.str(), "0.52");
    if (!shell::startUp(app, temp.str(), options)) {
        std::fprintf(stderr, "%s: no window (is DISPLAY set?)\n", name);
        return false;
    }
    return true;
}

// A hidden window that swaps without waiting for the display: frames measure the work alone.
inline bool startHiddenBenchWindow(const TempDir& temp, shell::App& app, const char* name) {
    shell::StartOptions options;
    options.visible = false;
    if (!startBenchWindow(temp, app, options, name)) return false;
    glfwSwapInterval(0);
    return true;
}
