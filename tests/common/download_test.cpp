// DownloadToFile against a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/download.h"
#include "tests/support/raw_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel {
namespace {

using testing::ReadFileBytes;
using testing::TempDir;
using testing::TestServer;

class DownloadTest : public ::testing::Test {
 protected:
  std::filesystem::path Target() const { return dir_.Db() / "tmp.dat"; }
  std::string Fetch(const std::string& path, int agentKind = 0) {
    answered_ = DownloadToFile(server_.BaseUrl() + path, Target(), agentKind);
    return ReadFileBytes(Target().string());
  }

  TestServer server_;
  TempDir dir_;
  bool answered_ = false;
};

TEST_F(DownloadTest, StoresBodiesByteForByteWhateverTheStatus) {
  struct Case {
    std::string body;
    int status;
  };
  const std::vector<Case> cases = {
      {"", 200},
      {std::string(1000, 'x'), 200},
      {std::string(1001, 'y'), 200},
      {std::string("before\0after", 12) + std::string(3000, 'z'), 200},
      {"<html>not found</html>", 404},
      {"<html>server error</html>", 500},
  };
  for (const auto& c : cases) {
    server_.Serve("/page", c.body, c.status);
    EXPECT_EQ(Fetch("/page"), c.body) << c.status << " " << c.body.size();
    EXPECT_TRUE(answered_);
    EXPECT_TRUE(std::filesystem::exists(Target()));
  }
}

TEST_F(DownloadTest, SendsTheUserAgentAndTheFixedHeaderBlock) {
  server_.Serve("/ua", "ok");
  for (int agentKind : {1, 0, 2, -1}) Fetch("/ua", agentKind);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_NE(requests[0].Header("User-Agent").find("iPhone"), std::string::npos);
  for (std::size_t i = 1; i < 4; ++i)
    EXPECT_EQ(requests[i].Header("User-Agent"), kDesktopUserAgent);
  for (const auto& request : requests) EXPECT_EQ(request.method, "GET");
}

// The bytes on the wire: the phone agent keeps its "%2C", and the three header lines stand as
// written.
TEST(DownloadWire, SendsTheExactHeaderLines) {
  testing::RawCaptureServer server("ok");
  TempDir dir;
  ASSERT_TRUE(DownloadToFile(server.BaseUrl() + "/list?q=%e6%9d%b1", dir.Db() / "tmp.dat", 1));
  const std::string head = server.RequestHead();
  EXPECT_EQ(head.rfind("GET /list?q=%e6%9d%b1 HTTP/1.1\r\n", 0), 0u) << head;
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
  server_.Serve("/start", redirect);
  server_.Serve("/final", "arrived");
  EXPECT_EQ(Fetch("/start?q=%e6%9d%b1"), "arrived");
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/start?q=%e6%9d%b1");
  EXPECT_EQ(requests[1].path, "/final");
}

TEST_F(DownloadTest, ReplacesAnExistingTargetAndRemovesItWhenNothingAnswers) {
  std::ofstream(Target(), std::ios::binary) << std::string(5000, 'o');
  server_.Serve("/short", "new");
  EXPECT_EQ(Fetch("/short"), "new");

  // A port where nothing listens: the old page must not stay behind as this one.
  EXPECT_FALSE(DownloadToFile(testing::ClosedBaseUrl() + "/x", Target(), 0));
  EXPECT_FALSE(std::filesystem::exists(Target()));
  EXPECT_FALSE(DownloadToFile("http://no-such-host.invalid/x", Target(), 0));
  EXPECT_FALSE(DownloadToFile("/kfclist.txt", Target(), 0));  // an empty base address
  EXPECT_FALSE(std::filesystem::exists(Target()));
}

// A followed redirect is not the page: when its target cannot be reached the URL did not open.
TEST_F(DownloadTest, LeavesNoFileWhenARedirectLeadsNowhere) {
  struct Case {
    std::string location;
    bool fileExpected;
  };
  const std::vector<Case> cases = {
      {testing::ClosedBaseUrl() + "/gone", false},
      {"/loop", false},  // more redirects than allowed
      {"", true},        // no address to follow: this answer is the page
  };
  testing::Response loop;
  loop.status = 302;
  loop.location = "/loop";
  server_.Serve("/loop", loop);
  for (const auto& c : cases) {
    testing::Response redirect;
    redirect.status = 302;
    redirect.location = c.location;
    redirect.body = "moved";
    server_.Serve("/moved", redirect);
    std::ofstream(Target(), std::ios::binary) << "previous page";
    EXPECT_TRUE(DownloadToFile(server_.BaseUrl() + "/moved", Target(), 0)) << c.location;
    EXPECT_EQ(std::filesystem::exists(Target()), c.fileExpected) << c.location;
  }
}

TEST_F(DownloadTest, KeepsWhatArrivedWhenTheServerStopsMidBody) {
  server_.ServeTruncated("/cut", std::string(2500, 'p'), 10000);
  EXPECT_EQ(Fetch("/cut"), std::string(2500, 'p'));
  EXPECT_TRUE(answered_);
}

TEST(DownloadTls, RefusesASelfSignedCertificate) {
  const std::string tls = std::string(TOVANEL_FIXTURES) + "/tls/";
  TestServer server(tls + "self-signed.crt", tls + "self-signed.key");
  server.Serve("/secret", "must not arrive");
  TempDir dir;
  const auto target = dir.Db() / "tmp.dat";
  EXPECT_FALSE(DownloadToFile(server.BaseUrl() + "/secret", target, 0));
  EXPECT_FALSE(std::filesystem::exists(target));
}

}  // namespace
}  // namespace tovanel

namespace tovanel {
namespace {

TEST(DownloadStall, EndsAStalledTransferWithWhatArrived) {
  SetDownloadLimits({30, 2});
  TestServer server;
  server.ServeStalled("/stall", "first part", std::chrono::seconds(60));
  TempDir dir;
  const auto target = dir.Db() / "tmp.dat";
  const auto started = std::chrono::steady_clock::now();
  EXPECT_TRUE(DownloadToFile(server.BaseUrl() + "/stall", target, 0));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
  EXPECT_EQ(ReadFileBytes(target.string()), "first part");
  SetDownloadLimits({});
}

}  // namespace
}  // namespace tovanel
