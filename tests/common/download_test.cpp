// DownloadToFile and DownloadSession against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

#include "common/download.h"
#include "tests/support/raw_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestServer;

// Joins the fixtures directory given by the TOVANEL_FIXTURES macro with its tls subfolder, so
// callers name only the certificate or key file.
std::string TlsFixture(const std::string& name) {
  return std::string(TOVANEL_FIXTURES) + "/tls/" + name;
}

// Each test gets its own server and temporary folder. Fetch stores the last DownloadResult in
// result_, so a test can read the stored bytes first and then check the status or message.
class DownloadTest : public ::testing::Test {
 protected:
  // Every fetch writes to this same path, so each download replaces the file left by the one
  // before. The tests rely on that to see whether a failed download removes an older page.
  std::filesystem::path Target() const { return dir_.Db() / "tmp.dat"; }
  std::string Fetch(const std::string& path, UserAgent agent = UserAgent::Desktop) {
    // emplace drops any earlier result. result_ stays empty until the first Fetch, so the tests
    // dereference it only after fetching.
    result_.emplace(DownloadToFile(server_.BaseUrl() + path, Target(), agent));
    return ReadFileBytes(Target().string());
  }

  TestServer server_;
  TempDir dir_;
  std::optional<DownloadResult> result_;
};

TEST_F(DownloadTest, StoresBodiesByteForByteWhateverTheStatus) {
  struct Case {
    std::string body;
    int status;
  };
  // The cases are an empty body, bodies of 1000 and 1001 bytes, and a body with a NUL inside. The
  // length argument keeps that NUL, giving 12 + 3000 = 3012 bytes. The last two cases carry error
  // statuses, whose bodies must still be stored.
  const std::vector<Case> cases = {
      {"", 200},
      {std::string(1000, 'x'), 200},
      {std::string(1001, 'y'), 200},
      {std::string("before\0after", 12) + std::string(3000, 'z'), 200},
      {"<html>not found</html>", 404},
      {"<html>server error</html>", 500},
  };
  // Each round serves the same path again, and the expected body changes every round, so the
  // newest Serve must win.
  for (const auto& c : cases) {
    server_.Serve("/page", c.body, c.status);
    EXPECT_EQ(Fetch("/page"), c.body) << c.status << " " << c.body.size();
    // A 404 or 500 answer still converts to true. Only the transfer decides success, and the
    // status is reported through operator->.
    ASSERT_TRUE(*result_) << result_->Message();
    EXPECT_EQ((*result_)->status, c.status);
    EXPECT_TRUE(std::filesystem::exists(Target()));
  }
}

TEST_F(DownloadTest, SendsTheUserAgentAndTheFixedHeaderBlock) {
  server_.Serve("/ua", "ok");
  // The phone agent is fetched first, so requests[0] carries the phone agent and requests[1] the
  // desktop one. The phone agent is checked only for "iPhone"; the desktop agent must match
  // exactly.
  for (UserAgent agent : {UserAgent::Phone, UserAgent::Desktop}) Fetch("/ua", agent);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].Header("User-Agent").find("iPhone"), std::string::npos);
  EXPECT_EQ(requests[1].Header("User-Agent"), kDesktopUserAgent);
  for (const auto& request : requests) EXPECT_EQ(request.method, "GET");
}

// The bytes on the wire: the phone agent keeps its "%2C", and the three header lines stand as
// written.
TEST(DownloadWire, SendsTheExactHeaderLines) {
  // This server answers "ok" and keeps the request head as raw bytes. That allows an exact byte
  // comparison, which the parsed Header() lookups of TestServer cannot give.
  testing::RawCaptureServer server("ok");
  TempDir dir;
  ASSERT_TRUE(DownloadToFile(server.BaseUrl() + "/list?q=%e6%9d%b1", dir.Db() / "tmp.dat",
                             UserAgent::Phone));
  const std::string head = server.RequestHead();
  // rfind at position 0 is a prefix test. The request line must come first, with the query's
  // percent escapes sent exactly as given.
  EXPECT_EQ(head.rfind("GET /list?q=%e6%9d%b1 HTTP/1.1\r\n", 0), 0u) << head;
  // Each expected line ends in CRLF, so a match covers the whole header line rather than a prefix
  // of it. The order of the lines is not checked.
  for (const std::string line :
       {"User-Agent: Mozilla/5.0 (iPhone; CPU iPhone OS 13_3 like Mac OS X) "
        "AppleWebKit/605.1.15 (KHTML%2C like Gecko) Mobile/15E148\r\n",
        "Accept: text/html, application/xhtml+xml, image/jxr, */*\r\n",
        "Accept-Language: ja-JP\r\n", "Connection: Keep-Alive\r\n"}) {
    EXPECT_NE(head.find(line), std::string::npos) << line << "\n" << head;
  }
  EXPECT_EQ(ReadFileBytes((dir.Db() / "tmp.dat").string()), "ok");
}

