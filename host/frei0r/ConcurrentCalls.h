// Whether the host calls the module from several threads at once. MLT does when it renders frames
// in parallel (a consumer's real_time below -1): each thread keys its share of the frames on an
// instance of its own, in an order that changes from run to run.
#pragma once

#include <thread>

namespace qm {

// Marks the calling thread as inside the module for the scope's life.
class ModuleCall {
 public:
  ModuleCall();
  ~ModuleCall();
  ModuleCall(const ModuleCall&) = delete;
  ModuleCall& operator=(const ModuleCall&) = delete;

 private:
  std::thread::id thread_;
};

// True from the first time two threads were inside the module at once, for the rest of the process.
bool CalledConcurrently();

}  // namespace qm
