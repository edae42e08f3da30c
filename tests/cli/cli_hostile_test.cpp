// Files from anyone given to the real tovanel-cli --diff: every case of hostile_files.py ends with
// its exit code and message, leaves no report, and stays within a memory cap. Also the signals
// that end a comparison, and a report written past the file size limit.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fetch/store_chain.h"
#include "tests/support/cli_runner.h"
#include "tests/support/temp_dir.h"

#if defined(__SANITIZE_ADDRESS__)
#define TOVANEL_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TOVANEL_UNDER_ASAN 1
#endif
#endif

namespace tovanel::testing {
namespace {

constexpr long kMemoryCapMegabytes = 1024;

// Values joined with "," alone, as a hand-made CSV has them.
std::string Joined(const std::vector<std::string>& values) {
  std::string line;
  for (const std::string& value : values) line += (line.empty() ? "" : ",") + value;
  return line;
}

std::string MosHeader() {
  return Joined({HeaderTitles(scMosBurger).begin(), HeaderTitles(scMosBurger).end()});
}

// A MOS Burger store in 東京都 with its code, name and postal code, every other value empty.
std::string MosStore(const std::string& code, const std::string& name) {
  std::vector<std::string> row(HeaderTitles(scMosBurger).size());
  row[ColumnOf(scMosBurger, ColumnRole::Code)] = code;
  row[ColumnOf(scMosBurger, ColumnRole::Name)] = name;
  row[ColumnOf(scMosBurger, ColumnRole::PostalCode)] = "100-0001";
  row[ColumnOf(scMosBurger, ColumnRole::Address)] = "東京都千代田区1-1";
  return Joined(row);
}

struct HostileCase {
  std::string name;
  std::string earlier;
  std::string newer;
  std::string megabytes;  // [Compare] MaxMegabytes, "-" for none
  int exitCode = 0;
  std::string message;
  std::string limit;
};

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
  return fields;
}

// The cases, with their files written into folder.
std::vector<HostileCase> HostileCases(const std::filesystem::path& folder) {
  const std::string command = std::string(TOVANEL_PYTHON3) + " '" + TOVANEL_SOURCE_DIR +
                              "/tests/cli/hostile_files.py' '" + folder.string() + "' '" +
                              MosHeader() + "' '" + MosStore("1001", "店1001") + "'";
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  std::string output;
  char buffer[4096];
  std::size_t got = 0;
  while (pipe && (got = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0)
    output.append(buffer, got);
  EXPECT_EQ(pipe ? pclose(pipe.release()) : -1, 0) << command;
  std::vector<HostileCase> cases;
  std::istringstream in(output);
  for (std::string line; std::getline(in, line);) {
    const std::vector<std::string> f = Fields(line);
    if (f.size() != 7) {
      ADD_FAILURE() << "not a case: " << line;
      continue;
    }
    cases.push_back({f[0], f[1], f[2], f[3], std::stoi(f[4]), f[5], f[6]});
  }
  return cases;
}

// The memory cap: the address space under prlimit, or under AddressSanitizer (whose shadow
// memory needs the address space) its own limit of resident memory.
void CapMemory(CliRunOptions& options) {
#ifdef TOVANEL_UNDER_ASAN
  const char* inherited = std::getenv("ASAN_OPTIONS");
  options.environment.push_back(std::string("ASAN_OPTIONS=") + (inherited ? inherited : "") +
                                ":hard_rss_limit_mb=" + std::to_string(2 * kMemoryCapMegabytes));
#else
  options.launcher = {"/usr/bin/prlimit",
                      "--as=" + std::to_string(kMemoryCapMegabytes * 1024 * 1024), "--"};
#endif
}

TEST(HostileDiff, EachFileEndsWithItsExitAndMessageWithinTheMemoryCap) {
  TempDir folder;
  const std::vector<HostileCase> cases = HostileCases(folder.Path());
  ASSERT_GE(cases.size(), 20u);
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.name + " (" + c.limit + ")");
    CliRunOptions options;
    if (c.megabytes != "-") options.iniContent = "[Compare]\nMaxMegabytes=" + c.megabytes + "\n";
    options.args = {"--diff", c.earlier, c.newer, "--output={out}"};
    options.timeout = std::chrono::seconds(120);
    CapMemory(options);
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.stdErr;
    EXPECT_NE(run.stdErr.find(c.message), std::string::npos) << run.stdErr;
    if (c.exitCode != 0) {
      EXPECT_NE(run.stdErr.find(c.earlier), std::string::npos) << "names the file\n" << run.stdErr;
      EXPECT_FALSE(run.outputExists) << "no report";
    }
  }
}

