/*
 * Turns rows of values into the bytes of a CSV file. BuildCsvLine quotes and joins one row.
 * CsvEncoder first brings each value into the file's encoding, then Line trims the CR for UTF-8
 * text and puts the byte order mark before the first line only. WriteCsvFile sends UTF-8 rows
 * through one encoder and writes the joined bytes once.
 */
#include "fetch/csv_output.h"

#include "common/text.h"
#include "fetch/output_file.h"
#include "fetch/output_parts.h"

namespace tovanel {

std::string BuildCsvLine(const std::vector<std::string>& values) {
  std::string line;
  for (const std::string& value : values) {
    if (!line.empty()) line += ',';
    line += '"';
    // Byte by byte, not by character: a reader takes any lone quote byte as the field's end, also
    // one that a broken character puts after a lead byte.
    for (const char byte : value) {
      // Each quote byte is doubled, so the value a"b becomes "a""b". An empty value still yields
      // "", so the commas stay aligned.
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
  for (std::string_view title : HeaderTitles(chain)) titles.push_back(FromUtf8(title));
  return titles;
}

CsvEncoding CsvEncodingOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Utf8Csv:
      return CsvEncoding::Utf8WithBom;
    case OutputFormat::Utf8CsvText:
      return CsvEncoding::Utf8Text;
    case OutputFormat::ShiftJisCsv:
    case OutputFormat::Xlsx:
    case OutputFormat::GeoJson:
      break;
  }
  // Shift_JIS is the fallback for the formats that are no CSV and for any value the switch does
  // not name.
  return CsvEncoding::ShiftJis;
}

std::string CsvEncoder::SjisRow(const std::vector<std::string>& values) {
  std::vector<std::string> encoded;
  encoded.reserve(values.size());
  for (const std::string& value : values) {
    // SjisRow takes Shift_JIS values and keeps them for a Shift_JIS file, converting them to UTF-8
    // otherwise. Utf8Row below does the mirror image.
    encoded.push_back(encoding_ == CsvEncoding::ShiftJis ? WithoutNul(value)
                                                         : ToUtf8(WithoutNul(value)));
  }
  return Line(encoded);
}

std::string CsvEncoder::Utf8Row(const std::vector<std::string>& values) {
  std::vector<std::string> encoded;
  encoded.reserve(values.size());
  for (const std::string& value : values) {
    encoded.push_back(encoding_ == CsvEncoding::ShiftJis ? FromUtf8(WithoutNul(value))
                                                         : WithoutNul(value));
  }
  return Line(encoded);
}

std::string CsvEncoder::Line(const std::vector<std::string>& values) {
  std::string line = BuildCsvLine(values);
  if (encoding_ == CsvEncoding::Utf8Text) {
    // Every line from BuildCsvLine ends in CR LF, so size()-2 is the CR. For example, "a" plus CR
    // LF is 5 bytes, and byte 3 is removed.
    line.erase(line.size() - 2, 1);  // the CR of the line's CR LF
  } else if (encoding_ == CsvEncoding::Utf8WithBom && !started_) {
    line.insert(0, kUtf8ByteOrderMark);
  }
  // This turns true after the first line of any encoding, so the mark appears once per encoder,
  // and each file needs its own CsvEncoder.
  started_ = true;
  return line;
}

Result<void> WriteCsvFile(const std::filesystem::path& path,
                          const std::vector<std::vector<std::string>>& utf8Rows,
                          CsvEncoding encoding) {
  CsvEncoder encoder(encoding);
  std::string bytes;
  for (const auto& row : utf8Rows) bytes += encoder.Utf8Row(row);
  return WriteWholeFile(path, bytes);
}

}  // namespace tovanel
