// Buffers: untyped memory that kernels read by buffer index.
#pragma once

#include <memory>

#include "metal/MTLTypes.h"

class MTLBuffer {
 public:
  // Made by MTLDevice::newBufferWithLength / newBufferWithBytes; starts zeroed.
  MTLBuffer(NSUInteger length, MTLResourceOptions options);
  MTLBuffer(const MTLBuffer&) = delete;
  MTLBuffer& operator=(const MTLBuffer&) = delete;

  void* contents() const { return bytes_.get(); }
  NSUInteger length() const { return length_; }
  MTLResourceOptions resourceOptions() const { return options_; }

 private:
  NSUInteger length_;
  MTLResourceOptions options_;
  std::unique_ptr<unsigned char[]> bytes_;
};
using MTLBufferRef = std::shared_ptr<MTLBuffer>;
