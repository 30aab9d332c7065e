// Writes the editors' descriptions of the filter from the control table:
// `quillmatte_filter_descriptions kdenlive FILE` or `quillmatte_filter_descriptions shotcut TEMPLATE FILE`.
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <string>

#include "frei0r/KdenliveDescription.h"
#include "frei0r/ShotcutInterface.h"

namespace {

// Returns the process's exit status. Closing before the test flushes the buffered text, so a
// failure to open, to write or to flush shows in the stream's state.
int Write(const std::string& text, const char* path) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  file.close();
  if (file) return 0;
  std::fprintf(stderr, "quillmatte_filter_descriptions: cannot write %s\n", path);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "kdenlive") == 0) return Write(KdenliveDescription(), argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "shotcut") == 0) {
    std::ifstream in(argv[2], std::ios::binary);
    // The braces matter: with parentheses this line could be parsed as the declaration of a
    // function.
    const std::string ui_template{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // A template that could not be opened leaves the stream failed without end-of-file and stops
    // here. An empty one passes and is reported below, as its first marker is missing.
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "quillmatte_filter_descriptions: cannot read %s\n", argv[2]);
      return 1;
    }
    try {
      return Write(ShotcutInterface(ui_template), argv[3]);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "quillmatte_filter_descriptions: %s: %s\n", argv[2], error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "usage: quillmatte_filter_descriptions kdenlive FILE | shotcut TEMPLATE FILE\n");
  return 2;
}
