/*
 * Builds the change report from a StoreComparison and writes it as CSV, an xlsx workbook or
 * GeoJSON. ChangeReportHeader and ChangeReportRow lay out the same columns, so ChangeReportRows
 * and ChangeReportCsv put one header in front of one row per change, in the comparison's order.
 * WriteChangeReport picks the writer by format, and the three CSV formats share
 * WriteChangeReportCsv with the encoding ReportEncodingOf gives. Rows stay UTF-8 until a CSV is
 * encoded or a GeoJSON row is written, and write failures are wrapped by ReportError with the
 * path.
 */
#include "compare/change_report.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>

#include "common/text.h"
#include "fetch/csv_output.h"
#include "fetch/output_file.h"
#include "fetch/store_output.h"

namespace tovanel {
namespace {

// The titles come in the order changedColumns lists them, so columns {3, 1} give "title3、title1";
// an empty list gives an empty string. Each column must be an index into HeaderTitles.
std::string ChangedTitles(StoreChain chain, const std::vector<std::size_t>& columns) {
  const auto& titles = HeaderTitles(chain);
  std::string joined;
  for (const std::size_t column : columns) {
    if (!joined.empty()) joined += "、";
    joined += titles[column];
  }
  return joined;
}

// Values are taken by value so the conversion works on its own copy; for both UTF-8 encodings they
// come back unchanged.
std::vector<std::string> Encoded(std::vector<std::string> values, ReportEncoding encoding) {
  if (encoding == ReportEncoding::ShiftJis) {
    for (std::string& value : values) value = FromUtf8(value);
  }
  return values;
}

// The report's own words in front of the cause the output layer found.
Error ReportError(const std::filesystem::path& path, const Error& cause) {
  return Error{"変更点のファイル「" + path.string() + "」を書き込めません。\n" + cause.message};
}

}  // namespace

// Any format other than the two UTF-8 CSVs, Xlsx and GeoJSON included, gives Shift_JIS.
ReportEncoding ReportEncodingOf(OutputFormat format) {
  switch (format) {
    case OutputFormat::Utf8Csv:
      return ReportEncoding::Utf8WithBom;
    case OutputFormat::Utf8CsvText:
      return ReportEncoding::Utf8Text;
    default:
      return ReportEncoding::ShiftJis;
  }
}

namespace {

Result<void> WriteReportWorkbook(const StoreComparison& comparison,
                                 const std::filesystem::path& path) {
  // The library writes to a named file, so the standard output path is refused before anything is
  // opened.
  if (path == kStandardOutputPath) {
    return Error{"Excelブック（.xlsx）は標準出力に書き出せません。ファイル名を指定してください"};
  }
  OutputFile file;
  if (Result<void> opened = file.Open(path); !opened) return ReportError(path, opened.Err());
  file.HandOver();
  // The workbook goes to the OutputFile's temporary path and reaches path only through Commit,
  // after workbook_close has succeeded.
  lxw_workbook* workbook = workbook_new(file.TemporaryPath().string().c_str());
  if (workbook == nullptr) return ReportError(path, Error{"Excelブックを作成できません"});
  // A null sheet is checked in the loop, at the freeze and after closing, so workbook_close still
  // runs and frees the workbook.
  lxw_worksheet* sheet = workbook_add_worksheet(workbook, std::string(kChangeSheetName).c_str());
  lxw_format* text = workbook_add_format(workbook);
  // Every cell gets the text number format "@"; the header row is bold as well.
  format_set_num_format(text, "@");
  lxw_format* header = workbook_add_format(workbook);
  format_set_num_format(header, "@");
  format_set_bold(header);
  const auto rows = ChangeReportRows(comparison);
  for (std::size_t row = 0; sheet != nullptr && row < rows.size(); ++row) {
    for (std::size_t column = 0; column < rows[row].size(); ++column) {
      // Empty values leave the cell blank rather than writing an empty string.
      if (rows[row][column].empty()) continue;
      worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                             rows[row][column].c_str(), row == 0 ? header : text);
    }
  }
  // Row 0 is frozen so the header stays in view while scrolling.
  if (sheet != nullptr) worksheet_freeze_panes(sheet, 1, 0);
  // workbook_close frees the workbook in every case.
  const lxw_error closed = workbook_close(workbook);
  // A close error is reported in preference to the missing sheet.
  if (closed != LXW_NO_ERROR || sheet == nullptr) {
    return ReportError(
        path, Error{closed != LXW_NO_ERROR ? lxw_strerror(closed) : "シートを作成できません"});
  }
  if (Result<void> placed = file.Commit(); !placed) return ReportError(path, placed.Err());
  return {};
}

Result<void> WriteReportGeoJson(const StoreComparison& comparison,
                                const std::filesystem::path& path) {
  // The GeoJSON output takes Shift_JIS rows, so each change's UTF-8 values are converted, and each
  // feature carries the change kind label under 変更.
  std::unique_ptr<StoreOutput> output = MakeStoreOutput(OutputFormat::GeoJson, comparison.chain);
  if (auto opened = output->Open(path); !opened) return opened;
  output->WriteRow(HeaderRow(comparison.chain));
  for (const StoreChange& change : comparison.changes) {
    std::vector<std::string> values;
    for (const std::string& value : change.values) values.push_back(FromUtf8(value));
    output->WriteRowWithNote(
        values,
        RowNote{{{std::string(kChangeProperty), std::string(ChangeKindLabel(change.kind))}}});
  }
  // Only the chain is set; every other figure keeps its default.
  RunFigures figures;
  figures.chain = comparison.chain;
  return output->Close(figures);
}

}  // namespace

