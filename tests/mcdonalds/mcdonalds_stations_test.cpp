// The station text cut from the first line of a stations answer.
#include <gtest/gtest.h>

#include "collectors/mcdonalds/mcdonalds_stations.h"
#include "common/text.h"

namespace tovanel::mcdonalds {
namespace {

// Never asks to stop, so each case below is cut to the end of its line.
const StopRequested kNeverStop = [] { return false; };

TEST(McDonaldsStations, JoinsTheNameItemsOfTheFirstLine) {
  struct Case {
    const char* name;
    std::string firstLine;
    std::string expected;  // UTF-8
  };
  // The expectations pin the cutting rules. Items split only at a comma followed by a blank. An
  // item counts when its key begins with nam, and its value is what follows the first colon,
  // trimmed, with its double quotes dropped. Empty values are skipped and the rest are joined with
  // 、. An item such as [{"name" that opens with a brace is no key, and a value that ends its
  // object keeps the }] after it.
  const std::vector<Case> cases = {
      {"names in answer order",
       R"({"stations": [{"id": "1130205", "name": "渋谷", "distance": 280}, {"id": "2800102", "name": "神泉", "distance": 450}, {"id": "2600302", "name": "池尻大橋", "distance": 1500}]})",
       "渋谷、神泉、池尻大橋"},
      {"no blank after the commas", R"([{"id":"1","name":"渋谷"},{"id":"2","name":"神泉"}])", ""},
      {"key right after a brace", R"([{"name": "渋谷", "id": "1"}])", ""},
      {"any key beginning with nam",
       R"([{"id": "1", "name": "渋谷", "name_kana": "シブヤ", "namae": "しぶや", "line": "x"}])",
       "渋谷、シブヤ、しぶや"},
      {"null is a name like any other", R"([{"id": "1", "name": null, "line": "x"}])", "null"},
      {"empty names add nothing",
       R"([{"id": "1", "name": "", "line": "x"}, {"id": "2", "name": "神泉", "line": "y"}])",
       "神泉"},
      {"name last in its object keeps the brackets", R"([{"id": "1", "name": "渋谷"}])", "渋谷}]"},
      {"colon inside the name", R"([{"id": "1", "name": "渋谷:東口", "line": "x"}])", "渋谷:東口"},
      {"comma inside the name cuts it", R"([{"id": "1", "name": "京王線, 渋谷", "line": "x"}])",
       "京王線"},
      {"outer blanks",
       "  \t"
       R"([{"id": "1", "name":   "渋谷"  , "line": "x"}])"
       "\r",
       "渋谷"},
      {"invalid UTF-8 is one question mark", "[{\"id\": \"1\", \"name\": \"\xe6\xb8\"}]", "?}]"},
      {"error page", "<html><body><h1>404 Not Found</h1></body></html>", ""},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToUtf8(StationText(c.firstLine, kNeverStop)), c.expected) << c.name;
  }
}

TEST(McDonaldsStations, StopRequestEndsAfterTheItemInHand) {
  const std::string line =
      R"([{"id": "1", "name": "渋谷", "line": "x"}, {"id": "2", "name": "神泉"}])";
  int polls = 0;
  // The check asks to stop on its second poll, yet 渋谷 is kept and 神泉 is not. A poll follows each
  // item, so the item in hand when the stop is seen is finished and no later item is read.
  EXPECT_EQ(ToUtf8(StationText(line, [&polls] { return ++polls >= 2; })), "渋谷");
  // No poll follows the one that asked to stop.
  EXPECT_EQ(polls, 2);
}

}  // namespace
}  // namespace tovanel::mcdonalds
