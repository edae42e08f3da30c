// The batch command over the fixture KFC sites.
#include <gtest/gtest.h>

#include "common/text.h"
#include "tests/kfc/kfc_site.h"
#include "tests/support/cli_runner.h"
#include "tests/support/engine_harness.h"

namespace tovanel::testing {
namespace {

const std::vector<std::string> kArgs = {"--chain",      "kfc",      "--prefecture", "東京都",
                                        "--prefecture", "神奈川県", "--prefecture", "京都府",
                                        "--output",     "{out}"};

TEST(KfcCli, FetchesTokyoKanagawaAndKyoto) {
  KfcSites sites;
  const CliRun run = RunCliInTempFolder("[Sites]\r\nKfcSearch=" + sites.searchServer.BaseUrl() +
                                            "\r\nKfcList=" + sites.listServer.BaseUrl() + "\r\n",
                                        kArgs);
  // The site has no page for two stores: the rows are as the rules make them, the run incomplete.
  EXPECT_EQ(run.exitCode, 6) << run.stdErr;
  EXPECT_NE(run.stdErr.find("取得できなかったページ: 2件"), std::string::npos) << run.stdErr;
  EXPECT_EQ(run.csv, ExpectedKfcCsv(sites.searchServer.BaseUrl()));
  EXPECT_EQ(sites.listServer.CountRequests("/kfclist.txt"), 3);
  EXPECT_FALSE(run.tempFilesLeft);
}

TEST(KfcCli, WithoutAListAddressIsASettingErrorAndDoesNotStart) {
  KfcSites sites;
  for (const std::string& ini : std::vector<std::string>{
           "[Sites]\r\nKfcSearch=" + sites.searchServer.BaseUrl() + "\r\n",
           "[Sites]\r\nKfcSearch=" + sites.searchServer.BaseUrl() + "\r\nKfcList=\r\n"}) {
    const CliRun run = RunCliInTempFolder(ini, kArgs);
    EXPECT_EQ(run.exitCode, 2) << run.stdErr;
    for (const char* part : {"KfcList", "[Sites]", "db/qrn.ini"}) {
      EXPECT_NE(run.stdErr.find(part), std::string::npos) << run.stdErr;
    }
    EXPECT_TRUE(run.csv.empty()) << ini;  // nothing started, no file
  }
  EXPECT_TRUE(sites.PagePaths().empty());
}

}  // namespace
}  // namespace tovanel::testing
