// Earlier and newer store lists of each chain, in each format we read, compared store by store.
#include <gtest/gtest.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "common/ini_file.h"
#include "common/text.h"
#include "compare/change_report.h"
#include "compare/read_limits.h"
#include "compare/store_compare.h"
#include "compare/store_file.h"
#include "fetch/csv_output.h"
#include "fetch/fetch_outcome.h"
#include "tests/support/temp_dir.h"

namespace tovanel::testing {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The hours, the one column without a role that the fixtures fill, found by its title.
std::string HoursTitle(StoreChain chain) {
  // The KFC list titles its hours column differently from the other two chains, so a change report
  // for KFC names the hours change as "営業時間" and for the others as "平日営業時間".
  return chain == scKfc ? "営業時間" : "平日営業時間";
}
// Finds the hours column by a linear search of the chain's header titles for that title. The
// result is the title's position, counted from the first title.
std::size_t HoursOf(StoreChain chain) {
  const auto& titles = HeaderTitles(chain);
  return static_cast<std::size_t>(std::find(titles.begin(), titles.end(), HoursTitle(chain)) -
                                  titles.begin());
}

// Each fixture store fills only the columns the scenario varies. Hours and site have defaults, so
// most entries give just code, name and address, and two stores differ only where a value is
// spelled out.
struct Store {
  std::string code;
  std::string name;
  std::string address;
  std::string hours = "10:00～22:00";
  std::string site = "https://example.jp";
};

// Every column first gets a filler "値<index>" that depends only on the column index. Earlier and
// newer rows therefore agree in every column the store does not set, and only code, name, address,
// hours and detail URL can make two rows differ.
std::vector<std::string> RowOf(StoreChain chain, const Store& store) {
  std::vector<std::string> row(HeaderTitles(chain).size());
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = "値" + std::to_string(i);
  row[ColumnOf(chain, ColumnRole::Code)] = store.code;
  row[ColumnOf(chain, ColumnRole::Name)] = store.name;
  row[ColumnOf(chain, ColumnRole::Address)] = store.address;
  row[HoursOf(chain)] = store.hours;
  row[ColumnOf(chain, ColumnRole::DetailUrl)] = store.site + "/map/" + store.code;
  return row;
}

// One row per store, in the given order, with duplicate codes kept so the reader and comparer see
// them.
Rows RowsOf(StoreChain chain, const std::vector<Store>& stores) {
  Rows rows;
  for (const Store& store : stores) rows.push_back(RowOf(chain, store));
  return rows;
}

// Copies the chain's header titles into strings, so a test can edit one title or pass them to
// BuildCsvLine.
std::vector<std::string> Titles(StoreChain chain) {
  return {HeaderTitles(chain).begin(), HeaderTitles(chain).end()};
}

// Binary mode writes the CRLF line ends and encoded bytes untouched. The temporary stream is
// flushed and closed at the end of the statement, before the file is read.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Reads the whole file in binary mode, so the bytes compare exactly with what BuildCsvLine builds.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Builds the Shift_JIS form with no byte order mark. The header comes from HeaderRow, and each
// data value passes through FromUtf8 before it is quoted. ReadsTheFixtureFilesOfEveryChain
// rebuilds real fixture bytes the same way.
std::string ShiftJisCsv(StoreChain chain, const Rows& rows) {
  std::string bytes = BuildCsvLine(HeaderRow(chain));
  for (const auto& row : rows) {
    std::vector<std::string> encoded;
    for (const std::string& value : row) encoded.push_back(FromUtf8(value));
    bytes += BuildCsvLine(encoded);
  }
  return bytes;
}

// The UTF-8 form starts with the UTF-8 byte order mark, then the plain titles, and keeps values as
// they are.
std::string Utf8Csv(StoreChain chain, const Rows& rows) {
  std::string bytes = "\xEF\xBB\xBF" + BuildCsvLine(Titles(chain));
  for (const auto& row : rows) bytes += BuildCsvLine(row);
  return bytes;
}

// "取得情報" rows as the output writes them.
Rows FactRows(const std::vector<std::string>& prefectures, bool complete,
              const std::string& ended = "2024/05/01 10:30:00") {
  std::string joined;
  // Joins the names with "、" and no separator before the first. {"東京都", "大阪府"} gives "東京都、大阪府".
  for (const std::string& name : prefectures) joined += (joined.empty() ? "" : "、") + name;
  // A two-column sheet with a title row first. The row counts stay at 5. The count of pages not
  // fetched and the "完了" value follow `complete`: 0 and "はい", or 2 and "いいえ". Only the end time
  // can be chosen, for the run date tests.
  return {{"項目", "値"},
          {"店舗", "マクドナルド店舗"},
          {"都道府県", joined},
          {"開始", "2024/05/01 10:00:00"},
          {"終了", ended},
          {"書き込んだ行", "5"},
          {"予定の店舗数", "5"},
          {"取得できなかったページ", complete ? "0" : "2"},
          {"完了", complete ? "はい" : "いいえ"}};
}

// Runs the command through the shell and reads all of its standard output until end of file. The
// output is appended, so a caller compares only a string that started empty. Returns -1 if popen
// fails, otherwise pclose's status, which is 0 only for a command that ran and exited with status
// 0.
int RunCommand(const std::string& command, std::string* output = nullptr) {
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return -1;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) {
    if (output) output->append(buffer, got);
  }
  // The pointer is released before pclose is called here, so the deleter does not close the pipe a
  // second time, and the exit status pclose returns reaches the caller.
  return pclose(pipe.release());
}

