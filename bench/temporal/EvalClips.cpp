/*
 * Builds test clips whose exact alpha is known, by blending a cut-out portrait over moving
 * pictures. A background comes from panning across one enlarged still or from consecutive frames
 * of a video, and either way ends up as kWidth x kHeight pictures. Composite then takes its frame
 * count from that background, and returns each blended frame with the alpha that produced it.
 * Unreadable pictures and videos that are too short end in a std::runtime_error.
 */
#include "EvalClips.h"

#include <cmath>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <stdexcept>

namespace temporal_eval {
namespace {

// imread reports failure by returning an empty image, so it is turned into an exception here.
cv::Mat Read(const std::string& path, int flags) {
  cv::Mat image = cv::imread(path, flags);
  if (image.empty()) throw std::runtime_error("cannot read " + path);
  return image;
}

// Scaled to cover kWidth x kHeight, the middle cut out.
cv::Mat Cover(const cv::Mat& picture) {
  const double scale = std::max(double(kWidth) / picture.cols, double(kHeight) / picture.rows);
  cv::Mat scaled;
  // Rounding up keeps the scaled picture at least as large as the frame, so the crop below stays
  // inside it.
  cv::resize(picture, scaled, {int(std::ceil(picture.cols * scale)), int(std::ceil(picture.rows * scale))}, 0, 0,
             cv::INTER_AREA);
  return scaled(cv::Rect((scaled.cols - kWidth) / 2, (scaled.rows - kHeight) / 2, kWidth, kHeight)).clone();
}

// `layer` placed with its top-left corner at `at` on an empty kWidth x kHeight picture.
cv::Mat Placed(const cv::Mat& layer, cv::Point at) {
  cv::Mat canvas(kHeight, kWidth, layer.type(), cv::Scalar::all(0));
  const cv::Rect target = cv::Rect(at, layer.size()) & cv::Rect(0, 0, kWidth, kHeight);
  // Subtracting `at` turns canvas coordinates into layer coordinates: with at.x = -10, canvas
  // column 0 takes layer column 10.
  if (target.area() > 0) layer(target - at).copyTo(canvas(target));
  return canvas;
}

}  // namespace

Background PannedStill(const std::string& name, const std::string& photo, int count, int step) {
  const cv::Mat picture = Read(photo, cv::IMREAD_COLOR);
  // Room for the whole pan: 20 frames at step 6 need 768 + 114 = 882 columns, and the last window
  // starts at column 114.
  const int width = kWidth + step * (count - 1);
  const double scale = std::max(double(width) / picture.cols, double(kHeight) / picture.rows);
  cv::Mat scaled;
  cv::resize(picture, scaled, {int(std::ceil(picture.cols * scale)), int(std::ceil(picture.rows * scale))}, 0, 0,
             cv::INTER_LINEAR);
  Background background{name, {}};
  for (int i = 0; i < count; ++i) {
    background.frames.push_back(scaled(cv::Rect(step * i, (scaled.rows - kHeight) / 2, kWidth, kHeight)).clone());
  }
  return background;
}

Background VideoFrames(const std::string& name, const std::string& video, int first, int count) {
  cv::VideoCapture capture(video);
  Background background{name, {}};
  cv::Mat frame;
  for (int i = 0; i < first + count; ++i) {
    if (!capture.read(frame))
      throw std::runtime_error(video + " has fewer than " + std::to_string(first + count) + " frames");
    // Earlier frames are still decoded, to advance the capture to `first`.
    if (i >= first) background.frames.push_back(Cover(frame));
  }
  return background;
}

EvalClip Composite(const std::string& portraits, const std::string& portrait, const Background& background) {
  const cv::Mat photo = Read(portraits + "/images/" + portrait + ".jpg", cv::IMREAD_COLOR);
  const cv::Mat reference = Read(portraits + "/reference_alpha/" + portrait + ".png", cv::IMREAD_GRAYSCALE);
  const cv::Size size(photo.cols * kHeight / photo.rows, kHeight);
  cv::Mat person;
  cv::Mat alpha;
  cv::resize(photo, person, size, 0, 0, cv::INTER_AREA);
  cv::resize(reference, alpha, size, 0, 0, cv::INTER_AREA);
  person.convertTo(person, CV_32FC3);
  alpha.convertTo(alpha, CV_32F, 1 / 255.0);

  const int count = static_cast<int>(background.frames.size());
  EvalClip clip{portrait + "/" + background.name, {}, {}};
  // Over 20 frames the horizontal offset from the centre runs from -38 to +38 columns; the
  // vertical one stays within 0 to 10.
  for (int i = 0; i < count; ++i) {
    // Walking right and bobbing; the bottom of the portrait stays below the frame.
    const cv::Point at((kWidth - size.width) / 2 - 2 * (count - 1) + 4 * i,
                       static_cast<int>(std::lround(5 * (1 + std::sin(0.6 * i)))));
    const cv::Mat a = Placed(alpha, at);
    cv::Mat a3;
    cv::cvtColor(a, a3, cv::COLOR_GRAY2BGR);
    cv::Mat behind;
    background.frames[static_cast<std::size_t>(i)].convertTo(behind, CV_32FC3);
    // Outside the portrait both layers are zero, which leaves the background unchanged.
    cv::Mat frame = Placed(person, at).mul(a3) + behind.mul(cv::Scalar::all(1) - a3);
    frame.convertTo(frame, CV_8UC3);
    clip.frames.push_back(frame);
    clip.truth.push_back(a);
  }
  return clip;
}

}  // namespace temporal_eval
