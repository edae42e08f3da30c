/*
 * Reads a store list file back into rows. The whole file is read once within the size limit, and
 * its first bytes pick the workbook reader or the CSV reader. Both readers hand their records to
 * StoreFileOf, which finds the chain by the header row and sizes every row to that chain's width.
 * CSV text is taken as UTF-8 or converted from Shift_JIS, then split by CsvSplitter, which refuses
 * a line, a value or a value count beyond CompareLimits. A workbook also gives its 取得情報 sheet as
 * RunFacts, and RunDate and PrefectureOfAddress read these results back for the comparison.
 */
#include "compare/store_file.h"

#include <algorithm>
#include <climits>
#include <ctime>
#include <fstream>
#include <new>

#include "common/file_kind.h"
#include "common/text.h"
#include "compare/workbook_reader.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {
namespace {

// The order in which ChainOfHeader tries the chains; the first whose titles match wins.
constexpr StoreChain kChains[] = {scMcDonalds, scMosBurger, scKfc};

std::string Quoted(std::string_view name) {
  return "「" + std::string(name) + "」";
}

// The chain whose header titles the row holds (cells after the last title must be empty).
std::optional<StoreChain> ChainOfHeader(const std::vector<std::string>& header) {
  for (const StoreChain chain : kChains) {
    const auto& titles = HeaderTitles(chain);
    // A row shorter than the titles cannot match; a longer row matches only when its extra cells
    // are empty, e.g. the titles plus one empty cell pass, but the titles plus "x" fail.
    if (header.size() < titles.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < header.size() && same; ++i) {
      // Header cells are compared trimmed, so a title padded with spaces still matches, while
      // cells past the titles must be truly empty.
      same = i < titles.size() ? TrimmedView(header[i]) == titles[i] : header[i].empty();
    }
    if (same) return chain;
  }
  return std::nullopt;
}

bool AllEmpty(const std::vector<std::string>& row) {
  for (const std::string& value : row) {
    if (!value.empty()) return false;
  }
  return true;
}

// Header check and the store rows cut to the chain's width.
Result<StoreFile> StoreFileOf(std::vector<std::vector<std::string>> records, StoreFileFormat format,
                              std::string_view name) {
  // Only the first record is the header; a file without any record has none to check.
  if (records.empty()) return Error{Quoted(name) + "には見出し行がありません。"};
  const std::optional<StoreChain> chain = ChainOfHeader(records.front());
  if (!chain) {
    return Error{Quoted(name) + "の見出し行がどの店舗の一覧とも合いません。"};
  }
  StoreFile file;
  file.chain = *chain;
  file.format = format;
  const std::size_t width = HeaderTitles(*chain).size();
  // records is not empty here, so size() - 1 cannot wrap.
  file.rows.reserve(records.size() - 1);
  for (std::size_t i = 1; i < records.size(); ++i) {
    // Rows whose every value is empty, such as a line of commas, are dropped before any width
    // change.
    if (AllEmpty(records[i])) continue;
    // Pads short rows with empty values and cuts long ones, so every later index below the chain's
    // width is in range.
    records[i].resize(width);
    file.rows.push_back(std::move(records[i]));
  }
  return file;
}

// The whole number in a text ("1,234" too); 0 when there is none or it does not fit an int.
int NumberIn(std::string_view text) {
  int number = 0;
  // Digits are gathered wherever they stand and anything else but a point is skipped: "1,234件"
  // gives 1234, while "12.0" stops at the point and gives 12.
  for (const char c : TrimmedView(text)) {
    if (c == '.') break;  // a workbook may hold "12.0"
    if (c < '0' || c > '9') continue;
    // Tests before multiplying, so a number that would pass INT_MAX returns 0 rather than
    // wrapping.
    if (number > (INT_MAX - (c - '0')) / 10) return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::vector<std::string> SplitNames(std::string_view text) {
  constexpr std::string_view kSeparator = "、";
  std::vector<std::string> names;
  while (!text.empty()) {
    // Splits on the full-width comma; empty names from doubled or trailing separators are dropped,
    // so "東京都、、大阪府、" gives two names.
    const std::size_t at = text.find(kSeparator);
    const std::string_view name = TrimmedView(text.substr(0, at));
    if (!name.empty()) names.emplace_back(name);
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + kSeparator.size());
  }
  return names;
}

RunFacts FactsOf(const SheetRows& rows) {
  RunFacts facts;
  for (const std::vector<std::string>& row : rows) {
    // A row needs a label and a value, so shorter rows, such as a blank one, are skipped.
    if (row.size() < 2) continue;
    const std::string_view key = TrimmedView(row[0]);
    const std::string_view value = TrimmedView(row[1]);
    // Two spellings: the labels our workbook output writes, and those of hand-made sheets.
    if (key == "店舗" || key == "チェーン") facts.chain = value;
    if (key == "都道府県") facts.prefectures = SplitNames(value);
    if (key == "開始" || key == "開始日時") facts.started = value;
    if (key == "終了" || key == "終了日時") facts.ended = value;
    if (key == "書き込んだ行" || key == "書き込んだ店舗数") facts.rowsWritten = NumberIn(value);
    if (key == "予定の店舗数") facts.storesExpected = NumberIn(value);
    if (key == "取得できなかったページ" || key == "失敗したページ数") {
      facts.failedPages = NumberIn(value);
    }
    if (key == "完了") facts.complete = value == "はい";
    if (key == "結果") facts.complete = value == "完了";
    // Every failed-store row adds its code, while a row with that label but no value adds nothing.
    if (key == kFailedStoreLabel && !value.empty()) facts.failedStores.emplace_back(value);
  }
  return facts;
}

Result<StoreFile> ReadStoreWorkbook(const std::filesystem::path& path,
                                    const CompareLimits& limits) {
  // ReadWorkbookSheets applies the same limits while reading; the first sheet is taken as the
  // store list.
  Result<std::vector<WorkbookSheet>> sheets = ReadWorkbookSheets(path, limits);
  if (!sheets) return sheets.Err();
  Result<StoreFile> file = StoreFileOf(std::move(sheets.Value().front().rows),
                                       StoreFileFormat::Workbook, path.filename().string());
  if (!file) return file;
  for (const WorkbookSheet& sheet : sheets.Value()) {
    // Facts are attached only after the store rows passed the header check; a workbook without
    // that sheet keeps facts empty, and CoverageOfFile and RunDate then treat it as they treat a
    // CSV.
    if (sheet.name == kRunFactsSheet) file.Value().facts = FactsOf(sheet.rows);
  }
  return file;
}

// Year, month and day from a text such as "2024/05/01 10:00", "2024-05-01T10:00:00+09:00" or
// "2024年5月1日", or from a workbook's day number (days since 1899-12-30).
std::optional<std::chrono::year_month_day> DateIn(std::string_view text) {
  using namespace std::chrono;
  // A number grows no further than kBeyond: anything that large is no date part.
  constexpr int kBeyond = 100'000'000;
  // Gathers runs of digits as numbers, each capped at kBeyond so that a long digit string cannot
  // overflow int.
  std::vector<int> numbers;
  bool inNumber = false;
  bool onlyNumber = true;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (!inNumber) numbers.push_back(0);
      numbers.back() = std::min(numbers.back() * 10 + (c - '0'), kBeyond);
      inNumber = true;
    } else {
      // Stops at the first non-digit after three numbers, so a time or zone after the date is
      // never read: "2024/05/01 10:00" gives 2024, 5, 1.
      if (numbers.size() == 3) break;
      inNumber = false;
      // A point keeps onlyNumber, so a workbook day number with a fraction, such as "45413.5",
      // still counts as a day number, and its first number is the count.
      if (c != '.') onlyNumber = false;
    }
  }
  if (numbers.empty()) return std::nullopt;
  // A text of digits and points alone is a day count after 1899-12-30 when its first number is in
  // range; any other text must give a year, a month and a day.
  if (onlyNumber && numbers.front() > 0 && numbers.front() < 2958466) {
    return year_month_day(sys_days(1899y / December / 30) + days(numbers.front()));
  }
  if (numbers.size() < 3) return std::nullopt;
  // These bounds keep the casts small; date.ok() then rejects month 0, day 0 and days past the
  // month's end, such as 2023/02/29.
  if (numbers[0] < 1900 || numbers[0] > 9999 || numbers[1] > 12 || numbers[2] > 31) {
    return std::nullopt;
  }
  const year_month_day date{year{numbers[0]}, month{static_cast<unsigned>(numbers[1])},
                            day{static_cast<unsigned>(numbers[2])}};
  if (!date.ok() || numbers[0] < 1900) return std::nullopt;
  return date;
}

