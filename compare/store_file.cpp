#include "compare/store_file.h"

#include <algorithm>
#include <ctime>
#include <fstream>

#include "common/text.h"
#include "compare/workbook_reader.h"

namespace tovanel {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr StoreChain kChains[] = {scMcDonalds, scMosBurger, scKfc};

std::string Quoted(std::string_view name) {
  return "「" + std::string(name) + "」";
}

// The chain whose header titles the row holds (cells after the last title must be empty).
std::optional<StoreChain> ChainOfHeader(const std::vector<std::string>& header) {
  for (const StoreChain chain : kChains) {
    const auto& titles = HeaderTitles(chain);
    if (header.size() < titles.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < header.size() && same; ++i) {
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
  if (records.empty()) return Error{Quoted(name) + "には見出し行がありません。"};
  const std::optional<StoreChain> chain = ChainOfHeader(records.front());
  if (!chain) {
    return Error{Quoted(name) + "の見出し行がどの店舗の一覧とも合いません。"};
  }
  StoreFile file;
  file.chain = *chain;
  file.format = format;
  const std::size_t width = HeaderTitles(*chain).size();
  file.rows.reserve(records.size() - 1);
  for (std::size_t i = 1; i < records.size(); ++i) {
    if (AllEmpty(records[i])) continue;
    records[i].resize(width);
    file.rows.push_back(std::move(records[i]));
  }
  return file;
}

int NumberIn(std::string_view text) {
  int number = 0;
  for (const char c : TrimmedView(text)) {
    if (c == '.') break;  // a workbook may hold "12.0"
    if (c < '0' || c > '9') continue;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::vector<std::string> SplitNames(std::string_view text) {
  constexpr std::string_view kSeparator = "、";
  std::vector<std::string> names;
  while (!text.empty()) {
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
    if (row.size() < 2) continue;
    const std::string_view key = TrimmedView(row[0]);
    const std::string_view value = TrimmedView(row[1]);
    // Two spellings: the labels our workbook output writes, and the shorter ones of hand-made
    // sheets.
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
  }
  return facts;
}

Result<StoreFile> ReadStoreWorkbook(const std::filesystem::path& path) {
  Result<std::vector<WorkbookSheet>> sheets = ReadWorkbookSheets(path);
  if (!sheets) return sheets.Err();
  Result<StoreFile> file = StoreFileOf(std::move(sheets.Value().front().rows),
                                       StoreFileFormat::Workbook, path.filename().string());
  if (!file) return file;
  for (const WorkbookSheet& sheet : sheets.Value()) {
    if (sheet.name == kRunFactsSheet) file.Value().facts = FactsOf(sheet.rows);
  }
  return file;
}

// Year, month and day from a text such as "2024/05/01 10:00", "2024-05-01T10:00:00+09:00" or
// "2024年5月1日", or from a workbook's day number (days since 1899-12-30).
std::optional<std::chrono::year_month_day> DateIn(std::string_view text) {
  using namespace std::chrono;
  std::vector<int> numbers;
  bool inNumber = false;
  bool onlyNumber = true;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (!inNumber) numbers.push_back(0);
      numbers.back() = numbers.back() * 10 + (c - '0');
      inNumber = true;
    } else {
      if (numbers.size() == 3) break;
      inNumber = false;
      if (c != '.') onlyNumber = false;
    }
  }
  if (numbers.empty()) return std::nullopt;
  if (onlyNumber && numbers.front() > 0 && numbers.front() < 2958466) {
    return year_month_day(sys_days(1899y / December / 30) + days(numbers.front()));
  }
  if (numbers.size() < 3) return std::nullopt;
  const year_month_day date{year{numbers[0]}, month{static_cast<unsigned>(numbers[1])},
                            day{static_cast<unsigned>(numbers[2])}};
  if (!date.ok() || numbers[0] < 1900) return std::nullopt;
  return date;
}

std::optional<std::chrono::year_month_day> LocalDateOf(std::filesystem::file_time_type time) {
  using namespace std::chrono;
  if (time == std::filesystem::file_time_type{}) return std::nullopt;
  const std::time_t seconds =
      system_clock::to_time_t(time_point_cast<system_clock::duration>(file_clock::to_sys(time)));
  std::tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
  return year_month_day(year(local.tm_year + 1900), month(static_cast<unsigned>(local.tm_mon + 1)),
                        day(static_cast<unsigned>(local.tm_mday)));
}

}  // namespace

std::size_t AddressColumn(StoreChain chain) {
  return chain == scMcDonalds ? 4 : 3;
}

std::size_t NameColumn(StoreChain) {
  return 1;
}

std::string_view PrefectureOfAddress(std::string_view address) {
  const std::string_view text = TrimmedView(address);
  for (const std::string_view name : kPrefectureNames) {
    if (text.substr(0, name.size()) == name) return name;
  }
  return {};
}

std::vector<std::vector<std::string>> SplitCsvRecords(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  bool fieldStarted = false;  // the record has begun
  bool atFieldStart = true;
  std::size_t i = 0;
  const auto endRecord = [&] {
    if (fieldStarted || !record.empty()) {
      record.push_back(std::move(field));
      records.push_back(std::move(record));
    }
    record.clear();
    field.clear();
    fieldStarted = false;
    atFieldStart = true;
  };
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"' && atFieldStart) {
      // Quoted field: runs to the quote that a comma, a line end or the end follows; "" is a
      // quote, and a lone quote elsewhere stays as it is.
      fieldStarted = true;
      atFieldStart = false;
      ++i;
      while (i < text.size()) {
        const std::size_t quote = std::min(text.find('"', i), text.size());
        field.append(text.substr(i, quote - i));
        i = quote;
        if (i == text.size()) break;
        if (text[i] == '"') {
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          const char next = i + 1 < text.size() ? text[i + 1] : ',';
          if (next == ',' || next == '\r' || next == '\n') break;
        }
        field += text[i++];
      }
      ++i;  // the closing quote
    } else if (c == ',') {
      record.push_back(std::move(field));
      field.clear();
      fieldStarted = true;
      atFieldStart = true;
      ++i;
    } else if (c == '\r' || c == '\n') {
      endRecord();
      i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    } else {
      field += c;
      fieldStarted = true;
      atFieldStart = false;
      ++i;
    }
  }
  endRecord();
  return records;
}

