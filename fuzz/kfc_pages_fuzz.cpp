// The KFC readers on any page: the store-code list and a store's page, each read back from a
// file as after a download.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collectors/kfc/kfc_code_list.h"
#include "collectors/kfc/kfc_store_page.h"
#include "common/lines.h"
#include "common/text.h"
#include "fuzz/fuzz_support.h"

namespace {

using tovanel::fuzzing::Require;

const auto kNeverStop = [] { return false; };

void ReadAsList(const std::filesystem::path& file) {
  const std::string listText = tovanel::kfc::ReadCodeListText(file);
  tovanel::ItemReader reader(listText);
  while (const std::optional<std::string_view> item = reader.Next()) {
    if (const std::optional<std::string> address = tovanel::kfc::ListItemAddress(*item)) {
      tovanel::kfc::AddressInPrefecture(*address, tovanel::FromUtf8("京都府"));
    }
    (void)tovanel::kfc::ListItemCode(*item);
  }
  tovanel::kfc::PickStoreCodes(listText, tovanel::FromUtf8("東京都"), kNeverStop);
}

// The collector's reading, item by item from the page, gives what the items cut all at once
// give.
void ReadAsStorePage(const std::filesystem::path& file) {
  const std::string dataLine = tovanel::kfc::FindDataLine(tovanel::ReadLines(file), kNeverStop);
  Require(tovanel::kfc::FindDataLineOfPage(tovanel::ReadPage(file), kNeverStop) == dataLine,
          "the page walked line by line gave another data line");
  std::vector<std::string> row(tovanel::kfc::kColumnCount);
  std::string line = dataLine;
  if (!line.empty()) tovanel::kfc::ReadItems(tovanel::SplitItems(line), row, kNeverStop);
  Require(row.size() == tovanel::kfc::kColumnCount, "the store page changed the row's width");
  std::vector<std::string> streamed(tovanel::kfc::kColumnCount);
  tovanel::kfc::ReadStorePageFile(file, streamed, kNeverStop);
  Require(streamed == row, "the items read one at a time gave another row");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = tovanel::fuzzing::WriteScratchFile("tmp.dat", data, size);
  ReadAsList(file);
  ReadAsStorePage(file);
  return 0;
}