std::optional<std::chrono::year_month_day> LocalDateOf(std::filesystem::file_time_type time) {
  using namespace std::chrono;
  // A default time, which a StoreFile from ReadStoreCsv alone keeps, means the modification time
  // is unknown.
  if (time == std::filesystem::file_time_type{}) return std::nullopt;
  // file_clock is converted to system_clock before to_time_t, and localtime_r turns the result
  // into the local calendar day.
  const std::time_t seconds =
      system_clock::to_time_t(time_point_cast<system_clock::duration>(file_clock::to_sys(time)));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  // tm_year counts from 1900 and tm_mon from 0.
  return year_month_day(year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                        day(static_cast<unsigned>(local.tm_mday)));
}

}  // namespace

std::string_view PrefectureOfAddress(std::string_view address) {
  // Tries each name in kPrefectureNames as a prefix of the trimmed address and returns the first
  // that fits, as a view into that table rather than into the address.
  const std::string_view text = TrimmedView(address);
  for (const std::string_view name : kPrefectureNames) {
    if (text.substr(0, name.size()) == name) return name;
  }
  return {};
}

namespace {

using CsvRecords = std::vector<std::vector<std::string>>;

// The CSV reading of SplitCsvRecords; with limits it stops at the first line, value or count of
// values beyond them and says which limit that was.
class CsvSplitter {
 public:
  // limits may be null, which SplitCsvRecords uses to split with no limit.
  CsvSplitter(std::string_view text, const CompareLimits* limits) : text_(text), limits_(limits) {}

