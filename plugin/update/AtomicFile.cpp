/*
 * Replaces a file in one step by preparing a complete temporary file and renaming it over the
 * target. Permissions, content and fsync come before the rename, so the name never points to
 * half-written data. Failures up to and including the rename remove the temporary file.
 */
#include "update/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <filesystem>

namespace {

std::string TemporaryNameBeside(const std::string& path) {
  // The process id separates processes and the atomic counter separates threads and repeated
  // calls, so two writers of one path do not share a temporary file.
  static std::atomic<unsigned> counter{0};
  return path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    // A signal may interrupt write before any byte is taken; that is a retry, not a failure. Short
    // writes simply continue from the new offset.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += static_cast<std::size_t>(n);
  }
  return true;
}

// Flushes the directory entry changed by the rename. Errors are ignored because the new file is
// already in place by then.
void SyncFolderOf(const std::string& path) {
  const std::string folder = std::filesystem::path(path).parent_path().string();
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& text) {
  const std::string temporary = TemporaryNameBeside(path);
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  struct stat old {};
  bool ok =
      (stat(path.c_str(), &old) != 0 || fchmod(fd, old.st_mode & 07777) == 0) && WriteAll(fd, text) && fsync(fd) == 0;
  // close stands first so that it runs even when an earlier step failed; otherwise the descriptor
  // would leak.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temporary.c_str());
    return false;
  }
  SyncFolderOf(path);
  return true;
}
