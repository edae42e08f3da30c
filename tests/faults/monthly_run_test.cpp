// The monthly run into the same file name: the earlier file survives every failure, failed stores
// are named, busy sites are asked again, a stop is prompt, a proxy carries every request and a
// killed run continues where it stopped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "fetch/store_chain.h"
#include "tests/faults/fault_sites.h"
#include "tests/faults/parallel.h"
#include "tests/support/raw_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// A download section that lets a stalled page stall for the whole test.
constexpr const char* kPatientLimits =
    "[Download]\r\nTimeoutSeconds=60\r\nStallSeconds=60\r\nMaxMegabytes=60\r\n";

std::string KfcCode(int prefecture, int store) {
  char code[8];
  std::snprintf(code, sizeof code, "%02d%02d", prefecture, store);
  return code;
}

std::string PrefectureName(int prefecture) {
  return std::string(kPrefectureNames[static_cast<std::size_t>(prefecture - 1)]);
}

// One item of the KFC code list, in the site's own form.
std::string KfcListEntry(const std::string& code, const std::string& prefecture) {
  return "{\"key\": \"" + code + "\", \"name\": \"ケンタッキーフライドチキン 店" + code +
         "\", \"kana\": \"ケンタッキーフライドチキン テン\", \"zip\": \"100-0005\", \"tel\": "
         "\"03-6266-0000\", \"lat\": \"35.681391\", \"lng\": \"139.767125\", \"open\": "
         "\"10:00\", \"addr\": \"" +
         prefecture + "中央1-1\", \"updated\": \"2024-03-01\"}";
}

// The store page of a KFC store, made from the one of 1303.
std::string KfcStorePage(const std::string& code, const std::string& prefecture) {
  std::string page = ReadFixture("kfc/map_1303.html");
  for (auto at = page.find("1303"); at != std::string::npos; at = page.find("1303", at + 4))
    page.replace(at, 4, code);
  const std::string address = "東京都千代田区丸の内1-9-1";
  page.replace(page.find(address), address.size(), prefecture + "中央1-1");
  return page;
}

// A KFC site of generated stores: `stores` stores in each of the prefectures given (codes 1-47).
struct KfcSite {
  FaultServer list;
  FaultServer search;
  std::vector<std::string> codes;  // in run order

  KfcSite(const std::vector<int>& prefectures, int stores) {
    std::string text = "[";
    for (int prefecture : prefectures) {
      for (int store = 1; store <= stores; ++store) {
        const std::string code = KfcCode(prefecture, store);
        if (text.size() > 1) text += ", ";
        text += KfcListEntry(code, PrefectureName(prefecture));
        search.Serve("/map/" + code, KfcStorePage(code, PrefectureName(prefecture)));
        codes.push_back(code);
      }
    }
    list.Serve("/kfclist.txt", text + "]\n");
  }
  std::string Ini(const std::string& download = FaultSites::kSmallLimits) const {
    return "[Sites]\r\nKfcSearch=" + search.BaseUrl() + "\r\nKfcList=" + list.BaseUrl() + "\r\n" +
           download;
  }
  int StorePageRequests() const {
    int requests = 0;
    for (const std::string& code : codes) requests += search.Requests("/map/" + code);
    return requests;
  }
};

std::vector<int> AllPrefectures() {
  std::vector<int> all;
  for (int prefecture = 1; prefecture <= 47; ++prefecture) all.push_back(prefecture);
  return all;
}

