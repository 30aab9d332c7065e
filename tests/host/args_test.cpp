/*
 * Parses argument lists with Args, which is told which options take a value and which are flags,
 * then reads the results back by name. Bad spelling is refused on construction, while a number's
 * form and range are checked only when integer() is called.
 */
#include <gtest/gtest.h>

#include "cli/Args.h"
#include "core/HostError.h"

TEST(Args, OptionsFlagsAndPositionals) {
  // Covers a value in the next argument, a value after '=', and a lone "-", which counts as a
  // positional.
  const Args args({"in.mp4", "--host", "premiere", "--json", "--lang=zh_CN", "-o", "out.mov", "--mask-blur", "7", "-"},
                  {"--host", "--lang", "--mask-blur", "-o"}, {"--json"});
  EXPECT_EQ(args.value("--host"), "premiere");
  EXPECT_EQ(args.value("--lang"), "zh_CN");
  EXPECT_TRUE(args.flag("--json"));
  EXPECT_FALSE(args.flag("--other"));
  EXPECT_EQ(args.integer("--mask-blur", 0, 100), 7);
  EXPECT_EQ(args.integer("--missing", 0, 100), std::nullopt);
  EXPECT_EQ(args.value("-o"), "out.mov");
  EXPECT_EQ(args.positional(), (std::vector<std::string>{"in.mp4", "-"}));
}

TEST(Args, ErrorsNameTheOption) {
  EXPECT_THROW(Args({"--unknown"}, {}, {}), HostError);
  EXPECT_THROW(Args({"-x"}, {}, {}), HostError);
  EXPECT_THROW(Args({"--host"}, {"--host"}, {}), HostError);
  EXPECT_THROW(Args({"--json=1"}, {}, {"--json"}), HostError);
  for (const char* value : {"101", "-1", "7x", "", "seven"}) {
    // Built outside the try because even "-1" must be accepted here as the option's value; only
    // integer() may refuse it.
    const Args args({"--mask-blur", value}, {"--mask-blur"}, {});
    try {
      args.integer("--mask-blur", 0, 100);
      ADD_FAILURE() << value;
    } catch (const HostError& error) {
      EXPECT_NE(std::string(error.what()).find("--mask-blur"), std::string::npos);
    }
  }
}
