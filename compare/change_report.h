// The change report: one row per new, closed, changed or unchecked store.
//   区分, 店舗コード, 店舗名, 住所, 変更項目, then the store's other values in the chain's column
//   order, then "前回の<title>" for every column that can change: the earlier value where a 変更
//   row changed it, empty elsewhere. Every column name is different.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "compare/store_compare.h"
#include "fetch/csv_output.h"
#include "fetch/output_format.h"

namespace tovanel {

// The sheet of a workbook and the GeoJSON property that hold the changes.
inline constexpr std::string_view kChangeSheetName = "変更点";
inline constexpr std::string_view kChangeProperty = "変更";

// The report's CSV is written as the store list's is.
using ReportEncoding = CsvEncoding;

// The report's header row (UTF-8).
std::vector<std::string> ChangeReportHeader(StoreChain chain);
// One report row (UTF-8); 変更項目 joins the titles of the changed columns with "、".
std::vector<std::string> ChangeReportRow(StoreChain chain, const StoreChange& change);
// Header and rows, for a workbook sheet or other output.
std::vector<std::vector<std::string>> ChangeReportRows(const StoreComparison& comparison);

// The report as CSV bytes like the store list: every value quoted, CR LF; Shift_JIS, or UTF-8
// after a byte order mark.
std::string ChangeReportCsv(const StoreComparison& comparison, ReportEncoding encoding);
Result<void> WriteChangeReportCsv(const StoreComparison& comparison, ReportEncoding encoding,
                                  const std::filesystem::path& path);

// The report as a file of format at path: CSV in the format's encoding ("-": standard output), a
// workbook with the one sheet "変更点", or GeoJSON, each store a feature with its property "変更".
Result<void> WriteChangeReport(const StoreComparison& comparison, OutputFormat format,
                               const std::filesystem::path& path);

// "NAME_変更点.csv" in the folder of output (NAME: its file name without the extension).
std::filesystem::path ChangeReportPathBeside(const std::filesystem::path& output);

}  // namespace tovanel
