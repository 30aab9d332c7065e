// `quillmatte join PART... -o OUTPUT`: joins clips rendered from consecutive frame ranges into one
// clip, packets copied as they are, each part starting where the previous one ended.
#include <string>
#include <vector>

#include "cli/Args.h"
#include "cli/Commands.h"
#include "core/HostError.h"
#include "video/video_io.h"

int RunJoin(const std::vector<std::string>& arguments) {
  qm::video::quiet_ffmpeg_log();
  qm::video::remove_temp_files_on_stop();
  const Args args(arguments, {"-o"}, {});
  if (args.positional().empty()) throw HostError("expected the PART clips to join, in frame order");
  const std::string output = args.value("-o").value_or("");
  if (output.empty()) throw HostError("expected -o OUTPUT");
  qm::video::join_clips(args.positional(), output);
  return 0;
}
