/*
 * Rebuilds the T02_CITY table from the prefecture pages. RefreshCityTable first empties the table
 * and prepares one insert. Then, for each of the 47 prefecture codes, it downloads the page into
 * tempFile, pauses, and parses the city options. Each option becomes one row with the prefecture
 * index as AreaID. ReadCityOptions finds the select line with name="c" and collects the option
 * lines up to the closing tag. The host receives progress after every prefecture.
 */
#include "app/city_refresh.h"

#include <cstdio>

#include "common/download.h"
#include "common/lines.h"
#include "common/text.h"

namespace tovanel {
namespace {

constexpr int kPrefectureCount = 47;
constexpr int kPauseAfterPage = 300;

bool BeginsWith(std::string_view line, std::string_view marker) {
  // The line's leading and trailing blanks are trimmed before the marker is compared.
  return TrimmedView(line).substr(0, marker.size()) == marker;
}

// The line of the city list's select element, or lines.size() when the page has none.
std::size_t FindCityList(const std::vector<std::string>& lines) {
  for (std::size_t j = 0; j < lines.size(); ++j) {
    // FindText is used as a position that is 0 when the text is absent, so > 0 means name="c"
    // occurs on the line.
    if (BeginsWith(lines[j], "<se") && FindText(lines[j], "name=\"c\"") > 0) return j;
  }
  return lines.size();
}

// The text between the first two double quotes of an option line, if it has two.
bool ReadCityId(const std::string& text, std::string& cityId) {
  // From how the result is used, first is one past the quote's index. For <option value="13101">
  // the quote is at index 14, first is 15, rest starts at 13101", second is 6, and the id is the 5
  // characters 13101.
  const std::size_t first = FindText(text, "\"");
  if (first == 0) return false;
  const std::string rest = text.substr(first);
  const std::size_t second = FindText(rest, "\"");
  if (second == 0) return false;
  cityId = rest.substr(0, second - 1);
  return true;
}

std::string PrefectureCode(int index) {
  char code[8];
  // "%2.2d" zero-pads to two digits: index 1 gives "01" and 47 gives "47", which fits the
  // "/shop/NN/" path.
  std::snprintf(code, sizeof code, "%2.2d", index);
  return code;
}

void InsertCities(TDbQuery& insert, int areaId, const std::vector<CityOption>& cities,
                  int& rowsInserted) {
  for (const CityOption& city : cities) {
    insert.BindInteger(1, areaId);
    insert.BindText(2, ToUtf8(city.cityId));
    insert.BindText(3, ToUtf8(city.cityName));
    if (insert.Run().empty()) ++rowsInserted;  // a rejected row is skipped, the scan goes on
  }
}

}  // namespace

std::vector<CityOption> ReadCityOptions(const std::vector<std::string>& lines) {
  std::vector<CityOption> cities;
  const std::size_t select = FindCityList(lines);
  // Options start two lines after the select line. When there is no city list, select equals
  // lines.size() and the loop does not run.
  for (std::size_t j = select + 2; j < lines.size(); ++j) {
    const std::string line = TrimBlanks(lines[j]);
    const std::string_view closing = BytesAt(line, 2, 4);
    if (closing == "/se" || closing == "/di") break;
    // Lines that are not options, such as blank lines or other tags inside the list, are passed
    // over.
    if (line.substr(0, 3) != "<op") continue;
    const std::string text = FromUtf8(line);
    CityOption city;
    if (!ReadCityId(text, city.cityId)) continue;
    city.cityName = TrimBlanks(StripTags(text));
    cities.push_back(std::move(city));
  }
  return cities;
}

CityRefreshResult RefreshCityTable(TDbConnection& connection, const std::string& mosBaseUrl,
                                   const std::filesystem::path& tempFile, Pauser& pauser,
                                   CityRefreshHost& host) {
  CityRefreshResult result;
  // If the table cannot be emptied, the function returns before any download, with rowsInserted 0.
  result.error = connection.Exec("DELETE FROM T02_CITY");
  if (!result.error.empty()) return result;
  host.BeginProgress(kPrefectureCount);
  TDbQuery insert(connection);
  const std::string prepared =
      insert.Prepare("INSERT INTO T02_CITY (AreaID, CityID, CityName) VALUES (?, ?, ?)");
  for (int index = 1; index <= kPrefectureCount; ++index) {
    // The download removes the previous page first, so a failed one adds no rows.
    (void)DownloadToFile(mosBaseUrl + "/shop/" + PrefectureCode(index) + "/", tempFile,
                         UserAgent::Desktop);
    pauser.Pause(kPauseAfterPage);
    // Rows are inserted only when preparation succeeded; otherwise the pages are still fetched and
    // the progress still advances.
    if (prepared.empty())
      InsertCities(insert, index, ReadCityOptions(ReadLines(tempFile)), result.rowsInserted);
    // For index 5 the status reads "都道府県 5件/47件 取得中...".
    host.StepProgress(index, "都道府県 " + std::to_string(index) + "件/" +
                                 std::to_string(kPrefectureCount) + "件 取得中...");
  }
  return result;
}

}  // namespace tovanel