template <typename Condition>
bool WaitUntil(Condition condition, std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = Clock::now() + limit;
  while (!condition()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string ReplacedAll(std::string text, const std::string& from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A run killed with SIGKILL, whatever the format, leaves at its target the earlier file, or
// nothing when there was none; the next run removes the leftover temporary file and the state.
TEST(MonthlyRun, AKilledRunLeavesTheEarlierFileOrNoneInEveryFormat) {
  struct Case {
    std::string format;
    std::string outputName;
    std::string earlier;  // "": no file before the run
  };
  const std::vector<Case> cases = {
      {"sjis-csv", "stores.csv", "\"店舗コード\"\r\n\"earlier\"\r\n"},
      {"sjis-csv", "stores.csv", ""},
      {"xlsx", "stores.xlsx", "PK earlier workbook"},
      {"xlsx", "stores.xlsx", ""},
      {"geojson", "stores.geojson", "{\"type\": \"FeatureCollection\", \"features\": []}\n"},
      {"geojson", "stores.geojson", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format + (c.earlier.empty() ? " without" : " with") + " an earlier file");
    FaultSites sites;
    TempDir folder;
    const std::filesystem::path target = folder.Path() / c.outputName;
    CliRunOptions options;
    options.programFolder = folder.Path().string();
    options.iniContent = sites.Ini();
    options.outputName = c.outputName;
    options.existingOutput = c.earlier;
    options.args = TokyoRun(scKfc);
    options.args.insert(options.args.end(), {"--format", c.format});
    // Killed once the first row is written and the second store is asked for.
    options.whileRunning = [&](int pid) {
      ASSERT_TRUE(WaitUntil([&] { return sites.kfcSearch.Requests("/map/1302") > 0; }));
      kill(pid, SIGKILL);
    };
    const CliRun killed = RunCli(options);
    EXPECT_EQ(killed.exitCode, 128 + SIGKILL);
    const std::filesystem::path leftover = folder.Path() / (c.outputName + ".tovanel-tmp");
    EXPECT_TRUE(std::filesystem::exists(leftover));
    if (c.earlier.empty()) {
      EXPECT_FALSE(std::filesystem::exists(target));
    } else {
      EXPECT_EQ(ReadFileBytes(target), c.earlier);
    }

    CliRunOptions next = options;
    next.existingOutput.clear();
    next.iniContent.clear();  // the same settings file
    next.whileRunning = nullptr;
    const CliRun run = RunCli(next);
    EXPECT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_FALSE(std::filesystem::exists(leftover));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / (c.outputName + ".tovanel-run")));
    const std::string bytes = ReadFileBytes(target);
    EXPECT_NE(bytes, c.earlier);
    if (c.format == "sjis-csv") {
      EXPECT_EQ(CsvFaults(bytes, scKfc), "");
      EXPECT_EQ(DataRows(bytes), 3u);
    } else if (c.format == "xlsx") {
      EXPECT_EQ(bytes.substr(0, 2), "PK");
    } else {
      EXPECT_TRUE(Contains(bytes, "FeatureCollection")) << bytes;
    }
  }
}

// A run that writes no row, failed or stopped, leaves the earlier file exactly as it was; a stop
// during a stalled download ends the process at once (a behaviour check with a generous bound:
// the download is broken off, not waited for).
TEST(MonthlyRun, ARunWithoutRowsKeepsTheEarlierFileAndAStopIsPrompt) {
  const std::string earlier = "\"店舗コード\",\"店舗名\"\r\n\"1301\",\"earlier\"\r\n";
  struct Case {
    std::string name;
    int signal;  // 0: none, the list site is a closed port
    int exitCode;
    Fault firstStore;  // Status500: the stop comes in the 2 s wait before the second try
  };
  const std::vector<Case> cases = {
      {"closed port", 0, 4, Fault::Stall},
      {"SIGINT", SIGINT, 130, Fault::Stall},
      {"SIGTERM", SIGTERM, 143, Fault::Stall},
      {"SIGHUP", SIGHUP, 129, Fault::Stall},
      {"SIGINT in the wait before a retry", SIGINT, 130, Fault::Status500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultSites sites;
    if (c.signal == 0) sites.kfcListBase = ClosedBaseUrl();
    sites.kfcSearch.Break("/map/1301", c.firstStore);
    CliRunOptions options;
    options.iniContent =
        sites.Ini(std::string(kPatientLimits) +
                  (c.firstStore == Fault::Status500 ? "Retries=2\r\n" : "Retries=0\r\n"));
    options.args = TokyoRun(scKfc);
    options.existingOutput = earlier;
    Clock::time_point signalled;
    if (c.signal != 0) {
      options.whileRunning = [&](int pid) {
        ASSERT_TRUE(WaitUntil([&] { return sites.kfcSearch.Requests("/map/1301") > 0; }));
        // Inside the stalled body, or the wait after the first try.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        signalled = Clock::now();
        kill(pid, c.signal);
      };
    }
    const CliRun run = RunCli(options);
    const auto afterSignal =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - signalled);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.stdErr;
    EXPECT_EQ(run.csv, earlier);
    if (c.signal != 0) {
      EXPECT_LT(afterSignal.count(), 1500)
          << "ended " << afterSignal.count() << " ms after the signal";
      EXPECT_EQ(sites.kfcSearch.Requests("/map/1301"), 1);
      EXPECT_EQ(sites.kfcSearch.Requests("/map/1302"), 0);
    }
  }
}

// StallSeconds ends a download that stops sending long before the run's whole time-out: the
// store fails for a stall and the run goes on (the runner's limit is half the time-out).
TEST(MonthlyRun, StallSecondsEndsAStalledStorePage) {
  FaultSites sites;
  sites.kfcSearch.Break("/map/1301", Fault::Stall);
  TempDir folder;
  CliRunOptions options;
  options.programFolder = folder.Path().string();
  options.iniContent =
      sites.Ini("[Download]\r\nTimeoutSeconds=60\r\nStallSeconds=1\r\nMaxMegabytes=60\r\n");
  options.args = TokyoRun(scKfc);
  options.args.insert(options.args.end(), {"--failed-list", "{dir}/failed.csv"});
  options.timeout = std::chrono::seconds(30);
  const CliRun run = RunCli(options);
  EXPECT_EQ(run.exitCode, 6) << run.stdErr;
  EXPECT_TRUE(Contains(run.stdErr, "取得できなかった店舗 1件")) << run.stdErr;
  const std::string list = ReadFileBytes(folder.Path() / "failed.csv");
  EXPECT_TRUE(Contains(list, "1301")) << list;
  EXPECT_TRUE(Contains(list, "転送が時間内に終わりませんでした")) << list;
  EXPECT_EQ(sites.kfcSearch.Requests("/map/1303"), 1);
}

// A store page that answers but holds none of the store's data, or breaks off, is a failed store:
// the run is incomplete, the summary counts it and --failed-list names its code, page and cause;
// the Shift_JIS file still has its row.
TEST(MonthlyRun, AStorePageWithoutTheStoreIsAFailedStoreNamedInTheList) {
  struct Case {
    std::string name;
    StoreChain chain;
    std::string body;  // served at the store page
    Fault fault;
  };
  const std::string maintenance = "<html><body>メンテナンス中です</body></html>\n";
  const std::vector<Case> cases = {
      {"200 with an empty body", scKfc, "", Fault::None},
      {"a page of noise", scKfc, maintenance, Fault::None},
      {"a body cut short", scKfc, ReadFixture("kfc/map_1302.html"), Fault::Truncated},
      // The nearest stations come from an answer of their own and are no store data.
      {"a McDonald's page of noise", scMcDonalds, maintenance, Fault::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultSites sites;
    FaultServer& server = c.chain == scKfc ? sites.kfcSearch : sites.mcdonalds;
    const std::string code = c.chain == scKfc ? "1302" : "27001";
    const std::string base = c.chain == scKfc ? sites.kfcSearchBase : sites.mcdonaldsBase;
    server.Serve("/map/" + code, c.body);
    server.Break("/map/" + code, c.fault);
    CliRunOptions options;
    options.iniContent = sites.Ini();
    options.args = TokyoRun(c.chain);
    options.args.insert(options.args.end(), {"--failed-list", "{dir}/failed.csv"});
    TempDir folder;
    options.programFolder = folder.Path().string();
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, 6) << run.stdErr;
    EXPECT_TRUE(Contains(run.stdErr, "取得できなかった店舗 1件")) << run.stdErr;
    EXPECT_FALSE(Contains(run.stdErr, "完了:")) << run.stdErr;
    EXPECT_EQ(CsvFaults(run.csv, c.chain), "");
    EXPECT_EQ(DataRows(run.csv), c.chain == scKfc ? 3u : 2u);

    const std::string list = ReadFileBytes(folder.Path() / "failed.csv");
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list.substr(0, 3), "\xEF\xBB\xBF");
    std::istringstream lines(list.substr(3));
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      rows.push_back(line);
    }
    ASSERT_EQ(rows.size(), 2u) << list;
    EXPECT_TRUE(Contains(rows[0], "店舗コード") && Contains(rows[0], "都道府県") &&
                Contains(rows[0], "ページ") && Contains(rows[0], "原因"))
        << rows[0];
    EXPECT_TRUE(Contains(rows[1], code)) << rows[1];
    EXPECT_TRUE(Contains(rows[1], "東京都")) << rows[1];
    EXPECT_TRUE(Contains(rows[1], base + "/map/" + code)) << rows[1];
    // A cause follows the page address.
    EXPECT_FALSE(rows[1].ends_with(",") || rows[1].ends_with(",\"\"")) << rows[1];
  }
}

