// The batch command fetches the local McDonald's site and writes exactly the expected file.
#include <gtest/gtest.h>

#include "tests/mcdonalds/mcdonalds_site.h"
#include "tests/support/cli_runner.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

TEST(McDonaldsCli, FetchesTokyo) {
  TestServer server;
  ServeSite(server);
  const CliRun run =
      RunCliInTempFolder("[Sites]\r\nMcDonalds=" + server.BaseUrl() + "\r\n",
                         {"--chain", "mcdonalds", "--prefecture", "東京都", "--output", "{out}"});
  // Two stores have no stations answer (404): the rows stay as the rules make them, and the run
  // says it is incomplete.
  EXPECT_EQ(run.exitCode, 6) << run.stdErr;
  EXPECT_NE(
      run.stdErr.find(
          "4件中 4件を書き込みました。取得できなかった店舗: 2件、取得できなかったページ: 2件"),
      std::string::npos)
      << run.stdErr;
  EXPECT_EQ(run.csv, ReadFixtureWithBase("mcdonalds/expected_tokyo.csv", server.BaseUrl()));
  EXPECT_EQ(server.CountRequests("/map/13004"), 0);
  EXPECT_FALSE(run.tempFilesLeft);
}

}  // namespace
}  // namespace tovanel::testing
