// GPU devices offered to the real bundle: set-up per framework, a Metal device without the kernel
// library, set-down with and without data, and the GPU smart render's pixel-format lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

#include "ae/smart_render.h"
#include "core/Handles.h"
#include "metal/MTLDevice.h"
#include "render/GPUDevices.h"
#include "render_support.h"
#include "suites/PremiereGPUSuites.h"

using namespace qm;

using namespace render_test;

namespace {

// Sends the effect its GPU commands and judges them by what they leave behind: live handles, users
// of the system's Metal device, captured standard output and the bytes of the output world. The
// set-up tests replace the shared list of offered devices, then open a GPUDeviceSession in an
// inner scope, so that the counts can be compared while the devices are up and again once they are
// down. The set-down test sends its command by hand instead, to pass data that a session would
// not. The render tests expect the output to stay untouched and tell the cases apart by log and
// error code.
constexpr A_long kSupportsGPURenderF32 = 0x2000000;

// Offers the given devices for the life of the object.
class OfferedDevices {
 public:
  // The old list is copied into saved_ before the body overwrites it. Restoring it in the
  // destructor also covers a test that leaves early through a fatal assertion.
  explicit OfferedDevices(std::vector<PrGPUDeviceFramework> devices) : saved_(OfferedGPUDevices()) {
    OfferedGPUDevices() = std::move(devices);
  }
  ~OfferedDevices() { OfferedGPUDevices() = saved_; }
  // A copy would restore the list a second time, possibly over a newer one.
  OfferedDevices(const OfferedDevices&) = delete;
  OfferedDevices& operator=(const OfferedDevices&) = delete;

 private:
  std::vector<PrGPUDeviceFramework> saved_;
};

// Passes gpu_data on exactly as given, for device index 0, and gives the command a copy of the
// effect's out data to write to.
PF_Err SetDown(EffectInstance& effect, void* gpu_data, PF_GPU_Framework framework) {
  PF_GPUDeviceSetdownInput input{gpu_data, framework, 0};
  PF_GPUDeviceSetdownExtra extra{&input};
  PF_OutData out = effect.out_data();
  return effect.Command(PF_Cmd_GPU_DEVICE_SETDOWN, nullptr, &extra, nullptr, &out);
}

TEST(GPUDeviceSetup, OnlyTheMetalDeviceGetsAnEngineAndSetDownReleasesIt) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  // Declared before the session, and so destroyed after it: the list stays in place for both
  // set-up and set-down.
  const OfferedDevices offered({PrGPUDeviceFramework_OpenCL, PrGPUDeviceFramework_CUDA, PrGPUDeviceFramework_Metal});
  // This reference is itself included in device_users, so a higher count later means that
  // something else holds the device as well.
  const MTLDeviceRef host_device = MTLCreateSystemDefaultDevice();
  const long device_users = host_device.use_count();
  const std::size_t handles = LiveHandleCount();
  const A_long flags2 = effect->out_data().out_flags2;
  {
    const GPUDeviceSession session(*effect);
    const auto& devices = session.devices();
    // Fatal, because the entries are indexed directly below.
    ASSERT_EQ(devices.size(), 3u);
    for (const GPUDeviceState& device : {devices[0], devices[1]}) {
      SCOPED_TRACE(device.framework);
      EXPECT_EQ(device.setup_result, PF_Err_NONE);
      EXPECT_EQ(device.gpu_data, nullptr);
      EXPECT_EQ(device.out_flags2, flags2);
    }
    EXPECT_EQ(devices[0].framework, PF_GPU_Framework_OPENCL);
    EXPECT_EQ(devices[1].framework, PF_GPU_Framework_CUDA);

    const GPUDeviceState& metal = devices[2];
    EXPECT_EQ(metal.framework, PF_GPU_Framework_METAL);
    EXPECT_EQ(metal.setup_result, PF_Err_NONE);
    ASSERT_NE(metal.gpu_data, nullptr);
    // The effect's data is a handle to a block of one pointer, which accounts for the single extra
    // live handle checked below.
    EXPECT_EQ(HandleSize(static_cast<PF_Handle>(metal.gpu_data)), sizeof(void*));
    EXPECT_EQ(metal.out_flags2, kSupportsGPURenderF32);  // the whole flag word replaced
    EXPECT_EQ(LiveHandleCount(), handles + 1);
    // The device's engine holds the host's device.
    EXPECT_GT(host_device.use_count(), device_users);
  }
  // The two counts catch different leaks: disposing of the handle without destroying the engine
  // would satisfy the first check but leave the device with an extra user.
  EXPECT_EQ(LiveHandleCount(), handles);
  EXPECT_EQ(host_device.use_count(), device_users);
}

