/*
 * Wraps another StoreOutput: every row goes through to it unchanged while a UTF-8 copy is kept in
 * newer_, so that Close can compare the run with the earlier file. The first row is the header and
 * is only passed on. For GeoJSON the 変更 property of each row is decided as it is written, from
 * earlierRows_ and changeOfCode_; closed and unchecked stores are appended at Close, a workbook
 * gets a 変更点 sheet there, and a CSV file gets its report beside it. Running out of memory ends
 * only the comparison, and the result reaches the shared ComparisonSink only when the wrapped
 * output closed well.
 */
#include "compare/comparing_output.h"

#include <new>

#include "common/codepage.h"
#include "compare/change_report.h"

namespace tovanel {
namespace {

// Used both when kept rows were dropped and when the comparison or its report ran out of memory;
// the list itself is still written.
Error OutOfMemory() {
  return Error{
      "メモリが足りないため、前回のファイルとの比較をやめました。出力ファイルは書き込んであります"
      "。"};
}

RowNote ChangeNote(std::string_view change) {
  return RowNote{{{std::string(kChangeProperty), std::string(change)}}};
}

std::vector<std::string> ToShiftJis(const std::vector<std::string>& utf8Values) {
  std::vector<std::string> values;
  values.reserve(utf8Values.size());
  for (const std::string& value : utf8Values) values.push_back(FromUtf8(value));
  return values;
}

bool IsCsv(OutputFormat format) {
  return format == OutputFormat::ShiftJisCsv || format == OutputFormat::Utf8Csv ||
         format == OutputFormat::Utf8CsvText;
}

}  // namespace

void ComparisonSink::Store(RunComparison comparison) {
  // Store runs on the run's thread and Get on the host's, so both take the lock.
  const std::lock_guard lock(mutex_);
  comparison_ = std::move(comparison);
}

std::optional<RunComparison> ComparisonSink::Get() const {
  const std::lock_guard lock(mutex_);
  // A copy is returned so the caller reads it without holding the mutex.
  return comparison_;
}

ComparingOutput::ComparingOutput(std::unique_ptr<StoreOutput> output, OutputFormat format,
                                 std::shared_ptr<const StoreFile> earlier,
                                 std::shared_ptr<ComparisonSink> sink)
    : output_(std::move(output)),
      format_(format),
      earlier_(std::move(earlier)),
      sink_(std::move(sink)) {
  // The kept rows are compared under the earlier file's chain.
  newer_.chain = earlier_->chain;
  if (format_ == OutputFormat::GeoJson) {
    const std::size_t column = ColumnOf(earlier_->chain, ColumnRole::Code);
    for (std::size_t i = 0; i < earlier_->rows.size(); ++i) {
      const std::string& code = earlier_->rows[i][column];
      // try_emplace keeps the first earlier row of a repeated code, and empty codes are skipped;
      // the keys view into earlier_, which this object holds for its whole life.
      if (!code.empty()) earlierRows_.try_emplace(code, i);
    }
  }
}

Result<void> ComparingOutput::Open(const std::filesystem::path& path) {
  path_ = path;
  return output_->Open(path);
}

void ComparingOutput::WriteRow(const std::vector<std::string>& sjisValues) {
  WriteRowWithNote(sjisValues, RowNote{});
}

void ComparingOutput::WriteRowWithNote(const std::vector<std::string>& sjisValues,
                                       const RowNote& note) {
  // The first row is the header and is never kept or compared.
  if (!headerSeen_) {
    headerSeen_ = true;
    output_->WriteRowWithNote(sjisValues, note);
    return;
  }
  // After GiveUpComparison rows only pass through.
  if (outOfMemory_) {
    output_->WriteRowWithNote(sjisValues, note);
    return;
  }
  // The run's own file comes first: memory the comparison cannot get ends the comparison only.
  RowNote noted = note;
  std::vector<std::string> row;
  try {
    row.reserve(sjisValues.size());
    for (const std::string& value : sjisValues) row.push_back(ToUtf8(value));
    // Short rows are padded with empty values and long ones cut to the chain's column count, so a
    // 3-value row of a 5-column chain gets two empty values and every column can be indexed later.
    row.resize(HeaderTitles(newer_.chain).size());
    if (format_ == OutputFormat::GeoJson) {
      noted.properties.emplace_back(kChangeProperty, ChangeOfRow(row));
    }
  } catch (const std::bad_alloc&) {
    GiveUpComparison();
    noted = note;
  }
  // The row is written before it is kept, and keeping stops once the output has failed, since
  // Close then skips the comparison.
  output_->WriteRowWithNote(sjisValues, noted);
  if (outOfMemory_ || output_->Failed()) return;
  try {
    newer_.rows.push_back(std::move(row));
  } catch (const std::bad_alloc&) {
    GiveUpComparison();
  }
}

void ComparingOutput::GiveUpComparison() {
  outOfMemory_ = true;
  // Swapping with an empty vector frees the rows' storage, which clear would keep.
  std::vector<std::vector<std::string>>().swap(newer_.rows);
  changeOfCode_.clear();
  earlierRows_.clear();
}

// 新規, 変更 or nothing, as the comparison at the end will find; a code seen before keeps the
// change of its first row.
std::string_view ComparingOutput::ChangeOfRow(const std::vector<std::string>& utf8Row) {
  const std::string& code = utf8Row[ColumnOf(newer_.chain, ColumnRole::Code)];
  if (code.empty()) return {};
  if (const auto seen = changeOfCode_.find(code); seen != changeOfCode_.end()) return seen->second;
  std::string_view change;
  if (const auto before = earlierRows_.find(code); before == earlierRows_.end()) {
    change = ChangeKindLabel(ChangeKind::New);
  } else if (!ChangedColumns(newer_.chain, earlier_->rows[before->second], utf8Row).empty()) {
    change = ChangeKindLabel(ChangeKind::Changed);
  }
  changeOfCode_.emplace(code, change);
  return change;
}

void ComparingOutput::AddSheet(std::string_view name,
                               const std::vector<std::vector<std::string>>& utf8Rows) {
  output_->AddSheet(name, utf8Rows);
}

// The stores of the earlier file that this run did not list, as features with their old point.
void ComparingOutput::WriteGoneStores(const StoreComparison& comparison) {
  for (const StoreChange& change : comparison.changes) {
    if (change.kind != ChangeKind::Closed && change.kind != ChangeKind::Unchecked) continue;
    // The comparison's values are UTF-8, and the wrapped output takes Shift_JIS rows.
    output_->WriteRowWithNote(ToShiftJis(change.values), ChangeNote(ChangeKindLabel(change.kind)));
  }
}

Result<void> ComparingOutput::Close(const RunFigures& figures) {
  // A second Close returns the first result; after Discard it returns the default closeResult_
  // without touching the output.
  if (closed_) return closeResult_;
  closed_ = true;
  // A failed output is closed without comparing, and nothing reaches the sink.
  if (output_->Failed()) {
    closeResult_ = output_->Close(figures);
    return closeResult_;
  }
  RunComparison found;
  found.earlierDate = RunDate(*earlier_);
  // Starting as the out-of-memory error makes a comparison skipped after dropped rows report that
  // message.
  Result<StoreComparison> comparison = OutOfMemory();
  if (!outOfMemory_) comparison = CompareStores(*earlier_, newer_, CoverageOfRun(figures));
  try {
    AddChanges(comparison, found);
  } catch (const std::bad_alloc&) {
    comparison = OutOfMemory();
  }
  if (!comparison) found.error = comparison.Message();
  // The wrapped output closes only after AddChanges, so the sheet and the gone stores go in first.
  closeResult_ = output_->Close(figures);
  // The report needs a folder to sit beside the list, so it is written only for a CSV file, not
  // standard output, and only when both comparison and close succeeded.
  if (comparison && closeResult_ && IsCsv(format_) && path_ != kStandardOutputPath) {
    found.reportPath = ChangeReportPathBeside(path_);
    Result<void> written = OutOfMemory();
    try {
      written = WriteChangeReportCsv(comparison.Value(), CsvEncodingOf(format_), found.reportPath);
    } catch (const std::bad_alloc&) {
      // written stays the message of memory that ran out
    }
    if (!written) {
      found.error = written.Message();
      // Tells the host the list was written but the report was not.
      found.reportNotWritten = true;
    }
  }
  // A failed close leaves the sink empty, as Get promises.
  if (closeResult_) sink_->Store(std::move(found));
  return closeResult_;
}

// The counts, and the changes in the run's own file: a sheet of a workbook, features of a
// GeoJSON.
void ComparingOutput::AddChanges(const Result<StoreComparison>& comparison, RunComparison& found) {
  if (comparison) {
    // Counts are set only for a comparison that succeeded.
    found.counts = comparison.Value().counts;
    if (format_ == OutputFormat::Xlsx) {
      output_->AddSheet(kChangeSheetName, ChangeReportRows(comparison.Value()));
    }
    if (format_ == OutputFormat::GeoJson) WriteGoneStores(comparison.Value());
  }
}

// A run that replaces nothing has nothing to report.
void ComparingOutput::Discard() {
  // Marking the output closed keeps a later Close from comparing or writing.
  closed_ = true;
  output_->Discard();
}

OutputWrapper CompareRunWith(StoreFile earlier, OutputFormat format,
                             std::shared_ptr<ComparisonSink> sink) {
  // One shared earlier file serves every output the wrapper makes; each call builds a new
  // ComparingOutput with its own kept rows.
  auto shared = std::make_shared<const StoreFile>(std::move(earlier));
  return [shared, format, sink](std::unique_ptr<StoreOutput> output) {
    return std::unique_ptr<StoreOutput>(
        std::make_unique<ComparingOutput>(std::move(output), format, shared, sink));
  };
}

Result<StoreFile> ReadEarlierFile(const std::filesystem::path& path, StoreChain chain,
                                  const CompareLimits& limits) {
  Result<StoreFile> file = ReadStoreFile(path, limits);
  if (!file) return file;
  // A file of another chain is refused, since its columns would not match the run's.
  if (file.Value().chain != chain) {
    return Error{"比べるファイル「" + path.string() + "」は" +
                 std::string(ChainLabel(file.Value().chain)) + "の一覧です。" +
                 std::string(ChainLabel(chain)) + "の一覧を指定してください。"};
  }
  return file;
}

}  // namespace tovanel
