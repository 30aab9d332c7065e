// How the process's allocator treats the large buffers every frame allocates and frees.
#pragma once

namespace qm {

// Keeps freed buffers of up to 32 MiB in the process for the next frame instead of handing them
// back to the system, so that a render does not fault in fresh pages for every frame's pictures
// and tensors. The peak resident size stays that of the frames in flight.
void KeepFreedBuffersForReuse();

}  // namespace qm
