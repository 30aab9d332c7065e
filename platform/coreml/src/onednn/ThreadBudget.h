// How many threads the oneDNN engine runs a pass on: a share of the cores this process may use
// (its CPU affinity) that the machine's load leaves idle, leaving the rest to the compute
// device's pool and to decoding and encoding, which work on other frames while the network runs.
#pragma once

namespace coreml_detail::onednn {

// The cores this process may run on (at least 1).
int usableCores();

// Of `cores`, those the machine's load (its last minute's average) leaves idle, at least 1.
int idleCores(int cores);

// The engine's threads for `cores` cores: a third of them, at least 1 (1 up to 5 cores).
int networkThreads(int cores);

// The engine's threads in this process: networkThreads of the usable cores left idle when it is
// first asked (an OpenMP team on cores that other processes keep busy waits at every operator for
// its slowest thread); one in a ThreadSanitizer build.
int networkThreadsOfThisProcess();

// Runs the calling thread's OpenMP parallel regions (oneDNN's) on the engine's threads while it
// lives, then restores the thread's own setting. Primitives plan their work for the threads there
// are when they are made, so they are made under one too.
class NetworkThreads {
 public:
  NetworkThreads();
  ~NetworkThreads();
  NetworkThreads(const NetworkThreads&) = delete;
  NetworkThreads& operator=(const NetworkThreads&) = delete;

 private:
  int saved_;
};

}  // namespace coreml_detail::onednn
