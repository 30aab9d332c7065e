// An effect command that failed, as the host reports it: one line under the effect's exit status,
// with the message the effect asked the host to show, or the command and its error code.
#include <gtest/gtest.h>

#include <cstring>

#include "core/EffectInstance.h"
#include "core/HostError.h"

using namespace qm;

namespace {

struct Case {
  const char* name;
  PF_Err err;
  bool display;         // PF_OutFlag_DISPLAY_ERROR_MESSAGE set
  const char* message;  // return_msg
  const char* says;     // the error's text; "" when nothing is thrown
};

TEST(EffectErrors, OneLineUnderTheEffectsExitStatus) {
  const Case cases[] = {
      {"shown", 512, true, "Quillmatte could not make the matte: its reason",
       "frame 3: Quillmatte could not make the matte: its reason"},
      {"shown_on_one_line", 512, true, "first\rsecond\n", "frame 3: first second"},
      {"not_asked_to_show", 512, false, "left over", "frame 3: smart render failed with error 512"},
      {"asked_to_show_nothing", 4, true, "", "frame 3: smart render failed with error 4"},
      {"no_error", PF_Err_NONE, true, "ignored", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PF_OutData out{};
    std::strcpy(out.return_msg, c.message);
    if (c.display) out.out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    try {
      ThrowIfEffectFailed(c.err, out, "frame 3", "smart render");
      EXPECT_STREQ(c.says, "");
    } catch (const HostError& error) {
      EXPECT_STREQ(error.what(), c.says);
      EXPECT_EQ(error.status(), ExitStatus::kEffect);
    }
  }
}

}  // namespace
