// The kinds of output file a run can write, and what the window and the batch command say about
// each.
#pragma once

#include <filesystem>
#include <span>
#include <string_view>

#include "common/result.h"

namespace tovanel {

// Said of a workbook asked for on standard output ("-"): a workbook is a zip archive, written
// whole when it closes.
inline constexpr std::string_view kXlsxNotToStandardOutput =
    "xlsx は標準出力に書けません。--output にファイルを指定してください。";

// Utf8CsvText is the UTF-8 CSV as a pipe or a terminal reads it: no byte order mark, LF after
// every line. It is what `--output -` writes without --format; it has no file type or name of its
// own (its name and extension are the UTF-8 CSV's).
enum class OutputFormat { ShiftJisCsv, Utf8Csv, Xlsx, GeoJson, Utf8CsvText };

// Every format of a file, in the order the save dialog lists them (the default first).
std::span<const OutputFormat> AllOutputFormats();

// ".csv", ".csv", ".xlsx" or ".geojson".
std::string_view OutputExtension(OutputFormat format);

// The command-line name: "sjis-csv", "utf8-csv", "xlsx" or "geojson".
std::string_view OutputFormatName(OutputFormat format);

// A command-line name, compared without regard to letter case.
Result<OutputFormat> ParseOutputFormat(std::string_view name);

// The format an output path implies: ".xlsx" and ".geojson" (any letter case) pick those, anything
// else (also "-") the Shift_JIS CSV.
OutputFormat OutputFormatForPath(const std::filesystem::path& path);

// What the format is called in a message: "Shift_JISのCSV", "UTF-8のCSV", "Excelブック" or
// "GeoJSON" (UTF-8).
std::string_view OutputFormatDescription(OutputFormat format);

// The file type of the save dialog, with its pattern: "Excelブック (*.xlsx)" (UTF-8).
std::string_view OutputFileTypeLabel(OutputFormat format);

}  // namespace tovanel
