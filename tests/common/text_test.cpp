// The text rules on Shift_JIS byte strings. Cases are written in UTF-8 and converted with Sjis(),
// except where raw bytes matter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/lines.h"
#include "common/text.h"
#include "tests/support/temp_dir.h"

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
      // Any byte from 0x80 opens a sequence: bit 0x20 clear two bytes, set three.
      {"\x80\x80x", std::string("\0x", 2)},
      {"\xa0\x80\x80", std::string("\0", 1)},
      {std::string("a\0b", 3), std::string("a\0b", 3)},
      {"", ""},
      // A malformed sequence is one "?" and the rest still converts; the byte that broke it
      // begins the next character.
      {"a\xff", "a?"},
      {"\xf0\x80\x80\x80", std::string("\0?", 2)},  // no four-byte form: three bytes, a stray
      {"\xe6\x9d", "?"},                            // a sequence that runs past the end
      {"ok\xe6\x41\x41", "ok?AA"},                  // a following byte outside 0x80-0xBF
      {"\xe6\x9d\xb1\xe6,\"\xe4\xba\xac", S("東?,\"京")},
      {"\xc3\xe6\x9d\xb1", S("?東")},  // the breaking byte opens the next sequence
      {"x\x80", "x?"},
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

std::vector<std::string> Items(std::string line) {
  const std::vector<std::string_view> views = SplitItems(line);
  return {views.begin(), views.end()};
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
      // No closing quote: the rest of the line, less a final quote that closes it.
      {"\"abc", {"abc"}},
      {"\"a\"\"bc", {"a\"bc"}},
      {"\"a\"\"", {"a"}},
      {"\"", {""}},
      {"x,\"a\"\"b\"\"\",\"c\"\"\"",
       {"x", "a\"b\"", "c\""}},  // a doubled quote, then the closing one
      {"{\"a\": 1, \"b\": \"x,y\"}", {"{\"a\": 1", " \"b\": \"x", "y\"}"}},
      {" \"k\": \"v\"", {" \"k\": \"v\""}},  // a blank first: never a quoted string
  };
  for (const auto& c : cases) EXPECT_EQ(Items(c.line), c.expected) << c.line;
}

// The line used to lose the last byte of an unterminated quoted item, which cut a double-byte
// character in half and left a lone lead byte in the CSV.
TEST(SplitItems, UnterminatedQuoteKeepsItsLastCharacterWhole) {
  EXPECT_EQ(Items(S("\"東京")), std::vector<std::string>{S("東京")});
  EXPECT_EQ(Items(S("a, \"b\": 1,\"東京都")),
            (std::vector<std::string>{"a", " \"b\": 1", S("東京都")}));
}

// Every item is a view into the line, quoted ones with doubled quotes included.
TEST(SplitItems, ItemsAreViewsIntoTheLine) {
  std::string line = "a,\"b\"\"c\",\"d\", e,";
  const std::vector<std::string_view> items = SplitItems(line);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.end()),
            (std::vector<std::string>{"a", "b\"c", "d", " e", ""}));
  for (const std::string_view item : items) {
    EXPECT_GE(item.data(), line.data());
    EXPECT_LE(item.data() + item.size(), line.data() + line.size());
  }
}

// A reader made at a mark cuts the same items from there on as a walk from the start.
TEST(ItemReader, ResumesAtAnyMark) {
  const std::vector<std::string> lines = {"a, b,c",
                                          ",",
                                          "a,",
                                          "\"x,y\",z",
                                          "\"a\"b,c",
                                          "\"a\"\"b\",c,\"d\"\"\",",
                                          "{\"a\": 1, \"b\": \"x,y\"}",
                                          "\"abc",
                                          "",
                                          ",,,"};
  for (const std::string& line : lines) {
    std::vector<std::string> all;
    std::vector<ItemMark> marks;
    ItemReader reader(line);
    while (true) {
      marks.push_back(reader.Mark());
      const std::optional<std::string_view> item = reader.Next();
      if (!item) break;
      all.emplace_back(*item);
    }
    EXPECT_EQ(all, Items(line)) << line;
    for (std::size_t k = 0; k < marks.size(); ++k) {
      std::vector<std::string> rest;
      ItemReader resumed(line, marks[k]);
      while (const std::optional<std::string_view> item = resumed.Next()) rest.emplace_back(*item);
      EXPECT_EQ(rest,
                std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(k), all.end()))
          << line << " from item " << k;
    }
  }
}