// A site that fails the first two tries of every page ends complete with the bytes of a clean run
// and counts its retries.
TEST(MonthlyRun, ASiteThatFailsTheFirstTwoTriesOfEveryPageEndsComplete) {
  FaultSites sites;
  sites.kfcList.BreakFirstTries(2, Fault::Status503);
  sites.kfcSearch.BreakFirstTries(2, Fault::Status503);
  CliRunOptions options;
  options.iniContent = sites.Ini("[Download]\r\nTimeoutSeconds=3\r\nRetries=2\r\n");
  options.args = TokyoRun(scKfc);
  const CliRun busy = RunCli(options);
  EXPECT_EQ(busy.exitCode, 0) << busy.stdErr;
  // The list and three store pages, each asked three times.
  EXPECT_TRUE(Contains(busy.stdErr, "再試行 8回")) << busy.stdErr;
  EXPECT_FALSE(Contains(busy.stdErr, "取得できなかった店舗")) << busy.stdErr;
  for (const char* code : {"1301", "1302", "1303"})
    EXPECT_EQ(sites.kfcSearch.Requests(std::string("/map/") + code), 3) << code;

  sites.kfcList.BreakFirstTries(0, Fault::None);
  sites.kfcSearch.BreakFirstTries(0, Fault::None);
  const CliRun clean = RunCli(options);
  EXPECT_EQ(clean.exitCode, 0) << clean.stdErr;
  EXPECT_FALSE(Contains(clean.stdErr, "再試行")) << clean.stdErr;
  EXPECT_EQ(CsvFaults(busy.csv, scKfc), "");
  EXPECT_EQ(DataRows(busy.csv), 3u);
  EXPECT_EQ(busy.csv, clean.csv);
}

