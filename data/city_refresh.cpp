/*
 * Rebuilds the T02_CITY table from one page per prefecture of a store site. Each page is
 * downloaded into a temporary file, its city select list is parsed into CityOption values, and
 * each option becomes one inserted row. RefreshCityTable holds a single transaction for the whole
 * pass. RefreshPrefecture handles one page and updates the shared CityRefreshFigures, and
 * CityRefreshMessage turns those figures into the closing text. The new rows are committed only
 * when at least one prefecture gave cities and no stop was asked; otherwise the old rows stay.
 */
#include "data/city_refresh.h"

#include <cstdio>
#include <system_error>

#include "common/download.h"
#include "common/lines.h"
#include "common/text.h"

namespace tovanel {
namespace {

constexpr int kPrefectureCount = 47;
// Paused after every page, read or not; the header gives it as 300 ms.
constexpr int kPauseAfterPage = 300;

bool BeginsWith(std::string_view line, std::string_view marker) {
  return TrimmedView(line).substr(0, marker.size()) == marker;
}

// The line of the city list's select element, or lines.size() when the page has none.
std::size_t FindCityList(const PageLines& lines) {
  for (std::size_t j = 0; j < lines.size(); ++j) {
    // The select line must also carry name="c" somewhere in it, and the first such line wins.
    if (BeginsWith(lines[j], "<se") && FindText(lines[j], "name=\"c\"") > 0) return j;
  }
  return lines.size();
}

// The text between the first two double quotes of an option line, if it has two.
bool ReadCityId(const std::string& text, std::string& cityId) {
  // Positions here count from 1, with 0 for not found. So substr(first) starts just past the first
  // quote, and second - 1 is the length up to the closing one; for <option value="13101"> the id
  // is 13101.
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
  // %2.2d pads to two digits, so 7 gives "07" and 47 gives "47", the form used in the page
  // address.
  std::snprintf(code, sizeof code, "%2.2d", index);
  return code;
}

// Inserts the prefecture's cities; a rejected row is skipped and the scan goes on.
void InsertCities(TDbQuery& insert, int areaId, const std::vector<CityOption>& cities,
                  CityRefreshFigures& figures) {
  for (const CityOption& city : cities) {
    // The && chain stops at the first failing bind, so each city adds one to exactly one of the
    // two counters.
    const bool inserted = insert.BindInteger(1, areaId) &&
                          insert.BindText(2, ToUtf8(city.cityId)) &&
                          insert.BindText(3, ToUtf8(city.cityName)) && insert.Run();
    ++(inserted ? figures.citiesInserted : figures.citiesRejected);
  }
}

std::string ProgressText(int position) {
  return "都道府県 " + std::to_string(position) + "件/" + std::to_string(kPrefectureCount) +
         "件 取得中...";
}

// Removes the page file when the refresh ends, whichever way it ends.
class TempFileRemover {
 public:
  explicit TempFileRemover(const std::filesystem::path& file) : file_(file) {}
  ~TempFileRemover() {
    std::error_code ignored;
    std::filesystem::remove(file_, ignored);
  }
  TempFileRemover(const TempFileRemover&) = delete;
  TempFileRemover& operator=(const TempFileRemover&) = delete;

