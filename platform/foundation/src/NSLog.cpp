/*
 * Formats a log message and hands it on as one line. Arguments arrive already turned into text,
 * and the stamp, process id, message and newline are joined into a single write, so lines from
 * different threads stay whole.
 */
#include "foundation/NSLog.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "foundation/LogSink.h"

namespace nslog_detail {

// Inserted text is not scanned again. With the one argument "3", "%@ of %@" gives "3 of (null)";
// surplus arguments are dropped.
std::string substitute(std::string_view format, const std::string* args, std::size_t count) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == '@') {
      out += next < count ? args[next] : std::string("(null)");
      ++next;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void write(const std::string& message) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm local{};
  localtime_r(&seconds, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "%s.%03d [%d] ", stamp, static_cast<int>(millis), static_cast<int>(getpid()));
  LogSinkWrite(prefix + message + "\n", LogChannel::platform_log);
}

}  // namespace nslog_detail