// A site that stops answering after its first store ends the run after GiveUpAfter (5) failed
// stores in a row, each asked 1 + Retries times; the stores after them are never asked for.
TEST(MonthlyRun, ASiteThatStopsAnsweringEndsTheRunAfterGiveUpAfterStores) {
  KfcSite site({13}, 9);
  for (std::size_t index = 1; index < site.codes.size(); ++index)
    site.search.Break("/map/" + site.codes[index], Fault::Status503);
  CliRunOptions options;
  options.iniContent = site.Ini("[Download]\r\nTimeoutSeconds=3\r\nRetries=1\r\n");
  options.args = TokyoRun(scKfc);
  const CliRun run = RunCli(options);
  EXPECT_EQ(run.exitCode, 6) << run.stdErr;
  EXPECT_TRUE(Contains(run.stdErr, "応答しなくなった")) << run.stdErr;
  EXPECT_TRUE(Contains(run.stdErr, "取得できなかった店舗 5件")) << run.stdErr;
  EXPECT_EQ(site.search.Requests("/map/" + site.codes[0]), 1);
  EXPECT_EQ(site.StorePageRequests(), 1 + 5 * 2);
  for (std::size_t index = 6; index < site.codes.size(); ++index)
    EXPECT_EQ(site.search.Requests("/map/" + site.codes[index]), 0) << site.codes[index];
}

