// The fixture KFC sites on local servers, and the CSV they must give.
#pragma once

#include <string>
#include <vector>

#include "collectors/worker_thread.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {

inline const std::vector<std::string> kFixturePages = {"1301", "1302", "1303", "2601"};

// The list and the pages of the fixtures; the page of store 1403 is missing.
struct KfcSites {
  TestServer listServer;
  TestServer searchServer;

  KfcSites() {
    listServer.ServeFixture("/kfclist.txt", "kfc/kfclist.txt");
    for (const std::string& code : kFixturePages) {
      searchServer.ServeFixture("/map/" + code, "kfc/map_" + code + ".html");
    }
  }
  SiteAddresses Sites() const {
    SiteAddresses sites;
    sites.kfcSearch = searchServer.BaseUrl();
    sites.kfcList = listServer.BaseUrl();
    return sites;
  }
  std::vector<std::string> PagePaths() const {
    std::vector<std::string> paths;
    for (const RecordedRequest& request : searchServer.Requests()) paths.push_back(request.path);
    return paths;
  }
};

// The file a fetch of 東京都, 神奈川県 and 京都府 over the fixture sites writes. The expected file
// was worked out by hand and holds "{base}" where the store-search address goes.
inline std::string ExpectedKfcCsv(const std::string& base) {
  return ReadFixtureWithBase("kfc/kfc_expected.csv", base);
}

}  // namespace tovanel::testing
