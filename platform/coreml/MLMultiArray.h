// Multi-dimensional arrays of float32, contiguous in row-major order.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/NSError.h"

enum class MLMultiArrayDataType { Float32 = 0x10000 | 32 };

class MLMultiArray;
using MLMultiArrayRef = std::shared_ptr<MLMultiArray>;

class MLMultiArray {
 public:
  // A zero-filled array; an error and null for an empty or non-positive shape.
  static MLMultiArrayRef initWithShape(const std::vector<long>& shape, MLMultiArrayDataType dataType,
                                       NSErrorRef* error);

  const std::vector<long>& shape() const { return shape_; }
  // Elements to step over for one step along each dimension.
  const std::vector<long>& strides() const { return strides_; }
  MLMultiArrayDataType dataType() const { return dataType_; }
  std::size_t count() const { return data_.size(); }
  float* dataPointer();
  const float* dataPointer() const;

  MLMultiArray(std::vector<long> shape, MLMultiArrayDataType dataType);

  // The model layer's own: an array whose elements `contents` writes when they are first read
  // (through dataPointer(), which runs `onRead` each time) or when produce() makes them. A
  // `contents` that throws leaves the elements zero.
  using Contents = std::function<void(float* data)>;
  MLMultiArray(std::vector<long> shape, Contents contents, std::function<void()> onRead);
  // Makes a deferred array's elements now with `contents` in place of its own, unless they are
  // made already; not a read.
  void produce(const Contents& contents) const;

 private:
  struct Deferred;
  std::vector<long> shape_;
  std::vector<long> strides_;
  MLMultiArrayDataType dataType_;
  mutable std::vector<float> data_;
  std::shared_ptr<Deferred> deferred_;
};
