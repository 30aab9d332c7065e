/*
 * Presses the update button against a loopback server and checks what follows: the query, the log
 * line, the alert, the store and the opened page. StartUpdateCheck() just sets the work going; the
 * main queue has to be drained before its results can be compared, which Press() does. The fixture
 * puts its own checker and images into the globals the code reads and points two environment
 * variables at the server and a log file. A test scripts the server and the presenter before it
 * presses.
 */
#include <arpa/inet.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "dispatch/dispatch.h"
#include "i18n/Myi18.h"
#include "panel/MyUIImage.h"
#include "support/RecordingOpener.h"
#include "support/ScriptedPresenter.h"
#include "support/TempDir.h"
#include "support/UpdateServer.h"
#include "update/UpdateCheck.h"
#include "update/UpdateManager.h"

namespace {

using testing::HasSubstr;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// The return codes follow the order in which the alert's buttons were added.
constexpr NSModalResponse kToUpdate = NSAlertFirstButtonReturn;
constexpr NSModalResponse kSkip = NSAlertSecondButtonReturn;
constexpr NSModalResponse kNextTime = NSAlertThirdButtonReturn;

bool DrainUntilIdle() {
  // Sixty seconds are an upper bound for a stuck check, not a fixed wait: the call returns as soon
  // as the queue is idle.
  return dispatch_main_queue_drain_until_idle(dispatch_time(DISPATCH_TIME_NOW, 60 * NSEC_PER_SEC));
}

// The plug-in's update checker against a loopback site, with the test's own store, presenter
// and page opener.
class UpdateCheckTest : public testing::Test {
 protected:
  void SetUp() override {
    myi18->language = "en_US";
    manager_ = std::make_unique<UpdateManager>(1.1);
    manager_->ini_path = store_.string();
    manager_->skip_version = 0;
    MyUpdateManager_obj = manager_.get();
    images_ = std::make_unique<MyUIImage>(dir_.path().string() + "/Contents/Resources/");
    MYUIimage = images_.get();
  }

  void TearDown() override {
    // Blocks still queued may use the checker and the images, so they have to end before the
    // globals are cleared and the objects destroyed.
    EXPECT_TRUE(DrainUntilIdle());
    MyUpdateManager_obj = nullptr;
    MYUIimage = nullptr;
    myi18->language = "en_US";
  }

  // Presses "Check for updates" and drains the main queue until the check has ended.
  void Press() {
    StartUpdateCheck();
    ASSERT_TRUE(DrainUntilIdle());
  }

  // What one press writes to standard output.
  std::string PressAndListen() {
    // The capture spans the whole drain, since lines can be written after StartUpdateCheck() has
    // returned.
    CaptureStdout();
    Press();
    return GetCapturedStdout();
  }

