#include "fetch/csv_output.h"

#include "common/posix_files.h"
#include "common/text.h"

namespace tovanel {

std::string BuildCsvLine(const std::vector<std::string>& values) {
  std::string line;
  for (const std::string& value : values) {
    if (!line.empty()) line += ',';
    line += '"';
    // Byte by byte, not by character: a reader takes any lone quote byte as the field's end, also
    // one that a broken character puts after a lead byte.
    for (const char byte : value) {
      if (byte == '"') line += '"';
      line += byte;
    }
    line += '"';
  }
  line += "\r\n";
  return line;
}

std::vector<std::string> HeaderRow(StoreChain chain) {
  std::vector<std::string> titles;
  for (std::string_view title : HeaderTitles(chain)) titles.push_back(Sjis(title));
  return titles;
}

bool CsvOutput::Open(const std::filesystem::path& path) {
  file_.reset(OpenStdioFile(path, "wb"));
  failed_ = !file_;
  return !failed_;
}

void CsvOutput::WriteRow(const std::vector<std::string>& values) {
  if (!file_) {
    failed_ = true;
    return;
  }
  const std::string line = BuildCsvLine(values);
  if (std::fwrite(line.data(), 1, line.size(), file_.get()) != line.size()) failed_ = true;
}

bool CsvOutput::Close() {
  if (!file_) return false;
  if (std::fflush(file_.get()) != 0 || std::ferror(file_.get())) failed_ = true;
  if (std::fclose(file_.release()) != 0) failed_ = true;
  return !failed_;
}

}  // namespace tovanel
