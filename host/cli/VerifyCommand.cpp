// `quillmatte verify OUTPUT --input INPUT [--frames A-B]`: tells which frames an output lacks.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/Commands.h"
#include "cli/Declarations.h"
#include "cli/HelpFormatter.h"
#include "core/HostError.h"
#include "render/FramePlan.h"
#include "render/OutputFrames.h"
#include "video/VideoIO.h"

namespace qm {

// Declares the options and returns the action, which shares ownership of them so that the parser's
// references stay valid until it runs. The action works out which frames are expected, has
// CheckOutputFrames compare them with OUTPUT, and turns the two resulting lists into text and an
// exit status.
CommandRun DeclareVerify(CLI::App& command) {
  struct Options {
    std::vector<std::string> outputs;
    std::string input;
    std::string frames;
  };
  auto options = std::make_shared<Options>();
  cli::Describe(command,
                {"verify OUTPUT --input INPUT [--frames A-B]",
                 "Checks that OUTPUT holds every frame rendered from INPUT (or from frames A to B of it): for a PNG "
                 "sequence, each frame's file decodes whole at the input's size; for a .mov or .mkv, its frames "
                 "start where the input's do. Prints the frames it lacks as \"missing: 3-5,9\" (and frames beyond "
                 "those it should hold as \"extra: ...\"), or \"complete\"; exits 0 when complete and 1 otherwise.",
                 {{"verify 'out/keyed_%05d.png' --input clip.mp4", "every frame of the clip"},
                  {"verify part_2.mov --input clip.mp4 --frames 200-299", "one range's part"}}});
  cli::Positionals(command, "OUTPUT", options->outputs, "a PNG sequence pattern, a .mov or a .mkv");
  cli::Path(command, "--input", options->input, "INPUT",
            {cli::kInputOutput, "required; what OUTPUT was rendered from"});
  // Parsed here only to refuse a bad range early; the action parses the text again.
  cli::Checked(command, "--frames", options->frames, "A-B",
               {cli::kInputOutput, "the frames OUTPUT should hold (0-based, inclusive; default all)"},
               [](const std::string& text) { video::ParseFrameRange(text); });
  return [options] {
    video::QuietFfmpegLog();
    if (options->outputs.size() != 1) throw HostError("expected one OUTPUT", ExitStatus::kUsage);
    if (options->input.empty()) throw HostError("expected --input INPUT", ExitStatus::kUsage);
    // Opened before the range is settled, because RequestedFrames needs the input's info; the
    // comparison below uses the same source.
    const video::FrameSource input(options->input);
    // Without --frames an empty optional is passed, and the range then rests on the input's info.
    const video::FrameRange range = RequestedFrames(
        options->frames.empty() ? std::nullopt : std::optional(video::ParseFrameRange(options->frames)), input.info());
    const OutputFrames found = CheckOutputFrames(options->outputs.front(), input, range);
    // Both lists can be printed in one run: with 7 missing and 100 extra, two lines appear and
    // "complete" does not.
    if (!found.missing.empty()) std::printf("missing: %s\n", FrameRanges(found.missing).c_str());
    if (!found.extra.empty()) std::printf("extra: %s\n", FrameRanges(found.extra).c_str());
    if (found.missing.empty() && found.extra.empty()) std::printf("complete\n");
    // Extra frames alone also give 1, by the same test that decides whether "complete" is printed.
    return found.missing.empty() && found.extra.empty() ? 0 : 1;
  };
}

}  // namespace qm
