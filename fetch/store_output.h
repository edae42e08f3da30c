// The output file of a run, whatever its format. The worker writes the chain's header row first,
// then one row per store; values are Shift_JIS in column order, as the collectors build them.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/result.h"
#include "fetch/fetch_outcome.h"
#include "fetch/output_file.h"
#include "fetch/output_format.h"
#include "fetch/store_chain.h"

namespace tovanel {

// Extra properties that go with one row in formats that can carry them (GeoJSON); names and
// values UTF-8.
struct RowNote {
  std::vector<std::pair<std::string, std::string>> properties;
};

class StoreOutput {
 public:
  virtual ~StoreOutput() = default;

  // Starts the file in a temporary file beside path ("-": standard output); the file at path
  // stays as it was until Close. An error when it cannot be created; the output is then Failed()
  // and writes nothing.
  virtual Result<void> Open(const std::filesystem::path& path) = 0;
  // Writes one row; the first row is the header. NUL bytes are dropped. A failed write makes the
  // output Failed(); later rows are ignored.
  virtual void WriteRow(const std::vector<std::string>& sjisValues) = 0;
  // Writes one store row with a note; formats that cannot carry it write the row alone.
  virtual void WriteRowWithNote(const std::vector<std::string>& sjisValues, const RowNote&) {
    WriteRow(sjisValues);
  }
  // Adds a sheet of rows (UTF-8) after the rows so far, in a workbook; nothing elsewhere. Call it
  // before Close.
  virtual void AddSheet(std::string_view /*name*/,
                        const std::vector<std::vector<std::string>>& /*utf8Rows*/) {}
  // Finishes the file with the rows so far and puts it in place of the file at the path: every
  // run with rows calls it, also a cancelled one. A second call does nothing and answers as the
  // first. A failed output leaves the file at the path as it was.
  virtual Result<void> Close(const RunFigures& figures) = 0;
  // Drops what was written instead of Close: the file at the path stays as it was.
  virtual void Discard() = 0;
  virtual bool Failed() const = 0;
};

std::unique_ptr<StoreOutput> MakeStoreOutput(OutputFormat format, StoreChain chain);

}  // namespace tovanel
