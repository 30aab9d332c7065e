// The buttons' actions and the answer to a general call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/Actions.h"
#include "dispatch/dispatch.h"
#include "effect/Params.h"
#include "support/FakeHost.h"
#include "support/RecordingOpener.h"
#include "support/ScriptedPresenter.h"
#include "support/UpdateServer.h"
#include "update/UpdateManager.h"

namespace {

// Presses the effect's buttons and makes general calls against a fake host, then checks what
// reached the page opener, the update server, the prompt presenter and the host's output data. The
// button fixture installs its own UpdateManager through a global pointer, and Press hands a
// control index to UserChangedParam. A press can leave work on the main queue, so the queue is
// drained before requests or prompts are counted.
bool DrainUntilIdle() {
  return dispatch_main_queue_drain_until_idle(dispatch_time(DISPATCH_TIME_NOW, 60 * NSEC_PER_SEC));
}

class Buttons : public testing::Test {
 protected:
  void SetUp() override {
    manager_.ini_path.clear();
    MyUpdateManager_obj = &manager_;
    server_.offer(1.2);
  }
  void TearDown() override {
    // Queued work may still use the manager through the global pointer, so the queue is drained
    // before the pointer is cleared and the members are destroyed.
    EXPECT_TRUE(DrainUntilIdle());
    MyUpdateManager_obj = nullptr;
  }

  PF_Err Press(PF_ParamIndex index) {
    const PF_UserChangedParamExtra which{index};
    return UserChangedParam(&host_.in_data, &host_.out_data, nullptr, &which);
  }

  FakeHost host_;
  UpdateManager manager_{1.1};
  UpdateServer server_;
  // Takes its value from server_, which must therefore be declared before it.
  ScopedEnv base_{"QUILLMATTE_UPDATE_BASE", server_.base()};
  RecordingOpener opener_;
  ScriptedPresenter presenter_{{NSAlertThirdButtonReturn}};
};

TEST_F(Buttons, MorePluginsOpensTheMakersPage) {
  EXPECT_EQ(Press(kControlMorePlugins), PF_Err_NONE);
  EXPECT_EQ(opener_.opened(), std::vector<std::string>{QUILLMATTE_MORE_PLUGINS_PAGE});
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(Buttons, TwoQuickChecksRunTwoQueriesAndNeverStackPrompts) {
  EXPECT_EQ(Press(kControlCheckForUpdates), PF_Err_NONE);
  EXPECT_EQ(Press(kControlCheckForUpdates), PF_Err_NONE);
  ASSERT_TRUE(DrainUntilIdle());
  EXPECT_EQ(server_.requests(), 2);
  EXPECT_EQ(presenter_.shown().size(), 2u);
  // Two prompts were shown in all, yet no more than one was open at a time, so the second waited
  // for the first.
  EXPECT_EQ(presenter_.most_open_at_once(), 1);
  EXPECT_TRUE(opener_.opened().empty());
}

TEST_F(Buttons, OtherControlsDoNothing) {
  for (const PF_ParamIndex index : {PF_ParamIndex{kControlAbout}, PF_ParamIndex{kControlRecognitionType},
                                    PF_ParamIndex{kControlMaskBlur}, PF_ParamIndex{99}}) {
    EXPECT_EQ(Press(index), PF_Err_NONE);
  }
  ASSERT_TRUE(DrainUntilIdle());
  EXPECT_EQ(server_.requests(), 0);
  EXPECT_TRUE(opener_.opened().empty());
  EXPECT_EQ(host_.out_data.out_flags, 0);
}

struct Echo {
  const char* name;
  std::string text;
  std::string kept;
};

class GeneralCall : public testing::TestWithParam<Echo> {};

TEST_P(GeneralCall, EchoesTheCallersTextWithinTheMessageField) {
  FakeHost host;
  constexpr PF_OutFlags2 kCanary = 0x5A5A5A5A;  // the member after the message field
  // A write past the end of return_msg would change this value. The 258-character case keeps 255
  // characters, which leaves room for the terminating zero.
  host.out_data.out_flags2 = kCanary;
  // A copy, since the call is given a writable pointer and GetParam() is const.
  std::string text = GetParam().text;
  EXPECT_EQ(RespondtoAEGP(&host.in_data, &host.out_data, nullptr, nullptr, text.data()), PF_Err_NONE);
  EXPECT_EQ(std::string(host.out_data.return_msg), GetParam().kept);
  EXPECT_EQ(host.out_data.out_flags2, kCanary);
  EXPECT_EQ(host.acquired, 0);
}

INSTANTIATE_TEST_SUITE_P(Texts, GeneralCall,
                         testing::Values(Echo{"Short", "hello %s %n", "hello %s %n"},
                                         Echo{"Exactly255", std::string(255, 'a'), std::string(255, 'a')},
                                         Echo{"Longer", std::string(255, 'b') + "cut", std::string(255, 'b')},
                                         Echo{"Empty", "", ""}),
                         [](const testing::TestParamInfo<Echo>& test) { return test.param.name; });

}  // namespace
