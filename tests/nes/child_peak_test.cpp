// The child process the memory checks run their work in: its time bound counts the CPU time the
// work spends, so a child that waits on a busy machine is still reported and one that runs away
// is ended.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/child_peak.h"

namespace {

TEST(ChildPeak, TheBoundCountsCpuTimeNotTheWallClock) {
    // Longer than the bound in wall time, as a loaded machine makes any work, for no CPU time.
    const ChildPeak waited = peakInChild(
        [](std::string&) {
            usleep(1500000);
            return true;
        },
        1);
    EXPECT_TRUE(waited.reported && waited.ok);

    const ChildPeak spun = peakInChild(
        [](std::string&) {
            for (volatile unsigned long i = 0;; i = i + 1) {
            }
            return true;
        },
        1);
    EXPECT_FALSE(spun.reported);
}

}  // namespace
