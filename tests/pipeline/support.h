// Helpers of the recogniser and pipeline tests: engines whose resources folder holds a chosen
// compiled model, host frames in every layout (made and read through the engine's own
// transfer), textures as float RGBA images, and standard-output capture. Linking them turns
// the device's validation on: a report fails the test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "ae/pixel_formats.h"
#include "ae/world.h"
#include "effect/ShiftInfo.h"
#include "engine/My_Keying_Vision.h"

namespace pipeline_test {

// The five host layouts the transfer converts.
inline constexpr uint32_t kHostLayouts[] = {PF_PixelFormat_ARGB32, PF_PixelFormat_ARGB64, PF_PixelFormat_ARGB128,
                                            PrPixelFormat_VUYA_4444_8u, PrPixelFormat_VUYA_4444_32f};
const char* layoutName(uint32_t pixelFormat);

// A folder removed with everything in it when the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// The compiled test model whose "pha" is the red channel of "src".
std::filesystem::path redChannelModel();

// An engine on the default device with the linked-in kernels (or, without `kernels`, no kernel
// library). Its resources folder is a temporary folder where the model can be put in place or
// taken away.
class EngineFixture {
 public:
  explicit EngineFixture(const std::filesystem::path& model = redChannelModel(), bool kernels = true);
  My_Keying_Vision& engine() { return *engine_; }
  void installModel();
  void removeModel();

 private:
  TemporaryFolder resources_;
  std::filesystem::path model_;
  std::unique_ptr<My_Keying_Vision> engine_;
};

// A host world that owns its pixels; rows may carry padding.
struct HostFrame {
  HostFrame(int width, int height, uint32_t pixelFormat, int rowPadding = 0);
  HostFrame(const HostFrame&) = delete;
  HostFrame& operator=(const HostFrame&) = delete;

  uint32_t pixelFormat;
  std::vector<uint8_t> bytes;
  PF_EffectWorld world{};
};

// An RGBA float image (CV_32FC4, channels red, green, blue, alpha, rows top to bottom) in a
// host layout, and back.
std::unique_ptr<HostFrame> hostFrame(My_Keying_Vision& engine, const cv::Mat& rgba, uint32_t pixelFormat);
cv::Mat readHostFrame(My_Keying_Vision& engine, const HostFrame& frame);
// An 8-bit BGR photo as an opaque RGBA float image.
cv::Mat rgbaFromBGR(const cv::Mat& bgr);

// A texture of the engine's format for the layout, holding an RGBA float image.
MTLTextureRef inputTexture(My_Keying_Vision& engine, const cv::Mat& rgba, uint32_t pixelFormat);
// The texture as an RGBA float image, synchronised for the CPU first.
cv::Mat readTexture(const MTLTextureRef& texture);
// Channel c of an RGBA float image.
cv::Mat channel(const cv::Mat& rgba, int c);

// Control values with every slider at 0.
ShiftInfo controls(int32_t recognitionType, bool showMaskOnly = false);

// Device validation reports made while the object lives, collected instead of failing.
class ValidationReports {
 public:
  ValidationReports();
  ~ValidationReports();
  ValidationReports(const ValidationReports&) = delete;
  ValidationReports& operator=(const ValidationReports&) = delete;
  std::vector<std::string> messages();

 private:
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

// Standard output written while the object lives.
class StdoutCapture {
 public:
  StdoutCapture();
  ~StdoutCapture();
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;
  // Stops capturing; the text.
  std::string text();

 private:
  bool capturing_ = true;
  std::string text_;
};

}  // namespace pipeline_test
