/*
 * Tests the probes that ask the surroundings about the language of Premiere Pro, the major Darwin
 * release and the plug-in's resources folder. The language tests fill a temporary HOME with
 * preference files or stray entries and compare the answer, where empty text means that no
 * language was found. The other tests replace the release through an environment variable, or the
 * platform query through the effect's input data.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "effect_host.h"
#include "probes/HostEnvironment.h"

TEST(PremiereLanguage, PreferenceFileNamesMustMatchWhole) {
  struct Case {
    const char* file;
    const char* expected;
  };
  const Case cases[] = {
      {"com.Adobe.Premiere Pro.23.plist", "zh_CN"}, {"com.Adobe.Premiere Pro.24.0.plist", "zh_CN"},
      {"comXAdobeXPremiere ProX23Xplist", "zh_CN"},  // the dots match any character
      {"com.Adobe.Premiere Pro.plist", ""},          // nothing between "Pro" and "plist"
      {"com.Adobe.Premiere Pro.23.plist.bak", ""},   // the whole name must match
      {"com.adobe.premiere pro.23.plist", ""},       // case matters
  };
  for (const Case& c : cases) {
    // The folder is emptied for each row, so a matching file from the row before can't supply the
    // answer.
    const PreferencesHome home("pr_language");
    home.Add(c.file, "zh_CN");
    EXPECT_EQ(GET_PR_Localization(), c.expected) << c.file;
  }
}

TEST(PremiereLanguage, FilesWithoutALanguageAreSkipped) {
  const PreferencesHome home("pr_skip");
  home.Add("com.Adobe.Premiere Pro.22.plist", "");
  home.Add("com.Adobe.Premiere Pro.23.plist", "zh_CN");
  // This file has a matching name but is no property list, so it must be passed over like the one
  // without a language. Directory order is not fixed, so the result must hold whichever file is
  // met first.
  std::ofstream(home.home() / "Library/Preferences/com.Adobe.Premiere Pro.21.plist") << "broken";
  EXPECT_EQ(GET_PR_Localization(), "zh_CN");
}

TEST(PremiereLanguage, StrayEntriesCountAsAbsentAndAreSaidOnce) {
  struct Case {
    const char* name;
    void (*make)(const std::filesystem::path& path);
    const char* why;
  };
  const Case cases[] = {
      {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }, "not a regular file"},
      {"fifo", [](const std::filesystem::path& p) { mkfifo(p.c_str(), 0600); }, "not a regular file"},
      {"endless", [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
       "not a regular file"},
      {"large", [](const std::filesystem::path& p) { std::ofstream(p) << std::string((1 << 20) + 1, ' '); },
       "larger than 1048576 bytes"},
  };
  for (const Case& c : cases) {
    // The case name makes each stray path different, so its notice is new even though earlier rows
    // have already printed theirs.
    const PreferencesHome home(std::string("pr_stray_") + c.name);
    const std::filesystem::path stray = home.home() / "Library/Preferences/com.Adobe.Premiere Pro.22.plist";
    c.make(stray);
    testing::internal::CaptureStdout();
    EXPECT_EQ(GET_PR_Localization(), "") << c.name;
    // The repeated call must give the same answer without a second notice; the comparison below
    // allows one line for both calls.
    EXPECT_EQ(GET_PR_Localization(), "") << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "忽略设置文件: " + stray.string() + ": " + c.why + "\n");
    // A stray entry must not end the search: the readable file beside it still counts.
    home.Add("com.Adobe.Premiere Pro.23.plist", "zh_CN");
    EXPECT_EQ(GET_PR_Localization(), "zh_CN") << c.name;
  }
}

TEST(PremiereLanguage, NoHomeOrNoFolderGivesEmptyText) {
  {
    // The inner block ends this object's life, so the original HOME is back before it is saved
    // below.
    const PreferencesHome home("pr_empty");
    EXPECT_EQ(GET_PR_Localization(), "");
    std::filesystem::remove_all(home.home() / "Library");
    EXPECT_EQ(GET_PR_Localization(), "");
  }
  const char* saved = std::getenv("HOME");
  // The text is copied because unsetenv may invalidate the pointer from getenv.
  const std::string kept = saved != nullptr ? saved : "";
  unsetenv("HOME");
  EXPECT_EQ(GET_PR_Localization(), "");
  if (saved != nullptr) setenv("HOME", kept.c_str(), 1);
}

TEST(OSVersion, MajorNumberOfTheDarwinRelease) {
  struct Case {
    const char* release;
    int expected;
  };
  // The digits before the first dot count, and the dot may be absent: "20.6.0" gives 20 and "23"
  // gives 23. Text that does not start with a number gives 0.
  const Case cases[] = {{"20.6.0", 20}, {"21.6.0", 21}, {"23", 23}, {"x.1", 0}, {"", 0}};
  for (const Case& c : cases) {
    setenv("QUILLMATTE_DARWIN_RELEASE", c.release, 1);
    EXPECT_EQ(GET_MAC_OS_version(), c.expected) << c.release;
  }
  // The override must be gone before the last check, and it would otherwise affect later tests in
  // this process.
  unsetenv("QUILLMATTE_DARWIN_RELEASE");
  EXPECT_GE(GET_MAC_OS_version(), 21);
}

TEST(ResourcesPath, AfterEffectsPathComesFromTheHostBounded) {
  auto effect = MakeEffect(Profile(EditorKind::kAfterEffects));
  // The bundle path is MakeEffect's default, with the resources subfolder and a trailing slash
  // appended.
  EXPECT_EQ(GetResourcesPath(&effect->in_data()), "/nonexistent/Quillmatte.plugin/Contents/Resources/");

  // A host that fills the whole 260-unit buffer without a terminator is read up to the limit.
  effect->in_data().utils->get_platform_data = [](PF_ProgPtr, PF_PlatDataID, void* data) -> PF_Err {
    auto* units = static_cast<A_UTF16Char*>(data);
    // No terminator is written, so the reader has to stop by count: 260 units give a path of 260
    // letters before the suffix.
    for (std::size_t i = 0; i < kPF_PlatDataPathUnits; ++i) units[i] = u'a';
    return PF_Err_NONE;
  };
  EXPECT_EQ(GetResourcesPath(&effect->in_data()), std::string(kPF_PlatDataPathUnits, 'a') + "/Contents/Resources/");
}

TEST(ResourcesPath, PremiereWithoutTheBundleLogsAndGoesOn) {
  auto effect = MakeEffect(Profile(EditorKind::kPremierePro));
  testing::internal::CaptureStdout();
  // The bundle path stays empty, so only the suffix is returned and the logged message has nothing
  // after its colon.
  EXPECT_EQ(GetResourcesPath(&effect->in_data()), "/Contents/Resources/");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "错误！ 文件不存在:\n");
}
