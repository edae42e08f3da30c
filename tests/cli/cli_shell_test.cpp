// tovanel-cli in a user's shell: the README's offline demo, standard output as a pipe or a
// terminal reads it, and a reader that goes away.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>

#include <algorithm>
#include <csignal>
#include <vector>

#include "common/text.h"
#include "fetch/csv_output.h"
#include "tests/support/cli_runner.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::TempDir;

std::string Quoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

struct ShellRun {
  int status = -1;  // the shell's exit code
  std::string out;
};

// A command line run by bash; its standard output and exit code.
ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = popen(("bash -c " + Quoted(command)).c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer;
  for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
    run.out.append(buffer.data(), got);
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::filesystem::path BuildFolder() {
  return std::filesystem::path(testing::CliPath()).parent_path().parent_path();
}

// ./scripts/try-offline --cli as the README shows it, with the programs of this build.
TEST(OfflineDemo, EveryChainEndsCompleteWithEachStoreOnce) {
  TempDir runtime;
  const ShellRun demo =
      Shell("cd " + Quoted(TOVANEL_SOURCE_DIR) +
            " && XDG_RUNTIME_DIR=" + Quoted(runtime.Path().string()) +
            " TOVANEL_BUILD_DIR=" + Quoted(BuildFolder().string()) +
            " ./scripts/try-offline --cli 2>" + Quoted((runtime.Path() / "stderr").string()));
  const std::string errors = testing::ReadFileBytes(runtime.Path() / "stderr");
  EXPECT_EQ(demo.status, 0) << errors;
  // Each chain's file follows its "--- chain ---" line.
  std::map<std::string, std::vector<std::string>> rows;
  std::string chain;
  for (const std::string& line : Lines(demo.out)) {
    if (line.starts_with("--- ")) {
      chain = line;
    } else if (!chain.empty()) {
      rows[chain].push_back(line);
    }
  }
  ASSERT_EQ(rows.size(), 3u) << demo.out;
  for (const auto& [name, lines] : rows) {
    EXPECT_GT(lines.size(), 2u) << name;  // the header and stores of both prefectures
    const std::set<std::string> distinct(lines.begin(), lines.end());
    EXPECT_EQ(distinct.size(), lines.size()) << name << " has a row twice:\n" << demo.out;
  }
  // One summary per chain, each complete.
  std::size_t complete = 0;
  for (const std::string& line : Lines(errors)) {
    if (line.starts_with("tovanel-cli: ")) {
      EXPECT_TRUE(line.starts_with("tovanel-cli: 完了: ")) << line;
      complete += line.starts_with("tovanel-cli: 完了: ") ? 1 : 0;
    }
  }
  EXPECT_EQ(complete, 3u) << errors;
}

// ---- standard output ----

std::string SitesIni(const std::string& base) {
  return "[Sites]\r\nMcDonalds=" + base + "\r\nMosBurger=" + base + "\r\nKfcSearch=" + base +
         "\r\nKfcList=" + base + "\r\n";
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const std::string kByteOrderMark = "\xEF\xBB\xBF";

// A program folder kept for several runs against the MOS Burger fixture site, holding the
// Shift_JIS list of 東京都 and 京都府 (newer.csv) and the same without its last store
// (earlier.csv), for --diff.
class StandardOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_.ServeFixture("/data/shop/shop.json", "mos/shop.json");
    const testing::CliRun file = Run({"--output", "{dir}/newer.csv"});
    ASSERT_EQ(file.exitCode, 0) << file.stdErr;
    newer_ = testing::ReadFileBytes(folder_.Path() / "newer.csv");
    const std::string earlier = newer_.substr(0, newer_.rfind("\r\n", newer_.size() - 3) + 2);
    std::ofstream(folder_.Path() / "earlier.csv", std::ios::binary) << earlier;
    const testing::CliRun report =
        Run({"--diff", "{dir}/earlier.csv", "{dir}/newer.csv", "--output", "{dir}/report.csv"});
    ASSERT_EQ(report.exitCode, 0) << report.stdErr;
    report_ = testing::ReadFileBytes(folder_.Path() / "report.csv");
  }

  // A fetch of 東京都 and 京都府 with these options, or the options alone when they hold --diff.
  testing::CliRun Run(const std::vector<std::string>& options, int standardOutput = -1) {
    testing::CliRunOptions run;
    run.iniContent = SitesIni(server_.BaseUrl());
    run.programFolder = folder_.Path().string();
    run.standardOutput = standardOutput;
    if (std::find(options.begin(), options.end(), "--diff") == options.end())
      run.args = {"--chain", "mos", "--prefecture", "東京都", "--prefecture", "京都府", "--quiet"};
    run.args.insert(run.args.end(), options.begin(), options.end());
    return testing::RunCli(run);
  }

  testing::TestServer server_;
  TempDir folder_;
  std::string newer_;   // Shift_JIS CSV, as written to a file
  std::string report_;  // the Shift_JIS report of earlier.csv against newer.csv
};

