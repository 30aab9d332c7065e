/*
 * Runs an UpdateManager against a store file in a temporary folder and compares the file's bytes,
 * the version kept in memory and the text on both output streams. A typical test writes the store,
 * or leaves it out, calls Load(), sets latest_version as a check would, and calls
 * save_skip_version(). An output capture has to start before the call it listens to and be ended
 * before the next one starts. The remaining tests cover how the paths are built, the atomic file
 * writer, a process without a home and the formatting of versions.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TempDir.h"
#include "update/AtomicFile.h"
#include "update/StorePaths.h"
#include "update/UpdateManager.h"

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

class Store : public testing::Test {
 protected:
  // The checker with its store under the test's own folder, read afresh.
  UpdateManager& Load() {
    // Points the checker at the test's file and clears what an earlier save left in memory, so a
    // value seen afterwards can only come from the file. latest_version is left as it was.
    manager_.ini_path = store_.string();
    manager_.skip_version = 0;
    manager_.read_skip_version();
    return manager_;
  }

  UpdateManager manager_{1.1};
  TempDir home_;
  // Built from home_ and then used by store_, so the three members have to stay in this order:
  // members are initialized as declared.
  std::filesystem::path folder_ = home_ / "Library/Application Support/com.tamsinware";
  std::filesystem::path store_ = folder_ / "com.adobe.AfterEffects.Quillmatte";
};

TEST(StorePathsTest, UnderTheUsersSupportFolder) {
  const SupportPaths paths = SupportPathsForHome("/home/ana");
  EXPECT_EQ(paths.folder, "/home/ana/Library/Application Support/com.tamsinware");
  EXPECT_EQ(paths.store, "/home/ana/Library/Application Support/com.tamsinware/com.adobe.AfterEffects.Quillmatte");
  EXPECT_EQ(MAC_INIT_PATH, SupportPathsForHome(_HOMEDir).store);
  EXPECT_EQ(MAC_INIT_PATH_mkdir, SupportPathsForHome(_HOMEDir).folder);
}

TEST(StorePathsTest, NoHomeMeansNoStore) {
  for (const char* home : {static_cast<const char*>(nullptr), ""}) {
    const SupportPaths paths = SupportPathsForHome(home);
    EXPECT_TRUE(paths.folder.empty());
    EXPECT_TRUE(paths.store.empty());
  }
}

TEST_F(Store, AbsentFileLeavesNothingSkippedAndTheFirstSaveCreatesIt) {
  CaptureStdout();
  UpdateManager& manager = Load();
  EXPECT_EQ(GetCapturedStdout(), "文件不存在！或者内容为空\n");
  EXPECT_EQ(manager.skip_version, 0);

  manager.latest_version = 1.2;
  CaptureStdout();
  CaptureStderr();
  manager.save_skip_version();
  // The 1 is a byte position, as in the nesting test below: an absent file counts as empty text,
  // which already fails at its first byte. Reading reports absence on standard output, saving on
  // standard error.
  EXPECT_EQ(GetCapturedStderr(), "不能解析 可能不存在或者被修改 1\n");
  EXPECT_EQ(GetCapturedStdout(), "创建新的文件夹成功\n");
  EXPECT_EQ(manager.skip_version, 1.2);
  EXPECT_EQ(ReadFile(store_), R"({"ini":{"skip_version":1.2}})");
}

struct ReadCase {
  const char* name;
  const char* text;
  double skipped;
};

class StoreRead : public Store, public testing::WithParamInterface<ReadCase> {};

TEST_P(StoreRead, SkippedVersionOnlyFromAnIniObjectWithANumber) {
  WriteFile(store_, GetParam().text);
  // Both streams are captured to show that a store of the wrong shape, even broken JSON, is passed
  // over in silence on reading and left as it is on disk.
  CaptureStdout();
  CaptureStderr();
  const UpdateManager& manager = Load();
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(GetCapturedStderr(), "");
  EXPECT_EQ(manager.skip_version, GetParam().skipped);
  EXPECT_EQ(ReadFile(store_), GetParam().text);
}

// WholeNumber shows that an integer is taken as well. NotJson lacks its last brace, and
// NotAnObject wraps a good store in an array, so a version that is plainly there in the text still
// counts as 0.
INSTANTIATE_TEST_SUITE_P(Shapes, StoreRead,
                         testing::Values(ReadCase{"Stored", R"({"ini":{"skip_version":1.2}})", 1.2},
                                         ReadCase{"WholeNumber", R"({"other":true,"ini":{"skip_version":2}})", 2},
                                         ReadCase{"IniAbsent", R"({"other":{"skip_version":1.2}})", 0},
                                         ReadCase{"IniNull", R"({"ini":null})", 0},
                                         ReadCase{"IniNotObject", R"({"ini":1.2})", 0},
                                         ReadCase{"VersionText", R"({"ini":{"skip_version":"1.2"}})", 0},
                                         ReadCase{"VersionMissing", R"({"ini":{}})", 0},
                                         ReadCase{"NotAnObject", R"([{"ini":{"skip_version":1.2}}])", 0},
                                         ReadCase{"NotJson", R"({"ini":{"skip_version":1.2})", 0},
                                         ReadCase{"Comment", "/* c */ {\"ini\":{\"skip_version\":1.2}}", 0}),
                         [](const testing::TestParamInfo<ReadCase>& test) { return test.param.name; });

