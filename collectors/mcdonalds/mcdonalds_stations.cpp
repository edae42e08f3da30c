/*
 * Fetches one store's stations answer into the temporary file and joins the station names found on
 * its first line.
 */
#include "collectors/mcdonalds/mcdonalds_stations.h"

#include "common/lines.h"
#include "common/text.h"

namespace tovanel::mcdonalds {
namespace {

constexpr UserAgent kStationsAgent = UserAgent::Desktop;
constexpr int kPauseAfterStations = 500;

}  // namespace

std::string StationText(std::string_view firstLine, const StopRequested& stopRequested) {
  static const std::string kJoin = FromUtf8("、");
  std::string result;
  // The whole line is converted to Shift_JIS before it is cut, so the values come out in the row's
  // encoding.
  const std::string text = FromUtf8(TrimmedView(firstLine));
  ItemReader items(text);
  while (const std::optional<std::string_view> item = items.Next()) {
    const std::string trimmed = TrimBlanks(*item);
    const std::size_t colon = FindText(trimmed, ":");
    // Byte 1 is the key's opening quote; for "name": "X" the colon is at 7 and the value starts
    // right after it.
    if (BytesAt(trimmed, 2, 4) == "nam" && colon != 0) {
      const std::string value =
          TrimBlanks(ReplaceAll(std::string_view(trimmed).substr(colon), "\"", ""));
      if (!value.empty()) {
        if (!result.empty()) result += kJoin;
        result += value;
      }
    }
    if (stopRequested()) break;
  }
  return result;
}

std::string FetchNearestStations(WorkerThread& thread, const std::string& storeCode) {
  const std::string address =
      thread.Sites().mcdonalds + "/api/stations/" + EncodePathSegment(storeCode);
  (void)thread.Download(address, thread.TempFile(), kStationsAgent);
  // This download overwrites the temporary file, so the store page must already have been read
  // from it.
  thread.Pause(kPauseAfterStations);
  // The answer holds all its data on its first line; the rest is never read.
  return StationText(ReadFirstLine(thread.TempFile()), thread.StopRequest());
}

}  // namespace tovanel::mcdonalds
