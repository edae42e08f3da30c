// The MOS Burger reader on any data file: cutting the first line into items, finding the record
// starts of a prefecture and building each store's row.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "collectors/mos/mos_data_file.h"
#include "collectors/mos/mos_store_row.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"

namespace {

using tovanel::fuzzing::Require;

// Enough to reach every rule; more only repeats the same walk.
constexpr std::size_t kMostPrefectures = 8;
constexpr std::size_t kMostStores = 64;

const auto kNeverStop = [] { return false; };

// The prefectures the file names, and one it may not name at all.
std::vector<std::string> PrefecturesToAsk(const tovanel::mos::MosDataFile& data) {
  std::vector<std::string> names{tovanel::FromUtf8("東京都")};
  for (const std::string& prefecture : data.prefectures) {
    if (names.size() >= kMostPrefectures) break;
    if (std::find(names.begin(), names.end(), prefecture) == names.end()) {
      names.push_back(prefecture);
    }
  }
  return names;
}

void BuildRows(const tovanel::mos::MosDataFile& data, const std::string& prefecture) {
  const std::vector<tovanel::mos::MosRecordStart> starts =
      tovanel::mos::FindRecordStarts(data, prefecture, kNeverStop);
  for (std::size_t n = 0; n < starts.size() && n < kMostStores; ++n) {
    Require(starts[n].mark.pos <= data.text.size(), "a record starts after the line");
    const std::vector<std::string> row =
        tovanel::mos::BuildMosStoreRow(data, starts[n], "https://www.mos.jp", kNeverStop);
    Require(row.size() == tovanel::mos::kMosColumnCount, "a row of the wrong width");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = tovanel::fuzzing::WriteScratchFile("tmp2.dat", data, size);
  const tovanel::mos::MosDataFile cut = tovanel::mos::ReadMosDataFile(file);
  for (const std::string& prefecture : PrefecturesToAsk(cut)) BuildRows(cut, prefecture);
  return 0;
}
