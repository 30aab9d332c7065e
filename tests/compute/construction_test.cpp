// Building the engine: library lookup, pipeline states in the guarded order, descriptors and
// textures, and what deleting an engine releases.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "ae/pixel_formats.h"
#include "engine/My_Keying_Vision.h"
#include "support/compute_support.h"

namespace {

using ConstructionTest = ComputeTest;

// Which pipeline states an engine holds. The field order is that of the braced lists in present,
// in kAll and in the partial-library test, so a new field has to be added to all of them at the
// same place.
struct PipelineStates {
  bool chromaKey, dilationH, dilationV, erosionH, erosionV, blurH, blurV, thin, thicken;
  bool oneDispatch;  // the blur's, erosion's and dilation's one-dispatch forms
  bool edgeColours;  // the five of clean edge colours
  bool operator==(const PipelineStates&) const = default;
};

// Lets gtest print a mismatch as eleven digits in field order; the engine with the partial library
// reads 10000111100.
std::ostream& operator<<(std::ostream& out, const PipelineStates& s) {
  return out << s.chromaKey << s.dilationH << s.dilationV << s.erosionH << s.erosionV << s.blurH << s.blurV << s.thin
             << s.thicken << s.oneDispatch << s.edgeColours;
}

// The last two flags each stand for a group and are true when the whole group exists, so false can
// mean that a single state is missing.
PipelineStates present(const My_Keying_Vision& engine) {
  const KernelSet& e = engine.kernels();
  return {e.chromaKeyPipeline != nullptr,
          e.dilationHPipeline != nullptr,
          e.dilationVPipeline != nullptr,
          e.erosionHPipeline != nullptr,
          e.erosionVPipeline != nullptr,
          e.blurHPipeline != nullptr,
          e.blurVPipeline != nullptr,
          e.thinPipeline != nullptr,
          e.thickenPipeline != nullptr,
          e.blurHVPipeline != nullptr && e.erosionHVPipeline != nullptr && e.dilationHVPipeline != nullptr,
          e.foregroundMeanPipeline != nullptr && e.foregroundLevelPipeline != nullptr &&
              e.foregroundResamplePipeline != nullptr && e.foregroundSweepPipeline != nullptr &&
              e.foregroundColoursPipeline != nullptr};
}

constexpr PipelineStates kAll{true, true, true, true, true, true, true, true, true, true, true};
// Empty braces initialise every flag to false.
constexpr PipelineStates kNone{};

TEST_F(ConstructionTest, FromTheResourcesFolderLoadsEveryKernel) {
  // Capturing starts before the engine is built, because the constructor itself prints the library
  // error.
  testing::internal::CaptureStdout();
  const My_Keying_Vision engine(bundleResources());
  EXPECT_EQ(testing::internal::GetCapturedStdout().find("错误"), std::string::npos);
  EXPECT_EQ(engine.kernels().device, MTLCreateSystemDefaultDevice());
  ASSERT_NE(engine.kernels().library, nullptr);
  EXPECT_NE(engine.kernels().library->description().find("default.metallib"), std::string::npos);
  EXPECT_NE(engine.kernels().commandQueue, nullptr);
  EXPECT_TRUE(engine.passes().cpuReadback);
  EXPECT_EQ(present(engine), kAll);
}

TEST_F(ConstructionTest, WithAnEmptyPathUsesTheDefaultLibrary) {
  const My_Keying_Vision engine("");
  ASSERT_NE(engine.kernels().library, nullptr);
  EXPECT_NE(engine.kernels().library->description().find("default"), std::string::npos);
  // Seventeen kernels: the composite, three each for dilation, erosion and blur, thin, thicken,
  // and five for the edge colours.
  EXPECT_EQ(engine.kernels().library->functionNames().size(), 17u);
  EXPECT_EQ(present(engine), kAll);
}

TEST_F(ConstructionTest, WithoutALibraryFileSaysSoAndBuildsAnEngineWithNoKernels) {
  const auto folder = std::filesystem::temp_directory_path() / "qm-empty-resources";
  std::filesystem::create_directories(folder);
  // The trailing slash is needed: the engine appends the file name directly to the path, as the
  // expected message shows.
  const std::string path = folder.string() + "/";
  testing::internal::CaptureStdout();
  const My_Keying_Vision engine(path);
  EXPECT_TRUE(testing::internal::GetCapturedStdout().starts_with("错误！找不到library:" + path + "default.metallib\n"));
  EXPECT_EQ(engine.kernels().library, nullptr);
  // The queue comes from the device, so it exists even without a library.
  EXPECT_NE(engine.kernels().commandQueue, nullptr);
  EXPECT_EQ(present(engine), kNone);
}

// A missing guarded kernel leaves it and every later guarded state empty; the blur, thin and
// thicken states are made regardless.
TEST_F(ConstructionTest, GuardedOrderStopsAtTheMissingDilationKernel) {
  const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
  const MTLLibraryRef partial = device->newLibraryWithFile(partialLibraryPath(), nullptr);
  // These three checks establish the precondition: the vertical dilation kernel is present and the
  // horizontal one is not. An empty dilationV state below therefore comes from the guarded order,
  // not from a kernel that is absent.
  ASSERT_NE(partial, nullptr);
  ASSERT_NE(partial->newFunctionWithName("dilationKernel_V"), nullptr);
  ASSERT_EQ(partial->newFunctionWithName("dilationKernel_H"), nullptr);
  const My_Keying_Vision engine(device, partial, "");
  EXPECT_EQ(engine.kernels().library, partial);
  EXPECT_EQ(present(engine), (PipelineStates{true, false, false, false, false, true, true, true, true, false, false}));
}

TEST_F(ConstructionTest, WithANullLibraryEveryStateIsEmpty) {
  // A null library passed in is taken as it is; the engine does not fall back to the default
  // library.
  const My_Keying_Vision engine(MTLCreateSystemDefaultDevice(), nullptr, "");
  EXPECT_EQ(present(engine), kNone);
}

TEST_F(ConstructionTest, NSError2PFErrMapsAnyErrorTo512) {
  EXPECT_EQ(My_Keying_Vision::NSError2PFErr(nullptr), PF_Err_NONE);
  // The error's own code, 3 here, does not reach the result.
  EXPECT_EQ(My_Keying_Vision::NSError2PFErr(NSError::errorWithDomain("d", 3, "x")), PF_Err_INTERNAL_STRUCT_DAMAGED);
}

struct FormatCase {
  uint32_t code;
  MTLPixelFormat format;
};

class TextureFormatTest : public ComputeTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatTest, DescriptorFollowsTheHostPixelFormat) {
  My_Keying_Vision engine("");
  // The codes are unsigned while the parameter is int32_t; the cast keeps their bits.
  const MTLTextureDescriptorRef d = engine.makeTextureDescriptor(640, 360, static_cast<int32_t>(GetParam().code));
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->pixelFormat, GetParam().format);
  EXPECT_EQ(d->width, 640u);
  EXPECT_EQ(d->height, 360u);
  EXPECT_EQ(d->storageMode, MTLStorageModeManaged);
  EXPECT_EQ(d->textureType, MTLTextureType2D);
  EXPECT_EQ(d->usage, MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite);
  EXPECT_EQ(d->mipmapLevelCount, 1u);
}