// A workbook from make_workbook.py: writer "openpyxl", or "shared" for shared strings with
// formatted runs and readings as a Japanese spreadsheet program saves them.
void WritePythonWorkbook(const std::filesystem::path& path, const std::string& writer,
                         StoreChain chain, const Rows& rows, const Rows& facts) {
  // The script takes its input as side files next to the workbook, named after the workbook path.
  // They stay in the temporary folder with it.
  const std::filesystem::path rowsCsv = path.string() + ".rows.csv";
  const std::filesystem::path factsCsv = path.string() + ".facts.csv";
  // The rows file carries the chain's titles as its first line. The facts file takes the fact rows
  // as given, since they hold their own title row.
  std::string rowsBytes = BuildCsvLine(Titles(chain));
  for (const auto& row : rows) rowsBytes += BuildCsvLine(row);
  WriteBytes(rowsCsv, rowsBytes);
  // The interpreter and script folder come from build definitions. Arguments are the writer name,
  // the rows CSV, the workbook path, and the facts CSV only when facts exist.
  std::string command = std::string(TOVANEL_PYTHON3) + " " + TOVANEL_COMPARE_SCRIPTS +
                        "/make_workbook.py " + writer + " " + rowsCsv.string() + " " +
                        path.string();
  if (!facts.empty()) {
    std::string factBytes;
    for (const auto& row : facts) factBytes += BuildCsvLine(row);
    WriteBytes(factsCsv, factBytes);
    command += " " + factsCsv.string();
  }
  // An ASSERT in a void helper ends only this helper. WriteStoreList still returns the path, and
  // the failed test then fails again in Read.
  ASSERT_EQ(RunCommand(command), 0) << command;
}

// A workbook with inline strings and no cells for empty values (libxlsxwriter, constant memory).
void WriteInlineStringsWorkbook(const std::filesystem::path& path, StoreChain chain,
                                const Rows& rows, const Rows& facts) {
  // In constant memory mode libxlsxwriter writes strings inline rather than into a shared strings
  // table, which is the workbook form this writer covers. That mode needs cells written in row
  // order, which the row-by-row loop keeps.
  lxw_workbook_options options{};
  options.constant_memory = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(path.string().c_str(), &options);
  ASSERT_NE(book, nullptr);
  const auto writeSheet = [](lxw_worksheet* sheet, const Rows& sheetRows) {
    for (std::size_t r = 0; r < sheetRows.size(); ++r) {
      for (std::size_t c = 0; c < sheetRows[r].size(); ++c) {
        worksheet_write_string(sheet, static_cast<lxw_row_t>(r), static_cast<lxw_col_t>(c),
                               sheetRows[r][c].c_str(), nullptr);
      }
    }
  };
  // The titles row goes first, so data rows start at sheet row 1, as in the other formats.
  Rows all = {Titles(chain)};
  all.insert(all.end(), rows.begin(), rows.end());
  writeSheet(workbook_add_worksheet(book, "店舗一覧"), all);
  // The facts sheet is added only when facts are given. Without it the reader gets no facts and
  // coverage must come from the stores themselves.
  if (!facts.empty()) writeSheet(workbook_add_worksheet(book, "取得情報"), facts);
  // The file is complete and readable only after workbook_close returns without error.
  ASSERT_EQ(workbook_close(book), LXW_NO_ERROR);
}

// The five forms of a store list the reader is tested on. ChainAndFormatName indexes its names
// array by these values, so the two orders must match.
enum class Format {
  ShiftJisCsv,
  Utf8Csv,
  OpenpyxlWorkbook,
  SharedStringsWorkbook,
  InlineStringsWorkbook
};

// Writes the rows in the chosen form and returns the path, with the stem plus ".csv" or ".xlsx".
// The CSV forms drop the facts. The same stem in the same folder overwrites the previous file, as
// the coverage loop relies on.
std::filesystem::path WriteStoreList(const std::filesystem::path& folder, const std::string& stem,
                                     Format format, StoreChain chain, const Rows& rows,
                                     const Rows& facts = {}) {
  switch (format) {
    case Format::ShiftJisCsv:
      WriteBytes(folder / (stem + ".csv"), ShiftJisCsv(chain, rows));
      return folder / (stem + ".csv");
    case Format::Utf8Csv:
      WriteBytes(folder / (stem + ".csv"), Utf8Csv(chain, rows));
      return folder / (stem + ".csv");
    case Format::OpenpyxlWorkbook:
      WritePythonWorkbook(folder / (stem + ".xlsx"), "openpyxl", chain, rows, facts);
      return folder / (stem + ".xlsx");
    case Format::SharedStringsWorkbook:
      WritePythonWorkbook(folder / (stem + ".xlsx"), "shared", chain, rows, facts);
      return folder / (stem + ".xlsx");
    case Format::InlineStringsWorkbook:
      WriteInlineStringsWorkbook(folder / (stem + ".xlsx"), chain, rows, facts);
      return folder / (stem + ".xlsx");
  }
  // Reached only for a value outside the listed formats, giving an empty path that Read then
  // reports as an error.
  return {};
}

