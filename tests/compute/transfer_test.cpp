// Host worlds into textures and back, in every host layout.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ae/pixel_formats.h"
#include "ae/world.h"
#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

// A host world over its own memory; the row pitch may exceed the row.
struct World {
  std::vector<uint8_t> memory;
  PF_EffectWorld world{};

  // memory is declared before world, so the buffer exists when world.data takes its address. That
  // pointer stays valid only while memory is not resized, and the helpers below take a World by
  // reference to keep the two together. The default fill is a pattern that tests can look for in
  // bytes nobody should have written.
  World(int width, int height, int rowbytes, uint8_t fill = 0xA5)
      : memory(static_cast<std::size_t>(rowbytes) * height, fill) {
    world.data = memory.data();
    world.width = width;
    world.height = height;
    world.rowbytes = rowbytes;
  }
  // Rows are rowbytes apart, not width * pixelBytes: in a 3 x 2 world of 4-byte pixels with
  // rowbytes 12, pixel (1, 1) is at 12 + 4 = 16.
  uint8_t* pixel(int x, int y, int pixelBytes) { return memory.data() + y * world.rowbytes + x * pixelBytes; }
};

template <typename T, std::size_t N>
void put(World& w, int x, int y, const std::array<T, N>& channels) {
  // Copied bytewise because a row may start at an address that is not aligned for T, as in
  // RoundTripWithUnalignedRows.
  std::memcpy(w.pixel(x, y, sizeof(T) * N), channels.data(), sizeof(T) * N);
}

// T and N appear only in the return type, so the caller has to name them, and they must match the
// layout's channel type and count.
template <typename T, std::size_t N>
std::array<T, N> get(World& w, int x, int y) {
  std::array<T, N> channels;
  std::memcpy(channels.data(), w.pixel(x, y, sizeof(T) * N), sizeof(T) * N);
  return channels;
}

// The raw texel bytes of texel (x, y).
template <typename T>
std::array<T, 4> texel(const MTLTextureRef& texture, int x, int y) {
  // T must have the size of the texture's channel, since the texel is copied without conversion:
  // uint8_t for 8-bit formats, float for 32-bit ones.
  std::array<T, 4> channels;
  texture->getBytes(channels.data(), sizeof channels, MTLRegionMake2D(x, y, 1, 1), 0);
  return channels;
}

class TransferTest : public ComputeTest {
 protected:
  // The engine picks the texture format from the host layout code, so the tests use the same
  // pairing of layout and format as a transfer does.
  MTLTextureRef textureFor(uint32_t code, int width, int height) {
    return engine.kernels().device->newTextureWithDescriptor(
        engine.makeTextureDescriptor(width, height, static_cast<int32_t>(code)));
  }
  void in(const MTLTextureRef& t, const World& w, uint32_t code) {
    engine.EffectWorld_to_inTexture(nullptr, t, &w.world, static_cast<int32_t>(code));
  }
  void out(const MTLTextureRef& t, World& w, uint32_t code) {
    engine.Texture_to_EffectWorld(nullptr, t, &w.world, static_cast<int32_t>(code));
  }
  // GoogleTest builds a new fixture for each test, so a setting changed on this engine, such as
  // cpuReadback, does not reach the next test.
  My_Keying_Vision engine{""};
};

// The host order is A, R, G, B, so {255, 10, 20, 30} has to be rotated by one channel. The other
// five pixels hold the fill pattern and take part in the final comparison, while back starts at
// zero, so a pixel that was not written would show.
TEST_F(TransferTest, Argb8PixelBecomesRgbaBytesAndComesBack) {
  World world(3, 2, 12);
  put<uint8_t, 4>(world, 1, 1, {255, 10, 20, 30});
  const MTLTextureRef t = textureFor(PF_PixelFormat_ARGB32, 3, 2);
  in(t, world, PF_PixelFormat_ARGB32);
  EXPECT_EQ((texel<uint8_t>(t, 1, 1)), (std::array<uint8_t, 4>{10, 20, 30, 255}));
  World back(3, 2, 12, 0);
  out(t, back, PF_PixelFormat_ARGB32);
  EXPECT_EQ(back.memory, world.memory);
}