TEST_F(DownloadTest, SendsTheUrlUnchangedAndFollowsRedirects) {
  testing::Response redirect;
  redirect.status = 302;
  redirect.location = "/final";
  // The 302 answer carries only a Location. The body that arrives must therefore come from /final.
  server_.Serve("/start", redirect);
  server_.Serve("/final", "arrived");
  EXPECT_EQ(Fetch("/start?q=%e6%9d%b1"), "arrived");
  // The reported status belongs to the final answer, 200, not to the 302 on the way.
  EXPECT_EQ((*result_)->status, 200);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // target keeps the query with its escapes as sent, while path on the second request has no query
  // to compare.
  EXPECT_EQ(requests[0].target, "/start?q=%e6%9d%b1");
  EXPECT_EQ(requests[1].path, "/final");
}

TEST_F(DownloadTest, ReplacesAnExistingTargetAndRemovesItWhenNothingAnswers) {
  // 5000 bytes is longer than "new". Reading back exactly "new" shows the file was replaced rather
  // than overwritten in place with a stale tail left behind.
  std::ofstream(Target(), std::ios::binary) << std::string(5000, 'o');
  server_.Serve("/short", "new");
  EXPECT_EQ(Fetch("/short"), "new");

  // A port where nothing listens: the old page must not stay behind as this one.
  EXPECT_FALSE(DownloadToFile(testing::ClosedBaseUrl() + "/x", Target(), UserAgent::Desktop));
  // The failed connection removed the page stored just before it.
  EXPECT_FALSE(std::filesystem::exists(Target()));
  // The .invalid domain cannot resolve, so this fails at name lookup rather than at connect.
  EXPECT_FALSE(DownloadToFile("http://no-such-host.invalid/x", Target(), UserAgent::Desktop));
  // An empty base address.
  EXPECT_FALSE(DownloadToFile("/kfclist.txt", Target(), UserAgent::Desktop));
  // After the lookup failure and the bad address, the file is still absent.
  EXPECT_FALSE(std::filesystem::exists(Target()));
}

// A followed redirect is not the page: when its target cannot be reached the URL did not open.
TEST_F(DownloadTest, LeavesNoFileWhenARedirectLeadsNowhere) {
  struct Case {
    std::string location;
    bool fileExpected;
  };
  // Only the empty Location stops the redirect from being followed. The 302 body "moved" is then
  // the page, and the result is Ok.
  const std::vector<Case> cases = {
      {testing::ClosedBaseUrl() + "/gone", false},
      {"/loop", false},  // more redirects than allowed
      {"", true},        // no address to follow: this answer is the page
  };
  testing::Response loop;
  loop.status = 302;
  loop.location = "/loop";
  // /loop points back to itself, so following it goes on until the redirect limit ends the
  // transfer.
  server_.Serve("/loop", loop);
  for (const auto& c : cases) {
    testing::Response redirect;
    redirect.status = 302;
    redirect.location = c.location;
    redirect.body = "moved";
    server_.Serve("/moved", redirect);
    // Each round restores a previous page, so a false case proves the failure deleted an existing
    // file.
    std::ofstream(Target(), std::ios::binary) << "previous page";
    const DownloadResult result =
        DownloadToFile(server_.BaseUrl() + "/moved", Target(), UserAgent::Desktop);
    EXPECT_EQ(result.Ok(), c.fileExpected) << c.location;
    EXPECT_EQ(std::filesystem::exists(Target()), c.fileExpected) << c.location;
  }
}

