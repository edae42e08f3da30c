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

namespace tovanel::mos {
namespace {

const std::function<bool()> kNeverTerminated = [] { return false; };

// The 47 prefectures and a few names that only some store prefectures hold.
std::vector<std::string> NamesToLookUp() {
  std::vector<std::string> names;
  for (const std::string_view name : kPrefectureNames) names.push_back(FromUtf8(name));
  for (const char* odd : {"京都", "府中", "東 京 都", "ｓ", "?"}) names.push_back(FromUtf8(odd));
  return names;
}

// The cut of the line in the given encoding against the reference on the converted line.
void ExpectSameCutIn(const MosDataFile& data, const std::string& convertedLine,
                     const std::string& label) {
  const std::vector<std::string> items = reference::SplitItems(convertedLine);
  std::size_t rows = 0;
  for (const std::string& name : NamesToLookUp()) {
    const std::vector<MosRecordStart> starts = FindRecordStarts(data, name, kNeverTerminated);
    const std::vector<std::size_t> expectedStarts = reference::FindRecordStarts(items, name);
    std::vector<std::size_t> indices;
    for (const MosRecordStart& start : starts) indices.push_back(start.index);
    ASSERT_EQ(indices, expectedStarts) << label << " / " << ToUtf8(name);
    for (const MosRecordStart& start : starts) {
      ASSERT_EQ(BuildMosStoreRow(data, start, "https://www.mos.jp", kNeverTerminated),
                reference::BuildMosStoreRow(items, start.index, "https://www.mos.jp"))
          << label << " / " << ToUtf8(name) << " / record at item " << start.index;
      ++rows;
    }
  }
  EXPECT_GT(rows, 0u) << label;
}

// Both cuts against the reference: the UTF-8 one where the line allows it (expected says
// whether it must), and the whole line converted first.
void ExpectSameCut(const std::string& fileUtf8, const std::string& label,
                   MosLineEncoding expected = MosLineEncoding::Utf8) {
  const std::string line = fileUtf8.substr(0, fileUtf8.find('\n'));
  const std::string converted = FromUtf8(TrimmedView(line));
  const MosDataFile data = CutMosDataLine(line);
  EXPECT_EQ(data.encoding, expected) << label;
  ExpectSameCutIn(data, converted, label + " / as read");
  const MosDataFile wholeLine = CutMosDataLine(line, MosLineEncoding::ShiftJis);
  ASSERT_EQ(wholeLine.encoding, MosLineEncoding::ShiftJis);
  EXPECT_EQ(wholeLine.text, converted) << label;
  ExpectSameCutIn(wholeLine, converted, label + " / converted whole");
}

TEST(MosReferenceCut, RandomDataFilesCutAsBefore) {
  for (std::uint32_t draw = 1; draw <= 40; ++draw) {
    ExpectSameCut(testing::GenerateRandomShopData(draw, 60), "file " + std::to_string(draw));
  }
}

// Unusual characters cut from the UTF-8 line: trail bytes that are a key's first letter,
// one-byte forms, characters the code page lacks.
TEST(MosReferenceCut, RandomDataFilesWithUnusualCharactersCutAsBefore) {
  for (std::uint32_t draw = 1; draw <= 40; ++draw) {
    ExpectSameCut(testing::GenerateRandomShopData(draw, 60, testing::OddBytes::Valid),
                  "unusual, file " + std::to_string(draw));
  }
}

// Malformed bytes (an overlong double quote converts to a real one) send the line through the
// whole-line conversion.
TEST(MosReferenceCut, RandomDataFilesWithMalformedBytesCutAsBefore) {
  int malformed = 0;
  for (std::uint32_t draw = 1; draw <= 40; ++draw) {
    const std::string file =
        testing::GenerateRandomShopData(draw, 60, testing::OddBytes::Malformed);
    const std::string line = TrimBlanks(file.substr(0, file.find('\n')));
    const bool wellFormed = KeepsAsciiStructure(line);
    malformed += wellFormed ? 0 : 1;
    ExpectSameCut(file, "malformed, file " + std::to_string(draw),
                  wellFormed ? MosLineEncoding::Utf8 : MosLineEncoding::ShiftJis);
  }
  EXPECT_GT(malformed, 30);
}

TEST(MosReferenceCut, GeneratedAndFixtureFilesCutAsBefore) {
  ExpectSameCut(testing::GenerateShopData(200), "generated");
  ExpectSameCut(testing::ReadFixture("mos/shop.json"), "fixture");
}

}  // namespace
}  // namespace tovanel::mos