TEST(EncodePathSegment, EncodesAllButUnreservedBytes) {
  struct Case {
    std::string text, expected;
  };
  const std::vector<Case> cases = {
      {"13001", "13001"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"1301?x=1", "1301%3Fx%3D1"},
      {"../list", "..%2Flist"},
      {"a/b", "a%2Fb"},
      {"..", "%2E%2E"},
      {".", "%2E"},
      {"a b#%", "a%20b%23%25"},
      {S("東"), "%93%8C"},
      {std::string("\0", 1), "%00"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EncodePathSegment(c.text), c.expected) << c.text;
}

TEST(ItemValue, TakesTheValueAfterTheFirstColon) {
  struct Case {
    std::string item;
    ValueAs form;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {" \"open\": \"10:00-22:00\"", ValueAs::Text, "10:00-22:00"},
      {" \"tel\": null", ValueAs::Text, ""},
      {" \"tel\": \"null\"", ValueAs::Text, ""},
      {" \"tel\": NULL", ValueAs::Text, "NULL"},
      {" \"a\": 1", ValueAs::Mark, std::string(kMarkYes)},
      {" \"a\": \"1\"", ValueAs::Mark, std::string(kMarkYes)},
      {" \"a\": 0", ValueAs::Mark, std::string(kMarkNo)},
      {" \"a\": 10", ValueAs::Mark, std::string(kMarkNo)},
      {" \"a\": \"\"", ValueAs::Mark, ""},
      {" \"a\": null", ValueAs::Mark, ""},
      {":", ValueAs::Text, ""},
      {"x", ValueAs::Text, ""},
      {" no colon", ValueAs::Text, ""},
      {" \"u\": \"a\\/b\\n\\u3042\"", ValueAs::Text, "a\\/b\\n\\u3042"},  // escapes stay as written
  };
  for (const auto& c : cases) EXPECT_EQ(ItemValue(c.item, c.form), c.expected) << c.item;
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
  std::string noiseLine = noise;
  EXPECT_FALSE(SplitItems(noiseLine).empty());
  EXPECT_LE(FromUtf8(noise).size(), noise.size());
  EXPECT_LE(StripTags(noise).size(), noise.size());
  std::string commas(10'000'000, ',');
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

// Files read whole or by their first line; a one-line file takes a shortcut that must agree.
TEST(ReadLines, ReadsFilesAsLines) {
  testing::TempDir folder;
  const auto path = folder.Db() / "tmp.dat";
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"", {}},           {"abc", {"abc"}},       {"abc\r\n", {"abc"}},
      {"abc\n", {"abc"}}, {"abc\r", {"abc"}},     {"abc\n\n", {"abc", ""}},
      {"\n", {""}},       {"a\r\nb", {"a", "b"}}, {"a\n\r", {"a", ""}},
  };
  for (const auto& c : cases) {
    std::ofstream(path, std::ios::binary) << c.content;
    EXPECT_EQ(ReadLines(path), c.lines) << c.content;
    EXPECT_EQ(ReadFirstLine(path), c.lines.empty() ? "" : c.lines.front()) << c.content;
  }
  std::ofstream(path, std::ios::binary) << " \xe6\x9d\xb1\xff\t\r\nnext";
  EXPECT_EQ(ReadConvertedFirstLine(path), S("東?"));
  std::filesystem::remove(path);
  EXPECT_TRUE(ReadLines(path).empty());
  EXPECT_EQ(ReadConvertedFirstLine(path), "");
}

}  // namespace
}  // namespace tovanel
