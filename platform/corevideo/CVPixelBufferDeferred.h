// The stand-in's own addition for layers that make pixels on demand (a model's outputs): a
// buffer whose pixels are produced the first time they are needed, on the first lock of its
// base address or when its maker asks for them, and never when nobody does. Until then it holds
// no pixel memory.
#pragma once

#include <functional>

#include "corevideo/CVPixelBuffer.h"

// Writes a buffer's pixels into zeroed rows of `bytesPerRow` bytes from `base`. May throw; the
// buffer then has no pixels and its locks fail.
using CVPixelBufferContents = std::function<void(void* base, std::size_t bytesPerRow)>;

// A buffer of the given geometry whose pixels `contents` makes. `onLock`, when set, runs on every
// lock (before the pixels are made on the first one).
CVReturn CVPixelBufferCreateDeferred(std::size_t width, std::size_t height, OSType pixelFormatType,
                                     CVPixelBufferContents contents, std::function<void()> onLock,
                                     CVPixelBufferRef* pixelBufferOut);

// Makes a deferred buffer's pixels now, with `contents` in place of its own function, unless
// they are made already; not a lock. Nothing for any other buffer.
CVReturn CVPixelBufferProduceDeferredContents(const CVPixelBufferRef& buffer, const CVPixelBufferContents& contents);