TEST(GPUDeviceSetup, MetalDeviceWithoutAUsableKernelLibraryIsInternalStructDamaged) {
  const std::filesystem::path built = std::filesystem::path(QM_BUNDLE) / "Contents/Resources/default.metallib";
  // What the resources folder holds as default.metallib: nothing, or the built one cut short in
  // its code.
  for (const std::uintmax_t kept : {0, 16384}) {
    SCOPED_TRACE(kept);
    const qm::video::testing::ScratchDir scratch;
    const std::filesystem::path bundle = scratch.path() / "Quillmatte.plugin";
    std::filesystem::create_directories(bundle / "Contents/Resources");
    // With kept at 0 the folder has no library file at all, rather than an empty one. For the
    // other case the built library must be longer than 16384 bytes, since resize_file would extend
    // a shorter file instead of cutting it.
    if (kept > 0) {
      std::filesystem::copy_file(built, bundle / "Contents/Resources/default.metallib");
      std::filesystem::resize_file(bundle / "Contents/Resources/default.metallib", kept);
    }
    auto effect = OpenEffect(EditorKind::kAfterEffects, bundle.string());
    const OfferedDevices offered({PrGPUDeviceFramework_Metal});
    const std::size_t handles = LiveHandleCount();
    const A_long flags2 = effect->out_data().out_flags2;
    {
      const GPUDeviceSession session(*effect);
      ASSERT_EQ(session.devices().size(), 1u);
      const GPUDeviceState& metal = session.devices().front();
      EXPECT_EQ(metal.setup_result, PF_Err_INTERNAL_STRUCT_DAMAGED);
      EXPECT_EQ(metal.gpu_data, nullptr);
      EXPECT_EQ(metal.out_flags2, flags2);
      // A failed set-up must give back whatever it allocated itself, before the session ends.
      EXPECT_EQ(LiveHandleCount(), handles);
    }
    // Closing the session must not change the count either: the failed device has null data, so
    // there is nothing to release.
    EXPECT_EQ(LiveHandleCount(), handles);
  }
}

TEST(GPUDeviceSetdown, WithoutDataOrForAnotherFrameworkDoesNothing) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  const std::size_t handles = LiveHandleCount();
  EXPECT_EQ(SetDown(*effect, nullptr, PF_GPU_Framework_METAL), PF_Err_NONE);
  EXPECT_EQ(LiveHandleCount(), handles);

  // Data of another framework is not the effect's to release.
  const PF_Handle foreign = NewHandle(sizeof(void*));
  EXPECT_EQ(SetDown(*effect, foreign, PF_GPU_Framework_OPENCL), PF_Err_NONE);
  EXPECT_EQ(SetDown(*effect, foreign, PF_GPU_Framework_CUDA), PF_Err_NONE);
  EXPECT_EQ(LiveHandleCount(), handles + 1);
  DisposeHandle(foreign);
}

struct FormatCase {
  const char* name;
  uint32_t pixel_format;
  PF_Err result;
  const char* log;  // after the dispatcher's own line
};

// Test names show the case by its name.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

struct GPURun {
  PF_Err err;
  std::string log;  // what the effect wrote to standard output
};

