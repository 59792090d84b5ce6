// Timing shared by the benchmarks.
#pragma once
#include <algorithm>
#include <chrono>

// Best of several runs, in seconds: the least disturbed measurement.
template <class F>
double bestOf(int runs, F&& fn) {
    double best = 1e30;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        fn();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}
