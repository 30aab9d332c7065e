// The render commands when the engine cannot make a frame's matte: the command fails with an
// error the editor shows, whose message names what is broken, and the engine's lines are still
// written. A frame the user cancels stops with the editor's interrupt status.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "ae/smart_render.h"
#include "core/HostWorld.h"
#include "effect_host.h"
#include "engine/My_Keying_Vision.h"

using namespace qm;

namespace {

constexpr const char* kNoMatte = "错误 _outT 为空:\n";
constexpr const char* kModelError = "定义模型错误:";

// The worlds of the frame the commands render: the effect reaches them through the callbacks.
struct FrameWorlds {
  HostWorld input;
  HostWorld output;
};
FrameWorlds* current_frame = nullptr;

PF_Err CheckoutLayer(PF_ProgPtr, A_long, A_long, const PF_RenderRequest*, A_long, A_long, A_u_long,
                     PF_CheckoutResult* result) {
  const PF_EffectWorld& world = *current_frame->input.world();
  *result = PF_CheckoutResult{};
  result->result_rect = result->max_result_rect = {0, 0, world.width, world.height};
  return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr, A_long, PF_EffectWorld** pixels) {
  *pixels = current_frame->input.world();
  return PF_Err_NONE;
}

PF_Err CheckinLayerPixels(PF_ProgPtr, A_long) { return PF_Err_NONE; }

PF_Err CheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
  *output = current_frame->output.world();
  return PF_Err_NONE;
}

struct CommandRun {
  PF_Err err;
  PF_OutData out;
  std::string log;
};

// After Effects: pre-render, then smart render of an 8-bit frame.
CommandRun SmartRender(EffectInstance& effect) {
  PF_PreRenderCallbacks pre_callbacks{CheckoutLayer};
  PF_SmartRenderCallbacks callbacks{CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput};
  const PF_EffectWorld& world = *current_frame->input.world();
  const PF_RenderRequest request{{0, 0, world.width, world.height}, PF_Field_FRAME, PF_ChannelMask_ARGB, 0, {}};
  PF_PreRenderInput pre_input{request, 8, nullptr, PF_GPU_Framework_NONE, 0};
  PF_PreRenderOutput pre_output{};
  PF_PreRenderExtra pre_extra{&pre_input, &pre_output, &pre_callbacks};
  CommandRun run{PF_Err_NONE, {}, {}};
  EXPECT_EQ(effect.Command(PF_Cmd_SMART_PRE_RENDER, nullptr, &pre_extra, nullptr, &run.out), PF_Err_NONE);
  PF_SmartRenderInput input{request, 8, pre_output.pre_render_data, nullptr, PF_GPU_Framework_NONE, 0};
  PF_SmartRenderExtra extra{&input, &callbacks};
  testing::internal::CaptureStdout();
  run.err = effect.Command(PF_Cmd_SMART_RENDER, current_frame->output.world(), &extra, nullptr, &run.out);
  run.log = testing::internal::GetCapturedStdout();
  pre_output.delete_pre_render_data_func(pre_output.pre_render_data);
  return run;
}

// Premiere Pro: the plain render with the input as the layer parameter.
CommandRun PlainRender(EffectInstance& effect) {
  std::vector<PF_ParamDef> params = effect.params();
  params[0].u.ld = *current_frame->input.world();
  std::vector<PF_ParamDef*> pointers;
  for (PF_ParamDef& param : params) pointers.push_back(&param);
  CommandRun run{PF_Err_NONE, {}, {}};
  testing::internal::CaptureStdout();
  run.err = effect.Command(PF_Cmd_RENDER, current_frame->output.world(), nullptr, pointers.data(), &run.out);
  run.log = testing::internal::GetCapturedStdout();
  return run;
}

// The engine a frame renders through, put in the place of the one global setup makes for as
// long as the object lives. Its resources folder is empty.
enum class Engine {
  kNoKernelLibrary,  // no default.metallib and no model
  kNoModel,          // the linked-in kernels, no model
};

