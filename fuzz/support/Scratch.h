// Helpers of the fuzz targets: a scratch folder for parsers that read files, and the check of
// a property that must hold for every input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

// A folder of the process's own under the temporary folder ($TMPDIR), removed at exit.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Replaces path() / relative with the bytes (making its folders) and returns its full path.
  std::filesystem::path Write(const std::string& relative, const uint8_t* data, std::size_t size) const;

 private:
  std::filesystem::path path_;
};

// The scratch folder of this process, made on first use.
const ScratchFolder& Scratch();

// The input as text.
std::string Text(const uint8_t* data, std::size_t size);

// Stops the run with `what` when the property does not hold, so that libFuzzer keeps the input.
void Expect(bool holds, const char* what);
