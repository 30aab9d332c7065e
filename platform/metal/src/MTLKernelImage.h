// A kernel table in memory, with the loaded file it came from (if any).
#pragma once

#include <memory>
#include <string>

#include "metal/kernel_abi.h"

struct MTLKernelImage {
  std::shared_ptr<void> handle;  // the opened library file; null for linked-in kernels
  const QMKernelTable* table = nullptr;
  std::string origin;  // file path, or "default" for linked-in kernels
};

// Checks that `table` is a kernel table of this device's ABI; describes the problem if not.
bool MTLKernelTableIsValid(const QMKernelTable* table, std::string& problem);
