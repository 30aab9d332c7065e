// What the render tests share (besides the video tests' media helpers in test_media.h): the built bundle driven in this
// process through the host's render side, test media made from the project's data, mattes measured against the
// reference, and the `quillmatte` program run as a user runs it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "ae/smart_render.h"
#include "core/Controls.h"
#include "core/EffectInstance.h"
#include "core/HostWorld.h"
#include "render/EditorRenderer.h"
#include "render/EffectControls.h"
#include "test_media.h"
#include "video/VideoIO.h"

using namespace qm;

namespace render_test {

// An effect of the built bundle as the given editor applies it: registered, global setup and
// parameter setup run. The first call loads the bundle and sets up its engine from the bundle's
// own resources; `bundle_path` only changes where later calls tell the effect its resources are.
std::unique_ptr<EffectInstance> OpenEffect(EditorKind kind, const std::string& bundle_path = QM_BUNDLE);

// The test playing the host for single commands: smart-render callbacks over worlds it chooses.
// One at a time per process.
class HostFrame {
 public:
  // `output` null: the output checkout succeeds without a world.
  HostFrame(PF_EffectWorld* input, PF_EffectWorld* output);
  ~HostFrame();
  HostFrame(const HostFrame&) = delete;
  HostFrame& operator=(const HostFrame&) = delete;

  PF_PreRenderCallbacks* preRenderCallbacks() { return &pre_render_; }
  PF_SmartRenderCallbacks* smartRenderCallbacks() { return &smart_render_; }

  // What the input checkout at pre-render answers.
  PF_LRect checkout_rect{0, 0, 0, 0};
  PF_LRect checkout_max_rect{0, 0, 0, 0};
  PF_Err checkout_error = PF_Err_NONE;
  // The requests the effect made at pre-render.
  std::vector<PF_RenderRequest> requests;

 private:
  static PF_Err CheckoutLayer(PF_ProgPtr, A_long, A_long, const PF_RenderRequest*, A_long, A_long, A_u_long,
                              PF_CheckoutResult*);
  static PF_Err CheckoutLayerPixels(PF_ProgPtr, A_long, PF_EffectWorld**);
  static PF_Err CheckinLayerPixels(PF_ProgPtr, A_long);
  static PF_Err CheckoutOutput(PF_ProgPtr, PF_EffectWorld**);

  PF_EffectWorld* input_;
  PF_EffectWorld* output_;
  PF_PreRenderCallbacks pre_render_{CheckoutLayer};
  PF_SmartRenderCallbacks smart_render_{CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput};
};

// A world of the host's whose pixels no one may touch: reading or writing them ends the process.
// Its pixel format is the one of `like`.
class SealedWorld {
 public:
  explicit SealedWorld(const HostWorld& like);
  ~SealedWorld();
  SealedWorld(const SealedWorld&) = delete;
  SealedWorld& operator=(const SealedWorld&) = delete;
  PF_EffectWorld* world() { return &world_; }

 private:
  PF_EffectWorld world_;
  std::size_t size_;
};

// A world's rows as bytes, and a world filled with one byte value.
std::vector<std::byte> Bytes(const HostWorld& world);
void Fill(HostWorld& world, std::byte value);

// The controls of a render with the given recogniser (0 model, 1 person segmentation, 2 saliency),
// the others at their defaults but the temporal memory, off.
ControlValues Controls(int recognizer, bool show_mask_only);

// Sets the controls on the effect and renders one frame through it in the layout.
qm::video::Frame RenderFrame(EffectInstance& effect, uint32_t pixel_format, const ControlValues& controls,
                             const qm::video::Frame& input);

// A frame whose red, green and blue differ everywhere and change across the picture; opaque.
qm::video::Frame ColourFrame(int width, int height);

// 8-bit BGR pictures and frames.
qm::video::Frame FrameFromBGR(const cv::Mat& bgr, std::int64_t index = 0);
// The grey matte a mask-only render produced (its red channel), 0..1.
cv::Mat MatteOf(const qm::video::Frame& frame);
// The alpha channel of a keyed frame, 0..1.
cv::Mat AlphaOf(const qm::video::Frame& frame);

// A person walking left across a still background: the person of a portrait, cut out with its
// reference matte, composited over the photo's empty right-hand part. `count` frames of size x
// size, the person `step` columns further left in each, with the person's matte as the truth.
struct WalkClip {
  std::vector<cv::Mat> frames;  // 8-bit BGR
  std::vector<cv::Mat> truth;   // the person's matte, float 0..1
};
WalkClip PersonWalk(int size, int count, int step);

// Agreement of a matte with the reference: intersection over union of the two at 0.5, the mean
// matte on the person less the mean matte off the person, and the horizontal centre of mass of
// each, in columns.
struct MatteAgreement {
  double iou = 0;
  double contrast = 0;
  double centre = 0;
  double truth_centre = 0;
};
MatteAgreement Agreement(const cv::Mat& matte, const cv::Mat& truth);

// Writes frames as a lossless clip or sequence (the extension decides), 10 frames a second.
void WriteClip(const std::string& output, const std::vector<qm::video::Frame>& frames);

// The project's test data: tests/data/<relative>.
std::string DataFile(const std::string& relative);

// `quillmatte` run with the arguments (no shell), Metal validation on; what it printed. Its
// standard error goes to a file, or to a terminal when `terminal` is set.
struct ProgramRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};
ProgramRun Quillmatte(const std::vector<std::string>& arguments, bool terminal = false);

// A render's standard error without its "progress: ..." lines (written when it is not a terminal).
std::string WithoutProgress(const std::string& err);

}  // namespace render_test
