// The control table's values set on the effect: each control found among the parameters the
// effect declared by its ID, wherever it declared it; the recognisers' rule for the memory; and an
// effect that lacks a control or declares it otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "core/HostError.h"
#include "render_support.h"

using namespace qm;

using namespace render_test;

namespace {

// Each test works on a freshly opened effect, editing its parameter table in place where the case
// calls for it, then passes a ControlValues to SetControls and reads the outcome back from the
// effect or from the HostError thrown. ParamOf looks an ID up in the table as it stands at that
// moment, so the checks still hold after entries have been swapped or erased.
constexpr A_long kFlickerBlur = 5, kMaskBlur = 10, kCleanEdgeColours = 17;

// The effect's parameter of `id`; fails the test when there is none.
PF_ParamIndex ParamOf(const EffectInstance& effect, A_long id) {
  // Index 0 is the input layer and not a control, so the search starts at 1.
  const auto& params = effect.params();
  for (std::size_t index = 1; index < params.size(); ++index) {
    if (params[index].uu.id == id) return static_cast<PF_ParamIndex>(index);
  }
  // ADD_FAILURE records the failure without stopping the test, so the caller carries on with index
  // 0.
  ADD_FAILURE() << "no parameter of ID " << id;
  return 0;
}

// The memory control keeps its ControlValues default, which is on, so the 0 that ExpectAsked wants
// for it is not a value asked for here.
ControlValues Asked() {
  ControlValues values;
  values[kRecognizerControl] = 2;  // saliency: the popup's third entry
  values[kShowMaskOnlyControl] = 1;
  values[kFlickerBlur] = 7;
  values[kMaskBlur] = 93;
  values[kCleanEdgeColours] = 1;
  return values;
}

void ExpectAsked(const EffectInstance& effect) {
  // The control table counts popup entries from 0 and the effect from 1, so the 2 asked for is
  // stored as 3; sliders and switches are stored unchanged.
  EXPECT_EQ(effect.ParamValue(ParamOf(effect, kRecognizerControl)), 3);
  EXPECT_EQ(effect.ParamValue(ParamOf(effect, kShowMaskOnlyControl)), 1);
  EXPECT_EQ(effect.ParamValue(ParamOf(effect, kFlickerBlur)), 7);
  EXPECT_EQ(effect.ParamValue(ParamOf(effect, kMaskBlur)), 93);
  EXPECT_EQ(effect.ParamValue(ParamOf(effect, kCleanEdgeColours)), 1);
  EXPECT_EQ(effect.ParamValue(ParamOf(effect, kTemporalMemoryControl)), 0) << "saliency has no memory";
}

TEST(EffectControls, SetsEachControlByItsIdWhereverTheEffectDeclaresIt) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  SetControls(*effect, Asked());
  ExpectAsked(*effect);

  // The same effect with its sliders declared in the reverse order, and its switches swapped.
  auto reordered = OpenEffect(EditorKind::kAfterEffects);
  auto& params = reordered->params();
  // Both indices are found before the swap runs, and whole definitions move, IDs included. Setting
  // by a fixed index would now put 7 in the mask blur and 93 in the flicker blur.
  std::swap(params[ParamOf(*reordered, kFlickerBlur)], params[ParamOf(*reordered, kMaskBlur)]);
  std::swap(params[ParamOf(*reordered, kShowMaskOnlyControl)], params[ParamOf(*reordered, kCleanEdgeColours)]);
  SetControls(*reordered, Asked());
  ExpectAsked(*reordered);
}

TEST(EffectControls, TheMemoryIsTheMattingNetworksAlone) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  ControlValues values;  // the matting network, its memory on
  SetControls(*effect, values);
  EXPECT_TRUE(RemembersFrames(*effect));
  // The memory stays asked for throughout the loop, so only the recognizer can turn it off, and
  // the reused effect must lose the state set before it.
  for (int recognizer : {1, 2}) {
    values[kRecognizerControl] = recognizer;
    SetControls(*effect, values);
    EXPECT_FALSE(RemembersFrames(*effect)) << "recognizer " << recognizer;
  }
  values[kRecognizerControl] = 0;
  values[kTemporalMemoryControl] = 0;
  SetControls(*effect, values);
  EXPECT_FALSE(RemembersFrames(*effect));
}

struct Mismatch {
  const char* name;
  std::function<void(EffectInstance&)> change;  // what the effect declares otherwise
  ControlValues values;
  // True when SetControls must throw for these values, false when it must accept them.
  bool refused;
};

// Without this overload GoogleTest would print the raw bytes of the struct.
void PrintTo(const Mismatch& m, std::ostream* os) { *os << m.name; }

ControlValues WithoutMemory() {
  ControlValues values;
  values[kTemporalMemoryControl] = 0;
  return values;
}

// Erasing moves the later parameters down by one index, so an index found before this call may be
// stale afterwards.
void Remove(EffectInstance& effect, A_long id) { effect.params().erase(effect.params().begin() + ParamOf(effect, id)); }

class EffectControlMismatch : public testing::TestWithParam<Mismatch> {};

TEST_P(EffectControlMismatch, IsRefusedOnlyWhenTheControlIsNeeded) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  GetParam().change(*effect);
  if (!GetParam().refused) {
    EXPECT_NO_THROW(SetControls(*effect, GetParam().values));
    return;
  }
  // EXPECT_THROW would check only the type; the message and status matter too. An exception of
  // another type escapes and fails the test.
  try {
    SetControls(*effect, GetParam().values);
    ADD_FAILURE() << "accepted";
  } catch (const HostError& error) {
    EXPECT_STREQ(error.what(), "the effect does not declare the expected controls");
    EXPECT_EQ(error.status(), ExitStatus::kEffect);
  }
}

// The first two cases differ only in whether the memory is asked for, which decides if its absence
// matters. In the last case the ID is still found, and the declared type alone causes the refusal.
INSTANTIATE_TEST_SUITE_P(
    Effects, EffectControlMismatch,
    testing::Values(
        Mismatch{"memory_missing_and_off", [](EffectInstance& e) { Remove(e, kTemporalMemoryControl); },
                 WithoutMemory(), false},
        Mismatch{"memory_missing_and_asked_for", [](EffectInstance& e) { Remove(e, kTemporalMemoryControl); },
                 ControlValues(), true},
        Mismatch{"slider_missing", [](EffectInstance& e) { Remove(e, kMaskBlur); }, WithoutMemory(), true},
        Mismatch{"recognizer_missing", [](EffectInstance& e) { Remove(e, kRecognizerControl); }, WithoutMemory(), true},
        Mismatch{"slider_declared_as_a_checkbox",
                 [](EffectInstance& e) { e.params()[ParamOf(e, kFlickerBlur)].param_type = PF_Param_CHECKBOX; },
                 WithoutMemory(), true}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
