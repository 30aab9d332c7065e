// The conversions of float pixels reorder channels exactly with cached and with streamed
// stores (which transfers too large for the cache use), whatever the alignment of the output,
// and write nothing past the last pixel. Studio-range read-backs give every colour the bytes of
// the format's definition on every instruction set.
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

class HostPixelConversionsTest : public ::testing::TestWithParam<Isa> {};

TEST_P(HostPixelConversionsTest, ReorderExactlyAtAnyAlignment) {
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
          (r.toTexels ? convert.toTexels : convert.toHostPixels)(r.layout, in.data(), out.data() + offset, count,
                                                                 stores);
          std::vector<float> expected(out.size(), kFill);
          for (std::size_t p = 0; p < count; ++p) {
            for (int c = 0; c < 4; ++c) expected[offset + 4 * p + c] = in[4 * p + r.source[c]];
          }
          ASSERT_EQ(std::memcmp(out.data(), expected.data(), out.size() * sizeof(float)), 0)
              << "layout " << static_cast<int>(r.layout) << (r.toTexels ? " to texels" : " to host")
              << (stores == PixelStores::streamed ? ", streamed" : ", cached") << ", offset " << offset << ", " << count
              << " pixels";
        }
      }
    }
  }
}

// BT.601 studio range as the host format defines it, in double precision, truncated.
std::array<uint8_t, 4> StudioVuya(int r, int g, int b, uint8_t a) {
  return {static_cast<uint8_t>(static_cast<int>(0.439 * r - 0.368 * g - 0.071 * b + 128)),
          static_cast<uint8_t>(static_cast<int>(-0.148 * r - 0.291 * g + 0.439 * b + 128)),
          static_cast<uint8_t>(static_cast<int>(0.257 * r + 0.504 * g + 0.098 * b + 16)), a};
}

TEST_P(HostPixelConversionsTest, StudioRangeReadBackOfEveryColour) {
  const Isa isa = GetParam();
  if (!qmk::cpuRuns(isa)) GTEST_SKIP() << "this CPU does not run " << qmk::isaName(isa);
  const HostPixelConversions convert = hostPixelConversions(isa);
  // Every RGB colour once, then a ragged end of three pixels; alpha varies along the way.
  constexpr std::size_t kColours = std::size_t{1} << 24;
  constexpr std::size_t kCount = kColours + 3;
  std::vector<uint8_t> texels(4 * kCount);
  for (std::size_t i = 0; i < kCount; ++i) {
    const std::size_t colour = i % kColours;
    texels[4 * i + 0] = static_cast<uint8_t>(colour);
    texels[4 * i + 1] = static_cast<uint8_t>(colour >> 8);
    texels[4 * i + 2] = static_cast<uint8_t>(colour >> 16);
    texels[4 * i + 3] = static_cast<uint8_t>(i * 37);
  }
  std::vector<uint8_t> host(4 * (kCount + 1), 0xA5);
  convert.toHostPixels(HostLayout::vuya8, texels.data(), host.data(), kCount, PixelStores::cached);
  for (std::size_t i = 0; i < kCount; ++i) {
    const uint8_t* t = &texels[4 * i];
    const std::array<uint8_t, 4> expected = StudioVuya(t[0], t[1], t[2], t[3]);
    ASSERT_EQ(std::memcmp(&host[4 * i], expected.data(), 4), 0)
        << "RGBA " << +t[0] << ", " << +t[1] << ", " << +t[2] << ", " << +t[3] << " (pixel " << i << ")";
  }
  for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(host[4 * kCount + c], 0xA5) << "written past the last pixel";
}

INSTANTIATE_TEST_SUITE_P(Isas, HostPixelConversionsTest, ::testing::Values(Isa::baseline, Isa::avx2, Isa::avx512),
                         [](const auto& test) { return std::string(qmk::isaName(test.param)); });

}  // namespace
