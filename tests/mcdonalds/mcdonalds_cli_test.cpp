// The batch command fetches the local McDonald's site and writes exactly the expected file.
#include <gtest/gtest.h>

#include "tests/mcdonalds/mcdonalds_site.h"
#include "tests/support/cli_runner.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {
namespace {

// The expected file holds "{base}" where the rows carry the site's address.
std::string ExpectedCsv(const std::string& fixture, const std::string& base) {
  std::string csv = ReadFixture(fixture);
  for (std::size_t at = csv.find("{base}"); at != std::string::npos; at = csv.find("{base}", at)) {
    csv.replace(at, 6, base);
    at += base.size();
  }
  return csv;
}

TEST(McDonaldsCli, FetchesTokyo) {
  TestServer server;
  ServeSite(server);
  const CliRun run =
      RunCliInTempFolder("[Sites]\r\nMcDonalds=" + server.BaseUrl() + "\r\n",
                         {"--chain", "mcdonalds", "--prefecture", "東京都", "--output", "{out}"});
  EXPECT_EQ(run.exitCode, 0) << run.stdErr;
  EXPECT_EQ(run.csv, ExpectedCsv("mcdonalds/expected_tokyo.csv", server.BaseUrl()));
  EXPECT_EQ(server.CountRequests("/map/13004"), 0);
  EXPECT_FALSE(run.tempFilesLeft);
}

}  // namespace
}  // namespace tovanel::testing
