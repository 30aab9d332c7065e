// Global setup decides the language once per process, so each scenario runs in a fresh
// process (a re-executed death test) that exits 0 when every expectation held.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ae/suites.h"
#include "core/SuiteRegistry.h"
#include "effect_host.h"
#include "engine/My_Keying_Vision.h"
#include "i18n/Myi18.h"

using namespace qm;

namespace {

class GlobalSetup : public testing::Test {
 protected:
  // The flag has to be set before EXPECT_EXIT runs. With this style the child starts the test
  // binary anew, so globals such as myi18 and my_Filter carry nothing over from other tests.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// Failed expectations are recorded in the child process, where the parent can't see them. The exit
// code carries them across: 1 fails the parent's ExitedWithCode(0).
void ExitWithFailures() { std::exit(testing::Test::HasFailure() ? 1 : 0); }

void AfterEffectsLanguageOnce() {
  auto effect = MakeEffect(Profile(EditorKind::kAfterEffects, "zh_CN"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(effect->GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(effect->out_data().my_version, 557057u);
  EXPECT_EQ(effect->out_data().out_flags, 0x02008400);
  EXPECT_EQ(effect->out_data().out_flags2, 0x18001408);
  EXPECT_EQ(myi18->language, "zh_CN");

  CurrentHostProfile().language = "en_US";
  auto second = MakeEffect(Profile(EditorKind::kAfterEffects, "en_US"));
  EXPECT_EQ(second->GlobalSetup(), PF_Err_NONE);
  EXPECT_EQ(myi18->language, "zh_CN");  // not asked again
  const std::string printed = testing::internal::GetCapturedStdout();
  // The number in the line is the same 557057 that was checked in my_version above.
  const std::string version_line = "Quillmatte AEPR当前插件版本557057  1.1\n";
  const std::size_t first = printed.find(version_line);
  EXPECT_NE(first, std::string::npos) << printed;
  // The search resumes one character after the first hit, so a second copy printed by the second
  // instance's setup would be found.
  EXPECT_EQ(printed.find(version_line, first + 1), std::string::npos) << printed;  // once per process
  // Every suite acquired during the two setups must have been given back.
  EXPECT_EQ(SuiteRegistry::Instance().Outstanding(), 0);
  ExitWithFailures();
}

void PremiereFormatsAndPreferences() {
  // HOME must be redirected before GlobalSetup looks for preference files. std::exit does not
  // destroy local objects, so the folder stays behind until the constructor clears it on the next
  // run.
  const PreferencesHome home("global_setup_premiere");
  home.Add("com.Adobe.Premiere Pro.23.plist", "zh_CN");
  // The profile's own language is the default en_US, so the zh_CN expected below can only come
  // from the preference file.
  auto effect = MakeEffect(Profile(EditorKind::kPremierePro));
  EXPECT_EQ(effect->GlobalSetup(), PF_Err_NONE);
  // Compared with After Effects, one more bit is set in each word: 0x40 here and 0x100 in
  // out_flags2.
  EXPECT_EQ(effect->out_data().out_flags, 0x02008440);
  EXPECT_EQ(effect->out_data().out_flags2, 0x18001508);
  // Vector comparison makes the order of the formats part of the expectation, as well as their
  // number.
  const std::vector<PrPixelFormat> expected = {PrPixelFormat_VUYA_4444_32f, PrPixelFormat_BGRA_4444_32f,
                                               PrPixelFormat_VUYA_4444_8u, PrPixelFormat_BGRA_4444_8u};
  EXPECT_EQ(effect->pixel_formats(), expected);
  EXPECT_EQ(myi18->language, "zh_CN");
  ExitWithFailures();
}

void FailingLanguageQuery() {
  auto effect = MakeEffect(Profile(EditorKind::kAfterEffects));
  // The suite is static so that the pointer handed to the registry stays valid until the process
  // ends. It is added after MakeEffect because that call registers the regular host suites.
  static const PF_AppSuite7 failing{[](A_char* tag) -> PF_Err {
    tag[0] = '\0';
    return PF_Err_OUT_OF_MEMORY;
  }};
  SuiteRegistry::Instance().Add(kPFAppSuite, kPFAppSuiteVersion7, &failing);
  testing::internal::CaptureStdout();
  // The error is returned, yet the flags and the version line are still checked below: a failing
  // query must not cut the rest of the setup short.
  EXPECT_EQ(effect->GlobalSetup(), PF_Err_OUT_OF_MEMORY);
  EXPECT_EQ(effect->out_data().out_flags, 0x02008400);
  EXPECT_EQ(myi18->language, "");  // the buffer's text, empty, in any case
  // With an empty language the lookup falls back to the English text.
  EXPECT_EQ(myi18->tr("关于"), "About");
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Quillmatte AEPR"), std::string::npos);
  ExitWithFailures();
}

// Global set-down releases the engine and everything it holds; a later global setup makes a new one.
void SetdownReleasesTheEngine() {
  auto effect = MakeEffect(Profile(EditorKind::kAfterEffects));
  testing::internal::CaptureStdout();
  EXPECT_EQ(effect->GlobalSetup(), PF_Err_NONE);
  // A fatal failure returns from this function without reaching ExitWithFailures. The death test
  // reports that as a failure too, because its statement did not exit.
  ASSERT_NE(my_Filter, nullptr);
  // A weak pointer watches the command queue without keeping it alive. If it has expired after
  // set-down, no other owner was left holding the queue.
  const std::weak_ptr<MTLCommandQueue> queue = my_Filter->kernels().commandQueue;
  EXPECT_EQ(effect->Command(PF_Cmd_GLOBAL_SETDOWN), PF_Err_NONE);
  EXPECT_EQ(my_Filter, nullptr);
  EXPECT_TRUE(queue.expired());
  EXPECT_EQ(effect->GlobalSetup(), PF_Err_NONE);
  EXPECT_NE(my_Filter, nullptr);
  testing::internal::GetCapturedStdout();
  ExitWithFailures();
}

// What can stand where a settings file belongs: the skipped-version store and a Premiere Pro
// preference file.
struct StrayEntry {
  const char* name;
  void (*make)(const std::filesystem::path& path);
};

// Each kind would harm a naive reader differently: a folder is no file, opening a FIFO can block
// until a writer comes, /dev/zero never ends, and the last file is 1048577 bytes, one more than 1
// MiB.
const StrayEntry kStrayEntries[] = {
    {"Folder", [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }},
    {"Fifo", [](const std::filesystem::path& p) { mkfifo(p.c_str(), 0600); }},
    {"LinkToEndlessDevice", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    {"TooLarge", [](const std::filesystem::path& p) { std::ofstream(p) << std::string((1 << 20) + 1, ' '); }},
};

// In a process whose HOME (read when the plug-in is loaded) is the test's.
void SetUpWithStrayEntries(const StrayEntry& entry) {
  alarm(60);  // a setup that waits on a FIFO or reads without end fails instead of hanging
  const std::filesystem::path home = std::getenv("HOME");
  const std::filesystem::path store =
      home / "Library/Application Support/com.tamsinware/com.adobe.AfterEffects.Quillmatte";
  const std::filesystem::path preferences = home / "Library/Preferences/com.Adobe.Premiere Pro.23.plist";
  // Only the parent folder is made here, since the last path component must be free for the stray
  // entry itself.
  std::filesystem::create_directories(store.parent_path());
  entry.make(store);
  entry.make(preferences);
  auto effect = MakeEffect(Profile(EditorKind::kPremierePro));
  testing::internal::CaptureStdout();
  EXPECT_EQ(effect->GlobalSetup(), PF_Err_NONE);
  const std::string said = testing::internal::GetCapturedStdout();
  EXPECT_EQ(myi18->language, "en_US");
  for (const std::filesystem::path& path : {store, preferences}) {
    const std::string notice = "忽略设置文件: " + path.string() + ": ";
    EXPECT_NE(said.find(notice), std::string::npos) << said;
    // The first and the last hit being the same position means that the notice appears exactly
    // once for this path.
    EXPECT_EQ(said.find(notice), said.rfind(notice)) << said;
  }
  ExitWithFailures();
}

// Deriving from GlobalSetup brings in its SetUp, and with it the death test style.
class GlobalSetupStrayEntry : public GlobalSetup, public testing::WithParamInterface<StrayEntry> {};

TEST_P(GlobalSetupStrayEntry, CountsAsAbsentAndTheEffectLoads) {
  // The parent sets HOME first, so the restarted child inherits it and has it from its very start.
  // The child then runs this line again, which clears and recreates the same folder before the
  // stray entries are made in it.
  const PreferencesHome home(std::string("global_setup_stray_") + GetParam().name);
  EXPECT_EXIT(SetUpWithStrayEntries(GetParam()), testing::ExitedWithCode(0), "");
}

// The entry names become part of the test names, so they must be unique and limited to letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Entries, GlobalSetupStrayEntry, testing::ValuesIn(kStrayEntries),
                         [](const testing::TestParamInfo<StrayEntry>& test) { return test.param.name; });

}  // namespace

TEST_F(GlobalSetup, DeclaresFlagsAndAsksAfterEffectsLanguageOnlyOnce) {
  EXPECT_EXIT(AfterEffectsLanguageOnce(), testing::ExitedWithCode(0), "");
}

TEST_F(GlobalSetup, PremiereDeclaresPixelFormatsAndReadsItsPreferences) {
  EXPECT_EXIT(PremiereFormatsAndPreferences(), testing::ExitedWithCode(0), "");
}

TEST_F(GlobalSetup, SetdownReleasesTheEngine) {
  EXPECT_EXIT(SetdownReleasesTheEngine(), testing::ExitedWithCode(0), "");
}

TEST_F(GlobalSetup, FailingLanguageQueryIsTheResultAfterEveryStep) {
  EXPECT_EXIT(FailingLanguageQuery(), testing::ExitedWithCode(0), "");
}
