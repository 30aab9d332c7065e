/*
 * Writes to a uniquely named file beside the target through a raw descriptor, then syncs, closes
 * and renames it in Commit. The destructor closes a descriptor still open and removes the
 * temporary file unless committed_ is set. Creating, renaming and removing that file run as
 * callbacks of the LiveTempFiles functions, and failures are thrown with the final path, not the
 * temporary one.
 */
#include "StagedFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "LiveTempFiles.h"
#include "OutputCheck.h"
#include "TempNames.h"
#include "VideoIO.h"

namespace qm::video {
namespace {

std::string SystemErrorText(int error) { return std::strerror(error); }

}  // namespace

StagedFile::StagedFile(std::string final_path) : final_path_(std::move(final_path)) {
  if (std::filesystem::path(final_path_).filename().empty()) throw CannotWrite(final_path_, "it names a folder");
  int error = 0;
  // O_EXCL refuses a name already taken, so another writer's file is not opened; only that case
  // (EEXIST) is worth a new name, and other errors end the loop at once.
  for (int attempt = 0; attempt < 16 && fd_ < 0; ++attempt) {
    temp_path_ = FreshTempPath(final_path_);
    CreateLiveTempFile(temp_path_, [&] {
      fd_ = ::open(temp_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      error = errno;
    });
    if (fd_ < 0 && error != EEXIST) break;
  }
  if (fd_ < 0) throw CannotWrite(final_path_, SystemErrorText(error));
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
  if (!committed_) SettleLiveTempFile(temp_path_, [&] { std::remove(temp_path_.c_str()); });
}

void StagedFile::Write(const void* bytes, std::size_t size) {
  const auto* data = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    // An interrupted call has written nothing and is repeated; a short write advances data and
    // goes round again.
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) throw CannotWrite(final_path_, SystemErrorText(errno));
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

void StagedFile::Close() {
  if (fd_ < 0) return;
  const int synced = ::fsync(fd_);
  // Kept before close(), which may overwrite errno. The descriptor is also marked closed before
  // the throw, so the destructor does not close it twice.
  const int error = errno;
  ::close(fd_);
  fd_ = -1;
  if (synced != 0) throw CannotWrite(final_path_, SystemErrorText(error));
}

void StagedFile::Commit() {
  // Syncing comes before the rename, so the final name does not appear ahead of its contents. If
  // this throws, committed_ is still false and the destructor removes the temporary file.
  Close();
  int error = 0;
  SettleLiveTempFile(temp_path_, [&] {
    if (std::rename(temp_path_.c_str(), final_path_.c_str()) != 0) {
      error = errno;
      std::remove(temp_path_.c_str());
    }
  });
  committed_ = true;  // nothing of ours is left to remove
  if (error != 0) throw CannotWrite(final_path_, SystemErrorText(error));
}

}  // namespace qm::video
