// tovanel-cli as a user runs it: a temporary program folder with its own db/qrn.ini, a local
// site, and the exit code, standard error and file it leaves.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <fstream>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "common/text.h"
#include "data/single_instance.h"
#include "fetch/csv_output.h"
#include "fetch/fetch_outcome.h"
#include "fetch/output_file.h"
#include "tests/cli/cli_option_names.h"
#include "tests/support/cli_runner.h"
#include "tests/support/engine_harness.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::CliRun;
using testing::CliRunOptions;
using testing::RunCli;
using testing::RunCliInTempFolder;
using testing::TestServer;

// A data file in the chain's one-line layout: `count` stores of 東京都 whose pref_na stands eight
// items after the record's first item, behind a leading block that is never a store.
std::string MosDataFile(int count) {
  std::string line = "[{\"head\": 0, \"h1\": 0, \"h2\": 0, \"h3\": 0, \"h4\": 0, \"h5\": 0";
  for (int i = 1; i <= count; ++i) {
    const std::string code = std::to_string(1000 + i);
    line += "}, {\"id\": " + std::to_string(i) + ", \"shop_cd\": \"" + code +
            "\", \"name\": \"モス店" + std::to_string(i) +
            "\", \"zip1\": \"100\", \"zip2\": \"0005\", \"k1\": 0, \"k2\": 0, \"k3\": 0, "
            "\"pref_na\": \"東京都\", \"sort\": " +
            std::to_string(i);
  }
  return line + "}]\n";
}

std::string SitesIni(const std::string& base) {
  return "[Sites]\r\nMcDonalds=" + base + "\r\nMosBurger=" + base + "\r\nKfcSearch=" + base +
         "\r\nKfcList=" + base + "\r\n";
}

std::string Header(StoreChain chain) {
  return BuildCsvLine(HeaderRow(chain));
}

