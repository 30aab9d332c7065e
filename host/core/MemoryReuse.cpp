#include "core/MemoryReuse.h"

#include <malloc.h>

namespace qm {

namespace {

constexpr int kLargestReusedBuffer = 32 << 20;  // the largest mmap threshold glibc allows
constexpr int kKeptFreeMemory = 512 << 20;      // freed memory above this goes back to the system

}  // namespace

void KeepFreedBuffersForReuse() {
  mallopt(M_MMAP_THRESHOLD, kLargestReusedBuffer);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
}

}  // namespace qm