  TempDir dir_;
  std::filesystem::path store_ = dir_ / "support/com.adobe.AfterEffects.Quillmatte";
  std::filesystem::path platform_log_ = dir_ / "platform.log";
  UpdateServer server_;
  // Needs server_ declared before it for the port. Destruction runs backwards, so the variable is
  // restored before the server stops.
  ScopedEnv base_{"QUILLMATTE_UPDATE_BASE", server_.base()};
  ScopedEnv log_{"QUILLMATTE_PLATFORM_LOG", platform_log_.string()};
  RecordingOpener opener_;
  std::unique_ptr<UpdateManager> manager_;
  std::unique_ptr<MyUIImage> images_;
};

struct Decision {
  const char* name;
  double offered;
  double skipped;
  bool prompt;
  const char* said;
};

class UpdateDecision : public UpdateCheckTest, public testing::WithParamInterface<Decision> {};

TEST_P(UpdateDecision, OfferedExactlyWhenNewerAndNotSkipped) {
  const ScriptedPresenter presenter({kNextTime});
  // Set in memory alone: the store stays absent, so the decision rests on this field rather than
  // on a file.
  manager_->skip_version = GetParam().skipped;
  server_.offer(GetParam().offered);
  EXPECT_EQ(PressAndListen(), GetParam().said);
  EXPECT_EQ(presenter.shown().size(), GetParam().prompt ? 1u : 0u);
  EXPECT_EQ(manager_->has_update, GetParam().prompt);
  EXPECT_EQ(server_.slugs(), std::vector<std::string>{"quillmatteaepr"});
  EXPECT_FALSE(std::filesystem::exists(store_));
}

// OlderThanSkipped is the telling row: 1.15 is newer than the local 1.1 and not equal to the
// skipped 1.2, so it is offered although it is lower. A skip covers exactly one version, not
// everything up to it. Equal and Older fail already at the comparison with 1.1.
INSTANTIATE_TEST_SUITE_P(Table, UpdateDecision,
                         testing::Values(Decision{"Newer", 1.2, 0, true,
                                                  "有新版本:1.2本地版本为：1.1\n\n更新内容:Faster keying\n"},
                                         Decision{"Equal", 1.1, 0, false, "没有新版本或者跳过1.1\n"},
                                         Decision{"Older", 1.0, 0, false, "没有新版本或者跳过1\n"},
                                         Decision{"Skipped", 1.2, 1.2, false, "没有新版本或者跳过1.2\n"},
                                         Decision{"NewerThanSkipped", 1.3, 1.2, true,
                                                  "有新版本:1.3本地版本为：1.1\n\n更新内容:Faster keying\n"},
                                         Decision{"OlderThanSkipped", 1.15, 1.2, true,
                                                  "有新版本:1.15本地版本为：1.1\n\n更新内容:Faster keying\n"}),
                         [](const testing::TestParamInfo<Decision>& test) { return test.param.name; });

// The address the checker asks, as its failure messages name it.
std::string PageAddress(const UpdateServer& server) {
  return server.base() + "/wp-json/wp/v2/pages?slug=quillmatteaepr";
}

// `text` with every "{page}" replaced by the page's address.
std::string WithAddress(std::string text, const std::string& address) {
  // The search goes on from the place of the replacement, so it ends as long as the address itself
  // holds no "{page}".
  for (std::size_t at = text.find("{page}"); at != std::string::npos; at = text.find("{page}", at)) {
    text.replace(at, 6, address);
  }
  return text;
}

constexpr const char* kNoOfferInIt =
    "the answer of {page} has no first page with a number \"mac_version\" and a text \"mac_new_content\" in its "
    "\"acf\"";

struct BadAnswer {
  const char* name;
  int status;
  std::string body;
  const char* complaint;  // on standard error
  std::string reason;     // in the log line "检查更新失败: " and the alert, unless the complaint says it
};

class UpdateBadAnswer : public UpdateCheckTest, public testing::WithParamInterface<BadAnswer> {};

TEST_P(UpdateBadAnswer, PressSaysWhyAndChangesNothing) {
  const ScriptedPresenter presenter({kSkip});
  // The store holds 1.05 while memory holds 0. Both have to keep their values, which also shows
  // that a check does not reload the store.
  WriteFile(store_, R"({"ini":{"skip_version":1.05}})");
  manager_->latest_version = 0.5;
  server_.answer(GetParam().status, GetParam().body);
  CaptureStderr();
  const std::string said = PressAndListen();
  const std::string reason = WithAddress(GetParam().reason, PageAddress(server_));
  // The two streams exclude each other: a parse error goes to standard error and the log line is
  // left out; the other failures here give the log line alone.
  EXPECT_EQ(said, *GetParam().complaint == '\0' ? "检查更新失败: " + reason + "\n" : "");
  EXPECT_EQ(GetCapturedStderr(), GetParam().complaint);
  const std::vector<ShownAlert> shown = presenter.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, "Quillmatte Update check failed");
  EXPECT_EQ(shown[0].informative, reason);
  // The alert has one button, yet the script answers with the second; skip_version staying 0 below
  // shows that the answer is not taken for a skip.
  EXPECT_EQ(shown[0].buttons, std::vector<std::string>{"OK"});
  EXPECT_EQ(shown[0].style, NSAlertStyleWarning);
  EXPECT_TRUE(shown[0].on_main_thread);
  EXPECT_EQ(manager_->check_failure, reason);
  // One request, so the 301 is not followed although the server sends a Location.
  EXPECT_EQ(server_.requests(), 1);
  EXPECT_FALSE(manager_->has_update);
  EXPECT_EQ(manager_->skip_version, 0);
  EXPECT_EQ(ReadFile(store_), R"({"ini":{"skip_version":1.05}})");
}

