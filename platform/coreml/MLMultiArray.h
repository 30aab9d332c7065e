// Multi-dimensional arrays of float32, contiguous in row-major order.
#pragma once

#include <cstddef>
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
  float* dataPointer() { return data_.data(); }
  const float* dataPointer() const { return data_.data(); }

  MLMultiArray(std::vector<long> shape, MLMultiArrayDataType dataType);

 private:
  std::vector<long> shape_;
  std::vector<long> strides_;
  MLMultiArrayDataType dataType_;
  std::vector<float> data_;
};
