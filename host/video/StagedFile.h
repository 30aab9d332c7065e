// A file written under a hidden temporary name beside its final name and renamed into place only
// when complete, so that the final name never shows a partial file.
#pragma once

#include <string>

namespace qm::video {

class StagedFile {
 public:
  // Creates the temporary file (".NAME.<unique>.part" in NAME's folder); throws VideoError when the
  // folder cannot be written.
  explicit StagedFile(std::string final_path);
  ~StagedFile();  // removes the temporary file unless committed
  StagedFile(StagedFile&& other) noexcept;
  StagedFile& operator=(StagedFile&&) = delete;
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  const std::string& temp_path() const { return temp_path_; }
  const std::string& final_path() const { return final_path_; }

  // Writes all of `bytes` through the file's own descriptor.
  void Write(const void* bytes, std::size_t size);
  // Flushes the contents to disk and closes the descriptor (idempotent).
  void Close();
  // Close(), then renames the file to its final name.
  void Commit();

 private:
  std::string final_path_;
  std::string temp_path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace qm::video
