// Reads one page file with a chain's reader, the way its collector does after a download, so that
// `/usr/bin/time -v` can tell the peak memory and time of a reader (measure_pages.sh).
//   read_page kfc-store|kfc-list|mcdonalds-list|mcdonalds-store|mos FILE
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/kfc/kfc_code_list.h"
#include "collectors/kfc/kfc_store_page.h"
#include "collectors/mcdonalds/mcdonalds_list.h"
#include "collectors/mcdonalds/mcdonalds_store_page.h"
#include "collectors/mos/mos_data_file.h"
#include "collectors/mos/mos_store_row.h"
#include "common/lines.h"
#include "common/text.h"

namespace {

// A stop callback that always returns false, so every reader runs to the end of its file.
const tovanel::StopRequested kNeverStop = [] { return false; };

// Fills a row presized to kColumnCount and returns its size, which main prints.
std::size_t ReadKfcStore(const std::filesystem::path& file) {
  std::vector<std::string> row(tovanel::kfc::kColumnCount);
  tovanel::kfc::ReadStorePageFile(file, row, kNeverStop);
  return row.size();
}

// The prefecture name goes through FromUtf8 before the lookup; the result is the number of codes
// picked for it.
std::size_t ReadKfcList(const std::filesystem::path& file) {
  return tovanel::kfc::PickStoreCodes(tovanel::kfc::ReadCodeListText(file),
                                      tovanel::FromUtf8("東京都"), kNeverStop)
      .size();
}

// The result adds the store count read from the page to the number of lines that yield a store
// link code.
std::size_t ReadMcDonaldsList(const std::filesystem::path& file) {
  const tovanel::PageLines lines = tovanel::ReadPageLines(file);
  std::size_t codes =
      static_cast<std::size_t>(tovanel::mcdonalds::ReadStoreCount(lines, kNeverStop));
  for (const std::string_view line : lines)
    codes += tovanel::mcdonalds::StoreLinkCode(line) ? 1 : 0;
  return codes;
}

std::size_t ReadMcDonaldsStore(const std::filesystem::path& file) {
  tovanel::mcdonalds::StoreRow row(tovanel::mcdonalds::kColumnCount);
  tovanel::mcdonalds::ReadStorePage(tovanel::ReadPageLines(file), row, kNeverStop);
  return row.size();
}

// Sums the sizes of the rows built for every record start found for 東京都.
std::size_t ReadMos(const std::filesystem::path& file) {
  const tovanel::mos::MosDataFile data = tovanel::mos::ReadMosDataFile(file);
  std::size_t rows = 0;
  for (const auto& start :
       tovanel::mos::FindRecordStarts(data, tovanel::FromUtf8("東京都"), kNeverStop)) {
    rows += tovanel::mos::BuildMosStoreRow(data, start, "https://www.mos.jp", kNeverStop).size();
  }
  return rows;
}

}  // namespace

// Exits with 2 both for a wrong argument count and for an unknown reader name, and prints nothing
// on stdout in either case.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: read_page kfc-store|kfc-list|mcdonalds-list|mcdonalds-store|mos FILE\n",
               stderr);
    return 2;
  }
  const std::string_view reader = argv[1];
  const std::filesystem::path file = argv[2];
  std::size_t result = 0;
  if (reader == "kfc-store")
    result = ReadKfcStore(file);
  else if (reader == "kfc-list")
    result = ReadKfcList(file);
  else if (reader == "mcdonalds-list")
    result = ReadMcDonaldsList(file);
  else if (reader == "mcdonalds-store")
    result = ReadMcDonaldsStore(file);
  else if (reader == "mos")
    result = ReadMos(file);
  else
    return 2;
  // Prints the single number on stdout, so the reader's output is used.
  std::printf("%zu\n", result);
  return 0;
}
