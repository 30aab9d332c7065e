// The device's shared thread pool.
#pragma once

#include <functional>

#include "metal/MTLTypes.h"

// Threads that run work at once.
NSUInteger MTLPoolConcurrency();

// Runs body(begin, end) over runs of [0, count) no longer than `grain`, spread over the pool,
// and returns when all have run.
void MTLParallelFor(NSUInteger count, NSUInteger grain, const std::function<void(NSUInteger, NSUInteger)>& body);
