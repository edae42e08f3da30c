#include "collectors/kfc/kfc_code_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "common/lines.h"
#include "common/text.h"
#include "tests/kfc/kfc_test_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::KfcListGroup;
using testing::KfcListLine;

const auto kNeverStop = [] { return false; };

// The list text that kfc::PickStoreCodes reads, as the collector makes it from the file's line.
std::string ListText(const std::string& listUtf8) {
  return FromUtf8(TrimBlanks(listUtf8));
}

std::optional<std::string> Utf8(const std::optional<std::string>& sjis) {
  if (!sjis) return std::nullopt;
  return ToUtf8(*sjis);
}

std::vector<std::string> PickUtf8(const std::string& listText, const std::string& name) {
  std::vector<std::string> codes = kfc::PickStoreCodes(listText, FromUtf8(name), kNeverStop);
  for (std::string& code : codes) code = ToUtf8(code);
  return codes;
}

struct AddressCase {
  std::string item;
  std::optional<std::string> address;
};

TEST(KfcListAddress, TakesTheAddressOfAnAddrItem) {
  const std::vector<AddressCase> cases = {
      {R"( "addr": "東京都新宿区西新宿1-1-3 小田急新宿ミロード1階")",
       "東京都新宿区西新宿1-1-3小田急新宿ミロード1階"},
      {R"( "addr": "　神奈川県川崎市川崎区駅前本町26-1")", "　神奈川県川崎市川崎区駅前本町26-1"},
      {R"( "address": "東京都港区高輪3-26-27")", "東京都港区高輪3-26-27"},
      {R"( "addr": "東京都千代田区丸の内1-9-1)", "東京都千代田区丸の内1-9-1"},
      // What a list without the blank after the comma leaves of "addr": "...".
      {"addr", std::nullopt},
      {R"(: "東京都渋谷区道玄坂2-6-17")", std::nullopt},
      {R"( "Addr": "東京都新宿区")", std::nullopt},
      {R"( "addr" "東京都新宿区")", std::nullopt},
      {R"( "zip": "160-0023")", std::nullopt},
      {"", std::nullopt},
  };
  for (const AddressCase& c : cases) {
    EXPECT_EQ(Utf8(kfc::ListItemAddress(FromUtf8(c.item))), c.address) << c.item;
  }
}

struct CodeCase {
  std::string item;
  std::optional<std::string> code;
};

TEST(KfcListCode, TakesTheTextAfterKey) {
  const std::vector<CodeCase> cases = {
      {R"([{"key": "1101")", "1101"},       {R"( {"key": " 13 01 ")", "1301"},
      {R"( {"shop_key": "A-1")", "A-1"},    {R"( {"key": "")", ""},
      {R"( {"key" "1301")", std::nullopt},  {R"( "updated": "2024-02-15"})", std::nullopt},
      {R"( {"KEY": "1301")", std::nullopt},
  };
  for (const CodeCase& c : cases) {
    EXPECT_EQ(Utf8(kfc::ListItemCode(FromUtf8(c.item))), c.code) << c.item;
  }
}

struct PrefectureCase {
  std::string address;
  std::string prefecture;
  bool inPrefecture;
};

TEST(KfcAddressInPrefecture, AddressMustBeginWithTheName) {
  const std::vector<PrefectureCase> cases = {
      {"東京都府中市宮町1-50", "東京都", true},
      {"東京都府中市宮町1-50", "京都府", false},
      {"京都府京都市下京区東塩小路町721-1", "京都府", true},
      {"神奈川県藤沢市南藤沢2-1", "神奈川県", true},
      {"　神奈川県川崎市川崎区駅前本町26-1", "神奈川県", false},
      {"　東京都新宿区", "東京都", false},
      {"北海道札幌市中央区", "北海道", true},
      {"鹿児島県鹿児島市中央町1-1", "鹿児島県", true},
      {"大阪府大阪市北区梅田東京都ビル", "東京都", false},
      {"", "東京都", false},
      {"東京都新宿区", "", false},
  };
  for (const PrefectureCase& c : cases) {
    EXPECT_EQ(kfc::AddressInPrefecture(FromUtf8(c.address), FromUtf8(c.prefecture)), c.inPrefecture)
        << c.address << " / " << c.prefecture;
  }
}

