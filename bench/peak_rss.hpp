// The peak resident memory of the benchmark process so far, in MiB, for
// the benchmarks' memory counters.
#pragma once

#include <sys/resource.h>

inline double peak_rss_mib() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}