TEST(CliUsage, RejectsWrongCommandLinesWithExitTwo) {
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"--chain", "burger", "--prefecture", "東京都", "--output", "{out}"},
      {"--chain", "mos", "--prefecture", "48", "--output", "{out}"},
      {"--chain", "mos", "--prefecture", "東京", "--output", "{out}"},
      {"--chain", "mos", "--prefecture", "東京都"},
      {"--chain", "mos", "--output", "{out}"},
      {"--chain", "mos", "--prefecture", "1", "--all-prefectures", "--output", "{out}"},
      {"--chain", "mos", "--prefecture"},
      {"--frobnicate"},
      {"--refresh-cities", "--chain", "mos"},
  };
  for (const auto& args : wrong) {
    const CliRun run = RunCliInTempFolder("", args);
    EXPECT_EQ(run.exitCode, 2) << ::testing::PrintToString(args);
    EXPECT_NE(run.stdErr.find("--help"), std::string::npos) << run.stdErr;
    EXPECT_TRUE(run.csv.empty());
  }
  const CliRun help = RunCliInTempFolder("", {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.stdOut.find("使い方"), std::string::npos);
  EXPECT_EQ(RunCliInTempFolder("", {"--version"}).stdOut, "tovanel-cli 1.0.0\n");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Usage errors: exit 2, nothing written, the output left as it was, and every line of the
// message, the hint to --help included, starts with the program's name.
TEST(CliUsage, EachWrongCommandLineSaysWhyWithExitTwo) {
  struct Case {
    std::vector<std::string> args;
    std::string message;  // the start of the first line after "tovanel-cli: "
  };
  const std::vector<std::string> fetch = {"--chain", "mos", "--prefecture", "13"};
  auto with = [&](std::vector<std::string> more) {
    std::vector<std::string> args = fetch;
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const std::vector<Case> cases = {
      {{}, "--chain を指定してください"},
      {{"--chain", "burger", "--prefecture", "東京都", "--output", "{out}"},
       "チェーン名「burger」は使えません"},
      {{"--chain=", "--prefecture", "1", "--output", "{out}"}, "チェーン名「」は使えません"},
      {{"--chain", "mos", "--prefecture", "48", "--output", "{out}"},
       "都道府県「48」が見つかりません"},
      {{"--chain", "mos", "--prefecture", "0", "--output", "{out}"},
       "都道府県「0」が見つかりません"},
      {{"--chain", "mos", "--prefecture", "東京", "--output", "{out}"},
       "都道府県「東京」が見つかりません"},
      {{"--chain", "mos", "--prefecture", "東京都"},
       "--output で保存先のファイルを指定してください"},
      {with({"--output="}), "--output で保存先のファイルを指定してください"},
      {{"--chain", "mos", "--output", "{out}"}, "都道府県を --prefecture または --all-prefectures"},
      {with({"--all-prefectures", "--output", "{out}"}),
       "--prefecture と --all-prefectures は一緒に"},
      {{"--chain", "mos", "--prefecture"}, "--prefecture には値が必要です"},
      {with({"--output"}), "--output には値が必要です"},
      {{"--frobnicate"}, "不明なオプションです: --frobnicate"},
      {with({"-x", "--output", "{out}"}), "不明なオプションです: -x"},
      {{"--refresh-cities", "--chain", "mos"},
       "--refresh-cities は他のオプションと一緒に使えません"},
      {{"--refresh-cities", "--format", "xlsx"},
       "--refresh-cities は他のオプションと一緒に使えません"},
      // A repeated single-valued option is refused, never silently the last one.
      {with({"--output", "{out}", "--output", "{dir}/b.csv"}), "--output は1回だけ指定できます"},
      {with({"--output", "{out}", "--chain=kfc"}), "--chain は1回だけ指定できます"},
      {with({"--output", "{out}", "--format", "xlsx", "--format=geojson"}), "--format は1回だけ"},
      {with({"--output", "{out}", "--format", "csv"}), "形式「csv」は使えません"},
      {with({"--output", "{out}", "--quiet=yes"}), "--quiet に値は付けられません"},
      {with({"--output", "{out}", "stray"}), "余分な引数です: stray"},
      {with({"--output", "-", "--format", "XLSX"}), "xlsx は標準出力に書けません"},
      {with({"--output", "{out}", "--compare", "{dir}/missing.csv"}), "比べるファイル「"},
      {with({"--output", "{out}", "--compare", "{dir}"}), "比べるファイル「"},
      {with({"--output", "{out}", "--compare", "/dev/null"}),
       "比べるファイル「/dev/null」はデバイスです"},
      // The fetch replaces its output first: the earlier file would be gone before the compare.
      {with({"--output", "{out}", "--compare", "{dir}/./out.csv"}),
       "--compare のファイルが --output と同じです"},
      {with({"--output", "-", "--compare", "{dir}/earlier.csv"}), "--compare の変更点は"},
      {{"--diff", "{dir}/earlier.csv", "--output", "{out}"}, "--diff には比べる2つのファイル"},
      {{"--diff", "{dir}/earlier.csv", "{dir}/earlier.csv", "{dir}/x", "--output", "{out}"},
       "--diff には比べる2つのファイル"},
      {{"--diff", "{dir}/earlier.csv", "{dir}/earlier.csv", "--chain", "mos", "--output", "{out}"},
       "--diff は --chain"},
      {{"--diff", "{dir}/earlier.csv", "{dir}/missing.csv", "--output", "{dir}/r.csv"},
       "比べるファイル「"},
      {{"--diff", "{dir}/earlier.csv", "{out}", "--output", "{out}"}, "--output が比べるファイル"},
      {{"--diff", "{dir}/earlier.csv", "{dir}/earlier.csv"}, "--output で変更点の保存先"},
  };
  for (const Case& c : cases) {
    CliRunOptions options;
    options.args = c.args;
    options.existingOutput = "kept";
    options.prepare = [](const std::string& folder) {
      std::ofstream(folder + "/earlier.csv") << "earlier";
    };
    const CliRun run = RunCli(options);
    const std::string where = ::testing::PrintToString(c.args) + "\n" + run.stdErr;
    EXPECT_EQ(run.exitCode, 2) << where;
    EXPECT_EQ(run.stdErr.rfind("tovanel-cli: " + c.message, 0), 0u) << where;
    for (const std::string& line : Lines(run.stdErr))
      EXPECT_EQ(line.rfind("tovanel-cli: ", 0), 0u) << where;
    EXPECT_NE(run.stdErr.find("--help"), std::string::npos) << where;
    EXPECT_EQ(run.csv, "kept") << where;
    EXPECT_TRUE(run.stdOut.empty()) << where;
  }
}

// A folder with the output's name is an output error that says so, and the folder stays.
// Only a regular file is replaced: anything else at the output path is an output error that says
// what it is, found before the first request, and left as it was.
TEST(CliUsage, AnOutputPathThatIsNoWritableFileIsLeftAsItIs) {
  testing::TempDir elsewhere;
  const auto folder = elsewhere.Path() / "stores.csv";
  std::filesystem::create_directory(folder);
  const auto pipe = elsewhere.Path() / "pipe.csv";
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  const auto readOnly = elsewhere.Path() / "kept.csv";
  std::ofstream(readOnly) << "old";
  std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read);
  const std::pair<std::filesystem::path, std::string> cases[] = {
      {folder, "」はフォルダーです。"},
      {pipe, "」は通常のファイルではありません。"},
      {readOnly, "」は読み取り専用のため上書きできません。"},
  };
  TestServer site;
  for (const auto& [path, says] : cases) {
    const CliRun run =
        RunCliInTempFolder(SitesIni(site.BaseUrl()),
                           {"--chain", "mos", "--prefecture", "13", "--output", path.string()});
    EXPECT_EQ(run.exitCode, 5) << run.stdErr;
    EXPECT_EQ(run.stdErr.rfind("tovanel-cli: 「" + path.string() + says, 0), 0u) << run.stdErr;
    EXPECT_TRUE(site.Requests().empty());
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_TRUE(std::filesystem::is_fifo(pipe));
  EXPECT_EQ(testing::ReadFileBytes(readOnly), "old");
}

// --help: one line for each option, then every exit code of the table the program ends with.
TEST(CliUsage, HelpListsEveryOptionAndEveryExitCode) {
  const CliRun help = RunCliInTempFolder("", {"-h"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.stdErr.empty()) << help.stdErr;
  EXPECT_EQ(RunCliInTempFolder("", {"--help"}).stdOut, help.stdOut);
  // Help wins over the rest of an otherwise correct line, which is then not run.
  EXPECT_EQ(RunCliInTempFolder("", {"--chain", "mos", "--help"}).stdOut, help.stdOut);
  const std::vector<std::string> lines = Lines(help.stdOut);
  for (const std::string& option : testing::kLongOptions) {
    const std::regex optionLine("^ +(-[a-z], )?" + option + "( [A-Z ]+)?  +\\S.*$");
    const auto count = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
      return std::regex_match(line, optionLine);
    });
    EXPECT_EQ(count, 1) << option << "\n" << help.stdOut;
  }
  for (const ExitCodeEntry& entry : ExitCodeTable()) {
    const std::string line = std::to_string(entry.code) + "  " + std::string(entry.meaning);
    const bool listed = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
      return l.size() >= line.size() && l.substr(l.find_first_not_of(' ')) == line;
    });
    EXPECT_TRUE(listed) << line << "\n" << help.stdOut;
  }
}