// Something other than a regular file of a sane size at the store's path.
struct StrayEntry {
  const char* name;
  void (*make)(const std::filesystem::path& path);
  const char* why;
};

class StoreStrayEntry : public Store, public testing::WithParamInterface<StrayEntry> {};

TEST_P(StoreStrayEntry, CountsAsAbsentSaidOnceAndNeverHangs) {
  std::filesystem::create_directories(folder_);
  GetParam().make(store_);
  CaptureStdout();
  // Opening a FIFO without a writer blocks and /dev/zero never ends, so the load has to look at
  // the entry's type before reading. The second load repeats the absent line but not the reason.
  EXPECT_EQ(Load().skip_version, 0);
  EXPECT_EQ(Load().skip_version, 0);
  EXPECT_EQ(GetCapturedStdout(), "忽略设置文件: " + store_.string() + ": " + GetParam().why +
                                     "\n文件不存在！或者内容为空\n文件不存在！或者内容为空\n");

  // Saving cannot replace a folder, and replaces anything else with the store.
  manager_.latest_version = 1.2;
  CaptureStdout();
  CaptureStderr();
  manager_.save_skip_version();
  GetCapturedStderr();
  const bool folder = std::filesystem::is_directory(std::filesystem::symlink_status(store_));
  EXPECT_EQ(GetCapturedStdout(), folder ? "写入失败" : "");
  EXPECT_EQ(manager_.skip_version, 1.2);
  if (!folder) {
    EXPECT_EQ(ReadFile(store_), R"({"ini":{"skip_version":1.2}})");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Entries, StoreStrayEntry,
    testing::Values(StrayEntry{"Folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
                               "not a regular file"},
                    StrayEntry{"Fifo", [](const std::filesystem::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
                               "not a regular file"},
                    StrayEntry{"LinkToEndlessDevice",
                               [](const std::filesystem::path& p) { std::filesystem::create_symlink("/dev/zero", p); },
                               "not a regular file"},
                    StrayEntry{"TooLarge",
                               [](const std::filesystem::path& p) {
                                 // The 1048576 letters and the 37 bytes of JSON around them pass
                                 // the limit by 37 bytes. The text is valid and holds a version,
                                 // so its size alone makes it count as absent.
                                 WriteFile(
                                     p, R"({"ini":{"skip_version":1.2},"pad":")" + std::string(1 << 20, 'x') + "\"}");
                               },
                               "larger than 1048576 bytes"}),
    [](const testing::TestParamInfo<StrayEntry>& test) { return test.param.name; });

// A store of `depth` levels: {"ini": {"skip_version": 1.2}, "deep": [[...]]}.
std::string StoreOfDepth(int depth) {
  std::string deep;
  // The outer object is the first level, so depth - 1 arrays follow: depth 3 gives "deep":[[]].
  for (int i = 1; i < depth; ++i) deep += '[';
  for (int i = 1; i < depth; ++i) deep += ']';
  return R"({"ini":{"skip_version":1.2},"deep":)" + (deep.empty() ? std::string("0") : deep) + "}";
}

TEST_F(Store, StoreNestedTooDeepIsDamagedAndASkipReplacesIt) {
  struct Case {
    int depth;
    double read;
    const char* saved_or_damaged;  // what the save writes, or "" when it starts afresh
  };
  const std::string kept = StoreOfDepth(64);
  const Case cases[] = {
      {64, 1.2, ""}, {65, 0, R"({"ini":{"skip_version":1.3}})"}, {100000, 0, R"({"ini":{"skip_version":1.3}})"}};
  for (const Case& c : cases) {
    WriteFile(store_, StoreOfDepth(c.depth));
    // The capture covers the load too: the one line expected for a damaged store shows that
    // reading it says nothing and just the save complains.
    CaptureStderr();
    EXPECT_EQ(Load().skip_version, c.read) << c.depth;
    manager_.latest_version = 1.3;
    manager_.save_skip_version();
    const std::string said = GetCapturedStderr();
    if (*c.saved_or_damaged == '\0') {
      EXPECT_EQ(said, "") << c.depth;
      // Everything from the first nested bracket on has to survive the save unchanged; only the
      // version before it becomes 1.3.
      EXPECT_EQ(ReadFile(store_), R"({"ini":{"skip_version":1.3},"deep":)" + kept.substr(kept.find("[["))) << c.depth;
    } else {
      // The byte of the bracket that opens the 65th level (the 64th of "deep").
      const std::size_t byte = std::string(R"({"ini":{"skip_version":1.2},"deep":)").size() + 64;
      // The text before the brackets is 35 bytes long, so the 65th level opens at byte 99, counted
      // from 1, for depth 65 and 100000 alike: the parse stops there however much follows.
      EXPECT_EQ(said, "不能解析 可能不存在或者被修改 " + std::to_string(byte) + "\n") << c.depth;
      EXPECT_EQ(ReadFile(store_), c.saved_or_damaged) << c.depth;
    }
  }
}

TEST_F(Store, SaveKeepsOtherMembersInPlaceAndReplacesIniWhole) {
  WriteFile(store_, R"({"名字":"青鸢","ini":{"skip_version":1.0,"note":"x"},"list":[1,2.5,null]})");
  UpdateManager& manager = Load();
  manager.latest_version = 1.3;
  manager.save_skip_version();
  EXPECT_EQ(ReadFile(store_), R"({"名字":"青鸢","ini":{"skip_version":1.3},"list":[1,2.5,null]})");
}

TEST_F(Store, SkippingTwiceRemembersOnlyTheLast) {
  UpdateManager& manager = Load();
  for (const double version : {1.2, 1.3}) {
    manager.latest_version = version;
    manager.save_skip_version();
  }
  EXPECT_EQ(ReadFile(store_), R"({"ini":{"skip_version":1.3}})");
  EXPECT_EQ(Load().skip_version, 1.3);
}

TEST_F(Store, SaveOverAFileOfAnotherShapeStartsAfresh) {
  for (const char* text : {"[1,2]", "not json", "7"}) {
    WriteFile(store_, text);
    UpdateManager& manager = Load();
    manager.latest_version = 1.2;
    CaptureStderr();
    manager.save_skip_version();
    GetCapturedStderr();
    EXPECT_EQ(ReadFile(store_), R"({"ini":{"skip_version":1.2}})") << text;
  }
}

TEST_F(Store, FailedRewriteLeavesTheOldFileWholeAndKeepsTheChoiceInMemory) {
  const std::string old = R"({"ini":{"skip_version":1.2},"other":"kept"})";
  WriteFile(store_, old);
  UpdateManager& manager = Load();
  manager.latest_version = 1.3;

  // Files may not grow past 20 bytes: the new store cannot be written (the captured output,
  // also a file, still can).
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Going over the size limit raises SIGXFSZ, which would end the process by default; ignored, it
  // lets the write fail with an error instead.
  const auto previous_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit tiny = saved;
  // Just the soft limit is lowered, so it can be raised again below. The new store would need 43
  // bytes, the captured failure text 12.
  tiny.rlim_cur = 20;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  CaptureStdout();
  manager.save_skip_version();
  const std::string said = GetCapturedStdout();
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous_handler);

  EXPECT_EQ(said, "写入失败");
  EXPECT_EQ(ReadFile(store_), old);
  EXPECT_EQ(manager.skip_version, 1.3);
  // One entry means that no temporary file stays behind next to the store.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()), 1);
}

