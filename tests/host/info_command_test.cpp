/*
 * Runs the built program through a shell and checks what its info command reports for After
 * Effects and Premiere Pro. Tests of the report go through Info, which asks for JSON, expects exit
 * status zero and parses the whole of standard output; the log file and bad argument tests call
 * Quillmatte directly and look at the status or the text. Environment variables are set for a
 * single run on its command line, so no test changes the environment of another. Files that a test
 * needs lie under fixed names in the temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

namespace {

// The status is what pclose returns, a wait status rather than a plain exit code, so it is only
// compared with zero. It stays -1 when the shell could not be started.
struct ProgramRun {
  int status;
  std::string out;
};

// The environment text goes in front of the program as shell assignments, and both strings reach
// the shell unquoted, so a value with spaces needs its own quotes. Standard error is dropped.
ProgramRun Quillmatte(const std::string& arguments, const std::string& environment = "") {
  const std::string command = environment + " " QUILLMATTE_PROGRAM " " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ProgramRun run{-1, {}};
  if (pipe == nullptr) return run;
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.out.append(buffer, n);
  run.status = pclose(pipe);
  return run;
}

nlohmann::json Info(const std::string& arguments, const std::string& environment = "") {
  const ProgramRun run = Quillmatte("info --json " + arguments, environment);
  EXPECT_EQ(run.status, 0) << arguments;
  return nlohmann::json::parse(run.out);  // nothing but the JSON on standard output
}

std::vector<std::string> Names(const nlohmann::json& info) {
  std::vector<std::string> names;
  for (const auto& param : info["params"]) names.push_back(param["name"]);
  return names;
}

}  // namespace

TEST(InfoCommand, AfterEffectsInEnglish) {
  const nlohmann::json info = Info("--host ae --lang en_US");
  EXPECT_EQ(info["display_name"], "Quillmatte");
  EXPECT_EQ(info["match_name"], "ADBE Quillmatte");
  EXPECT_EQ(info["category"], "KestrelFX");
  EXPECT_EQ(info["my_version"], 557057);
  EXPECT_EQ(info["out_flags"], 0x02008400);
  EXPECT_EQ(info["out_flags2"], 0x18001408);
  EXPECT_TRUE(info["warnings"].empty()) << info["warnings"];  // agrees with the property resource
  // This stops the test when the list is shorter, because indexing a const JSON array past its
  // end, as the lines below would, is undefined.
  ASSERT_EQ(info["params"].size(), 18u);
  EXPECT_EQ(info["params"][5]["name"], "Reduce flickering blur");
  EXPECT_EQ(info["params"][5]["min"], 0);
  EXPECT_EQ(info["params"][5]["max"], 100);
  EXPECT_EQ(info["params"][5]["default"], 0);
  EXPECT_EQ(info["params"][3]["entries"], (nlohmann::json{"people", "people_V2", "Main_thermal_sensing"}));
  EXPECT_EQ(info["params"][16]["name"], "Temporal memory");
  EXPECT_EQ(info["params"][16]["type"], "checkbox");
  EXPECT_EQ(info["params"][16]["default"], false);
  EXPECT_EQ(info["params"][17]["name"], "Clean edge colours");
  EXPECT_EQ(info["params"][17]["type"], "checkbox");
  EXPECT_EQ(info["params"][17]["default"], false);
  // Searching backwards from position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(info["about"].get<std::string>().rfind("Quillmatte, v1.1\r", 0), 0u);
}

TEST(InfoCommand, AfterEffectsInChinese) {
  const nlohmann::json info = Info("--host ae --lang zh_CN");
  EXPECT_EQ(info["display_name"], "Quillmatte");  // After Effects never gets the Chinese name
  EXPECT_EQ(info["params"][4]["name"], "仅显示蒙版");
  EXPECT_EQ(info["params"][16]["name"], "时序记忆");
  EXPECT_EQ(info["params"][17]["name"], "清理边缘颜色");
}

// No --lang is given: the Chinese names must come from the preferences file under the HOME that
// this run is handed.
TEST(InfoCommand, PremiereProReadsItsPreferences) {
  const auto home = std::filesystem::temp_directory_path() / "qm_info_home";
  std::filesystem::create_directories(home / "Library/Preferences");
  std::ofstream(home / "Library/Preferences/com.Adobe.Premiere Pro.23.plist")
      << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Language</key><string>zh_CN</string></dict>"
         "</plist>";
  const nlohmann::json info = Info("--host premiere", "HOME=" + home.string());
  EXPECT_EQ(info["display_name"], "青鸢影像AI抠图(Quillmatte)");
  EXPECT_EQ(Names(info)[1], "关于 v: 1.10");
  EXPECT_EQ(info["params"][3]["entries"], (nlohmann::json{"人", "人V2", "主体热感应"}));
  EXPECT_EQ(info["pixel_formats"], (nlohmann::json{"PrPixelFormat_VUYA_4444_32f", "PrPixelFormat_BGRA_4444_32f",
                                                   "PrPixelFormat_VUYA_4444_8u", "PrPixelFormat_BGRA_4444_8u"}));
  std::filesystem::remove_all(home);
}

TEST(InfoCommand, OlderSystemsOfferOneRecognizer) {
  // The variable stands in for the system's own release, so the shorter list can be tested on any
  // machine. The English test above gets three entries from the same parameter.
  const nlohmann::json info = Info("--host ae", "QUILLMATTE_DARWIN_RELEASE=20.6.0");
  EXPECT_EQ(info["params"][3]["entries"], (nlohmann::json{"people"}));
}

TEST(InfoCommand, PluginLinesGoToTheLogFile) {
  const auto log = std::filesystem::temp_directory_path() / "qm_info_log.txt";
  // A log left by an earlier run could otherwise satisfy the search at the end.
  std::filesystem::remove(log);
  const ProgramRun run = Quillmatte("info --host ae --log " + log.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out.find("AEPR"), std::string::npos);
  std::ifstream file(log);
  const std::string logged((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(logged.find("Quillmatte AEPR当前插件版本557057  1.1"), std::string::npos);
}

TEST(InfoCommand, BadInputFailsWithOneLine) {
  // These cover a missing plug-in path, an unknown host, an unknown option, an unknown command,
  // and a language given for Premiere Pro.
  for (const char* arguments : {"info --plugin /nonexistent", "info --host editor", "info --bogus", "frobnicate",
                                "info --host premiere --lang zh_CN"}) {
    EXPECT_NE(Quillmatte(arguments).status, 0) << arguments;
  }
}
