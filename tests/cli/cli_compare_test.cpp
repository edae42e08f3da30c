// Comparisons through the batch command: --diff on pairs of files of each chain and format, and a
// fetch of the local MOS Burger site with --compare in each output format. Every report is read
// back with Python's own csv, openpyxl and json readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>

#include "common/text.h"
#include "fetch/csv_output.h"
#include "fetch/store_chain.h"
#include "tests/mos/mos_expected.h"
#include "tests/support/cli_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

using Row = std::vector<std::string>;
using Rows = std::vector<Row>;

constexpr int kUsageExit = 2;

std::string Script(const std::string& name) {
  return std::string(TOVANEL_SOURCE_DIR) + "/tests/" + name;
}

std::string Quoted(const std::filesystem::path& path) {
  return "'" + path.string() + "'";
}

// Standard output of a Python script; an exit status other than 0 fails the test.
std::string RunPython(const std::string& script, const std::string& arguments) {
  const std::string command =
      std::string(TOVANEL_PYTHON3) + " " + Quoted(Script(script)) + " " + arguments;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  if (!pipe) {
    ADD_FAILURE() << "cannot run " << command;
    return output;
  }
  char buffer[4096];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) output.append(buffer, got);
  EXPECT_EQ(pclose(pipe.release()), 0) << command;
  return output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The hours, the one column without a role that the rows fill, found by its title.
std::string HoursTitle(StoreChain chain) {
  return chain == scKfc ? "営業時間" : "平日営業時間";
}
std::size_t HoursOf(StoreChain chain) {
  const auto& titles = HeaderTitles(chain);
  return static_cast<std::size_t>(std::find(titles.begin(), titles.end(), HoursTitle(chain)) -
                                  titles.begin());
}
std::size_t Width(StoreChain chain) {
  return HeaderTitles(chain).size();
}

Row StoreRow(StoreChain chain, const std::string& code, const std::string& address,
             const std::string& hours = "10:00～22:00", const std::string& site = "https://a.jp") {
  Row row(Width(chain));
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = "値" + std::to_string(i);
  row[ColumnOf(chain, ColumnRole::Code)] = code;
  row[ColumnOf(chain, ColumnRole::Name)] = "店" + code;
  row[ColumnOf(chain, ColumnRole::Address)] = address;
  row[HoursOf(chain)] = hours;
  row[ColumnOf(chain, ColumnRole::DetailUrl)] = site + "/shop/" + code;
  return row;
}

// The earlier and newer lists every comparison case starts from:
//   1001 the same in both; 1002 other hours (変更); 1003 only its detail address differs (no
//   change); 1004 only earlier, 東京都 (閉店); 2001 only earlier, 大阪府 (未確認 unless the newer
//   run covers 大阪府); 1007 only newer (新規); 1001 listed twice in the newer file and 1002
//   twice in the earlier one, the second rows different (the first row counts).
Rows EarlierRows(StoreChain chain) {
  return {StoreRow(chain, "1001", "東京都千代田区1-1"),
          StoreRow(chain, "1002", "東京都港区2-2"),
          StoreRow(chain, "1003", "東京都新宿区3-3"),
          StoreRow(chain, "1004", "東京都渋谷区4-4"),
          StoreRow(chain, "2001", "大阪府大阪市北区5-5"),
          StoreRow(chain, "1002", "東京都港区2-2", "09:00～21:00")};
}
Rows NewerRows(StoreChain chain) {
  return {StoreRow(chain, "1001", "東京都千代田区1-1"),
          StoreRow(chain, "1002", "東京都港区2-2", "09:00～21:00"),
          StoreRow(chain, "1003", "東京都新宿区3-3", "10:00～22:00", "https://b.jp"),
          StoreRow(chain, "1007", "東京都品川区7-7"),
          StoreRow(chain, "1001", "東京都千代田区1-1", "00:00～24:00")};
}

enum class FileKind { ShiftJisCsv, Utf8Csv, Workbook };

