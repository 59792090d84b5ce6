// What fceux runs with, in the emulator tests and the crowd benchmark: no sound device, and its
// home and the runtime folder its GUI library wants (else it makes "runtime-<user>" in the
// temporary folder and leaves it there) inside the run's own folder.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

inline std::vector<std::string> fceuxEnvironment(const std::filesystem::path& folder) {
    const std::filesystem::path home = folder / "home", runtime = folder / "runtime";
    std::filesystem::create_directories(home);
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    return {"SDL_AUDIODRIVER=dummy", "HOME=" + home.string(), "XDG_RUNTIME_DIR=" + runtime.string(), "QT_QPA_PLATFORM=xcb"};
}