// One 16-bit host value, the half float its texel must hold, and the host value that returns.
// 32768 stands for 1.0, so 16384 becomes 0.5. Just below 1.0 half floats are 1/2048 apart, so
// 32767 / 32768 rounds to 1.0 and comes back as 32768.
struct DeepCase {
  uint16_t host;
  float half;
  uint16_t back;
};

class DeepChannelTest : public TransferTest, public ::testing::WithParamInterface<DeepCase> {};

TEST_P(DeepChannelTest, SixteenBitChannelsGoThroughHalfFloats) {
  const DeepCase& c = GetParam();
  World world(1, 1, 8);
  // In A, R, G, B order: alpha and red carry the value under test, while green and blue pin the
  // two ends of the range.
  put<uint16_t, 4>(world, 0, 0, {c.host, c.host, 0, 32768});
  const MTLTextureRef t = textureFor(PF_PixelFormat_ARGB64, 1, 1);
  in(t, world, PF_PixelFormat_ARGB64);
  const Pixels texels = download(t);
  EXPECT_EQ(texels.at(0, 0, 0), c.half);
  EXPECT_EQ(texels.at(0, 0, 2), 1.0f);
  EXPECT_EQ(texels.at(0, 0, 3), c.half);  // alpha came from the first channel
  World back(1, 1, 8, 0);
  out(t, back, PF_PixelFormat_ARGB64);
  EXPECT_EQ((get<uint16_t, 4>(back, 0, 0)), (std::array<uint16_t, 4>{c.back, c.back, 0, 32768}));
}

INSTANTIATE_TEST_SUITE_P(Values, DeepChannelTest,
                         ::testing::Values(DeepCase{32768, 1.0f, 32768}, DeepCase{16384, 0.5f, 16384},
                                           DeepCase{32767, 1.0f, 32768}, DeepCase{0, 0.0f, 0}));

// Channels are V, U, Y, A, and chroma 128 is neutral. Luma 16 maps to 0. Luma 235 is 219 steps
// above black, and 219 * 1.164 = 254.9, whose fraction is dropped, hence 254 and not 255. Alpha is
// passed through unscaled, as the 200 shows.
TEST_F(TransferTest, Vuya8StudioBlackAndWhite) {
  World world(2, 1, 8);
  put<uint8_t, 4>(world, 0, 0, {128, 128, 16, 255});
  put<uint8_t, 4>(world, 1, 0, {128, 128, 235, 200});
  const MTLTextureRef t = textureFor(PrPixelFormat_VUYA_4444_8u, 2, 1);
  in(t, world, PrPixelFormat_VUYA_4444_8u);
  EXPECT_EQ((texel<uint8_t>(t, 0, 0)), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ((texel<uint8_t>(t, 1, 0)), (std::array<uint8_t, 4>{254, 254, 254, 200}));
}

// The texels are written directly, so this checks the conversion to VUYA by itself, without the
// loss of an upload from VUYA before it.
TEST_F(TransferTest, WhiteTexelsGiveVuya8StudioWhite) {
  const MTLTextureRef t = textureFor(PrPixelFormat_VUYA_4444_8u, 1, 1);
  const uint8_t white[4] = {255, 255, 255, 255};
  t->replaceRegion(MTLRegionMake2D(0, 0, 1, 1), 0, white, 4);
  World world(1, 1, 4, 0);
  out(t, world, PrPixelFormat_VUYA_4444_8u);
  EXPECT_EQ((get<uint8_t, 4>(world, 0, 0)), (std::array<uint8_t, 4>{128, 128, 235, 255}));
}

// Out-of-range results are held at 0 and 255 instead of wrapping around.
TEST_F(TransferTest, Vuya8OutsideStudioRangeIsClamped) {
  World world(3, 1, 12);
  // Each pixel drives chosen channels out of range. Wrapped to a byte, 480 would read as 224 and
  // -18 as 238, so a missing clamp would be plain to see. Green of the third pixel is in range and
  // shows that 184.6 is cut to 184, not rounded.
  put<uint8_t, 4>(world, 0, 0, {255, 128, 255, 255});  // red 480.9
  put<uint8_t, 4>(world, 1, 0, {128, 0, 0, 255});      // red -18.6, blue -276.8
  put<uint8_t, 4>(world, 2, 0, {0, 255, 128, 255});    // red -73.9, green 184.6, blue 386.5
  const MTLTextureRef t = textureFor(PrPixelFormat_VUYA_4444_8u, 3, 1);
  in(t, world, PrPixelFormat_VUYA_4444_8u);
  const auto a = texel<uint8_t>(t, 0, 0);
  EXPECT_EQ(a[0], 255);
  const auto b = texel<uint8_t>(t, 1, 0);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[0], 0);
  const auto c = texel<uint8_t>(t, 2, 0);
  EXPECT_EQ(c[0], 0);
  EXPECT_EQ(c[1], 184);
  EXPECT_EQ(c[2], 255);
}

