// The Import Image window's pieces shared between its files: the Pixels mode (panels_import.cpp)
// and the Screen mode (import_screen.cpp) each give the preview its texture and draw their own
// sections; the Aseprite panel lives in import_aseprite.cpp.
#pragma once
#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/import_state.h"
#include "app/wake.h"
#include "nes/image.h"

class Editor;

// The warning and error colours of the window's texts.
constexpr ImVec4 kImportWarn(1.0f, 0.78f, 0.3f, 1.0f);
constexpr ImVec4 kImportError(1.0f, 0.45f, 0.4f, 1.0f);

// The mark over a switched-off colour swatch: a dark veil and a red cross.
void offMark(ImVec2 a, ImVec2 b);

// The dither choices both modes offer, by their option value.
constexpr const char* kImportDitherNames[] = {"None", "Ordered", "Diffusion"};

// Whether the window's picture at this stage holds any pixels.
inline bool importHasPicture(const nes::Image& img) { return img.width > 0 && img.height > 0 && !img.pixels.empty(); }

// How many of those threads still run. A process must not run its static destructors while one
// does (a job may still read tables such as the master colours): the program ends with _Exit
// then, and a test waits for them.
inline std::atomic<int>& importJobsRunning() {
    static std::atomic<int> running{0};
    return running;
}

// Waits up to `ms` milliseconds for every such thread to end; true when none runs.
inline bool importWaitForJobs(int ms) {
    for (int waited = 0; importJobsRunning().load() > 0; waited += 5) {
        if (waited >= ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// The status of a worker's result that is dropped because another project took the place of the
// one it was started for: "Dropped <what>: the project it was <how> is no longer the open one."
inline std::string droppedResultText(const std::string& what, const char* how) {
    return "Dropped " + what + ": the project it was " + how + " is no longer the open one.";
}

// Runs work on a thread of its own that nobody joins, handing back its result's future: unlike
// std::async's, that future never waits for the thread when it goes, so closing the window or
// quitting mid-job does not wait either. The work must hold only its own copies. Once the result
// is ready the frame loop is woken, so the frame that collects it comes without input.
template <class Work>
auto importRunDetached(Work work) -> std::future<decltype(work())> {
    using Result = decltype(work());
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> future = promise->get_future();
    ++importJobsRunning();
    try {
        std::thread([promise, work = std::move(work)]() mutable {
            try {
                promise->set_value(work());
            } catch (...) {
                promise->set_exception(std::current_exception());
            }
            wake::post();
            --importJobsRunning();
        }).detach();
    } catch (...) {
        --importJobsRunning();
        throw;
    }
    return future;
}

// A file read and a picture job on threads of their own, the way a screen conversion runs
// (import_screen.cpp).
std::future<ImportRead> importStartRead(const std::string& path);
std::future<ImportPicture> importStartPicture(ImportPictureRequest request);
std::future<ImportPixels> importStartPixels(ImportPixelsRequest request);

// The preview texture's slice, made and filled in one frame: at most 4 Mi pixels (16 MiB), so a
// picture of 8192 x 8192 takes 16 frames and none of them waits long for the driver.
constexpr int kImportUploadPixels = 1 << 22;

// Screen mode: the preview texture's key and content (256x240, empty while there is no input).
std::string importScreenTexKey(Editor& e);
bool importScreenTexture(Editor& e, int& w, int& h, std::vector<uint32_t>& pixels);
// The Screen mode's sections of the left panel, its overlays and mouse in the preview, and the
// "Overwrite tiles?" question.
void importScreenSections(Editor& e);
void importScreenPreview(Editor& e, ImDrawList* list, ImVec2 origin, float scale, bool hovered);
void importOverwriteQuestion(Editor& e);
