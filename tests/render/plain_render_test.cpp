// The plain render command through the real bundle: Premiere Pro renders with the command's
// parameters and logs the output world's address; After Effects only logs.
#include <gtest/gtest.h>

#include <sstream>

#include "render/WorldLayouts.h"
#include "render_support.h"

using namespace qm;

using namespace render_test;

namespace {

std::string AddressLine(const PF_EffectWorld* output) {
  std::ostringstream line;
  line << "变量output的地址: " << static_cast<const void*>(output) << "\n\n\n\n";
  return line.str();
}

// PF_Cmd_RENDER of one frame with the effect's current controls; what the effect logged.
std::string Render(EffectInstance& effect, PF_EffectWorld* input, PF_EffectWorld* output, PF_Err& err) {
  std::vector<PF_ParamDef> params = effect.params();
  params[0].u.ld = *input;
  std::vector<PF_ParamDef*> pointers;
  for (PF_ParamDef& param : params) pointers.push_back(&param);
  PF_OutData out{};
  testing::internal::CaptureStdout();
  err = effect.Command(PF_Cmd_RENDER, output, nullptr, pointers.data(), &out);
  return testing::internal::GetCapturedStdout();
}

TEST(PlainRender, AfterEffectsOnlyLogs) {
  auto effect = OpenEffect(EditorKind::kAfterEffects);
  SetControls(*effect, Controls(2, false));
  HostWorld like(8, 4, PF_PixelFormat_ARGB32);
  SealedWorld input(like);  // the engine would read it
  HostWorld output(8, 4, PF_PixelFormat_ARGB32);
  Fill(output, std::byte{0x5A});
  const std::vector<std::byte> before = Bytes(output);
  PF_Err err = -1;
  EXPECT_EQ(Render(*effect, input.world(), output.world(), err), "运行PF_Cmd_RENDER\n" + AddressLine(output.world()));
  EXPECT_EQ(err, PF_Err_NONE);
  EXPECT_EQ(Bytes(output), before);
}

// The address is logged and nothing else depends on it: the same frame rendered into worlds at
// different addresses, one with padded rows, comes out the same.
TEST(PlainRender, PremiereLogsTheOutputAddressAndRendersTheSameFrameAnywhere) {
  auto effect = OpenEffect(EditorKind::kPremierePro);
  const uint32_t bgra8 = PrPixelFormat_BGRA_4444_8u;
  SetControls(*effect, Controls(2, true));
  const qm::video::Frame frame = ColourFrame(24, 12);
  HostWorld input(24, 12, bgra8);
  FillWorld(frame, input);
  HostWorld first(24, 12, bgra8);
  HostWorld second(24, 12, bgra8, 20);
  qm::video::Frame results[2];
  HostWorld* outputs[2] = {&first, &second};
  for (int i = 0; i < 2; ++i) {
    PF_Err err = -1;
    const std::string log = Render(*effect, input.world(), outputs[i]->world(), err);
    EXPECT_EQ(err, PF_Err_NONE);
    EXPECT_EQ(log.rfind("运行PF_Cmd_RENDER\n", 0), 0u) << log;
    EXPECT_NE(log.find(AddressLine(outputs[i]->world())), std::string::npos) << log;
    ReadWorld(*outputs[i], results[i]);
  }
  EXPECT_EQ(results[0].rgba, results[1].rgba);
  EXPECT_NE(results[0].rgba, std::vector<uint16_t>(results[0].rgba.size(), 0));
}

}  // namespace
