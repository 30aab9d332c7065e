// The kernels and transfers built for each instruction set give the same results: the AVX2 and
// AVX-512 builds bit for bit; the plain x86-64 build, which has no fused multiply-add, the same
// except for the blur and the tone curves, which may differ by one step of the format. Every
// set this CPU runs is checked (QUILLMATTE_KERNEL_ISA picks the set an engine gets); the image
// widths are no multiple of any vector width, and one is narrower than a vector.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "ae/pixel_formats.h"
#include "ae/world.h"
#include "cpu_isa.h"
#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

using qmk::Isa;

// Sets QUILLMATTE_KERNEL_ISA while it lives.
class ChosenIsa {
 public:
  explicit ChosenIsa(Isa isa) {
    if (const char* old = std::getenv(kVariable)) saved_ = old;
    ::setenv(kVariable, qmk::isaName(isa), 1);
  }
  ~ChosenIsa() {
    if (saved_.empty()) {
      ::unsetenv(kVariable);
    } else {
      ::setenv(kVariable, saved_.c_str(), 1);
    }
  }
  ChosenIsa(const ChosenIsa&) = delete;
  ChosenIsa& operator=(const ChosenIsa&) = delete;

 private:
  static constexpr const char* kVariable = "QUILLMATTE_KERNEL_ISA";
  std::string saved_;
};

struct Size {
  int width;
  int height;
};
constexpr Size kSizes[] = {{45, 38}, {5, 7}};
constexpr MTLPixelFormat kFormats[] = {MTLPixelFormatRGBA8Unorm, MTLPixelFormatRGBA16Float, MTLPixelFormatRGBA32Float};
constexpr int kRadii[] = {0, 1, 2, 3, 5, 20, 100};

// A result: the values of a texture, or the bytes of a host world as floats.
struct Result {
  std::vector<float> values;
  bool fusedArithmetic = false;  // may round differently without fused multiply-adds
  float step = 0.0f;             // one step of the result's format
};

float stepOf(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA8Unorm:
      return 1.0f / 255.0f;
    case MTLPixelFormatRGBA16Float:
      return 1.0f / 1024.0f;  // below 2
    default:
      return 1e-6f;
  }
}

// Random bytes for a host world of that layout, every value a valid one of the layout.
std::vector<uint8_t> hostBytes(uint32_t code, std::size_t pixels, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> bytes;
  switch (code) {
    case PF_PixelFormat_ARGB64: {
      std::uniform_int_distribution<int> deep(0, 32768);
      std::vector<uint16_t> values(pixels * 4);
      for (uint16_t& v : values) v = static_cast<uint16_t>(deep(random));
      bytes.resize(values.size() * 2);
      std::memcpy(bytes.data(), values.data(), bytes.size());
      break;
    }
    case PF_PixelFormat_ARGB128:
    case PrPixelFormat_VUYA_4444_32f:
    case PrPixelFormat_BGRA_4444_32f: {
      std::uniform_real_distribution<float> value(-0.25f, 1.25f);
      std::vector<float> values(pixels * 4);
      for (float& v : values) v = value(random);
      bytes.resize(values.size() * 4);
      std::memcpy(bytes.data(), values.data(), bytes.size());
      break;
    }
    default: {
      std::uniform_int_distribution<int> byte(0, 255);
      bytes.resize(pixels * 4);
      for (uint8_t& b : bytes) b = static_cast<uint8_t>(byte(random));
      break;
    }
  }
  return bytes;
}