 private:
  // Held by reference: the path passed to RefreshCityTable must outlive the remover, which it does
  // as a parameter of that call.
  const std::filesystem::path& file_;
};

// What one prefecture needs of the refresh.
struct PageFetch {
  DownloadSession& session;
  const std::string& mosBaseUrl;
  const std::filesystem::path& tempFile;
  Pauser& pauser;
  const RetryPolicy& retry;
  const StopRequested& stopRequested;
};

// One prefecture: its page into tempFile, the pause, and its cities into the table. False when
// the site gave no answer, or only a server error, after the tries.
bool RefreshPrefecture(int index, TDbQuery& insert, const PageFetch& fetch,
                       CityRefreshFigures& figures) {
  // The download removes the previous page first, so a failed one adds no rows.
  const DownloadResult result = GetWithRetries(
      fetch.session, fetch.mosBaseUrl + "/shop/" + PrefectureCode(index) + "/", fetch.tempFile,
      UserAgent::Desktop, fetch.retry, fetch.pauser, fetch.stopRequested, figures.retries);
  const bool answered = result.Ok();
  // Only the first failed download's message is kept, for the NothingRead text.
  if (!answered && figures.firstFailureCause.empty()) figures.firstFailureCause = result.Message();
  // Paused even after a failed download, so a run of failures keeps the same spacing between
  // requests.
  fetch.pauser.PauseUnlessStopped(kPauseAfterPage, fetch.stopRequested);
  // The page file is read even after a failure. Because the download first removes the old page, a
  // failed one yields no cities rather than the previous prefecture's.
  const std::vector<CityOption> cities = ReadCityOptions(ReadPageLines(fetch.tempFile));
  // An answer below 500 counts as the site answering even when it gave no city. A 404 page
  // therefore resets the run of failures, while a 503 or no answer extends it.
  const bool siteAnswered = answered && result->status < 500;
  if (cities.empty()) {
    ++figures.prefecturesFailed;
    if (!answered) ++figures.prefecturesUnanswered;
    return siteAnswered;
  }
  ++figures.prefecturesRead;
  InsertCities(insert, index, cities, figures);
  return true;
}

std::string Count(int value) {
  return std::to_string(value) + "件";
}

// The outcome's sentence, with what was read.
std::string OutcomeText(const CityRefreshFigures& figures, const std::string& read) {
  switch (figures.outcome) {
    case CityRefreshOutcome::Complete:
      return "完了（" + read + "）";
    case CityRefreshOutcome::Incomplete:
      return "市区町村を更新しましたが、" + Count(figures.prefecturesFailed) +
             "の都道府県のページを読めませんでした（" + read + "）。";
    case CityRefreshOutcome::NothingRead:
      return "モスバーガーのサイト（" + figures.site +
             "）から市区町村を1件も読めませんでした（失敗 " + Count(figures.prefecturesFailed) +
             "、うち応答なし " + Count(figures.prefecturesUnanswered) +
             "）。市区町村テーブルは元のままです。" +
             (figures.firstFailureCause.empty() ? std::string()
                                                : "\n原因: " + figures.firstFailureCause);
    case CityRefreshOutcome::Stopped:
      return "市区町村の更新を中断しました。市区町村テーブルは元のままです。";
  }
  return {};
}

}  // namespace

std::vector<CityOption> ReadCityOptions(const PageLines& lines) {
  std::vector<CityOption> cities;
  const std::size_t select = FindCityList(lines);
  for (std::size_t j = select + 2; j < lines.size(); ++j) {
    const std::string line = TrimBlanks(lines[j]);
    const std::string_view closing = BytesAt(line, 2, 4);
    if (closing == "/se" || closing == "/di") break;
    if (line.substr(0, 3) != "<op") continue;
    const std::string text = FromUtf8(line);
    CityOption city;
    if (!ReadCityId(text, city.cityId)) continue;
    city.cityName = TrimBlanks(StripTags(text));
    cities.push_back(std::move(city));
  }
  return cities;
}

Result<CityRefreshFigures> RefreshCityTable(TDbConnection& connection,
                                            const std::string& mosBaseUrl,
                                            const std::filesystem::path& tempFile, Pauser& pauser,
                                            CityRefreshHost& host,
                                            const StopRequested& stopRequested,
                                            const CityRefreshNetwork& network) {
  TDbTransaction transaction(connection);
  if (Result<void> begun = transaction.Begin(); !begun) return begun.Err();
  if (Result<void> emptied = connection.Exec("DELETE FROM T02_CITY"); !emptied) {
    return emptied.Err();
  }
  TDbQuery insert(connection);
  if (Result<void> prepared =
          insert.Prepare("INSERT INTO T02_CITY (AreaID, CityID, CityName) VALUES (?, ?, ?)");
      !prepared) {
    return prepared.Err();
  }
  const TempFileRemover remover(tempFile);
  host.BeginProgress(kPrefectureCount);
  CityRefreshFigures figures;
  figures.site = mosBaseUrl;
  DownloadSession session(network.limits, {}, network.proxy);
  session.SetStopRequest(stopRequested);
  const PageFetch fetch{session, mosBaseUrl, tempFile, pauser, network.retry, stopRequested};
  bool stopped = false;
  int failedInARow = 0;
  for (int index = 1; index <= kPrefectureCount && !stopped; ++index) {
    stopped = stopRequested();
    if (stopped) break;
    // Counts failures in a row. Any prefecture that read cities, or got an answer that was not a
    // server error, resets the count.
    failedInARow = RefreshPrefecture(index, insert, fetch, figures) ? 0 : failedInARow + 1;
    stopped = stopRequested();
    if (!stopped) host.StepProgress(index, ProgressText(index));
    // A site that stopped answering would cost the full wait on every page left.
    if (failedInARow >= network.retry.giveUpAfter) {
      figures.gaveUp = true;
      figures.prefecturesFailed += kPrefectureCount - index;
      break;
    }
  }
  insert.Close();
  if (stopped) {
    figures.outcome = CityRefreshOutcome::Stopped;
    return figures;  // the transaction rolls back
  }
  // Returning without a commit lets the transaction roll back, so a pass that read nothing leaves
  // the old table in place rather than an emptied one.
  if (figures.prefecturesRead == 0) {
    figures.outcome = CityRefreshOutcome::NothingRead;
    return figures;
  }
  // A failed commit returns the error instead of the figures.
  if (Result<void> committed = transaction.Commit(); !committed) return committed.Err();
  figures.outcome =
      figures.prefecturesFailed > 0 ? CityRefreshOutcome::Incomplete : CityRefreshOutcome::Complete;
  return figures;
}

OutcomeMessage CityRefreshMessage(const CityRefreshFigures& figures) {
  const std::string read =
      "都道府県 " + Count(figures.prefecturesRead) + "、市区町村 " + Count(figures.citiesInserted);
  const std::string gaveUp = figures.gaveUp ? "\nサイト " + figures.site +
                                                  " が応答しなくなったため、更新を打ち切りました。"
                                            : std::string();
  // Only Complete and Incomplete follow a commit, so only they get the window's normal title.
  const bool committed = figures.outcome == CityRefreshOutcome::Complete ||
                         figures.outcome == CityRefreshOutcome::Incomplete;
  return {committed ? "Tovanel" : "Error", OutcomeText(figures, read) + gaveUp};
}

}  // namespace tovanel
