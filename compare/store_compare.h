// What changed between an earlier and a newer store list of one chain, store by store (店舗コード).
#pragma once

#include <chrono>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "compare/store_file.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {

enum class ChangeKind {
  New,        // 新規: only in the newer file
  Closed,     // 閉店: only in the earlier file, and its prefecture was fetched completely
  Changed,    // 変更: in both, and a column that is not built from the code differs
  Unchecked,  // 未確認: only in the earlier file, but its prefecture was not fetched completely;
              // or a store whose page could not be read this time
};

// "新規", "閉店", "変更" or "未確認".
std::string_view ChangeKindLabel(ChangeKind kind);

// The prefectures (UTF-8 names) that the newer run fetched to the end without a gap.
struct Coverage {
  std::set<std::string, std::less<>> completePrefectures;
  // Stores listed but not read: neither changed nor closed, only not checked.
  std::set<std::string, std::less<>> failedCodes;
  bool Covers(std::string_view prefecture) const {
    return completePrefectures.find(prefecture) != completePrefectures.end();
  }
};

// After a fetch: the ticked prefectures whose figures are complete.
Coverage CoverageOfRun(const RunFigures& figures);
// From a file: a workbook with run facts gives its prefectures when the run was complete and
// none otherwise; without facts (a CSV) every prefecture that holds at least one store counts.
Coverage CoverageOfFile(const StoreFile& file);

// Whether the program builds the column from the store code (the detail page address): a
// difference there alone is no change.
bool BuiltFromCode(StoreChain chain, std::size_t column);

// The columns of after that differ from before, leaving out the code and the columns built from
// it; both rows have the chain's width. Two values that are the same number (a coordinate a
// workbook keeps as a number, "35.6723", and the CSV's "35.672300") are the same.
std::vector<std::size_t> ChangedColumns(StoreChain chain, const std::vector<std::string>& before,
                                        const std::vector<std::string>& after);

struct StoreChange {
  ChangeKind kind = ChangeKind::New;
  std::vector<std::size_t> changedColumns;  // 変更 only, in column order
  std::vector<std::string> values;  // the newer row; the earlier one for 閉店 and 未確認
  std::vector<std::string> earlierValues;  // 変更 only: the earlier row
};

struct ChangeCounts {
  int added = 0;
  int closed = 0;
  int changed = 0;
  int unchecked = 0;
  int unchanged = 0;
  bool operator==(const ChangeCounts&) const = default;
};

struct StoreComparison {
  StoreChain chain = scMcDonalds;
  // 新規 and 変更 in the newer file's order, then 閉店 and 未確認 in the earlier file's order.
  std::vector<StoreChange> changes;
  ChangeCounts counts;
};

// Compares by 店舗コード; a code that a file holds twice counts with its first row, and rows
// without a code are left out. Files of different chains are an error.
Result<StoreComparison> CompareStores(const StoreFile& earlier, const StoreFile& newer,
                                      const Coverage& newerCoverage);

// "新規N件・閉店M件・変更K件・未確認U件" for the summary line.
std::string ChangeCountsText(const ChangeCounts& counts);
// "前回（YYYY/MM/DD）から 新規N件・閉店M件・変更K件" for the completion question.
std::string ChangesSinceLine(std::chrono::year_month_day earlierDate, const ChangeCounts& counts);

}  // namespace tovanel