TEST(CliUsage, VersionInBothSpellings) {
  for (const char* option : {"-v", "--version"}) {
    const CliRun run = RunCliInTempFolder("", {option});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stdOut, "tovanel-cli 1.0.0\n");
  }
}

// "--chain=mos", "MOS" and "--prefecture=13" fetch the same file as the spaced lower-case form.
TEST(CliUsage, OptionValuesReadAlikeInEverySpelling) {
  TestServer site;
  site.Serve("/data/shop/shop.json", MosDataFile(2));
  const std::vector<std::vector<std::string>> spellings = {
      {"--chain", "mos", "--prefecture", "13", "--output", "{out}"},
      {"--chain=mos", "--prefecture=13", "--output={out}"},
      {"--chain", "MOS", "--prefecture", "東京都", "--output", "{out}"},
      {"--prefecture=東京都", "--output", "{out}", "--chain=Mos", "--prefecture", "13"},
  };
  std::string first;
  for (const auto& args : spellings) {
    const CliRun run = RunCliInTempFolder(SitesIni(site.BaseUrl()), args);
    ASSERT_EQ(run.exitCode, 0) << ::testing::PrintToString(args) << run.stdErr;
    EXPECT_EQ(testing::ParseCsv(run.csv).size(), 3u);
    if (first.empty()) first = run.csv;
    EXPECT_EQ(run.csv, first) << ::testing::PrintToString(args);
  }
}