std::string KindName(FileKind kind) {
  switch (kind) {
    case FileKind::Utf8Csv:
      return "utf8";
    case FileKind::Workbook:
      return "xlsx";
    case FileKind::ShiftJisCsv:
      break;
  }
  return "sjis";
}

// The "取得情報" sheet of a workbook, with the labels our output writes.
struct Facts {
  std::string prefectures;  // joined with "、"
  bool complete = true;
};

std::string Utf8CsvBody(const Rows& rows) {
  std::string bytes;
  for (const Row& row : rows) bytes += BuildCsvLine(row);
  return bytes;
}

Row Titles(StoreChain chain) {
  return {HeaderTitles(chain).begin(), HeaderTitles(chain).end()};
}

// Writes the list as the kind of file; a workbook through openpyxl.
std::filesystem::path WriteList(const std::filesystem::path& folder, const std::string& name,
                                FileKind kind, StoreChain chain, const Rows& rows,
                                const std::optional<Facts>& facts = std::nullopt) {
  Rows all = {Titles(chain)};
  all.insert(all.end(), rows.begin(), rows.end());
  if (kind == FileKind::Utf8Csv) {
    const auto path = folder / (name + ".csv");
    WriteBytes(path, "\xEF\xBB\xBF" + Utf8CsvBody(all));
    return path;
  }
  if (kind == FileKind::ShiftJisCsv) {
    const auto path = folder / (name + ".csv");
    std::string bytes;
    for (const Row& row : all) {
      Row encoded;
      for (const std::string& value : row) encoded.push_back(FromUtf8(value));
      bytes += BuildCsvLine(encoded);
    }
    WriteBytes(path, bytes);
    return path;
  }
  const auto path = folder / (name + ".xlsx");
  const auto rowsCsv = folder / (name + ".rows.csv");
  WriteBytes(rowsCsv, Utf8CsvBody(all));
  std::string arguments = "openpyxl " + Quoted(rowsCsv) + " " + Quoted(path);
  if (facts) {
    const auto factsCsv = folder / (name + ".facts.csv");
    WriteBytes(factsCsv, Utf8CsvBody({{"項目", "値"},
                                      {"チェーン", std::string(ChainLabel(chain))},
                                      {"都道府県", facts->prefectures},
                                      {"終了日時", "2024/05/01 10:30:00"},
                                      {"結果", facts->complete ? "完了" : "未完了"}}));
    arguments += " " + Quoted(factsCsv);
  }
  RunPython("compare/make_workbook.py", arguments);
  return path;
}

CliRun RunDiff(const std::filesystem::path& earlier, const std::filesystem::path& newer,
               const std::filesystem::path& report, std::vector<std::string> extra = {}) {
  CliRunOptions options;
  options.args = {"--diff", earlier.string(), newer.string(), "--output", report.string()};
  options.args.insert(options.args.end(), extra.begin(), extra.end());
  return RunCli(options);
}

// "区分\t店舗コード\t変更項目\t<fields>" for a report of the chain.
std::vector<std::string> ReportLines(StoreChain chain, std::vector<std::string> lines) {
  // The five report columns, the chain's others, and the earlier value of each that can change.
  for (std::string& line : lines) line += "\t" + std::to_string(2 * Width(chain));
  return lines;
}

struct DiffCase {
  std::string name;
  StoreChain chain;
  FileKind earlier;
  FileKind newer = FileKind::ShiftJisCsv;
  std::optional<Facts> newerFacts;
  std::vector<std::string> expected;  // 区分, 店舗コード, 変更項目
  std::string counts;
};

