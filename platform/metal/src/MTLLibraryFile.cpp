/*
 * Checks from the ELF headers that a library file is whole, without loading it. The file header is
 * verified first, then the program header table it points to, then the file range of each loadable
 * segment; each step relies on the one before.
 */
#include "MTLLibraryFile.h"

#include <elf.h>
#include <link.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

bool Read(std::ifstream& file, std::uint64_t offset, void* into, std::size_t size) {
  file.seekg(static_cast<std::streamoff>(offset));
  file.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
  return static_cast<std::size_t>(file.gcount()) == size;
}

// offset + size <= limit, without overflow.
bool Inside(std::uint64_t offset, std::uint64_t size, std::uint64_t limit) {
  // With offset 8 and size 2^64 - 1 a plain sum would wrap to 7 and pass; the subtraction cannot
  // wrap, because offset <= limit is tested first.
  return offset <= limit && size <= limit - offset;
}

}  // namespace

bool MTLLibraryFileIsComplete(const std::string& path, std::string& problem) {
  // Opening at the end makes tellg give the file's length.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    problem = "cannot be read";
    return false;
  }
  const auto length = static_cast<std::uint64_t>(file.tellg());
  ElfW(Ehdr) header{};
  if (!Read(file, 0, &header, sizeof header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0) {
    problem = "not a shared object";
    return false;
  }
  if (header.e_ident[EI_CLASS] != (sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32) || header.e_type != ET_DYN ||
      header.e_phentsize != sizeof(ElfW(Phdr)) ||
      !Inside(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ElfW(Phdr)), length)) {
    problem = "not a shared object of this machine";
    return false;
  }
  std::vector<ElfW(Phdr)> segments(header.e_phnum);
  if (!Read(file, header.e_phoff, segments.data(), segments.size() * sizeof(ElfW(Phdr)))) {
    problem = "cut short";
    return false;
  }
  for (const ElfW(Phdr) & segment : segments) {
    // Compares the size in the file, not in memory, which may rightly be larger for zero-filled
    // data.
    if (segment.p_type == PT_LOAD && !Inside(segment.p_offset, segment.p_filesz, length)) {
      problem = "cut short";
      return false;
    }
  }
  return true;
}
