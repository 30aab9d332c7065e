#include "support.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <stdexcept>

#include "engine/HostLayout.h"

namespace pipeline_test {
namespace {

constexpr const char* kModelName = "my_model_1920x1080_V1.mlmodelc";

void failOnReport(const std::string& message) { ADD_FAILURE() << "Metal validation: " << message; }

// Device validation on for every test; any report fails the test that caused it.
class DeviceValidation : public ::testing::Environment {
 public:
  void SetUp() override {
    MTLSetValidationEnabled(true);
    MTLSetValidationHandler(failOnReport);
  }
  void TearDown() override { MTLSetValidationHandler(nullptr); }
};

// Runs during static initialisation, so the environment is registered before the tests start.
// GoogleTest owns and deletes the object; nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const deviceValidation =
    ::testing::AddGlobalTestEnvironment(new DeviceValidation);

int textureMatType(MTLPixelFormat format) {
  switch (format) {
    case MTLPixelFormatRGBA16Float:
      return CV_16FC4;
    case MTLPixelFormatRGBA32Float:
      return CV_32FC4;
    default:
      return CV_8UC4;
  }
}

// An 8-bit texture stores 0..1 as 0..255: 0.5 becomes 127.5, is rounded to 128 and reads back as
// about 0.502, so comparisons after a round trip need a tolerance.
double textureScale(MTLPixelFormat format) { return format == MTLPixelFormatRGBA8Unorm ? 255.0 : 1.0; }

}  // namespace

const char* layoutName(uint32_t pixelFormat) {
  switch (pixelFormat) {
    case PF_PixelFormat_ARGB32:
      return "ARGB32";
    case PF_PixelFormat_ARGB64:
      return "ARGB64";
    case PF_PixelFormat_ARGB128:
      return "ARGB128";
    case PrPixelFormat_VUYA_4444_8u:
      return "VUYA_8u";
    case PrPixelFormat_VUYA_4444_32f:
      return "VUYA_32f";
    default:
      return "other";
  }
}

TemporaryFolder::TemporaryFolder() {
  // mkdtemp overwrites the six X characters in place, so the string must be writable and path_ is
  // set only afterwards.
  std::string pattern = (std::filesystem::temp_directory_path() / "quillmatte-pipeline-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  // Symbolic links are removed without being followed, so a linked model survives its folder. The
  // error code overload keeps the destructor from throwing.
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path redChannelModel() { return std::filesystem::path(QM_TEST_MODELS_DIR) / "red_channel.mlmodelc"; }

// The model is linked before the engine is constructed. Members are destroyed in reverse order, so
// the engine goes before its resources folder does.
EngineFixture::EngineFixture(const std::filesystem::path& model, bool kernels) : model_(model) {
  installModel();
  MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  MTLLibraryRef library = kernels ? device->newDefaultLibrary() : nullptr;
  engine_ = std::make_unique<My_Keying_Vision>(device, library, resources_.path().string() + "/");
}

void EngineFixture::installModel() {
  std::error_code error;
  // If the link already exists, the failure lands in `error` instead of throwing, so a repeated
  // call leaves the link as it was.
  std::filesystem::create_directory_symlink(model_, resources_.path() / kModelName, error);
}

void EngineFixture::removeModel() { std::filesystem::remove(resources_.path() / kModelName); }

HostFrame::HostFrame(int width, int height, uint32_t format, int rowPadding) : pixelFormat(format) {
  // Each pixel gets at least 4 bytes, even if the layout reports fewer. With 4-byte pixels, width
  // 320 and padding 16, a row takes 320 * 4 + 16 = 1296 bytes.
  const std::size_t pixelBytes = std::max<std::size_t>(hostPixelBytes(hostLayoutOf(int32_t(format))), 4);
  const std::size_t rowBytes = std::size_t(width) * pixelBytes + std::size_t(rowPadding);
  bytes.assign(rowBytes * std::size_t(height), 0);
  // The world points into `bytes`, so that vector must not be resized afterwards.
  world.data = bytes.data();
  world.rowbytes = A_long(rowBytes);
  world.width = width;
  world.height = height;
}

MTLTextureRef inputTexture(My_Keying_Vision& engine, const cv::Mat& rgba, uint32_t pixelFormat) {
  const MTLTextureRef texture = engine.kernels().device->newTextureWithDescriptor(
      engine.makeTextureDescriptor(rgba.cols, rgba.rows, int32_t(pixelFormat)));
  cv::Mat texels;
  rgba.convertTo(texels, textureMatType(texture->pixelFormat()), textureScale(texture->pixelFormat()));
  texture->replaceRegion(MTLRegionMake2D(0, 0, texture->width(), texture->height()), 0, texels.data, texels.step);
  return texture;
}

cv::Mat readTexture(const MTLTextureRef& texture) {
  const MTLCommandBufferRef commandBuffer = MTLCommandQueue().commandBuffer();
  const MTLBlitCommandEncoderRef blit = commandBuffer->blitCommandEncoder();
  // The CPU's copy of a managed texture is stale until this blit has completed, so getBytes must
  // come after the wait.
  blit->synchronizeResource(texture);
  blit->endEncoding();
  commandBuffer->commit();
  commandBuffer->waitUntilCompleted();
  cv::Mat texels(int(texture->height()), int(texture->width()), textureMatType(texture->pixelFormat()));
  texture->getBytes(texels.data, texels.step, MTLRegionMake2D(0, 0, texture->width(), texture->height()), 0);
  cv::Mat rgba;
  texels.convertTo(rgba, CV_32FC4, 1.0 / textureScale(texture->pixelFormat()));
  return rgba;
}

std::unique_ptr<HostFrame> hostFrame(My_Keying_Vision& engine, const cv::Mat& rgba, uint32_t pixelFormat) {
  auto frame = std::make_unique<HostFrame>(rgba.cols, rgba.rows, pixelFormat);
  engine.Texture_to_EffectWorld(nullptr, inputTexture(engine, rgba, pixelFormat), &frame->world, int32_t(pixelFormat));
  return frame;
}

cv::Mat readHostFrame(My_Keying_Vision& engine, const HostFrame& frame) {
  const MTLTextureRef texture = engine.kernels().device->newTextureWithDescriptor(
      engine.makeTextureDescriptor(frame.world.width, frame.world.height, int32_t(frame.pixelFormat)));
  engine.EffectWorld_to_inTexture(nullptr, texture, &frame.world, int32_t(frame.pixelFormat));
  return readTexture(texture);
}

cv::Mat rgbaFromBGR(const cv::Mat& bgr) {
  cv::Mat channels[3];
  cv::split(bgr, channels);
  cv::Mat rgba;
  // Merging needs planes of equal depth, hence 8-bit input. Pure red, BGR (0, 0, 255), becomes (1,
  // 0, 0, 1).
  const cv::Mat opaque(bgr.size(), CV_8U, cv::Scalar(255));
  cv::merge(std::vector<cv::Mat>{channels[2], channels[1], channels[0], opaque}, rgba);
  rgba.convertTo(rgba, CV_32FC4, 1 / 255.0);
  return rgba;
}

cv::Mat channel(const cv::Mat& rgba, int c) {
  cv::Mat out;
  cv::extractChannel(rgba, out, c);
  return out;
}

ShiftInfo controls(int32_t recognitionType, bool showMaskOnly) {
  ShiftInfo shift;
  shift.recognitionType = recognitionType;
  shift.showMaskOnly = showMaskOnly;
  return shift;
}

ValidationReports::ValidationReports() {
  // The handler captures `this`, so the object must stay at its address until the destructor
  // replaces the handler. The lock covers reports arriving from other threads.
  MTLSetValidationHandler([this](const std::string& message) {
    std::lock_guard lock(mutex_);
    messages_.push_back(message);
  });
}

ValidationReports::~ValidationReports() { MTLSetValidationHandler(failOnReport); }

std::vector<std::string> ValidationReports::messages() {
  std::lock_guard lock(mutex_);
  return messages_;
}

StdoutCapture::StdoutCapture() { ::testing::internal::CaptureStdout(); }

// Ends a capture the test left running, since GoogleTest allows just one at a time.
StdoutCapture::~StdoutCapture() { text(); }

std::string StdoutCapture::text() {
  // A capture can be fetched once; later calls return the saved text.
  if (capturing_) {
    text_ = ::testing::internal::GetCapturedStdout();
    capturing_ = false;
  }
  return text_;
}

}  // namespace pipeline_test
