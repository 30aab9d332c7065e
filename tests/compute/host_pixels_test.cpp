// The conversions of float pixels reorder channels exactly with cached and with streamed
// stores (which transfers too large for the cache use), whatever the alignment of the output,
// and write nothing past the last pixel.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "cpu_isa.h"
#include "engine/HostLayout.h"

namespace {

using qmk::Isa;

constexpr float kFill = -7.0f;
constexpr std::size_t kPixels = 67;

struct Reorder {
  HostLayout layout;
  bool toTexels;
  std::array<int, 4> source;  // input channel of each output channel
};

constexpr Reorder kReorders[] = {
    {HostLayout::argb32, true, {1, 2, 3, 0}},
    {HostLayout::argb32, false, {3, 0, 1, 2}},
    {HostLayout::bgra32, true, {2, 1, 0, 3}},
    {HostLayout::bgra32, false, {2, 1, 0, 3}},
};

class FloatPixelStoresTest : public ::testing::TestWithParam<Isa> {};

TEST_P(FloatPixelStoresTest, ReorderExactlyAtAnyAlignment) {
  const Isa isa = GetParam();
  if (!qmk::cpuRuns(isa)) GTEST_SKIP() << "this CPU does not run " << qmk::isaName(isa);
  const HostPixelConversions convert = hostPixelConversions(isa);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> value(-2.0f, 2.0f);
  std::vector<float> in(4 * kPixels);
  for (float& v : in) v = value(random);
  for (const Reorder& r : kReorders) {
    for (const PixelStores stores : {PixelStores::cached, PixelStores::streamed}) {
      // Offsets of whole pixels move the output against every vector width; an odd float
      // leaves it unaligned for pixels. Counts cover none, less than a vector and ragged ends.
      for (const std::size_t offset : {0, 4, 8, 12, 16, 1}) {
        for (const std::size_t count : {0, 1, 3, 5, 16, 17, 66, 67}) {
          std::vector<float> out(4 * kPixels + 32, kFill);
          (r.toTexels ? convert.toTexels : convert.toHostPixels)(r.layout, in.data(), out.data() + offset, count, stores);
          std::vector<float> expected(out.size(), kFill);
          for (std::size_t p = 0; p < count; ++p) {
            for (int c = 0; c < 4; ++c) expected[offset + 4 * p + c] = in[4 * p + r.source[c]];
          }
          ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
              << "layout " << static_cast<int>(r.layout) << (r.toTexels ? " to texels" : " to host")
              << (stores == PixelStores::streamed ? ", streamed" : ", cached") << ", offset " << offset << ", "
              << count << " pixels";
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Isas, FloatPixelStoresTest, ::testing::Values(Isa::baseline, Isa::avx2, Isa::avx512),
                         [](const auto& test) { return std::string(qmk::isaName(test.param)); });

}  // namespace
