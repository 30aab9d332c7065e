// The filter's parameters: frei0r's values onto the effect's controls, and the parameters as a
// host application sees them through the module, with `quillmatte render`'s defaults.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>

#include "frei0r/FilterParams.h"
#include "module_loader.h"

using namespace frei0r_test;

namespace {

// One parameter set on fresh settings and the controls that must follow. A non-null text is passed
// instead of number, and an index of -1 sets nothing, which leaves the defaults to be checked.
struct MappingCase {
  const char* name;
  int index;
  double number;     // a switch's or a slider's value
  const char* text;  // the recogniser's, when set
  bool accepted;
  ControlValues expected;
};

// Lets GoogleTest name a case in its messages instead of dumping the bytes of the struct.
void PrintTo(const MappingCase& c, std::ostream* os) { *os << c.name; }

// Members left out of a designated initialiser take their own defaults, here and in the expected
// values below, so each case spells out only what matters to it.
constexpr ControlValues kDefaults{.recognizer = 0, .temporal_memory = true};

// Sliders run from 0 to 1 and become whole steps from 0 to 100: 0.334 gives 33, 0.026 gives 3, and
// 1.7 is held at 100. Choosing people_v2 or saliency also turns temporal_memory off, although
// parameter 8 is never set in those cases.
const MappingCase kMappings[] = {
    {"defaults", -1, 0, nullptr, true, kDefaults},
    {"people_v2_has_no_memory", 0, 0, "people_v2", true, {.recognizer = 1, .temporal_memory = false}},
    {"saliency", 0, 0, "saliency", true, {.recognizer = 2, .temporal_memory = false}},
    {"unknown_recognizer_kept", 0, 0, "person", false, kDefaults},
    {"show_mask_only", 1, 1, nullptr, true, {.show_mask_only = true, .temporal_memory = true}},
    {"switch_below_half_is_off", 1, 0.49, nullptr, true, kDefaults},
    {"flicker_blur_half", 2, 0.5, nullptr, true, {.flicker_blur = 50, .temporal_memory = true}},
    {"reduce_details_rounds", 3, 0.334, nullptr, true, {.reduce_details = 33, .temporal_memory = true}},
    {"add_details_full", 4, 1, nullptr, true, {.add_details = 100, .temporal_memory = true}},
    {"mask_inflation_above_one_clamps", 5, 1.7, nullptr, true, {.mask_inflation = 100, .temporal_memory = true}},
    {"mask_shrink_below_zero_clamps", 6, -0.2, nullptr, true, kDefaults},
    {"mask_blur_nan_is_zero", 7, std::nan(""), nullptr, true, kDefaults},
    {"mask_blur_small", 7, 0.026, nullptr, true, {.mask_blur = 3, .temporal_memory = true}},
    {"temporal_memory_off", 8, 0, nullptr, true, {.temporal_memory = false}},
    {"clean_edge_colours_on", 9, 1, nullptr, true, {.temporal_memory = true, .clean_edge_colours = true}},
    {"no_such_parameter", 10, 1, nullptr, false, kDefaults},
};

class ParamMapping : public testing::TestWithParam<MappingCase> {};

TEST_P(ParamMapping, SetsTheEffectsControls) {
  const MappingCase& c = GetParam();
  FilterSettings settings;
  if (c.index >= 0) {
    // The value travels as an untyped address, as in frei0r itself: a pointer to the char pointer
    // for the recogniser, a pointer to a double for the rest. The index alone tells the callee
    // which one it has been given.
    const bool set = c.text != nullptr ? SetFilterParam(settings, c.index, &c.text)
                                       : SetFilterParam(settings, c.index, &c.number);
    EXPECT_EQ(set, c.accepted);
  }
  // Converted after a refused value too, so those cases also prove that the settings kept what
  // they had.
  const ControlValues controls = ToControls(settings);
  // Compared member by member, so a failure names the control that is wrong.
  EXPECT_EQ(controls.recognizer, c.expected.recognizer);
  EXPECT_EQ(controls.show_mask_only, c.expected.show_mask_only);
  EXPECT_EQ(controls.flicker_blur, c.expected.flicker_blur);
  EXPECT_EQ(controls.reduce_details, c.expected.reduce_details);
  EXPECT_EQ(controls.add_details, c.expected.add_details);
  EXPECT_EQ(controls.mask_inflation, c.expected.mask_inflation);
  EXPECT_EQ(controls.mask_shrink, c.expected.mask_shrink);
  EXPECT_EQ(controls.mask_blur, c.expected.mask_blur);
  EXPECT_EQ(controls.temporal_memory, c.expected.temporal_memory);
  EXPECT_EQ(controls.clean_edge_colours, c.expected.clean_edge_colours);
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
  // The position in this table is the parameter's index in the module, so the order is part of
  // what is tested.
  const Expected expected[] = {
      {"Recognizer", F0R_PARAM_STRING, 0},   {"Show mask only", F0R_PARAM_BOOL, 0},
      {"Flicker blur", F0R_PARAM_DOUBLE, 0}, {"Reduce details", F0R_PARAM_DOUBLE, 0},
      {"Add details", F0R_PARAM_DOUBLE, 0},  {"Mask inflation", F0R_PARAM_DOUBLE, 0},
      {"Mask shrink", F0R_PARAM_DOUBLE, 0},  {"Mask blur", F0R_PARAM_DOUBLE, 0},
      {"Temporal memory", F0R_PARAM_BOOL, 1},
      {"Clean edge colours", F0R_PARAM_BOOL, 0},
  };
  // Stops the test here on a mismatch, since the loop below indexes the table up to num_params.
  ASSERT_EQ(info.num_params, static_cast<int>(std::size(expected)));

  // Set before construct, which loads the effect from this path; the 1 replaces any value already
  // in the environment.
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
      // Starts as null, so a call that writes nothing fails the comparison.
      const char* text = nullptr;
      module.get_param_value(instance, &text, i);
      EXPECT_STREQ(text, "people");
    } else {
      // No parameter defaults to -1, so an untouched value cannot pass for a default of 0 or 1.
      double value = -1;
      module.get_param_value(instance, &value, i);
      EXPECT_EQ(value, expected[i].value);
    }
  }

  // A value set is the value read back; a recogniser it does not know is refused, once, aloud.
  double blur = 0.25;
  // Index 7 is the mask blur in the table above. 0.25 has an exact binary form, so it can be
  // compared for equality when read back.
  module.set_param_value(instance, &blur, 7);
  const char* saliency = "saliency";
  module.set_param_value(instance, &saliency, 0);
  const char* unknown = "persons";
  testing::internal::CaptureStderr();
  // The same unknown name is given twice, but the expected text holds one line: the repeat must
  // stay silent. The name kept is the one set just before, not the default.
  module.set_param_value(instance, &unknown, 0);
  module.set_param_value(instance, &unknown, 0);
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(said, "quillmatte (frei0r): unknown recognizer 'persons' (expected people, people_v2, saliency); "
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
