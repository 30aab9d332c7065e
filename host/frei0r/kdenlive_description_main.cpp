// Writes Kdenlive's description of the filter: `quillmatte_kdenlive_description FILE`.
#include <cstdio>
#include <fstream>

#include "frei0r/KdenliveDescription.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: quillmatte_kdenlive_description FILE\n");
    return 2;
  }
  std::ofstream file(argv[1], std::ios::binary);
  file << KdenliveDescription();
  // The close flushes what is still buffered, so the test after it also catches an error that
  // appears only when the last bytes go out.
  file.close();
  if (file) return 0;
  std::fprintf(stderr, "quillmatte_kdenlive_description: cannot write %s\n", argv[1]);
  return 1;
}
