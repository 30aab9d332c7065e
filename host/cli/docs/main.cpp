// Writes the documents the build makes from the host's declarations: the manual page and the
// bash completion of quillmatte from its command line (`quillmatte_docs man VERSION FILE`,
// `quillmatte_docs bash FILE`), and Kdenlive's and Shotcut's descriptions of the frei0r filter
// from the control table (`quillmatte_docs kdenlive FILE`, `quillmatte_docs shotcut TEMPLATE FILE`).
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "BashCompletion.h"
#include "ManPage.h"
#include "cli/CommandLine.h"
#include "frei0r/KdenliveDescription.h"
#include "frei0r/ShotcutInterface.h"

namespace qm {

namespace {

int Write(const std::string& text, const char* path) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (file) return 0;
  std::fprintf(stderr, "quillmatte_docs: cannot write %s\n", path);
  return 1;
}

// Shotcut's interface from its template at `template_path`.
int WriteShotcutInterface(const char* template_path, const char* path) {
  std::ifstream in(template_path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "quillmatte_docs: cannot read %s\n", template_path);
    return 1;
  }
  const std::string ui_template{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  try {
    return Write(ShotcutInterface(ui_template), path);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quillmatte_docs: %s: %s\n", template_path, error.what());
    return 1;
  }
}

}  // namespace

}  // namespace qm

using namespace qm;

int main(int argc, char** argv) {
  const CommandLine command_line;
  if (argc == 4 && std::strcmp(argv[1], "man") == 0) return Write(ManPage(command_line.program(), argv[2]), argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "bash") == 0) return Write(BashCompletion(command_line.program()), argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "kdenlive") == 0) return Write(KdenliveDescription(), argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "shotcut") == 0) return WriteShotcutInterface(argv[2], argv[3]);
  std::fprintf(stderr, "usage: quillmatte_docs man VERSION FILE | bash FILE | kdenlive FILE | shotcut TEMPLATE FILE\n");
  return 2;
}