// A reading failure is recorded as a non-fatal failure with the reader's message, and a default
// StoreFile lets the test carry on so its later checks show what went wrong.
StoreFile Read(const std::filesystem::path& path) {
  Result<StoreFile> file = ReadStoreFile(path);
  EXPECT_TRUE(file.Ok()) << (file.Ok() ? "" : file.Message());
  return file.Ok() ? std::move(file).Value() : StoreFile{};
}

// The scenario of every chain: one store of each class, a duplicate code in each file, a store
// whose detail page address alone differs, a value with a comma and a quote.
const std::vector<Store> kEarlier = {
    {"1001", "渋谷店", "東京都渋谷区道玄坂2-6-17", "10:00～22:00", "https://old.example.jp"},
    {"1002", "新宿店", "東京都新宿区新宿3-35-16"},
    {"1003", "池袋店", "東京都豊島区南池袋1-1"},
    {"2001", "梅田店", "大阪府大阪市北区梅田1-1"},
    {"1005", "上野店", "東京都台東区上野1-1"},
    {"1005", "上野店（二度目）", "東京都台東区上野9-9"},
    {"0001", "", ""},
};
// Against kEarlier, 1001 differs only in its detail URL, and 1002 has a new name and hours. 1003,
// 2001 and 0001 are gone, 1004 is new with a comma and quotes in its name, 1005 appears once, and
// 1006 is new and listed twice.
const std::vector<Store> kNewer = {
    {"1001", "渋谷店", "東京都渋谷区道玄坂2-6-17"},
    {"1002", "新宿南口店", "東京都新宿区新宿3-35-16", "07:00～23:00"},
    {"1004", "品川店, \"駅前\"", "東京都港区高輪3-26-27"},
    {"1005", "上野店", "東京都台東区上野1-1"},
    {"1006", "秋葉原店", "東京都千代田区外神田1-1"},
    {"1006", "秋葉原店（二度目）", "東京都千代田区外神田9-9"},
};

// Kind and code of every report row, in report order.
std::vector<std::string> KindsAndCodes(const StoreComparison& comparison) {
  // The code is read from the change's values, which are the newer row for changed or new stores
  // and the earlier row for closed ones, so every kind yields its code.
  std::vector<std::string> lines;
  for (const StoreChange& change : comparison.changes) {
    lines.push_back(std::string(ChangeKindLabel(change.kind)) + " " +
                    change.values[ColumnOf(comparison.chain, ColumnRole::Code)]);
  }
  return lines;
}

// Returns the first change with that code, or null. The pointer points into `comparison` and is
// valid only while that object lives.
const StoreChange* ChangeOf(const StoreComparison& comparison, const std::string& code) {
  for (const StoreChange& change : comparison.changes) {
    if (change.values[ColumnOf(comparison.chain, ColumnRole::Code)] == code) return &change;
  }
  return nullptr;
}

// Parameterised over every chain crossed with every format, 15 cases.
class EveryChainAndFormat : public ::testing::TestWithParam<std::tuple<StoreChain, Format>> {};

TEST_P(EveryChainAndFormat, ClassifiesEachStoreOfAnEarlierFile) {
  const auto [chain, format] = GetParam();
  TempDir folder;
  // Only the earlier list uses the format under test, and the newer one is always Shift_JIS CSV. A
  // wrong reading of any format therefore shows up as a wrong classification against a fixed
  // baseline.
  const StoreFile earlier =
      Read(WriteStoreList(folder.Path(), "earlier", format, chain, RowsOf(chain, kEarlier)));
  const StoreFile newer = Read(
      WriteStoreList(folder.Path(), "newer", Format::ShiftJisCsv, chain, RowsOf(chain, kNewer)));
  ASSERT_EQ(earlier.chain, chain);
  // Seven rows: the reader keeps the duplicate 1005 and the row of 0001 with empty name and
  // address.
  ASSERT_EQ(earlier.rows.size(), kEarlier.size());

  // The newer CSV has no facts, so coverage comes from the file itself. 東京都 has stores there and
  // is covered, and 大阪府 has none and is not.
  const Result<StoreComparison> comparison = CompareStores(earlier, newer, CoverageOfFile(newer));
  ASSERT_TRUE(comparison.Ok()) << comparison.Message();
  // 梅田店: no store of 大阪府 in the newer CSV; 0001: no address, so no prefecture.
  EXPECT_EQ(KindsAndCodes(comparison.Value()),
            (std::vector<std::string>{"変更 1002", "新規 1004", "新規 1006", "閉店 1003",
                                      "未確認 2001", "未確認 0001"}));
  // The earlier list has six distinct codes, and the newer one adds 1004 and 1006. That gives 2
  // added, 1 closed (1003), 1 changed (1002), 2 unchecked (2001, 0001) and 2 unchanged (1001,
  // 1005), eight in all. Unchanged stores get no report row, which is why KindsAndCodes lists six.
  EXPECT_EQ(comparison->counts,
            (ChangeCounts{.added = 2, .closed = 1, .changed = 1, .unchecked = 2, .unchanged = 2}));

  const StoreChange* changed = ChangeOf(comparison.Value(), "1002");
  ASSERT_NE(changed, nullptr);
  // Column 4 of a report row is "変更項目". It lists the changed columns' titles in column order,
  // joined by "、".
  EXPECT_EQ(ChangeReportRow(chain, *changed)[4], "店舗名、" + HoursTitle(chain));
  // A changed store carries the newer values.
  EXPECT_EQ(changed->values[HoursOf(chain)], "07:00～23:00");  // the new values
  const StoreChange* added = ChangeOf(comparison.Value(), "1006");
  ASSERT_NE(added, nullptr);
  // The first row of a code listed twice.
  EXPECT_EQ(added->values[ColumnOf(chain, ColumnRole::Name)], "秋葉原店");
  const StoreChange* closed = ChangeOf(comparison.Value(), "1003");
  ASSERT_NE(closed, nullptr);
  // A closed store carries its whole earlier row.
  EXPECT_EQ(closed->values, RowOf(chain, kEarlier[2]));  // the old values
}

