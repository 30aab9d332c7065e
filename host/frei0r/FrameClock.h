// frei0r's time as the effect's frame times. Hosts give the time in their own unit (seconds,
// milliseconds), so none is assumed: the smallest forward step seen is one frame. A frame one step
// after the last gets the next frame time, so the effect carries its memory over; the first
// frame, a jump either way and a repeat get a time that is not one step later, so it starts cold.
#pragma once

#include <cstdint>
#include <optional>

namespace qm {

class FrameClock {
 public:
  // The effect's time of the frame at `time`.
  std::int64_t Next(double time);

 private:
  std::optional<double> last_;
  double interval_ = 0;  // one frame; 0 until the first forward step
  std::int64_t frame_ = 0;
};

}  // namespace qm