  CsvRecords Split() {
    // Each pass handles one character or one whole quoted field, and the loop stops at the first
    // refusal.
    while (i_ < text_.size() && !refusal) {
      // The line limit is measured from the current record's start, so a quoted value that spans
      // lines counts toward that one record.
      if (limits_ && i_ - recordStart_ > limits_->maxLineBytes) {
        Refuse("1行が上限 " + Bytes(limits_->maxLineBytes) + "を超えます");
        break;
      }
      const char c = text_[i_];
      // A quote opens a quoted field only at a field's start; elsewhere it is plain text, so a"b
      // stays a"b.
      if (c == '"' && atFieldStart_) {
        ReadQuoted();
      } else if (c == ',') {
        EndField();
        ++i_;
      } else if (c == '\r' || c == '\n') {
        EndRecord();
        // CR LF counts as one line end and a lone CR or LF ends the record too; an empty line
        // leaves no record because EndRecord skips a record that never began.
        i_ += (c == '\r' && i_ + 1 < text_.size() && text_[i_ + 1] == '\n') ? 2 : 1;
        recordStart_ = i_;
      } else {
        field_ += c;
        fieldStarted_ = true;
        atFieldStart_ = false;
        ++i_;
        CheckField();
      }
    }
    // Adds the last record when the text does not end with a line end; after a refusal the partial
    // record is not completed.
    if (!refusal) EndRecord();
    return std::move(records_);
  }

  // Empty while every limit held; otherwise it holds the text of the first limit passed, which the
  // caller turns into an error.
  std::optional<std::string> refusal;

