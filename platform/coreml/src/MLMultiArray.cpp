/*
 * Builds dense, zero-filled multi-arrays with strides counted in elements. The constructor
 * multiplies the sizes unchecked; initWithShape checks them first.
 */
#include "coreml/MLMultiArray.h"

#include "coreml/MLModel.h"

MLMultiArray::MLMultiArray(std::vector<long> shape, MLMultiArrayDataType dataType)
    : shape_(std::move(shape)), strides_(shape_.size()), dataType_(dataType) {
  long count = 1;
  // Runs from the last dimension, which is contiguous: shape {2, 3, 4} gives strides {12, 4, 1}
  // and 24 elements.
  for (std::size_t i = shape_.size(); i-- > 0;) {
    strides_[i] = count;
    count *= shape_[i];
  }
  data_.assign(std::size_t(count), 0.0f);
}

MLMultiArrayRef MLMultiArray::initWithShape(const std::vector<long>& shape, MLMultiArrayDataType dataType,
                                            NSErrorRef* error) {
  constexpr long kMaxCount = 1L << 32;
  long count = 1;
  for (long d : shape) {
    // Dividing the limit avoids overflow in the product, and testing d first avoids division by
    // zero. 65536 x 65536 just fits; another dimension of 2 is refused.
    if (d < 1 || count > kMaxCount / d) {
      NSErrorAssign(error, NSError::errorWithDomain(MLModelErrorDomain, MLModelErrorGeneric,
                                                    "multi-array shape must hold positive sizes"));
      return nullptr;
    }
    count *= d;
  }
  if (shape.empty()) {
    NSErrorAssign(error, NSError::errorWithDomain(MLModelErrorDomain, MLModelErrorGeneric, "empty multi-array shape"));
    return nullptr;
  }
  return std::make_shared<MLMultiArray>(shape, dataType);
}
