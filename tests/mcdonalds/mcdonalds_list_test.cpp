// The list page rules: the query encoding, the announced count and the store links.
#include <gtest/gtest.h>

#include "collectors/mcdonalds/mcdonalds_list.h"
#include "common/lines.h"
#include "common/text.h"

namespace tovanel::mcdonalds {
namespace {

// Stop predicate that never asks to stop.
const StopRequested kNeverStop = [] { return false; };

// Each byte of the UTF-8 text is handled alone. Letters, digits and !$'()*-._@ stay as they are,
// and a blank becomes +. Every other byte, ~ included, becomes % and two lower-case hex digits.
TEST(McDonaldsListQuery, FormEncodesEveryByteButTheSafeOnes) {
  struct Case {
    std::string utf8;
    std::string encoded;
  };
  const std::vector<Case> cases = {
      {"東京都", "%e6%9d%b1%e4%ba%ac%e9%83%bd"},
      {"神奈川県", "%e7%a5%9e%e5%a5%88%e5%b7%9d%e7%9c%8c"},
      {"AZaz09!$'()*-._@", "AZaz09!$'()*-._@"},
      {"a b", "a+b"},
      {"~/&=+%?#,:;\"<>", "%7e%2f%26%3d%2b%25%3f%23%2c%3a%3b%22%3c%3e"},
      {std::string("\x01\x7f\xff", 3), "%01%7f%ff"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(EncodeListQuery(c.utf8), c.encoded) << c.utf8;
}

// The prefecture is given in the readers' encoding via FromUtf8, yet the query carries its UTF-8
// bytes, the same as EncodeListQuery("東京都").
TEST(McDonaldsListQuery, AddressCarriesThePrefectureAsUtf8) {
  EXPECT_EQ(ListPageAddress("https://map.example", FromUtf8("東京都")),
            "https://map.example/list?q=%e6%9d%b1%e4%ba%ac%e9%83%bd");
}

// The first <h4> line holding 件 decides. After tags, blanks and commas are dropped, the number
// right before the first 件 is read. Text before the number, full-width digits, a blank inside it,
// a value past 32 bits or a stray byte gives 0, while a minus sign is kept.
TEST(McDonaldsStoreCount, ReadsTheNumberBeforeTheFirstCountUnit) {
  struct Case {
    const char* name;
    std::string page;
    int expected;
  };
  const std::vector<Case> cases = {
      {"plain", "<h4>12件</h4>", 12},
      {"thousands separator", "<h4 class=\"count\"><span>1,234</span>件</h4>", 1234},
      {"blanks around the number", "  <h4>  <b>7</b>  件</h4>  ", 7},
      {"only the first unit counts", "<h4>3件中 1件目</h4>", 3},
      {"text before the number", "<h4>北海道の店舗 56件</h4>", 0},
      {"full-width digits", "<h4>５６件</h4>", 0},
      {"blank inside the number", "<h4>1 234件</h4>", 0},
      {"too large for 32 bits", "<h4>9,999,999,999件</h4>", 0},
      {"no number", "<h4>件</h4>", 0},
      {"negative", "<h4>-3件</h4>", -3},
      {"heading without unit passed over", "<h4>店舗一覧</h4>\n<h4>5件</h4>", 5},
      {"first heading with unit wins", "<h4>5件</h4>\n<h4>9件</h4>", 5},
      {"not a heading", "<p>5件</p>\n<div><h4>6件</h4></div>", 0},
      {"letter case matters", "<H4>5件</H4>", 0},
      {"heading split over lines", "<h4>\n5件\n</h4>", 0},
      {"invalid UTF-8", "<h4>5\xff件</h4>", 0},
      {"empty page", "", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadStoreCount(SplitLines(c.page), kNeverStop), c.expected) << c.name;
  }
}

// The poll comes after each line. The first line has no unit, so when the poll asks to stop the
// result stays 0 after one poll. A count already read on the first line is kept even though the
// predicate asks to stop.
TEST(McDonaldsStoreCount, StopRequestEndsTheWalkAfterTheLineInHand) {
  const auto lines = SplitLines("<h4>店舗一覧</h4>\n<h4>5件</h4>");
  int polls = 0;
  EXPECT_EQ(ReadStoreCount(lines, [&polls] { return ++polls >= 1; }), 0);
  EXPECT_EQ(polls, 1);
  EXPECT_EQ(ReadStoreCount(SplitLines("<h4>5件</h4>"), [] { return true; }), 5);
}

// A link counts only when the line, after leading blanks, starts with <a and one blank, and the
// href is double-quoted with /map/ in lower case. Otherwise the result is nullopt, and /map/ with
// nothing after it gives an empty code.
TEST(McDonaldsStoreLink, CutsTheCodeFromTheLinkAddress) {
  struct Case {
    const char* name;
    std::string line;
    std::optional<std::string> code;
  };
  const std::vector<Case> cases = {
      {"plain", "<a href=\"/map/13101\">", "13101"},
      {"indented with attributes",
       "\t  <a class=\"shop\" href=\"/map/13101\" target=\"_blank\">渋谷店</a>", "13101"},
      {"no closing quote", "<a href=\"/map/13101>渋谷店</a>", std::nullopt},
      {"single quotes", "<a href='/map/13101'>", std::nullopt},
      {"other link", "<a href=\"/list?q=%e6%9d%b1\">東京都</a>", std::nullopt},
      {"map in upper case", "<a href=\"/MAP/13101\">", std::nullopt},
      {"not at the line start", "<li><a href=\"/map/13101\">", std::nullopt},
      {"tab instead of blank", "<a\thref=\"/map/13101\">", std::nullopt},
      {"bare anchor", "<a ", std::nullopt},
      {"longer path", "<a href=\"/shop/map/13101\">", "/shop13101"},
      {"absolute address", "<a href=\"https://map.example/map/13101\">", "//map.example13101"},
      {"empty code", "<a href=\"/map/\">", ""},
      // A stray byte is one "?"; the link after it is read as ever.
      {"invalid UTF-8", "<a title=\"\xe6\x9d\" href=\"/map/13101\">", "13101"},
  };
  for (const Case& c : cases) EXPECT_EQ(StoreLinkCode(c.line), c.code) << c.name;
}

}  // namespace
}  // namespace tovanel::mcdonalds