namespace {

// The chain's columns after the five report columns: all but the three already in front.
bool InFront(StoreChain chain, std::size_t column) {
  const ColumnRole role = RoleOf(chain, column);
  return role == ColumnRole::Code || role == ColumnRole::Name || role == ColumnRole::Address;
}

// The columns that can change, each with the earlier value of a 変更 row.
bool CanChange(StoreChain chain, std::size_t column) {
  // Leaves out the code column and every column BuiltFromCode reports for the chain.
  return RoleOf(chain, column) != ColumnRole::Code && !BuiltFromCode(chain, column);
}

}  // namespace

std::vector<std::string> ChangeReportHeader(StoreChain chain) {
  // For titles code, name, address, phone with none built from the code, the header is 区分, 店舗コード,
  // 店舗名, 住所, 変更項目, phone, 前回のname, 前回の住所 title, 前回のphone.
  std::vector<std::string> header = {"区分", "店舗コード", "店舗名", "住所", "変更項目"};
  const auto& titles = HeaderTitles(chain);
  for (std::size_t column = 0; column < titles.size(); ++column) {
    if (!InFront(chain, column)) header.emplace_back(titles[column]);
  }
  for (std::size_t column = 0; column < titles.size(); ++column) {
    if (CanChange(chain, column)) header.push_back("前回の" + std::string(titles[column]));
  }
  return header;
}

std::vector<std::string> ChangeReportRow(StoreChain chain, const StoreChange& change) {
  std::vector<std::string> row;
  // Enough for the five front cells plus at most one value and one earlier value per column.
  row.reserve(5 + 2 * change.values.size());
  row.emplace_back(ChangeKindLabel(change.kind));
  // Code, name and address are indexed without a bounds check, so values must hold the chain's
  // columns.
  row.push_back(change.values[ColumnOf(chain, ColumnRole::Code)]);
  row.push_back(change.values[ColumnOf(chain, ColumnRole::Name)]);
  row.push_back(change.values[ColumnOf(chain, ColumnRole::Address)]);
  row.push_back(ChangedTitles(chain, change.changedColumns));
  // The loops run over change.values, so row and header line up only when values has as many
  // entries as the chain has titles.
  for (std::size_t column = 0; column < change.values.size(); ++column) {
    if (!InFront(chain, column)) row.push_back(change.values[column]);
  }
  for (std::size_t column = 0; column < change.values.size(); ++column) {
    if (!CanChange(chain, column)) continue;
    const bool changed = std::find(change.changedColumns.begin(), change.changedColumns.end(),
                                   column) != change.changedColumns.end();
    // Every CanChange column gets a cell, empty unless the column changed and has an earlier
    // value, which keeps the row as wide as the header; a 新規 row has no changed columns, so all
    // its earlier cells are empty.
    row.push_back(changed && column < change.earlierValues.size() ? change.earlierValues[column]
                                                                  : std::string());
  }
  return row;
}

std::vector<std::vector<std::string>> ChangeReportRows(const StoreComparison& comparison) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(comparison.changes.size() + 1);
  rows.push_back(ChangeReportHeader(comparison.chain));
  for (const StoreChange& change : comparison.changes) {
    rows.push_back(ChangeReportRow(comparison.chain, change));
  }
  return rows;
}

std::string ChangeReportCsv(const StoreComparison& comparison, ReportEncoding encoding) {
  // Only Utf8WithBom starts with the byte order mark; Utf8Text has none.
  std::string bytes = encoding == ReportEncoding::Utf8WithBom ? "\xEF\xBB\xBF" : "";
  auto add = [&bytes, encoding](const std::vector<std::string>& row) {
    bytes += BuildCsvLine(Encoded(row, encoding));
    // BuildCsvLine ends each line in CR LF, so the byte two from the end is the CR; erasing it
    // leaves LF.
    if (encoding == ReportEncoding::Utf8Text) bytes.erase(bytes.size() - 2, 1);  // CR LF to LF
  };
  add(ChangeReportHeader(comparison.chain));
  for (const StoreChange& change : comparison.changes)
    add(ChangeReportRow(comparison.chain, change));
  return bytes;
}

Result<void> WriteChangeReportCsv(const StoreComparison& comparison, ReportEncoding encoding,
                                  const std::filesystem::path& path) {
  // The whole report is built in memory and written in one call.
  if (Result<void> written = WriteWholeFile(path, ChangeReportCsv(comparison, encoding));
      !written) {
    return ReportError(path, written.Err());
  }
  return {};
}

Result<void> WriteChangeReport(const StoreComparison& comparison, OutputFormat format,
                               const std::filesystem::path& path) {
  // CSV formats break out of the switch to share the encoding path below.
  switch (format) {
    case OutputFormat::Xlsx:
      return WriteReportWorkbook(comparison, path);
    case OutputFormat::GeoJson:
      return WriteReportGeoJson(comparison, path);
    case OutputFormat::ShiftJisCsv:
    case OutputFormat::Utf8Csv:
    case OutputFormat::Utf8CsvText:
      break;
  }
  const ReportEncoding encoding = ReportEncodingOf(format);
  return WriteChangeReportCsv(comparison, encoding, path);
}

std::filesystem::path ChangeReportPathBeside(const std::filesystem::path& output) {
  // "out/list.csv" gives "out/list_変更点.csv"; stem drops only the last extension, and the report is
  // always named .csv.
  return output.parent_path() / (output.stem().string() + "_変更点.csv");
}

}  // namespace tovanel
