// The text rules on Shift_JIS byte strings. Cases are written in UTF-8 and converted with Sjis(),
// except where raw bytes matter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/lines.h"
#include "common/text.h"

namespace tovanel {
namespace {

std::string S(std::string_view utf8) {
  return Sjis(utf8);
}

TEST(TrimBlanks, RemovesControlBytesAndBlanksAtBothEndsOnly) {
  EXPECT_EQ(TrimBlanks(" \t a b \r\n"), "a b");
  EXPECT_EQ(TrimBlanks(S("　a")), S("　a"));  // a full-width space is text
  EXPECT_EQ(TrimBlanks(std::string("\0\x1f x\x20", 5)), "x");
  EXPECT_EQ(TrimBlanks(" \t\r\n "), "");
  EXPECT_EQ(TrimBlanks(""), "");
}

TEST(FindText, FindsOnlyOccurrencesThatBeginACharacter) {
  struct Case {
    std::string text, part;
    std::size_t expected;
  };
  const std::vector<Case> cases = {
      {S("東京都府中市"), S("京都府"), 3},
      {"abcabc", "c", 3},
      {"abc", "C", 0},  // letter case matters
      {"", "a", 0},
      {"abc", "", 0},
      // "ア" is 0x83 0x41: the trail byte 0x41 is "A" but never starts a match.
      {S("ア"), "A", 0},
      {S("アA"), "A", 3},
      // A lead byte swallows the next byte even when the text is not Shift_JIS.
      {"\x82/map/", "/map/", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(FindText(c.text, c.part), c.expected) << c.text;
}

TEST(ReplaceAll, ReplacesEveryOccurrenceIgnoringAsciiCase) {
  struct Case {
    std::string text, old, replacement, expected;
  };
  const std::vector<Case> cases = {
      {"AbAB", "ab", "x", "xx"},
      {"a<BR>b<br />c", "<br>", " ", "a b<br />c"},
      {"aaaa", "aa", "a", "aa"},  // no overlap, the new text is not searched again
      {"abc", "", "x", "abc"},    // empty old changes nothing
      {"xnullx", "NULL", "", "xx"},
      {S("アa"), "A", "-", S("ア-")},  // the trail byte 0x41 of "ア" stays
      {S("ｱ a"), "a", "b", S("ｱ b")},
      {S("ヂ"), S("ア"), "x", S("ヂ")},  // trail bytes 0x61 and 0x41 are not letters
      {S("１２３－４５"), S("－"), "-", S("１２３-４５")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.old, c.replacement), c.expected) << c.text;
  }
}

TEST(FromUtf8, EncodesAsCodePage932) {
  struct Case {
    std::string utf8, expected;
  };
  const std::vector<Case> cases = {
      {"abc", "abc"},
      {"東京都", "\x93\x8c\x8b\x9e\x93\x73"},
      {"〜", "\x81\x60"},  // wave dash
      {"～", "\x81\x60"},  // full-width tilde
      {"〇×", "\x81\x5a\x81\x7e"},
      {"ｱ", "\xb1"},
      {"é", "?"},      // not in the code page
      {"a😀b", "a?b"},  // a four-byte sequence is one character
      {"a\xff", ""},   // a malformed byte empties the whole text
      // Any byte from 0x80 opens a sequence: bit 0x20 clear two bytes, set three.
      {"\x80\x80x", std::string("\0x", 2)},
      {"\xa0\x80\x80", std::string("\0", 1)},
      {"\xf0\x80\x80\x80", ""},  // no valid four-byte sequence: three bytes, then a stray
      {"\xe6\x9d", ""},          // a sequence that runs past the end
      {"ok\xe6\x41\x41", ""},    // a following byte outside 0x80-0xBF
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FromUtf8(c.utf8), c.expected) << c.utf8;
}

TEST(ToUtf8, RoundTripsShiftJis) {
  EXPECT_EQ(ToUtf8(S("マクドナルド店舗 - 東京都 : 3/120件 取得中")),
            "マクドナルド店舗 - 東京都 : 3/120件 取得中");
  EXPECT_EQ(ToUtf8("a\xff"
                   "b"),
            "a\xEF\xBF\xBD"
            "b");
}

TEST(SplitItems, CutsAtCommasWithQuoting) {
  struct Case {
    std::string line;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a, b,c", {"a", " b", "c"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"x,y\",z", {"x,y", "z"}},
      {"\"a\"b,c", {"a", "b", "c"}},  // the next item starts right after the closing quote
      {"\"key\":\"value\"", {"key", ":\"value\""}},
      {"\"a\"\"b\",c", {"a\"b", "c"}},
      {"\"\",x", {"", "x"}},
      {"\"abc", {"ab"}},  // no closing quote: the rest without its last byte
      {"\"a\"\"bc", {"a\"b"}},
      {"\"", {""}},
      {"{\"a\": 1, \"b\": \"x,y\"}", {"{\"a\": 1", " \"b\": \"x", "y\"}"}},
      {" \"k\": \"v\"", {" \"k\": \"v\""}},  // a blank first: never a quoted string
  };
  for (const auto& c : cases) EXPECT_EQ(SplitItems(c.line), c.expected) << c.line;
}

TEST(ItemValue, TakesTheValueAfterTheFirstColon) {
  struct Case {
    std::string item;
    bool asMark;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" \"open\": \"10:00-22:00\"", false, "10:00-22:00"},
      {" \"tel\": null", false, ""},
      {" \"tel\": \"null\"", false, ""},
      {" \"tel\": NULL", false, "NULL"},
      {" \"a\": 1", true, std::string(kMarkYes)},
      {" \"a\": \"1\"", true, std::string(kMarkYes)},
      {" \"a\": 0", true, std::string(kMarkNo)},
      {" \"a\": 10", true, std::string(kMarkNo)},
      {" \"a\": \"\"", true, ""},
      {" \"a\": null", true, ""},
      {":", false, ""},
      {"x", false, ""},
      {" no colon", false, ""},
      {" \"u\": \"a\\/b\\n\\u3042\"", false, "a\\/b\\n\\u3042"},  // escapes stay as written
  };
  for (const auto& c : cases) EXPECT_EQ(ItemValue(c.item, c.asMark), c.expected) << c.item;
}

TEST(StripTags, RemovesEveryTag) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"a<b>c</b>d", "acd"},
      {"x < y", "x < y"},
      {"1<2>3", "13"},
      {"<<b>>", ">"},
      {"a>b", "a>b"},
      {"a<br\n/>b", "ab"},
      {"&amp; <i>x</i>", "&amp; x"},
      {"", ""},
      {S("<span>ア</span>店"), S("ア店")},
  };
  for (const auto& c : cases) EXPECT_EQ(StripTags(c.text), c.expected) << c.text;
}

