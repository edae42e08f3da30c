/*
 * Answers every format lookup from one table of extension, command-line name and save-dialog
 * label. A separate list gives the order shown in the save dialog. Names and extensions are
 * compared ignoring ASCII letter case, and a path's format comes only from its extension.
 */
#include "fetch/output_format.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tovanel {
namespace {

struct FormatEntry {
  OutputFormat format;
  std::string_view extension;
  std::string_view name;
  std::string_view fileTypeLabel;
};

// A name read back finds the first entry that has it: "utf8-csv" is the file format.
constexpr std::array<FormatEntry, 5> kFormats = {{
    {OutputFormat::ShiftJisCsv, ".csv", "sjis-csv", "CSVファイル Shift_JIS (*.csv)"},
    {OutputFormat::Utf8Csv, ".csv", "utf8-csv", "CSVファイル UTF-8 (*.csv)"},
    {OutputFormat::Xlsx, ".xlsx", "xlsx", "Excelブック (*.xlsx)"},
    {OutputFormat::GeoJson, ".geojson", "geojson", "GeoJSON (*.geojson)"},
    {OutputFormat::Utf8CsvText, ".csv", "utf8-csv", "CSVファイル UTF-8 (*.csv)"},
}};

// Utf8CsvText is left out, so it is never offered as a file type.
constexpr std::array<OutputFormat, 4> kOrder = {OutputFormat::ShiftJisCsv, OutputFormat::Utf8Csv,
                                                OutputFormat::Xlsx, OutputFormat::GeoJson};

// A format missing from the table falls back to the Shift_JIS entry; every enumerator is listed,
// so the fallback is not reached.
const FormatEntry& EntryOf(OutputFormat format) {
  for (const FormatEntry& entry : kFormats) {
    if (entry.format == format) return entry;
  }
  return kFormats[0];
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  // ranges::equal first compares lengths, so "xls" never matches "xlsx"; the cast to unsigned char
  // keeps tolower defined for bytes above 0x7F.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) ==
           std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::span<const OutputFormat> AllOutputFormats() {
  return kOrder;
}

std::string_view OutputExtension(OutputFormat format) {
  return EntryOf(format).extension;
}

std::string_view OutputFormatName(OutputFormat format) {
  return EntryOf(format).name;
}

// For example "UTF8-CSV" matches the second entry and yields Utf8Csv, never Utf8CsvText.
Result<OutputFormat> ParseOutputFormat(std::string_view name) {
  for (const FormatEntry& entry : kFormats) {
    if (EqualsIgnoringCase(name, entry.name)) return entry.format;
  }
  return Error{"出力形式「" + std::string(name) +
               "」は使えません（sjis-csv、utf8-csv、xlsx、geojson のいずれか）"};
}

OutputFormat OutputFormatForPath(const std::filesystem::path& path) {
  // extension() keeps the dot and takes only the last one: "stores.xlsx.csv" gives ".csv" and the
  // Shift_JIS CSV, and "-" gives an empty extension.
  const std::string extension = path.extension().string();
  if (EqualsIgnoringCase(extension, ".xlsx")) return OutputFormat::Xlsx;
  if (EqualsIgnoringCase(extension, ".geojson")) return OutputFormat::GeoJson;
  return OutputFormat::ShiftJisCsv;
}

std::string_view OutputFileTypeLabel(OutputFormat format) {
  return EntryOf(format).fileTypeLabel;
}

std::string_view OutputFormatDescription(OutputFormat format) {
  // The Shift_JIS case breaks out to the return after the switch, which an unlisted value also
  // reaches.
  switch (format) {
    case OutputFormat::Utf8Csv:
    case OutputFormat::Utf8CsvText:
      return "UTF-8のCSV";
    case OutputFormat::Xlsx:
      return "Excelブック";
    case OutputFormat::GeoJson:
      return "GeoJSON";
    case OutputFormat::ShiftJisCsv:
      break;
  }
  return "Shift_JISのCSV";
}

}  // namespace tovanel
