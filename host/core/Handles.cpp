/*
 * Backs each opaque handle with a heap block that owns a byte vector, and keeps an atomic count of
 * live blocks so that threads may allocate and dispose at the same time.
 */
#include "core/Handles.h"

#include <atomic>
#include <new>
#include <vector>

struct PF_HandleBlock {
  std::vector<std::byte> bytes;
};

namespace qm {

namespace {
std::atomic<std::size_t> live_handles{0};
}  // namespace

PF_Handle NewHandle(std::size_t size) {
  auto* handle = new (std::nothrow) PF_HandleBlock;
  if (handle == nullptr) return nullptr;
  try {
    // A request for 0 bytes gets 1, so locking still yields a non-null pointer; HandleSize then
    // reports 1.
    handle->bytes.resize(size == 0 ? 1 : size);
  } catch (const std::bad_alloc&) {
    delete handle;
    return nullptr;
  }
  ++live_handles;
  return handle;
}

void* LockHandle(PF_Handle handle) { return handle != nullptr ? handle->bytes.data() : nullptr; }

void UnlockHandle(PF_Handle) {}

void DisposeHandle(PF_Handle handle) {
  if (handle == nullptr) return;
  delete handle;
  --live_handles;
}

std::size_t HandleSize(PF_Handle handle) { return handle != nullptr ? handle->bytes.size() : 0; }

std::size_t LiveHandleCount() { return live_handles.load(); }

}  // namespace qm
