// tovanel-cli in a user's shell: the README's offline demo, standard output as a pipe or a
// terminal reads it, and a reader that goes away.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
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
  const ShellRun demo = Shell("cd " + Quoted(TOVANEL_SOURCE_DIR) + " && XDG_RUNTIME_DIR=" +
                              Quoted(runtime.Path().string()) + " TOVANEL_BUILD_DIR=" +
                              Quoted(BuildFolder().string()) +
                              " ./scripts/try-offline --cli 2>" +
                              Quoted((runtime.Path() / "stderr").string()));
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

}  // namespace
}  // namespace tovanel