// Codes that name no host format, 0 and PF_PixelFormat_INVALID, still give a byte descriptor
// rather than null.
INSTANTIATE_TEST_SUITE_P(Codes, TextureFormatTest,
                         ::testing::Values(FormatCase{PF_PixelFormat_ARGB128, MTLPixelFormatRGBA32Float},
                                           FormatCase{PrPixelFormat_VUYA_4444_32f, MTLPixelFormatRGBA32Float},
                                           FormatCase{PrPixelFormat_BGRA_4444_32f, MTLPixelFormatRGBA32Float},
                                           FormatCase{PF_PixelFormat_ARGB64, MTLPixelFormatRGBA16Float},
                                           FormatCase{PrPixelFormat_VUYA_4444_8u, MTLPixelFormatRGBA8Unorm},
                                           FormatCase{PF_PixelFormat_ARGB32, MTLPixelFormatRGBA8Unorm},
                                           FormatCase{PrPixelFormat_BGRA_4444_8u, MTLPixelFormatRGBA8Unorm},
                                           FormatCase{0, MTLPixelFormatRGBA8Unorm},
                                           FormatCase{PF_PixelFormat_INVALID, MTLPixelFormatRGBA8Unorm}));

TEST_F(ConstructionTest, MakeTextureCopiesFormatSizeAndStorage) {
  My_Keying_Vision engine("");
  const MTLTextureRef model = engine.kernels().device->newTextureWithDescriptor(
      engine.makeTextureDescriptor_Basics(1920, 1080, MTLPixelFormatRGBA16Float, MTLStorageModeManaged));
  ASSERT_NE(model, nullptr);
  const MTLTextureRef copy = engine.makeTexture(model);
  ASSERT_NE(copy, nullptr);
  // The result must be a second texture of the same shape, not another handle to the model. Its
  // texels are not compared here.
  EXPECT_NE(copy, model);
  EXPECT_EQ(copy->pixelFormat(), MTLPixelFormatRGBA16Float);
  EXPECT_EQ(copy->width(), 1920u);
  EXPECT_EQ(copy->height(), 1080u);
  EXPECT_EQ(copy->storageMode(), MTLStorageModeManaged);
  EXPECT_EQ(copy->usage(), MTLTextureUsageShaderRead | MTLTextureUsageShaderWrite);
  EXPECT_EQ(engine.makeTexture(nullptr), nullptr);
}

// Deleting an engine releases its library (the file is unloaded), queue and pipeline states.
TEST_F(ConstructionTest, DeletingTheEngineReleasesWhatItHolds) {
  const std::string file = bundleResources() + "default.metallib";
  auto engine = std::make_unique<My_Keying_Vision>(bundleResources());
  // Weak pointers watch the objects without keeping them alive; a shared one held here would make
  // the expiry checks fail.
  const std::weak_ptr<MTLLibrary> library = engine->kernels().library;
  const std::weak_ptr<MTLCommandQueue> queue = engine->kernels().commandQueue;
  const std::weak_ptr<MTLComputePipelineState> blur = engine->kernels().blurHPipeline;
  const std::weak_ptr<MTLComputePipelineState> chromaKey = engine->kernels().chromaKeyPipeline;
  // RTLD_NOLOAD returns a handle only when the file is already loaded, and that handle counts as a
  // reference. It is closed at once, or the file would stay loaded after the engine is gone.
  void* loaded = ::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(loaded, nullptr);
  ::dlclose(loaded);
  engine.reset();
  EXPECT_TRUE(library.expired());
  EXPECT_TRUE(queue.expired());
  EXPECT_TRUE(blur.expired());
  EXPECT_TRUE(chromaKey.expired());
  // A null result means the file was unloaded. This also requires that nothing else in the process
  // still holds the library, such as a pipeline state kept by another test.
  EXPECT_EQ(::dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

}  // namespace