// With U and V at zero the chroma terms vanish, so red, green and blue equal the luma exactly. On
// the way back luma and chroma are computed from three equal channels, where float rounding can
// leave a tiny remainder, hence the tolerance. Alpha takes no part in the conversion and must
// match exactly.
TEST_F(TransferTest, FloatVuyaWithoutChromaIsGrey) {
  World world(1, 1, 16);
  put<float, 4>(world, 0, 0, {0.0f, 0.0f, 0.625f, 0.5f});
  const MTLTextureRef t = textureFor(PrPixelFormat_VUYA_4444_32f, 1, 1);
  in(t, world, PrPixelFormat_VUYA_4444_32f);
  EXPECT_EQ((texel<float>(t, 0, 0)), (std::array<float, 4>{0.625f, 0.625f, 0.625f, 0.5f}));
  World back(1, 1, 16, 0);
  out(t, back, PrPixelFormat_VUYA_4444_32f);
  const auto vuya = get<float, 4>(back, 0, 0);
  EXPECT_NEAR(vuya[2], 0.625f, 1e-6f);
  EXPECT_NEAR(vuya[0], 0.0f, 1e-6f);
  EXPECT_NEAR(vuya[1], 0.0f, 1e-6f);
  EXPECT_EQ(vuya[3], 0.5f);
}

TEST_F(TransferTest, FloatVuyaRoundTripIsCloseForAColour) {
  World world(1, 1, 16);
  put<float, 4>(world, 0, 0, {0.1f, -0.05f, 0.5f, 1.0f});
  const MTLTextureRef t = textureFor(PrPixelFormat_VUYA_4444_32f, 1, 1);
  in(t, world, PrPixelFormat_VUYA_4444_32f);
  const auto rgba = texel<float>(t, 0, 0);
  // Red is Y + 1.403 V, here 0.5 + 0.1403 = 0.6403, and blue is Y + 1.77 U, here 0.5 - 0.0885 =
  // 0.4115. The return trip gets a wider tolerance of 0.002 because the two conversions are not
  // exact inverses.
  EXPECT_FLOAT_EQ(rgba[0], static_cast<float>(0.5 + 1.403 * static_cast<double>(0.1f)));
  EXPECT_FLOAT_EQ(rgba[2], static_cast<float>(0.5 + 1.77 * static_cast<double>(-0.05f)));
  World back(1, 1, 16, 0);
  out(t, back, PrPixelFormat_VUYA_4444_32f);
  const auto vuya = get<float, 4>(back, 0, 0);
  EXPECT_NEAR(vuya[0], 0.1f, 2e-3f);
  EXPECT_NEAR(vuya[1], -0.05f, 2e-3f);
  EXPECT_NEAR(vuya[2], 0.5f, 2e-3f);
}

// Texture values outside 0..1 come back as 0 or 32768, never wrapped; 9 pixels, so that vector
// paths of 4 pixels and the scalar tail both see them.
TEST_F(TransferTest, SixteenBitReadBackClampsOutOfRangeValues) {
  constexpr int kWidth = 9;
  const MTLTextureRef t = textureFor(PF_PixelFormat_ARGB64, kWidth, 1);
  Pixels pixels(kWidth, 1);
  // Two RGBA pixels that alternate along the row. 65504 is the largest finite half float, so it
  // reaches the texture without turning into infinity.
  const std::array<float, 8> pair = {2.0f,  -1.0f, std::numeric_limits<float>::quiet_NaN(), 1.5f, 65504.0f, -0.0f,
                                     0.25f, -3.0f};
  // The constructor has already filled values with zeros. They must go first, or the inserted
  // pixels would land behind them and never be in the uploaded row.
  pixels.values.clear();
  for (int x = 0; x < kWidth; ++x) {
    const auto first = pair.begin() + 4 * (x % 2);
    pixels.values.insert(pixels.values.end(), first, first + 4);
  }
  upload(t, pixels);
  World world(kWidth, 1, kWidth * 8, 0);
  out(t, world, PF_PixelFormat_ARGB64);
  for (int x = 0; x < kWidth; ++x) {
    // Expected values are in A, R, G, B order. The even pixel {2, -1, NaN, 1.5} gives alpha 32768,
    // red 32768, green 0 and, for NaN, blue 0. The odd pixel gives alpha 0 for -3, red 32768,
    // green 0 for -0 and blue 0.25 * 32768 = 8192. Pixel 8, left over after two groups of four, is
    // even and so takes the NaN through the scalar tail.
    const std::array<uint16_t, 4> expected =
        x % 2 == 0 ? std::array<uint16_t, 4>{32768, 32768, 0, 0} : std::array<uint16_t, 4>{0, 32768, 0, 8192};
    EXPECT_EQ((get<uint16_t, 4>(world, x, 0)), expected) << "pixel " << x;
  }
}