// NotFound and Moved carry a good offer in the body, so the status alone decides. CutShort is 26
// bytes long and fails at byte 27, one past its end. TooDeep fails at the 65th bracket, the first
// beyond 64 levels. The rows from EmptyArray on are valid JSON that misses one part of the offer,
// or has it in another type or place.
INSTANTIATE_TEST_SUITE_P(
    Answers, UpdateBadAnswer,
    testing::Values(
        BadAnswer{"NotFound", 404, R"([{"acf":{"mac_version":1.2,"mac_new_content":"x"}}])", "",
                  "{page} answered with status 404"},
        BadAnswer{"Moved", 301, R"([{"acf":{"mac_version":1.2,"mac_new_content":"x"}}])", "",
                  "{page} answered with status 301"},
        BadAnswer{"NotJson", 200, "<html>busy</html>", "解析发生错误parse error at byte 1\n",
                  "the answer of {page} is not JSON (parse error at byte 1)"},
        BadAnswer{"CutShort", 200, R"([{"acf":{"mac_version":1.2)", "解析发生错误parse error at byte 27\n",
                  "the answer of {page} is not JSON (parse error at byte 27)"},
        BadAnswer{"TooDeep", 200, std::string(65, '[') + std::string(65, ']'), "",
                  "the answer of {page} nests deeper than 64 levels (byte 65)"},
        BadAnswer{"EmptyArray", 200, "[]", "", kNoOfferInIt}, BadAnswer{"Null", 200, "null", "", kNoOfferInIt},
        BadAnswer{"Object", 200, R"({"acf":{"mac_version":1.2,"mac_new_content":"x"}})", "", kNoOfferInIt},
        BadAnswer{"FirstNotObject", 200, R"([1,{"acf":{"mac_version":1.2,"mac_new_content":"x"}}])", "", kNoOfferInIt},
        BadAnswer{"NoAcf", 200, R"([{"id":7}])", "", kNoOfferInIt},
        BadAnswer{"AcfNull", 200, R"([{"acf":null}])", "", kNoOfferInIt},
        BadAnswer{"AcfNotObject", 200, R"([{"acf":[1.2]}])", "", kNoOfferInIt},
        BadAnswer{"NoVersion", 200, R"([{"acf":{"mac_new_content":"x"}}])", "", kNoOfferInIt},
        BadAnswer{"VersionNull", 200, R"([{"acf":{"mac_version":null,"mac_new_content":"x"}}])", "", kNoOfferInIt},
        BadAnswer{"VersionText", 200, R"([{"acf":{"mac_version":"1.2","mac_new_content":"x"}}])", "", kNoOfferInIt},
        BadAnswer{"NoContent", 200, R"([{"acf":{"mac_version":1.2}}])", "", kNoOfferInIt},
        BadAnswer{"ContentNotText", 200, R"([{"acf":{"mac_version":1.2,"mac_new_content":["x"]}}])", "", kNoOfferInIt}),
    [](const testing::TestParamInfo<BadAnswer>& test) { return test.param.name; });

TEST_F(UpdateCheckTest, DelayedCheckOnlyLogsAFailure) {
  const ScriptedPresenter presenter({kSkip});
  server_.answer(404, "[]");
  CaptureStdout();
  // The check may not have begun when the queue first looks idle, so the loop below waits for the
  // request as well as for the drain.
  ScheduleUpdateCheck(std::chrono::seconds(0));
  while (server_.requests() < 1 || !DrainUntilIdle()) dispatch_main_queue_drain();
  EXPECT_EQ(GetCapturedStdout(), "检查更新失败: " + PageAddress(server_) + " answered with status 404\n");
  EXPECT_TRUE(presenter.shown().empty());
}

// Answers far larger than any real one are refused without being read whole.
class UpdateOversizedAnswer : public UpdateCheckTest, public testing::WithParamInterface<bool> {};

TEST_P(UpdateOversizedAnswer, IsRefusedAtTheLimit) {
  const ScriptedPresenter presenter({kSkip});
  if (GetParam()) {
    // This body has no end of its own, so the test finishes only if the client stops reading.
    server_.answerEndless();
  } else {
    // 200 * 2^20 = 209715200 bytes, far over the limit of 1048576.
    server_.answerLong(200u << 20);
  }
  const std::string reason = "the answer of " + PageAddress(server_) + " is larger than 1048576 bytes";
  EXPECT_EQ(PressAndListen(), "检查更新失败: " + reason + "\n");
  ASSERT_EQ(presenter.shown().size(), 1u);
  EXPECT_EQ(presenter.shown()[0].informative, reason);
}

INSTANTIATE_TEST_SUITE_P(Bodies, UpdateOversizedAnswer, testing::Bool(), [](const testing::TestParamInfo<bool>& test) {
  return std::string(test.param ? "EndlessChunks" : "Declared200MB");
});

TEST_F(UpdateCheckTest, AnAnswerOfExactlyTheLimitIsRead) {
  const ScriptedPresenter presenter({kNextTime});
  const std::string head = R"([{"acf":{"mac_version":1.2,"mac_new_content":"x"}}])";
  // The offer is 51 bytes, so 1048525 spaces fill it up to exactly 1048576; white space after the
  // value is valid JSON.
  server_.answer(200, head + std::string((1u << 20) - head.size(), ' '));
  CaptureStdout();
  Press();
  GetCapturedStdout();
  EXPECT_EQ(presenter.shown().size(), 1u);
  EXPECT_EQ(manager_->latest_version, 1.2);
}

