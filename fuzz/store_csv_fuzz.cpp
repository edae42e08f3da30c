// The comparison's CSV reader: rows written by the CSV writer read back as they were written
// (UTF-8 with a byte order mark, whatever bytes the values hold), and any bytes at all read as a
// store list without harm, in both encodings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "compare/store_file.h"
#include "fetch/csv_output.h"
#include "fetch/store_chain.h"
#include "fuzz/fuzz_support.h"

namespace {

using tovanel::fuzzing::Require;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr char kValueEnd = '\x1F';  // splits the input into values
constexpr char kRowEnd = '\x1E';    // and into rows

// The input's values as rows of the chain's width (short rows filled with empty values).
std::vector<std::vector<std::string>> RowsOf(std::string_view bytes, std::size_t width) {
  std::vector<std::vector<std::string>> rows(1);
  for (const char byte : bytes) {
    if (rows.back().empty()) rows.back().emplace_back();
    if (byte == kRowEnd) {
      rows.emplace_back();
    } else if (byte == kValueEnd) {
      rows.back().emplace_back();
    } else {
      rows.back().back() += byte;
    }
  }
  for (auto& row : rows) row.resize(width);
  return rows;
}

bool AllEmpty(const std::vector<std::string>& row) {
  for (const std::string& value : row) {
    if (!value.empty()) return false;
  }
  return true;
}

void RoundTrip(std::string_view bytes, tovanel::StoreChain chain) {
  const std::size_t width = tovanel::HeaderTitles(chain).size();
  std::vector<std::string> header;
  for (const std::string_view title : tovanel::HeaderTitles(chain)) header.emplace_back(title);
  std::string file(kByteOrderMark);
  file += tovanel::BuildCsvLine(header);
  std::vector<std::vector<std::string>> expected;
  for (auto& row : RowsOf(bytes, width)) {
    file += tovanel::BuildCsvLine(row);
    if (!AllEmpty(row)) expected.push_back(std::move(row));
  }
  const tovanel::Result<tovanel::StoreFile> read = tovanel::ReadStoreCsv(file, "fuzz.csv");
  Require(read.Ok(), "a file the writer made was refused");
  Require(read.Value().chain == chain, "the chain changed");
  Require(read.Value().format == tovanel::StoreFileFormat::Utf8Csv, "the encoding changed");
  Require(read.Value().rows == expected, "the rows changed on the way back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const tovanel::StoreChain chain = size > 0 && data[0] % 3 == 1   ? tovanel::scMosBurger
                                    : size > 0 && data[0] % 3 == 2 ? tovanel::scKfc
                                                                   : tovanel::scMcDonalds;
  RoundTrip(bytes, chain);
  (void)tovanel::ReadStoreCsv(bytes, "fuzz.csv");  // Shift_JIS unless it says otherwise
  (void)tovanel::SplitCsvRecords(bytes);
  return 0;
}
