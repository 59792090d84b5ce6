// Planted for scripts/wall_clock_check.sh --self-test: nothing here may be refused.
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <chrono>
#include <thread>

struct ReadClock {
    static std::chrono::steady_clock::time_point now() { return {}; }
};

void waitsForEvents(std::atomic<bool>& done, int frames) {
    // A loop with a fixed count that does not sleep counts frames, not time.
    for (int i = 0; i < 8; ++i) ++frames;
    // Waiting for the event itself, however long it takes.
    while (!done) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // A test's own clock.
    const auto at = ReadClock::now();
    // wall-clock: printed for a person, never compared
    const auto shown = std::chrono::steady_clock::now();
    const auto budget = std::chrono::steady_clock::now();  // wall-clock: a budget of work that never fails the run
    // steady_clock::now() in a comment is no reading.
    (void)at, (void)shown, (void)budget;
}

// A gate the test opens: waited for without a time limit.
void heldUntilOpened(std::shared_future<void> opened, std::condition_variable& cv, std::unique_lock<std::mutex>& lock,
                     bool& go) {
    opened.wait();
    cv.wait(lock, [&] { return go; });
    // A wait named like a timed one is no timed wait.
    auto wait_forever = [] {};
    wait_forever();
}
