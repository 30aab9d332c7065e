// What the module takes from its host and leaves alone: every entry accepts what hosts pass (MLT
// goes on with a null instance when it gets none), and the host's own standard output and
// environment are as they were after the effect has run.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "module_loader.h"
#include "render_support.h"

using namespace frei0r_test;

namespace {

TEST(HostBoundary, EveryEntryTakesANullInstanceOrRecord) {
  const Module& module = LoadModule();
  module.get_plugin_info(nullptr);
  module.get_param_info(nullptr, 0);
  double number = 0.5;
  const char* text = "saliency";
  module.set_param_value(nullptr, &number, 7);
  module.set_param_value(nullptr, &text, 0);
  double read = -1;
  module.get_param_value(nullptr, &read, 7);
  EXPECT_EQ(read, -1);
  const std::vector<std::uint32_t> input(8 * 6, 0xff336699u);
  std::vector<std::uint32_t> output(input.size(), 0);
  module.update(nullptr, 0, input.data(), output.data());
  EXPECT_EQ(output, std::vector<std::uint32_t>(input.size(), 0));
  module.destruct(nullptr);

  setenv("QUILLMATTE_FREI0R_BUNDLE", QM_BUNDLE, 1);
  const f0r_instance_t instance = module.construct(8, 6);
  ASSERT_NE(instance, nullptr);
  module.set_param_value(instance, nullptr, 7);
  module.get_param_value(instance, nullptr, 7);
  module.update(instance, 0, nullptr, output.data());
  module.update(instance, 0, input.data(), nullptr);
  EXPECT_EQ(output, std::vector<std::uint32_t>(input.size(), 0));
  module.destruct(instance);
}

// The effect's lines go to the process's log sink, which the module points nowhere (no
// QUILLMATTE_FREI0R_LOG): the host's std::cout still writes where it did, and the module set no
// environment variable of the host's.
TEST(HostBoundary, LeavesTheHostsStandardOutputAndEnvironmentAlone) {
  const Module& module = LoadModule();
  unsetenv("QUILLMATTE_PLATFORM_LOG");
  setenv("QUILLMATTE_FREI0R_BUNDLE", QM_BUNDLE, 1);
  const render_test::WalkClip clip = render_test::PersonWalk(48, 2, 4);
  testing::internal::CaptureStdout();
  const f0r_instance_t instance = module.construct(48, 48);
  ASSERT_NE(instance, nullptr);
  std::vector<std::uint32_t> output(48 * 48);
  for (std::size_t i = 0; i < clip.frames.size(); ++i) {
    const std::vector<std::uint32_t> input = RgbaFrame(clip.frames[i]);
    module.update(instance, 0.1 * static_cast<double>(i), input.data(), output.data());
  }
  module.destruct(instance);
  std::cout << "the host's own line" << std::endl;
  const std::string written = testing::internal::GetCapturedStdout();
  EXPECT_NE(written.find("the host's own line\n"), std::string::npos) << written;
  EXPECT_EQ(std::getenv("QUILLMATTE_PLATFORM_LOG"), nullptr);
}

}  // namespace
