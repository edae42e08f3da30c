// A store list file that this program wrote, read back into rows: Shift_JIS CSV, UTF-8 CSV (with
// or without a byte order mark) or an Excel workbook. The chain is read from the header row.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "compare/read_limits.h"
#include "fetch/store_chain.h"

namespace tovanel {

enum class StoreFileFormat { ShiftJisCsv, Utf8Csv, Workbook };

// The sheet of a workbook that holds the facts of its run: a label in column A and its value in
// column B (a failed store's page and cause follow its code in C and D).
inline constexpr std::string_view kRunFactsSheet = "取得情報";

// The facts of the run that wrote a workbook, as its "取得情報" sheet gives them (UTF-8), by the
// labels our workbook output writes. A hand-made sheet's 店舗, 開始, 終了, 書き込んだ行,
// 取得できなかったページ and 完了: はい are read too.
struct RunFacts {
  std::string chain;                      // チェーン
  std::vector<std::string> prefectures;   // 都道府県, split at "、"
  std::string started;                    // 開始日時, as the cell holds it
  std::string ended;                      // 終了日時, as the cell holds it
  int rowsWritten = 0;                    // 書き込んだ店舗数
  int storesExpected = 0;                 // 予定の店舗数
  int failedPages = 0;                    // 失敗したページ数
  bool complete = false;                  // 結果: 完了
  std::vector<std::string> failedStores;  // the codes of the rows 取得できなかった店舗
};

struct StoreFile {
  StoreChain chain = scMcDonalds;
  StoreFileFormat format = StoreFileFormat::ShiftJisCsv;
  // Store rows without the header, every value in UTF-8; each row has exactly the chain's number
  // of columns (short rows are filled with empty values, extra cells are dropped).
  std::vector<std::vector<std::string>> rows;
  std::optional<RunFacts> facts;  // only from a workbook with a "取得情報" sheet
  std::filesystem::file_time_type modified{};
};

// The prefecture an address begins with (leading blanks skipped), or empty when it begins with
// none of the 47 names.
std::string_view PrefectureOfAddress(std::string_view address);

// Reads the file at path; the format is told by its first bytes. Anything but a regular file, a
// file beyond limits, or one that the memory cannot hold is an error that says which.
Result<StoreFile> ReadStoreFile(const std::filesystem::path& path,
                                const CompareLimits& limits = {});

// Reads CSV bytes (Shift_JIS, or UTF-8 when they begin with a byte order mark or their header
// row is a chain's header in UTF-8). name is the file's path for messages. A line, a value or a
// number of values beyond limits is refused.
Result<StoreFile> ReadStoreCsv(std::string_view bytes, std::string_view name,
                               const CompareLimits& limits = {});

// Splits CSV text into records of fields: quoted or bare fields, "" inside quotes for a quote,
// CR LF or LF between records; blank lines are skipped.
std::vector<std::vector<std::string>> SplitCsvRecords(std::string_view text);

// The day a file's run took place: the facts' 終了日時 (else 開始日時) of a workbook, otherwise the
// day of the file's modification time in local time.
std::optional<std::chrono::year_month_day> RunDate(const StoreFile& file);

}  // namespace tovanel