TEST_F(TransferTest, BgraLayoutsAreConvertedBothWays) {
  World bytes(1, 1, 4);
  put<uint8_t, 4>(bytes, 0, 0, {30, 20, 10, 255});  // B, G, R, A
  const MTLTextureRef t8 = textureFor(PrPixelFormat_BGRA_4444_8u, 1, 1);
  in(t8, bytes, PrPixelFormat_BGRA_4444_8u);
  EXPECT_EQ((texel<uint8_t>(t8, 0, 0)), (std::array<uint8_t, 4>{10, 20, 30, 255}));
  World bytesBack(1, 1, 4, 0);
  out(t8, bytesBack, PrPixelFormat_BGRA_4444_8u);
  EXPECT_EQ(bytesBack.memory, bytes.memory);

  World floats(1, 1, 16);
  put<float, 4>(floats, 0, 0, {0.75f, 0.5f, 0.25f, 1.0f});
  const MTLTextureRef t32 = textureFor(PrPixelFormat_BGRA_4444_32f, 1, 1);
  // Checked first because texel<float> copies 16 bytes per texel, which only fits a format of four
  // 32-bit floats.
  ASSERT_EQ(t32->pixelFormat(), MTLPixelFormatRGBA32Float);
  in(t32, floats, PrPixelFormat_BGRA_4444_32f);
  EXPECT_EQ((texel<float>(t32, 0, 0)), (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
  World floatsBack(1, 1, 16, 0);
  out(t32, floatsBack, PrPixelFormat_BGRA_4444_32f);
  EXPECT_EQ(floatsBack.memory, floats.memory);
}

// name becomes part of the test name, so it must be unique within a suite and use only characters
// valid there. pixelBytes must agree with code, because fill chooses its channel type by that size
// alone.
struct LayoutCase {
  const char* name;
  uint32_t code;
  int pixelBytes;
};

class LayoutTest : public TransferTest, public ::testing::WithParamInterface<LayoutCase> {
 protected:
  // A world of varied pixels; in the layouts other than VUYA they survive a round trip exactly.
  void fill(World& w, int width, int height) {
    const LayoutCase& c = GetParam();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        // v stays within 0..63 and depends only on the position, so worlds with different pitches
        // get the same pixels; (1, 1) gives 20.
        const int v = (x * 7 + y * 13) % 64;
        if (c.pixelBytes == 4) {
          put<uint8_t, 4>(w, x, y, {static_cast<uint8_t>(v * 4), static_cast<uint8_t>(255 - v), 77, 255});
        } else if (c.pixelBytes == 8) {
          // v * 512 is at most 32256, below the 32768 that stands for 1.0. Divided by 32768 it is
          // v / 64, which a half float holds exactly, so this layout can return bit for bit.
          put<uint16_t, 4>(w, x, y, {32768, static_cast<uint16_t>(v * 512), 1024, 0});
        } else {
          put<float, 4>(w, x, y, {1.0f, v / 64.0f, 0.125f, 0.0f});
        }
      }
    }
  }
};