// The GPU smart render of the whole output world on the Metal device.
GPURun RenderOnGPU(EffectInstance& effect, HostWorld& input, HostWorld& output) {
  // The extra structure points to render_input and uses the callbacks of frame, so both must live
  // until Command returns.
  HostFrame frame(input.world(), output.world());
  // The two null pointers are the pre-render data and the GPU device data: the command is run
  // without either.
  PF_SmartRenderInput render_input{
      {{0, 0, output.world()->width, output.world()->height}, PF_Field_FRAME, PF_ChannelMask_ARGB, 0, {}},
      32,
      nullptr,
      nullptr,
      PF_GPU_Framework_METAL,
      0};
  PF_SmartRenderExtra extra{&render_input, frame.smartRenderCallbacks()};
  PF_OutData out{};
  // GoogleTest allows one capture of standard output at a time, so it is opened just before the
  // command and closed straight after it.
  testing::internal::CaptureStdout();
  const PF_Err err = effect.Command(PF_Cmd_SMART_RENDER_GPU, output.world(), &extra, nullptr, &out);
  return {err, testing::internal::GetCapturedStdout()};
}

class GPUSmartRender : public testing::TestWithParam<FormatCase> {};

TEST_P(GPUSmartRender, PremiereLogsTheOutputFormatAndRendersNothing) {
  auto effect = OpenEffect(EditorKind::kPremierePro);
  HostWorld input(8, 4, GetParam().pixel_format);
  HostWorld output(8, 4, GetParam().pixel_format);
  // The two fills differ, so even a plain copy of the input to the output would show up in the
  // byte comparison.
  Fill(input, std::byte{0x33});
  Fill(output, std::byte{0x5A});
  const std::vector<std::byte> before = Bytes(output);
  const GPURun run = RenderOnGPU(*effect, input, output);
  EXPECT_EQ(run.log, std::string("GPU渲染\n") + GetParam().log);
  EXPECT_EQ(run.err, GetParam().result);
  EXPECT_EQ(Bytes(output), before);
}

// The four Premiere formats each log their own name and succeed. The After Effects float format,
// offered to the same host, gives an error and adds no line, so its expected log is the
// dispatcher's line alone.
INSTANTIATE_TEST_SUITE_P(
    Formats, GPUSmartRender,
    testing::Values(
        FormatCase{"vuya8", PrPixelFormat_VUYA_4444_8u, PF_Err_NONE, "视频格式：PrPixelFormat_VUYA_4444_8u\n"},
        FormatCase{"vuya32", PrPixelFormat_VUYA_4444_32f, PF_Err_NONE, "视频格式：PrPixelFormat_VUYA_4444_32f\n"},
        FormatCase{"bgra8", PrPixelFormat_BGRA_4444_8u, PF_Err_NONE, "视频格式：PrPixelFormat_BGRA_4444_8u\n"},
        FormatCase{"bgra32", PrPixelFormat_BGRA_4444_32f, PF_Err_NONE, "视频格式：PrPixelFormat_BGRA_4444_32f\n"},
        FormatCase{"after_effects_float", PF_PixelFormat_ARGB128, PF_Err_UNRECOGNIZED_PARAM_TYPE, ""}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Uses the very format that is refused under Premiere Pro. Here it succeeds and no format line is
// logged, so both outcomes depend on the host as well as on the format.
TEST(GPUSmartRender, AfterEffectsOnlyChecksOut) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  HostWorld input(8, 4, PF_PixelFormat_ARGB128);
  HostWorld output(8, 4, PF_PixelFormat_ARGB128);
  Fill(output, std::byte{0x5A});
  const std::vector<std::byte> before = Bytes(output);
  const GPURun run = RenderOnGPU(*effect, input, output);
  EXPECT_EQ(run.err, PF_Err_NONE);
  EXPECT_EQ(run.log, "GPU渲染\n");
  EXPECT_EQ(Bytes(output), before);
}

}  // namespace
