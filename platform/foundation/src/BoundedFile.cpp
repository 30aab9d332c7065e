#include "foundation/BoundedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

FileReadStatus OpenFailure(int error) {
  return error == ENOENT || error == ENOTDIR ? FileReadStatus::kMissing : FileReadStatus::kUnreadable;
}

}  // namespace

FileRead ReadBoundedFile(const std::string& path, std::size_t limit) {
  // A first look keeps devices and FIFOs from being opened at all (opening some has effects);
  // the type that counts is that of the descriptor opened below.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return {OpenFailure(errno), {}};
  if (!S_ISREG(info.st_mode)) return {FileReadStatus::kNotRegular, {}};

  // Non-blocking, so that a FIFO put in the file's place meanwhile cannot hold the open.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.get() < 0) return {OpenFailure(errno), {}};
  if (fstat(file.get(), &info) != 0) return {FileReadStatus::kUnreadable, {}};
  if (!S_ISREG(info.st_mode)) return {FileReadStatus::kNotRegular, {}};
  if (static_cast<unsigned long long>(info.st_size) > limit) return {FileReadStatus::kTooLarge, {}};

  // Read one byte past the limit: a file that grew since fstat is refused, not cut.
  FileRead read{FileReadStatus::kRead, std::string(static_cast<std::size_t>(info.st_size) + 1, '\0')};
  std::size_t filled = 0;
  for (;;) {
    if (filled == read.bytes.size()) {
      if (read.bytes.size() > limit) return {FileReadStatus::kTooLarge, {}};
      read.bytes.resize(std::min(read.bytes.size() * 2, limit + 1));
    }
    const ssize_t n = ::read(file.get(), read.bytes.data() + filled, read.bytes.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {FileReadStatus::kUnreadable, {}};
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  read.bytes.resize(filled);
  return read;
}

std::string DescribeFileRead(FileReadStatus status, std::size_t limit) {
  switch (status) {
    case FileReadStatus::kRead:
      return "read";
    case FileReadStatus::kMissing:
      return "no such file";
    case FileReadStatus::kUnreadable:
      return "cannot be read";
    case FileReadStatus::kNotRegular:
      return "not a regular file";
    case FileReadStatus::kTooLarge:
      return "larger than " + std::to_string(limit) + " bytes";
  }
  return "cannot be read";
}
