/*
 * Keeps the elements in one vector, zero-filled at construction, and fills a deferred array's on
 * the first read or in produce(). Reads go through dataPointer(), which runs onRead and then
 * produce(), where a mutex and a flag let one thread fill the vector while others wait.
 */
#include "coreml/MLMultiArray.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "coreml/MLModel.h"

// Made once. (Not std::call_once: a function that throws leaves some implementations' once flags
// locked.)
struct MLMultiArray::Deferred {
  std::mutex making;
  std::atomic<bool> made{false};
  Contents contents;
  std::function<void()> onRead;
};

// Takes the shape unchecked; initWithShape() does the checking. Working back from the last
// dimension, {2, 3, 4} gives strides {12, 4, 1} and 24 elements.
MLMultiArray::MLMultiArray(std::vector<long> shape, MLMultiArrayDataType dataType)
    : shape_(std::move(shape)), strides_(shape_.size()), dataType_(dataType) {
  long count = 1;
  for (std::size_t i = shape_.size(); i-- > 0;) {
    strides_[i] = count;
    count *= shape_[i];
  }
  data_.assign(std::size_t(count), 0.0f);
}

MLMultiArray::MLMultiArray(std::vector<long> shape, Contents contents, std::function<void()> onRead)
    : MLMultiArray(std::move(shape), MLMultiArrayDataType::Float32) {
  deferred_ = std::make_shared<Deferred>();
  deferred_->contents = std::move(contents);
  deferred_->onRead = std::move(onRead);
}

void MLMultiArray::produce(const Contents& contents) const {
  if (!deferred_ || deferred_->made.load(std::memory_order_acquire)) return;
  std::lock_guard lock(deferred_->making);
  // Another thread may have made the elements while this one waited.
  if (deferred_->made.load(std::memory_order_relaxed)) return;
  try {
    // Runs with the mutex held, so it must not read this same array.
    contents(data_.data());
  } catch (...) {
    // Wipes a partial result. The flag stays false, so the next read tries again.
    std::fill(data_.begin(), data_.end(), 0.0f);
    return;
  }
  deferred_->contents = nullptr;  // what it held (a model's inputs) is no longer needed
  // Pairs with the acquire load above: a thread that sees true also sees the elements.
  deferred_->made.store(true, std::memory_order_release);
}

const float* MLMultiArray::dataPointer() const {
  if (deferred_) {
    if (deferred_->onRead) deferred_->onRead();
    // The function is read only while the elements are being made: making them clears it.
    produce([this](float* data) { deferred_->contents(data); });
  }
  return data_.data();
}

// A deferred array must be filled before the caller writes, or a later read would overwrite those
// values.
float* MLMultiArray::dataPointer() { return const_cast<float*>(std::as_const(*this).dataPointer()); }

MLMultiArrayRef MLMultiArray::initWithShape(const std::vector<long>& shape, MLMultiArrayDataType dataType,
                                            NSErrorRef* error) {
  constexpr long kMaxCount = 1L << 32;
  long count = 1;
  for (long d : shape) {
    // Dividing avoids overflow: {65536, 65536} reaches the limit exactly and passes, a further 2
    // does not.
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
