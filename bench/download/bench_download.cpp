// Forty requests of a run against a local server that waits 100 ms before serving each new
// connection, standing in for the round trips of TCP and TLS to a far site: a connection for
// every request (DownloadToFile) against one connection for the run (DownloadSession).
//
//   bench_download [benchmark flags]
//
// Counters: connections the server accepted per run, and the goal for the run's wall time
// (the pauses, plus one connection delay, plus 5%).
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "common/download.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

constexpr int kRequests = 40;
constexpr std::chrono::milliseconds kConnectionDelay(100);

enum Mode : int64_t { kOneShot = 0, kSession = 1 };
enum Scheme : int64_t { kHttp = 0, kHttps = 1 };

std::string TlsFixture(const std::string& name) {
  return std::string(TOVANEL_FIXTURES) + "/tls/" + name;
}

std::unique_ptr<testing::TestServer> StartServer(Scheme scheme) {
  auto server = scheme == kHttps ? std::make_unique<testing::TestServer>(
                                       TlsFixture("self-signed.crt"), TlsFixture("self-signed.key"))
                                 : std::make_unique<testing::TestServer>();
  server->Serve("/map/00001", std::string(20 * 1024, 's'));  // about the size of a store page
  server->SetConnectionDelay(kConnectionDelay);
  return server;
}

// The certificate of the test server is its own authority; plain HTTP needs none.
std::filesystem::path Authorities(Scheme scheme) {
  return scheme == kHttps ? std::filesystem::path(TlsFixture("self-signed.crt"))
                          : std::filesystem::path();
}

void Check(benchmark::State& state, const DownloadResult& result) {
  if (!result) state.SkipWithError(result.Message().c_str());
}

// One run: forty requests with the pause the collectors make after each.
void Run(benchmark::State& state, Mode mode, Scheme scheme, const std::string& url,
         const std::filesystem::path& target, std::chrono::milliseconds pause) {
  std::unique_ptr<DownloadSession> session;
  if (mode == kSession)
    session = std::make_unique<DownloadSession>(DownloadLimits{}, Authorities(scheme));
  for (int i = 0; i < kRequests; ++i) {
    if (mode == kSession) {
      Check(state, session->Get(url, target, UserAgent::Desktop));
    } else {
      // As DownloadToFile: a session of its own for the one request.
      Check(state, DownloadSession(DownloadLimits{}, Authorities(scheme))
                       .Get(url, target, UserAgent::Desktop));
    }
    std::this_thread::sleep_for(pause);
  }
}

void BM_FortyRequests(benchmark::State& state) {
  const auto mode = static_cast<Mode>(state.range(0));
  const auto scheme = static_cast<Scheme>(state.range(1));
  const std::chrono::milliseconds pause(state.range(2));
  const auto server = StartServer(scheme);
  const std::string url = server->BaseUrl() + "/map/00001";
  const auto target = std::filesystem::temp_directory_path() / "tovanel-bench-download.dat";
  for (auto _ : state) Run(state, mode, scheme, url, target, pause);
  const double runs = static_cast<double>(state.iterations());
  state.counters["connections"] = server->ConnectionsAccepted() / runs;
  const double pausesMs = static_cast<double>(kRequests * pause.count());
  state.counters["goal_ms"] = (pausesMs + static_cast<double>(kConnectionDelay.count())) * 1.05;
  state.counters["pauses_ms"] = pausesMs;
  std::filesystem::remove(target);
  state.SetLabel(std::string(mode == kSession ? "session" : "one-shot") + ", " +
                 (scheme == kHttps ? "https" : "http"));
}

// Without pauses: what the connections alone cost. With the shortest pause of a run (300 ms):
// the wall time against the goal.
BENCHMARK(BM_FortyRequests)
    ->ArgNames({"session", "https", "pause_ms"})
    ->Args({kOneShot, kHttp, 0})
    ->Args({kSession, kHttp, 0})
    ->Args({kOneShot, kHttps, 0})
    ->Args({kSession, kHttps, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_FortyRequests)
    ->ArgNames({"session", "https", "pause_ms"})
    ->Args({kOneShot, kHttp, 300})
    ->Args({kSession, kHttp, 300})
    ->Args({kOneShot, kHttps, 300})
    ->Args({kSession, kHttps, 300})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace tovanel

BENCHMARK_MAIN();
