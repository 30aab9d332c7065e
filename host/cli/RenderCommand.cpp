// `quillmatte render INPUT -o OUTPUT`: keys a clip through the effect as the chosen editor does.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/Commands.h"
#include "cli/ControlOptions.h"
#include "cli/Declarations.h"
#include "cli/HelpFormatter.h"
#include "cli/ProgressReport.h"
#include "cli/RenderPreview.h"
#include "cli/Session.h"
#include "core/Controls.h"
#include "core/HostError.h"
#include "dispatch/dispatch.h"
#include "finish/FrameFinisher.h"
#include "render/EditorRenderer.h"
#include "render/EffectControls.h"
#include "render/RenderJob.h"
#include "render/WorldLayouts.h"

namespace qm {

namespace {

// How long a stopped render has to cancel its frames and unwind before it is ended where it is:
// longer than any one stage of a frame takes.
constexpr std::chrono::milliseconds kStopGrace{2000};

// The parsed command line. The parser writes straight into these fields, and an empty string means
// that the option was not given.
struct RenderOptions {
  SessionOptions session;
  std::vector<std::string> inputs;
  std::string output;
  cli::ControlOptions controls;
  std::string frames;
  int threads = 1;
  int depth = 8;
  // Tells a given "--depth 8" from the default 8, which PixelFormat needs in order to refuse
  // --depth for Premiere Pro.
  bool depth_given = false;
  std::string pixel_format;
  std::string preview;
  int png_bits = 8;
  bool keep_going = false;
  int preroll = kDefaultPreroll;
  bool skip_existing = false;
  std::string background;
  bool invert = false;
  bool clean_edges = false;
};

// Turns the options into the finisher's settings. Render calls it once for the output's finisher
// and once for the preview's, so both work from the same settings. grey_matte follows the
// mask-only control, because the effect's output is then the matte alone and not a keyed frame.
FinishOptions Finishing(const RenderOptions& options) {
  FinishOptions finishing;
  if (!options.background.empty()) finishing.background = ParseBackground(options.background);
  finishing.invert = options.invert;
  finishing.clean_edges = options.clean_edges;
  finishing.grey_matte = options.controls.Values()[kShowMaskOnlyControl] != 0;
  return finishing;
}

// Premiere Pro's layouts, by the names --pixel-format takes.
std::vector<std::string> PremiereLayoutNames() {
  std::vector<std::string> names;
  for (const WorldLayout& layout : WorldLayouts()) {
    // rfind with position 0 can match only at the start, so this is a prefix test. It drops the
    // layouts that PixelFormat reaches by depth, such as "ae16".
    if (std::string_view(layout.name).rfind("ae", 0) != 0) names.emplace_back(layout.name);
  }
  return names;
}

// The worlds' layout: After Effects by project depth, Premiere Pro by its most preferred
// declared format unless one is chosen.
uint32_t PixelFormat(const RenderOptions& options, const EffectInstance& effect) {
  // Each editor has its own option for the layout, and the other editor's option is a usage error
  // instead of being ignored.
  if (!effect.profile().IsPremiere()) {
    if (!options.pixel_format.empty()) {
      throw HostError("--pixel-format is for --host premiere; use --depth", ExitStatus::kUsage);
    }
    // The depth is part of the layout's name: 16 gives "ae16". The --depth choices 8, 16 and 32
    // therefore each need a layout of that name.
    return LayoutNamed("ae" + std::to_string(options.depth)).pixel_format;
  }
  if (options.depth_given) throw HostError("--depth is for --host ae; use --pixel-format", ExitStatus::kUsage);
  const auto& declared = effect.pixel_formats();
  // Must come before front() below, which is undefined on an empty list.
  if (declared.empty()) throw HostError("the effect declared no pixel formats", ExitStatus::kEffect);
  if (options.pixel_format.empty()) return declared.front();
  // The chosen name is turned into a format code and looked for among the declared ones. A known
  // layout that the effect did not declare is refused, not replaced by the preferred one.
  const uint32_t chosen = LayoutNamed(options.pixel_format).pixel_format;
  for (const uint32_t format : declared) {
    if (format == chosen) return chosen;
  }
  throw HostError("the effect does not accept --pixel-format " + options.pixel_format, ExitStatus::kUsage);
}

// Binds every option to a field of o by reference, so o must outlive the parsing and the command's
// run. The functions given to cli::Checked parse the text only to reject bad values and drop the
// result; Render and Finishing parse the same text again for its value.
void DeclareOptions(CLI::App& command, RenderOptions& o) {
  using cli::kInputOutput;
  using cli::kRendering;
  cli::Positionals(command, "INPUT", o.inputs,
                   "a video FFmpeg decodes, an image sequence (in_%04d.png, first number 0 to 4) or one image");
  cli::Path(command, "-o", o.output, "OUTPUT",
            {kInputOutput,
             "required; by extension: .mov (ProRes 4444 with alpha), .mkv (FFV1 with alpha), "
             "out_%05d.png (a PNG a frame, numbered by input frame) or one .png"});
  cli::Checked(command, "--frames", o.frames, "A-B",
               {kInputOutput, "renders frames A to B only (0-based, inclusive; default all)"},
               [](const std::string& text) { video::ParseFrameRange(text); });
  cli::Path(command, "--preview", o.preview, "PNG",
            {kInputOutput, "also writes frame | matte | keyed frame of the first frame side by side"});
  cli::Choice(command, "--png-bits", o.png_bits, {"8", "16"}, {kInputOutput, "bits per channel of PNG output"});
  cli::Flag(command, "--skip-existing", o.skip_existing,
            {kInputOutput,
             "PNG sequences: frames whose file is there whole are not rendered again, and each new "
             "frame keeps its final name once written, so a retry renders only what is missing"});

  o.controls.Declare(command, HelpGroup::kControls);
  // get_option finds only options already on the command and throws for others, so the controls
  // are declared first. The pointer is used below to exclude the finishing options that need a
  // keyed frame; --invert is not among them and can be combined with the matte alone.
  CLI::Option* mask_only = command.get_option(kControlTable[ControlRow(kShowMaskOnlyControl)].flag);

  cli::Checked(command, "--background", o.background, "SPEC",
               {cli::kFinishing,
                "puts the subject over a new background, making the output opaque: #RRGGBB or a "
                "colour name, a picture, a video (frame for frame, its last frame held), or "
                "blur[:RADIUS] for the input itself blurred (default radius 40 pixels)"},
               [](const std::string& text) { ParseBackground(text); })
      ->excludes(mask_only);
  cli::Flag(command, "--invert", o.invert,
            {cli::kFinishing, "inverts the matte, keeping the background and cutting the subject out"});
  cli::Flag(command, "--clean-edges", o.clean_edges,
            {cli::kFinishing,
             "where the matte is soft (hair, motion blur), replaces the frame's colour by the "
             "subject's own, estimated without the old background's, in linear light; with "
             "--background the soft edge then mixes the subject's colour with the new background, "
             "not the old one's; with --invert it cleans what is kept"})
      ->excludes(mask_only);
  // The name of the effect's own control, kept for scripts.
  cli::Flag(command, "--clean-edge-colours", o.clean_edges, {cli::kFinishing, "the same as --clean-edges"})
      ->excludes(mask_only);

  cli::Integer(command, "--threads", o.threads, 1, 64, {kRendering, "frames rendered at once"});
  // The second call declares the controls of the other help group; both calls write to the same
  // o.controls.
  o.controls.Declare(command, HelpGroup::kRendering);
  cli::Integer(command, "--preroll", o.preroll, 0, 100000,
               {kRendering, "with memory, frames before --frames run through the network first and are not written"});
  cli::Flag(command, "--keep-going", o.keep_going,
            {kRendering, "renders the frames that decode when some are missing or damaged, and names the others"});
  // The each() callback runs only for a value read from the command line, so the default depth
  // leaves depth_given false.
  cli::Choice(command, "--depth", o.depth, {"8", "16", "32"},
              {kRendering, "After Effects' project depth in bits per channel, with --host ae"})
      ->each([&o](const std::string&) { o.depth_given = true; });
  cli::Choice(command, "--pixel-format", o.pixel_format, PremiereLayoutNames(),
              {kRendering, "Premiere Pro's world layout, with --host premiere; by default the one the effect prefers"});
  DeclareSessionOptions(command, o.session);
}

// The session's options with the job's files, which the log may not be.
SessionOptions WithJobFiles(SessionOptions session, const RenderJobOptions& job, const FrameFinisher& finisher) {
  // Assigns both lists anew, replacing what the session options held. The finisher's own files
  // count as inputs, and the preview counts as an output only when one was asked for. Session
  // passes the lists to CheckLogPath before it opens the log.
  session.inputs = finisher.Files();
  session.inputs.push_back(job.input);
  session.outputs = {job.output};
  if (!job.preview.empty()) session.outputs.push_back(job.preview);
  return session;
}

// Runs one render from checked options to the final report. Problems that need no plug-in, such as
// a missing output or a bad background, are raised before the session loads the bundle. The locals
// are declared so that whatever the job points to outlives it.
int Render(const RenderOptions& options) {
  // FFmpeg's own messages would add lines to the one-line errors and break the progress bar.
  video::QuietFfmpegLog();
  // Set up before the job starts, so that a stop during the render finds the clean-up in place.
  video::RemoveTempFilesOnStop(kStopGrace);
  // The positional collects a list, so both no INPUT and two of them arrive here and get the same
  // message.
  if (options.inputs.size() != 1) throw HostError("expected one INPUT", ExitStatus::kUsage);
  RenderJobOptions job;
  job.input = options.inputs.front();
  job.output = options.output;
  if (job.output.empty()) throw HostError("expected -o OUTPUT", ExitStatus::kUsage);
  if (!options.frames.empty()) job.frames = video::ParseFrameRange(options.frames);
  job.threads = options.threads;
  job.png_bits = options.png_bits;
  job.keep_going = options.keep_going;
  job.preroll = options.preroll;
  job.preview = options.preview;
  job.skip_existing = options.skip_existing;

  FrameFinisher finisher(Finishing(options));
  // The job keeps a plain pointer; finisher must live until RunRenderJob has returned.
  job.finisher = &finisher;
  std::optional<RenderPreview> preview;
  if (!job.preview.empty()) {
    // The preview gets settings of its own, not the job's finisher. The callback captures the
    // optional by reference, which holds because preview lives to the end of this function.
    preview.emplace(Finishing(options));
    job.on_first_frame = [&preview](const video::Frame& input, const video::Frame& rendered,
                                    const video::VideoInfo& info) { preview->Take(input, rendered, info); };
  }
  // From here until the session is destroyed, standard output leads to the log or nowhere.
  // Messages for the user below therefore go to standard error.
  Session session(WithJobFiles(options.session, job, finisher));
  // Needs the session, since the formats are declared by the loaded effect. An unaccepted
  // --pixel-format is thus found only after the plug-in has been set up.
  const uint32_t pixel_format = PixelFormat(options, session.effect());
  SetControls(session.effect(), options.controls.Values());
  EditorRenderer renderer(session.effect(), pixel_format);
  // The terminal test is on standard error because the report is written there; redirecting
  // standard output does not change its form.
  ProgressReport report(job.output, stderr, isatty(STDERR_FILENO) != 0);
  // The first callback passes progress to the report. The second drains the main dispatch queue,
  // so that blocks queued there get a chance to run while the job is under way.
  const RenderProgress done = RunRenderJob(
      renderer, job, [&](const RenderProgress& progress) { report.Update(progress); },
      [] { dispatch_main_queue_drain(); });
  if (!done.warning.empty()) std::fprintf(stderr, "quillmatte render: warning: %s\n", done.warning.c_str());
  report.Finish(done);
  // With no frame to render, the preview has taken no sheet and Write would throw. A retry with
  // --skip-existing that finds every file in place therefore ends with this warning and status 0.
  if (preview && done.total == 0) {
    std::fprintf(stderr, "quillmatte render: warning: every frame was already written; no preview\n");
  } else if (preview) {
    preview->Write(job.preview);
  }
  return 0;
}

}  // namespace

// Declares the command and returns the action that runs it. The options are held by a shared
// pointer that the action copies, so the references bound by DeclareOptions stay valid after this
// function returns, for as long as the action exists.
CommandRun DeclareRender(CLI::App& command) {
  auto options = std::make_shared<RenderOptions>();
  cli::Describe(
      command,
      {"render INPUT -o OUTPUT [options]",
       "Keys every frame of INPUT through the effect, as the chosen editor renders it, and writes the keyed frames "
       "(the subject over transparency) or the matte alone to OUTPUT. Frame rate, size and timing are kept; audio "
       "is not carried over. OUTPUT is written under a temporary name and renamed when complete. Give -- before an "
       "INPUT whose name starts with '-'.",
       {{"render clip.mp4 -o keyed.mov", "ProRes 4444 with the matte as alpha, by the matting network"},
        {"render clip.mp4 -o matte_%05d.png --show-mask-only --recognizer saliency", "grey mattes, one PNG a frame"},
        {"render clip.mp4 -o keyed.mkv --host premiere --pixel-format vuya8 --threads 2 --frames 0-99",
         "the first 100 frames as Premiere Pro renders them, two at a time"}}});
  DeclareOptions(command, *options);
  return [options] { return Render(*options); };
}

// Uses the same scheme as DeclareRender: the returned action shares ownership of the options that
// the parser fills. It opens INPUT and prints from the source's info, without a session, so no
// plug-in is loaded.
CommandRun DeclareProbe(CLI::App& command) {
  struct Options {
    std::vector<std::string> inputs;
    bool json = false;
  };
  auto options = std::make_shared<Options>();
  cli::Describe(command, {"probe INPUT [--json]",
                          "Prints the exact number of frames of INPUT (it reads the whole input once); frames are "
                          "numbered from 0, as --frames counts them. With --json, also the size and frame rate.",
                          {{"probe clip.mp4", "the frame count"},
                           {"probe in_%04d.png --json", "frames, width, height and frame rate of a sequence"}}});
  cli::Positionals(command, "INPUT", options->inputs, "a video, an image sequence or one image");
  cli::Flag(command, "--json", options->json, {cli::kInputOutput, "prints JSON with the size and frame rate"});
  return [options] {
    video::QuietFfmpegLog();
    // Checked in the action because the positional accepts a list; none and several are both usage
    // errors.
    if (options->inputs.size() != 1) throw HostError("expected one INPUT", ExitStatus::kUsage);
    const video::FrameSource source(options->inputs.front());
    const video::VideoInfo& info = source.info();
    if (options->json) {
      // The rate is written as a fraction in a string, so 30000/1001 stays exact where a decimal
      // would round it.
      std::printf("{\"frames\": %lld, \"width\": %d, \"height\": %d, \"frame_rate\": \"%d/%d\"}\n",
                  static_cast<long long>(info.frame_count), info.width, info.height, info.frame_rate.num,
                  info.frame_rate.den);
    } else {
      std::printf("%lld\n", static_cast<long long>(info.frame_count));
    }
    return 0;
  };
}

}  // namespace qm
