// Planted for scripts/wall_clock_check.sh --self-test: each line marked "found" must be refused.
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

struct Held {
    std::shared_future<void> opened;
};

void gatesThatOpenThemselves(std::shared_future<void> opened, Held* held, std::condition_variable& cv,
                             std::timed_mutex& m, std::unique_lock<std::mutex>& lock, bool& go) {
    opened.wait_for(std::chrono::seconds(4));  // found
    held->opened.wait_until(std::chrono::steady_clock::time_point::max());  // found
    (void)opened.wait_for(std::chrono::milliseconds(500));  // found
    cv.wait_for(lock, std::chrono::seconds(1), [&] { return go; });  // found
    static_cast<void>(m.try_lock_for(std::chrono::seconds(2)));  // found
    opened.wait_for(  // found
        std::chrono::seconds(4));
}