class SwappedEngine {
 public:
  explicit SwappedEngine(Engine kind) {
    std::string folder = (std::filesystem::temp_directory_path() / "qm_render_errors_XXXXXX").string();
    if (mkdtemp(folder.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
    resources_ = folder + "/";
    if (kind == Engine::kNoKernelLibrary) {
      testing::internal::CaptureStdout();  // the engine says it found no library
      engine_ = std::make_unique<My_Keying_Vision>(resources_);
      testing::internal::GetCapturedStdout();
    } else {
      const MTLDeviceRef device = MTLCreateSystemDefaultDevice();
      engine_ = std::make_unique<My_Keying_Vision>(device, device->newDefaultLibrary(), resources_);
    }
    my_Filter = engine_.get();
  }
  ~SwappedEngine() {
    my_Filter = saved_;
    std::filesystem::remove_all(resources_);
  }
  SwappedEngine(const SwappedEngine&) = delete;
  SwappedEngine& operator=(const SwappedEngine&) = delete;

  const std::string& resources() const { return resources_; }

 private:
  My_Keying_Vision* saved_ = my_Filter;
  std::string resources_;
  std::unique_ptr<My_Keying_Vision> engine_;
};

// An effect applied in the editor with the recogniser chosen, and a 64 x 36 frame in the
// editor's 8-bit layout as the current frame.
class AppliedEffect {
 public:
  AppliedEffect(EditorKind editor, int recognizer)
      : editor_(editor),
        effect_(MakeEffect(Profile(editor))),
        frame_(new FrameWorlds{{64, 36, Format()}, {64, 36, Format()}}) {
    testing::internal::CaptureStdout();  // the popup's entries
    EXPECT_EQ(effect_->ParamsSetup(), PF_Err_NONE);
    testing::internal::GetCapturedStdout();
    effect_->SetParamValue(3, recognizer + 1);  // popup entries count from 1
    current_frame = frame_.get();
  }
  ~AppliedEffect() { current_frame = nullptr; }
  AppliedEffect(const AppliedEffect&) = delete;
  AppliedEffect& operator=(const AppliedEffect&) = delete;

  CommandRun Render() { return editor_ == EditorKind::kPremierePro ? PlainRender(*effect_) : SmartRender(*effect_); }
  EffectInstance& effect() { return *effect_; }
  HostWorld& output() { return frame_->output; }

 private:
  uint32_t Format() const {
    return editor_ == EditorKind::kPremierePro ? PrPixelFormat_BGRA_4444_8u : PF_PixelFormat_ARGB32;
  }

  EditorKind editor_;
  std::unique_ptr<EffectInstance> effect_;
  std::unique_ptr<FrameWorlds> frame_;
};

// The system's Darwin release while the object lives.
class DarwinRelease {
 public:
  explicit DarwinRelease(const char* release) { setenv("QUILLMATTE_DARWIN_RELEASE", release, 1); }
  ~DarwinRelease() { unsetenv("QUILLMATTE_DARWIN_RELEASE"); }
  DarwinRelease(const DarwinRelease&) = delete;
  DarwinRelease& operator=(const DarwinRelease&) = delete;
};

struct RenderErrorCase {
  const char* name;
  EditorKind editor;
  Engine engine;
  int recognizer;       // 0 model, 1 person segmentation, 2 saliency
  const char* darwin;   // the system's release while the frame renders
  const char* message;  // what the editor is asked to show; %s stands for the resources folder
  const char* log;      // a line the engine still writes
};

// Test names show the case by its name.
void PrintTo(const RenderErrorCase& c, std::ostream* os) { *os << c.name; }

class RenderErrors : public testing::TestWithParam<RenderErrorCase> {};

TEST_P(RenderErrors, TheCommandFailsWithAMessageTheEditorShows) {
  const RenderErrorCase& c = GetParam();
  const SwappedEngine engine(c.engine);
  AppliedEffect applied(c.editor, c.recognizer);
  const DarwinRelease darwin(c.darwin);
  const CommandRun run = applied.Render();
  EXPECT_EQ(run.err, PF_Err_INTERNAL_STRUCT_DAMAGED);
  EXPECT_NE(run.out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
  std::string expected = c.message;
  if (const std::size_t at = expected.find("%s"); at != std::string::npos) expected.replace(at, 2, engine.resources());
  EXPECT_EQ(std::string(run.out.return_msg), expected);
  EXPECT_NE(run.log.find(c.log), std::string::npos) << run.log;
  if (c.editor == EditorKind::kPremierePro) {
    EXPECT_EQ(run.log.rfind("运行PF_Cmd_RENDER\n", 0), 0u) << run.log;
    EXPECT_NE(run.log.find("变量output的地址: "), std::string::npos) << run.log;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RenderErrors,
    testing::Values(
        RenderErrorCase{"smart_render_without_kernel_library", EditorKind::kAfterEffects, Engine::kNoKernelLibrary, 2,
                        "21.6.0", "Quillmatte could not make the matte: its bundle has no usable default.metallib",
                        "错误！找不到kernel:add_ChromaKeyFragment\n"},
        RenderErrorCase{"plain_render_without_kernel_library", EditorKind::kPremierePro, Engine::kNoKernelLibrary, 1,
                        "21.6.0", "Quillmatte could not make the matte: its bundle has no usable default.metallib",
                        "错误！找不到kernel:add_ChromaKeyFragment\n"},
        RenderErrorCase{"smart_render_without_model", EditorKind::kAfterEffects, Engine::kNoModel, 0, "21.6.0",
                        "Quillmatte could not make the matte: cannot load the matting model at "
                        "%smy_model_1920x1080_V1.mlmodelc",
                        kModelError},
        RenderErrorCase{"plain_render_without_model", EditorKind::kPremierePro, Engine::kNoModel, 0, "21.6.0",
                        "Quillmatte could not make the matte: cannot load the matting model at "
                        "%smy_model_1920x1080_V1.mlmodelc",
                        kNoMatte},
        RenderErrorCase{"person_segmentation_below_darwin_21", EditorKind::kAfterEffects, Engine::kNoModel, 1, "20.6.0",
                        "Quillmatte could not make the matte: person segmentation gave no matte", kNoMatte}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(RenderErrors, AFrameWithItsMatteAsksTheEditorToShowNothing) {
  const SwappedEngine engine(Engine::kNoModel);
  for (const EditorKind editor : {EditorKind::kAfterEffects, EditorKind::kPremierePro}) {
    AppliedEffect applied(editor, 2);  // saliency needs no model
    const CommandRun run = applied.Render();
    EXPECT_EQ(run.err, PF_Err_NONE);
    EXPECT_EQ(run.out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
    EXPECT_EQ(run.log.find(kNoMatte), std::string::npos) << run.log;
  }
}

// The editor's abort check: it counts its calls and answers the user's cancel from call
// `cancel_from` on (never when 0).
struct AbortCheck {
  int calls = 0;
  int cancel_from = 0;
};
AbortCheck abort_check;

PF_Err CountingAbort(PF_ProgPtr) {
  ++abort_check.calls;
  const bool cancelled = abort_check.cancel_from != 0 && abort_check.calls >= abort_check.cancel_from;
  return cancelled ? PF_Interrupt_CANCEL : PF_Err_NONE;
}

// Cancelled at any of the checks a frame makes, the frame stops there: the command ends with the
// interrupt status, asks nothing more, shows no message and leaves the output as the editor gave it.
TEST(CancelledRender, StopsAtTheCheckThatAnswersTheCancel) {
  const SwappedEngine engine(Engine::kNoModel);
  for (const EditorKind editor : {EditorKind::kAfterEffects, EditorKind::kPremierePro}) {
    AppliedEffect applied(editor, 2);  // saliency needs no model
    applied.effect().in_data().inter.abort = CountingAbort;
    abort_check = {};
    ASSERT_EQ(applied.Render().err, PF_Err_NONE);
    const int checks = abort_check.calls;
    EXPECT_GE(checks, 10) << "the frame is checked before and after each of its stages";
    HostWorld& output = applied.output();
    const std::size_t output_bytes = static_cast<std::size_t>(output.world()->rowbytes) * output.world()->height;
    for (int cancel_from = 1; cancel_from <= checks; ++cancel_from) {
      std::memset(output.row(0), 0x5A, output_bytes);
      abort_check = {0, cancel_from};
      const CommandRun run = applied.Render();
      EXPECT_EQ(run.err, PF_Interrupt_CANCEL) << cancel_from;
      EXPECT_EQ(abort_check.calls, cancel_from);
      EXPECT_EQ(run.out.out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0) << cancel_from;
      const std::byte* bytes = output.row(0);
      EXPECT_TRUE(std::all_of(bytes, bytes + output_bytes, [](std::byte b) { return b == std::byte{0x5A}; }))
          << cancel_from;
    }
  }
}

}  // namespace
