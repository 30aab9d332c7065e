// quillmatte: a headless editor that loads the Quillmatte plug-in bundle and drives it.
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <langinfo.h>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "core/HostError.h"
#include "video/video_io.h"

namespace {

void Usage(FILE* out) {
  std::fprintf(out, "usage: quillmatte COMMAND [options]\n\ncommands:\n");
  for (const CommandSpec& command : AllCommands()) std::fprintf(out, "  quillmatte %s\n", command.usage);
}

// Editors run in a UTF-8 environment; the POSIX locale's ASCII cannot hold the effect's
// Chinese texts, so it is replaced by C.UTF-8.
void UseLocale() {
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) std::setlocale(LC_ALL, "C.UTF-8");
}

}  // namespace

int main(int argc, char** argv) {
  UseLocale();
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string name = argv[1];
  const std::vector<std::string> arguments(argv + 2, argv + argc);
  for (const CommandSpec& command : AllCommands()) {
    if (name != command.name) continue;
    try {
      return command.run(arguments);
    } catch (const HostError& error) {
      std::fprintf(stderr, "quillmatte %s: %s\n", command.name, error.what());
      return static_cast<int>(error.status());
    } catch (const qm::video::VideoError& error) {
      std::fprintf(stderr, "quillmatte %s: %s\n", command.name, error.what());
      return static_cast<int>(error.side() == qm::video::Side::kOutput ? ExitStatus::kOutput : ExitStatus::kInput);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "quillmatte %s: %s\n", command.name, error.what());
      return 1;
    }
  }
  std::fprintf(stderr, "quillmatte: unknown command '%s'\n", name.c_str());
  Usage(stderr);
  return 2;
}
