// Pages of the McDonald's store-map site as the tests serve them.
#pragma once

#include <string>
#include <vector>

#include "common/lines.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {

// Store data never starts before this line (0-based); the site's head and menus come first.
inline constexpr std::size_t kStoreDataLine = 900;

// One entry of the site's side menu, the bulk of every store page.
inline std::string MenuLine(std::size_t number) {
  const std::string n = std::to_string(number);
  return "<li class=\"side-menu__item\"><a href=\"/area/" + n + "\">エリア" + n + "</a></li>";
}

// The site's head (with its own decoy markers), menu lines up to line 900 and then the given
// detail text, which therefore starts at line 900.
inline std::string StorePage(const std::string& detail) {
  std::vector<std::string> lines = SplitLines(ReadFixture("mcdonalds/store_head.html"));
  while (lines.size() < kStoreDataLine) lines.push_back(MenuLine(lines.size()));
  std::string page;
  for (const std::string& line : lines) page += line + "\n";
  return page + detail;
}

inline std::string StorePageFixture(const std::string& detailFixture) {
  return StorePage(ReadFixture("mcdonalds/" + detailFixture));
}

// The prefecture names as the list page address carries them.
inline const std::string kTokyoQuery = "%e6%9d%b1%e4%ba%ac%e9%83%bd";
inline const std::string kOsakaQuery = "%e5%a4%a7%e9%98%aa%e5%ba%9c";
inline const std::string kHokkaidoQuery = "%e5%8c%97%e6%b5%b7%e9%81%93";

inline bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The site for 東京都, 大阪府 and 北海道: 13002 has no page, 13003 a page too short to hold store
// data; 13003 and 27002 have no stations answer.
inline void ServeSite(TestServer& server) {
  server.Handle("/list", [](const RecordedRequest& request) {
    Response response;
    if (EndsWith(request.target, kTokyoQuery)) {
      response.body = ReadFixture("mcdonalds/list_tokyo.html");
    } else if (EndsWith(request.target, kOsakaQuery)) {
      response.body = ReadFixture("mcdonalds/list_osaka.html");
    } else if (EndsWith(request.target, kHokkaidoQuery)) {
      response.body = ReadFixture("mcdonalds/list_hokkaido.html");
    } else {
      response.status = 404;
    }
    return response;
  });
  server.Serve("/map/13001", StorePageFixture("store_13001.html"));
  server.Serve("/map/13003", ReadFixture("mcdonalds/store_head.html") +
                                 ReadFixture("mcdonalds/store_13003.html"));
  server.Serve("/map/27001", StorePageFixture("store_27001.html"));
  server.Serve("/map/27002",
               StorePage("<h2><span>梅田茶屋町店</span>（ウメダチャヤマチテン）</h2>"));
  server.ServeFixture("/api/stations/13001", "mcdonalds/stations_13001.json");
  server.ServeFixture("/api/stations/13002", "mcdonalds/stations_13002.json");
  server.ServeFixture("/api/stations/27001", "mcdonalds/stations_27001.json");
}

}  // namespace tovanel::testing
