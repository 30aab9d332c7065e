// Reading small files that come from outside the program (settings, preferences). Only a
// regular file, or a symbolic link to one, of at most `limit` bytes is read: a folder, a FIFO
// or a device is refused without waiting on it or reading from it, and a file that is (or
// grows) larger than the limit is refused rather than read without end.
#pragma once

#include <cstddef>
#include <string>

// Well above any real settings or preference file.
inline constexpr std::size_t kMaxSettingsFileBytes = std::size_t{1} << 20;

enum class FileReadStatus { kRead, kMissing, kUnreadable, kNotRegular, kTooLarge };

struct FileRead {
  FileReadStatus status = FileReadStatus::kMissing;
  std::string bytes;  // the file's bytes when status is kRead
};

FileRead ReadBoundedFile(const std::string& path, std::size_t limit = kMaxSettingsFileBytes);

// "not a regular file", "larger than 1048576 bytes", ...
std::string DescribeFileRead(FileReadStatus status, std::size_t limit = kMaxSettingsFileBytes);
