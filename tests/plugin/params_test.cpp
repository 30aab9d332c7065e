/*
 * Runs the effect's parameter setup against a fake host and checks the controls it registers, then
 * checks how control values are read back into a snapshot. Setup depends on process-wide state:
 * the C locale, the language in myi18 and the Darwin release in the environment, so tests set
 * these before calling it. Setup can print to stdout, so most tests capture it, both to compare
 * the text and to keep it out of the test log. The snapshot tests set up the controls, give them
 * distinct values and read them through the host's checkout callback, which one test replaces to
 * force failures.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

#include "effect/HostMessages.h"
#include "effect/Params.h"
#include "effect_host.h"
#include "i18n/Myi18.h"

namespace {

// The outcome of one setup call, with the effect kept alive because the tests go on to read the
// parameters it holds.
struct ParamsRun {
  std::unique_ptr<EffectInstance> effect;
  PF_Err result;
  std::string printed;
};

// Locale, language and release are set before setup runs. Only the setup call itself is captured,
// so printed holds nothing from making the effect. The release is unset again afterwards, while
// the locale and language stay in force for whatever runs next.
ParamsRun RunParamsSetup(EditorKind kind, const char* language, const char* darwin_release) {
  std::setlocale(LC_ALL, "C.UTF-8");
  myi18->language = language;
  setenv("QUILLMATTE_DARWIN_RELEASE", darwin_release, 1);
  ParamsRun setup{MakeEffect(Profile(kind, language)), PF_Err_NONE, {}};
  testing::internal::CaptureStdout();
  setup.result = setup.effect->ParamsSetup();
  setup.printed = testing::internal::GetCapturedStdout();
  unsetenv("QUILLMATTE_DARWIN_RELEASE");
  return setup;
}

// Entry i is the name of parameter i, unnamed ones included, so the result can be indexed with the
// kControl constants.
std::vector<std::string> Names(const EffectInstance& effect) {
  std::vector<std::string> names;
  for (const PF_ParamDef& def : effect.params()) names.emplace_back(def.name);
  return names;
}

}  // namespace

TEST(ParamsSetup, EnglishControls) {
  const ParamsRun setup = RunParamsSetup(EditorKind::kAfterEffects, "en_US", "21.6.0");
  ASSERT_EQ(setup.result, PF_Err_NONE);
  const EffectInstance& effect = *setup.effect;
  EXPECT_EQ(effect.out_data().num_params, 18);
  // Position matters here as much as text: the control constants index this same order. Entry 0
  // and the entries after "Mask blur" and "More Plugins" have empty names.
  const std::vector<std::string> expected = {"",
                                             "About v: 1.10",
                                             "AI Recognition",
                                             "Recognition Type",
                                             "Show mask only",
                                             "Reduce flickering blur",
                                             "reduce details",
                                             "add details",
                                             "Mask inflation",
                                             "Mask shrink",
                                             "Mask blur",
                                             "",
                                             "More",
                                             "Check for updates",
                                             "More Plugins",
                                             "",
                                             "Temporal memory",
                                             "Clean edge colours"};
  EXPECT_EQ(Names(effect), expected);

  const auto& params = effect.params();
  const PF_ParamDef& strip = params[kControlAbout];
  EXPECT_EQ(strip.param_type, PF_Param_ARBITRARY_DATA);
  EXPECT_EQ(strip.ui_width, 600);
  EXPECT_EQ(strip.ui_height, 32);
  EXPECT_EQ(strip.ui_flags, 0x82);
  EXPECT_EQ(strip.u.arb_d.id, 1);
  EXPECT_EQ(strip.u.arb_d.dephault, nullptr);
  // The pointer is compared as an integer, so it is never dereferenced.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(strip.u.arb_d.refconPV), 0xDEADBEEFDEADBEEFull);

  const PF_ParamDef& popup = params[kControlRecognitionType];
  EXPECT_STREQ(popup.u.pd.namesptr, "people | people_V2 | Main_thermal_sensing");
  EXPECT_EQ(popup.u.pd.num_choices, 3);
  // Popup values count from 1, so this default selects "people".
  EXPECT_EQ(popup.u.pd.dephault, 1);
  EXPECT_EQ(setup.printed, "people | people_V2 | Main_thermal_sensing");

  // Relies on the six slider constants being consecutive, from the flicker blur at 5 to the mask
  // blur at 10.
  for (PF_ParamIndex index = kControlFlickerBlur; index <= kControlMaskBlur; ++index) {
    const PF_SliderDef& slider = params[static_cast<std::size_t>(index)].u.sd;
    EXPECT_EQ(params[static_cast<std::size_t>(index)].param_type, PF_Param_SLIDER);
    EXPECT_EQ(slider.valid_min, 0);
    EXPECT_EQ(slider.valid_max, 100);
    EXPECT_EQ(slider.slider_min, 0);
    EXPECT_EQ(slider.slider_max, 100);
    EXPECT_EQ(slider.dephault, 0);
  }
  EXPECT_EQ(params[kControlRecognitionGroup].flags, 0);
  EXPECT_EQ(params[kControlMoreGroup].flags, PF_ParamFlag_START_COLLAPSED);
  EXPECT_EQ(params[kControlCheckForUpdates].flags, PF_ParamFlag_SUPERVISE);
  EXPECT_STREQ(params[kControlCheckForUpdates].u.button_d.namesptr, "Check for updates");
  EXPECT_STREQ(params[kControlMorePlugins].u.button_d.namesptr, "More Plugins");
  for (const PF_ParamIndex index : {kControlShowMaskOnly, kControlTemporalMemory, kControlCleanEdgeColours}) {
    const PF_ParamDef& checkbox = params[static_cast<std::size_t>(index)];
    EXPECT_EQ(checkbox.param_type, PF_Param_CHECKBOX);
    EXPECT_EQ(checkbox.u.bd.dephault, 0);  // off
    EXPECT_EQ(checkbox.u.bd.value, 0);
    // The visible label is in the parameter's own name, checked above; the text beside the box
    // stays empty.
    EXPECT_STREQ(checkbox.u.bd.nameptr, "");
  }
  // Each id equals the parameter's index, so inserting a control in the middle shifts the ids of
  // all that follow.
  for (std::size_t i = 0; i < params.size(); ++i) EXPECT_EQ(params[i].uu.id, static_cast<A_long>(i));

  ASSERT_TRUE(effect.custom_ui());
  EXPECT_EQ(effect.custom_ui()->events, PF_CustomEFlag_EFFECT);
}

TEST(ParamsSetup, ChineseControlsAndOlderSystems) {
  const ParamsRun chinese = RunParamsSetup(EditorKind::kPremierePro, "zh_CN", "21.6.0");
  const auto names = Names(*chinese.effect);
  EXPECT_EQ(names[kControlAbout], "关于 v: 1.10");
  EXPECT_EQ(names[kControlShowMaskOnly], "仅显示蒙版");
  EXPECT_EQ(names[kControlMorePlugins], "更多优秀插件");
  EXPECT_EQ(names[kControlTemporalMemory], "时序记忆");
  EXPECT_EQ(names[kControlCleanEdgeColours], "清理边缘颜色");
  EXPECT_STREQ(chinese.effect->params()[kControlRecognitionType].u.pd.namesptr, "人 | 人V2 | 主体热感应");

  // Release 20 leaves one popup entry, without a separator, where release 21 gives three.
  const ParamsRun darwin20 = RunParamsSetup(EditorKind::kAfterEffects, "en_US", "20.6.0");
  const PF_PopupDef& popup = darwin20.effect->params()[kControlRecognitionType].u.pd;
  EXPECT_STREQ(popup.namesptr, "people");
  EXPECT_EQ(popup.num_choices, 1);
  EXPECT_EQ(darwin20.printed, "");  // a single entry is not printed
}

// Setup still succeeds in a locale that cannot represent Chinese, and the names arrive as whole
// UTF-8 text, the mask checkbox with the same string as in the UTF-8 locale.
TEST(ParamsSetup, UntranslatableNamesFallBackToTheKey) {
  myi18->language = "zh_CN";
  std::setlocale(LC_ALL, "C");  // the host's encoding cannot hold Chinese
  auto effect = MakeEffect(Profile(EditorKind::kAfterEffects, "zh_CN"));
  testing::internal::CaptureStdout();
  ASSERT_EQ(effect->ParamsSetup(), PF_Err_NONE);
  testing::internal::GetCapturedStdout();
  EXPECT_STREQ(effect->params()[kControlShowMaskOnly].name, "仅显示蒙版");
  EXPECT_STREQ(effect->params()[kControlCheckForUpdates].u.button_d.namesptr, "检查更新");
  // The locale belongs to the whole process, so it is put back for later tests.
  std::setlocale(LC_ALL, "C.UTF-8");
}

// The two failures differ in what they leave behind. A refused parameter ends setup with a count
// of 0, while a refused custom UI is reported only after all 18 parameters are added and counted.
TEST(ParamsSetup, FailingAddStopsAtOnceFailingRegisterUIIsReturnedAtTheEnd) {
  myi18->language = "en_US";
  auto refused = MakeEffect(Profile(EditorKind::kAfterEffects));
  refused->in_data().inter.add_param = [](PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) -> PF_Err {
    return PF_Err_OUT_OF_MEMORY;
  };
  EXPECT_EQ(refused->ParamsSetup(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(refused->out_data().num_params, 0);

  auto no_ui = MakeEffect(Profile(EditorKind::kAfterEffects));
  no_ui->in_data().inter.register_ui = [](PF_ProgPtr, PF_CustomUIInfo*) -> PF_Err { return PF_Err_BAD_CALLBACK_PARAM; };
  testing::internal::CaptureStdout();
  EXPECT_EQ(no_ui->ParamsSetup(), PF_Err_BAD_CALLBACK_PARAM);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(no_ui->out_data().num_params, kParamCount);
  EXPECT_EQ(no_ui->params().size(), static_cast<std::size_t>(kParamCount));
}

// A 32-byte field holds 31 bytes of text and a terminator, and each Chinese character here takes 3
// bytes. After 30 letters a character would end at byte 33, so it is dropped whole; after 28 it
// ends at 31 and fits, and the next one is dropped.
TEST(ParamNames, CutOnACharacterBoundary) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"short", "short"},
      {std::string(40, 'x'), std::string(31, 'x')},
      {std::string(30, 'x') + "蒙版", std::string(30, 'x')},         // "蒙" would need bytes 31..33
      {std::string(28, 'x') + "蒙版", std::string(28, 'x') + "蒙"},  // 31 bytes exactly
  };
  for (const Case& c : cases) {
    char field[32];
    CopyBoundedUTF8(field, sizeof field, c.text);
    EXPECT_EQ(std::string(field), c.expected);
  }
}

namespace {

// Capture spans the whole test, because every effect made in the body runs parameter setup. A test
// in this fixture must not start a stdout capture of its own, as GoogleTest allows one at a time.
class SnapshotTest : public testing::Test {
 protected:
  void SetUp() override {
    myi18->language = "en_US";
    testing::internal::CaptureStdout();
  }
  void TearDown() override { testing::internal::GetCapturedStdout(); }

  std::unique_ptr<EffectInstance> Effect(EditorKind kind) {
    auto effect = MakeEffect(Profile(kind));
    // A fatal assertion cannot be used here, since it returns without a value and this method
    // returns the effect.
    EXPECT_EQ(effect->ParamsSetup(), PF_Err_NONE);
    effect->SetParamValue(kControlRecognitionType, 2);
    effect->SetParamValue(kControlShowMaskOnly, 1);
    // Each slider gets ten times its index, 50 to 100, so a value stored in the wrong field shows
    // up.
    for (PF_ParamIndex index = kControlFlickerBlur; index <= kControlMaskBlur; ++index) {
      effect->SetParamValue(index, index * 10);
    }
    effect->SetParamValue(kControlTemporalMemory, 1);
    return effect;
  }
};

// The host that refuses checkouts from this index on.
PF_ParamIndex refuse_from = 0;
// Stands in for the host's checkout callback. The callback has no room for test data, so the limit
// comes from the global refuse_from, which must be set before the snapshot is read.
PF_Err RefusingCheckout(PF_ProgPtr ref, PF_ParamIndex index, A_long, A_long, A_u_long, PF_ParamDef* param) {
  if (index >= refuse_from) return PF_Err_INVALID_INDEX;
  *param = EffectInstance::FromRef(ref)->params()[static_cast<std::size_t>(index)];
  return PF_Err_NONE;
}

}  // namespace

// The same popup value, 2, is stored as 1 for After Effects and as 2 for Premiere Pro.
TEST_F(SnapshotTest, ReadsEveryControl) {
  auto effect = Effect(EditorKind::kAfterEffects);
  ShiftInfo snapshot;
  ASSERT_EQ(getUIsigma(&snapshot, &effect->in_data()), PF_Err_NONE);
  EXPECT_EQ(snapshot.recognitionType, 1);  // popup value 2, 0-based
  EXPECT_TRUE(snapshot.showMaskOnly);
  EXPECT_EQ(snapshot.flickerBlur, 50);
  EXPECT_EQ(snapshot.reduceDetails, 60);
  EXPECT_EQ(snapshot.addDetails, 70);
  EXPECT_EQ(snapshot.maskInflation, 80);
  EXPECT_EQ(snapshot.maskShrink, 90);
  EXPECT_EQ(snapshot.maskBlur, 100);
  EXPECT_TRUE(snapshot.temporalMemory);

  auto premiere = Effect(EditorKind::kPremierePro);
  ShiftInfo premiere_snapshot;
  ASSERT_EQ(getUIsigma(&premiere_snapshot, &premiere->in_data()), PF_Err_NONE);
  EXPECT_EQ(premiere_snapshot.recognitionType, 2);  // stored unchanged
}

// Controls are read in index order, and those from the refused one on end up as zero or false.
// Refusing index 6, reduce details, leaves the flicker blur at 50 and the later sliders at 0. The
// recognition type becomes -1 when refused, which is what zero gives after the step down to a
// 0-based value.
TEST_F(SnapshotTest, StopsAtTheFirstFailingCheckout) {
  struct Case {
    PF_ParamIndex refuse_from;
    ShiftInfo expected;
  };
  // The initialisers follow the snapshot's field order, not the control order: after the two
  // leading fields come mask blur, inflation, shrink, reduce details, add details and flicker
  // blur.
  const Case cases[] = {
      {kControlRecognitionType, {-1, false, 0, 0, 0, 0, 0, 0}},
      {kControlReduceDetails, {1, true, 0, 0, 0, 0, 0, 50}},
      {kControlMaskBlur, {1, true, 0, 80, 90, 60, 70, 50}},
      {kControlTemporalMemory, {1, true, 100, 80, 90, 60, 70, 50}},
  };
  for (const Case& c : cases) {
    auto effect = Effect(EditorKind::kAfterEffects);
    refuse_from = c.refuse_from;
    effect->in_data().inter.checkout_param = RefusingCheckout;
    ShiftInfo snapshot;
    snapshot.maskBlur = 77;  // overwritten even though not read
    EXPECT_EQ(getUIsigma(&snapshot, &effect->in_data()), PF_Err_INVALID_INDEX);
    EXPECT_EQ(snapshot.recognitionType, c.expected.recognitionType) << c.refuse_from;
    EXPECT_EQ(snapshot.showMaskOnly, c.expected.showMaskOnly) << c.refuse_from;
    EXPECT_EQ(snapshot.flickerBlur, c.expected.flickerBlur) << c.refuse_from;
    EXPECT_EQ(snapshot.reduceDetails, c.expected.reduceDetails) << c.refuse_from;
    EXPECT_EQ(snapshot.addDetails, c.expected.addDetails) << c.refuse_from;
    EXPECT_EQ(snapshot.maskInflation, c.expected.maskInflation) << c.refuse_from;
    EXPECT_EQ(snapshot.maskShrink, c.expected.maskShrink) << c.refuse_from;
    EXPECT_EQ(snapshot.maskBlur, c.expected.maskBlur) << c.refuse_from;
    // Holds in every case, because temporal memory has the highest index of the controls refused
    // here.
    EXPECT_FALSE(snapshot.temporalMemory) << c.refuse_from;
  }
}
