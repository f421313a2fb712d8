/* The clock of the host fuzz target's command limit. */
#ifndef FUZZ_CLOCK_H
#define FUZZ_CLOCK_H

#include <time.h>

/* The CPU time of the process, its threads' together, in milliseconds:
 * what a command costs, which a loaded machine does not stretch as it
 * stretches the wall time. */
inline double fuzz_cpu_ms() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

#endif
