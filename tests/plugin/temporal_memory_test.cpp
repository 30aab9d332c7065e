// Temporal memory through the effect's commands, with a test network whose matte is a tenth of
// its recurrent state and whose state grows by one per prediction: the matte of a frame counts
// the predictions in a row that handed their state on to it (0: a cold start).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <ostream>
#include <vector>

#include "core/Handles.h"
#include "effect/Params.h"
#include "effect/SequenceData.h"
#include "effect_host.h"
#include "render/EditorRenderer.h"
#include "render/EffectControls.h"
#include "render/WorldLayouts.h"

using namespace qm;

namespace fs = std::filesystem;

namespace {

// A bundle whose resources are the built kernels and the state-matte network as the matting model.
class StateMatteBundle {
 public:
  StateMatteBundle() : path_(fs::temp_directory_path() / ("qm_temporal_" + std::to_string(::getpid()))) {
    const fs::path resources = path_ / "Quillmatte.plugin/Contents/Resources";
    fs::create_directories(resources);
    fs::copy_file(fs::path(QM_BUNDLE_RESOURCES) / "default.metallib", resources / "default.metallib");
    fs::copy(fs::path(QM_TEST_MODELS_DIR) / "state_matte.mlmodelc", resources / "my_model_1920x1080_V1.mlmodelc");
  }
  ~StateMatteBundle() { fs::remove_all(path_); }
  std::string plugin() const { return (path_ / "Quillmatte.plugin").string(); }

