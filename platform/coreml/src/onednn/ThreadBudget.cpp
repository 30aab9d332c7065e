#include "ThreadBudget.h"

#include <omp.h>
#include <sched.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <thread>

namespace coreml_detail::onednn {

int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
  return std::max(1, int(std::thread::hardware_concurrency()));
}

int networkThreads(int cores) {
  // A third: measured on 15 cores with one to three frames at once, more threads gained nothing
  // alone and lost much when frames overlapped (oneDNN's OpenMP team waits at every operator for
  // its slowest thread, which the compute device's threads on the same cores make slow).
  return std::max(1, cores / 3);
}

int idleCores(int cores) {
  double load = 0;
  if (getloadavg(&load, 1) != 1) return cores;
  return std::clamp(cores - int(std::lround(load)), 1, cores);
}

int networkThreadsOfThisProcess() {
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer sees none of OpenMP's synchronisation (libgomp and oneDNN are not
  // instrumented), so it checks nothing in a team, and a team of several runs a pass more than
  // ten times slower under it than one thread does.
  return 1;
#else
  static const int threads = networkThreads(idleCores(usableCores()));
  return threads;
#endif
}

NetworkThreads::NetworkThreads() : saved_(omp_get_max_threads()) { omp_set_num_threads(networkThreadsOfThisProcess()); }

NetworkThreads::~NetworkThreads() { omp_set_num_threads(saved_); }

}  // namespace coreml_detail::onednn