Result<StoreFile> ReadStoreCsv(std::string_view bytes, std::string_view name) {
  StoreFileFormat format = StoreFileFormat::ShiftJisCsv;
  if (bytes.substr(0, kUtf8Bom.size()) == kUtf8Bom) {
    bytes.remove_prefix(kUtf8Bom.size());
    format = StoreFileFormat::Utf8Csv;
  } else {
    const auto header = SplitCsvRecords(bytes.substr(0, bytes.find('\n')));
    if (!header.empty() && ChainOfHeader(header.front())) format = StoreFileFormat::Utf8Csv;
  }
  if (format == StoreFileFormat::Utf8Csv) return StoreFileOf(SplitCsvRecords(bytes), format, name);
  return StoreFileOf(SplitCsvRecords(ToUtf8(bytes)), format, name);
}

Result<StoreFile> ReadStoreFile(const std::filesystem::path& path) {
  std::error_code error;
  const std::filesystem::file_time_type modified = std::filesystem::last_write_time(path, error);
  const std::uintmax_t size = error ? 0 : std::filesystem::file_size(path, error);
  std::ifstream in(path, std::ios::binary);
  if (error || !in) return Error{Quoted(path.string()) + "を開けません。"};
  std::string bytes(static_cast<std::size_t>(size), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (static_cast<std::uintmax_t>(in.gcount()) != size) {
    return Error{Quoted(path.string()) + "を読めません。"};
  }
  in.close();
  Result<StoreFile> file = LooksLikeWorkbook(bytes) ? ReadStoreWorkbook(path)
                                                    : ReadStoreCsv(bytes, path.filename().string());
  if (file) file.Value().modified = modified;
  return file;
}

std::optional<std::chrono::year_month_day> RunDate(const StoreFile& file) {
  if (file.facts) {
    if (auto date = DateIn(file.facts->ended)) return date;
    if (auto date = DateIn(file.facts->started)) return date;
  }
  return LocalDateOf(file.modified);
}

}  // namespace tovanel
