// Record cutting: which stores a prefecture gets from the data file, in file order.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "collectors/mos/mos_data_file.h"
#include "collectors/mos/mos_store_row.h"
#include "common/text.h"
#include "tests/support/temp_dir.h"

namespace tovanel::mos {
namespace {

const std::function<bool()> kNeverTerminated = [] { return false; };

// Store codes (or, with column, another column in UTF-8) of the rows a prefecture gets.
std::vector<std::string> ColumnOfStores(const MosDataFile& data, const std::string& prefecture,
                                        MosColumn column = kMosCode) {
  std::vector<std::string> values;
  for (const MosRecordStart& start :
       FindRecordStarts(data, FromUtf8(prefecture), kNeverTerminated)) {
    values.push_back(ToUtf8(BuildMosStoreRow(data, start, "", kNeverTerminated)[column]));
  }
  return values;
}

std::vector<std::size_t> StartsIn(const std::string& line, const std::string& prefecture) {
  std::vector<std::size_t> indices;
  for (const MosRecordStart& start :
       FindRecordStarts(CutMosDataLine(line), FromUtf8(prefecture), kNeverTerminated)) {
    indices.push_back(start.index);
  }
  return indices;
}

TEST(MosCutting, EachPrefectureGetsItsStoresInFileOrder) {
  const MosDataFile data = ReadMosDataFile(std::string(TOVANEL_FIXTURES) + "/mos/shop.json");
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"北海道", {"01121"}},
      {"東京都", {"02110", "02231", "02347", "02418"}},
      {"神奈川県", {"03015"}},
      {"京都府", {"05520", "05538"}},
      // The comma in the first store's name moves its record start one item on, past "id".
      {"大阪府", {"06012", "06029"}},
      // The store without "sort" runs into the next store's record, whose code wins.
      {"福岡県", {"09003"}},
      {"沖縄県", {"09003"}},
      {"青森県", {}},
  };
  for (const auto& [prefecture, codes] : cases) {
    EXPECT_EQ(ColumnOfStores(data, prefecture), codes) << prefecture;
  }
  EXPECT_EQ(
      ColumnOfStores(data, "大阪府", kMosName),
      (std::vector<std::string>{"モスバーガー なんば店（なんばCITY", "モスバーガー梅田茶屋町店"}));
  // One emoji costs one "?", not the whole line.
  EXPECT_EQ(ColumnOfStores(data, "大阪府", kMosNotes),
            (std::vector<std::string>{"", "季節限定バーガー販売中? 年末年始は 10:00～18:00"}));
  EXPECT_EQ(ColumnOfStores(data, "福岡県", kMosName),
            std::vector<std::string>{"MOS BURGER Naha Kokusai-dori"});
}

TEST(MosCutting, RecordStartsEightItemsBeforeThePrefecture) {
  const std::string eightBefore =
      R"({"id": 1, "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "pref_name": "東京都"})";
  const std::string nineBefore =
      R"({"n": 0, "id": 1, "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, )"
      R"("pref_name": "東京都"})";
  const auto nineBeforeIn = [](const std::string& storePrefecture) {
    return R"({"n": 0, "id": 1, "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, )"
           R"("pref_name": ")" +
           storePrefecture + R"("})";
  };
  // The bytes of "東京都" stand in this text, but begin on the trail byte of "ｓ".
  const std::string trailByteTokyo = "ｓ結椏s";
  ASSERT_EQ(FromUtf8(trailByteTokyo).find(FromUtf8("東京都")), 1u);
  struct Case {
    std::string line;
    std::string prefecture;
    std::vector<std::size_t> starts;
  };
  const Case cases[] = {
      {eightBefore, "東京都", {0}},  // the first store of the file counts like any other
      {R"({"a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "pref_name": "東京都"})",
       "東京都",
       {}},  // a pref_na item at index 7 has no record
      {nineBefore, "東京都", {1}},
      {nineBefore, "京都府", {}},
      {nineBeforeIn("東京都府中市"), "京都府", {1}},  // the name only has to occur in it
      {nineBeforeIn("東京都府中市"), "東京都", {1}},
      {nineBeforeIn(trailByteTokyo), "東京都", {}},
      {nineBefore + ", " + nineBefore, "東京都", {1, 11}},
      {R"({"n": 0, "id": 1, "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, )"
       R"("pref_name": " 東 京 都 "})",
       "東京都",
       {1}},
      {R"({"n": 0, "id": 1, "a": 1, "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, "pref_name", )"
       R"("x": "東京都"})",
       "東京都",
       {}},  // a pref_na item without ":" is skipped
      {nineBefore, "", {}},
      {"", "東京都", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StartsIn(c.line, c.prefecture), c.starts) << c.line << " / " << c.prefecture;
  }
}

TEST(MosCutting, OnlyTheFirstLineOfTheFileIsSearched) {
  testing::TempDir folder;
  const auto path = folder.Db() / "tmp2.dat";
  std::ofstream(path, std::ios::binary)
      << R"({"n": 0, "id": 1, "shop_cd": "06012", "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, )"
         R"("pref_name": "大阪府", "sort": 1})"
      << "\r\n"
      << R"({"n": 0, "id": 1, "shop_cd": "02110", "b": 2, "c": 3, "d": 4, "e": 5, "f": 6, "g": 7, )"
         R"("pref_name": "東京都", "sort": 1})"
      << "\n";
  const MosDataFile data = ReadMosDataFile(path);
  EXPECT_EQ(ColumnOfStores(data, "大阪府"), std::vector<std::string>{"06012"});
  EXPECT_EQ(ColumnOfStores(data, "東京都"), std::vector<std::string>{});
}

TEST(MosCutting, TerminationEndsTheSearch) {
  const MosDataFile data = ReadMosDataFile(std::string(TOVANEL_FIXTURES) + "/mos/shop.json");
  int polls = 0;
  const auto starts = FindRecordStarts(data, FromUtf8("東京都"), [&polls] { return ++polls >= 3; });
  EXPECT_EQ(polls, 3);
  EXPECT_EQ(starts.size(), 2u);  // the first three pref_na items: 北海道, 東京都, 東京都
}

}  // namespace
}  // namespace tovanel::mos
