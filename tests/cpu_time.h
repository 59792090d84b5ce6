// CPU time of this process, for the checks that a reader's work stays small. Wall time would fail
// those checks whenever the machine is busy with other work; the CPU time a load spends does not
// grow with the load average.
#pragma once

#include <time.h>

inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}
