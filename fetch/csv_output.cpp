#include "fetch/csv_output.h"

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

}  // namespace tovanel