std::vector<DiffCase> DiffCases() {
  std::vector<DiffCase> cases;
  for (const StoreChain chain : {scMcDonalds, scMosBurger, scKfc}) {
    for (const FileKind earlier : {FileKind::ShiftJisCsv, FileKind::Utf8Csv, FileKind::Workbook}) {
      // A newer CSV covers the prefectures it holds stores of: 東京都, not 大阪府.
      cases.push_back(
          {"chain" + std::to_string(static_cast<int>(chain)) + "_" + KindName(earlier),
           chain,
           earlier,
           FileKind::ShiftJisCsv,
           std::nullopt,
           {"変更\t1002\t" + HoursTitle(chain), "新規\t1007\t", "閉店\t1004\t", "未確認\t2001\t"},
           "新規1件・閉店1件・変更1件・未確認1件"});
    }
  }
  cases.push_back({"newer_utf8",
                   scKfc,
                   FileKind::Workbook,
                   FileKind::Utf8Csv,
                   std::nullopt,
                   {"変更\t1002\t営業時間", "新規\t1007\t", "閉店\t1004\t", "未確認\t2001\t"},
                   "新規1件・閉店1件・変更1件・未確認1件"});
  // A newer workbook says which prefectures its run fetched and whether it was complete.
  cases.push_back({"workbook_covers_osaka",
                   scMcDonalds,
                   FileKind::ShiftJisCsv,
                   FileKind::Workbook,
                   Facts{"東京都、大阪府", true},
                   {"変更\t1002\t平日営業時間", "新規\t1007\t", "閉店\t1004\t", "閉店\t2001\t"},
                   "新規1件・閉店2件・変更1件・未確認0件"});
  cases.push_back({"workbook_tokyo_only",
                   scMosBurger,
                   FileKind::Utf8Csv,
                   FileKind::Workbook,
                   Facts{"東京都", true},
                   {"変更\t1002\t平日営業時間", "新規\t1007\t", "閉店\t1004\t", "未確認\t2001\t"},
                   "新規1件・閉店1件・変更1件・未確認1件"});
  cases.push_back({"workbook_incomplete",
                   scKfc,
                   FileKind::Workbook,
                   FileKind::Workbook,
                   Facts{"東京都、大阪府", false},
                   {"変更\t1002\t営業時間", "新規\t1007\t", "未確認\t1004\t", "未確認\t2001\t"},
                   "新規1件・閉店0件・変更1件・未確認2件"});
  return cases;
}

class DiffTable : public ::testing::TestWithParam<DiffCase> {};

TEST_P(DiffTable, ReportHoldsEachClass) {
  const DiffCase& c = GetParam();
  TempDir dir;
  const auto earlier = WriteList(dir.Path(), "earlier", c.earlier, c.chain, EarlierRows(c.chain));
  const auto newer =
      WriteList(dir.Path(), "newer", c.newer, c.chain, NewerRows(c.chain), c.newerFacts);
  const auto report = dir.Path() / "report.csv";
  const CliRun run = RunDiff(earlier, newer, report);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_NE(run.stdErr.find(c.counts), std::string::npos) << run.stdErr;
  EXPECT_EQ(Lines(RunPython("cli/read_changes.py", "csv " + Quoted(report) + " cp932")),
            ReportLines(c.chain, c.expected));
}

INSTANTIATE_TEST_SUITE_P(Pairs, DiffTable, ::testing::ValuesIn(DiffCases()),
                         [](const auto& caseInfo) { return caseInfo.param.name; });

// The report's format follows --format or the extension of --output.
struct ReportFormatCase {
  std::string name;
  std::string file;
  std::vector<std::string> extra;
  std::string reader;  // arguments of read_changes.py before/after the path
  std::string readerTail;
  std::vector<std::string> expected;
};

