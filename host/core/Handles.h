// Host memory handles: zero-filled blocks the effect reaches by locking them.
#pragma once

#include <cstddef>

#include "ae/types.h"

namespace qm {

PF_Handle NewHandle(std::size_t size);
void* LockHandle(PF_Handle handle);
void UnlockHandle(PF_Handle handle);
void DisposeHandle(PF_Handle handle);
std::size_t HandleSize(PF_Handle handle);

// Handles allocated and not yet disposed, process-wide.
std::size_t LiveHandleCount();

}  // namespace qm
