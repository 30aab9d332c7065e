// The matting network's memory of one effect instance: the recurrent state its last prediction
// returned and the frame that prediction was for. The state goes back into the network only with
// the frame exactly one step after that frame, at the same size; any other frame starts cold.
#pragma once

#include <array>
#include <mutex>
#include <optional>

#include "ae/types.h"
#include "coreml/MLMultiArray.h"

// Where a frame lies in its clip (the editor's current time, time step and time scale) and its size.
struct FramePlace {
  A_long time = 0;
  A_long step = 0;
  A_u_long scale = 0;
  int width = 0;
  int height = 0;

  // True when this frame comes exactly one forward step after `previous`, on the same time
  // scale and at the same size.
  bool follows(const FramePlace& previous) const;
};

// r1..r4 of the network, in that order; all null for a cold start.
using RecurrentTensors = std::array<MLMultiArrayRef, 4>;

class RecurrentState {
 public:
  // The state for a prediction of `frame`: the kept one when `frame` follows the frame it came
  // from, otherwise none.
  RecurrentTensors stateFor(const FramePlace& frame) const;
  // Keeps what the prediction of `frame` returned.
  void keep(const FramePlace& frame, RecurrentTensors state);
  // Forgets the state: the next prediction starts cold.
  void clear();

 private:
  mutable std::mutex mutex_;
  std::optional<FramePlace> frame_;
  RecurrentTensors state_;
};

// A model frame's link to the memory of its effect instance.
struct TemporalFrame {
  RecurrentState& state;
  FramePlace place;
};
