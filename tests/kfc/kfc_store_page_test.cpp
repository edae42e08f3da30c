/*
 * Tests for the KFC store-page readers: kfc::ReadItems filling a row of kfc::kColumnCount columns
 * from the items of a data line, kfc::BrandListText joining card and e-money entries, and
 * kfc::FindDataLine picking the data line out of a page. Most cases go through ColumnsOf, which
 * wraps a UTF-8 fragment between an opening item and a closing item. It converts the fragment with
 * FromUtf8, splits it with SplitItems, reads it and turns every column back with ToUtf8.
 * ExpectColumns then checks one 1-based column per case, each on a fresh row, so cases never share
 * state. The stop predicate is kNeverStop except in the tests that check stopping.
 */
#include "collectors/kfc/kfc_store_page.h"

#include <gtest/gtest.h>

#include "common/text.h"

namespace tovanel {
namespace {

// Stop predicate that never asks to stop, so the readers walk every item or line they are given.
const auto kNeverStop = [] { return false; };

// A data line in Shift_JIS and its items, which are views into it.
struct ItemLine {
  // items holds views into line, so line must be built first. The declaration order of the two
  // members makes it so, since members are initialised in that order and not in the order of the
  // initialiser list.
  explicit ItemLine(std::string text) : line(std::move(text)), items(SplitItems(line)) {}
  // Copying is deleted because a copy's views would still point into the source's line and dangle
  // once the source goes away.
  ItemLine(const ItemLine&) = delete;
  ItemLine& operator=(const ItemLine&) = delete;

