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
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(run.csv, ReadFixtureWithBase("mcdonalds/expected_tokyo.csv", server.BaseUrl()));
  EXPECT_EQ(server.CountRequests("/map/13004"), 0);
  EXPECT_FALSE(run.tempFilesLeft);
}

}  // namespace
}  // namespace tovanel::testing
