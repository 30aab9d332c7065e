#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "foundation/KernelIdentification.h"
#include "foundation/NSDictionary.h"
#include "foundation/NSLog.h"
#include "foundation/NSString.h"
#include "foundation/TextEncoding.h"

namespace {

// The names are fixed and the files stay behind, so each test needs names of its own; a later run
// overwrites them.
std::filesystem::path TempFile(const std::string& name, const std::string& content) {
  const auto path = std::filesystem::temp_directory_path() / ("qm_foundation_" + name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

// A binary property list {"Language": "zh_CN", "Count": 3}.
std::string BinaryPlist() {
  const unsigned char bytes[] = {
      'b', 'p', 'l', 'i', 's', 't', '0', '0', 0xD2, 0x01, 0x02, 0x03, 0x04,  // dict, 2 entries: keys 1,2 values
                                                                             // 3,4
      0x58, 'L', 'a', 'n', 'g', 'u', 'a', 'g', 'e',                          // "Language"
      0x55, 'C', 'o', 'u', 'n', 't',                                         // "Count"
      0x55, 'z', 'h', '_', 'C', 'N',                                         // "zh_CN"
      0x10, 0x03,                                                            // 3
      0x08, 0x0D, 0x16, 0x1C, 0x22,                                          // offset table
      0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x24};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

TEST(NSDictionary, ReadsBinaryAndXMLPropertyLists) {
  const auto binary = TempFile("binary.plist", BinaryPlist());
  const auto xml = TempFile("xml.plist",
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Language</key>"
                            "<string>en_US</string></dict></plist>");
  const NSDictionaryRef from_binary = NSDictionary::dictionaryWithContentsOfFile(binary.string());
  const NSDictionaryRef from_xml = NSDictionary::dictionaryWithContentsOfFile(xml.string());
  ASSERT_TRUE(from_binary);
  ASSERT_TRUE(from_xml);
  EXPECT_EQ(from_binary->stringForKey("Language"), "zh_CN");
  EXPECT_EQ(from_binary->stringForKey("Count"), std::nullopt);  // not a string
  EXPECT_EQ(from_xml->stringForKey("Language"), "en_US");
  EXPECT_EQ(from_xml->stringForKey("Missing"), std::nullopt);
}

TEST(NSDictionary, RejectsWhatIsNotADictionary) {
  const auto array = TempFile(
      "array.plist", "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><string>x</string></array></plist>");
  const auto garbage = TempFile("garbage.plist", "not a property list");
  const auto empty = TempFile("empty.plist", "");
  for (const auto& path : {array, garbage, empty, std::filesystem::path("/nonexistent/file.plist")}) {
    EXPECT_FALSE(NSDictionary::dictionaryWithContentsOfFile(path.string())) << path;
  }
}

// The parser's own string getters abort on a NUL inside a string (an input fuzz/premiere_preferences
// found); such a string reads up to the NUL, in either format.
TEST(NSDictionary, StringsHoldingNulEndThere) {
  using namespace std::string_literals;
  const auto xml = TempFile("nul.plist",
                            "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Language</key>"
                            "<string>zh\0CN</string><key>Other</key><string>x</string></dict></plist>"s);
  std::string binary = BinaryPlist();
  binary[31] = '\0';  // "zh_CN" becomes "zh\0CN"
  for (const auto& path : {xml, TempFile("nul_binary.plist", binary)}) {
    const NSDictionaryRef preferences = NSDictionary::dictionaryWithContentsOfFile(path.string());
    ASSERT_TRUE(preferences) << path;
    EXPECT_EQ(preferences->stringForKey("Language"), "zh") << path;
  }
  EXPECT_EQ(NSDictionary::dictionaryWithContentsOfFile(xml.string())->stringForKey("Other"), "x");
}

TEST(TextEncoding, ConvertsIntoTheApplicationEncodingOrFails) {
  const NSString chinese("仅显示蒙版");
  // Length counts UTF-16 units, not bytes: these five characters take 15 bytes in UTF-8.
  EXPECT_EQ(chinese.length(), 5u);
  EXPECT_EQ(NSString("a😀").length(), 3u);  // a surrogate pair counts twice

  char buffer[64];
  ASSERT_TRUE(CFStringGetCString(chinese, buffer, sizeof buffer, kCFStringEncodingUTF8));
  EXPECT_STREQ(buffer, "仅显示蒙版");
  ASSERT_TRUE(CFStringGetCString(chinese, buffer, sizeof buffer, CFStringEncoding{"GB18030"}));
  EXPECT_EQ(std::string(buffer).size(), 10u);  // two bytes a character
  // A character the target encoding lacks makes the conversion fail instead of being replaced.
  EXPECT_FALSE(CFStringGetCString(chinese, buffer, sizeof buffer, CFStringEncoding{"ASCII"}));
  EXPECT_FALSE(CFStringGetCString(chinese, buffer, 4, kCFStringEncodingUTF8));  // too small
  EXPECT_FALSE(CFStringGetCString(chinese, buffer, sizeof buffer, CFStringEncoding{"no-such-encoding"}));

  std::setlocale(LC_ALL, "C");
  // This is the name glibc gives the character set of the "C" locale.
  EXPECT_EQ(GetApplicationTextEncoding().charset, "ANSI_X3.4-1968");
  std::setlocale(LC_ALL, "C.UTF-8");
  EXPECT_EQ(GetApplicationTextEncoding(), kCFStringEncodingUTF8);
  std::setlocale(LC_ALL, "C");
}

TEST(KernelIdentification, ReportsDarwinWithAnOverridableRelease) {
  struct utsname name {};
  // Clears a value inherited from the caller's environment, which would hide the default release.
  unsetenv("QUILLMATTE_DARWIN_RELEASE");
  ASSERT_EQ(PlatformUname(&name), 0);
  EXPECT_STREQ(name.sysname, "Darwin");
  EXPECT_STREQ(name.release, kPlatformDarwinRelease);
  setenv("QUILLMATTE_DARWIN_RELEASE", "20.6.0", 1);
  ASSERT_EQ(PlatformUname(&name), 0);
  EXPECT_STREQ(name.release, "20.6.0");
  unsetenv("QUILLMATTE_DARWIN_RELEASE");
  EXPECT_EQ(PlatformUname(nullptr), -1);
}

TEST(NSLog, SubstitutesDescriptionsAndWritesToTheConfiguredLog) {
  const auto log = std::filesystem::temp_directory_path() / "qm_foundation_nslog.txt";
  // Removes the log of an earlier run, so that the first two lines read below come from this test.
  std::filesystem::remove(log);
  setenv("QUILLMATTE_PLATFORM_LOG", log.c_str(), 1);
  std::shared_ptr<NSString> none;
  NSLog("对象 %@", none);
  NSLog("%@ and %@", std::string("text"), 42);
  unsetenv("QUILLMATTE_PLATFORM_LOG");

  std::ifstream file(log);
  std::string first;
  std::string second;
  std::getline(file, first);
  std::getline(file, second);
  // Searches within the line instead of comparing it whole, so text around the message does not
  // matter.
  EXPECT_NE(first.find("对象 (null)"), std::string::npos) << first;
  EXPECT_NE(second.find("text and 42"), std::string::npos) << second;
}