TEST_F(UpdateCheckTest, ServerTextReachesLogAndPromptOnlyVisiblyEscaped) {
  const ScriptedPresenter presenter({kNextTime});
  // The escape, the bell and the C1 control U+009B could steer a terminal that shows the log. They
  // come out as visible text, the carriage return is dropped and the line feed stays.
  server_.offer(1.2, "Faster\x1b]0;owned\x07 keying\r\nline two\u009b2J");
  EXPECT_EQ(PressAndListen(),
            "有新版本:1.2本地版本为：1.1\n\n更新内容:Faster\\x1b]0;owned\\x07 keying\nline two\\u009b2J\n");
  ASSERT_EQ(presenter.shown().size(), 1u);
  EXPECT_THAT(presenter.shown()[0].informative,
              testing::EndsWith("Update content: Faster\\x1b]0;owned\\x07 keying\nline two\\u009b2J"));
}

struct PromptTexts {
  const char* language;
  const char* message;
  const char* informative;
  std::vector<std::string> buttons;
};

class UpdatePromptTexts : public UpdateCheckTest, public testing::WithParamInterface<PromptTexts> {};

TEST_P(UpdatePromptTexts, InTheHostsLanguage) {
  const ScriptedPresenter presenter({kNextTime});
  myi18->language = GetParam().language;
  server_.offer(1.2, "Line one\nLine two");
  PressAndListen();
  const std::vector<ShownAlert> shown = presenter.shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].message, GetParam().message);
  // The prompt writes versions with two decimals, 1.10 and 1.20, where the log line has 1.1 and
  // 1.2.
  EXPECT_EQ(shown[0].informative, GetParam().informative);
  EXPECT_EQ(shown[0].buttons, GetParam().buttons);
  EXPECT_EQ(shown[0].style, NSAlertStyleInformational);
  EXPECT_EQ(shown[0].icon_path, dir_.path().string() + "/Contents/Resources/Lumafairico.png");
  EXPECT_TRUE(shown[0].on_main_thread);
}

INSTANTIATE_TEST_SUITE_P(
    Languages, UpdatePromptTexts,
    testing::Values(
        PromptTexts{"en_US",
                    "Quillmatte New version detected",
                    "local version : 1.10\nThe latest version of : 1.20\n\nUpdate content: Line one\nLine two",
                    {"to update", "Skip this version update", "Next time"}},
        PromptTexts{"zh_CN",
                    "青鸢影像AI抠图 检测到新版本",
                    "本地版本 : 1.10\n最新版本 : 1.20\n\n更新内容: Line one\nLine two",
                    {"去更新", "跳过本版本更新", "下次再说"}}),
    [](const testing::TestParamInfo<PromptTexts>& test) { return std::string(test.param.language); });

TEST_F(UpdateCheckTest, ToUpdateOpensTheProductPage) {
  const ScriptedPresenter presenter({kToUpdate});
  server_.offer(1.2);
  PressAndListen();
  EXPECT_EQ(opener_.opened(), std::vector<std::string>{QUILLMATTE_PRODUCT_PAGE});
  EXPECT_EQ(manager_->skip_version, 0);
  EXPECT_FALSE(std::filesystem::exists(store_));
}

TEST_F(UpdateCheckTest, SkipStoresTheVersionKeepsOtherMembersAndIsOfferedOnlyWhenNewer) {
  const ScriptedPresenter presenter({kSkip});
  WriteFile(store_, R"({"theme":"暗","ini":{"skip_version":1.05},"n":[1]})");
  server_.offer(1.2);
  PressAndListen();
  EXPECT_EQ(ReadFile(store_), R"({"theme":"暗","ini":{"skip_version":1.2},"n":[1]})");
  EXPECT_EQ(manager_->skip_version, 1.2);

  // The single answer is used again for each alert, so the unchanged count of 1 shows that no
  // prompt came up for the skipped 1.2.
  EXPECT_EQ(PressAndListen(), "没有新版本或者跳过1.2\n");
  EXPECT_EQ(presenter.shown().size(), 1u);

  server_.offer(1.3);
  PressAndListen();
  EXPECT_EQ(presenter.shown().size(), 2u);
  EXPECT_EQ(ReadFile(store_), R"({"theme":"暗","ini":{"skip_version":1.3},"n":[1]})");
  EXPECT_TRUE(opener_.opened().empty());
}

