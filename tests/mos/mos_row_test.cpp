// Row building: record fragments as they stand in the data file, and the columns they give.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "collectors/mos/mos_data_file.h"
#include "collectors/mos/mos_store_row.h"
#include "common/text.h"

namespace tovanel::mos {
namespace {

// Base passed to BuildMosStoreRow; every detail URL the cases expect begins with it, so code 02110
// gives this plus "/shop/detail/?shop_cd=02110".
constexpr const char* kSite = "https://www.mos.jp";

// Columns of a row in UTF-8, cut from a fragment (UTF-8, one line) from its first item.
std::vector<std::string> RowOf(
    const std::string& fragment, std::function<bool()> terminated = [] { return false; }) {
  // Cut with the default encoding, a UTF-8 fragment must be recognised as UTF-8, so the row below
  // comes from the UTF-8 path.
  const MosDataFile data = CutMosDataLine(fragment);
  EXPECT_EQ(data.encoding, MosLineEncoding::Utf8);
  // Only this build gets the caller's callback, so a callback that counts its calls, as in
  // TerminationEndsTheWalkAfterTheItemInHand, sees this walk alone and not the check below.
  std::vector<std::string> row = BuildMosStoreRow(data, MosRecordStart{}, kSite, terminated);
  // The line converted as a whole gives the same bytes.
  const auto never = [] { return false; };
  // Both check builds run without termination, so the encoding asked for is the only difference
  // between them, and every case checks both paths before its columns are compared.
  const MosDataFile converted = CutMosDataLine(fragment, MosLineEncoding::ShiftJis);
  EXPECT_EQ(BuildMosStoreRow(converted, MosRecordStart{}, kSite, never),
            BuildMosStoreRow(data, MosRecordStart{}, kSite, never));
  // Each value is turned into UTF-8 so the expectations can be written as UTF-8 literals; where a
  // character has no equivalent, as the emoji in NotesWithEmojiAndWaveDash, the expected column
  // holds "?".
  for (std::string& value : row) value = ToUtf8(value);
  return row;
}

// One parameter of MosRowTest: a fragment that starts at a record's first item and the columns it
// must give; name labels it in test names and output.
struct RowCase {
  const char* name;
  std::string fragment;
  std::map<MosColumn, std::string> expected;  // every other column is empty
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RowCase& c, std::ostream* out) {
  *out << c.name;
}

class MosRowTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(MosRowTest, GivesTheColumns) {
  const RowCase& c = GetParam();
  const std::vector<std::string> row = RowOf(c.fragment);
  // Asserted rather than expected: the loop below indexes row by every column up to
  // kMosColumnCount and would read past a shorter row.
  ASSERT_EQ(row.size(), 18u);
  for (int column = 0; column < kMosColumnCount; ++column) {
    const auto found = c.expected.find(static_cast<MosColumn>(column));
    // A column missing from the map must be empty; the message counts columns from 1, so a failure
    // in column 0 is reported as column 1.
    EXPECT_EQ(row[column], found == c.expected.end() ? "" : found->second)
        << "column " << column + 1;
  }
}

// ZipOfSevenDigits joins 160 and 0022 into 〒160-0022, while six or eight digits, or a zip1 with no
// zip2 after it, give no zip. RecordWithoutSortRunsIntoTheNext traces a walk past a record's end:
// with no "sort", the first store's items run on into the second's until "sort": 2. Code and name
// are then the second store's, the telephone stays 092-725-8181 because the second store's tel1 is
// null, the menu holds flags from both, and store 3 is never read.
const RowCase kRowCases[] = {
    {"CodeNameAndDetailPage",
     R"({"id": 1, "shop_cd": "02110", "name": "モスバーガー新宿南口店", "sort": 1})",
     {{kMosCode, "02110"},
      {kMosName, "モスバーガー新宿南口店"},
      {kMosDetailUrl, "https://www.mos.jp/shop/detail/?shop_cd=02110"}}},
    {"CodeEncodedInTheDetailPage",
     R"({"id": 1, "shop_cd": "02/1?0", "sort": 1})",
     {{kMosCode, "02/1?0"}, {kMosDetailUrl, "https://www.mos.jp/shop/detail/?shop_cd=02%2F1%3F0"}}},
    {"NoCodeNoDetailPage",
     R"({"id": 1, "shop_cd": "", "name": "新店舗", "sort": 1})",
     {{kMosName, "新店舗"}}},
    {"ItemOpeningWithAQuoteMatchesNoKey",
     R"("shop_cd": "02110", "name": "新宿店", "sort": 1})",
     {{kMosName, "新宿店"}}},
    {"ZipOfSevenDigits",
     R"({"id": 1, "zip1": "160", "zip2": "0022", "sort": 1})",
     {{kMosZip, "〒160-0022"}}},
    {"ZipOfSixBytes", R"({"id": 1, "zip1": "060", "zip2": "063", "sort": 1})", {}},
    {"ZipOfEightBytes", R"({"id": 1, "zip1": "1600", "zip2": "0022", "sort": 1})", {}},
    {"ZipAsLastItem", R"({"id": 1, "zip1": "1600022")", {}},
    {"Telephone",
     R"({"id": 1, "tel1": "03", "tel2": "3354", "tel3": "0050", "sort": 1})",
     {{kMosTelephone, "03-3354-0050"}}},
    {"TelephoneAreaCodeNull",
     R"({"id": 1, "tel1": null, "tel2": "3354", "tel3": "0050", "sort": 1})",
     {}},
    {"TelephoneWithOneItemAfter", R"({"id": 1, "tel1": "03", "tel2": "3354")", {}},
    {"ThreeOpeningHours",
     R"({"id": 1, "wday_open": "07:00", "wday_close": "23:00", "sat_open": "08:00", )"
     R"("sat_close": "翌2:00", "hol_open": "09:00", "hol_close": "21:00", "sort": 1})",
     {{kMosWeekdayHours, "07:00～23:00"},
      {kMosSaturdayHours, "08:00～翌2:00"},
      {kMosHolidayHours, "09:00～21:00"}}},
    {"HoursWithoutClosingOrOpening",
     R"({"id": 1, "wday_open": "07:00", "wday_close": "", "sat_open": null, "sat_close": "22:00", )"
     R"("hol_open": "09:00", "hol_close": "21:00", "sort": 1})",
     {{kMosHolidayHours, "09:00～21:00"}}},
    {"AddressFoldsWidth",
     R"({"id": 1, "addr_all": " 東京都渋谷区道玄坂２－６－１７　渋東シネタワー１Ｆ　", "sort": 1})",
     {{kMosAddress, "東京都渋谷区道玄坂2-6-17 渋東シネタワー1Ｆ"}}},
    {"AddressWithHorizontalBars",
     R"({"id": 1, "addr_all": "東京都豊島区西池袋１―２１―９", "sort": 1})",
     {{kMosAddress, "東京都豊島区西池袋1-21-9"}}},
    {"AccessLineBreaksAndSpaces",
     R"({"id": 1, "access": "A駅<br>B駅<BR>C駅<br />D駅　E駅    F駅", "sort": 1})",
     {{kMosAccess, "A駅 B駅 C駅 D駅 E駅  F駅"}}},
    {"AccessCutAtAComma",
     R"({"id": 1, "access": "河原町駅 徒歩2分, 祇園四条駅 徒歩5分", "sort": 1})",
     {{kMosAccess, "河原町駅 徒歩2分"}}},
    {"NotesWithEmojiAndWaveDash",
     R"({"id": 1, "free_text": "限定バーガー🍔<br>年末年始は 10:00〜18:00", "sort": 1})",
     {{kMosNotes, "限定バーガー? 年末年始は 10:00～18:00"}}},
    {"Coordinates",
     R"({"id": 1, "lat": "35.688356", "lon": 139.701226, "sort": 1})",
     {{kMosLatitude, "35.688356"}, {kMosLongitude, "139.701226"}}},
    {"FlagsOnOffAndWithoutHandler",
     R"({"id": 1, "sv01": "1", "sv05": "10", "sv06": "0", "sv14": "", "sv15": "1", "sv19": null, )"
     R"("sv16": 1, "sv20": "01", "sort": 1})",
     {{kMosMenu, "朝モス、MOSグッズ販売"}, {kMosPayment, "バーコード決済、Dポイント"}}},
    {"EveryFlagOn",
     R"({"id": 1, "sv01": "1", "sv02": "1", "sv03": "1", "sv04": "1", "sv05": "1", "sv06": "1", )"
     R"("sv07": "1", "sv08": "1", "sv09": "1", "sv10": "1", "sv11": "1", "sv12": "1", "sv13": "1", )"
     R"("sv14": "1", "sv15": "1", "sv16": "1", "sv17": "1", "sv18": "1", "sv19": "1", "sv20": "1"})",
     {{kMosMenu, "朝モス、MOSグッズ販売、カフェ、アルコール、特別メニュー"},
      {kMosPayment, "バーコード決済、電子マネー、クレジットカード、Dポイント"},
      {kMosWirelessLan, "ソフトバンクWi-Fiスポット、Free Wi-Fi、d Wi-Fi、Wi-Fi SPOT"},
      {kMosService, "お持ち帰り、お届け（アプリ）、ドライブスルー、お届け（電話）"},
      {kMosFacilities, "駐車場、コンセント席あり"}}},
    {"FlagsInRecordOrder",
     R"({"id": 1, "sv18": "1", "sv16": "1", "sort": 1})",
     {{kMosPayment, "クレジットカード、バーコード決済"}}},
    {"LongerKeyBeginningWithName",
     R"({"id": 1, "name": "モスバーガー那覇国際通り店", "name_en": "MOS BURGER Naha", "sort": 1})",
     {{kMosName, "MOS BURGER Naha"}}},
    {"CommaInNameCutsIt",
     R"({"id": 1, "name": "なんば店（なんばCITY, 本館B1F）", "sort": 1})",
     {{kMosName, "なんば店（なんばCITY"}}},
    {"WalkEndsAtSort",
     R"({"id": 1, "shop_cd": "1", "sort": 1}, {"id": 2, "shop_cd": "2", "name": "次の店", "sort": 2})",
     {{kMosCode, "1"}, {kMosDetailUrl, "https://www.mos.jp/shop/detail/?shop_cd=1"}}},
    {"RecordWithoutSortRunsIntoTheNext",
     R"({"id": 1, "shop_cd": "1", "name": "天神店", "tel1": "092", "tel2": "725", "tel3": "8181", )"
     R"("sv01": "1"}, {"id": 2, "shop_cd": "2", "name": "那覇店", "tel1": null, "tel2": "1", )"
     R"("tel3": "2", "sv06": "1", "sort": 2}, {"id": 3, "shop_cd": "3", "sort": 3})",
     {{kMosCode, "2"},
      {kMosName, "那覇店"},
      {kMosTelephone, "092-725-8181"},
      {kMosMenu, "朝モス、カフェ"},
      {kMosDetailUrl, "https://www.mos.jp/shop/detail/?shop_cd=2"}}},
};

// Each case is named by its name field, for example
// Fragments/MosRowTest.GivesTheColumns/ZipOfSixBytes; gtest needs these names to be unique and
// made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fragments, MosRowTest, ::testing::ValuesIn(kRowCases),
                         [](const auto& caseInfo) { return std::string(caseInfo.param.name); });

TEST(MosRow, TerminationEndsTheWalkAfterTheItemInHand) {
  // The callback answers false on its first call and true from the second. The expectations show
  // that shop_cd, the item in hand when it turns true, still fills its column and the detail URL,
  // while name is never reached.
  int polls = 0;
  const std::vector<std::string> row =
      RowOf(R"({"id": 1, "shop_cd": "02110", "name": "新宿店", "sort": 1})",
            [&polls] { return ++polls >= 2; });
  EXPECT_EQ(row[kMosCode], "02110");
  EXPECT_EQ(row[kMosName], "");
  EXPECT_EQ(row[kMosDetailUrl], "https://www.mos.jp/shop/detail/?shop_cd=02110");
}

// As these cases expect, blanks and tabs are passed over, then one character (a quote, or the x
// here), then the key is compared by prefix and case. That prefix match is why "name_en" matches
// "name", and why LongerKeyBeginningWithName expects name_en's value in the name column.
TEST(MosRow, KeyMatch) {
  struct Case {
    std::string_view item;
    std::string_view key;
    bool matches;
  };
  const Case cases[] = {
      {R"( "name": "新宿店")", "name", true},
      {R"("name")", "name", true},
      {R"( "name_en": "x")", "name", true},
      {R"(xname: 1)", "name", true},
      {R"( {"name": "x")", "name", false},
      {R"( "Name": "x")", "name", false},
      {R"( "nam")", "name", false},
      {R"(")", "name", false},
      {"\t \"pref_name\": \"東京都\" ", "pref_na", true},
      {"", "sort", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchesKey(c.item, c.key), c.matches) << c.item << " / " << c.key;
  }
}

}  // namespace
}  // namespace tovanel::mos
