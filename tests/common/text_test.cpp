// The text rules on Shift_JIS byte strings. Cases are written in UTF-8 and converted with
// FromUtf8(), except where raw bytes matter.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/codepage.h"
#include "common/lines.h"
#include "common/text.h"
#include "tests/support/temp_dir.h"

namespace tovanel {
namespace {

std::string S(std::string_view utf8) {
  return FromUtf8(utf8);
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
      {"é", "?"},  // not in the code page
      // Characters that glibc's code page 932 has and Windows' has not: the Linux bytes stay.
      {"¢£¥¬", "\x81\x91\x81\x92\x5c\x81\xca"},
      {"—‖‾−", "\x81\x5c\x81\x61\x7e\x81\x7c"},
      {"ⅰ纊", "\xfa\x40\xfa\x5c"},   // IBM extensions rather than their NEC-selected copies
      {"\xee\x80\x80", "\xf0\x40"},  // U+E000: the user-defined area
      {"a😀b", "a?b"},                // a four-byte sequence is one character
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

TEST(ToUtf8, DecodesAsCodePage932) {
  struct Case {
    std::string sjis, expected;
  };
  const std::string bad = "\xEF\xBF\xBD";  // U+FFFD
  const std::vector<Case> cases = {
      {"\x5c\x7e", "\\~"},
      {"\xb1\xdf", "ｱﾟ"},
      {"\x81\x60\x81\x7c\x81\x5c\x81\x61", "～－―∥"},
      {"\x81\x91\x81\xca\xee\xf9", "￠￢￢"},  // NEC-selected and IBM "￢" alike
      {"\x87\x40\xfa\x40\xed\x40", "①ⅰ纊"},
      {"\xf0\x40\xf9\xfc", "\xee\x80\x80\xee\x9d\x97"},  // the user-defined area
      {std::string("\0", 1), std::string("\0", 1)},
      // A byte that starts no character is U+FFFD and the next byte starts afresh.
      {"\x80\xa0\xfd\xfe\xff", bad + bad + bad + bad + bad},
      {"x\x81", "x" + bad},                         // a lead byte at the end
      {"\x81\x7f\x81,", bad + "\x7f" + bad + ","},  // trail bytes are 0x40-0xFC but 0x7F
      {"\x85\x40\xfc\xfc", bad + "@" + bad + bad},  // pairs that are no character
      {"\x81\x81\x40", "＝@"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToUtf8(c.sjis), c.expected) << ::testing::PrintToString(c.sjis);
  }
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

// Strict UTF-8 decoded the plain way, to check the block-wise check against.
bool WellFormedReference(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto lead = static_cast<unsigned char>(text[pos]);
    const std::size_t length = lead < 0x80                   ? 1
                               : lead >= 0xC0 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF8 ? 4
                                                             : 0;
    if (length == 0 || pos + length > text.size()) return false;
    std::uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[pos + k]);
      if ((next & 0xC0) != 0x80) return false;
      codePoint = codePoint << 6 | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < least[length] || codePoint > 0x10FFFF ||
        (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
      return false;
    }
    pos += length;
  }
  return true;
}

TEST(KeepsAsciiStructure, TakesWellFormedTextAtAnyPositionAndNothingElse) {
  const std::string_view wellFormed[] = {"\xC2\x80",         "\xC2\xA5",         "\xDF\xBF",
                                         "\xE0\xA0\x80",     "\xE3\x81\x82",     "\xED\x9F\xBF",
                                         "\xEE\x80\x80",     "\xEF\xBF\xBF",     "\xF0\x90\x80\x80",
                                         "\xF0\x9F\x8D\x94", "\xF4\x8F\xBF\xBF", "\xE2\x80\xBE"};
  const std::string_view malformed[] = {"\xC0\xA2",
                                        "\xC1\xBF",
                                        "\xE0\x80\xA2",
                                        "\xE0\x9F\xBF",
                                        "\xED\xA0\x80",
                                        "\xED\xBF\xBF",
                                        "\xF0\x80\x80\xA2",
                                        "\xF0\x8F\xBF\xBF",
                                        "\xF4\x90\x80\x80",
                                        "\xF5\x80\x80\x80",
                                        "\xFF",
                                        "\x80",
                                        "\xBF",
                                        "\xE3\x81",
                                        "\xE3\x81\x82\x82",
                                        "\xC2",
                                        "\xF0\x9F\x8D",
                                        "\xE3\x81"
                                        "a"};
  // Every block position, and Japanese text around as in the real file.
  for (std::size_t offset = 0; offset < 140; ++offset) {
    for (const bool japanese : {false, true}) {
      const std::string before = japanese
                                     ? std::string(offset % 3, 'a') + std::string(offset / 3, 'x')
                                     : std::string(offset, 'a');
      const std::string after = japanese ? "\xE3\x81\x82\xE6\x9D\xB1,\"" : "\"";
      for (const std::string_view sequence : wellFormed) {
        EXPECT_TRUE(KeepsAsciiStructure(before + std::string(sequence) + after)) << offset;
        EXPECT_TRUE(KeepsAsciiStructure(before + std::string(sequence))) << offset;
      }
      for (const std::string_view sequence : malformed) {
        EXPECT_FALSE(KeepsAsciiStructure(before + std::string(sequence) + after)) << offset;
        EXPECT_FALSE(KeepsAsciiStructure(before + std::string(sequence))) << offset;
      }
    }
  }
  EXPECT_TRUE(KeepsAsciiStructure(""));
}

TEST(KeepsAsciiStructure, AgreesWithAPlainDecoderOnRandomBytes) {
  std::mt19937 random(7);
  const unsigned char alphabet[] = {'a',  '"',  ',',  0x80, 0x81, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                    0xC0, 0xC2, 0xDF, 0xE0, 0xE3, 0xED, 0xEF, 0xF0, 0xF4, 0xF5};
  int wellFormed = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 200, 'a');
    for (char& c : text) {
      if (random() % 4 == 0) c = static_cast<char>(alphabet[random() % sizeof alphabet]);
    }
    // Mostly whole sequences, so that well-formed texts come up too.
    if (round % 2 == 0) {
      text.clear();
      while (text.size() < 150) {
        const std::string_view pieces[] = {
            "ab,",          "\xE3\x81\x82", "\xC2\xA5",        "\xF0\x9F\x8D\x94",
            "\xED\x9F\xBF", "\xE0\xA0\x80", "\xF4\x8F\xBF\xBF"};
        text += pieces[random() % std::size(pieces)];
        if (random() % 60 == 0) text += static_cast<char>(alphabet[random() % sizeof alphabet]);
      }
    }
    const bool expected = WellFormedReference(text);
    wellFormed += expected ? 1 : 0;
    ASSERT_EQ(KeepsAsciiStructure(text), expected) << ::testing::PrintToString(text);
  }
  EXPECT_GT(wellFormed, 2000);
}

