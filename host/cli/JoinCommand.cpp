// `quillmatte join PART... -o OUTPUT`: joins clips rendered from consecutive frame ranges into one
// clip, packets copied as they are, each part starting where the previous one ended.
#include <memory>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Declarations.h"
#include "cli/HelpFormatter.h"
#include "core/HostError.h"
#include "video/VideoIO.h"

namespace qm {

CommandRun DeclareJoin(CLI::App& command) {
  struct Options {
    std::vector<std::string> parts;
    std::string output;
  };
  auto options = std::make_shared<Options>();
  // The sort -V in the second example matters because parts are joined in the order given: a plain
  // listing puts part_10 before part_2.
  cli::Describe(command,
                {"join PART... -o OUTPUT",
                 "Joins .mov or .mkv clips rendered from consecutive frame ranges of one input, given in "
                 "frame order, into one clip. Packets are copied and each part starts exactly where the "
                 "previous one ended, so the result is the whole render frame for frame.",
                 {{"join part_0.mov part_1.mov part_2.mov -o whole.mov", "three ranges joined"},
                  {"join $(ls parts/part_*.mkv | sort -V) -o keyed.mkv", "every part of a folder, in order"}}});
  cli::Positionals(command, "PART", options->parts, "the clips to join, in frame order");
  // "Required" is only help text here. A missing -o leaves the string empty, and the check in the
  // lambda refuses it.
  cli::Path(command, "-o", options->output, "OUTPUT", {cli::kInputOutput, "required; the joined clip (.mov or .mkv)"});
  return [options] {
    video::QuietFfmpegLog();
    video::RemoveTempFilesOnStop();
    // Both checks come before JoinClips, so a wrong call ends with the usage status and no clip is
    // joined. Only an empty list is refused; a single part goes through.
    if (options->parts.empty()) throw HostError("expected the PART clips to join, in frame order", ExitStatus::kUsage);
    if (options->output.empty()) throw HostError("expected -o OUTPUT", ExitStatus::kUsage);
    video::JoinClips(options->parts, options->output);
    return 0;
  };
}

}  // namespace qm