TEST_F(UpdateCheckTest, NextTimeLogsCancelAndAsksAgain) {
  const ScriptedPresenter presenter({kNextTime});
  server_.offer(1.2);
  PressAndListen();
  EXPECT_THAT(ReadFile(platform_log_), HasSubstr("取消\n"));
  EXPECT_FALSE(std::filesystem::exists(store_));
  EXPECT_EQ(manager_->skip_version, 0);
  // Nothing was remembered, so the same version is offered again.
  PressAndListen();
  EXPECT_EQ(presenter.shown().size(), 2u);
  EXPECT_TRUE(opener_.opened().empty());
}

TEST_F(UpdateCheckTest, NoCheckerNoQuery) {
  MyUpdateManager_obj = nullptr;
  server_.offer(1.2);
  Press();
  EXPECT_EQ(server_.requests(), 0);
}

TEST_F(UpdateCheckTest, QuickPressesRunOneCheckAtATime) {
  const ScriptedPresenter presenter({kSkip});
  server_.offer(1.2);
  CaptureStdout();
  StartUpdateCheck();
  // The second press waits for the first to end and then finds 1.2 skipped, hence two requests but
  // one prompt.
  StartUpdateCheck();
  ASSERT_TRUE(DrainUntilIdle());
  const std::string said = GetCapturedStdout();
  EXPECT_EQ(server_.requests(), 2);
  EXPECT_EQ(presenter.shown().size(), 1u);
  EXPECT_THAT(said, HasSubstr("没有新版本或者跳过1.2\n"));
  EXPECT_EQ(ReadFile(store_), R"({"ini":{"skip_version":1.2}})");
}

TEST_F(UpdateCheckTest, DelayedCheckAndPressNeverStackPrompts) {
  const ScriptedPresenter presenter({kNextTime});
  server_.offer(1.2);
  CaptureStdout();
  ScheduleUpdateCheck(std::chrono::seconds(0));
  StartUpdateCheck();
  StartUpdateCheck();
  while (server_.requests() < 3 || !DrainUntilIdle()) dispatch_main_queue_drain();
  GetCapturedStdout();
  // kNextTime stores nothing, so the three checks prompt in turn: three alerts in all, never two
  // open together.
  EXPECT_EQ(presenter.shown().size(), 3u);
  EXPECT_EQ(presenter.most_open_at_once(), 1);
}

// A port on 127.0.0.1 where nothing listens.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system pick a free port, which getsockname then reads back. The socket never
  // listens and is closed, so a connection to that port is refused unless another process takes it
  // meanwhile.
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

TEST_F(UpdateCheckTest, SitesThatCannotBeAskedAreNamedInTheFailure) {
  struct Case {
    std::string base;
    std::string said;
    std::string reason;
  };
  const std::string closed = "http://127.0.0.1:" + std::to_string(ClosedPort());
  // A failed connection is logged in one form and explained to the user in another; an unsupported
  // scheme has the same text in both places.
  const Case cases[] = {
      {closed, "HTTP error: Connection\n", "cannot connect to " + closed + " (refused or unreachable)"},
      {"ftp://127.0.0.1:9", "检查更新失败: 'ftp' scheme is not supported.\n", "'ftp' scheme is not supported."},
  };
  for (const Case& c : cases) {
    const ScriptedPresenter presenter({kSkip});
    // Overrides the fixture's address for this round and puts it back before the next.
    const ScopedEnv elsewhere("QUILLMATTE_UPDATE_BASE", c.base);
    EXPECT_EQ(PressAndListen(), c.said);
    ASSERT_EQ(presenter.shown().size(), 1u) << c.base;
    EXPECT_EQ(presenter.shown()[0].informative, c.reason);
  }
}

TEST(UpdateCheckDelayTest, PremiereWaitsAMinuteAfterEffectsSixSeconds) {
  EXPECT_EQ(UpdateCheckDelay(true), std::chrono::seconds(60));
  EXPECT_EQ(UpdateCheckDelay(false), std::chrono::seconds(6));
}

TEST(UpdateCheckAtExit, PendingDelayedCheckDoesNotHoldTheProcess) {
  // The child starts afresh as a new run of the program. With checks still due in 60 and 6
  // seconds, std::exit has to end it with code 0.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        MyUpdateManager_obj = new UpdateManager(1.1);
        ScheduleUpdateCheck(UpdateCheckDelay(true));
        ScheduleUpdateCheck(UpdateCheckDelay(false));
        std::exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
