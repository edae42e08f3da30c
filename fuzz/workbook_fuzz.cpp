// The comparison's workbook reader on any file: no sheet beyond the format's limits, no cell
// beyond the limits it was given, and the store list and the run's date read without harm.
#include <cstdint>

#include "compare/store_file.h"
#include "compare/workbook_reader.h"
#include "fuzz/fuzz_support.h"

namespace {

using tovanel::fuzzing::Require;

// Small limits, so that an input that inflates or repeats is refused quickly.
tovanel::CompareLimits FuzzLimits() {
  tovanel::CompareLimits limits;
  limits.maxBytes = 8 * 1024 * 1024;
  limits.maxCells = 1'000'000;
  return limits;
}

void CheckSheets(const std::vector<tovanel::WorkbookSheet>& sheets,
                 const tovanel::CompareLimits& limits) {
  std::size_t cells = 0;
  for (const tovanel::WorkbookSheet& sheet : sheets) {
    Require(sheet.rows.size() <= tovanel::kMaxSheetRows, "a row past the last");
    cells += sheet.rows.size();
    for (const auto& row : sheet.rows) {
      Require(row.size() <= tovanel::kMaxSheetColumns, "a column past XFD");
      cells += row.size();
    }
  }
  Require(cells <= limits.maxCells + sheets.size(), "more cells kept than the limit");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto file = tovanel::fuzzing::WriteScratchFile("book.xlsx", data, size);
  const tovanel::CompareLimits limits = FuzzLimits();
  const auto sheets = tovanel::ReadWorkbookSheets(file, limits);
  if (sheets) CheckSheets(sheets.Value(), limits);
  const auto store = tovanel::ReadStoreFile(file, limits);
  if (store) (void)tovanel::RunDate(store.Value());
  return 0;
}
