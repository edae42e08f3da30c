// The city table refresh: T02_CITY rebuilt from the prefecture pages of the MOS Burger site.
// Runs on the caller's thread (the window's, or the batch command's).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/database.h"
#include "common/pause.h"

namespace tovanel {

struct CityOption {
  std::string cityId;    // Shift_JIS
  std::string cityName;  // Shift_JIS
};

// The options of the first city list (a select line with name="c") of a page, from the second
// line after the select line to the line that closes the select or a div.
std::vector<CityOption> ReadCityOptions(const std::vector<std::string>& lines);

class CityRefreshHost {
 public:
  virtual ~CityRefreshHost() = default;
  virtual void BeginProgress(int maximum) = 0;
  // After each prefecture: position 1..47 and "都道府県 N件/47件 取得中..." (UTF-8).
  virtual void StepProgress(int position, const std::string& statusText) = 0;
};

struct CityRefreshResult {
  std::string error;  // the database layer's message when the table could not be emptied
  int rowsInserted = 0;
};

// Empties T02_CITY, then for prefectures 1 to 47 downloads mosBaseUrl + "/shop/NN/" into
// tempFile, pauses 300 ms and inserts one row per city option with bound values.
CityRefreshResult RefreshCityTable(TDbConnection& connection, const std::string& mosBaseUrl,
                                   const std::filesystem::path& tempFile, Pauser& pauser,
                                   CityRefreshHost& host);

}  // namespace tovanel
