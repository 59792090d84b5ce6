// Planted for scripts/wall_clock_check.sh --self-test: each line marked "found" must be refused.
#include <chrono>
#include <ctime>
#include <future>
#include <sys/time.h>

using Clock = std::chrono::steady_clock;

void tookTooLong(std::future<void>& done) {
    const auto start = std::chrono::steady_clock::now();  // found
    const auto wall = std::chrono::system_clock::now();  // found
    const auto alias = Clock::now();  // found
    const std::time_t seconds = time(nullptr);  // found
    timeval tv;
    gettimeofday(&tv, nullptr);  // found
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);  // found
    const bool prompt = done.wait_for(std::chrono::seconds(3)) == std::future_status::ready;  // found
    (void)start, (void)wall, (void)alias, (void)seconds, (void)prompt;
}