// --quiet drops the progress lines and keeps what the run ends with.
TEST(CliUsage, QuietDropsTheProgressButNotTheEnd) {
  TestServer site;
  site.Serve("/data/shop/shop.json", MosDataFile(1));
  const std::vector<std::string> args = {"--chain", "mos",      "--prefecture",
                                         "13",      "--output", "{out}"};
  const CliRun loud = RunCliInTempFolder(SitesIni(site.BaseUrl()), args);
  for (const char* quiet : {"--quiet", "-q"}) {
    std::vector<std::string> quietArgs = args;
    quietArgs.push_back(quiet);
    const CliRun run = RunCliInTempFolder(SitesIni(site.BaseUrl()), quietArgs);
    ASSERT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(run.csv, loud.csv);
    EXPECT_NE(loud.stdErr.find("件 取得中"), std::string::npos);
    EXPECT_EQ(run.stdErr.find("件 取得中"), std::string::npos) << run.stdErr;
    // What is left is exactly the end of the loud run: its lines that are not progress.
    std::vector<std::string> ending;
    for (const std::string& line : Lines(loud.stdErr))
      if (line.rfind("[", 0) != 0) ending.push_back(line);
    ASSERT_FALSE(ending.empty());
    EXPECT_EQ(Lines(run.stdErr).size(), ending.size()) << run.stdErr;
    for (const std::string& line : Lines(run.stdErr)) EXPECT_NE(line.rfind("[", 0), 0u) << line;
  }
}

