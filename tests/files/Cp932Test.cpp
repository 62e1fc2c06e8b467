/*
 * Checks the cp932 helpers against fixed byte tables: which bytes open a two-byte character, that
 * FromUtf8 and ToUtf8 turn each listed pair into each other, that FromUtf8 gives no value for text
 * CP932 cannot hold or for broken UTF-8, that ToUtf8 shows bad bytes as U+FFFD, and that
 * FromUtf8Replacing writes '?' and reports it.
 */
#include <gtest/gtest.h>

#include <string>

#include "files/Cp932.h"

TEST(Cp932, LeadBytes) {
  struct Case {
    int byte;
    bool lead;
  };
  // The true cases are the edges of the two lead ranges, 0x81–0x9F and 0xE0–0xFC; 0xA0 and 0xFD
  // sit just outside them, and 0xB1 and 0xDF are one-byte half-width katakana.
  const Case cases[] = {{0x00, false}, {0x41, false}, {0x80, false}, {0x81, true},
                        {0x9F, true},  {0xA0, false}, {0xB1, false}, {0xDF, false},
                        {0xE0, true},  {0xFC, true},  {0xFD, false}, {0xFF, false}};
  for (const Case& c : cases) EXPECT_EQ(cp932::IsLeadByte(std::uint8_t(c.byte)), c.lead) << c.byte;
}

TEST(Cp932, ConvertsBothWays) {
  struct Case {
    std::string utf8, cp932;
  };
  const Case cases[] = {
      {"", ""},
      {"abc 123", "abc 123"},
      {"タイプ：ドレミ", "\x83\x5E\x83\x43\x83\x76\x81\x46\x83\x68\x83\x8C\x83\x7E"},
      {"着メロ", "\x92\x85\x83\x81\x83\x8D"},
      {"ｱ", "\xB1"},             // half-width katakana: one byte
      {"\\~", "\x5C\x7E"},       // ASCII stays ASCII
      {"～", "\x81\x60"},        // the Windows mapping of the wave dash
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp932::FromUtf8(c.utf8), c.cp932) << c.utf8;
    EXPECT_EQ(cp932::ToUtf8(c.cp932), c.utf8) << c.utf8;
  }
  std::string longText;
  // Each ド is three UTF-8 bytes and two CP932 bytes (83 68), so 1000 of them must give exactly
  // 2000 bytes.
  for (int i = 0; i < 1000; ++i) longText += "ド";
  const auto bytes = cp932::FromUtf8(longText);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(bytes->size(), 2000u);
  EXPECT_EQ(cp932::ToUtf8(*bytes), longText);
}

TEST(Cp932, FromUtf8RefusesWhatCp932CannotHold) {
  EXPECT_FALSE(cp932::FromUtf8("caf\xC3\xA9").has_value());      // é
  EXPECT_FALSE(cp932::FromUtf8("\xF0\x9F\x8E\xB5").has_value());  // 🎵
  EXPECT_FALSE(cp932::FromUtf8("a\xFF").has_value());            // not UTF-8
  EXPECT_FALSE(cp932::FromUtf8("\xE3\x83").has_value());         // cut short
}

TEST(Cp932, ToUtf8ShowsBadBytesAsReplacementCharacters) {
  EXPECT_EQ(cp932::ToUtf8("a\x80" "b"), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(cp932::ToUtf8("--\x83"), "--\xEF\xBF\xBD");  // a lead byte cut off at the end
  // Only the trailing lone lead byte is replaced; the whole ド before it converts normally.
  EXPECT_EQ(cp932::ToUtf8("\x83\x68\x83"), "ド\xEF\xBF\xBD");
}

TEST(Cp932, FromUtf8ReplacingTakesWhateverAFileHolds) {
  struct Case {
    const char* what;
    std::string utf8, cp932;
    bool replaced;
  };
  // A UTF-8 sequence broken mid-text becomes '?', but one cut off at the very end is dropped
  // without counting as a replacement.
  const Case cases[] = {
      {"all of it CP932", "着メロ 1>2", "\x92\x85\x83\x81\x83\x8D 1>2", false},
      // Linux input methods give the JIS forms; they have CP932 forms all the same.
      {"wave dash and minus", "〜−", "\x81\x60\x81\x7C", false},
      {"no CP932 form", "caf\xC3\xA9 \xF0\x9F\x8E\xB5!", "caf? ?!", true},
      {"not UTF-8", "a\xFF" "b\xE3\x83" "c", "a?b?c", true},
      {"cut off at the end", "ab\xE3\x83", "ab", false},
  };
  for (const Case& c : cases) {
    bool replaced = false;
    EXPECT_EQ(cp932::FromUtf8Replacing(c.utf8, replaced), c.cp932) << c.what;
    EXPECT_EQ(replaced, c.replaced) << c.what;
  }
}
