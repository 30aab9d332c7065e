#include "finish/LinearLight.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace qm::linear_light {
namespace {

constexpr int kLevels = 65536;
// The encoding table is indexed by the linear value at this many steps: fine enough that near
// black, where sRGB is steepest (12.92), a step is under 2 encoded levels.
constexpr int kLinearSteps = 1 << 19;

double ToLinear(double encoded) {
  return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

double ToEncoded(double linear) {
  return linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
}

const std::vector<float>& DecodeTable() {
  static const std::vector<float> table = [] {
    std::vector<float> values(kLevels);
    for (int v = 0; v < kLevels; ++v) values[v] = static_cast<float>(ToLinear(v / 65535.0));
    return values;
  }();
  return table;
}

const std::vector<std::uint16_t>& EncodeTable() {
  static const std::vector<std::uint16_t> table = [] {
    std::vector<std::uint16_t> values(kLinearSteps + 1);
    for (int i = 0; i <= kLinearSteps; ++i) {
      values[i] = static_cast<std::uint16_t>(std::lround(ToEncoded(static_cast<double>(i) / kLinearSteps) * 65535));
    }
    return values;
  }();
  return table;
}

}  // namespace

float Decode(std::uint16_t encoded) { return DecodeTable()[encoded]; }

std::uint16_t Encode(float linear) {
  const float step = std::clamp(linear, 0.0f, 1.0f) * kLinearSteps + 0.5f;
  return EncodeTable()[static_cast<int>(step)];
}

}  // namespace qm::linear_light