TEST(NormalizeWidth, FoldsSpacesDashesAndDigits) {
  EXPECT_EQ(NormalizeWidth(S("１２３－４５　６")), "123-45 6");
  EXPECT_EQ(NormalizeWidth(S("０７８９―")), "0789-");
  EXPECT_EQ(NormalizeWidth(S("ＡＢＣ ー ‐")), S("ＡＢＣ ー ‐"));
}

TEST(BytesAt, CutsOneBasedInclusiveRanges) {
  EXPECT_EQ(BytesAt("\"addr\": x", 2, 5), "addr");
  EXPECT_EQ(BytesAt("ab", 2, 5), "b");
  EXPECT_EQ(BytesAt("ab", 3, 5), "");
  EXPECT_EQ(BytesAt("ab", 0, 1), "");
}

// Large inputs must stay linear: a quadratic rule would not finish these in a test's time.
TEST(TextRules, HandleLongLinesOfNoise) {
  std::string noise(20'000'000, '\0');
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919) % 251);
  EXPECT_EQ(FindText(noise, "never-there"), 0u);
  EXPECT_FALSE(SplitItems(noise).empty());
  EXPECT_EQ(FromUtf8(noise), "");
  EXPECT_LE(StripTags(noise).size(), noise.size());
  const std::string commas(10'000'000, ',');
  EXPECT_EQ(SplitItems(commas).size(), commas.size() + 1);
  EXPECT_EQ(ReplaceAll(std::string(10'000'000, 'a'), "A", "").size(), 0u);
}

}  // namespace
}  // namespace tovanel

namespace tovanel {
namespace {

TEST(SplitLines, BreaksAtCrLfLfOrCr) {
  struct Case {
    std::string text;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\nc\rd", {"a", "b", "c", "d"}},
      {"a\n", {"a"}},
      {"a\n\rb", {"a", "", "b"}},
      {"\n\n", {"", ""}},
      {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitLines(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace tovanel
