// Clips with a known alpha: the person of a portrait, cut out with its reference matte, moving
// over a moving background, composited frame by frame.
#pragma once

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace temporal_eval {

inline constexpr int kWidth = 768;  // 16:9, so the network's 1920 x 1080 letterbox is exactly 2.5x
inline constexpr int kHeight = 432;

// Pictures that move behind the person, kWidth x kHeight, 8-bit BGR.
struct Background {
  std::string name;
  std::vector<cv::Mat> frames;
};

// A still photo panned `step` columns per frame.
Background PannedStill(const std::string& name, const std::string& photo, int count, int step);
// Frames `first`.. of a video, scaled to cover the frame and cut to it.
Background VideoFrames(const std::string& name, const std::string& video, int first, int count);

struct EvalClip {
  std::string name;
  std::vector<cv::Mat> frames;  // 8-bit BGR
  std::vector<cv::Mat> truth;   // the person's alpha, float 0..1
};

// The portrait's person (tests/data/portraits layout: images/NAME.jpg, reference_alpha/NAME.png)
// walking right at 4 columns a frame and bobbing, over the background.
EvalClip Composite(const std::string& portraits, const std::string& portrait, const Background& background);

}  // namespace temporal_eval
