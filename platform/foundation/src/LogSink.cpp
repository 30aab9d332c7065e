#include "foundation/LogSink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using OwnedFile = std::unique_ptr<FILE, FileCloser>;

OwnedFile OpenForAppending(const std::string& path) {
  return OwnedFile(std::fopen(path.c_str(), "ae"));  // close-on-exec
}

// Whether all of `text` reached the file.
bool Put(FILE* sink, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), sink) == text.size();
  return std::fflush(sink) == 0 && written;
}

// The destination the program set; what was written to it is flushed before each call returns.
class Sink {
 public:
  void Set(const LogDestination& destination) {
    OwnedFile file;
    if (destination.kind() == LogDestination::Kind::file) {
      file = OpenForAppending(destination.path());
      if (!file) throw std::system_error(errno, std::generic_category(), "cannot open log file " + destination.path());
    }
    const std::lock_guard lock(mutex_);
    kind_ = destination.kind();
    file_ = std::move(file);
    lost_ = false;
  }

  bool Lost() {
    const std::lock_guard lock(mutex_);
    return lost_;
  }

  // Writes to the program's destination, or calls `unset` with the lock held when there is none.
  template <typename Unset>
  void Write(std::string_view text, Unset unset) {
    const std::lock_guard lock(mutex_);
    if (!kind_) {
      unset();
      return;
    }
    switch (*kind_) {
      case LogDestination::Kind::standard_error:
        Put(stderr, text);
        return;
      case LogDestination::Kind::file:
        if (!Put(file_.get(), text)) lost_ = true;
        return;
      case LogDestination::Kind::nowhere:
        return;
    }
  }

 private:
  std::mutex mutex_;
  std::optional<LogDestination::Kind> kind_;
  OwnedFile file_;
  bool lost_ = false;  // a write to the file failed
};

// Never destroyed: threads may still log while the process exits.
Sink& TheSink() {
  static Sink* sink = new Sink;
  return *sink;
}

}  // namespace

void LogSinkSetDestination(const LogDestination& destination) { TheSink().Set(destination); }

bool LogSinkLinesLost() { return TheSink().Lost(); }

void LogSinkWrite(std::string_view text, LogChannel channel) {
  TheSink().Write(text, [&] {
    switch (channel) {
      case LogChannel::standard_output:
        Put(stdout, text);
        return;
      case LogChannel::standard_error:
        Put(stderr, text);
        return;
      case LogChannel::platform_log: {
        const char* path = std::getenv("QUILLMATTE_PLATFORM_LOG");
        const OwnedFile file = path != nullptr && *path != '\0' ? OpenForAppending(path) : nullptr;
        Put(file ? file.get() : stderr, text);
        return;
      }
    }
  });
}
