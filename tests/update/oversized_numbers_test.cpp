// JSON numbers beyond a double's range, as a broken update site or a damaged store file may hold
// them: the parser reports them as out of range rather than as a parse error. The first input of
// each table is the one the fuzz target found.
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "support/TempDir.h"
#include "update/UpdateAnswer.h"
#include "update/UpdateManager.h"

TEST(OversizedNumbers, AnUpdateAnswerHoldingOneIsNoOffer) {
  for (const std::string body : {
           R"(88888888.88888000000000000000000000000000000000079E3219846444349640[])",
           R"([{"arsion":0.2e0000000100000000000000000000000000001)",
           R"([{"acf":{"mac_version":1e400,"mac_new_content":"x"}}])",
           R"([{"acf":{"mac_version":1.2,"mac_new_content":"x"},"id":-1e999}])",
       }) {
    testing::internal::CaptureStderr();
    std::variant<UpdateOffer, std::string> result;
    EXPECT_NO_THROW(result = ReadUpdateAnswer(body, "the site")) << body;
    EXPECT_TRUE(std::holds_alternative<std::string>(result)) << body;
    testing::internal::GetCapturedStderr();
  }
}

TEST(OversizedNumbers, AStoreHoldingOneSkipsNothingAndIsReplacedBySkipping) {
  for (const std::string stored : {
           R"({"ini":{"skeip_version":1e3709551615})",
           R"({"ini":{"skip_version":1e400}})",
           R"({"ini":{"skip_version":1.5},"window":[-1e999]})",
       }) {
    const TempDir home;
    const auto store = home / "store";
    WriteFile(store, stored);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    UpdateManager manager(1.1);
    manager.ini_path = store.string();
    manager.skip_version = 0;
    manager.read_skip_version();
    EXPECT_EQ(manager.skip_version, 0) << stored;
    manager.latest_version = 1.2;
    EXPECT_NO_THROW(manager.save_skip_version()) << stored;
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(ReadFile(store), R"({"ini":{"skip_version":1.2}})") << stored;
  }
}