std::vector<float> asValues(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Runs every pass and transfer with the kernels of `isa`; results by name.
std::map<std::string, Result> runEverything(Isa isa) {
  const ChosenIsa chosen(isa);
  My_Keying_Vision engine("");
  std::map<std::string, Result> results;
  for (const Size size : kSizes) {
    const std::string where = std::to_string(size.width) + "x" + std::to_string(size.height);
    for (const MTLPixelFormat format : kFormats) {
      const std::string stem = where + "/" + formatName(format) + "/";
      // Half floats get negative values and -0 to check their ordering in the morphology.
      const float low = format == MTLPixelFormatRGBA16Float ? -2.0f : 0.0f;
      Pixels matte = storedPixels(format, randomPixels(size.width, size.height, 3, low, 1.0f));
      matte.at(size.width / 2, size.height / 2, 1) = -0.0f;
      const Pixels frame = storedPixels(format, randomPixels(size.width, size.height, 4, 0.0f, 1.0f));
      const MTLTextureRef source = newTexture(format, size.width, size.height);
      const MTLTextureRef frameTexture = newTexture(format, size.width, size.height);
      const MTLTextureRef out = newTexture(format, size.width, size.height);
      upload(source, matte);
      upload(frameTexture, frame);
      const auto keep = [&](const std::string& name, bool fused) {
        results[stem + name] = {download(out).values, fused, stepOf(format)};
      };
      for (const int r : kRadii) {
        engine.gaussianBlurFragmentFilter_V2(out, source, r);
        keep("blur_r" + std::to_string(r), r > 0);
        engine.ErosionFilter(out, source, r);
        keep("erode_r" + std::to_string(r), false);
        engine.DilationFilter(out, source, r);
        keep("dilate_r" + std::to_string(r), false);
      }
      for (const int amount : {30, 100}) {
        upload(out, matte);
        engine.ThinFilter(out, out, amount);
        keep("thin_" + std::to_string(amount), true);
        upload(out, matte);
        engine.ThickenFilter(out, out, amount);
        keep("thicken_" + std::to_string(amount), true);
      }
      for (const bool matteOnly : {false, true}) {
        engine.add_ChromaKeyFragment(out, frameTexture, source, matteOnly);
        keep(matteOnly ? "matte" : "keyed", false);
      }
    }
    for (const uint32_t code :
         {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128, PrPixelFormat_VUYA_4444_8u,
          PrPixelFormat_VUYA_4444_32f, PrPixelFormat_BGRA_4444_8u, PrPixelFormat_BGRA_4444_32f}) {
      const auto pixelFormat = static_cast<int32_t>(code);
      const std::size_t pixels = static_cast<std::size_t>(size.width) * size.height;
      std::vector<uint8_t> host = hostBytes(code, pixels, code);
      const std::size_t rowbytes = host.size() / size.height;
      PF_EffectWorld world{};
      world.data = host.data();
      world.width = size.width;
      world.height = size.height;
      world.rowbytes = static_cast<A_long>(rowbytes);
      const MTLTextureRef texture = engine.kernels().device->newTextureWithDescriptor(
          engine.makeTextureDescriptor(size.width, size.height, pixelFormat));
      engine.EffectWorld_to_inTexture(nullptr, texture, &world, pixelFormat);
      const std::string stem = where + "/layout" + std::to_string(code) + "/";
      results[stem + "upload"] = {download(texture).values};
      std::vector<uint8_t> back(host.size(), 0);
      world.data = back.data();
      engine.Texture_to_EffectWorld(nullptr, texture, &world, pixelFormat);
      results[stem + "readback"] = {asValues(back)};
    }
  }
  return results;
}

class IsaParityTest : public ComputeTest, public ::testing::WithParamInterface<Isa> {};

TEST_P(IsaParityTest, MatchesTheOtherInstructionSets) {
  const Isa isa = GetParam();
  if (!qmk::cpuRuns(isa)) GTEST_SKIP() << "this CPU does not run " << qmk::isaName(isa);
  const std::map<std::string, Result> mine = runEverything(isa);
  for (const Isa other : {Isa::baseline, Isa::avx2, Isa::avx512}) {
    if (other == isa || !qmk::cpuRuns(other)) continue;
    // Only the plain build lacks fused multiply-adds.
    const bool sameArithmetic = isa != Isa::baseline && other != Isa::baseline;
    const std::map<std::string, Result> theirs = runEverything(other);
    ASSERT_EQ(mine.size(), theirs.size());
    for (const auto& [name, result] : mine) {
      const std::vector<float>& expected = theirs.at(name).values;
      ASSERT_EQ(result.values.size(), expected.size()) << name;
      const float tolerance = result.fusedArithmetic && !sameArithmetic ? result.step : 0.0f;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        if (tolerance == 0.0f) {
          // Bit for bit, so that -0 and 0 count as different.
          ASSERT_EQ(std::memcmp(&result.values[i], &expected[i], sizeof(float)), 0)
              << name << " value " << i << ": " << result.values[i] << " with " << qmk::isaName(isa) << ", "
              << expected[i] << " with " << qmk::isaName(other);
        } else {
          ASSERT_NEAR(result.values[i], expected[i], tolerance)
              << name << " value " << i << " with " << qmk::isaName(isa) << " and " << qmk::isaName(other);
        }
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sets, IsaParityTest, ::testing::Values(Isa::baseline, Isa::avx2, Isa::avx512),
                         [](const auto& test) { return std::string(qmk::isaName(test.param)); });

// The variable caps the set and never raises it past what the CPU runs.
TEST(KernelIsa, TheVariableCapsTheSet) {
  {
    const ChosenIsa chosen(Isa::baseline);
    EXPECT_EQ(qmk::kernelIsa(), Isa::baseline);
  }
  {
    const ChosenIsa chosen(Isa::avx512);
    EXPECT_EQ(qmk::kernelIsa(), qmk::cpuIsa());
  }
  ::setenv("QUILLMATTE_KERNEL_ISA", "neon", 1);
  EXPECT_EQ(qmk::kernelIsa(), qmk::cpuIsa());
  ::unsetenv("QUILLMATTE_KERNEL_ISA");
  EXPECT_EQ(qmk::kernelIsa(), qmk::cpuIsa());
}

}  // namespace