 private:
  fs::path path_;
};

const StateMatteBundle& Bundle() {
  static const StateMatteBundle bundle;
  return bundle;
}

constexpr int kModel = 0;
constexpr int kSaliency = 2;

// The effect's update check asks a closed port of this machine rather than the network.
[[maybe_unused]] const bool local_update_site = setenv("QUILLMATTE_UPDATE_BASE", "http://127.0.0.1:1", 1) == 0;

// An effect applied as an editor applies it, sequence data included. The first global setup of
// the process makes the engine, on the bundle's resources.
std::unique_ptr<EffectInstance> Apply(EditorKind kind) {
  static const bool global_setup = [] {
    auto first = MakeEffect(Profile(EditorKind::kAfterEffects), Bundle().plugin());
    return first->GlobalSetup() == PF_Err_NONE;
  }();
  EXPECT_TRUE(global_setup);
  auto effect = MakeEffect(Profile(kind), Bundle().plugin());
  if (kind == EditorKind::kPremierePro) {
    EXPECT_EQ(effect->GlobalSetup(), PF_Err_NONE);  // its pixel formats
  }
  EXPECT_EQ(effect->ParamsSetup(), PF_Err_NONE);
  EXPECT_EQ(effect->SequenceSetup(), PF_Err_NONE);
  return effect;
}

// The matte (grey, 0..1) the effect renders for an opaque grey frame at `time`, read at its centre.
double Matte(EffectInstance& effect, A_long time, int width, int recognizer, bool memory) {
  ControlValues controls;
  controls[kRecognizerControl] = recognizer;
  controls[kShowMaskOnlyControl] = 1;
  controls[kTemporalMemoryControl] = memory ? 1 : 0;
  const uint32_t layout = effect.profile().IsPremiere() ? PrPixelFormat_BGRA_4444_32f : PF_PixelFormat_ARGB128;
  qm::video::Frame input;
  input.Resize(width, 48);
  input.index = time;
  std::fill(input.rgba.begin(), input.rgba.end(), uint16_t{40000});
  qm::video::Frame output;
  SetControls(effect, controls);
  EditorRenderer(effect, layout).Render(input, output);
  return output.rgba[(static_cast<std::size_t>(output.height / 2) * output.width + output.width / 2) * 4] / 65535.0;
}

// One frame of a case: which instance renders it, where and how; the predictions in a row the
// matte should show (-1: not a model frame, not looked at).
struct Step {
  int instance;
  A_long time;
  int width;
  int recognizer;
  bool memory;
  int chain;
};

struct SequenceCase {
  const char* name;
  EditorKind editor;
  std::vector<Step> steps;
};

void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class FrameOrder : public testing::TestWithParam<SequenceCase> {};

TEST_P(FrameOrder, StateGoesOnlyToTheNextFrameOfTheSameInstanceAndSize) {
  std::map<int, std::unique_ptr<EffectInstance>> instances;
  for (const Step& step : GetParam().steps) {
    auto& effect = instances[step.instance];
    if (!effect) effect = Apply(GetParam().editor);
    const double matte = Matte(*effect, step.time, step.width, step.recognizer, step.memory);
    if (step.chain >= 0) {
      EXPECT_NEAR(matte, step.chain / 10.0, 0.002)
          << "instance " << step.instance << ", time " << step.time << ", width " << step.width;
    }
  }
}

constexpr int W = 64;

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameOrder,
    testing::Values(SequenceCase{"next_frames",
                                 EditorKind::kAfterEffects,
                                 {{0, 0, W, kModel, true, 0}, {0, 1, W, kModel, true, 1}, {0, 2, W, kModel, true, 2}}},
                    SequenceCase{
                        "memory_off",
                        EditorKind::kAfterEffects,
                        {{0, 0, W, kModel, false, 0}, {0, 1, W, kModel, false, 0}, {0, 2, W, kModel, false, 0}}},
                    SequenceCase{"jump",
                                 EditorKind::kAfterEffects,
                                 {{0, 0, W, kModel, true, 0},
                                  {0, 1, W, kModel, true, 1},
                                  {0, 3, W, kModel, true, 0},
                                  {0, 4, W, kModel, true, 1}}},
                    SequenceCase{"step_backwards",
                                 EditorKind::kAfterEffects,
                                 {{0, 4, W, kModel, true, 0},
                                  {0, 5, W, kModel, true, 1},
                                  {0, 4, W, kModel, true, 0},
                                  {0, 5, W, kModel, true, 1}}},
                    SequenceCase{"repeat",
                                 EditorKind::kAfterEffects,
                                 {{0, 0, W, kModel, true, 0},
                                  {0, 1, W, kModel, true, 1},
                                  {0, 1, W, kModel, true, 0},
                                  {0, 2, W, kModel, true, 1}}},
                    SequenceCase{"size_change",
                                 EditorKind::kAfterEffects,
                                 {{0, 0, W, kModel, true, 0},
                                  {0, 1, W, kModel, true, 1},
                                  {0, 2, W + 16, kModel, true, 0},
                                  {0, 3, W + 16, kModel, true, 1}}},
                    // Another recogniser, or the memory turned off, for a frame in between forgets the state:
                    // the model's next frame starts cold even where it follows the model's last one.
                    SequenceCase{"recognizer_change",
                                 EditorKind::kAfterEffects,
                                 {{0, 0, W, kModel, true, 0},
                                  {0, 1, W, kSaliency, true, -1},
                                  {0, 1, W, kModel, true, 0},
                                  {0, 2, W, kModel, true, 1}}},
                    SequenceCase{"memory_turned_off_and_on",
                                 EditorKind::kAfterEffects,
                                 {{0, 0, W, kModel, true, 0},
                                  {0, 1, W, kModel, false, 0},
                                  {0, 1, W, kModel, true, 0},
                                  {0, 2, W, kModel, true, 1}}},
                    SequenceCase{"two_instances",
                                 EditorKind::kAfterEffects,
                                 {{0, 0, W, kModel, true, 0},
                                  {1, 5, W, kModel, true, 0},
                                  {0, 1, W, kModel, true, 1},
                                  {1, 6, W, kModel, true, 1},
                                  {0, 2, W, kModel, true, 2}}},
                    SequenceCase{"premiere_render",
                                 EditorKind::kPremierePro,
                                 {{0, 0, W, kModel, true, 0}, {0, 1, W, kModel, true, 1}, {0, 3, W, kModel, true, 0}}}),
    [](const auto& instance) { return std::string(instance.param.name); });

class SequenceData : public testing::Test {
 protected:
  // The memory the effect finds for the instance with `handle` as its sequence data.
  static std::shared_ptr<RecurrentState> MemoryOf(EffectInstance& effect, PF_Handle handle) {
    PF_InData in_data = effect.in_data();
    in_data.sequence_data = handle;
    PF_OutData out_data{};
    return InstanceMemory(&in_data, &out_data);
  }
  static std::shared_ptr<RecurrentState> MemoryOf(EffectInstance& effect) {
    return MemoryOf(effect, effect.sequence_data());
  }
};

