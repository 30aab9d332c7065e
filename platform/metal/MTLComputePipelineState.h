// A compute pipeline state: one kernel ready to dispatch, with its thread-group limits.
#pragma once

#include <memory>

#include "metal/MTLLibrary.h"
#include "metal/MTLTypes.h"

class MTLComputePipelineState {
 public:
  explicit MTLComputePipelineState(MTLFunctionRef function) : function_(std::move(function)) {}

  // Threads that run in lockstep; thread groups are made a multiple of it wide.
  NSUInteger threadExecutionWidth() const { return 32; }
  NSUInteger maxTotalThreadsPerThreadgroup() const { return 1024; }

  const QMKernel& kernel() const { return function_->kernel(); }

 private:
  MTLFunctionRef function_;  // keeps the kernel's library loaded
};
using MTLComputePipelineStateRef = std::shared_ptr<MTLComputePipelineState>;