 private:
  static std::string Bytes(std::size_t count) {
    return GroupedNumber(static_cast<long long>(count)) + " バイト";
  }
  void Refuse(std::string limit) {
    // Keeps only the first reason, since more than one limit may be hit before the loops stop.
    if (!refusal) refusal = std::move(limit);
  }
  void CheckField() {
    if (limits_ && field_.size() > limits_->maxFieldBytes) {
      Refuse("1つの値が上限 " + Bytes(limits_->maxFieldBytes) + "を超えます");
    }
  }
  void CountField() {
    // fields_ counts values across the whole text, not per record, so maxCells bounds the file's
    // total.
    if (limits_ && ++fields_ > limits_->maxCells) {
      Refuse("値の数が上限 " + GroupedNumber(static_cast<long long>(limits_->maxCells)) +
             " 個を超えます");
    }
  }

  // Quoted field: runs to the quote that a comma, a line end or the end follows; "" is a quote,
  // and a lone quote elsewhere stays as it is.
  void ReadQuoted() {
    // Marks the field begun even if it turns out empty, so "" alone on a line still yields a
    // record with one empty value.
    fieldStarted_ = true;
    atFieldStart_ = false;
    ++i_;
    while (i_ < text_.size() && !refusal) {
      // Copies up to the next quote in one step; when no quote follows, the rest of the text joins
      // the field.
      const std::size_t quote = std::min(text_.find('"', i_), text_.size());
      field_.append(text_.substr(i_, quote - i_));
      i_ = quote;
      CheckField();
      if (i_ == text_.size()) break;
      if (text_[i_] == '"') {
        if (i_ + 1 < text_.size() && text_[i_ + 1] == '"') {
          field_ += '"';
          i_ += 2;
          continue;
        }
        // A quote at the very end is treated as followed by a comma, so it closes the field.
        const char next = i_ + 1 < text_.size() ? text_[i_ + 1] : ',';
        if (next == ',' || next == '\r' || next == '\n') break;
      }
      // A quote followed by anything but a comma or a line end is kept as part of the value.
      field_ += text_[i_++];
    }
    // Steps past the closing quote, or past the end when the text ran out, which also ends the
    // loop in Split.
    ++i_;  // the closing quote
  }

  void EndField() {
    CountField();
    record_.push_back(std::move(field_));
    field_.clear();
    // After a comma the record has begun, so a line ending in a comma still yields its trailing
    // empty value.
    fieldStarted_ = true;
    atFieldStart_ = true;
  }

  void EndRecord() {
    // A record is added only when something in it began, and its last value is counted like the
    // others.
    if (fieldStarted_ || !record_.empty()) {
      CountField();
      record_.push_back(std::move(field_));
      records_.push_back(std::move(record_));
    }
    record_.clear();
    field_.clear();
    fieldStarted_ = false;
    atFieldStart_ = true;
  }