TEST_F(Store, RewriteKeepsTheFilesPermissions) {
  WriteFile(store_, "{}");
  std::filesystem::permissions(store_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  UpdateManager& manager = Load();
  manager.latest_version = 1.2;
  manager.save_skip_version();
  // A file made anew under the usual umask of 022 would be readable by others, so the mode has to
  // be carried over from the old one.
  EXPECT_EQ(std::filesystem::status(store_).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(Store, SupportFolderThatCannotBeMadeIsReported) {
  // A plain file in the place of Library keeps the folders below it from being created.
  WriteFile(home_ / "Library", "a file where a folder should be");
  UpdateManager& manager = Load();
  manager.latest_version = 1.2;
  CaptureStdout();
  CaptureStderr();
  manager.save_skip_version();
  GetCapturedStderr();
  EXPECT_EQ(GetCapturedStdout(), "创建新的文件夹失败\n写入失败");
  EXPECT_EQ(manager.skip_version, 1.2);
}

TEST(WriteFileAtomicallyTest, ReplacesTheWholeFile) {
  const TempDir dir;
  WriteFile(dir / "f", "a much longer old text");
  // The new text is shorter, so any leftover of the old would show.
  EXPECT_TRUE(WriteFileAtomically((dir / "f").string(), "new"));
  EXPECT_EQ(ReadFile(dir / "f"), "new");
  EXPECT_FALSE(WriteFileAtomically((dir / "missing/f").string(), "new"));
}

// Without HOME there is no store: reading and saving do nothing to any file, say so once, and
// the choice holds in memory. Runs in a child process, where nothing has said it yet.
TEST(StoreWithoutHome, SaysSoOnceAndKeepsTheChoiceInMemory) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child judges itself and reports through its exit code. The first and the last position of
  // the notice are equal both when it is said once and when it is missing, so its presence is
  // tested separately.
  EXPECT_EXIT(
      {
        CaptureStdout();
        UpdateManager manager(1.1);
        manager.ini_path.clear();
        manager.read_skip_version();
        manager.latest_version = 1.2;
        manager.save_skip_version();
        manager.save_skip_version();
        const std::string said = GetCapturedStdout();
        const bool once = said.find("HOME未设置，跳过的版本不会被保存\n") == said.rfind("HOME未设置");
        std::fprintf(stderr, "%s", said.c_str());
        std::exit(once && said.find("HOME未设置") != std::string::npos && manager.skip_version == 1.2 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(DoubleToString, TwoDecimalsNeverOverrunning) {
  const UpdateManager manager(1.1);
  EXPECT_EQ(manager.doubleToString(1.1), "1.10");
  EXPECT_EQ(manager.doubleToString(1.2), "1.20");
  EXPECT_EQ(manager.doubleToString(0), "0.00");
  EXPECT_EQ(manager.doubleToString(10.5), "10.50");
  char full[400];
  // 1e16 prints as 17 digits, a point and two decimals, 20 characters, so the last is cut:
  // 10000000000000000.0.
  for (const double huge : {1e16, 1e300, -1e20}) {
    std::snprintf(full, sizeof full, "%.2lf", huge);
    const std::string text = manager.doubleToString(huge);
    EXPECT_EQ(text.size(), 19u);
    EXPECT_EQ(text, std::string(full).substr(0, 19));
  }
}

}  // namespace
