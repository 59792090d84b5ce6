#include "app/wake.h"

#include <atomic>
#include <mutex>

namespace wake {
namespace {

std::atomic<bool> g_posted{false};
// Guards the poster: removing it waits for a post that is calling it, so the window system is
// never asked to wake after it has ended.
std::mutex g_posterMu;
void (*g_poster)() = nullptr;

}  // namespace

void post() {
    g_posted.store(true);
    std::lock_guard<std::mutex> lock(g_posterMu);
    if (g_poster) g_poster();
}

bool take() { return g_posted.exchange(false); }

void setPoster(void (*poster)()) {
    std::lock_guard<std::mutex> lock(g_posterMu);
    g_poster = poster;
}

}  // namespace wake
