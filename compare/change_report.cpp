#include "compare/change_report.h"

#include <cstdio>
#include <memory>

#include "common/text.h"
#include "fetch/csv_output.h"

namespace tovanel {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string ChangedTitles(StoreChain chain, const std::vector<std::size_t>& columns) {
  const auto& titles = HeaderTitles(chain);
  std::string joined;
  for (const std::size_t column : columns) {
    if (!joined.empty()) joined += "、";
    joined += titles[column];
  }
  return joined;
}

std::vector<std::string> Encoded(std::vector<std::string> values, ReportEncoding encoding) {
  if (encoding == ReportEncoding::ShiftJis) {
    for (std::string& value : values) value = FromUtf8(value);
  }
  return values;
}

}  // namespace

std::vector<std::string> ChangeReportHeader(StoreChain chain) {
  std::vector<std::string> header = {"区分", "店舗コード", "店舗名", "住所", "変更項目"};
  for (const std::string_view title : HeaderTitles(chain)) header.emplace_back(title);
  return header;
}

std::vector<std::string> ChangeReportRow(StoreChain chain, const StoreChange& change) {
  std::vector<std::string> row;
  row.reserve(5 + change.values.size());
  row.emplace_back(ChangeKindLabel(change.kind));
  row.push_back(change.values[0]);
  row.push_back(change.values[NameColumn(chain)]);
  row.push_back(change.values[AddressColumn(chain)]);
  row.push_back(ChangedTitles(chain, change.changedColumns));
  row.insert(row.end(), change.values.begin(), change.values.end());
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
  std::string bytes = encoding == ReportEncoding::Utf8WithBom ? "\xEF\xBB\xBF" : "";
  bytes += BuildCsvLine(Encoded(ChangeReportHeader(comparison.chain), encoding));
  for (const StoreChange& change : comparison.changes) {
    bytes += BuildCsvLine(Encoded(ChangeReportRow(comparison.chain, change), encoding));
  }
  return bytes;
}

Result<void> WriteChangeReportCsv(const StoreComparison& comparison, ReportEncoding encoding,
                                  const std::filesystem::path& path) {
  const std::string bytes = ChangeReportCsv(comparison, encoding);
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  const Error failed{"変更点のファイル「" + path.string() + "」を書き込めません。"};
  if (!file) return failed;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size();
  if (std::fclose(file.release()) != 0 || !written) return failed;
  return {};
}

std::filesystem::path ChangeReportPathBeside(const std::filesystem::path& output) {
  return output.parent_path() / (output.stem().string() + "_変更点.csv");
}

}  // namespace tovanel