TEST(DiffReport, WrittenInEachFormat) {
  const StoreChain chain = scMosBurger;
  const std::vector<std::string> rows = ReportLines(
      chain, {"変更\t1002\t平日営業時間", "新規\t1007\t", "閉店\t1004\t", "未確認\t2001\t"});
  std::vector<std::string> book = rows;
  book.push_back("sheets\t変更点");
  const std::vector<ReportFormatCase> cases = {
      {"utf8", "r.csv", {"--format", "utf8-csv"}, "csv", " utf-8-sig", rows},
      {"sjis", "r.txt", {}, "csv", " cp932", rows},
      {"xlsx", "r.xlsx", {}, "xlsx", "", book},
      {"geojson",
       "r.geojson",
       {},
       "geojson",
       "",
       {"変更\t1002\tnone", "新規\t1007\tnone", "閉店\t1004\tnone", "未確認\t2001\tnone"}},
  };
  TempDir dir;
  const auto earlier =
      WriteList(dir.Path(), "earlier", FileKind::ShiftJisCsv, chain, EarlierRows(chain));
  const auto newer = WriteList(dir.Path(), "newer", FileKind::Utf8Csv, chain, NewerRows(chain));
  for (const ReportFormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto report = dir.Path() / c.file;
    const CliRun run = RunDiff(earlier, newer, report, c.extra);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(
        Lines(RunPython("cli/read_changes.py", c.reader + " " + Quoted(report) + c.readerTail)),
        c.expected);
  }
}

TEST(DiffReport, FilesOfTwoChainsAreAUsageError) {
  TempDir dir;
  const auto earlier = WriteList(dir.Path(), "earlier", FileKind::ShiftJisCsv, scMosBurger,
                                 EarlierRows(scMosBurger));
  const auto newer = WriteList(dir.Path(), "newer", FileKind::Workbook, scKfc, NewerRows(scKfc));
  const auto report = dir.Path() / "report.csv";
  const CliRun run = RunDiff(earlier, newer, report);
  EXPECT_EQ(run.exitCode, kUsageExit);
  EXPECT_NE(run.stdErr.find("比べられません"), std::string::npos) << run.stdErr;
  EXPECT_FALSE(std::filesystem::exists(report));
}

TEST(DiffReport, AFileThatIsNoStoreListIsAUsageError) {
  TempDir dir;
  const auto earlier = dir.Path() / "earlier.csv";
  WriteBytes(earlier, "\"a\",\"b\"\r\n\"1\",\"2\"\r\n");
  const auto newer = WriteList(dir.Path(), "newer", FileKind::ShiftJisCsv, scKfc, NewerRows(scKfc));
  const CliRun run = RunDiff(earlier, newer, dir.Path() / "report.csv");
  EXPECT_EQ(run.exitCode, kUsageExit);
  EXPECT_NE(run.stdErr.find("見出し行"), std::string::npos) << run.stdErr;
}

// The earlier list of a 東京都 + 京都府 fetch of the fixture site, a month before: 02418 not yet
// open (新規), 02110 with another telephone number (変更), a 東京都 store since closed (閉店), an
// 大阪府 store that this run does not look at (未確認), and every detail address on another host
// (no change on its own).
std::string EarlierMosCsv() {
  const std::string expected = ExpectedTokyoKyotoCsv("https://old.example");
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < expected.size();) {
    const std::size_t end = expected.find("\r\n", start);
    lines.push_back(expected.substr(start, end - start));
    start = end == std::string::npos ? expected.size() : end + 2;
  }
  std::string bytes;
  std::string fuchu;
  for (std::string& line : lines) {
    if (line.starts_with("\"02418\"")) continue;
    if (line.starts_with("\"02110\"")) line = ReplaceAll(line, "03-3354-0050", "03-0000-0000");
    if (line.starts_with("\"02347\"")) fuchu = line;
    bytes += line + "\r\n";
  }
  bytes += ReplaceAll(fuchu, "\"02347\"", "\"09999\"") + "\r\n";
  bytes += ReplaceAll(ReplaceAll(fuchu, "\"02347\"", "\"08888\""), FromUtf8("東京都府中市"),
                      FromUtf8("大阪府大阪市")) +
           "\r\n";
  return bytes;
}

const std::vector<std::string> kMosReport = {"変更\t02110\t電話番号\t36", "新規\t02418\t\t36",
                                             "閉店\t09999\t\t36", "未確認\t08888\t\t36"};
constexpr const char* kMosCounts = "新規1件・閉店1件・変更1件・未確認1件";

