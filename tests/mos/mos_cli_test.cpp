// The batch command fetches the fixture site and writes exactly the expected file.
#include <gtest/gtest.h>

#include "tests/mos/mos_expected.h"
#include "tests/support/cli_runner.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

TEST(MosCli, FetchesTokyoAndKyoto) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  const CliRun run = RunCliInTempFolder(
      "[Sites]\r\nMosBurger=" + server.BaseUrl() + "\r\n",
      {"--chain", "mos", "--prefecture", "東京都", "--prefecture", "京都府", "--output", "{out}"});
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(run.csv, ExpectedTokyoKyotoCsv(server.BaseUrl()));
  EXPECT_EQ(server.CountRequests(kMosDataPath), 1);
  EXPECT_FALSE(run.tempFilesLeft);
}

}  // namespace
}  // namespace tovanel::testing
