// The CSV form of every CSV file Tovanel writes (the store list, the change report, the list of
// failed stores): every value in double quotes, CR LF after every line; Shift_JIS without a mark,
// UTF-8 after a byte order mark, or UTF-8 as text for a pipe or a terminal (no mark, LF).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "common/result.h"
#include "fetch/output_format.h"
#include "fetch/store_chain.h"

namespace tovanel {

// One CSV line with its CR LF: every value in double quotes (inner quotes doubled), joined by ",".
std::string BuildCsvLine(const std::vector<std::string>& values);

// The chain's header titles in Shift_JIS.
std::vector<std::string> HeaderRow(StoreChain chain);

enum class CsvEncoding { ShiftJis, Utf8WithBom, Utf8Text };
// The encoding of a CSV format (Shift_JIS for the formats that are no CSV).
CsvEncoding CsvEncodingOf(OutputFormat format);

// Rows as the bytes of one CSV file: NUL bytes dropped (they break every reader), values
// re-encoded as the file is, the byte order mark in front of the first row.
class CsvEncoder {
 public:
  explicit CsvEncoder(CsvEncoding encoding) : encoding_(encoding) {}

  // A row of Shift_JIS values, as the collectors build them.
  std::string SjisRow(const std::vector<std::string>& values);
  // A row of UTF-8 values.
  std::string Utf8Row(const std::vector<std::string>& values);

 private:
  std::string Line(const std::vector<std::string>& values);

  const CsvEncoding encoding_;
  bool started_ = false;
};

// UTF-8 rows as a whole CSV file at path, put in place when whole ("-": standard output).
Result<void> WriteCsvFile(const std::filesystem::path& path,
                          const std::vector<std::vector<std::string>>& utf8Rows,
                          CsvEncoding encoding);

}  // namespace tovanel