// A store whose page could not be read this time has a row of its code and address only: it is
// neither changed nor new, and the run's gap keeps its prefecture's missing stores from closing.
TEST(FailedStores, AreUncheckedNeverChangedNorClosed) {
  const StoreChain chain = scMosBurger;
  // The files are built in memory with no facts, so only the run figures below decide coverage.
  StoreFile earlier{chain, StoreFileFormat::ShiftJisCsv, RowsOf(chain, kEarlier), std::nullopt};
  std::vector<std::vector<std::string>> rows = RowsOf(chain, kNewer);
  // The blanked row keeps only the code, as a run writes it for a store whose page could not be
  // read.
  rows[1] = std::vector<std::string>(rows[1].size());  // 1002: its page held nothing
  rows[1][ColumnOf(chain, ColumnRole::Code)] = "1002";
  StoreFile newer{chain, StoreFileFormat::ShiftJisCsv, rows, std::nullopt};

  RunFigures figures;
  figures.prefectures = {PrefectureFigures{"東京都", 6, 6, 0, 1, true}};
  // The failed store names its prefecture, and that puts 東京都 in doubt for every store missing from
  // it.
  figures.failedStores = {FailedStore{"東京都", "1002", "https://example/1002", "空のページ"}};
  const Result<StoreComparison> comparison = CompareStores(earlier, newer, CoverageOfRun(figures));
  ASSERT_TRUE(comparison.Ok()) << comparison.Message();
  const StoreChange* failed = ChangeOf(comparison.Value(), "1002");
  ASSERT_NE(failed, nullptr);
  EXPECT_EQ(failed->kind, ChangeKind::Unchecked);
  // The unchecked store keeps the earlier row, not the blank newer one, so the report shows the
  // last known values.
  EXPECT_EQ(failed->values, RowOf(chain, kEarlier[1])) << "what the earlier list knew";
  // 1003 is gone from 東京都, but 東京都 has a failed store: not closed.
  const StoreChange* gone = ChangeOf(comparison.Value(), "1003");
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->kind, ChangeKind::Unchecked);
  EXPECT_EQ(comparison->counts.changed, 0);
  EXPECT_EQ(comparison->counts.closed, 0);
}

// Builds names such as "McDonaldsShiftJisCsv". The chain value indexes `chains` directly, so the
// names depend on scMcDonalds, scMosBurger and scKfc having the values 0, 1 and 2.
std::string ChainAndFormatName(
    const ::testing::TestParamInfo<std::tuple<StoreChain, Format>>& caseInfo) {
  const char* chains[] = {"McDonalds", "Mos", "Kfc"};
  const char* formats[] = {"ShiftJisCsv", "Utf8Csv", "OpenpyxlXlsx", "SharedStringsXlsx",
                           "InlineStringsXlsx"};
  return std::string(chains[std::get<0>(caseInfo.param)]) +
         formats[static_cast<int>(std::get<1>(caseInfo.param))];
}

// Every chain with every format, each case named by ChainAndFormatName.
INSTANTIATE_TEST_SUITE_P(Compare, EveryChainAndFormat,
                         ::testing::Combine(::testing::Values(scMcDonalds, scMosBurger, scKfc),
                                            ::testing::Values(Format::ShiftJisCsv, Format::Utf8Csv,
                                                              Format::OpenpyxlWorkbook,
                                                              Format::SharedStringsWorkbook,
                                                              Format::InlineStringsWorkbook)),
                         ChainAndFormatName);

// A prefecture where all 3 expected stores were written. Only the failed page count and the done
// flag vary between cases.
PrefectureFigures Figures(const std::string& name, int failed, bool done) {
  return {
      .name = name, .storesExpected = 3, .rowsWritten = 3, .failedDownloads = failed, .done = done};
}

// What the newer run covered decides between 閉店 and 未確認 for 池袋店 (東京都) and 梅田店
// (大阪府).
struct CoverageCase {
  // Label shown by SCOPED_TRACE when a case fails.
  const char* what;
  std::vector<PrefectureFigures> figures;  // used when facts is empty
  Rows facts;                              // a newer workbook with these run facts
  // Expected labels for 1003 (池袋店, 東京都) and 2001 (梅田店, 大阪府).
  const char* tokyo;
  const char* osaka;
};

