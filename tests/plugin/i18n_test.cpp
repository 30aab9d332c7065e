/*
 * Checks the translation table by setting its language directly and looking up keys. Most keys are
 * the Chinese texts themselves, so a Chinese host gets them back as they are, while other
 * languages get English. The last test adds the conversion to the encoding of the current C
 * locale, which it switches as it goes.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <memory>

#include "i18n/Myi18.h"

// A symbolic key such as "AEFxPlug::Name" is not readable text, so it needs an entry for Chinese
// as well.
TEST(Translations, ChineseHostKeepsChineseKeysAndTranslatesSymbolicOnes) {
  Myi18 table;
  table.language = "zh_CN";
  EXPECT_EQ(table.tr("检测到新版本"), "检测到新版本");
  EXPECT_EQ(table.tr("AEFxPlug::Name"), "青鸢影像AI抠图");
  EXPECT_EQ(table.tr("关于"), "关于");
}

TEST(Translations, EveryOtherLanguageSeesEnglish) {
  // Languages without a translation of their own, and empty text, are treated like English.
  for (const char* language : {"en_US", "ja_JP", "de_DE", ""}) {
    Myi18 table;
    table.language = language;
    EXPECT_EQ(table.tr("检测到新版本"), "New version detected") << language;
    EXPECT_EQ(table.tr("AEFxPlug::Name"), "Quillmatte") << language;
    EXPECT_EQ(table.tr("人V2"), "people_V2") << language;
    EXPECT_EQ(table.tr("最新版本"), "The latest version of") << language;
  }
}

// A missing entry shows its key and not an empty label, in Chinese as in any other language.
TEST(Translations, UnknownKeysComeBackUnchanged) {
  for (const char* language : {"zh_CN", "en_US", "fr_FR"}) {
    Myi18 table;
    table.language = language;
    EXPECT_EQ(table.tr("Quillmatte New version detected"), "Quillmatte New version detected");
    EXPECT_EQ(table.tr(""), "");
  }
}

TEST(Translations, StartsInEnglish) {
  const Myi18 table;
  EXPECT_EQ(table.language, "en_US");
  EXPECT_EQ(table.tr_ns("仅显示蒙版").utf8(), "Show mask only");
}

TEST(Translations, UiTextIsInTheApplicationEncodingOrNull) {
  Myi18 table;
  std::setlocale(LC_ALL, "C.UTF-8");
  // The caller owns the returned text and must release it with free, which the pointer does here
  // even if a check fails.
  const std::unique_ptr<char, decltype(&std::free)> english(table.tr_ui("仅显示蒙版"), &std::free);
  ASSERT_TRUE(english);
  EXPECT_STREQ(english.get(), "Show mask only");

  table.language = "zh_CN";
  const std::unique_ptr<char, decltype(&std::free)> chinese(table.tr_ui("仅显示蒙版"), &std::free);
  ASSERT_TRUE(chinese);
  EXPECT_STREQ(chinese.get(), "仅显示蒙版");

  std::setlocale(LC_ALL, "C");  // ASCII cannot hold Chinese
  // Text the encoding cannot hold gives null, so callers need a fallback; there is nothing to
  // free.
  EXPECT_EQ(table.tr_ui("仅显示蒙版"), nullptr);
}