// Only the first width pixels of each row are read and written; the padding keeps its bytes,
// and a pitched world gives the same texture as a tightly packed one.
TEST_P(LayoutTest, RowPitchLargerThanTheRow) {
  const LayoutCase& c = GetParam();
  const int width = 37;
  const int height = 5;
  // The padding is three pixels and 8 bytes, so 4-byte pixels give rows of 168 bytes of which 148
  // are used. Code that took the pitch for the width would pull padding into the texture.
  World pitched(width, height, width * c.pixelBytes + 3 * c.pixelBytes + 8);
  World tight(width, height, width * c.pixelBytes);
  fill(pitched, width, height);
  fill(tight, width, height);
  const MTLTextureRef fromPitched = textureFor(c.code, width, height);
  const MTLTextureRef fromTight = textureFor(c.code, width, height);
  in(fromPitched, pitched, c.code);
  in(fromTight, tight, c.code);
  EXPECT_EQ(download(fromPitched).values, download(fromTight).values);
  // back keeps its 0xA5 fill, so a byte written past the last pixel of a row would differ from it.
  World back(width, height, pitched.world.rowbytes);
  out(fromPitched, back, c.code);
  for (int y = 0; y < height; ++y) {
    for (int i = width * c.pixelBytes; i < back.world.rowbytes; ++i)
      ASSERT_EQ(back.memory[y * back.world.rowbytes + i], 0xA5);
  }
}

// A separate fixture so that the exact round trips can be instantiated with a shorter list of
// layouts. It inherits fill, but not the tests declared for LayoutTest.
class ExactLayoutTest : public LayoutTest {};

TEST_P(ExactLayoutTest, RoundTripWithRowPitchLargerThanTheRow) {
  const LayoutCase& c = GetParam();
  const int width = 37;
  const int height = 5;
  const int rowbytes = width * c.pixelBytes + 3 * c.pixelBytes + 8;
  World world(width, height, rowbytes);
  fill(world, width, height);
  const MTLTextureRef t = textureFor(c.code, width, height);
  in(t, world, c.code);
  World back(width, height, rowbytes);  // padding 0xA5 in both
  out(t, back, c.code);
  EXPECT_EQ(back.memory, world.memory);
}

// Rows that start at an odd address are handled like any other.
TEST_P(ExactLayoutTest, RoundTripWithUnalignedRows) {
  const LayoutCase& c = GetParam();
  const int width = 300;
  const int height = 3;
  // One byte more than the row: with 4-byte pixels the rows start at 0, 1201 and 2402, so the
  // second and third are not aligned to a pixel.
  const int rowbytes = width * c.pixelBytes + 1;
  World world(width, height, rowbytes);
  fill(world, width, height);
  const MTLTextureRef t = textureFor(c.code, width, height);
  in(t, world, c.code);
  World back(width, height, rowbytes);
  out(t, back, c.code);
  EXPECT_EQ(back.memory, world.memory);
}

// Transfers go through tasks of a few rows each; a frame of many tasks joins them seamlessly.
// In float layouts the frame is too large for the cache, so it is written with streamed stores.
TEST_P(ExactLayoutTest, RoundTripOfALargeFrame) {
  const LayoutCase& c = GetParam();
  const int width = 1100;
  const int height = 1000;
  World world(width, height, width * c.pixelBytes);
  fill(world, width, height);
  const MTLTextureRef t = textureFor(c.code, width, height);
  in(t, world, c.code);
  World back(width, height, width * c.pixelBytes);
  out(t, back, c.code);
  EXPECT_EQ(back.memory, world.memory);
}

// The transfer reads the input at the texture's size; what the input lacks is transparent black.
TEST_P(LayoutTest, InputSmallerThanTheTextureReadsTransparentBlackOutside) {
  const LayoutCase& c = GetParam();
  World small(3, 2, 3 * c.pixelBytes);  // exactly its pixels, nothing beyond
  fill(small, 3, 2);
  const MTLTextureRef t = textureFor(c.code, 5, 4);
  // The texture starts at 0.5 so that the zeros found later must have been written by the
  // transfer.
  upload(t, Pixels(5, 4, 0.5f));
  in(t, small, c.code);
  const Pixels texels = download(t);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      // The six pixels the input does cover are skipped; the other 14 must be zero in the
      // texture's own channels. For 8-bit VUYA this differs from converting zero bytes, which
      // would give a green.
      if (x < 3 && y < 2) continue;
      for (int ch = 0; ch < 4; ++ch) ASSERT_EQ(texels.at(x, y, ch), 0.0f) << x << "," << y;
    }
  }
}

