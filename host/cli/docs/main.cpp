// Writes the manual page or the bash completion of quillmatte from its command-line
// declarations: `quillmatte_docs man VERSION FILE` or `quillmatte_docs bash FILE`.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "BashCompletion.h"
#include "ManPage.h"
#include "cli/CommandLine.h"

namespace {

int Write(const std::string& text, const char* path) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (file) return 0;
  std::fprintf(stderr, "quillmatte_docs: cannot write %s\n", path);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const CommandLine command_line;
  if (argc == 4 && std::strcmp(argv[1], "man") == 0) return Write(ManPage(command_line.program(), argv[2]), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "bash") == 0) return Write(BashCompletion(command_line.program()), argv[2]);
  std::fprintf(stderr, "usage: quillmatte_docs man VERSION FILE | bash FILE\n");
  return 2;
}