// Whether the process has a handler for signalNumber (SigCgt of /proc/<pid>/status).
bool Catches(int pid, int signalNumber) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("SigCgt:", 0) != 0) continue;
    const unsigned long long mask = std::stoull(line.substr(7), nullptr, 16);
    return (mask >> (signalNumber - 1)) & 1U;
  }
  return false;
}

// A workbook whose sheet inflates to 190 MB of blanks: within the limit, and long to read.
std::string WriteSlowWorkbook(const std::filesystem::path& folder) {
  const std::string script =
      "import sys, zipfile\n"
      "M='http://schemas.openxmlformats.org/spreadsheetml/2006/main'\n"
      "R='http://schemas.openxmlformats.org/officeDocument/2006/relationships'\n"
      "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "  z.writestr('xl/workbook.xml', f'<workbook xmlns=\"{M}\" xmlns:r=\"{R}\"><sheets>'\n"
      "    '<sheet name=\"a\" sheetId=\"1\" r:id=\"x\"/></sheets></workbook>')\n"
      "  with z.open('xl/worksheets/sheet1.xml', 'w', force_zip64=True) as p:\n"
      "    p.write(f'<worksheet xmlns=\"{M}\"><sheetData>'.encode())\n"
      "    for _ in range(190): p.write(b' ' * 1048576)\n"
      "    p.write(b'</sheetData></worksheet>')\n";
  const std::filesystem::path scriptPath = folder / "slow.py";
  std::ofstream(scriptPath) << script;
  const std::string workbook = (folder / "slow.xlsx").string();
  const std::string command =
      std::string(TOVANEL_PYTHON3) + " '" + scriptPath.string() + "' '" + workbook + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return workbook;
}

TEST(DiffInterrupt, EachSignalEndsTheComparisonWithItsCodeAndNoReport) {
  TempDir folder;
  const std::string slow = WriteSlowWorkbook(folder.Path());
  const std::pair<int, int> cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
  for (const auto& [signalNumber, exitCode] : cases) {
    SCOPED_TRACE(signalNumber);
    CliRunOptions options;
    options.args = {"--diff", slow, slow, "--output={out}"};
    options.whileRunning = [signal = signalNumber](int pid) {
      // The comparison has begun once its hang-up handler is in place.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (!Catches(pid, SIGHUP) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      ::kill(pid, signal);
    };
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, exitCode) << run.stdErr;
    EXPECT_NE(run.stdErr.find("比較を中断しました"), std::string::npos) << run.stdErr;
    EXPECT_FALSE(run.outputExists);
  }
}

// A report past `ulimit -f` is a failed write (exit 5), not the end of the program by SIGXFSZ.
TEST(DiffFileSizeLimit, AReportPastTheLimitIsAWriteError) {
  TempDir folder;
  const std::string header = "\xEF\xBB\xBF" + MosHeader() + "\r\n";
  std::string newer = header;
  for (int code = 1000; code < 1200; ++code) newer += MosStore(std::to_string(code), "店") + "\r\n";
  std::ofstream(folder.Path() / "earlier.csv", std::ios::binary) << header;
  std::ofstream(folder.Path() / "newer.csv", std::ios::binary) << newer;
  CliRunOptions options;
  options.args = {"--diff", (folder.Path() / "earlier.csv").string(),
                  (folder.Path() / "newer.csv").string(), "--output={out}"};
  options.launcher = {"/usr/bin/prlimit", "--fsize=4096", "--"};
  const CliRun run = RunCli(options);
  EXPECT_EQ(run.exitCode, 5) << run.stdErr;
  EXPECT_NE(run.stdErr.find("書き込めません"), std::string::npos) << run.stdErr;
}

}  // namespace
}  // namespace tovanel::testing
