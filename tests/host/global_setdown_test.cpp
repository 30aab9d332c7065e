// The effect is set down globally when the last applied effect of its bundle goes, and only then.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/AppliedEffect.h"

using namespace qm;

namespace {

std::vector<PF_Cmd> received;

PF_Err RecordingMain(PF_Cmd cmd, PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, void*) {
  received.push_back(cmd);
  return PF_Err_NONE;
}

TEST(GlobalSetdown, ComesWhenTheLastShareGoes) {
  received.clear();
  EffectEntries entries;
  entries.main = RecordingMain;
  const HostProfile profile = CurrentHostProfile();
  auto first = std::make_unique<GlobalSetupShare>(profile, entries, "/nowhere/Effect.plugin");
  auto second = std::make_unique<GlobalSetupShare>(profile, entries, "/nowhere/Effect.plugin");
  first.reset();
  EXPECT_TRUE(received.empty());
  second.reset();
  EXPECT_EQ(received, std::vector<PF_Cmd>{PF_Cmd_GLOBAL_SETDOWN});

  // A share taken afterwards is a new global setup's, set down again when it goes.
  auto again = std::make_unique<GlobalSetupShare>(profile, entries, "/nowhere/Effect.plugin");
  again.reset();
  EXPECT_EQ(received, (std::vector<PF_Cmd>{PF_Cmd_GLOBAL_SETDOWN, PF_Cmd_GLOBAL_SETDOWN}));
}

}  // namespace