TEST_F(SequenceData, DuplicateStartsColdAndKeepsItsOwnMemory) {
  auto original = Apply(EditorKind::kAfterEffects);
  EXPECT_NEAR(Matte(*original, 0, W, kModel, true), 0.0, 0.002);
  PF_Err err = PF_Err_NONE;
  auto copy = original->Duplicate(err);
  ASSERT_EQ(err, PF_Err_NONE);
  ASSERT_NE(copy->sequence_data(), original->sequence_data());
  EXPECT_NE(MemoryOf(*copy), nullptr);
  EXPECT_NE(MemoryOf(*copy), MemoryOf(*original));
  EXPECT_NEAR(Matte(*copy, 1, W, kModel, true), 0.0, 0.002);  // the copy holds no state
  EXPECT_NEAR(Matte(*original, 1, W, kModel, true), 0.1, 0.002);
  EXPECT_NEAR(Matte(*copy, 2, W, kModel, true), 0.1, 0.002);
}

TEST_F(SequenceData, FlattenDropsTheStateAndResetupStartsAfresh) {
  auto effect = Apply(EditorKind::kAfterEffects);
  EXPECT_NEAR(Matte(*effect, 0, W, kModel, true), 0.0, 0.002);
  const std::weak_ptr<RecurrentState> memory = MemoryOf(*effect);
  const std::size_t handles = LiveHandleCount();
  ASSERT_EQ(effect->Command(PF_Cmd_SEQUENCE_FLATTEN), PF_Err_NONE);
  EXPECT_EQ(LiveHandleCount(), handles);  // the flat handle replaces the live one
  EXPECT_TRUE(memory.expired());
  EXPECT_EQ(MemoryOf(*effect), nullptr);
  EXPECT_NEAR(Matte(*effect, 1, W, kModel, true), 0.0, 0.002);  // flat data: the frame on its own

  ASSERT_EQ(effect->Command(PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
  EXPECT_EQ(LiveHandleCount(), handles);
  EXPECT_NEAR(Matte(*effect, 2, W, kModel, true), 0.0, 0.002);
  EXPECT_NEAR(Matte(*effect, 3, W, kModel, true), 0.1, 0.002);
  // Set up again on its own handle, the instance keeps its memory.
  const PF_Handle own = effect->sequence_data();
  ASSERT_EQ(effect->Command(PF_Cmd_SEQUENCE_RESETUP), PF_Err_NONE);
  EXPECT_EQ(effect->sequence_data(), own);
  EXPECT_NEAR(Matte(*effect, 4, W, kModel, true), 0.2, 0.002);
}

TEST_F(SequenceData, SetdownReleasesTheMemoryAndTheHandle) {
  const std::size_t handles = LiveHandleCount();
  auto effect = Apply(EditorKind::kAfterEffects);
  EXPECT_EQ(LiveHandleCount(), handles + 1);
  EXPECT_NEAR(Matte(*effect, 0, W, kModel, true), 0.0, 0.002);
  const std::weak_ptr<RecurrentState> memory = MemoryOf(*effect);
  ASSERT_FALSE(memory.expired());
  effect.reset();  // the editor removes the effect: SEQUENCE_SETDOWN
  EXPECT_TRUE(memory.expired());
  EXPECT_EQ(LiveHandleCount(), handles);
}

// A handle that is not the instance's own (a copy the editor made without telling the effect)
// reaches no memory: its frames are rendered on their own.
TEST_F(SequenceData, ACopiedHandleReachesNoMemory) {
  auto effect = Apply(EditorKind::kAfterEffects);
  const PF_Handle copy = NewHandle(HandleSize(effect->sequence_data()));
  std::memcpy(LockHandle(copy), LockHandle(effect->sequence_data()), HandleSize(copy));
  EXPECT_EQ(MemoryOf(*effect, copy), nullptr);
  EXPECT_NE(MemoryOf(*effect), nullptr);
  DisposeHandle(copy);
}

}  // namespace