// The fixture list holds, besides ordinary stores: a Kanagawa store whose address is the ninth
// item (the list's first store), a Tokyo store in 府中市, an address with a comma, an address after
// a full-width space, one that begins right after the comma with its double quote, a store without
// a "kana" item (so that eight items before its address stands no code), and a second line that is
// ignored.
TEST(PickKfcStoreCodes, PicksTheStoresOfEachPrefectureFromTheFixtureList) {
  const std::string items = ListText(SplitLines(testing::ReadFixture("kfc/kfclist.txt")).front());
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"東京都", {"1301", "1302", "1303"}},
      {"京都府", {"2601"}},
      {"神奈川県", {"1101", "1403"}},  // the first store of the list counts like any other
      {"大阪府", {}},
  };
  for (const auto& [prefecture, codes] : cases) {
    EXPECT_EQ(PickUtf8(items, prefecture), codes) << prefecture;
  }
}

TEST(PickKfcStoreCodes, KeepsDuplicatesAndEmptyCodesInListOrder) {
  const std::string items = ListText(KfcListLine({
      KfcListGroup("1301", "東京都新宿区西新宿1-1-3"),
      KfcListGroup("2601", "京都府京都市下京区東塩小路町721-1"),
      KfcListGroup("", "東京都港区高輪3-26-27"),
      KfcListGroup("1301", "東京都新宿区西新宿1-1-3"),
  }));
  EXPECT_EQ(PickUtf8(items, "東京都"), (std::vector<std::string>{"1301", "", "1301"}));
}

TEST(PickKfcStoreCodes, StopsPickingWhenStopIsRequested) {
  const std::string items = ListText(KfcListLine({
      KfcListGroup("1301", "東京都新宿区西新宿1-1-3"),
      KfcListGroup("1302", "東京都府中市宮町1-50"),
  }));
  int polls = 0;
  // The first store's address is item 18: stopping after it keeps only that store.
  const auto stopAfterFirstStore = [&polls] { return ++polls > 18; };
  EXPECT_EQ(kfc::PickStoreCodes(items, FromUtf8("東京都"), stopAfterFirstStore),
            (std::vector<std::string>{"1301"}));
}

// An address item at index 8 belongs to the list's first store, whose code is item 0.
TEST(PickKfcStoreCodes, TakesTheFirstStoreOfTheList) {
  const std::string list = ListText("[" + KfcListGroup("0101", "北海道札幌市中央区北1条西2丁目") +
                                    ", " + KfcListGroup("0102", "北海道函館市若松町12-5") + "]");
  EXPECT_EQ(PickUtf8(list, "北海道"), (std::vector<std::string>{"0101", "0102"}));
  // Seven items before the address: no code item eight before it.
  EXPECT_EQ(PickUtf8(ListText(R"([{"name": "x", "b": 1, "c": 1, "d": 1, "e": 1, "f": 1, "g": 1, )"
                              R"("addr": "北海道札幌市"}])"),
                     "北海道"),
            std::vector<std::string>{});
}

std::vector<std::string> ItemsOfListFile(const std::filesystem::path& file) {
  std::string text = kfc::ReadCodeListText(file);
  const std::vector<std::string_view> items = SplitItems(text);
  return {items.begin(), items.end()};
}

TEST(ReadKfcListText, ReadsOnlyTheFirstLineAndNothingFromBadFiles) {
  testing::TempDir folder;
  const std::filesystem::path file = folder.Db() / "tmp.dat";
  const auto write = [&file](const std::string& content) {
    std::ofstream(file, std::ios::binary) << content;
  };

  write("  a, b\r\nc, d\r\n");
  EXPECT_EQ(ItemsOfListFile(file), (std::vector<std::string>{"a", " b"}));
  write("\n[{\"key\": \"1\"}]\n");
  EXPECT_TRUE(ItemsOfListFile(file).empty());
  // A stray byte costs one "?", not the whole list (it used to).
  write("[{\"key\": \"1\", \"addr\": \"東京都\xff\"}]");
  EXPECT_EQ(ItemsOfListFile(file),
            (std::vector<std::string>{"[{\"key\": \"1\"", FromUtf8(" \"addr\": \"東京都?\"}]")}));
  write("");
  EXPECT_TRUE(ItemsOfListFile(file).empty());
  std::filesystem::remove(file);
  EXPECT_TRUE(ItemsOfListFile(file).empty());
}

}  // namespace
}  // namespace tovanel
