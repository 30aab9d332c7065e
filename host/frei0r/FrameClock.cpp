#include "frei0r/FrameClock.h"

#include <cmath>

namespace qm {

namespace {

// How far a step may be from one frame and still be the next frame (timestamps rounded by the host).
constexpr double kTolerance = 0.25;

}  // namespace

std::int64_t FrameClock::Next(double time) {
  const std::optional<double> last = last_;
  last_ = time;
  if (!last) return frame_;
  const double step = time - *last;
  bool next = false;
  if (step > 0) {
    if (interval_ == 0) {
      interval_ = step;  // the first forward step is taken as one frame
      next = true;
    } else if (step < interval_ * (1 - kTolerance)) {
      interval_ = step;  // a smaller step: the one taken before was a jump
    } else {
      next = std::abs(step - interval_) <= interval_ * kTolerance;
    }
  }
  frame_ += next ? 1 : 2;
  return frame_;
}

}  // namespace qm