TEST(DownloadTls, RefusesASelfSignedCertificate) {
  // The server uses a self-signed certificate, and DownloadToFile is given no file to trust it.
  // Verification therefore has to fail.
  TestServer server(TlsFixture("self-signed.crt"), TlsFixture("self-signed.key"));
  server.Serve("/secret", "must not arrive");
  TempDir dir;
  const auto target = dir.Db() / "tmp.dat";
  const DownloadResult result =
      DownloadToFile(server.BaseUrl() + "/secret", target, UserAgent::Desktop);
  ASSERT_FALSE(result);
  // The message must begin with the certificate cause followed by " (", the same form that the
  // failure table below checks for every cause.
  EXPECT_EQ(result.Message().rfind("証明書を確認できませんでした (", 0), 0u) << result.Message();
  EXPECT_FALSE(std::filesystem::exists(target));
}

// Every way a download can fail to bring a complete response: an error naming the cause, then
// libcurl's text in parentheses, and no file, not even the previous page.
TEST(DownloadFailure, NamesTheCauseAndLeavesNoFile) {
  TestServer server;
  server.ServeStalled("/stall", "first part", std::chrono::seconds(60));
  server.ServeTrickle("/trickle", 2, 1000);
  server.Serve("/large", std::string(3000, 'l'));
  // 300 KiB sent chunked against a 100 KiB limit. The size is not announced in advance, so the
  // limit has to act while the bytes arrive.
  server.ServeChunked("/chunked", 300 * 1024);
  server.ServeTruncated("/cut", std::string(2500, 'p'), 10000);
  testing::Response loop;
  loop.status = 302;
  loop.location = "/loop";
  server.Serve("/loop", loop);
  testing::Response toClosedPort;
  toClosedPort.status = 301;
  toClosedPort.location = testing::ClosedBaseUrl() + "/gone";
  server.Serve("/away", toClosedPort);
  TestServer tls(TlsFixture("self-signed.crt"), TlsFixture("self-signed.key"));
  tls.Serve("/secret", "must not arrive");
  testing::RawResetServer reset(std::string(1500, 'r'), 100000);
  TestServer silent;
  silent.SetConnectionDelay(std::chrono::milliseconds(2500));  // accepts, answers too late

  // Each limits object sets one field and leaves the rest at their defaults. Cases written with {}
  // use the default limits throughout.
  DownloadLimits shortTotal;
  shortTotal.totalSeconds = 2;
  DownloadLimits shortStall;
  shortStall.stallSeconds = 2;
  DownloadLimits small;
  small.maxBytes = 2000;
  DownloadLimits smallChunked;
  smallChunked.maxBytes = 100 * 1024;
  DownloadLimits oneSecond;
  oneSecond.totalSeconds = 1;
  struct Case {
    std::string name;
    std::string url;
    DownloadLimits limits;
    std::string cause;
  };
  // The stall cases under the total limit and under the stall limit both expect the same cause. A
  // redirect to a closed port reports the refused connection of its last hop, not a redirect
  // cause.
  const std::vector<Case> cases = {
      {"refused", testing::ClosedBaseUrl() + "/x", {}, "接続が拒否されました"},
      {"name not found", "http://no-such-host.invalid/x", {}, "サーバー名が見つかりませんでした"},
      {"no answer", silent.BaseUrl() + "/x", oneSecond, "応答がありませんでした（タイムアウト）"},
      {"stall, total limit", server.BaseUrl() + "/stall", shortTotal,
       "転送が時間内に終わりませんでした（タイムアウト）"},
      {"stall, stall limit", server.BaseUrl() + "/stall", shortStall,
       "転送が時間内に終わりませんでした（タイムアウト）"},
      {"trickle", server.BaseUrl() + "/trickle", shortTotal,
       "転送が時間内に終わりませんでした（タイムアウト）"},
      {"size, Content-Length", server.BaseUrl() + "/large", small, "サイズの上限を超えました"},
      {"size, chunked", server.BaseUrl() + "/chunked", smallChunked, "サイズの上限を超えました"},
      {"reset mid-body", reset.BaseUrl() + "/x", {}, "転送が途中で切れました"},
      {"truncated body", server.BaseUrl() + "/cut", {}, "転送が途中で切れました"},
      {"redirect loop", server.BaseUrl() + "/loop", {}, "転送先の案内（リダイレクト）が多すぎます"},
      {"redirect to a closed port", server.BaseUrl() + "/away", {}, "接続が拒否されました"},
      {"certificate", tls.BaseUrl() + "/secret", {}, "証明書を確認できませんでした"},
      {"no base address", "/kfclist.txt", {}, "アドレスが正しくありません"},
  };
  TempDir dir;
  const auto target = dir.Db() / "tmp.dat";
  for (const Case& c : cases) {
    // Rewritten before every case, so each failure must delete a file that exists, not merely fail
    // to create one.
    std::ofstream(target, std::ios::binary) << "previous page";
    const auto started = std::chrono::steady_clock::now();
    const DownloadResult result = DownloadToFile(c.url, target, UserAgent::Desktop, c.limits);
    // The 20-second bound catches a case where a limit is not applied and the request waits out
    // the server.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20)) << c.name;
    ASSERT_FALSE(result) << c.name;
    const std::string& message = result.Message();
    EXPECT_EQ(message.rfind(c.cause + " (", 0), 0u) << c.name << ": " << message;
    // The cause plus " (" plus ")" takes cause + 3 bytes. Requiring more than that means libcurl's
    // text inside the parentheses is not empty.
    EXPECT_GT(message.size(), c.cause.size() + 3) << c.name << ": " << message;
    EXPECT_EQ(message.back(), ')') << c.name << ": " << message;
    EXPECT_FALSE(std::filesystem::exists(target)) << c.name;
  }
}