TEST_P(LayoutTest, UnknownPixelFormatCopiesNothing) {
  const LayoutCase& c = GetParam();
  World world(4, 2, 4 * c.pixelBytes);
  fill(world, 4, 2);
  const MTLTextureRef t = textureFor(c.code, 4, 2);
  in(t, world, c.code);
  const Pixels before = download(t);
  // The pattern differs from what fill put into the texture, so a copy in either direction would
  // be noticed. The 16-byte rows are too short for four pixels of the wider layouts, which is no
  // problem only because nothing may be copied.
  World untouched(4, 2, 16, 0x5A);
  out(t, untouched, PF_PixelFormat_INVALID);
  EXPECT_TRUE(std::all_of(untouched.memory.begin(), untouched.memory.end(), [](uint8_t b) { return b == 0x5A; }));
  in(t, untouched, PF_PixelFormat_INVALID);
  EXPECT_EQ(download(t).values, before.values);
}

const LayoutCase kArgb8{"argb8", PF_PixelFormat_ARGB32, 4};
const LayoutCase kArgb16{"argb16", PF_PixelFormat_ARGB64, 8};
const LayoutCase kArgb32{"argb32", PF_PixelFormat_ARGB128, 16};
const LayoutCase kBgra8{"bgra8", PrPixelFormat_BGRA_4444_8u, 4};
const LayoutCase kBgra32{"bgra32", PrPixelFormat_BGRA_4444_32f, 16};
const LayoutCase kVuya8{"vuya8", PrPixelFormat_VUYA_4444_8u, 4};
const LayoutCase kVuya32{"vuya32", PrPixelFormat_VUYA_4444_32f, 16};

INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest,
                         ::testing::Values(kArgb8, kArgb16, kArgb32, kBgra8, kBgra32, kVuya8, kVuya32),
                         [](const auto& test) { return std::string(test.param.name); });
// VUYA is lossy both ways, so only the other layouts come back bit for bit.
INSTANTIATE_TEST_SUITE_P(Layouts, ExactLayoutTest, ::testing::Values(kArgb8, kArgb16, kArgb32, kBgra8, kBgra32),
                         [](const auto& test) { return std::string(test.param.name); });

// A pixel of studio grey comes back within one step.
// An upload replaces every texel, so a texture that a kernel wrote without a blit for the CPU
// is current again: reading it back is valid and gives what was uploaded.
TEST_F(TransferTest, UploadMakesATextureAKernelWroteCurrentAgain) {
  // Must be set before the filter runs, so that the kernel's output is left unsynchronised and
  // only the upload can make it current.
  engine.passes().cpuReadback = false;
  const int width = 600;
  const int height = 40;  // several bands
  const MTLTextureRef t = textureFor(PF_PixelFormat_ARGB128, width, height);
  engine.ThinFilter(t, t, 50);
  World world(width, height, width * 16);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) put<float, 4>(world, x, y, {1.0f, x / 600.0f, y / 40.0f, 0.5f});
  }
  in(t, world, PF_PixelFormat_ARGB128);
  World back(width, height, width * 16, 0);
  out(t, back, PF_PixelFormat_ARGB128);
  // Asked after the read-back, since reading an unsynchronised texture is what raises a report.
  // The byte comparison then shows that the upload replaced the kernel's output.
  EXPECT_TRUE(takeReports().empty());
  EXPECT_EQ(back.memory, world.memory);
}

TEST_F(TransferTest, Vuya8GreyRoundTripsWithinOneStep) {
  World world(4, 1, 16);
  // Luma runs 16, 66, 116, 166 with neutral chroma. For 66 the texel is 50 * 1.164 = 58.2, cut to
  // 58, which corresponds to a luma of about 65.8, so the result may be one step off but no more.
  for (int x = 0; x < 4; ++x) put<uint8_t, 4>(world, x, 0, {128, 128, static_cast<uint8_t>(16 + 50 * x), 255});
  const MTLTextureRef t = textureFor(PrPixelFormat_VUYA_4444_8u, 4, 1);
  in(t, world, PrPixelFormat_VUYA_4444_8u);
  World back(4, 1, 16, 0);
  out(t, back, PrPixelFormat_VUYA_4444_8u);
  for (int x = 0; x < 4; ++x) {
    const auto a = get<uint8_t, 4>(world, x, 0);
    const auto b = get<uint8_t, 4>(back, x, 0);
    for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(a[ch], b[ch], 1) << x << " channel " << ch;
  }
}

}  // namespace
