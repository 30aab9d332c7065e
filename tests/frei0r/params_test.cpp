// The filter's parameters: frei0r's values onto the effect's controls, and the parameters as a
// host application sees them through the module, with `quillmatte render`'s defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "frei0r/FilterParams.h"
#include "module_loader.h"

using namespace qm;

using namespace frei0r_test;

namespace {

// Effect IDs of the controls the cases change (a saved project's keys).
constexpr A_long kRecognizer = 3, kShowMaskOnly = 4, kFlickerBlur = 5, kReduceDetails = 6, kAddDetails = 7,
                 kMaskInflation = 8, kMaskBlur = 10, kTemporalMemory = 16, kCleanEdgeColours = 17;

struct MappingCase {
  const char* name;
  int index;
  double number;     // a switch's or a slider's value
  const char* text;  // the recogniser's, when set
  bool accepted;
  // The controls the effect gets that differ from the defaults (the matting network, its memory
  // on, every other control off): (effect ID, value).
  std::vector<std::pair<A_long, int>> expected;
};

// Lets GoogleTest name a case in its messages instead of dumping the bytes of the struct.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

const MappingCase kMappings[] = {
    {"defaults", -1, 0, nullptr, true, {}},
    {"people_v2_has_no_memory", 0, 0, "people_v2", true, {{kRecognizer, 1}, {kTemporalMemory, 0}}},
    {"saliency", 0, 0, "saliency", true, {{kRecognizer, 2}, {kTemporalMemory, 0}}},
    {"unknown_recognizer_kept", 0, 0, "person", false, {}},
    {"show_mask_only", 1, 1, nullptr, true, {{kShowMaskOnly, 1}}},
    {"switch_below_half_is_off", 1, 0.49, nullptr, true, {}},
    {"flicker_blur_half", 2, 0.5, nullptr, true, {{kFlickerBlur, 50}}},
    {"reduce_details_rounds", 3, 0.334, nullptr, true, {{kReduceDetails, 33}}},
    {"add_details_full", 4, 1, nullptr, true, {{kAddDetails, 100}}},
    {"mask_inflation_above_one_clamps", 5, 1.7, nullptr, true, {{kMaskInflation, 100}}},
    {"mask_shrink_below_zero_clamps", 6, -0.2, nullptr, true, {}},
    {"mask_blur_nan_is_zero", 7, std::nan(""), nullptr, true, {}},
    {"mask_blur_small", 7, 0.026, nullptr, true, {{kMaskBlur, 3}}},
    {"temporal_memory_off", 8, 0, nullptr, true, {{kTemporalMemory, 0}}},
    {"clean_edge_colours_on", 9, 1, nullptr, true, {{kCleanEdgeColours, 1}}},
    {"no_such_parameter", 10, 1, nullptr, false, {}},
};

class ParamMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(ParamMapping, SetsTheEffectsControls) {
  const MappingCase& c = GetParam();
  FilterSettings settings;
  if (c.index >= 0) {
    const bool set =
        c.text != nullptr ? SetFilterParam(settings, c.index, &c.text) : SetFilterParam(settings, c.index, &c.number);
    EXPECT_EQ(set, c.accepted);
  }
  ControlValues expected;
  for (const auto& [id, value] : c.expected) expected[id] = value;
  const ControlValues controls = ToControls(settings).Applicable();
  for (std::size_t row = 0; row < kControlCount; ++row) {
    EXPECT_EQ(controls.row(row), expected.row(row)) << kControlTable[row].name;
  }
}

// The case name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Frei0r, ParamMapping, testing::ValuesIn(kMappings),
                         [](const auto& instance) { return std::string(instance.param.name); });

// What a host reads of the module: the filter, its parameters by name and type in order, and a
// new instance's values, which are quillmatte render's defaults.
TEST(ModuleParams, DeclaresTheFilterAndItsParametersWithRendersDefaults) {
  const Module& module = LoadModule();
  f0r_plugin_info_t info{};
  module.get_plugin_info(&info);
  EXPECT_STREQ(info.name, "quillmatte");
  EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
  EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
  EXPECT_EQ(info.frei0r_version, FREI0R_MAJOR_VERSION);

  struct Expected {
    const char* name;
    int type;
    double value;  // for a string: unused
  };
  const Expected expected[] = {
      {"Recognizer", F0R_PARAM_STRING, 0},    {"Show mask only", F0R_PARAM_BOOL, 0},
      {"Flicker blur", F0R_PARAM_DOUBLE, 0},  {"Reduce details", F0R_PARAM_DOUBLE, 0},
      {"Add details", F0R_PARAM_DOUBLE, 0},   {"Mask inflation", F0R_PARAM_DOUBLE, 0},
      {"Mask shrink", F0R_PARAM_DOUBLE, 0},   {"Mask blur", F0R_PARAM_DOUBLE, 0},
      {"Temporal memory", F0R_PARAM_BOOL, 1}, {"Clean edge colours", F0R_PARAM_BOOL, 0},
  };
  ASSERT_EQ(info.num_params, static_cast<int>(std::size(expected)));

  setenv("QUILLMATTE_FREI0R_BUNDLE", QM_BUNDLE, 1);
  const f0r_instance_t instance = module.construct(32, 24);
  ASSERT_NE(instance, nullptr);
  for (int i = 0; i < info.num_params; ++i) {
    SCOPED_TRACE(expected[i].name);
    f0r_param_info_t param{};
    module.get_param_info(&param, i);
    EXPECT_STREQ(param.name, expected[i].name);
    EXPECT_EQ(param.type, expected[i].type);
    EXPECT_NE(param.explanation, nullptr);
    if (param.type == F0R_PARAM_STRING) {
      const char* text = nullptr;
      module.get_param_value(instance, &text, i);
      EXPECT_STREQ(text, "people");
    } else {
      double value = -1;
      module.get_param_value(instance, &value, i);
      EXPECT_EQ(value, expected[i].value);
    }
  }

  // A value set is the value read back; a recogniser it does not know is refused, once, aloud.
  double blur = 0.25;
  module.set_param_value(instance, &blur, 7);
  const char* saliency = "saliency";
  module.set_param_value(instance, &saliency, 0);
  const char* unknown = "persons";
  testing::internal::CaptureStderr();
  module.set_param_value(instance, &unknown, 0);
  module.set_param_value(instance, &unknown, 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said,
            "quillmatte (frei0r): unknown recognizer 'persons' (expected people, people_v2, saliency); "
            "keeping saliency\n");
  double read = 0;
  module.get_param_value(instance, &read, 7);
  EXPECT_EQ(read, 0.25);
  const char* recognizer = nullptr;
  module.get_param_value(instance, &recognizer, 0);
  EXPECT_STREQ(recognizer, "saliency");
  module.destruct(instance);
}

}  // namespace
