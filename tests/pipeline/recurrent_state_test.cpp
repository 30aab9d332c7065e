// The rule of the model's memory: the state goes only to the frame exactly one step later, on
// the same time scale and at the same size.
#include <gtest/gtest.h>

#include "engine/RecurrentState.h"

namespace {

// The numbers in a place are its time, step, time scale, width and height, in that order.
struct PlaceCase {
  const char* what;
  FramePlace previous;
  FramePlace current;
  bool follows;
};

TEST(FramePlace, FollowsOnlyOneStepLaterAtTheSameSize) {
  // A frame follows when its time is the previous time plus a positive step: 10 + 2 = 12 follows
  // at step 2, while 11 does not. Without the demand for a positive step, "no step" would pass, as
  // 10 + 0 = 10. In the last case 0x7fffffff + 1 wraps in 32 bits to exactly the current time, so
  // the sum or difference must not be taken in 32 bits.
  const PlaceCase cases[] = {
      {"next frame", {10, 1, 25, 64, 48}, {11, 1, 25, 64, 48}, true},
      {"next frame, step of 2", {10, 2, 50, 64, 48}, {12, 2, 50, 64, 48}, true},
      {"half a step of 2", {10, 2, 50, 64, 48}, {11, 2, 50, 64, 48}, false},
      {"the same frame", {10, 1, 25, 64, 48}, {10, 1, 25, 64, 48}, false},
      {"two frames later", {10, 1, 25, 64, 48}, {12, 1, 25, 64, 48}, false},
      {"one frame earlier", {10, 1, 25, 64, 48}, {9, 1, 25, 64, 48}, false},
      {"backwards step", {10, 1, 25, 64, 48}, {9, -1, 25, 64, 48}, false},
      {"no step", {10, 0, 25, 64, 48}, {10, 0, 25, 64, 48}, false},
      {"other time scale", {10, 1, 25, 64, 48}, {11, 1, 30, 64, 48}, false},
      {"other width", {10, 1, 25, 64, 48}, {11, 1, 25, 80, 48}, false},
      {"other height", {10, 1, 25, 64, 48}, {11, 1, 25, 64, 36}, false},
      {"no overflow at the end of time", {0x7fffffff, 1, 25, 64, 48}, {-0x7fffffff - 1, 1, 25, 64, 48}, false},
  };
  for (const PlaceCase& c : cases) EXPECT_EQ(c.current.follows(c.previous), c.follows) << c.what;
}

TEST(RecurrentState, HandsTheKeptStateOnlyToTheFollowingFrame) {
  NSErrorRef error;
  // Four tensors of different shapes, so that none can be mistaken for another.
  const RecurrentTensors kept = {MLMultiArray::initWithShape({1, 2}, MLMultiArrayDataType::Float32, &error),
                                 MLMultiArray::initWithShape({1, 3}, MLMultiArrayDataType::Float32, &error),
                                 MLMultiArray::initWithShape({1, 4}, MLMultiArrayDataType::Float32, &error),
                                 MLMultiArray::initWithShape({1, 5}, MLMultiArrayDataType::Float32, &error)};
  const FramePlace frame{4, 1, 25, 64, 48};
  const FramePlace next{5, 1, 25, 64, 48};
  RecurrentState state;
  EXPECT_EQ(state.stateFor(next), RecurrentTensors{});  // nothing kept yet
  state.keep(frame, kept);
  EXPECT_EQ(state.stateFor(next), kept);
  // The frame that produced the state does not follow itself: its time is 4, not 4 + 1.
  EXPECT_EQ(state.stateFor(frame), RecurrentTensors{});
  state.clear();
  // The same request was given the state before clear().
  EXPECT_EQ(state.stateFor(next), RecurrentTensors{});
}

}  // namespace
