// Planted for scripts/wall_clock_check.sh --self-test: each line marked "found" must be refused.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

void waitsForOthers(std::atomic<bool>& done, const std::filesystem::path& file) {
    for (int i = 0; i < 300 && !done; ++i) ::usleep(10000);  // found
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {  // found
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int tries = 0;
    while (!done && tries++ < 50) {  // found
        if (std::filesystem::exists(file)) break;
        sleep(1);
    }
    for (int i = 0; i < 200 && !done; ++i)  // found
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}