TEST(Coverage, DecidesBetweenClosedAndUnchecked) {
  // Run cases: a prefecture counts as covered only when it is done, has no failed pages and has
  // written as many rows as it expected. A done prefecture that expected none, like 大阪府 in the
  // second case, covers its missing stores, which then close. Workbook cases: the facts'
  // prefecture list and completion flag decide, so an incomplete run leaves both stores unchecked.
  const std::vector<CoverageCase> cases = {
      {"run: Tokyo complete, Osaka not ticked", {Figures("東京都", 0, true)}, {}, "閉店", "未確認"},
      {"run: Tokyo with a failed page, Osaka complete without stores",
       {Figures("東京都", 1, true), {.name = "大阪府", .done = true}},
       {},
       "未確認",
       "閉店"},
      {"run: Tokyo not gone through", {Figures("東京都", 0, false)}, {}, "未確認", "未確認"},
      {"run: Tokyo short of rows",
       {{.name = "東京都", .storesExpected = 9, .rowsWritten = 3, .done = true}},
       {},
       "未確認",
       "未確認"},
      {"workbook: complete run of both", {}, FactRows({"東京都", "大阪府"}, true), "閉店", "閉店"},
      {"workbook: complete run of Osaka only", {}, FactRows({"大阪府"}, true), "未確認", "閉店"},
      {"workbook: incomplete run", {}, FactRows({"東京都", "大阪府"}, false), "未確認", "未確認"},
  };
  const StoreChain chain = scMosBurger;
  TempDir folder;
  // One earlier list serves every case. Only the newer file and the coverage change.
  const StoreFile earlier = Read(WriteStoreList(folder.Path(), "earlier", Format::ShiftJisCsv,
                                                chain, RowsOf(chain, kEarlier)));
  // Each case rewrites "newer" in the same folder, overwriting the previous case's file.
  for (const CoverageCase& test : cases) {
    SCOPED_TRACE(test.what);
    Coverage coverage;
    StoreFile newer;
    if (test.facts.empty()) {
      newer = Read(WriteStoreList(folder.Path(), "newer", Format::ShiftJisCsv, chain,
                                  RowsOf(chain, kNewer)));
      RunFigures run;
      run.prefectures = test.figures;
      coverage = CoverageOfRun(run);
    } else {
      newer = Read(WriteStoreList(folder.Path(), "newer", Format::InlineStringsWorkbook, chain,
                                  RowsOf(chain, kNewer), test.facts));
      // A workbook case depends on the facts sheet being read back. Without it CoverageOfFile
      // would fall back to the stores alone.
      ASSERT_TRUE(newer.facts.has_value());
      coverage = CoverageOfFile(newer);
    }
    const Result<StoreComparison> comparison = CompareStores(earlier, newer, coverage);
    ASSERT_TRUE(comparison.Ok());
    EXPECT_EQ(ChangeKindLabel(ChangeOf(comparison.Value(), "1003")->kind), test.tokyo);
    EXPECT_EQ(ChangeKindLabel(ChangeOf(comparison.Value(), "2001")->kind), test.osaka);
    // 0001 has no address and so no prefecture, so no coverage can close it.
    EXPECT_EQ(ChangeKindLabel(ChangeOf(comparison.Value(), "0001")->kind), "未確認");
  }
}

// Lists of two chains cannot be compared. The error names both chains by their list labels so the
// user sees which files were mixed.
TEST(Compare, FilesOfTwoChainsAreAnError) {
  TempDir folder;
  const StoreFile earlier = Read(WriteStoreList(folder.Path(), "earlier", Format::ShiftJisCsv,
                                                scMcDonalds, RowsOf(scMcDonalds, kEarlier)));
  const StoreFile newer =
      Read(WriteStoreList(folder.Path(), "newer", Format::Utf8Csv, scKfc, RowsOf(scKfc, kNewer)));
  const Result<StoreComparison> comparison = CompareStores(earlier, newer, CoverageOfFile(newer));
  ASSERT_FALSE(comparison.Ok());
  EXPECT_NE(comparison.Message().find("マクドナルド店舗"), std::string::npos);
  EXPECT_NE(comparison.Message().find("ケンタッキー店舗"), std::string::npos);
}

// Each unreadable input must fail with a message holding "」", the closing bracket that quotes the
// file name, as the CSV limit test checks in full.
TEST(ReadStoreFile, RefusesWhatIsNoStoreList) {
  TempDir folder;
  std::vector<std::string> kfcTitlesChanged = Titles(scKfc);
  // A KFC header with just one title replaced must be refused, so a list is recognised only by its
  // full set of titles.
  kfcTitlesChanged[ColumnOf(scKfc, ColumnRole::Telephone)] = "電話番号";
  // The cases are an empty file, a CSV with an unrelated header, a header with only two titles,
  // the changed KFC header, and a file that starts with the zip signature but holds no archive.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty.csv", ""},
      {"other.csv", FromUtf8("\"名前\",\"住所\"\r\n\"a\",\"b\"\r\n")},
      {"short.csv", BuildCsvLine({"店舗コード", "店舗名"})},
      {"changed_title.csv", BuildCsvLine(kfcTitlesChanged)},
      {"broken.xlsx", std::string("PK\x03\x04", 4) + "not a zip at all"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    WriteBytes(folder.Path() / name, bytes);
    const Result<StoreFile> file = ReadStoreFile(folder.Path() / name);
    ASSERT_FALSE(file.Ok());
    EXPECT_NE(file.Message().find("」"), std::string::npos) << file.Message();
  }
  // A path that does not exist is also an error rather than an empty list.
  EXPECT_FALSE(ReadStoreFile(folder.Path() / "missing.csv").Ok());
}

