// The single-pass cut over views against the cut it replaced, on random data files: the same
// record starts for every prefecture and the same row bytes for every store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "collectors/mos/mos_data_file.h"
#include "collectors/mos/mos_store_row.h"
#include "common/text.h"
#include "fetch/store_chain.h"
#include "tests/mos/mos_reference_cut.h"
#include "tests/mos/shop_data_generator.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

const std::function<bool()> kNeverTerminated = [] { return false; };

// The 47 prefectures and a few names that only some store prefectures hold.
std::vector<std::string> NamesToLookUp() {
  std::vector<std::string> names;
  for (const std::string_view name : kPrefectureNames) names.push_back(Sjis(name));
  for (const char* odd : {"京都", "府中", "東 京 都", "ｓ", "?"}) names.push_back(Sjis(odd));
  return names;
}

void ExpectSameCut(const std::string& fileUtf8, const std::string& label) {
  const MosDataFile data = CutMosDataLine(fileUtf8.substr(0, fileUtf8.find('\n')));
  const std::vector<std::string> items = reference::SplitItems(data.text);
  std::size_t rows = 0;
  for (const std::string& name : NamesToLookUp()) {
    const std::vector<MosRecordStart> starts = FindRecordStarts(data, name, kNeverTerminated);
    const std::vector<std::size_t> expectedStarts = reference::FindRecordStarts(items, name);
    std::vector<std::size_t> indices;
    for (const MosRecordStart& start : starts) indices.push_back(start.index);
    ASSERT_EQ(indices, expectedStarts) << label << " / " << ToUtf8(name);
    for (const MosRecordStart& start : starts) {
      ASSERT_EQ(
          mos::BuildStoreRow(RecordReader(data, start), "https://www.mos.jp", kNeverTerminated),
          reference::BuildMosStoreRow(items, start.index, "https://www.mos.jp"))
          << label << " / " << ToUtf8(name) << " / record at item " << start.index;
      ++rows;
    }
  }
  EXPECT_GT(rows, 0u) << label;
}

TEST(MosReferenceCut, RandomDataFilesCutAsBefore) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    ExpectSameCut(testing::GenerateRandomShopData(seed, 60), "seed " + std::to_string(seed));
  }
}

TEST(MosReferenceCut, GeneratedAndFixtureFilesCutAsBefore) {
  ExpectSameCut(testing::GenerateShopData(200), "generated");
  ExpectSameCut(testing::ReadFixture("mos/shop.json"), "fixture");
}

}  // namespace
}  // namespace tovanel
