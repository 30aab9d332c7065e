/*
 * Writes a file under a hidden temporary name beside its final path and renames it into place in
 * commit(), so the final name does not show a half-written file. Callers use write() and then
 * commit(), which closes first; close() may come earlier to release the descriptor. Without a
 * commit, the destructor removes the temporary file.
 */
#include "staged_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "video_io.h"

namespace qm::video {
namespace {

std::string system_error_text(int error) { return std::strerror(error); }

std::string unique_suffix() {
  static std::atomic<unsigned> counter{0};
  static thread_local std::mt19937 random{std::random_device{}()};
  return std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + std::to_string(random() % 1000000);
}

}  // namespace

StagedFile::StagedFile(std::string final_path) : final_path_(std::move(final_path)) {
  const std::filesystem::path target(final_path_);
  const std::string name = target.filename().string();
  if (name.empty()) throw VideoError("cannot write \"" + final_path_ + "\": it names a folder");
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temp_path_ = (target.parent_path() / ("." + name + "." + unique_suffix() + ".part")).string();
    fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    // Only a name already taken is worth another suffix; other errors, such as a missing folder,
    // end the loop at once.
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) throw VideoError("cannot write \"" + final_path_ + "\": " + system_error_text(errno));
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : final_path_(std::move(other.final_path_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(other.fd_),
      committed_(other.committed_) {
  other.fd_ = -1;
  other.committed_ = true;  // nothing left for the moved-from object to clean up
}

StagedFile::~StagedFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) std::remove(temp_path_.c_str());
}

void StagedFile::write(const void* bytes, std::size_t size) {
  const auto* data = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) throw VideoError("cannot write \"" + final_path_ + "\": " + system_error_text(errno));
    // The system may take fewer bytes than asked, so the loop goes on from where it stopped.
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void StagedFile::close() {
  if (fd_ < 0) return;
  // Syncing comes before the rename in commit(), so the final name is not given to data still
  // waiting to reach the disk. The error is saved because ::close may overwrite errno.
  const int synced = ::fsync(fd_);
  const int error = errno;
  ::close(fd_);
  // Cleared before the throw, so the destructor does not close the descriptor again.
  fd_ = -1;
  if (synced != 0) throw VideoError("cannot write \"" + final_path_ + "\": " + system_error_text(error));
}

void StagedFile::commit() {
  close();
  if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
    const int error = errno;
    std::remove(temp_path_.c_str());
    committed_ = true;  // nothing of ours is left to remove
    throw VideoError("cannot write \"" + final_path_ + "\": " + system_error_text(error));
  }
  committed_ = true;
}

}  // namespace qm::video