  std::string line;
  std::vector<std::string_view> items;
};
// What column 10 must hold when the transit card key is read with the value 1.
const std::string kTransitNote = "〇 ※PiTaPaはご利用いただけません。";

// The 28 columns (UTF-8, column n at n - 1) that the items of a data line give. The fragment
// stands between an opening and a closing item, as on a store page.
std::vector<std::string> ColumnsOf(const std::string& fragment) {
  // The closing updated_at item keeps the fragment's own items from being the line's last item,
  // which the readers never read (see NeverReadsTheLastItemOfTheLine).
  const std::string line = "{const CURRENT_POINT = {\"key\": \"1301\", " + fragment +
                           ", \"updated_at\": \"2024-03-01\"}";
  std::vector<std::string> row(kfc::kColumnCount);
  // The temporary ItemLine lives to the end of this full expression, so its views stay valid for
  // the whole ReadItems call.
  kfc::ReadItems(ItemLine(FromUtf8(line)).items, row, kNeverStop);
  for (std::string& value : row) value = ToUtf8(value);
  return row;
}

struct ColumnCase {
  std::string fragment;
  // ExpectColumns subtracts one from this; a 0 would wrap to the largest size_t and make at()
  // throw.
  std::size_t column;  // 1-based
  std::string expected;
};

void ExpectColumns(const std::vector<ColumnCase>& cases) {
  for (const ColumnCase& c : cases) {
    // at() rather than [] turns a column beyond the row into a thrown error instead of a read past
    // its end.
    EXPECT_EQ(ColumnsOf(c.fragment).at(c.column - 1), c.expected)
        << "column " << c.column << " of " << c.fragment;
  }
}

// Keys match case-sensitively, so "TEL" and "fax" fill nothing. A null value leaves the column
// empty, and a repeated key overwrites. The value is taken after the item's colon, not after the
// place the key was found: in "備考": "ご予約はtel" the key tel is found at the value's end, before its
// closing quote, and column 5 gets the whole value. In "tel": "FAX" both keys match, but tel comes
// first in the table, so column 5 gets FAX and column 6 stays empty.
TEST(ReadKfcItems, PlainValuesByKey) {
  ExpectColumns({
      {R"("郵便番号": "160-0023")", 3, "160-0023"},
      {R"("オーナー": "日本KFCホールディングス")", 25, "日本KFCホールディングス"},
      {R"("tel": "03-3342-1234")", 5, "03-3342-1234"},
      {R"("TEL": "03-3342-1234")", 5, ""},
      {R"("FAX": "03-3342-1235")", 6, "03-3342-1235"},
      {R"("fax": "03-3342-1235")", 6, ""},
      {R"("FAX": null)", 6, ""},
      {R"("name": "ケンタッキーフライドチキン 新宿西口店")", 2,
       "ケンタッキーフライドチキン 新宿西口店"},
      {R"("address": "東京都新宿区西新宿1-1-3 小田急新宿ミロード1階")", 4,
       "東京都新宿区西新宿1-1-3 小田急新宿ミロード1階"},
      {R"("latitude": "35.690921")", 26, "35.690921"},
      {R"("longitude": "139.697723")", 27, "139.697723"},
      // A later item overwrites, also with an empty value.
      {R"("郵便番号": "160-0023", "郵便番号": "160-0024")", 3, "160-0024"},
      {R"("tel": "03-3342-1234", "tel": "")", 5, ""},
      // The key must be followed by a double quote, but may stand anywhere in the item.
      {R"(name: "新宿西口店")", 2, ""},
      {R"("備考": "ご予約はtel")", 5, "ご予約はtel"},
      // Only the first key of the table that matches handles the item.
      {R"("tel": "FAX")", 5, "FAX"},
      {R"("tel": "FAX")", 6, ""},
  });
}

// Columns 2, 26 and 27 are set only while still empty. "kana_name" ends in name followed by a
// quote, so it is read as name and blocks the later name item. An empty or null first value leaves
// the column empty, so the next name still fills it.
TEST(ReadKfcItems, NameLatitudeAndLongitudeKeepTheirFirstValue) {
  ExpectColumns({
      {R"("kana_name": "シンジュクニシグチテン", "name": "新宿西口店")", 2,
       "シンジュクニシグチテン"},
      {R"("name": "", "name": "新宿西口店")", 2, "新宿西口店"},
      {R"("name": null, "name": "新宿西口店")", 2, "新宿西口店"},
      {R"("latitude": "35.690921", "latitude": "35.000000")", 26, "35.690921"},
      {R"("longitude": "139.697723", "longitude": "139.000000")", 27, "139.697723"},
  });
}

// The address item is the last one read: items after it, even a second address, leave their
// columns empty, while a latitude before it is kept. Its value also ends at the comma, since the
// comma splits the item in two.
TEST(ReadKfcItems, AddressEndsTheReading) {
  ExpectColumns({
      {R"("address": "東京都千代田区丸の内1-9-1, グラントウキョウノースタワー")", 4,
       "東京都千代田区丸の内1-9-1"},
      {R"("address": "東京都新宿区", "latitude": "35.690921")", 26, ""},
      {R"("address": "東京都新宿区", "tel": "03-3342-1234")", 5, ""},
      {R"("latitude": "35.69", "address": "東京都新宿区", "latitude": "36.00")", 26, "35.69"},
      {R"("address": "東京都新宿区", "address": "東京都港区")", 4, "東京都新宿区"},
  });
}

// Fifteen keys by nine values give 135 cases. "全面禁煙" lands in column 22 because it ends in 禁煙
// followed by a quote.
TEST(ReadKfcItems, MarksForEveryMarkKey) {
  const std::vector<std::pair<std::string, std::size_t>> markKeys = {
      {"ponta", 8},
      {"QRコード決済", 12},
      {"ジェフグルメカード利用", 13},
      {"ジェフグルメカード販売", 14},
      {"ケンタッキーモーニング", 15},
      {"カフェメニュー", 16},
      {"ドライブスルー", 17},
      {"クラッシャーズ", 18},
      {"低アレルゲンメニュー", 19},
      {"パーキング", 20},
      {"無線LAN対応", 21},
      {"禁煙", 22},
      {"全面禁煙", 22},
      {"出前館実施有無", 23},
      {"Uber実施有無", 24},
  };
  // A 1, quoted or padded with blanks, gives 〇; 0, 2 or any other text gives ×; an empty string or
  // null leaves the column empty.
  const std::vector<std::pair<std::string, std::string>> values = {
      {"1", "〇"}, {R"("1")", "〇"},   {R"(" 1 ")", "〇"}, {"0", "×"},   {R"("0")", "×"},
      {"2", "×"},  {R"("あり")", "×"}, {R"("")", ""},      {"null", ""},
  };
  std::vector<ColumnCase> cases;
  for (const auto& [key, column] : markKeys) {
    for (const auto& [value, mark] : values) {
      cases.push_back({"\"" + key + "\": " + value, column, mark});
    }
  }
  ExpectColumns(cases);
}

// Weekday pieces get the prefix 平日/, weekend ones get 土日祝/ and the note gets none. The non-empty
// pieces are joined with one blank in the order the items come. A repeated key adds a second piece
// instead of replacing the first.
TEST(ReadKfcItems, HoursJoinTheNonEmptyPiecesInItemOrder) {
  ExpectColumns({
      {R"("平日営業時間": "10:00～22:00", "土日祝営業時間": "10:00～21:00", "営業時間備考": "年末年始は営業時間が変更になります")",
       7, "平日/10:00～22:00 土日祝/10:00～21:00 年末年始は営業時間が変更になります"},
      {R"("平日営業時間": "", "土日祝営業時間": "11:00～20:00")", 7, "土日祝/11:00～20:00"},
      {R"("営業時間備考": "24時間営業")", 7, "24時間営業"},
      {R"("営業時間備考": "臨時休業中", "平日営業時間": "10:00～22:00")", 7,
       "臨時休業中 平日/10:00～22:00"},
      {R"("平日営業時間": "10:00～22:00", "平日営業時間": "11:00～21:00")", 7,
       "平日/10:00～22:00 平日/11:00～21:00"},
      {R"("平日営業時間": null, "土日祝営業時間": null)", 7, ""},
  });
}

// A list is built only when its head item holds 1. Each following entry with 1 adds the text after
// the full-width colon, joined with " / ", and an entry with 0 is skipped. In the first case the
// QRコード決済 item carries neither word and so ends the card list.
TEST(ReadKfcItems, CardAndElectronicMoneyLists) {
  ExpectColumns({
      {R"("クレジットカード": 1, "クレジットカード：VISA": 1, "クレジットカード：JCB": 0, "クレジットカード：AMEX": 1, "QRコード決済": 1)",
       9, "VISA / AMEX"},
      {R"("クレジットカード": "1", "クレジットカード：VISA": "1", "クレジットカード：Diners Club": 1)",
       9, "VISA / Diners Club"},
      {R"("クレジットカード": 0, "クレジットカード：VISA": 1, "クレジットカード：JCB": 1)", 9, ""},
      {R"("クレジットカード": null, "クレジットカード：VISA": 1)", 9, ""},
      // The entries end at the first item without the list's word.
      {R"("クレジットカード": 1, "クレジットカード：VISA": 1, "ponta": 1, "クレジットカード：JCB": 1)",
       9, "VISA"},
      {R"("電子マネー": 1, "電子マネー：交通系ICカード": 1, "電子マネー：楽天Edy": 1, "電子マネー：nanaco": 0, "電子マネー：WAON": 1)",
       11, "交通系ICカード / 楽天Edy / WAON"},
      {R"("電子マネー": 1, "電子マネー：nanaco": 0)", 11, ""},
      {R"("電子マネー": 0, "電子マネー：iD": 1)", 11, ""},
  });
}

// Once set, the note survives a later 0 for the same key. An e-money entry containing 交通系ICカード
// followed by a quote sets the note too, while a 0 there leaves it unset. The ponta item ends the
// e-money list.
TEST(ReadKfcItems, TransitCardNote) {
  ExpectColumns({
      {R"("交通系ICカード": 1)", 10, kTransitNote},
      {R"("交通系ICカード": "1")", 10, kTransitNote},
      {R"("交通系ICカード": 0)", 10, ""},
      {R"("交通系ICカード": null)", 10, ""},
      {R"("交通系ICカード": 1, "交通系ICカード": 0)", 10, kTransitNote},
      // An e-money entry for transit cards is read again as the transit card key.
      {R"("電子マネー": 1, "電子マネー：交通系ICカード": 1, "ponta": 0)", 10, kTransitNote},
      {R"("電子マネー": 1, "電子マネー：交通系ICカード": 0, "電子マネー：WAON": 1, "ponta": 0)", 10,
       ""},
  });
}

// An item holding two keys is handled by the one that comes first in the key table, wherever
// each stands in the item. Every key is tried against the key after it, with the value 1.
TEST(ReadKfcItems, TheEarlierKeyOfTheTableHandlesAnItemWithTwoKeys) {
  struct KeyColumn {
    std::string key;
    std::size_t column;
    std::string valueOfOne;  // what the key writes for the value 1
  };
  const std::vector<KeyColumn> table = {
      {"郵便番号", 3, "1"},
      {"オーナー", 25, "1"},
      {"tel", 5, "1"},
      {"FAX", 6, "1"},
      {"平日営業時間", 7, "平日/1"},
      {"土日祝営業時間", 7, "土日祝/1"},
      {"営業時間備考", 7, "1"},
      {"ドライブスルー", 17, "〇"},
      {"パーキング", 20, "〇"},
      {"ジェフグルメカード利用", 13, "〇"},
      {"ジェフグルメカード販売", 14, "〇"},
      {"ponta", 8, "〇"},
      {"無線LAN対応", 21, "〇"},
      {"ケンタッキーモーニング", 15, "〇"},
      {"禁煙", 22, "〇"},
      {"クレジットカード", 9, ""},  // no entries follow
      {"低アレルゲンメニュー", 19, "〇"},
      {"カフェメニュー", 16, "〇"},
      {"QRコード決済", 12, "〇"},
      {"交通系ICカード", 10, kTransitNote},
      {"電子マネー", 11, ""},
      {"Uber実施有無", 24, "〇"},
      {"出前館実施有無", 23, "〇"},
      {"クラッシャーズ", 18, "〇"},
      {"name", 2, "1"},
      {"latitude", 26, "1"},
      {"longitude", 27, "1"},
      {"address", 4, "1"},
  };
  // With 28 entries this checks 27 adjacent pairs; writing n + 1 < size rather than n < size - 1
  // also keeps an empty table from wrapping around.
  for (std::size_t n = 0; n + 1 < table.size(); ++n) {
    const KeyColumn& earlier = table[n];
    const KeyColumn& later = table[n + 1];
    // The item opens with the later key and its quote and holds the earlier key only after it. For
    // the first pair this gives "オーナー"郵便番号": 1, which must put 1 in column 3 and leave column 25
    // empty.
    const std::string fragment = "\"" + later.key + "\"" + earlier.key + "\": 1";
    const std::vector<std::string> row = ColumnsOf(fragment);
    EXPECT_EQ(row.at(earlier.column - 1), earlier.valueOfOne) << fragment;
    // Pairs sharing a column, such as the two hours keys in column 7, skip this check, since that
    // column already holds the earlier key's value.
    if (later.column != earlier.column) {
      EXPECT_EQ(row.at(later.column - 1), "") << fragment;
    }
  }
}

// The key item is at 0 and the e-money head at 1, the index given to BrandListText, followed by
// three entries. The nanaco entry closes the line, so neither BrandListText nor ReadItems reads
// it.
TEST(KfcListText, NeverReadsTheLastItemOfTheLine) {
  const ItemLine data(FromUtf8(
      R"({"key": "2601", "電子マネー": 1, "電子マネー：交通系ICカード": 1, "電子マネー：ICOCA": 1, "電子マネー：nanaco": 1})"));
  const std::vector<std::string_view>& items = data.items;
  EXPECT_EQ(ToUtf8(kfc::BrandListText(items, 1, FromUtf8("電子マネー"), kNeverStop)),
            "交通系ICカード / ICOCA");

  std::vector<std::string> row(kfc::kColumnCount);
  kfc::ReadItems(items, row, kNeverStop);
  EXPECT_EQ(ToUtf8(row[kfc::kElectronicMoney]), "交通系ICカード / ICOCA");
}

// Twenty-one entries follow the head item at index 1, and only CARD1 to CARD19 may appear in the
// result.
TEST(KfcListText, ReadsAtMostNineteenEntries) {
  std::string line = R"({"key": "1301", "クレジットカード": 1)";
  std::string expected;
  for (int n = 1; n <= 21; ++n) {
    const std::string brand = "CARD" + std::to_string(n);
    line += ", \"クレジットカード：" + brand + "\": 1";
    if (n <= 19) expected += (expected.empty() ? "" : " / ") + brand;
  }
  line += R"(, "updated_at": "2024-03-01"})";
  EXPECT_EQ(ToUtf8(kfc::BrandListText(ItemLine(FromUtf8(line)).items, 1,
                                      FromUtf8("クレジットカード"), kNeverStop)),
            expected);
}

// The predicate asks to stop on its second poll, yet both name and tel are written. The poll comes
// after an item is handled, so the item in hand is finished before reading ends.
TEST(ReadKfcItems, StopRequestEndsTheReadingAfterTheCurrentItem) {
  const ItemLine data(
      FromUtf8(R"({"name": "新宿西口店", "tel": "03-3342-1234", "郵便番号": "160-0023"})"));
  const std::vector<std::string_view>& items = data.items;
  std::vector<std::string> row(kfc::kColumnCount);
  int polls = 0;
  kfc::ReadItems(items, row, [&polls] { return ++polls >= 2; });
  EXPECT_EQ(ToUtf8(row[kfc::kStoreName]), "新宿西口店");
  EXPECT_EQ(ToUtf8(row[kfc::kPhone]), "03-3342-1234");
  EXPECT_EQ(row[kfc::kZipCode], "");
}

struct DataLineCase {
  std::vector<std::string> lines;
  std::string expected;
};

// A line qualifies when, after leading and trailing blanks and tabs are trimmed, the text from its
// second byte reads cons in lower case and the line holds CURRENT_POINT in upper case. The first
// such line is returned trimmed and converted, and having no such line gives an empty string.
TEST(FindKfcDataLine, TakesTheFirstConsLineWithCurrentPoint) {
  const std::vector<DataLineCase> cases = {
      {{"<script>", R"({const CURRENT_POINT = {"name": "新宿西口店"};)", "</script>"},
       R"({const CURRENT_POINT = {"name": "新宿西口店"};)"},
      {{"\t  {const CURRENT_POINT = {};  \t"}, "{const CURRENT_POINT = {};"},
      {{"xconst CURRENT_POINT = 1;"}, "xconst CURRENT_POINT = 1;"},
      // The first byte is never looked at, so a line that begins with "cons" does not qualify.
      {{"const CURRENT_POINT = {};"}, ""},
      {{"{Const CURRENT_POINT = {};"}, ""},
      {{"{const current_point = {};"}, ""},
      {{R"({console.log("map ready")})", "{const CURRENT_POINT = 2;"}, "{const CURRENT_POINT = 2;"},
      {{"{const CURRENT_POINT = 1;", "{const CURRENT_POINT = 2;"}, "{const CURRENT_POINT = 1;"},
      // A stray byte is one "?" (it used to empty the whole line).
      {{"{const CURRENT_POINT = {\"name\": \"\xff\"};"},
       "{const CURRENT_POINT = {\"name\": \"?\"};"},
      {{"", "   "}, ""},
      {{}, ""},
  };
  for (const DataLineCase& c : cases) {
    EXPECT_EQ(ToUtf8(kfc::FindDataLine(c.lines, kNeverStop)), c.expected) << c.expected;
  }
}

// The predicate asks to stop at once, so the qualifying second line is never reached and the
// result is empty.
TEST(FindKfcDataLine, StopRequestEndsTheWalk) {
  const std::vector<std::string> lines = {"<script>", "{const CURRENT_POINT = 1;"};
  EXPECT_EQ(kfc::FindDataLine(lines, [] { return true; }), "");
}

}  // namespace
}  // namespace tovanel