// A store site on a closed port: no answer at all ends the run after five stores as well. The
// failed stores keep their placeholder rows in the Shift_JIS file, so the run is incomplete (6).
TEST(MonthlyRun, AStoreSiteOnAClosedPortEndsTheRunAfterGiveUpAfterStores) {
  KfcSite site({13}, 9);
  const std::string ini = "[Sites]\r\nKfcSearch=" + ClosedBaseUrl() +
                          "\r\nKfcList=" + site.list.BaseUrl() +
                          "\r\n[Download]\r\nTimeoutSeconds=3\r\n";
  const CliRun run = RunCliInTempFolder(ini, TokyoRun(scKfc));
  // No store was read whole: the site could not be read.
  EXPECT_EQ(run.exitCode, 4) << run.stdErr;
  EXPECT_TRUE(Contains(run.stdErr, "応答しなくなった")) << run.stdErr;
  EXPECT_TRUE(Contains(run.stdErr, "取得できなかった店舗 5件")) << run.stdErr;
  EXPECT_EQ(DataRows(run.csv), 5u);
  EXPECT_EQ(site.list.Requests("/kfclist.txt"), 1);
}

// A forwarding HTTP proxy on 127.0.0.1: reads a request in absolute form, records its address,
// asks the server in origin form and relays the answer.
class ForwardingProxy {
 public:
  ForwardingProxy() {
    listener_ = ListenOnLoopback(port_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~ForwardingProxy() {
    stopping_.store(true);
    thread_.join();
    close(listener_);
  }
  ForwardingProxy(const ForwardingProxy&) = delete;
  ForwardingProxy& operator=(const ForwardingProxy&) = delete;

  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::vector<std::string> Seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void Serve() {
    while (!stopping_.load()) {
      pollfd waiting = {listener_, POLLIN, 0};
      if (poll(&waiting, 1, 50) <= 0) continue;
      const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (client < 0) continue;
      Forward(client);
      close(client);
    }
  }

  void Forward(int client) {
    const std::string head = ReadRequestHead(client);
    // "GET http://127.0.0.1:PORT/path HTTP/1.1"
    const std::size_t space = head.find(' ');
    const std::size_t end = head.find(' ', space + 1);
    if (space == std::string::npos || end == std::string::npos) return;
    const std::string target = head.substr(space + 1, end - space - 1);
    {
      std::lock_guard lock(mutex_);
      seen_.push_back(target);
    }
    const std::string prefix = "http://127.0.0.1:";
    if (!target.starts_with(prefix)) return;
    const std::size_t slash = target.find('/', prefix.size());
    const int port = std::stoi(target.substr(prefix.size(), slash - prefix.size()));
    const std::string request = head.substr(0, space + 1) + target.substr(slash) + head.substr(end);
    const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(server, request.data(), request.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(request.size())) {
      char buffer[16384];
      for (ssize_t got; (got = recv(server, buffer, sizeof buffer, 0)) > 0;) {
        if (send(client, buffer, static_cast<std::size_t>(got), MSG_NOSIGNAL) != got) break;
      }
    }
    close(server);
  }

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
  std::thread thread_;
};

// Every request of a run goes through the proxy of the settings, or without one through the
// proxy of the environment's http_proxy, as curl reads it.
TEST(MonthlyRun, AProxyOnTheLoopbackSeesEveryRequest) {
  struct Case {
    std::string name;
    bool inSettings;
  };
  for (const Case& c : {Case{"[Download] Proxy", true}, Case{"http_proxy", false}}) {
    SCOPED_TRACE(c.name);
    FaultSites sites;
    ForwardingProxy proxy;
    CliRunOptions options;
    options.args = TokyoRun(scKfc);
    options.iniContent =
        sites.Ini(std::string(FaultSites::kSmallLimits) +
                  (c.inSettings ? "Proxy=" + proxy.Url() + "\r\n" : std::string()));
    options.environment = {"no_proxy=",
                           "NO_PROXY=",
                           "https_proxy=",
                           "HTTPS_PROXY=",
                           "ALL_PROXY=",
                           "all_proxy=",
                           "http_proxy=" + (c.inSettings ? std::string() : proxy.Url())};
    const CliRun run = RunCli(options);
    EXPECT_EQ(run.exitCode, 0) << run.stdErr;
    EXPECT_EQ(DataRows(run.csv), 3u);
    const std::vector<std::string> seen = proxy.Seen();
    const std::vector<std::string> expected = {
        sites.kfcListBase + "/kfclist.txt", sites.kfcSearchBase + "/map/1301",
        sites.kfcSearchBase + "/map/1302", sites.kfcSearchBase + "/map/1303"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sites.kfcList.Requests() + sites.kfcSearch.Requests(), static_cast<int>(seen.size()));
  }
}

// The store codes the run's state records as written whole: "row", the prefecture and the store
// come before the row's values.
std::set<std::string> WholeStoresInState(const std::string& state, StoreChain chain) {
  const std::size_t code = 3 + ColumnOf(chain, ColumnRole::Code);
  std::set<std::string> codes;
  std::istringstream lines(state);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("row\t")) continue;
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    if (fields.size() > code) codes.insert(fields[code]);
  }
  return codes;
}

