// The six line rules of the store page (name, icons, hours, notes, map, services), each as a
// table of page fragments and the columns they fill.
#include <gtest/gtest.h>

#include <map>

#include "collectors/mcdonalds/mcdonalds_store_page.h"
#include "common/lines.h"
#include "common/text.h"
#include "tests/mcdonalds/mcdonalds_site.h"

namespace tovanel::mcdonalds {
namespace {

using testing::kStoreDataLine;
using testing::StorePage;

// Never asks to stop, so each page is read to its end unless a test passes its own check.
const StopRequested kNeverStop = [] { return false; };

struct RuleCase {
  const char* name;
  std::string fragment;                    // UTF-8 page lines from line 900 on
  std::map<Column, std::string> expected;  // UTF-8; every other column stays empty
  // When set, no closing lines follow, so the fragment's last line is the page's last and rules
  // that look past a line run out of lines.
  bool fragmentEndsPage = false;           // otherwise the page's closing lines follow
};

// StorePage puts the fragment after the fixture head. The two closing lines keep the fragment's
// own last line from being the page's last.
std::vector<std::string> PageLines(const RuleCase& c) {
  std::vector<std::string> lines = SplitLines(StorePage(c.fragment));
  if (!c.fragmentEndsPage) {
    lines.push_back("</body>");
    lines.push_back("</html>");
  }
  return lines;
}

// ReadStorePage fills the columns in Shift_JIS, as the last test shows. Converting each column to
// UTF-8 lets rows compare with the UTF-8 literals of the cases.
std::vector<std::string> ReadPageUtf8(const std::vector<std::string>& lines,
                                      const StopRequested& stop = kNeverStop) {
  StoreRow row(kColumnCount);
  ReadStorePage(lines, row, stop);
  for (std::string& value : row) value = ToUtf8(value);
  return row;
}

// Unlisted columns stay empty strings, so comparing whole rows also catches any column a rule
// fills by mistake.
std::vector<std::string> ExpectedRow(const std::map<Column, std::string>& expected) {
  std::vector<std::string> row(kColumnCount);
  for (const auto& [column, value] : expected) row[column] = value;
  return row;
}

void CheckRules(const std::vector<RuleCase>& cases) {
  for (const RuleCase& c : cases) {
    EXPECT_EQ(ReadPageUtf8(PageLines(c)), ExpectedRow(c.expected)) << c.name;
  }
}

// Rule A reads an h2 line that has a span end. The name is the span's text, and the reading is
// everything after </span> with tags and full-width parentheses removed, both trimmed. Entities
// are kept, the tag match is case-sensitive, and a later heading overwrites an earlier one.
TEST(McDonaldsStorePage, RuleANameAndReading) {
  CheckRules({
      {"name and reading",
       "<h2 class=\"shop-detail__name\"><span "
       "class=\"shop-detail__kana\">渋谷道玄坂店</span>（シブヤドウゲンザカテン）</h2>",
       {{kStoreName, "渋谷道玄坂店"}, {kStoreReading, "シブヤドウゲンザカテン"}}},
      {"entity kept in the name",
       "<h2><span>新宿M&amp;Kビル店</span>（シンジュクエムアンドケイビルテン）</h2>",
       {{kStoreName, "新宿M&amp;Kビル店"}, {kStoreReading, "シンジュクエムアンドケイビルテン"}}},
      {"blanks trimmed inside the parentheses",
       "  <h2><span> 渋谷店 </span>（ シブヤテン ）</h2>",
       {{kStoreName, "渋谷店"}, {kStoreReading, "シブヤテン"}}},
      {"full-width digits stay",
       "<h2><span>渋谷１号店</span>（シブヤ１ゴウテン）</h2>",
       {{kStoreName, "渋谷１号店"}, {kStoreReading, "シブヤ１ゴウテン"}}},
      {"later heading wins",
       "<h2><span>渋谷店</span>（シブヤテン）</h2>\n<h2><span>神泉店</span>（シンセンテン）</h2>",
       {{kStoreName, "神泉店"}, {kStoreReading, "シンセンテン"}}},
      {"without the span end nothing", "<h2>渋谷道玄坂店（シブヤドウゲンザカテン）</h2>", {}},
      {"reading is everything after the span end",
       "<h2><span>渋谷店</span><small>（シブヤテン）</small>駅前</h2>",
       {{kStoreName, "渋谷店"}, {kStoreReading, "シブヤテン駅前"}}},
      {"letter case matters", "<H2><span>渋谷店</span>（シブヤテン）</H2>", {}},
      {"invalid UTF-8 is one question mark",
       "<h2><span>\xe6\xb8渋谷店</span>（シブヤテン）</h2>",
       {{kStoreName, "?渋谷店"}, {kStoreReading, "シブヤテン"}}},
  });
}

// Rule B: a line with an icon class marks the next line as its column's value, tags removed. The
// address folds full-width digits, dashes and blanks to one byte and is trimmed, so 道玄坂２－６－１７
// becomes 道玄坂2-6-17 while １Ｆ keeps its Ｆ. The zip code is kept as written.
TEST(McDonaldsStorePage, RuleBIconRows) {
  // A line naming two icons takes the column found first in the rule's table, here seats before
  // phone. A value line is still tested as a marker itself.
  CheckRules({
      {"zip code",
       "<span class=\"icon-zip\" aria-hidden=\"true\"></span>\n<span>150-0043</span>",
       {{kZipCode, "150-0043"}}},
      {"address folded to one-byte digits and dashes",
       "<span class=\"icon-address\"></span>\n"
       "<span>東京都渋谷区道玄坂２－６－１７　渋東シネタワー１Ｆ</span>",
       {{kAddress, "東京都渋谷区道玄坂2-6-17 渋東シネタワー1Ｆ"}}},
      {"address with a horizontal bar and a trailing full-width blank",
       "<span class=\"icon-address\"></span>\n大阪市北区梅田１―１　",
       {{kAddress, "大阪市北区梅田1-1"}}},
      {"zip code is not folded",
       "<span class=\"icon-zip\"></span>\n１５０－００４３",
       {{kZipCode, "１５０－００４３"}}},
      {"phone inside a link",
       "<span class=\"icon-tel\"></span>\n<span><a href=\"tel:0334610000\">03-3461-0000</a></span>",
       {{kPhone, "03-3461-0000"}}},
      {"seats and parking",
       "<span class=\"icon-chair\"></span>\n<span>98席</span>\n"
       "<span class=\"icon-parking\"></span>\n<span>12台</span>",
       {{kSeats, "98席"}, {kParking, "12台"}}},
      {"first marker in table order wins",
       "<span class=\"icon-tel icon-chair\"></span>\n98席",
       {{kSeats, "98席"}}},
      {"value line is examined as a line too",
       "<span class=\"icon-tel\"></span>\n<span class=\"icon-zip\"></span>\n150-0043",
       {{kZipCode, "150-0043"}}},
      {"later row overwrites, invalid UTF-8 is one question mark",
       "<span class=\"icon-chair\"></span>\n98席\n<span class=\"icon-chair\"></span>\n9\xe5\xb8席",
       {{kSeats, "9?席"}}},
      {"no next line", "<span class=\"icon-tel\"></span>", {}, true},
  });
}

// Rule C: a th whose text is exactly 平日, 土曜 or 休日 takes the next three td lines as 店内, ドライブスルー and
// 朝マック. Empty and &mdash; cells are dropped, ?, 〜 and ⁓ become ～, and the rest are joined with 、.
// Other headings such as 平日(月～金) are ignored, and fewer than three lines after the heading fill
// nothing.
TEST(McDonaldsStorePage, RuleCOpeningHours) {
  CheckRules({
      {"empty cell dropped, question mark to tilde",
       "<th>平日</th>\n<td>7:00?23:00</td>\n<td>24時間営業</td>\n<td>&mdash;</td>",
       {{kWeekdayHours, "店内:7:00～23:00、ドライブスルー:24時間営業"}}},
      {"all three cells; every dash the code page lacks becomes the tilde",
       "  <th class=\"day\"><span>土曜</span></th>\n<td>6:00〜24:00</td>\n<td>6:00⁓24:00</td>\n"
       "<td>6:00～10:30</td>",
       {{kSaturdayHours, "店内:6:00～24:00、ドライブスルー:6:00～24:00、朝マック:6:00～10:30"}}},
      {"first cell empty",
       "<th>休日</th>\n<td></td>\n<td>24時間営業</td>\n<td>&mdash;</td>",
       {{kHolidayHours, "ドライブスルー:24時間営業"}}},
      {"only dashes", "<th>休日</th>\n<td>&mdash;</td>\n<td>&mdash;</td>\n<td>&mdash;</td>", {}},
      {"other headings leave the columns alone",
       "<th>平日</th>\n<td>7:00?23:00</td>\n<td></td>\n<td></td>\n"
       "<th>平日(月～金)</th>\n<td>9:00?17:00</td>\n<td></td>\n<td></td>\n"
       "<th>祝日</th>\n<td>9:00?17:00</td>\n<td></td>\n<td></td>\n"
       "<th>曜日</th>\n<th>店内</th>\n<th>ドライブスルー</th>\n<th>朝マック</th>",
       {{kWeekdayHours, "店内:7:00～23:00"}}},
      {"fewer than three cells left",
       "<th>平日</th>\n<td>7:00?23:00</td>\n<td>24時間営業</td>",
       {},
       true},
  });
}

// Rule D starts at a line holding </table><p class="note">. Tags are stripped, empty lines skipped
// and the texts joined with single blanks, for at most ten lines counting the start line. It stops
// at a div or a link line and never reads the page's last line.
TEST(McDonaldsStorePage, RuleDNotes) {
  // The start line holds 注1 and eleven lines follow with 注2 to 注12, so the ten-line cap ends the
  // notes at 注10.
  std::string longNotes = "</table><p class=\"note\">注1</p>";
  for (int n = 2; n <= 12; ++n) longNotes += "\n<p>注" + std::to_string(n) + "</p>";
  CheckRules({
      {"joined with blanks up to a div",
       "</table><p class=\"note\">※ 朝マックの販売時間は店舗により異なります。</p>\n<p></p>\n"
       "<p>※ 年末年始は営業時間が変更になる場合があります。</p>\n<div class=\"map\"></div>\n"
       "<p>地図の下</p>",
       {{kNotes,
         "※ 朝マックの販売時間は店舗により異なります。 ※ "
         "年末年始は営業時間が変更になる場合があります。"}}},
      {"ten lines at most, the marker line included",
       longNotes,
       {{kNotes, "注1 注2 注3 注4 注5 注6 注7 注8 注9 注10"}}},
      {"stops at a link",
       "</table><p class=\"note\">注1</p>\n<a href=\"/\">戻る</a>\n<p>注2</p>",
       {{kNotes, "注1"}}},
      {"the page's last line is never read",
       "</table><p class=\"note\">注1</p>\n<p>注2</p>\n<p>最終行</p>",
       {{kNotes, "注1 注2"}},
       true},
      {"other class", "</table><p class=\"notes\">注1</p>\n<p>注2</p>", {}},
      {"other closing tag", "</tr><td class=\"note\">注1</td>\n<p>注2</p>", {}},
  });
}

// Rule E: a line naming center_lat or center_lng gives that column the trimmed text after the
// first equals sign, with the semicolon dropped and the sign kept as written. A line naming both
// gives both columns the same text.
TEST(McDonaldsStorePage, RuleECoordinates) {
  CheckRules({
      {"latitude and longitude",
       "var center_lat = 35.658034;\nvar center_lng = 139.698212;",
       {{kLatitude, "35.658034"}, {kLongitude, "139.698212"}}},
      {"both on one line",
       "var center_lat = 35.658034, center_lng = 139.698212;",
       {{kLatitude, "35.658034, center_lng = 139.698212"},
        {kLongitude, "35.658034, center_lng = 139.698212"}}},
      {"written as the page has it", "  var center_lat=+35.6580;  ", {{kLatitude, "+35.6580"}}},
      {"without an equals sign", "var center_lat;\nvar center_lng;", {}},
      {"other variable", "var zoom = 17;", {}},
  });
}

// Rule F runs from a <ul class="icon"> line over the li lines after it. Each icon-N number becomes
// ServiceLabel(N), and the labels are joined with 、. The numbers 0 and 16 add nothing, and the
// walk stops at a div and never reads the page's last line.
TEST(McDonaldsStorePage, RuleFServices) {
  CheckRules({
      {"labels in list order",
       "<ul class=\"icon\">\n<li class=\"icon-1\"><img src=\"/img/wifi.png\" alt=\"\"></li>\n"
       "<li class=\"icon-3\"></li>\n<li class=\"icon-5\"></li>\n</ul>",
       {{kServices, "FREE WiFi、ドライブスルー、朝マック"}}},
      {"numbers 0 and 16 add nothing",
       "<ul class=\"icon\">\n<li class=\"icon-0\"></li>\n<li class=\"icon-6\"></li>\n"
       "<li class=\"icon-16\"></li>\n<li class=\"icon-15\"></li>\n</ul>",
       {{kServices, "McCafe by Barista、パーク&ゴー"}}},
      {"items that name no service",
       "<ul class=\"icon\">\n<li class=\"wifi\"></li>\n<li class=\"icon-2></li>\n"
       "<li class=\"icon-x\"></li>\n<li class=\"icon-04\"></li>\n</ul>",
       {{kServices, "客席100席以上"}}},
      {"stops at a div",
       "<ul class=\"icon\">\n<li class=\"icon-1\"></li>\n<div>\n<li class=\"icon-2\"></li>\n</ul>",
       {{kServices, "FREE WiFi"}}},
      {"the page's last line is never read",
       "<ul class=\"icon\">\n<li class=\"icon-1\"></li>\n<li class=\"icon-2\"></li>",
       {{kServices, "FREE WiFi"}},
       true},
      {"list without the icon class",
       "<ul class=\"icons\">\n<li class=\"icon-1\"></li>\n</ul>",
       {}},
  });
}

TEST(McDonaldsStorePage, OnlyLinesFromLine900AreExamined) {
  // The head already holds decoys of every rule; here one more straddles the boundary.
  std::vector<std::string> lines = SplitLines(StorePage(""));
  // StorePage("") is exactly kStoreDataLine lines long, so index kStoreDataLine is the first
  // examined line.
  ASSERT_EQ(lines.size(), kStoreDataLine);
  // A zip marker on the last unexamined line is not seen, so the value on the first examined line
  // after it fills no zip code.
  lines[kStoreDataLine - 1] = "<span class=\"icon-zip\"></span>";
  lines.push_back("<span>150-0043</span>");
  // This heading is the page's last line, yet rule A still reads it.
  lines.push_back("<h2><span>渋谷店</span>（シブヤテン）</h2>");
  EXPECT_EQ(ReadPageUtf8(lines),
            ExpectedRow({{kStoreName, "渋谷店"}, {kStoreReading, "シブヤテン"}}));

  // Back to kStoreDataLine lines with the heading on the last one: it lies before the examined
  // range, so the row stays empty.
  lines.resize(kStoreDataLine);
  lines.back() = "<h2><span>渋谷店</span>（シブヤテン）</h2>";
  EXPECT_EQ(ReadPageUtf8(lines), ExpectedRow({})) << "a page of 900 lines yields nothing";
}

TEST(McDonaldsStorePage, StopRequestEndsTheWalkAfterTheLineInHand) {
  const std::vector<std::string> lines = SplitLines(
      StorePage("<h2><span>渋谷店</span>（シブヤテン）</h2>\nvar center_lat = 35.6;\n</html>"));
  // With a check that always asks to stop, the walk still finishes the line in hand. The heading
  // fills name and reading, but the latitude line is never reached.
  EXPECT_EQ(ReadPageUtf8(lines, [] { return true; }),
            ExpectedRow({{kStoreName, "渋谷店"}, {kStoreReading, "シブヤテン"}}));

  const std::vector<std::string> services =
      SplitLines(StorePage("<ul class=\"icon\">\n<li class=\"icon-1\"></li>\n</ul>\n</html>"));
  // Here the first line only opens the list, so stopping after it leaves the services column
  // empty.
  EXPECT_EQ(ReadPageUtf8(services, [] { return true; }), ExpectedRow({}));
}

// ServiceLabel gives Shift_JIS bytes, and an empty string for 0, 16 and -1. The unconverted row
// shows the hours column is Shift_JIS too, with ? written as the full-width tilde.
TEST(McDonaldsStorePage, ConvertedTextsAreShiftJis) {
  EXPECT_EQ(ServiceLabel(15), "\x83\x70\x81\x5b\x83\x4e&\x83\x53\x81\x5b");  // パーク&ゴー
  EXPECT_EQ(ServiceLabel(0), "");
  EXPECT_EQ(ServiceLabel(16), "");
  EXPECT_EQ(ServiceLabel(-1), "");
  StoreRow row(kColumnCount);
  ReadStorePage(
      SplitLines(StorePage("<th>平日</th>\n<td>7:00?8:00</td>\n<td></td>\n<td></td>\n</html>")),
      row, kNeverStop);
  EXPECT_EQ(row[kWeekdayHours],
            "\x93\x58\x93\xe0:7:00\x81\x60"
            "8:00");  // 店内:7:00～8:00
}

}  // namespace
}  // namespace tovanel::mcdonalds
