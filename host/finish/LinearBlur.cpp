#include "finish/LinearBlur.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "finish/LinearLight.h"

namespace qm {

namespace {

constexpr int kChannels = 3;
constexpr int kBoxes = 3;

// One box blur of radius `r` along a line of `count` RGB samples `stride` floats apart in `in`,
// written to `out` packed; samples beyond the ends repeat the end ones. A running sum keeps the
// cost independent of the radius.
void BoxLine(const float* in, std::ptrdiff_t stride, int count, int r, float* out) {
  const float scale = 1.0f / static_cast<float>(2 * r + 1);
  const auto at = [&](int i, int c) { return in[std::clamp(i, 0, count - 1) * stride + c]; };
  for (int c = 0; c < kChannels; ++c) {
    float sum = 0;
    for (int i = -r; i <= r; ++i) sum += at(i, c);
    for (int i = 0; i < count; ++i) {
      out[i * kChannels + c] = sum * scale;
      sum += at(i + r + 1, c) - at(i - r, c);
    }
  }
}

}  // namespace

video::Frame BlurredInLinearLight(const video::Frame& frame, int radius) {
  const int width = frame.width;
  const int height = frame.height;
  const std::size_t pixels = static_cast<std::size_t>(width) * height;
  std::vector<float> image(pixels * kChannels);
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < kChannels; ++c) image[p * kChannels + c] = linear_light::Decode(frame.rgba[p * 4 + c]);
  }
  // Three boxes of radius b spread like a Gaussian of sigma about b, which reaches about 3b.
  const int box = std::max(1, radius / kBoxes);
  std::vector<float> line(static_cast<std::size_t>(std::max(width, height)) * kChannels);
  for (int pass = 0; pass < kBoxes; ++pass) {
    for (int y = 0; y < height; ++y) {
      float* row = image.data() + static_cast<std::size_t>(y) * width * kChannels;
      BoxLine(row, kChannels, width, box, line.data());
      std::copy_n(line.data(), static_cast<std::size_t>(width) * kChannels, row);
    }
    for (int x = 0; x < width; ++x) {
      float* column = image.data() + static_cast<std::size_t>(x) * kChannels;
      BoxLine(column, static_cast<std::ptrdiff_t>(width) * kChannels, height, box, line.data());
      for (int y = 0; y < height; ++y) {
        std::copy_n(line.data() + static_cast<std::size_t>(y) * kChannels, kChannels,
                    column + static_cast<std::size_t>(y) * width * kChannels);
      }
    }
  }
  video::Frame blurred;
  blurred.Resize(width, height);
  blurred.index = frame.index;
  blurred.pts = frame.pts;
  blurred.duration = frame.duration;
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < kChannels; ++c) blurred.rgba[p * 4 + c] = linear_light::Encode(image[p * kChannels + c]);
    blurred.rgba[p * 4 + 3] = 65535;
  }
  return blurred;
}

}  // namespace qm
