// The process's log sink: where text goes before the program sets a destination (each channel
// its own way) and after (every channel to the one destination), written exactly as given. The
// destination is process-wide and cannot be unset, so the steps run in order in one process.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include "foundation/LogSink.h"
#include "foundation/NSLog.h"

namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Step {
  const char* name;
  std::optional<LogDestination::Kind> destination;  // none: left as it is
  // What each stream and file holds after one write to each channel ("out", "err", "platform").
  const char* standard_output;
  const char* standard_error;
  const char* platform_log_file;  // the file QUILLMATTE_PLATFORM_LOG names
  const char* destination_file;
};

const Step kSteps[] = {
    {"unset_each_channel_its_own_way", std::nullopt, "out\n", "err\n", "platform\n", ""},
    {"a_file_takes_every_channel", LogDestination::Kind::file, "", "", "", "out\nerr\nplatform\n"},
    {"nowhere_drops_everything", LogDestination::Kind::nowhere, "", "", "", ""},
    {"standard_error_takes_every_channel", LogDestination::Kind::standard_error, "", "out\nerr\nplatform\n", "", ""},
};

class LogSinkSteps : public testing::Test {
 protected:
  LogSinkSteps() {
    fs::create_directories(dir_);
    setenv("QUILLMATTE_PLATFORM_LOG", platform_log_.c_str(), 1);
  }
  ~LogSinkSteps() override {
    unsetenv("QUILLMATTE_PLATFORM_LOG");
    fs::remove_all(dir_);
  }

  LogDestination Destination(LogDestination::Kind kind) const {
    switch (kind) {
      case LogDestination::Kind::file:
        return LogDestination::File(destination_file_);
      case LogDestination::Kind::nowhere:
        return LogDestination::Nowhere();
      case LogDestination::Kind::standard_error:
        break;
    }
    return LogDestination::StandardError();
  }

  const fs::path dir_ = fs::temp_directory_path() / ("qm_log_sink_" + std::to_string(getpid()));
  const fs::path platform_log_ = dir_ / "platform.log";
  const fs::path destination_file_ = dir_ / "plugin.log";
};

TEST_F(LogSinkSteps, SendsEveryChannelWhereTheProgramSays) {
  for (const Step& step : kSteps) {
    SCOPED_TRACE(step.name);
    fs::remove(platform_log_);
    fs::remove(destination_file_);
    if (step.destination) LogSinkSetDestination(Destination(*step.destination));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    LogSinkWrite("out\n");
    LogSinkWrite("err\n", LogChannel::standard_error);
    LogSinkWrite("platform\n", LogChannel::platform_log);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), step.standard_error);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), step.standard_output);
    EXPECT_EQ(Read(platform_log_), step.platform_log_file);
    EXPECT_EQ(Read(destination_file_), step.destination_file);
  }

  // A file that cannot be opened is refused, and the destination stays as it was.
  EXPECT_THROW(LogSinkSetDestination(LogDestination::File((dir_ / "missing" / "x.log").string())), std::system_error);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  NSLog("对象 %@", std::string("kept"));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("] 对象 kept\n"), std::string::npos);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