  std::string_view text_;
  const CompareLimits* limits_;
  CsvRecords records_;
  std::vector<std::string> record_;
  std::string field_;
  bool fieldStarted_ = false;  // the record has begun
  bool atFieldStart_ = true;
  std::size_t i_ = 0;
  std::size_t recordStart_ = 0;
  std::size_t fields_ = 0;
};

Error RefusedFile(std::string_view name, std::string_view limit) {
  return Error{Quoted(name) + "は比べられる上限を超えるため読みません（" + std::string(limit) +
               "）。"};
}

Result<CsvRecords> SplitWithin(std::string_view text, std::string_view name,
                               const CompareLimits& limits) {
  CsvSplitter splitter(text, &limits);
  CsvRecords records = splitter.Split();
  // Records split before the refusal are dropped; only the message returns.
  if (splitter.refusal) return RefusedFile(name, *splitter.refusal);
  return records;
}

Error OutOfMemory(std::string_view name) {
  return Error{Quoted(name) + "を読むにはメモリが足りません。"};
}

Result<StoreFile> ReadFileOf(const std::filesystem::path& path, const CompareLimits& limits) {
  // Anything but a regular file is refused before its size is read.
  if (auto problem = NotRegularFileMessage(path)) return Error{*problem};
  std::error_code error;
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
  // A failed time lookup leaves size 0 and skips the size check, and the open check below then
  // reports the error.
  const std::uintmax_t size = error ? 0 : std::filesystem::file_size(path, error);
  // The size limit applies before any byte is read, so a file beyond it costs no memory.
  if (!error && size > limits.maxBytes) {
    return RefusedFile(path.string(),
                       "ファイルの大きさが上限 " + limits.MaxBytesText() + " を超えます");
  }
  std::ifstream in(path, std::ios::binary);
  if (error || !in) return Error{Quoted(path.string()) + "を開けません。"};
  // Reads the whole file at the size found; a file that shrank in between gives fewer bytes and is
  // refused below.
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    return Error{Quoted(path.string()) + "を読めません。"};
  }
  in.close();
  // The first bytes choose the reader; the workbook reader opens the path again, while the CSV
  // reader parses the bytes already in memory.
  Result<StoreFile> file = LooksLikeWorkbook(bytes) ? ReadStoreWorkbook(path, limits)
                                                    : ReadStoreCsv(bytes, path.string(), limits);
  // Only a successful read gets the modification time, which RunDate falls back on.
  if (file) file.Value().modified = modified;
  return file;
}

}  // namespace

std::vector<std::vector<std::string>> SplitCsvRecords(std::string_view text) {
  // Splits with no limits at all, since the splitter receives no CompareLimits.
  return CsvSplitter(text, nullptr).Split();
}

Result<StoreFile> ReadStoreCsv(std::string_view bytes, std::string_view name,
                               const CompareLimits& limits) {
  StoreFileFormat format = StoreFileFormat::ShiftJisCsv;
  // A UTF-8 byte order mark decides the format by itself and is removed before splitting.
  if (bytes.starts_with(kUtf8ByteOrderMark)) {
    bytes.remove_prefix(kUtf8ByteOrderMark.size());
    format = StoreFileFormat::Utf8Csv;
  } else {
    // Otherwise only the first line is split as it stands; if it matches a chain's header the
    // bytes are taken as UTF-8, and if not they are treated as Shift_JIS and converted before the
    // full split.
    Result<CsvRecords> header = SplitWithin(bytes.substr(0, bytes.find('\n')), name, limits);
    if (!header) return header.Err();
    if (!header.Value().empty() && ChainOfHeader(header.Value().front())) {
      format = StoreFileFormat::Utf8Csv;
    }
  }
  Result<CsvRecords> records = format == StoreFileFormat::Utf8Csv
                                   ? SplitWithin(bytes, name, limits)
                                   : SplitWithin(ToUtf8(bytes), name, limits);
  if (!records) return records.Err();
  return StoreFileOf(std::move(records).Value(), format, name);
}

Result<StoreFile> ReadStoreFile(const std::filesystem::path& path, const CompareLimits& limits) {
  // Both std::bad_alloc and std::length_error, which a string or vector throws when asked for more
  // than it can hold, become the same out-of-memory message.
  try {
    return ReadFileOf(path, limits);
  } catch (const std::bad_alloc&) {
    return OutOfMemory(path.string());
  } catch (const std::length_error&) {
    return OutOfMemory(path.string());
  }
}

std::optional<std::chrono::year_month_day> RunDate(const StoreFile& file) {
  // The end time is preferred over the start time, and a text that DateIn cannot read falls
  // through to the next source.
  if (file.facts) {
    if (auto date = DateIn(file.facts->ended)) return date;
    if (auto date = DateIn(file.facts->started)) return date;
  }
  // Without usable facts the file's local modification day is used, which is empty for a StoreFile
  // whose time was never set.
  return LocalDateOf(file.modified);
}

}  // namespace tovanel