struct CompareFetchCase {
  std::string name;
  std::string format;
  std::string outputName;
  std::string reportName;  // the file read back
  std::string reader;
  std::vector<std::string> expected;
};

class CompareFetch : public ::testing::TestWithParam<CompareFetchCase> {};

TEST_P(CompareFetch, WritesTheChangesInTheRunsFormat) {
  const CompareFetchCase& c = GetParam();
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  TempDir dir;
  const auto earlier = dir.Path() / "earlier.csv";
  WriteBytes(earlier, EarlierMosCsv());
  CliRunOptions options;
  options.iniContent = "[Sites]\r\nMosBurger=" + server.BaseUrl() + "\r\n";
  options.args = {"--chain",      "mos",    "--prefecture", "東京都",
                  "--prefecture", "京都府", "--output",     (dir.Path() / c.outputName).string(),
                  "--format",     c.format, "--compare",    earlier.string(),
                  "--quiet"};
  const CliRun run = RunCli(options);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_NE(run.stdErr.find(kMosCounts), std::string::npos) << run.stdErr;
  EXPECT_EQ(
      Lines(RunPython("cli/read_changes.py", c.reader + " " + Quoted(dir.Path() / c.reportName) +
                                                 (c.format == "sjis-csv"   ? " cp932"
                                                  : c.format == "utf8-csv" ? " utf-8-sig"
                                                                           : ""))),
      c.expected);
  // The list just written, compared again without fetching, gives the same counts: a workbook
  // through its 取得情報 sheet, a CSV through the prefectures it holds.
  if (c.format != "geojson") {
    const CliRun diff = RunDiff(earlier, dir.Path() / c.outputName, dir.Path() / "again.csv");
    EXPECT_EQ(diff.exitCode, 0) << diff.stdErr;
    EXPECT_NE(diff.stdErr.find(kMosCounts), std::string::npos) << diff.stdErr;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CompareFetch,
    ::testing::Values(
        CompareFetchCase{"sjis", "sjis-csv", "list.csv", "list_変更点.csv", "csv", kMosReport},
        CompareFetchCase{"utf8", "utf8-csv", "list.csv", "list_変更点.csv", "csv", kMosReport},
        CompareFetchCase{"xlsx", "xlsx", "list.xlsx", "list.xlsx", "xlsx",
                         [] {
                           auto lines = kMosReport;
                           lines.push_back("sheets\tモスバーガー店舗,変更点,取得情報");
                           return lines;
                         }()},
        CompareFetchCase{
            "geojson",
            "geojson",
            "list.geojson",
            "list.geojson",
            "geojson",
            {"変更\t02110\tpoint", "\t02231\tpoint", "\t02347\tpoint", "新規\t02418\tpoint",
             "\t05520\tpoint", "\t05538\tpoint", "閉店\t09999\tpoint", "未確認\t08888\tpoint"}}),
    [](const auto& caseInfo) { return caseInfo.param.name; });

// A wrong earlier file stops the run before its first request.
TEST(CompareFetchStart, AnEarlierFileOfAnotherChainIsAUsageError) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  TempDir dir;
  const auto earlier =
      WriteList(dir.Path(), "earlier", FileKind::Utf8Csv, scKfc, EarlierRows(scKfc));
  const auto garbage = dir.Path() / "garbage.csv";
  WriteBytes(garbage, "not a list\r\n");
  for (const auto& file : {earlier, garbage}) {
    CliRunOptions options;
    options.iniContent = "[Sites]\r\nMosBurger=" + server.BaseUrl() + "\r\n";
    options.args = {"--chain",   "mos",        "--prefecture",
                    "東京都",    "--output",   (dir.Path() / "list.csv").string(),
                    "--compare", file.string()};
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, kUsageExit) << run.stdErr;
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "list.csv"));
  }
  EXPECT_EQ(server.CountRequests(kMosDataPath), 0);
}

