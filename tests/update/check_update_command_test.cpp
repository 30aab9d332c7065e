// `quillmatte check-update` with the real bundle against a loopback site.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/Subprocess.h"
#include "support/TempDir.h"
#include "support/UpdateServer.h"

namespace {

using testing::HasSubstr;

// Runs the check-update command as a separate process and compares its output, exit code and files
// with what each answer should leave behind. The fixture points the program at a local
// UpdateServer, a temporary home and a stub page opener placed first on the PATH, so the store,
// the log and the opened page can be read back after a run. The store in that home carries a
// skipped version from one run to the next within a test.
constexpr const char* kPrompt =
    "Quillmatte New version detected\n"
    "  local version : 1.10\n"
    "  The latest version of : 1.20\n"
    "\n"
    "  Update content: Faster keying\n"
    "  and sharper edges\n"
    "[1] to update   [2] Skip this version update   [3] Next time\n";

class CheckUpdateCommand : public testing::Test {
 protected:
  void SetUp() override {
    // Version 1.2 is above the local 1.1, so a prompt appears, with the numbers shown as 1.20 and
    // 1.10. The line break in the text becomes a second indented line.
    server_.offer(1.2, "Faster keying\nand sharper edges");
    // The desktop's page opener, recording its arguments.
    WriteFile(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" >> \"" + (dir_ / "opened").string() + "\"\n");
    // Without the execute bit the stub could not be run as a command.
    chmod((bin_ / "xdg-open").c_str(), 0755);
  }

  Finished CheckUpdate(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {QUILLMATTE_PROGRAM, "check-update", "--log", log_.string()});
    return RunProgram(arguments, {{"HOME", dir_.path().string()},
                                  {"QUILLMATTE_UPDATE_BASE", server_.base()},
                                  {"PATH", bin_.string() + ":/usr/bin:/bin"}});
  }

  // Declared first because the paths below are built from it.
  TempDir dir_;
  std::filesystem::path bin_ = dir_ / "bin";
  std::filesystem::path log_ = dir_ / "plugin.log";
  std::filesystem::path store_ = dir_ / "Library/Application Support/com.tamsinware/com.adobe.AfterEffects.Quillmatte";
  UpdateServer server_;
};

TEST_F(CheckUpdateCommand, SkipRemembersTheVersion) {
  const Finished done = CheckUpdate({"--answer", "skip"});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.out, std::string(kPrompt) + "answer: Skip this version update\n");
  EXPECT_EQ(ReadFile(store_), R"({"ini":{"skip_version":1.2}})");

  // The store now holds 1.2, the version on offer, so the same command no longer asks.
  const Finished again = CheckUpdate({"--answer", "skip"});
  EXPECT_EQ(again.out, "no newer version offered\n");
  EXPECT_THAT(ReadFile(log_), HasSubstr("没有新版本或者跳过1.2\n"));
}

TEST_F(CheckUpdateCommand, UpdateOpensTheProductPage) {
  const Finished done = CheckUpdate({"--answer", "update"});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  // The stub writes its argument count and then each argument, so this shows one call with the
  // page as its single argument.
  EXPECT_EQ(ReadFile(dir_ / "opened"), "1\n" QUILLMATTE_PRODUCT_PAGE "\n");
  EXPECT_FALSE(std::filesystem::exists(store_));
}

TEST_F(CheckUpdateCommand, WithoutTerminalTheAnswerIsNextTime) {
  const Finished done = CheckUpdate({});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  EXPECT_EQ(done.out, std::string(kPrompt) + "answer: Next time\n");
  EXPECT_THAT(ReadFile(log_), HasSubstr("取消"));
  EXPECT_FALSE(std::filesystem::exists(dir_ / "opened"));
  EXPECT_FALSE(std::filesystem::exists(store_));
}

TEST_F(CheckUpdateCommand, ChineseHostAsksInChinese) {
  const Finished done = CheckUpdate({"--answer", "later", "--lang", "zh_CN"});
  ASSERT_EQ(done.exit_code, 0) << done.err;
  EXPECT_THAT(done.out, HasSubstr("青鸢影像AI抠图 检测到新版本\n  本地版本 : 1.10\n"));
  EXPECT_THAT(done.out, HasSubstr("[1] 去更新   [2] 跳过本版本更新   [3] 下次再说\nanswer: 下次再说\n"));
}

TEST_F(CheckUpdateCommand, FailedCheckSaysWhyInsteadOfNoNewerVersion) {
  struct Case {
    int status;
    const char* body;
    std::string why;
  };
  const std::string page = server_.base() + "/wp-json/wp/v2/pages?slug=quillmatteaepr";
  // The first body is valid JSON, so the status is what makes that check fail; the second has a
  // good status and fails at its first byte.
  const Case cases[] = {
      {404, "[]", page + " answered with status 404"},
      {200, "<html>", "the answer of " + page + " is not JSON (parse error at byte 1)"},
  };
  for (const Case& c : cases) {
    server_.answer(c.status, c.body);
    const Finished done = CheckUpdate({"--answer", "skip"});
    ASSERT_EQ(done.exit_code, 0) << done.err;
    EXPECT_EQ(done.out, "Quillmatte Update check failed\n  " + c.why + "\n[1] OK\nanswer: OK\n");
  }
  // The offer now equals the local version: the check succeeds, and its wording must differ from
  // that of a failure.
  server_.offer(1.1);
  EXPECT_EQ(CheckUpdate({"--answer", "skip"}).out, "no newer version offered\n");
}

TEST_F(CheckUpdateCommand, BadAnswerOptionIsOneClearError) {
  const Finished done = CheckUpdate({"--answer", "maybe"});
  EXPECT_EQ(done.exit_code, 2);  // a usage error
  EXPECT_EQ(done.err, "quillmatte check-update: --answer must be update, skip or later, not 'maybe'\n");
}

}  // namespace
