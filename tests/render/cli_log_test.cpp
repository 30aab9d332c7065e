// The plug-in's log file (--log) as an output: a FIFO that no process reads is refused at once
// instead of waited for, one that is read gets the lines, and lines a full disk refuses are a
// warning, not silence. (A log that is an input, the output or a folder: cli_errors_test.cpp.)
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "render_support.h"

using namespace render_test;
using qm::video::testing::ScratchDir;

namespace {

// The line global setup writes to the log.
constexpr const char* kVersionLine = "Quillmatte AEPR当前插件版本";

TEST(LogFile, AFifoThatNoProcessReadsIsRefusedNotWaitedFor) {
  const ScratchDir dir;
  const std::string fifo = dir / "log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::promise<void> ended;
  // Were the program to wait for a reader, one comes and goes after a minute, so that the test
  // fails instead of hanging.
  std::thread watchdog([&fifo, done = ended.get_future()] {
    if (done.wait_for(std::chrono::minutes(1)) == std::future_status::timeout) {
      close(open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    }
  });
  const ProgramRun run = Quillmatte({"info", "--log", fifo});
  ended.set_value();
  watchdog.join();
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "quillmatte info: cannot write the log \"" + fifo + "\": no process reads that FIFO\n");
}

TEST(LogFile, AFifoThatIsReadGetsTheLines) {
  const ScratchDir dir;
  const std::string fifo = dir / "log";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETFL, fcntl(reader, F_GETFL) & ~O_NONBLOCK);
  // A writer of the test's own, so that reading waits for the program's lines until it has ended.
  const int test_writer = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(test_writer, 0);
  std::string lines;
  std::thread reading([&] {
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) lines.append(buffer, static_cast<std::size_t>(n));
  });
  const ProgramRun run = Quillmatte({"info", "--log", fifo});
  close(test_writer);
  reading.join();
  close(reader);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(lines.find(kVersionLine), std::string::npos) << lines;
}

TEST(LogFile, LinesAFullDiskRefusesAreAWarning) {
  const ProgramRun run = Quillmatte({"info", "--log", "/dev/full"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out, "");
  EXPECT_EQ(run.err, "quillmatte: warning: the plug-in's log lines could not all be written to \"/dev/full\"\n");
}

}  // namespace
