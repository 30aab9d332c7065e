// `quillmatte render INPUT -o OUTPUT`: keys a clip through the effect as the chosen editor does.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Session.h"
#include "core/HostError.h"
#include "dispatch/dispatch.h"
#include "render/EditorRenderer.h"
#include "render/RenderJob.h"
#include "render/WorldLayouts.h"

namespace {

int Recognizer(const std::string& name) {
  if (name == "people") return 0;
  if (name == "people_v2") return 1;
  if (name == "saliency") return 2;
  throw HostError("--recognizer must be people, people_v2 or saliency, not '" + name + "'");
}

ControlValues Controls(const Args& args) {
  ControlValues controls;
  controls.recognizer = Recognizer(args.value("--recognizer").value_or("people"));
  controls.show_mask_only = args.flag("--show-mask-only");
  controls.flicker_blur = args.integer("--flicker-blur", 0, 100).value_or(0);
  controls.reduce_details = args.integer("--reduce-details", 0, 100).value_or(0);
  controls.add_details = args.integer("--add-details", 0, 100).value_or(0);
  controls.mask_inflation = args.integer("--mask-inflation", 0, 100).value_or(0);
  controls.mask_shrink = args.integer("--mask-shrink", 0, 100).value_or(0);
  controls.mask_blur = args.integer("--mask-blur", 0, 100).value_or(0);
  controls.temporal_memory = controls.recognizer == 0 && !args.flag("--no-temporal");
  return controls;
}

// The worlds' layout: After Effects by project depth, Premiere Pro by its most preferred
// declared format unless one is chosen.
uint32_t PixelFormat(const Args& args, const EffectInstance& effect) {
  if (!effect.profile().isPremiere()) {
    if (args.value("--pixel-format")) throw HostError("--pixel-format is for --host premiere; use --depth");
    const int depth = args.integer("--depth", 8, 32).value_or(8);
    if (depth != 8 && depth != 16 && depth != 32) throw HostError("--depth must be 8, 16 or 32");
    return LayoutNamed("ae" + std::to_string(depth)).pixel_format;
  }
  if (args.value("--depth")) throw HostError("--depth is for --host ae; use --pixel-format");
  const auto& declared = effect.pixelFormats();
  if (declared.empty()) throw HostError("the effect declared no pixel formats");
  const auto name = args.value("--pixel-format");
  if (!name) return declared.front();
  const uint32_t chosen = LayoutNamed(*name).pixel_format;
  for (const uint32_t format : declared) {
    if (format == chosen) return chosen;
  }
  throw HostError("the effect does not accept --pixel-format " + *name);
}

class ProgressReport {
 public:
  explicit ProgressReport(std::string output) : output_(std::move(output)), terminal_(isatty(STDERR_FILENO) != 0) {}

  void Update(const RenderProgress& progress) const {
    if (!terminal_) return;
    const double fps = progress.seconds > 0 ? progress.done / progress.seconds : 0;
    const double left = fps > 0 ? (progress.total - progress.done) / fps : 0;
    constexpr int kWidth = 30;
    const int filled = progress.total > 0 ? static_cast<int>(kWidth * progress.done / progress.total) : kWidth;
    std::fprintf(stderr, "\r[%-*s] %lld/%lld frames  %.1f fps  %d:%02d left ", kWidth,
                 std::string(static_cast<std::size_t>(filled), '#').c_str(), static_cast<long long>(progress.done),
                 static_cast<long long>(progress.total), fps, static_cast<int>(left) / 60,
                 static_cast<int>(left) % 60);
    std::fflush(stderr);
  }

  void Finish(const RenderProgress& progress) const {
    if (terminal_) std::fputc('\n', stderr);
    std::fprintf(stderr, "rendered %lld frames in %.1f s (%.2f fps) to %s\n", static_cast<long long>(progress.done),
                 progress.seconds, progress.seconds > 0 ? progress.done / progress.seconds : 0.0, output_.c_str());
  }

 private:
  std::string output_;
  bool terminal_;
};

// frame | matte | keyed frame over a checkerboard, for the first frame of the render.
void WritePreview(EffectInstance& effect, uint32_t pixel_format, ControlValues controls, const RenderJobOptions& job,
                  const std::string& path) {
  qm::video::FrameSource source(job.input);
  if (job.frames) source.seek(*job.frames);
  qm::video::Frame frame;
  if (!source.read(frame)) throw HostError("no frame to preview");
  qm::video::Frame keyed;
  qm::video::Frame matte;
  controls.show_mask_only = false;
  EditorRenderer(effect, pixel_format, controls).Render(frame, keyed);
  controls.show_mask_only = true;
  EditorRenderer(effect, pixel_format, controls).Render(frame, matte);
  qm::video::write_preview(path, frame, matte, keyed);
}

}  // namespace

int RunRender(const std::vector<std::string>& arguments) {
  // FFmpeg's own messages would add lines to the one-line errors and break the progress bar.
  qm::video::quiet_ffmpeg_log();
  std::set<std::string> valued = kSessionOptions;
  valued.insert({"-o", "--recognizer", "--flicker-blur", "--reduce-details", "--add-details", "--mask-inflation",
                 "--mask-shrink", "--mask-blur", "--frames", "--threads", "--depth", "--pixel-format", "--preview",
                 "--png-bits", "--preroll"});
  const Args args(arguments, valued, {"--show-mask-only", "--no-temporal"});
  if (args.positional().size() != 1) throw HostError("expected one INPUT");
  RenderJobOptions job;
  job.input = args.positional().front();
  job.output = args.value("-o").value_or("");
  if (job.output.empty()) throw HostError("expected -o OUTPUT");
  if (const auto frames = args.value("--frames")) job.frames = qm::video::parse_frame_range(*frames);
  job.threads = args.integer("--threads", 1, 64).value_or(1);
  job.preroll = args.integer("--preroll", 0, 100000).value_or(kDefaultPreroll);
  job.png_bits = args.integer("--png-bits", 8, 16).value_or(8);
  if (job.png_bits != 8 && job.png_bits != 16) throw HostError("--png-bits must be 8 or 16");
  const ControlValues controls = Controls(args);

  Session session(args);
  const uint32_t pixel_format = PixelFormat(args, session.effect());
  EditorRenderer renderer(session.effect(), pixel_format, controls);
  const ProgressReport report(job.output);
  const RenderProgress done = RunRenderJob(
      renderer, job, [&](const RenderProgress& progress) { report.Update(progress); },
      [] { dispatch_main_queue_drain(); });
  report.Finish(done);
  if (const auto preview = args.value("--preview")) {
    WritePreview(session.effect(), pixel_format, controls, job, *preview);
  }
  return 0;
}

int RunProbe(const std::vector<std::string>& arguments) {
  qm::video::quiet_ffmpeg_log();
  const Args args(arguments, {}, {"--json"});
  if (args.positional().size() != 1) throw HostError("expected one INPUT");
  const qm::video::FrameSource source(args.positional().front());
  const qm::video::VideoInfo& info = source.info();
  if (args.flag("--json")) {
    std::printf("{\"frames\": %lld, \"width\": %d, \"height\": %d, \"frame_rate\": \"%d/%d\"}\n",
                static_cast<long long>(info.frame_count), info.width, info.height, info.frame_rate.num,
                info.frame_rate.den);
  } else {
    std::printf("%lld\n", static_cast<long long>(info.frame_count));
  }
  return 0;
}
