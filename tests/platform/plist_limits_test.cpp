// Property lists that the parser would recurse on until the stack runs out, or expand until
// memory runs out, are refused before it sees them; ordinary nesting still reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/NSDictionary.h"

namespace {

std::filesystem::path TempFile(const std::string& name, const std::string& content) {
  const auto path = std::filesystem::temp_directory_path() / ("qm_plist_limits_" + name);
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

NSDictionaryRef Read(const std::string& name, const std::string& content) {
  return NSDictionary::dictionaryWithContentsOfFile(TempFile(name, content).string());
}

// {"Language": "zh_CN", "Deep": <arrays> true} with `levels` arrays in XML; `between` goes after
// each opening tag.
std::string NestedXml(int levels, const std::string& between = "") {
  std::string text = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Language</key><string>zh_CN</string>"
                     "<key>Deep</key>";
  for (int i = 0; i < levels; ++i) text += "<array>" + between;
  text += "<true/>";
  for (int i = 0; i < levels; ++i) text += "</array>";
  return text + "</dict></plist>";
}

// The same as a binary list: object 0 the dictionary, 1..4 the keys and "zh_CN", then the
// arrays, each holding `fan_out` references to the next one (or to itself when `cycle`), and
// `true` last. References and offsets are 4 bytes.
std::string NestedBinary(int levels, int fan_out = 1, bool cycle = false) {
  std::string objects;
  std::vector<std::uint32_t> offsets;
  const auto put = [](std::string& out, std::uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  const auto add = [&](const std::string& object) {
    offsets.push_back(static_cast<std::uint32_t>(8 + objects.size()));
    objects += object;
  };
  const auto ascii = [](const std::string& text) { return static_cast<char>(0x50 | text.size()) + text; };
  std::string dictionary = "\xD2";
  for (std::uint32_t ref : {1, 2, 3, 4}) put(dictionary, ref, 4);  // keys 1, 2; values 3, 4
  add(dictionary);
  add(ascii("Language"));
  add(ascii("Deep"));
  add(ascii("zh_CN"));
  for (int level = 0; level < levels; ++level) {
    const std::uint32_t self = static_cast<std::uint32_t>(offsets.size());
    std::string array(1, static_cast<char>(0xA0 | fan_out));
    for (int i = 0; i < fan_out; ++i) put(array, cycle ? self : self + 1, 4);
    add(array);
  }
  add("\x09");  // true
  std::string list = "bplist00" + objects;
  const std::size_t table = list.size();
  for (std::uint32_t offset : offsets) put(list, offset, 4);
  list += std::string(6, '\0') + "\x04\x04";
  put(list, offsets.size(), 8);
  put(list, 0, 8);
  put(list, table, 8);
  return list;
}

}  // namespace

TEST(PlistLimits, NestingUpToTheLimitReadsAndDeeperIsRefused) {
  // The top dictionary and the innermost value are two of the 128 levels.
  ASSERT_TRUE(Read("xml_126.plist", NestedXml(126)));
  EXPECT_EQ(Read("xml_126.plist", NestedXml(126))->stringForKey("Language"), "zh_CN");
  ASSERT_TRUE(Read("binary_126.plist", NestedBinary(126)));
  EXPECT_EQ(Read("binary_126.plist", NestedBinary(126))->stringForKey("Language"), "zh_CN");
  EXPECT_FALSE(Read("xml_127.plist", NestedXml(127)));
  EXPECT_FALSE(Read("binary_127.plist", NestedBinary(127)));
}

TEST(PlistLimits, StructuresThatWouldExhaustTheParserAreRefused) {
  struct Case {
    const char* name;
    std::string content;
  };
  const Case cases[] = {
      // Deep enough to overflow the parser's stack, and in binary to take it minutes.
      {"xml_deep", NestedXml(200000)},
      {"binary_deep", NestedBinary(100000)},
      // 2^60 values once each array's two references to the next are copied.
      {"binary_fan_out", NestedBinary(60, 2)},
      {"binary_cycle", NestedBinary(1, 1, true)},
      // Closing tags inside comments close nothing.
      {"xml_commented_closes", NestedXml(127, "<!-- </array> -->")},
  };
  for (const Case& c : cases) EXPECT_FALSE(Read(c.name, c.content)) << c.name;
}

TEST(PlistLimits, EmptyElementsAndCommentsDoNotNest) {
  std::string many;
  for (int i = 0; i < 1000; ++i) many += "<array/><!-- <array> --><dict/>";
  const auto preferences = Read("flat.plist", NestedXml(1, many));
  ASSERT_TRUE(preferences);
  EXPECT_EQ(preferences->stringForKey("Language"), "zh_CN");
}

TEST(PlistLimits, FilesUpTo8MiBRead) {
  const std::string padding((std::size_t{8} << 20) - NestedXml(0).size(), ' ');
  EXPECT_TRUE(Read("8MiB.plist", padding + NestedXml(0)));
  EXPECT_FALSE(Read("8MiB_and_1.plist", " " + padding + NestedXml(0)));
}
