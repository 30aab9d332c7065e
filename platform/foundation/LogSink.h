// The process's log: where the lines that code inside a program writes go, a plug-in's own lines
// and the platform log's. The program chooses the destination, as it chooses where its own console
// goes; code it loads only writes. A shared library, as the system's is, so that the program and
// the plug-ins it loads share one destination.
#pragma once

#include <string>
#include <string_view>

class LogDestination {
 public:
  static LogDestination StandardError() { return LogDestination(Kind::standard_error, {}); }
  // Appended to; created when missing.
  static LogDestination File(std::string path) { return LogDestination(Kind::file, std::move(path)); }
  static LogDestination Nowhere() { return LogDestination(Kind::nowhere, {}); }

  enum class Kind { standard_error, file, nowhere };
  Kind kind() const { return kind_; }
  const std::string& path() const { return path_; }

 private:
  LogDestination(Kind kind, std::string path) : kind_(kind), path_(std::move(path)) {}
  Kind kind_;
  std::string path_;
};

// Sends everything written from now on to `destination`. A file is opened here; when it cannot
// be, throws std::system_error and the destination stays as it was.
void LogSinkSetDestination(const LogDestination& destination);

// Whether a line written to the destination file failed to reach it (a full disk) since the
// destination was set.
bool LogSinkLinesLost();

// Where a write goes while the program has set no destination: standard output or standard
// error (a plug-in's console output), or the platform log, appended to the file named by the
// environment variable QUILLMATTE_PLATFORM_LOG when it is set and otherwise to standard error.
enum class LogChannel { standard_output, standard_error, platform_log };

// Writes `text` as it is (the caller ends its lines) to the destination the program set, or
// else where `channel` goes.
void LogSinkWrite(std::string_view text, LogChannel channel = LogChannel::standard_output);