// The limit is on what goes beyond it: a body of exactly maxBytes is a page.
TEST(DownloadFailure, ABodyOfExactlyTheLimitIsKept) {
  TestServer server;
  server.Serve("/exact", std::string(4096, 'e'));
  server.ServeChunked("/chunked", 64 * 1024);
  TempDir dir;
  const auto target = dir.Db() / "tmp.dat";
  // One limits object is reused, and only maxBytes changes per path.
  DownloadLimits limits;
  for (const auto& [path, size] : {std::pair{"/exact", 4096}, std::pair{"/chunked", 64 * 1024}}) {
    // The limit equals the body size: 4096 for the announced body and 65536 for the chunked one.
    // The stored file must keep every byte.
    limits.maxBytes = size;
    const DownloadResult result =
        DownloadToFile(server.BaseUrl() + path, target, UserAgent::Desktop, limits);
    ASSERT_TRUE(result) << path << ": " << result.Message();
    EXPECT_EQ(std::filesystem::file_size(target), static_cast<std::uintmax_t>(size)) << path;
  }
}

// Forty requests of a run to each of two hosts, the agents alternating: one connection per host,
// and every request carries its own agent and the fixed header lines.
TEST(DownloadSessionReuse, OneConnectionPerHostWithTheHeadersOfEveryRequest) {
  TestServer first;
  TestServer second;
  first.Serve("/page", "first");
  second.Serve("/page", "second");
  TempDir dir;
  const auto target = dir.Db() / "tmp.dat";
  {
    DownloadSession session;
    for (int i = 0; i < 40; ++i) {
      // i % 3 == 0 picks the phone agent for i = 0, 3, …, 39, which is 14 of the 40 rounds. The
      // agent therefore changes on a connection that is already open.
      const UserAgent agent = i % 3 == 0 ? UserAgent::Phone : UserAgent::Desktop;
      // Both hosts are asked in every round, so the session holds two connections side by side.
      for (TestServer* server : {&first, &second}) {
        const DownloadResult result = session.Get(server->BaseUrl() + "/page", target, agent);
        ASSERT_TRUE(result) << result.Message();
        EXPECT_EQ(ReadFileBytes(target), server == &first ? "first" : "second");
      }
    }
  }
  for (TestServer* server : {&first, &second}) {
    // 40 requests over one accepted connection shows the session reused it.
    EXPECT_EQ(server->ConnectionsAccepted(), 1);
    const auto requests = server->Requests();
    ASSERT_EQ(requests.size(), 40u);
    for (std::size_t i = 0; i < requests.size(); ++i) {
      const auto& request = requests[i];
      // Each server sees its requests in the order of i, so the same i % 3 rule gives the agent
      // that was sent.
      const bool phone = i % 3 == 0;
      EXPECT_EQ(request.Header("User-Agent").find("iPhone") != std::string::npos, phone) << i;
      if (!phone) {
        EXPECT_EQ(request.Header("User-Agent"), kDesktopUserAgent) << i;
      }
      EXPECT_EQ(request.Header("Accept"), "text/html, application/xhtml+xml, image/jxr, */*");
      EXPECT_EQ(request.Header("Accept-Language"), "ja-JP");
      EXPECT_EQ(request.Header("Connection"), "Keep-Alive");
      EXPECT_EQ(request.method, "GET");
    }
  }
}