// ReplaceAll as it was written first: a forward walk for boundaries and upper-cased copies.
std::string ReplaceAllReference(std::string_view text, std::string_view old,
                                std::string_view replacement) {
  if (old.empty() || text.empty()) return std::string(text);
  const auto upper = [](std::string_view bytes) {
    std::string result(bytes);
    for (std::size_t pos = 0; pos < result.size();) {
      const bool pair =
          IsLeadByte(static_cast<unsigned char>(result[pos])) && pos + 1 < result.size();
      if (!pair && result[pos] >= 'a' && result[pos] <= 'z')
        result[pos] = static_cast<char>(result[pos] - 32);
      pos += pair ? 2 : 1;
    }
    return result;
  };
  const std::string upperText = upper(text);
  const std::string upperOld = upper(old);
  std::vector<bool> boundary(text.size() + 1, false);
  for (std::size_t pos = 0; pos < text.size();) {
    boundary[pos] = true;
    pos += IsLeadByte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
  }
  std::string result;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (boundary[pos] && upperText.compare(pos, upperOld.size(), upperOld) == 0) {
      result += replacement;
      pos += old.size();
    } else {
      result += text[pos++];
    }
  }
  return result;
}

TEST(ReplaceAll, AgreesWithTheFirstWayOnRandomShiftJisBytes) {
  std::mt19937 random(11);
  const char alphabet[] = {'"',    'a',    'A',    'n',    ' ',    '<',    '>',    '\x81', '\x82',
                           '\x93', '\xE0', '\x40', '\x4F', '\x50', '\x58', '\x5C', '\x7C', '\xB1'};
  const std::string_view olds[] = {"\"",       " ",        "  ",   "<br>", "null", "a",
                                   "\x81\x40", "\x82\x50", "\x81", "\x40", "\xB1"};
  for (int round = 0; round < 20000; ++round) {
    std::string text(random() % 40, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    for (const std::string_view old : olds) {
      ASSERT_EQ(ReplaceAll(text, old, "#"), ReplaceAllReference(text, old, "#"))
          << ::testing::PrintToString(text) << " / " << ::testing::PrintToString(old);
      ASSERT_EQ(ReplaceAll(text, old, ""), ReplaceAllReference(text, old, ""));
    }
    // The folds one by one, as they were applied first.
    std::string folded = text;
    const std::pair<std::string_view, std::string_view> folds[] = {
        {"\x81\x40", " "}, {"\x81\x7c", "-"}, {"\x81\x5c", "-"}, {"\x82\x50", "1"},
        {"\x82\x51", "2"}, {"\x82\x52", "3"}, {"\x82\x53", "4"}, {"\x82\x54", "5"},
        {"\x82\x55", "6"}, {"\x82\x56", "7"}, {"\x82\x57", "8"}, {"\x82\x58", "9"},
        {"\x82\x4f", "0"}};
    for (const auto& [from, to] : folds) folded = ReplaceAllReference(folded, from, to);
    ASSERT_EQ(NormalizeWidth(text), folded) << ::testing::PrintToString(text);
  }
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

// Every line of PageLines, once by number and once in order; both must agree.
std::vector<std::string> LinesOf(const PageLines& page) {
  std::vector<std::string> byNumber;
  for (std::size_t i = 0; i < page.size(); ++i) byNumber.emplace_back(page[i]);
  std::vector<std::string> inOrder;
  for (const std::string_view line : page) inOrder.emplace_back(line);
  EXPECT_EQ(byNumber, inOrder);
  return byNumber;
}

// PageLines cuts as SplitLines does, by number past every stride of its index too, and a page
// of empty lines costs no string per line.
TEST(PageLines, CutsLikeSplitLines) {
  std::string many;
  for (int i = 0; i < 40; ++i)
    many += std::string(static_cast<std::size_t>(i % 3), 'x') + (i % 2 ? "\r\n" : "\n");
  const std::vector<std::string> texts = {"",           "a",  "a\r\nb\rc\n",
                                          "\n\n\r\r\n", many, std::string(1000, '\n')};
  for (const std::string& text : texts)
    EXPECT_EQ(LinesOf(PageLines(text)), SplitLines(text)) << text;
  const std::vector<std::string> given = {"<h4>", "", "x", "", "", "", "", "", "", "last"};
  EXPECT_EQ(LinesOf(PageLines(given)), given);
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
    EXPECT_EQ(LinesOf(ReadPageLines(path)), c.lines) << c.content;
  }
  std::ofstream(path, std::ios::binary) << " \xe6\x9d\xb1\xff\t\r\nnext";
  EXPECT_EQ(ReadConvertedFirstLine(path), S("東?"));
  std::filesystem::remove(path);
  EXPECT_TRUE(ReadLines(path).empty());
  EXPECT_EQ(ReadConvertedFirstLine(path), "");
}

}  // namespace
}  // namespace tovanel
