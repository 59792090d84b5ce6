// CPU time of this process, for the checks that a reader's work stays small. Wall time would fail
// those checks whenever the machine is busy with other work; the CPU time a load spends does not
// grow with the load average.
#pragma once

#include <sys/resource.h>
#include <time.h>

inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Ends this process once it has spent `seconds` of CPU time (SIGXCPU, and SIGKILL a second later
// should it be caught): the bound of a child that does work which might run away. Like the checks
// above it counts the work, never the wall clock, which a busy machine stretches. No core file.
inline void limitCpuSeconds(unsigned seconds) {
    const rlimit noCore{0, 0}, cpu{seconds, seconds + 1};
    setrlimit(RLIMIT_CORE, &noCore);
    setrlimit(RLIMIT_CPU, &cpu);
}