TEST(CliFetch, ExitCodesFollowTheOutcome) {
  TestServer site;
  site.Serve("/data/shop/shop.json", MosDataFile(1));
  TestServer empty;
  empty.Serve("/data/shop/shop.json", "[]\n");
  struct Case {
    std::string ini;
    std::vector<std::string> args;
    int exitCode;
  };
  const std::vector<Case> cases = {
      {SitesIni(site.BaseUrl()), {"--chain", "mos", "--prefecture", "13", "--output", "{out}"}, 0},
      {SitesIni(empty.BaseUrl()), {"--chain", "mos", "--prefecture", "13", "--output", "{out}"}, 3},
      {"[Sites]\nKfcList=\n", {"--chain", "kfc", "--prefecture", "東京都", "--output", "{out}"}, 2},
      {"[Sites]\nMosBurger=ftp://127.0.0.1\n",
       {"--chain", "mos", "--prefecture", "13", "--output", "{out}"},
       2},
      {SitesIni("http://127.0.0.1:1"),
       {"--chain", "mos", "--prefecture", "1", "--output", "{out}"},
       4},
      {SitesIni(site.BaseUrl()),
       {"--chain", "mos", "--prefecture", "13", "--output", "/nonexistent-folder/x.csv"},
       5},
  };
  for (const Case& c : cases) {
    const CliRun run = RunCliInTempFolder(c.ini, c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << ::testing::PrintToString(c.args) << run.stdErr;
    EXPECT_FALSE(run.tempFilesLeft);
  }
}

TEST(CliFetch, WritesExactlyAtThePathGivenAndShowsPlainProgressLines) {
  TestServer site;
  site.Serve("/data/shop/shop.json", MosDataFile(1));
  CliRunOptions options;
  options.iniContent = SitesIni(site.BaseUrl());
  options.outputName = "stores.txt";  // no ".csv" is added
  options.existingOutput = std::string(10000, 'x');
  options.args = {"--chain",      "mos",    "--prefecture", "東京都",
                  "--prefecture", "北海道", "--output",     "{out}"};
  const CliRun run = RunCli(options);
  ASSERT_EQ(run.exitCode, 0) << run.stdErr;
  const auto firstRow = run.csv.find("\r\n") + 2;
  EXPECT_EQ(run.csv.substr(0, firstRow), Header(scMosBurger));
  EXPECT_EQ(ToUtf8(run.csv.substr(firstRow, 16)), "\"1001\",\"モス店1\"");
  // Prefectures run in list order whatever the order given; when not a terminal, one plain line
  // as each prefecture is done.
  const auto hokkaido =
      run.stdErr.find("[##########----------] 1/2 モスバーガー店舗 - 北海道 : 0/0件 取得中\n");
  const auto tokyo =
      run.stdErr.find("[####################] 2/2 モスバーガー店舗 - 東京都 : 1/1件 取得中\n");
  EXPECT_NE(hokkaido, std::string::npos) << run.stdErr;
  EXPECT_NE(tokyo, std::string::npos) << run.stdErr;
  EXPECT_LT(hokkaido, tokyo);
  std::size_t progressLines = 0;
  for (std::size_t at = run.stdErr.find("] "); at != std::string::npos;
       at = run.stdErr.find("] ", at + 1)) {
    ++progressLines;
  }
  EXPECT_EQ(progressLines, 2u) << "one line a prefecture\n" << run.stdErr;
  EXPECT_EQ(site.CountRequests("/data/shop/shop.json"), 1);
}

TEST(CliFetch, SigintEndsWith130AndSigtermWith143KeepingTheRowsWritten) {
  TestServer site;
  site.Serve("/data/shop/shop.json", MosDataFile(40));  // 300 ms after each store: 12 s in all
  for (const auto& [signal, exitCode] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    testing::TempDir folder;
    CliRunOptions options;
    options.programFolder = folder.Path().string();
    options.iniContent = SitesIni(site.BaseUrl());
    options.args = {"--chain", "mos", "--prefecture", "東京都", "--output", "{out}"};
    // The signal comes once the first store's row is in the file, however long that takes; until
    // the end of the run the rows go to the temporary file beside the output.
    const std::filesystem::path output = TemporaryPathFor(folder.Path() / options.outputName);
    options.whileRunning = [signal = signal, &output](int pid) {
      const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (testing::ParseCsv(testing::ReadFileBytes(output)).size() < 2 &&
             std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      kill(pid, signal);
    };
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, exitCode) << run.stdErr;
    const auto rows = testing::ParseCsv(run.csv);
    EXPECT_GE(rows.size(), 2u);
    EXPECT_LT(rows.size(), 41u) << "stopped before the last of the 40 stores";
    EXPECT_EQ(run.csv.substr(run.csv.size() - 2), "\r\n");  // rows are whole
    EXPECT_FALSE(run.tempFilesLeft);
  }
}

TEST(CliFetch, ASecondInstanceExitsWithOne) {
  testing::TempDir runtime;
  SingleInstanceGuard first(runtime.Path() / "Quarn_Search");
  ASSERT_TRUE(first.TryAcquire());
  CliRunOptions options;
  options.runtimeDir = runtime.Path().string();
  options.args = {"--chain", "mos", "--prefecture", "13", "--output", "{out}"};
  // It ends while the lock is still held: it did not wait for it.
  const CliRun run = RunCli(options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_TRUE(run.csv.empty());
  first.Release();
  EXPECT_EQ(RunCli(options).exitCode, 4);  // free again: it runs (and finds no site)
}

}  // namespace
}  // namespace tovanel
