// After Effects' smart rendering through the real bundle: what the pre-render asks for and hands
// over, the smart render's failure paths, and handles per frame.
#include <gtest/gtest.h>

#include <ostream>

#include "ae/smart_render.h"
#include "core/Handles.h"
#include "core/SuiteRegistry.h"
#include "render_support.h"

using namespace qm;

using namespace render_test;

namespace {

constexpr A_long kWidth = 16;
constexpr A_long kHeight = 8;

// The tests compare rectangles inside EXPECT_TRUE, where plain lookup finds this operator.
// EXPECT_EQ compares inside googletest's templates, which do not see an operator declared in this
// unnamed namespace.
bool operator==(const PF_LRect& a, const PF_LRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The error is kept next to the output record, so a test can look at what the effect handed over
// even when the command failed.
struct PreRun {
  PF_Err err;
  PF_PreRenderOutput output;
};

// One SMART_PRE_RENDER with the host's request and the output record as the host prepared it.
PreRun PreRender(EffectInstance& effect, const PF_RenderRequest& request, const PF_PreRenderOutput& prepared,
                 HostFrame& frame) {
  PF_PreRenderInput input{request, 8, nullptr, PF_GPU_Framework_NONE, 0};
  // The effect writes into this copy, so the caller's prepared record stays as it was for
  // comparison.
  PreRun run{PF_Err_NONE, prepared};
  // The extra only points at the input and the output record; both have to live until the command
  // returns.
  PF_PreRenderExtra extra{&input, &run.output, frame.preRenderCallbacks()};
  PF_OutData out{};
  run.err = effect.Command(PF_Cmd_SMART_PRE_RENDER, nullptr, &extra, nullptr, &out);
  return run;
}

// `pre_render_data` is what an earlier PreRender left in its output, or null to play a host that
// has none. The world given here goes with the command itself, while the output checkout answers
// with the one `frame` was built with, and the two may differ.
PF_Err SmartRender(EffectInstance& effect, void* pre_render_data, PF_EffectWorld* output, HostFrame& frame) {
  PF_SmartRenderInput input{{{0, 0, kWidth, kHeight}, PF_Field_FRAME, PF_ChannelMask_ARGB, 0, {}},
                            8,
                            pre_render_data,
                            nullptr,
                            PF_GPU_Framework_NONE,
                            0};
  PF_SmartRenderExtra extra{&input, frame.smartRenderCallbacks()};
  PF_OutData out{};
  return effect.Command(PF_Cmd_SMART_RENDER, output, &extra, nullptr, &out);
}

// Plays the host's part after a render: the effect's own function frees the effect's data. A fatal
// assertion only leaves this function, not the calling test, so callers count the handles
// afterwards.
void Dispose(const PF_PreRenderOutput& output) {
  ASSERT_NE(output.delete_pre_render_data_func, nullptr);
  output.delete_pre_render_data_func(output.pre_render_data);
}

struct RectCase {
  const char* name;
  PF_LRect prepared;  // the host's result_rect before the pre-render
  PF_LRect expected;
};

// Test names show the case by its name.
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class PreRenderRects : public testing::TestWithParam<RectCase> {};

TEST_P(PreRenderRects, AsksForTheWholeFrameAndGrowsTheResult) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  HostWorld input(kWidth, kHeight, PF_PixelFormat_ARGB32);
  HostFrame frame(input.world(), nullptr);
  // Three different rectangles are in play: the request is a part of the frame, the checkout the
  // whole frame, and the maximum four pixels larger on each side. Mixing up two of them shows in
  // the expectations below.
  frame.checkout_rect = {0, 0, kWidth, kHeight};
  frame.checkout_max_rect = {-4, -4, kWidth + 4, kHeight + 4};
  // The field and the zero-alpha setting differ from what the effect is expected to ask for, so
  // the test tells values the effect sets itself from those it passes on (the rectangle and the
  // channel mask).
  const PF_RenderRequest request{{2, 1, 12, 7}, PF_Field_UPPER, PF_ChannelMask_RED, 0, {}};
  PF_PreRenderOutput prepared{};
  prepared.result_rect = GetParam().prepared;
  prepared.flags = PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;
  // Counted after the effect is open, so handles made by its setup are not taken for the frame's.
  const std::size_t handles = LiveHandleCount();

  const PreRun run = PreRender(*effect, request, prepared, frame);
  EXPECT_EQ(run.err, PF_Err_NONE);
  ASSERT_EQ(frame.requests.size(), 1u);
  const PF_RenderRequest& asked = frame.requests.front();
  EXPECT_TRUE(asked.rect == request.rect);
  EXPECT_EQ(asked.channel_mask, PF_ChannelMask_RED);
  EXPECT_EQ(asked.field, PF_Field_FRAME);
  EXPECT_EQ(asked.preserve_rgb_of_zero_alpha, 1);
  EXPECT_TRUE(run.output.result_rect == GetParam().expected);
  EXPECT_TRUE(run.output.max_result_rect == frame.checkout_max_rect);
  // The flags stay as the host gave them: no frame is offered to the GPU path.
  EXPECT_EQ(run.output.flags, PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS);
  // The frame's snapshot lives in a host handle that the host now owns and disposes of.
  ASSERT_NE(run.output.pre_render_data, nullptr);
  EXPECT_EQ(LiveHandleCount(), handles + 1);
  Dispose(run.output);
  EXPECT_EQ(LiveHandleCount(), handles);
}

// The expected result is the smallest rectangle around the prepared one and the checkout {0, 0,
// 16, 8}. For {10, -3, 30, 5} the left is min(10, 0) = 0, the top min(-3, 0) = -3, the right
// max(30, 16) = 30 and the bottom max(5, 8) = 8.
INSTANTIATE_TEST_SUITE_P(Rects, PreRenderRects,
                         testing::Values(RectCase{"empty_becomes_the_checkout", {0, 0, 0, 0}, {0, 0, kWidth, kHeight}},
                                         RectCase{
                                             "inside_grows_to_the_checkout", {2, 2, 4, 4}, {0, 0, kWidth, kHeight}},
                                         RectCase{"beyond_holds_both", {10, -3, 30, 5}, {0, -3, 30, kHeight}}),
                         [](const auto& instance) { return std::string(instance.param.name); });

TEST(PreRender, FailingCheckoutIsTheResultAndItsDataIsStillDisposable) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  HostWorld input(kWidth, kHeight, PF_PixelFormat_ARGB32);
  HostFrame frame(input.world(), nullptr);
  // The checkout callback returns this before it fills in a result, so the effect has no
  // rectangles to work with.
  frame.checkout_error = PF_Err_INVALID_INDEX;
  const std::size_t handles = LiveHandleCount();
  const PreRun run = PreRender(*effect, {{0, 0, kWidth, kHeight}, PF_Field_FRAME, PF_ChannelMask_ARGB, 0, {}},
                               PF_PreRenderOutput{}, frame);
  EXPECT_EQ(run.err, PF_Err_INVALID_INDEX);
  EXPECT_TRUE(run.output.result_rect == (PF_LRect{0, 0, 0, 0}));
  // Dispose insists on a delete function, so a failed pre-render has to supply one too; the count
  // then shows that nothing is left.
  Dispose(run.output);
  EXPECT_EQ(LiveHandleCount(), handles);
}

