// Text from outside: how deep JSON nests before it is parsed, and what of it may be printed.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "update/JsonDepth.h"
#include "update/VisibleText.h"

namespace {

TEST(JsonNestingPastLimit, CountsArraysAndObjectsOutsideStrings) {
  struct Case {
    const char* text;
    // One-based position of the bracket that opens the first level beyond the limit: in "[[[]]]"
    // the third bracket gives 3. No value means the text stays within the limit.
    std::optional<std::size_t> past;  // with a limit of 2
  };
  // Brackets inside strings do not count, and an escaped quote does not end a string. Closing
  // brackets with nothing open do not lower the depth below zero, so "]]][[[" passes the limit at
  // byte 6.
  const Case cases[] = {
      {"1", std::nullopt},
      {"[]", std::nullopt},
      {"[{}]", std::nullopt},
      {"[[],{},[]]", std::nullopt},
      {"[[[]]]", 3},
      {R"({"a":{"b":{}}})", 11},
      {R"(["[[[", "{{{"])", std::nullopt},
      {R"(["\"[[[", [1]])", std::nullopt},
      {R"(["\\", [[1]]])", 9},
      {"]]][[[", 6},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonNestingPastLimit(c.text, 2), c.past) << c.text;
  // Without a second argument the limit is 64 levels.
  EXPECT_EQ(JsonNestingPastLimit(std::string(64, '[') + std::string(64, ']')), std::nullopt);
  EXPECT_EQ(JsonNestingPastLimit(std::string(65, '[') + std::string(65, ']')), 65u);
}

TEST(VisibleText, EscapesControlsAndTerminalSequences) {
  struct Case {
    const char* text;
    const char* visible;
  };
  const Case cases[] = {
      {"plain text", "plain text"},
      {"two\nlines", "two\nlines"},
      {"windows\r\nlines", "windows\nlines"},
      {"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"bell\a, tab\t, lone\r, nul", "bell\\x07, tab\\x09, lone\\x0d, nul"},
      {"del\x7f", "del\\x7f"},
      {"c1 \u009b2J \u0085", "c1 \\u009b2J \\u0085"},
      {"中文 é \u00a0", "中文 é \u00a0"},
      {"cut \xc2", "cut \xc2"},
  };
  for (const Case& c : cases) EXPECT_EQ(VisibleText(c.text), c.visible) << c.text;
  // The explicit length carries the NUL into the string, where a plain literal would stop at it.
  EXPECT_EQ(VisibleText(std::string("a\0b", 3)), "a\\x00b");
}

}  // namespace