// The same stores written as a CSV and as a workbook (whose coordinates are numbers, "35.6723"
// for the CSV's "35.672300") are the same list: no store changed. A 変更 row carries the value
// the earlier list had, under its own column name.
TEST(DiffSameRun, ACsvAndAWorkbookOfOneRunAreTheSameAndAChangeShowsTheEarlierValue) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  TempDir dir;
  for (const char* name : {"list.csv", "list.xlsx"}) {
    CliRunOptions options;
    options.iniContent = "[Sites]\r\nMosBurger=" + server.BaseUrl() + "\r\n";
    options.args = {"--chain",      "mos",    "--prefecture", "東京都",
                    "--prefecture", "京都府", "--output",     (dir.Path() / name).string(),
                    "--quiet"};
    const CliRun run = RunCli(options);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  }
  const auto diff = [&](const std::string& earlier, const std::string& newer) {
    CliRunOptions options;
    options.args = {"--diff",   earlier,   newer, "--output", (dir.Path() / "report.csv").string(),
                    "--format", "utf8-csv"};
    return RunCli(options);
  };
  for (const auto& [earlier, newer] : std::vector<std::pair<std::string, std::string>>{
           {"list.csv", "list.xlsx"}, {"list.xlsx", "list.csv"}}) {
    const CliRun run = diff((dir.Path() / earlier).string(), (dir.Path() / newer).string());
    EXPECT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_NE(run.stdErr.find("新規0件・閉店0件・変更0件・未確認0件"), std::string::npos)
        << earlier << " " << newer << "\n"
        << run.stdErr;
  }

  WriteBytes(dir.Path() / "earlier.csv", EarlierMosCsv());
  const CliRun run =
      diff((dir.Path() / "earlier.csv").string(), (dir.Path() / "list.xlsx").string());
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const std::string report = ReadFileBytes(dir.Path() / "report.csv");
  const std::string header = report.substr(0, report.find("\r\n"));
  std::set<std::string> names;
  for (std::size_t start = 1; start < header.size();) {
    const std::size_t end = header.find("\",\"", start);
    const std::string name =
        header.substr(start, end == std::string::npos ? header.size() - start - 1 : end - start);
    EXPECT_TRUE(names.insert(name).second) << "a column name twice: " << name;
    start = end == std::string::npos ? header.size() : end + 3;
  }
  EXPECT_TRUE(names.count("前回の電話番号"));
  EXPECT_NE(report.find("\"03-3354-0050\""), std::string::npos) << "the newer number";
  EXPECT_NE(report.find("\"03-0000-0000\""), std::string::npos) << "the earlier number";
}

// A report that cannot be written (a folder of its name is in the way) fails the run: exit 5, the
// summary says the list was written and the report was not, and nothing is left half written.
TEST(CompareFetchReport, AReportThatCannotBeWrittenEndsWithFive) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  TempDir dir;
  WriteBytes(dir.Path() / "earlier.csv", EarlierMosCsv());
  std::filesystem::create_directory(dir.Path() / "list_変更点.csv");
  CliRunOptions options;
  options.iniContent = "[Sites]\r\nMosBurger=" + server.BaseUrl() + "\r\n";
  options.args = {"--chain",      "mos",
                  "--prefecture", "東京都",
                  "--prefecture", "京都府",
                  "--output",     (dir.Path() / "list.csv").string(),
                  "--compare",    (dir.Path() / "earlier.csv").string(),
                  "--quiet"};
  const CliRun run = RunCli(options);
  EXPECT_EQ(run.exitCode, 5) << run.stdErr;
  EXPECT_NE(run.stdErr.find("変更点のファイルは書き込めませんでした"), std::string::npos)
      << run.stdErr;
  EXPECT_FALSE(ReadFileBytes(dir.Path() / "list.csv").empty()) << "the list is written";
  EXPECT_TRUE(std::filesystem::is_directory(dir.Path() / "list_変更点.csv"));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path())) {
    EXPECT_EQ(entry.path().string().find(".tovanel-tmp"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace tovanel::testing