const std::vector<std::string> kDiff = {"--diff", "{dir}/earlier.csv", "{dir}/newer.csv"};

std::vector<std::string> With(std::vector<std::string> options,
                              const std::vector<std::string>& more) {
  options.insert(options.end(), more.begin(), more.end());
  return options;
}

// Without --format, standard output gets text as a pipe or a terminal reads it; an asked format
// gets the file's own bytes.
TEST_F(StandardOutputTest, WithoutFormatIsUtf8WithoutMarkAndWithLfLineEnds) {
  auto text = [](const std::string& sjis) { return Replaced(ToUtf8(sjis), "\r\n", "\n"); };
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{"--output", "-"}, text(newer_)},
      {With(kDiff, {"--output", "-"}), text(report_)},
      {{"--output", "-", "--format", "utf8-csv"}, kByteOrderMark + ToUtf8(newer_)},
      {{"--output", "-", "--format", "sjis-csv"}, newer_},
      {With(kDiff, {"--output", "-", "--format", "utf8-csv"}), kByteOrderMark + ToUtf8(report_)},
  };
  ASSERT_NE(newer_.find("\r\n"), std::string::npos);
  ASSERT_NE(report_.find(FromUtf8("新規")), std::string::npos) << "the report has a row";
  for (const Case& c : cases) {
    const testing::CliRun run = Run(c.options);
    EXPECT_EQ(run.exitCode, 0) << ::testing::PrintToString(c.options) << run.stdErr;
    EXPECT_EQ(run.stdOut, c.expected) << ::testing::PrintToString(c.options);
  }
}

// A pipe whose reader has gone before the first row: the run ends by SIGPIPE as the shell
// expects, says nothing, and cleans up as after any run.
TEST_F(StandardOutputTest, AReaderThatHasGoneEndsTheRunQuietlyBySigpipe) {
  for (const auto& options : {std::vector<std::string>{"--output", "-"},
                              std::vector<std::string>{"--output", "-", "--format", "geojson"},
                              With(kDiff, {"--output", "-"})}) {
    std::array<int, 2> pipe = {-1, -1};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    ::close(pipe[0]);
    const testing::CliRun run = Run(options, pipe[1]);
    ::close(pipe[1]);
    EXPECT_EQ(run.exitCode, 128 + SIGPIPE) << ::testing::PrintToString(options) << run.stdErr;
    EXPECT_EQ(run.stdErr, "") << ::testing::PrintToString(options);
    EXPECT_FALSE(run.tempFilesLeft);
  }
}

// `| head -3` as typed in a shell: three lines, and an end without a word on standard error,
// whether the reader went before the last row (SIGPIPE) or after it.
TEST_F(StandardOutputTest, HeadTakesItsLinesAndTheCommandEndsQuietly) {
  const std::filesystem::path program = folder_.Path() / "tovanel-cli";
  const std::filesystem::path errors = folder_.Path() / "head-stderr.txt";
  const ShellRun run =
      Shell("XDG_RUNTIME_DIR=" + Quoted(folder_.Path().string()) + " " + Quoted(program.string()) +
            " --chain mos --prefecture 13 --prefecture 26 --output - 2>" + Quoted(errors.string()) +
            " | head -3; echo \"exit ${PIPESTATUS[0]}\"");
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_EQ(lines[0] + "\n", Lines(Replaced(ToUtf8(newer_), "\r\n", "\n"))[0] + "\n");
  EXPECT_TRUE(lines[3] == "exit 141" || lines[3] == "exit 0") << lines[3];
  const std::string said = testing::ReadFileBytes(errors);
  EXPECT_EQ(said.find("書き込めません"), std::string::npos) << said;
  EXPECT_EQ(said.find("空き容量"), std::string::npos) << said;
}

}  // namespace
}  // namespace tovanel