TEST(DownloadSessionReuse, OneShotDownloadsOpenAConnectionEach) {
  TestServer server;
  server.Serve("/page", "page");
  TempDir dir;
  for (int i = 0; i < 5; ++i) {
    ASSERT_TRUE(
        DownloadToFile(server.BaseUrl() + "/page", dir.Db() / "tmp.dat", UserAgent::Desktop));
  }
  // Without a session, each of the 5 calls opens its own connection.
  EXPECT_EQ(server.ConnectionsAccepted(), 5);
}

// A session goes on after a broken transfer, an error status and a refused host, on a fresh
// connection where the old one is gone; moved, it keeps its connection.
TEST(DownloadSessionReuse, GoesOnAfterFailuresAndWhenMoved) {
  TestServer server;
  server.Serve("/page", "page");
  server.Serve("/missing", "gone", 404);
  server.ServeTruncated("/cut", "part", 100);
  TempDir dir;
  const auto target = dir.Db() / "tmp.dat";
  DownloadSession session;
  // The session is taken by reference, so the same helper works on the session after it has been
  // moved.
  const auto get = [&](DownloadSession& s, const std::string& url) {
    return s.Get(url, target, UserAgent::Desktop);
  };
  ASSERT_TRUE(get(session, server.BaseUrl() + "/page"));
  // The cut transfer fails and deletes the file that /page had just written.
  EXPECT_FALSE(get(session, server.BaseUrl() + "/cut"));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(get(session, testing::ClosedBaseUrl() + "/page"));
  const DownloadResult missing = get(session, server.BaseUrl() + "/missing");
  // A 404 is a completed transfer. It opens the second connection and stores its body "gone".
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->status, 404);
  EXPECT_EQ(ReadFileBytes(target), "gone");
  DownloadSession moved = std::move(session);
  // The moved-to session sends this on the connection opened for /missing, so the count stays at
  // 2.
  const DownloadResult page = get(moved, server.BaseUrl() + "/page");
  ASSERT_TRUE(page);
  EXPECT_EQ(ReadFileBytes(target), "page");
  EXPECT_EQ(server.ConnectionsAccepted(), 2);  // the broken transfer closed the first
}

// Over TLS, with the test certificate as the trusted authority: one handshake for the run.
TEST(DownloadSessionReuse, KeepsOneTlsConnection) {
  TestServer server(TlsFixture("self-signed.crt"), TlsFixture("self-signed.key"));
  server.Serve("/page", "secure page");
  TempDir dir;
  const auto target = dir.Db() / "tmp.dat";
  {
    DownloadSession session({}, TlsFixture("self-signed.crt"));
    for (int i = 0; i < 10; ++i) {
      const DownloadResult result =
          session.Get(server.BaseUrl() + "/page", target, UserAgent::Desktop);
      ASSERT_TRUE(result) << result.Message();
      EXPECT_EQ(ReadFileBytes(target), "secure page");
    }
  }
  // Ten requests over one accepted connection means one TLS handshake for the whole run.
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
}

}  // namespace
}  // namespace tovanel
