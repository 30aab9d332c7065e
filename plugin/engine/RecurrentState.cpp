/*
 * Gives kept tensors back only to a frame that follows the one stored beside them; the mutex makes
 * both change together, so they always belong to one prediction.
 */
#include "engine/RecurrentState.h"

#include <cstdint>

bool FramePlace::follows(const FramePlace& previous) const {
  // Summed in 64 bits, so a time near the 32-bit limit cannot overflow.
  return step > 0 && scale != 0 && scale == previous.scale && width == previous.width && height == previous.height &&
         std::int64_t(previous.time) + step == std::int64_t(time);
}

RecurrentTensors RecurrentState::stateFor(const FramePlace& frame) const {
  const std::lock_guard lock(mutex_);
  if (!frame_ || !frame.follows(*frame_)) return {};
  return state_;
}

void RecurrentState::keep(const FramePlace& frame, RecurrentTensors state) {
  const std::lock_guard lock(mutex_);
  frame_ = frame;
  state_ = std::move(state);
}

void RecurrentState::clear() {
  const std::lock_guard lock(mutex_);
  frame_.reset();
  state_ = {};
}
