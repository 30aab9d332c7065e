/*
 * Checks what the plug-in tells a host when it registers, and how its command entry behaves for
 * unknown commands, absent suites and exceptions. The registration tests call the entry with a
 * callback that copies its arguments into a struct, which is then compared field by field. The
 * dispatch tests build an effect instance and replace single host functions in its input data
 * before sending a command. Preference files are kept under a temporary HOME, so the name chosen
 * for Premiere Pro does not depend on the machine's own settings.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "core/SuiteRegistry.h"
#include "effect/Registration.h"
#include "effect_host.h"

using namespace qm;

namespace {

// The texts are owned copies, so they stay valid after the callback's pointers are gone. Record
// fills the struct by position, so the field order must follow the initializer there.
struct Registered {
  std::string name;
  std::string match_name;
  std::string category;
  std::string entry;
  A_long kind;
  A_long major;
  A_long minor;
  A_long reserved;
};

// The opaque data pointer carries the address of the caller's Registered through the entry and
// back, so it must point to a live object of that type.
PF_Err Record(PF_PluginDataPtr ptr, const A_char* name, const A_char* matchName, const A_char* category,
              const A_char* entryPointName, A_long kind, A_long major, A_long minor, A_long reserved) {
  *reinterpret_cast<Registered*>(ptr) = {name, matchName, category, entryPointName, kind, major, minor, reserved};
  return 7;  // the host's answer is passed back unchanged
}

// The struct starts out empty and zero, so if the entry never called Record, the name checks would
// fail as well as the check for 7.
Registered RegisterWithHost(const char* host_name) {
  Registered registered{};
  const PF_Err err = LinkedEntries().registration(reinterpret_cast<PF_PluginDataPtr>(&registered), Record,
                                                  SuiteRegistry::Instance().BasicSuite(), host_name, "24.0");
  EXPECT_EQ(err, 7);
  return registered;
}

}  // namespace

TEST(Registration, NamesAndValues) {
  const PreferencesHome home("registration_values");
  const Registered registered = RegisterWithHost("After Effects");
  EXPECT_EQ(registered.name, "Quillmatte");
  EXPECT_EQ(registered.match_name, "ADBE Quillmatte");
  EXPECT_EQ(registered.category, "KestrelFX");
  EXPECT_EQ(registered.entry, "EffectMain");
  EXPECT_EQ(registered.kind, 0x65464B54);
  EXPECT_EQ(registered.major, 13);
  EXPECT_EQ(registered.minor, 25);
  EXPECT_EQ(registered.reserved, 8);
}

TEST(Registration, ChineseNameOnlyForAChinesePremierePro) {
  struct Case {
    const char* host;
    const char* language;  // of the Premiere Pro preference file; "" for none
    const char* expected;
  };
  // The translated name needs both an exact, case-sensitive host name and a zh_CN preference. Rows
  // two to six each break one of these conditions: another language, no file, another host, a
  // longer name, lower case.
  const Case cases[] = {
      {"Premiere Pro", "zh_CN", "青鸢影像AI抠图(Quillmatte)"},
      {"Premiere Pro", "en_US", "Quillmatte"},
      {"Premiere Pro", "", "Quillmatte"},
      {"After Effects", "zh_CN", "Quillmatte"},
      {"Premiere Pro Beta", "zh_CN", "Quillmatte"},
      {"premiere pro", "zh_CN", "Quillmatte"},
  };
  for (const Case& c : cases) {
    // A new home for each row empties the folder first. Without that, the zh_CN file of the first
    // row would still be there for the row that expects no file.
    const PreferencesHome home("registration_language");
    if (*c.language != '\0') home.Add("com.Adobe.Premiere Pro.23.plist", c.language);
    EXPECT_EQ(RegisterWithHost(c.host).name, c.expected) << c.host << " / " << c.language;
  }
}

TEST(Dispatch, CommandsOutsideTheTableDoNothing) {
  auto effect = MakeEffect(Profile(EditorKind::kAfterEffects));
  // Three named commands and one unknown number must all count as success, not as an error.
  for (const PF_Cmd cmd : {PF_Cmd_FRAME_SETUP, PF_Cmd_FRAME_SETDOWN, PF_Cmd_ARBITRARY_CALLBACK, PF_Cmd(999)}) {
    EXPECT_EQ(effect->Command(cmd), PF_Err_NONE) << cmd;
  }
}

TEST(Dispatch, AboutText) {
  auto effect = MakeEffect(Profile(EditorKind::kAfterEffects));
  std::string about;
  ASSERT_EQ(effect->About(about), PF_Err_NONE);
  EXPECT_EQ(about,
            "Quillmatte, v1.1\rUse artificial intelligence to quickly and accurately separate the subject and "
            "background in the video. \n More products " QUILLMATTE_VENDOR_SITE);
}

TEST(Dispatch, MissingSuiteReturnsTheThrownCodeAndAsksTheHostToShowWhy) {
  auto effect = MakeEffect(Profile(EditorKind::kAfterEffects));
  // The acquire function clears the output pointer and reports that the suite was not found,
  // whichever suite is asked for.
  SPBasicSuite no_suites{[](const char*, int32_t, const void** suite) -> SPErr {
                           *suite = nullptr;
                           return kSPSuiteNotFoundError;
                         },
                         [](const char*, int32_t) -> SPErr { return kSPNoError; }};
  // The suite table is replaced only after MakeEffect, so the instance is set up normally and just
  // the later About call meets the failure.
  effect->in_data().pica_basicP = &no_suites;
  std::string about;
  EXPECT_EQ(effect->About(about), kMissingSuiteError);
  EXPECT_EQ(about, "Not able to acquire AEFX Suite.");
  EXPECT_NE(effect->out_data().out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE, 0);
}

// The throwing add_param callback is reached through ParamsSetup, so the exception starts in host
// code and has to be turned into a return code on its way out.
TEST(Dispatch, NoExceptionCrossesTheEntry) {
  struct Case {
    PF_Err (*add_param)(PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr);
    PF_Err expected;
  };
  // A thrown PF_Err comes back as its own value, so 512 stays 512, and bad_alloc becomes the
  // out-of-memory code. Everything else, including a thrown string literal that is no
  // std::exception, becomes PF_Err_INTERNAL_STRUCT_DAMAGED.
  const Case cases[] = {
      {[](PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) -> PF_Err { throw PF_Err(512); }, 512},
      {[](PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) -> PF_Err { throw PF_Err(PF_Err_INVALID_INDEX); },
       PF_Err_INVALID_INDEX},
      {[](PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) -> PF_Err { throw std::bad_alloc(); }, PF_Err_OUT_OF_MEMORY},
      {[](PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) -> PF_Err { throw std::runtime_error("host failure"); },
       PF_Err_INTERNAL_STRUCT_DAMAGED},
      {[](PF_ProgPtr, PF_ParamIndex, PF_ParamDefPtr) -> PF_Err { throw "text"; }, PF_Err_INTERNAL_STRUCT_DAMAGED},
  };
  for (const Case& c : cases) {
    auto effect = MakeEffect(Profile(EditorKind::kAfterEffects));
    effect->in_data().inter.add_param = c.add_param;
    EXPECT_EQ(effect->ParamsSetup(), c.expected);
  }
}