TEST(SmartRender, OutputCheckoutWithoutWorldCallsNoEngineAndLeavesTheOutput) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  // Only lends its layout to the sealed world; its own pixels are not given to the effect.
  HostWorld like(kWidth, kHeight, PF_PixelFormat_ARGB32);
  // The engine would read the input first; these pixels end the process when read.
  SealedWorld input(like);
  HostWorld output(kWidth, kHeight, PF_PixelFormat_ARGB32);
  // A recognisable pattern: a write of another value anywhere in the rows changes the comparison
  // with `before`.
  Fill(output, std::byte{0x5A});
  const std::vector<std::byte> before = Bytes(output);
  // With a null output the checkout reports success but gives no world. The command still carries
  // a real world, so the comparison also shows that the effect does not fall back on that one.
  HostFrame frame(input.world(), nullptr);
  frame.checkout_rect = frame.checkout_max_rect = {0, 0, kWidth, kHeight};
  const std::size_t handles = LiveHandleCount();

  const PreRun pre = PreRender(*effect, {{0, 0, kWidth, kHeight}, PF_Field_FRAME, PF_ChannelMask_ARGB, 0, {}},
                               PF_PreRenderOutput{}, frame);
  ASSERT_EQ(pre.err, PF_Err_NONE);
  EXPECT_EQ(SmartRender(*effect, pre.output.pre_render_data, output.world(), frame), PF_Err_NONE);
  EXPECT_EQ(Bytes(output), before);
  EXPECT_EQ(SuiteRegistry::Instance().Outstanding(), 0);
  Dispose(pre.output);
  EXPECT_EQ(LiveHandleCount(), handles);
}

TEST(SmartRender, MissingPreRenderDataIsABadCallbackParameter) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  HostWorld like(kWidth, kHeight, PF_PixelFormat_ARGB32);
  SealedWorld input(like);
  HostWorld output(kWidth, kHeight, PF_PixelFormat_ARGB32);
  Fill(output, std::byte{0x5A});
  const std::vector<std::byte> before = Bytes(output);
  // Both checkouts would succeed here, which leaves the missing data as the reason for the error.
  HostFrame frame(input.world(), output.world());
  EXPECT_EQ(SmartRender(*effect, nullptr, output.world(), frame), PF_Err_BAD_CALLBACK_PARAM);
  EXPECT_EQ(Bytes(output), before);
}

// Frames rendered as After Effects renders them leave no handle and no suite behind.
TEST(SmartRender, FramesLeaveNoHandlesOrSuitesBehind) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  const qm::video::Frame input = ColourFrame(24, 16);
  SetControls(*effect, Controls(2, true));
  EditorRenderer renderer(*effect, PF_PixelFormat_ARGB64);
  qm::video::Frame output;
  renderer.Render(input, output);  // first frame: anything made once is made here
  const std::size_t handles = LiveHandleCount();
  // Several frames make a leak add up: one handle lost per frame would leave the count four
  // higher.
  for (int i = 0; i < 4; ++i) renderer.Render(input, output);
  EXPECT_EQ(LiveHandleCount(), handles);
  EXPECT_EQ(SuiteRegistry::Instance().Outstanding(), 0);
}

}  // namespace