// The expected outputs of the chains' fetch tests must read as their chains, and writing the rows
// back must give the same bytes. The reader therefore drops, trims and re-encodes nothing.
TEST(ReadStoreFile, ReadsTheFixtureFilesOfEveryChain) {
  const std::vector<std::pair<const char*, StoreChain>> cases = {
      {"/mcdonalds/expected_tokyo.csv", scMcDonalds},
      {"/mos/expected_tokyo_kyoto.csv", scMosBurger},
      {"/kfc/kfc_expected.csv", scKfc},
  };
  for (const auto& [name, chain] : cases) {
    SCOPED_TRACE(name);
    const std::string bytes = ReadBytes(std::string(TOVANEL_FIXTURES) + name);
    const Result<StoreFile> file = ReadStoreCsv(bytes, name);
    ASSERT_TRUE(file.Ok()) << file.Message();
    EXPECT_EQ(file->chain, chain);
    EXPECT_EQ(file->format, StoreFileFormat::ShiftJisCsv);
    // Every row written back as Shift_JIS gives the file's bytes again.
    std::string again = BuildCsvLine(HeaderRow(chain));
    for (const auto& row : file->rows) {
      std::vector<std::string> encoded;
      for (const std::string& value : row) encoded.push_back(FromUtf8(value));
      again += BuildCsvLine(encoded);
    }
    EXPECT_EQ(again, bytes);
  }
}

// No setting gives 200 MiB. Section and key match in any letter case, and spaces around the value
// are trimmed. Zero, negative or fractional values fall back to the default, and a MaxMegabytes
// key in another section is ignored. The cell limit stays 10,000,000 in every case.
TEST(CompareLimits, MaxMegabytesOrTheDefault) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const std::vector<std::pair<std::string, std::uint64_t>> cases = {
      {"", 200 * kMiB},
      {"[Compare]\nMaxMegabytes=4\n", 4 * kMiB},
      {"[compare]\nmaxmegabytes = 1000 \n", 1000 * kMiB},
      {"[Compare]\nMaxMegabytes=0\n", 200 * kMiB},
      {"[Compare]\nMaxMegabytes=-3\n", 200 * kMiB},
      {"[Compare]\nMaxMegabytes=2.5\n", 200 * kMiB},
      {"[Download]\nMaxMegabytes=4\n", 200 * kMiB},
  };
  for (const auto& [ini, bytes] : cases) {
    const CompareLimits limits = ReadCompareLimits(IniFile::Parse(ini));
    EXPECT_EQ(limits.maxBytes, bytes) << ini;
    EXPECT_EQ(limits.maxCells, 10'000'000u) << ini;
  }
}

