/*
 * Compares two store lists of one chain by store code. Each file is first indexed by the first row
 * of every code. The newer file's rows are then sorted into new, changed, unchanged or unchecked.
 * The earlier file's rows that are missing from the newer one become closed or unchecked,
 * depending on a Coverage that comes either from a finished fetch or from a file read back. Cells
 * are compared as text, except latitude and longitude, which compare as numbers, and columns built
 * from the code are ignored; the resulting counts feed two summary texts.
 */
#include "compare/store_compare.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "fetch/store_chain.h"

namespace tovanel {
namespace {

// First row of every code; rows without a code are left out.
std::unordered_map<std::string_view, std::size_t> FirstRowOfEachCode(const StoreFile& file) {
  // The map's views point into file.rows, so it stays usable only while that file lives unchanged;
  // try_emplace keeps the first index when a code repeats, e.g. code A at rows 2 and 7 maps to 2.
  const std::size_t column = ColumnOf(file.chain, ColumnRole::Code);
  std::unordered_map<std::string_view, std::size_t> rows;
  rows.reserve(file.rows.size());
  for (std::size_t i = 0; i < file.rows.size(); ++i) {
    const std::string& code = file.rows[i][column];
    if (!code.empty()) rows.try_emplace(code, i);
  }
  return rows;
}

bool IsFirstRowOfCode(const std::unordered_map<std::string_view, std::size_t>& firstRows,
                      const std::string& code, std::size_t row) {
  // A row without a code never counts, so CompareRows skips it in both of its passes.
  if (code.empty()) return false;
  const auto found = firstRows.find(code);
  return found != firstRows.end() && found->second == row;
}

}  // namespace

std::string_view ChangeKindLabel(ChangeKind kind) {
  switch (kind) {
    case ChangeKind::Closed:
      return "閉店";
    case ChangeKind::Changed:
      return "変更";
    case ChangeKind::Unchecked:
      return "未確認";
    // New, and any value outside the listed ones, falls to the label after the switch.
    case ChangeKind::New:
      break;
  }
  return "新規";
}

Coverage CoverageOfRun(const RunFigures& figures) {
  Coverage coverage;
  for (const PrefectureFigures& prefecture : figures.prefectures) {
    // Only prefectures whose figures report complete count, so a store missing from an incomplete
    // prefecture becomes 未確認, not 閉店.
    if (prefecture.Complete()) coverage.completePrefectures.insert(prefecture.name);
  }
  for (const FailedStore& store : figures.failedStores) {
    if (!store.code.empty()) coverage.failedCodes.insert(store.code);
  }
  return coverage;
}

Coverage CoverageOfFile(const StoreFile& file) {
  Coverage coverage;
  // With run facts, coverage is all or nothing: every listed prefecture when the run was complete,
  // and none otherwise, so an incomplete run turns every missing store into 未確認.
  if (file.facts) {
    coverage.failedCodes.insert(file.facts->failedStores.begin(), file.facts->failedStores.end());
    // The facts tell whether the run as a whole was complete, not which prefecture fell short.
    if (file.facts->complete) {
      coverage.completePrefectures.insert(file.facts->prefectures.begin(),
                                          file.facts->prefectures.end());
    }
    return coverage;
  }
  // Without facts, any prefecture that holds at least one row counts as fetched, so a missing
  // store is 閉店 only when its prefecture still appears in the file.
  const std::size_t address = ColumnOf(file.chain, ColumnRole::Address);
  for (const auto& row : file.rows) {
    const std::string_view prefecture = PrefectureOfAddress(row[address]);
    if (!prefecture.empty()) coverage.completePrefectures.emplace(prefecture);
  }
  return coverage;
}

bool BuiltFromCode(StoreChain chain, std::size_t column) {
  // 詳細ページURL: the site's address and the code. McDonald's 最寄駅 is fetched with the code
  // but holds the site's answer, so it counts.
  return RoleOf(chain, column) == ColumnRole::DetailUrl;
}

namespace {

// The whole text a plain decimal number, as a workbook cell or a CSV value writes one.
std::optional<double> PlainNumber(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Only digits, signs and points pass, so exponents and grouped digits such as "1,234" are no
  // plain number.
  if (text.empty() || text.find_first_not_of("+-.0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  // std::from_chars takes no leading plus, so it is dropped first; " 35.6723 " and "+35.672300"
  // both give 35.6723.
  if (text.front() == '+') text.remove_prefix(1);
  double number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  // Text the parser stops short of, such as "1.2.3", is no number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

bool SameValue(StoreChain chain, std::size_t column, const std::string& before,
               const std::string& after) {
  // Identical text is equal in any column; only latitude and longitude get the numeric retry, so
  // "35.6723" equals "35.672300" there and nowhere else.
  if (before == after) return true;
  const ColumnRole role = RoleOf(chain, column);
  if (role != ColumnRole::Latitude && role != ColumnRole::Longitude) return false;
  const std::optional<double> a = PlainNumber(before);
  const std::optional<double> b = PlainNumber(after);
  // Both sides must parse, so a number against a blank or against text differs.
  return a && b && *a == *b;
}

}  // namespace

std::vector<std::size_t> ChangedColumns(StoreChain chain, const std::vector<std::string>& before,
                                        const std::vector<std::string>& after) {
  const std::size_t code = ColumnOf(chain, ColumnRole::Code);
  std::vector<std::size_t> changed;
  // Walks after's width and indexes before with the same column, so before must be at least as
  // wide; StoreFileOf sizes every row to the chain's width.
  for (std::size_t column = 0; column < after.size(); ++column) {
    if (column == code || BuiltFromCode(chain, column)) continue;
    if (SameValue(chain, column, before[column], after[column])) continue;
    changed.push_back(column);
  }
  return changed;
}

namespace {

Result<StoreComparison> CompareRows(const StoreFile& earlier, const StoreFile& newer,
                                    const Coverage& newerCoverage) {
  // The code and address columns are looked up by one chain and used on both files' rows, which
  // holds only because the chains are equal past this check.
  if (earlier.chain != newer.chain) {
    return Error{"前回のファイルは" + std::string(ChainLabel(earlier.chain)) +
                 "、今回のファイルは" + std::string(ChainLabel(newer.chain)) +
                 "の一覧のため、比べられません。"};
  }
  StoreComparison comparison;
  comparison.chain = newer.chain;
  const auto earlierRows = FirstRowOfEachCode(earlier);
  const auto newerRows = FirstRowOfEachCode(newer);

  const std::size_t code = ColumnOf(newer.chain, ColumnRole::Code);
  std::vector<StoreChange>& changes = comparison.changes;
  ChangeCounts& counts = comparison.counts;
  for (std::size_t i = 0; i < newer.rows.size(); ++i) {
    const std::vector<std::string>& row = newer.rows[i];
    // Later duplicates and codeless rows are passed over, so each code yields at most one change.
    if (!IsFirstRowOfCode(newerRows, row[code], i)) continue;
    const auto before = earlierRows.find(row[code]);
    // A store whose page failed is 未確認 even when it would be new or changed; it shows the earlier
    // row when one exists, else the newer one.
    if (newerCoverage.failedCodes.count(row[code]) != 0) {
      const bool known = before != earlierRows.end();
      changes.push_back(
          {ChangeKind::Unchecked, {}, known ? earlier.rows[before->second] : row, {}});
      ++counts.unchecked;
      continue;
    }
    if (before == earlierRows.end()) {
      changes.push_back({ChangeKind::New, {}, row, {}});
      ++counts.added;
      continue;
    }
    std::vector<std::size_t> changed =
        ChangedColumns(newer.chain, earlier.rows[before->second], row);
    // An identical store adds only to counts.unchanged and leaves no entry in changes.
    if (changed.empty()) {
      ++counts.unchanged;
      continue;
    }
    changes.push_back({ChangeKind::Changed, std::move(changed), row, earlier.rows[before->second]});
    ++counts.changed;
  }

  const std::size_t address = ColumnOf(earlier.chain, ColumnRole::Address);
  for (std::size_t i = 0; i < earlier.rows.size(); ++i) {
    const std::vector<std::string>& row = earlier.rows[i];
    if (!IsFirstRowOfCode(earlierRows, row[code], i)) continue;
    if (newerRows.count(row[code]) != 0) continue;
    const std::string_view prefecture = PrefectureOfAddress(row[address]);
    // A store gone from the newer file is 閉店 only when its address names a prefecture the newer
    // coverage holds; an address without a known prefecture, or an uncovered prefecture, makes it
    // 未確認.
    const bool checked = !prefecture.empty() && newerCoverage.Covers(prefecture);
    changes.push_back({checked ? ChangeKind::Closed : ChangeKind::Unchecked, {}, row, {}});
    ++(checked ? counts.closed : counts.unchecked);
  }
  // 閉店 before 未確認, each in the earlier file's order.
  std::stable_partition(changes.begin(), changes.end(), [](const StoreChange& change) {
    // The result keeps 新規, 変更 and 閉店 in their order at the front, followed by the 未確認 from failed
    // pages in the newer file's order and then those missing from it in the earlier file's order.
    return change.kind != ChangeKind::Unchecked;
  });
  return comparison;
}

}  // namespace

Result<StoreComparison> CompareStores(const StoreFile& earlier, const StoreFile& newer,
                                      const Coverage& newerCoverage) {
  // Any container growth during the comparison can throw std::bad_alloc; it becomes a message
  // instead of leaving the caller.
  try {
    return CompareRows(earlier, newer, newerCoverage);
  } catch (const std::bad_alloc&) {
    return Error{"変更点を比べるにはメモリが足りません。"};
  }
}

// Unlike ChangesSinceLine this includes 未確認; neither text reports unchanged stores.
std::string ChangeCountsText(const ChangeCounts& counts) {
  return "新規" + std::to_string(counts.added) + "件・閉店" + std::to_string(counts.closed) +
         "件・変更" + std::to_string(counts.changed) + "件・未確認" +
         std::to_string(counts.unchecked) + "件";
}

std::string ChangesSinceLine(std::chrono::year_month_day earlierDate, const ChangeCounts& counts) {
  // A date of 2024-05-01 becomes "2024/05/01".
  char date[16];
  std::snprintf(date, sizeof date, "%04d/%02u/%02u", static_cast<int>(earlierDate.year()),
                static_cast<unsigned>(earlierDate.month()),
                static_cast<unsigned>(earlierDate.day()));
  return "前回（" + std::string(date) + "）から 新規" + std::to_string(counts.added) + "件・閉店" +
         std::to_string(counts.closed) + "件・変更" + std::to_string(counts.changed) + "件";
}

}  // namespace tovanel