// What a reader that shares no code with Tovanel sees in the first sheet of a workbook, a row a
// line; the second sheet holds the run's date.
std::string FirstSheetCells(const std::string& workbookBytes) {
  TempDir dir;
  const auto file = dir.Path() / "book.xlsx";
  WriteFileBytes(file, workbookBytes);
  const std::string command =
      std::string(TOVANEL_PYTHON) +
      " -c 'import openpyxl, sys\n"
      "for row in openpyxl.load_workbook(sys.argv[1]).worksheets[0].iter_rows(values_only=True):"
      " print(repr(row))' '" +
      file.string() + "' 2>&1";
  std::string cells;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      cells.append(buffer, got);
    pclose(pipe);
  }
  return cells;
}

// A 47-prefecture run killed at a random store and continued with --resume ends with the file of
// a run without a break, and never asks again for a store already written; a state of another
// prefecture list is refused before anything is asked or replaced.
void KillAndResume(const std::string& format, const std::string& outputName) {
  SCOPED_TRACE(format);
  const std::vector<std::string> run = {"--chain",  "kfc", "--all-prefectures", "--output", "{out}",
                                        "--format", format};
  KfcSite unbrokenSite(AllPrefectures(), 1);
  auto unbroken = std::async(std::launch::async, [&] {
    CliRunOptions options;
    options.iniContent = unbrokenSite.Ini();
    options.args = run;
    options.outputName = outputName;
    return RunCli(options);
  });

  KfcSite site(AllPrefectures(), 1);
  std::mt19937 random(std::random_device{}());
  const int killAt = std::uniform_int_distribution<int>(3, 44)(random);
  SCOPED_TRACE("killed at store " + std::to_string(killAt));
  TempDir folder;
  const std::filesystem::path output = folder.Path() / outputName;
  const std::filesystem::path state = folder.Path() / (outputName + ".tovanel-run");
  CliRunOptions options;
  options.programFolder = folder.Path().string();
  options.iniContent = site.Ini();
  options.args = run;
  options.outputName = outputName;
  options.whileRunning = [&](int pid) {
    ASSERT_TRUE(
        WaitUntil([&] { return site.StorePageRequests() >= killAt; }, std::chrono::seconds(120)));
    kill(pid, SIGKILL);
  };
  const CliRun killed = RunCli(options);
  ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
  EXPECT_FALSE(std::filesystem::exists(output));
  const std::string stateBytes = ReadFileBytes(state);
  const std::set<std::string> written = WholeStoresInState(stateBytes, scKfc);
  EXPECT_GE(written.size(), static_cast<std::size_t>(killAt - 1)) << stateBytes;
  EXPECT_LE(written.size(), static_cast<std::size_t>(killAt)) << stateBytes;

  CliRunOptions other = options;
  other.iniContent.clear();
  other.whileRunning = nullptr;
  other.args = {"--chain", "kfc",      "--prefecture", "東京都",  "--output",
                "{out}",   "--format", format,         "--resume"};
  const int requestsBefore = site.list.Requests() + site.search.Requests();
  const CliRun refused = RunCli(other);
  EXPECT_EQ(refused.exitCode, 2) << refused.stdErr;
  EXPECT_EQ(site.list.Requests() + site.search.Requests(), requestsBefore);
  EXPECT_EQ(ReadFileBytes(state), stateBytes);
  EXPECT_FALSE(std::filesystem::exists(output));

  std::map<std::string, int> asked;
  for (const std::string& code : site.codes) asked[code] = site.search.Requests("/map/" + code);
  CliRunOptions resume = other;
  resume.args = run;
  resume.args.push_back("--resume");
  const CliRun resumed = RunCli(resume);
  EXPECT_EQ(resumed.exitCode, 0) << resumed.stdErr;
  for (const std::string& code : site.codes) {
    const int again = site.search.Requests("/map/" + code) - asked[code];
    if (written.count(code) > 0) {
      EXPECT_EQ(again, 0) << code << " was written before the kill";
    } else {
      EXPECT_EQ(again, 1) << code;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(state));
  EXPECT_FALSE(std::filesystem::exists(folder.Path() / (outputName + ".tovanel-tmp")));

  const CliRun whole = unbroken.get();
  ASSERT_EQ(whole.exitCode, 0) << whole.stdErr;
  const std::string from = unbrokenSite.search.BaseUrl();
  const std::string to = site.search.BaseUrl();
  if (format == "xlsx") {
    const std::string cells = FirstSheetCells(resumed.csv);
    EXPECT_EQ(std::count(cells.begin(), cells.end(), '\n'), 48) << cells;
    EXPECT_EQ(cells, ReplacedAll(FirstSheetCells(whole.csv), from, to));
  } else {
    if (format == "sjis-csv") {
      EXPECT_EQ(DataRows(whole.csv), 47u);
      EXPECT_EQ(CsvFaults(resumed.csv, scKfc), "");
    }
    EXPECT_EQ(resumed.csv, ReplacedAll(whole.csv, from, to));
  }
}

TEST(MonthlyRun, AKilledAllPrefectureRunResumesToTheFileOfAnUnbrokenRun) {
  const std::vector<std::pair<std::string, std::string>> formats = {
      {"sjis-csv", "out.csv"}, {"geojson", "out.geojson"}, {"xlsx", "out.xlsx"}};
  ForEachInParallel(
      formats.size(),
      [&](std::size_t index) { KillAndResume(formats[index].first, formats[index].second); }, 3);
}

// --resume without a state starts afresh and says so.
TEST(MonthlyRun, ResumeWithoutAStateStartsAfreshWithANote) {
  FaultSites sites;
  std::vector<std::string> args = TokyoRun(scKfc);
  args.push_back("--resume");
  const CliRun run = RunCliInTempFolder(sites.Ini(), args);
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_TRUE(Contains(run.stdErr, "前回の続きの記録がないため、最初から取得します。"))
      << run.stdErr;
  EXPECT_EQ(DataRows(run.csv), 3u);
}

}  // namespace
}  // namespace tovanel::testing
