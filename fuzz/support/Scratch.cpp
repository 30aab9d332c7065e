/*
 * Gives each fuzz process one folder for input bytes and one way to stop on a broken property.
 * Scratch() builds the folder on its first call and its destructor removes it at normal exit;
 * Expect ends in abort(), which runs no static destructors, so the folder then stays behind.
 */
#include "support/Scratch.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

ScratchFolder::ScratchFolder()
    : path_(std::filesystem::temp_directory_path() / ("qm-fuzz-" + std::to_string(getpid()))) {
  std::filesystem::create_directories(path_);
}

ScratchFolder::~ScratchFolder() {
  // With an error_code a failed removal is passed over; the throwing overload would end the
  // process from inside a destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path ScratchFolder::Write(const std::string& relative, const uint8_t* data, std::size_t size) const {
  const std::filesystem::path file = path_ / relative;
  std::filesystem::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so the check below also catches a write that fails only now.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file.string());
  return file;
}

const ScratchFolder& Scratch() {
  static const ScratchFolder folder;
  return folder;
}

std::string Text(const uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

void Expect(bool holds, const char* what) {
  if (holds) return;
  std::fprintf(stderr, "fuzz: property broken: %s\n", what);
  std::abort();
}