// Each limit of the CSV reader at its edge: the most it allows is read, one more is refused with
// a message that names the file and the limit.
TEST(ReadStoreCsv, ReadsUpToEachLimitAndRefusesBeyond) {
  // The header carries the UTF-8 byte order mark. It counts toward the line limit below, so the
  // limit is set from the header's full size.
  const std::string header = "\xEF\xBB\xBF" + BuildCsvLine(Titles(scMosBurger));
  const std::size_t width = Titles(scMosBurger).size();
  // Values of three bytes, ",ab" each: a line of 1 + 3 * n bytes.
  const auto lineOf = [](std::size_t values) {
    std::string line = "1";
    for (std::size_t i = 0; i < values; ++i) line += ",ab";
    return line + "\r\n";
  };
  CompareLimits base;
  // For example, if the header took 300 bytes, the limit would be 301, `fit` would be 100,
  // lineOf(100) would be 301 bytes and fit, and lineOf(101) would be 304 bytes and refused.
  base.maxLineBytes = header.size() + 1;  // the header's own line must fit
  base.maxFieldBytes = 32;                // the longest title takes 27
  CompareLimits cells = base;
  // The header counts `width` values. A row of 1 + (width - 1) = width values reaches 2 * width
  // exactly, and the extra "2" record makes one past the limit.
  cells.maxCells = 2 * width;
  const std::size_t fit = (base.maxLineBytes - 1) / 3;  // values of a line at most the limit
  struct Case {
    const char* name;
    CompareLimits limits;
    std::string row;
    std::string refusal;  // empty: read
  };
  const std::vector<Case> cases = {
      {"a value at the limit", base, "1," + std::string(32, 'v') + "\r\n", ""},
      {"a value past it", base, "1," + std::string(33, 'v') + "\r\n", "1つの値が上限 32 バイト"},
      {"a quoted value past it", base, "1,\"" + std::string(33, 'v') + "\"\r\n",
       "1つの値が上限 32 バイト"},
      {"a line within the limit", base, lineOf(fit), ""},
      {"a line past it", base, lineOf(fit + 1),
       "1行が上限 " + GroupedNumber(static_cast<long long>(base.maxLineBytes)) + " バイト"},
      {"values up to the count", cells, lineOf(width - 1), ""},
      {"values past the count", cells, lineOf(width - 1) + "2\r\n",
       "値の数が上限 " + std::to_string(2 * width) + " 個"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // ReadStoreCsv takes the bytes directly. The name is used only in messages, so it need not
    // exist.
    const Result<StoreFile> file = ReadStoreCsv(header + c.row, "/x/list.csv", c.limits);
    if (c.refusal.empty()) {
      EXPECT_TRUE(file.Ok()) << file.Message();
      continue;
    }
    ASSERT_FALSE(file.Ok());
    // The file name is quoted in 「」 in every refusal.
    EXPECT_NE(file.Message().find("「/x/list.csv」"), std::string::npos) << file.Message();
    EXPECT_NE(file.Message().find(c.refusal), std::string::npos) << file.Message();
  }
}

TEST(SplitCsvRecords, ReadsQuotingAndLineEnds) {
  const std::vector<std::pair<std::string, Rows>> cases = {
      {"\"a\",\"b\"\r\n\"c\",\"\"\r\n", {{"a", "b"}, {"c", ""}}},
      {"\"a,b\",\"say \"\"hi\"\"\"\n", {{"a,b", "say \"hi\""}}},
      {"a,,b\n\r\nc", {{"a", "", "b"}, {"c"}}},
      {"\"lone \" quote\",x", {{"lone \" quote", "x"}}},
      {"\"two\r\nlines\",y\r\n", {{"two\r\nlines", "y"}}},
  };
  for (const auto& [text, rows] : cases) EXPECT_EQ(SplitCsvRecords(text), rows) << text;
}

TEST(PrefectureOfAddress, ReadsTheNameTheAddressBeginsWith) {
  EXPECT_EQ(PrefectureOfAddress("京都府京都市下京区"), "京都府");
  EXPECT_EQ(PrefectureOfAddress("東京都港区"), "東京都");
  // A leading space is skipped before the prefecture name.
  EXPECT_EQ(PrefectureOfAddress(" 神奈川県横浜市"), "神奈川県");
  // A prefecture name that appears only later in the address does not count.
  EXPECT_EQ(PrefectureOfAddress("港区高輪（東京都）"), "");
  EXPECT_EQ(PrefectureOfAddress(""), "");
}

class ReportFile : public ::testing::TestWithParam<ReportEncoding> {};

// The report written as CSV and read back with Python's csv module.
TEST_P(ReportFile, ReadsBackWithAnIndependentCsvReader) {
  // KFC, with a UTF-8 earlier list and a Shift_JIS newer one, so the report mixes rows read from
  // both encodings.
  const StoreChain chain = scKfc;
  TempDir folder;
  const StoreFile earlier = Read(
      WriteStoreList(folder.Path(), "earlier", Format::Utf8Csv, chain, RowsOf(chain, kEarlier)));
  const StoreFile newer = Read(
      WriteStoreList(folder.Path(), "newer", Format::ShiftJisCsv, chain, RowsOf(chain, kNewer)));
  const Result<StoreComparison> comparison = CompareStores(earlier, newer, CoverageOfFile(newer));
  ASSERT_TRUE(comparison.Ok());
  // The report goes beside the newer list: the newer file's stem plus "_変更点.csv".
  const std::filesystem::path report = ChangeReportPathBeside(folder.Path() / "newer.csv");
  EXPECT_EQ(report.filename().string(), "newer_変更点.csv");
  ASSERT_TRUE(WriteChangeReportCsv(comparison.Value(), GetParam(), report).Ok());

  std::string output;
  // "cp932" is Python's name for the Windows Shift_JIS form, and "utf-8-sig" drops the byte order
  // mark, so the first title reads back cleanly.
  const std::string encoding = GetParam() == ReportEncoding::ShiftJis ? "cp932" : "utf-8-sig";
  ASSERT_EQ(RunCommand(std::string(TOVANEL_PYTHON3) + " " + TOVANEL_COMPARE_SCRIPTS +
                           "/read_report.py " + report.string() + " " + encoding,
                       &output),
            0);
  // The script's output is compared with the report rows joined by tabs, one line per row. The
  // fixture values hold no tab or line break, so this form is unambiguous.
  std::string expected;
  for (const auto& row : ChangeReportRows(comparison.Value())) {
    std::string line;
    for (const std::string& value : row) line += (line.empty() ? "" : "\t") + value;
    expected += line + "\n";
  }
  EXPECT_EQ(output, expected);
  // Spelled out: the header, and the new store whose name holds a comma and quotes.
  EXPECT_EQ(output.rfind("区分\t店舗コード\t店舗名\t住所\t変更項目\t郵便番号\t", 0), 0u);
  EXPECT_NE(output.find("新規\t1004\t品川店, \"駅前\"\t東京都港区高輪3-26-27\t\t"),
            std::string::npos);
  // For KFC the hours title is 営業時間, matching HoursTitle.
  EXPECT_NE(output.find("変更\t1002\t新宿南口店\t東京都新宿区新宿3-35-16\t店舗名、営業時間\t"),
            std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Compare, ReportFile,
                         ::testing::Values(ReportEncoding::ShiftJis, ReportEncoding::Utf8WithBom),
                         [](const ::testing::TestParamInfo<ReportEncoding>& caseInfo) {
                           // Case names are "ShiftJis" and "Utf8".
                           return caseInfo.param == ReportEncoding::ShiftJis ? "ShiftJis" : "Utf8";
                         });

TEST(ChangeReport, ShiftJisBytesAreTheStoreListsCsvForm) {
  StoreComparison comparison;
  comparison.chain = scMosBurger;
  // A closed store with the whole earlier row of 池袋店, so the expected bytes can be built column by
  // column below.
  StoreChange change{ChangeKind::Closed, {}, RowOf(scMosBurger, kEarlier[2]), {}};
  comparison.changes.push_back(change);
  const std::string bytes = ChangeReportCsv(comparison, ReportEncoding::ShiftJis);
  // The five fixed columns are kind, code, name, address and changed columns, with the changed
  // column empty for a closed store.
  std::vector<std::string> header = {"区分", "店舗コード", "店舗名", "住所", "変更項目"};
  std::vector<std::string> row = {"閉店", "1003", "池袋店", "東京都豊島区南池袋1-1", ""};
  // The store's other columns, then the earlier value of each column that can change: none for a
  // closed store.
  const auto titles = Titles(scMosBurger);
  const auto values = RowOf(scMosBurger, kEarlier[2]);
  // The store's other columns, in title order, leaving out the three already placed up front.
  for (std::size_t column = 0; column < titles.size(); ++column) {
    const ColumnRole role = RoleOf(scMosBurger, column);
    if (role == ColumnRole::Code || role == ColumnRole::Name || role == ColumnRole::Address)
      continue;
    header.push_back(titles[column]);
    row.push_back(values[column]);
  }
  // A "前回の" column for every title except code and detail URL, empty here.
  for (std::size_t column = 0; column < titles.size(); ++column) {
    const ColumnRole role = RoleOf(scMosBurger, column);
    if (role == ColumnRole::Code || role == ColumnRole::DetailUrl) continue;
    header.push_back("前回の" + titles[column]);
    row.emplace_back();
  }
  // Both lines are encoded the same way, so the Shift_JIS report must quote and encode exactly as
  // a store list does.
  for (auto* line : {&header, &row}) {
    for (std::string& value : *line) value = FromUtf8(value);
  }
  EXPECT_EQ(bytes, BuildCsvLine(header) + BuildCsvLine(row));
}

TEST(RunDate, ComesFromTheFactsOrTheModificationTime) {
  const StoreChain chain = scMcDonalds;
  TempDir folder;
  using namespace std::chrono;
  // The end time as the three forms a facts sheet can hold. The serial 45413 is 2024-05-01, and
  // .4375 of a day is 10:30. The ISO form yields the date part written with its own offset.
  const std::vector<std::pair<std::string, year_month_day>> facts = {
      {"2024/05/01 10:30:00", 2024y / May / 1},
      {"2024-04-30T23:59:00+09:00", 2024y / April / 30},
      {"45413.4375", 2024y / May / 1},  // a date cell: days since 1899-12-30
  };
  for (const auto& [ended, date] : facts) {
    SCOPED_TRACE(ended);
    const StoreFile file =
        Read(WriteStoreList(folder.Path(), "facts", Format::SharedStringsWorkbook, chain,
                            RowsOf(chain, kNewer), FactRows({"東京都"}, true, ended)));
    // A shared strings workbook must also yield the facts, with the prefecture list split on "、"
    // and 0 pages not fetched.
    ASSERT_TRUE(file.facts.has_value());
    EXPECT_EQ(file.facts->prefectures, std::vector<std::string>{"東京都"});
    EXPECT_EQ(file.facts->failedPages, 0);
    EXPECT_EQ(RunDate(file), date);
  }
  const std::filesystem::path csv =
      WriteStoreList(folder.Path(), "dated", Format::ShiftJisCsv, chain, RowsOf(chain, kNewer));
  // Without facts the run date comes from the modification time. It is set here to noon UTC on
  // 2023-03-15.
  std::filesystem::last_write_time(
      csv, file_clock::from_sys(sys_seconds(sys_days(2023y / March / 15) + 12h)));
  EXPECT_EQ(RunDate(Read(csv)), 2023y / March / 15);
}

TEST(ChangeTexts, SayTheCounts) {
  // The summary line names new, closed and changed counts only. The counts text adds unchecked,
  // and neither mentions unchanged stores.
  const ChangeCounts counts{.added = 2, .closed = 1, .changed = 13, .unchecked = 4, .unchanged = 9};
  EXPECT_EQ(ChangesSinceLine(std::chrono::year_month_day(std::chrono::year(2024), std::chrono::May,
                                                         std::chrono::day(1)),
                             counts),
            "前回（2024/05/01）から 新規2件・閉店1件・変更13件");
  EXPECT_EQ(ChangeCountsText(counts), "新規2件・閉店1件・変更13件・未確認4件");
}

}  // namespace
}  // namespace tovanel::testing
