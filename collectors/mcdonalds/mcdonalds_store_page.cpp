#include "collectors/mcdonalds/mcdonalds_store_page.h"

#include <array>
#include <optional>
#include <string_view>

#include "collectors/mcdonalds/mcdonalds_stations.h"
#include "common/lines.h"
#include "common/text.h"

namespace tovanel::mcdonalds {
namespace {

using Lines = PageLines;

constexpr UserAgent kStorePageAgent = UserAgent::Desktop;
constexpr int kPauseAfterStorePage = 500;
constexpr std::size_t kNotesLineLimit = 10;

// Name rule: the name up to the first "</span>" of the "<h2" line, the reading after it.
void ReadStoreName(std::string_view line, StoreRow& row) {
  static const std::string kOpenParen = FromUtf8("（");
  static const std::string kCloseParen = FromUtf8("）");
  const std::string text = FromUtf8(TrimBlanks(line));
  const std::size_t spanEnd = FindText(text, "</span>");
  if (spanEnd == 0) return;
  const std::string_view name = std::string_view(text).substr(0, spanEnd - 1);
  const std::string_view reading = std::string_view(text).substr(spanEnd - 1);
  std::string readingText = TrimBlanks(StripTags(reading));
  readingText = ReplaceAll(ReplaceAll(readingText, kOpenParen, ""), kCloseParen, "");
  row[kStoreReading] = TrimBlanks(readingText);
  row[kStoreName] = TrimBlanks(StripTags(name));
}

// Icon rule: an icon "<span>" whose value stands on the next line; the first marker found counts.
void ReadIconRow(std::string_view line, std::string_view nextLine, StoreRow& row) {
  struct IconRow {
    std::string_view marker;
    Column column;
  };
  static constexpr std::array<IconRow, 5> kIconRows = {{
      {"icon-chair", kSeats},
      {"icon-parking", kParking},
      {"icon-zip", kZipCode},
      {"icon-address", kAddress},
      {"icon-tel", kPhone},
  }};
  for (const IconRow& icon : kIconRows) {
    if (!Contains(line, icon.marker)) continue;
    std::string value = CleanText(nextLine);
    if (icon.column == kAddress) value = TrimBlanks(NormalizeWidth(value));
    row[icon.column] = std::move(value);
    return;
  }
}

std::optional<Column> HoursColumn(const std::string& day) {
  static const std::string kWeekday = FromUtf8("平日");
  static const std::string kSaturday = FromUtf8("土曜");
  static const std::string kHoliday = FromUtf8("休日");
  if (day == kWeekday) return kWeekdayHours;
  if (day == kSaturday) return kSaturdayHours;
  if (day == kHoliday) return kHolidayHours;
  return std::nullopt;
}

// Hours rule: a day heading followed by the in-store, drive-through and breakfast cells.
void ReadOpeningHours(const Lines& lines, std::size_t index, StoreRow& row) {
  static const std::array<std::string, 3> kCellPrefixes = {
      FromUtf8("店内:"), FromUtf8("ドライブスルー:"), FromUtf8("朝マック:")};
  // A character the code page lacks arrives as "?"; on this page it is the range dash.
  static const std::string kTilde = FromUtf8("～");
  static const std::string kJoin = FromUtf8("、");
  const std::optional<Column> column = HoursColumn(CleanText(lines[index]));
  if (!column) return;
  std::string value;
  for (std::size_t cell = 0; cell < kCellPrefixes.size(); ++cell) {
    const std::string text =
        ReplaceAll(ReplaceAll(CleanText(lines[index + 1 + cell]), "?", kTilde), "&mdash;", "");
    if (text.empty()) continue;
    if (!value.empty()) value += kJoin;
    value += kCellPrefixes[cell] + text;
  }
  row[*column] = TrimBlanks(value);
}

// Notes rule: up to ten lines from the note marker on, joined with spaces; the last line of the
// page is never read.
void ReadNotes(const Lines& lines, std::size_t index, StoreRow& row,
               const StopRequested& stopRequested) {
  std::string value;
  for (std::size_t at = index; at < index + kNotesLineLimit; ++at) {
    if (at + 1 >= lines.size() || stopRequested()) break;
    if (FirstThreeBytesAre(lines[at], "<di") || FirstThreeBytesAre(lines[at], "<a ")) break;
    const std::string text = CleanText(lines[at]);
    if (!text.empty()) value += " " + text;
  }
  row[kNotes] = TrimBlanks(value);
}

// Everything after the first "=" of a script line, without ";": the number as the page writes it.
std::optional<std::string> AssignedValue(std::string_view line) {
  const std::string text = FromUtf8(TrimBlanks(line));
  const std::size_t equals = FindText(text, "=");
  if (equals == 0) return std::nullopt;
  return TrimBlanks(ReplaceAll(std::string_view(text).substr(equals), ";", ""));
}

// Map rule: the map centre.
void ReadCoordinates(std::string_view line, StoreRow& row) {
  if (Contains(line, "center_lat")) {
    if (auto value = AssignedValue(line)) row[kLatitude] = std::move(*value);
  }
  if (Contains(line, "center_lng")) {
    if (auto value = AssignedValue(line)) row[kLongitude] = std::move(*value);
  }
}

// The number after the first "-" of a service item, up to its double quote; 0 when there is none.
int ServiceNumber(std::string_view line) {
  const std::string text = FromUtf8(TrimBlanks(line));
  const std::size_t dash = FindText(text, "-");
  if (dash == 0) return 0;
  const std::string_view rest = std::string_view(text).substr(dash);
  const std::size_t quote = FindText(rest, "\"");
  if (quote == 0) return 0;
  return ReadDecimal(rest.substr(0, quote - 1));
}

// Services rule: the service list up to its end tag; the last line of the page is never read.
void ReadServices(const Lines& lines, std::size_t index, StoreRow& row,
                  const StopRequested& stopRequested) {
  static const std::string kJoin = FromUtf8("、");
  std::string value;
  for (std::size_t at = index; at + 1 < lines.size() && !stopRequested(); ++at) {
    const std::string_view line = lines[at];
    if (TrimmedBytes(line, 2, 4) == "/ul" || FirstThreeBytesAre(line, "<di")) break;
    if (!FirstThreeBytesAre(line, "<li")) continue;
    const std::string& label = ServiceLabel(ServiceNumber(line));
    if (label.empty()) continue;
    if (!value.empty()) value += kJoin;
    value += label;
  }
  row[kServices] = TrimBlanks(value);
}

// The rules are tried in this order; a line is read by the first whose opening test it meets.
void ApplyFirstRule(const Lines& lines, std::size_t index, StoreRow& row,
                    const StopRequested& stopRequested) {
  const std::string_view line = lines[index];
  const std::size_t linesAfter = lines.size() - index - 1;
  if (FirstThreeBytesAre(line, "<h2")) {
    ReadStoreName(line, row);
  } else if (FirstThreeBytesAre(line, "<sp") && linesAfter >= 1) {
    ReadIconRow(line, lines[index + 1], row);
  } else if (FirstThreeBytesAre(line, "<th") && linesAfter >= 3) {
    ReadOpeningHours(lines, index, row);
  } else if (TrimmedBytes(line, 2, 4) == "/ta" && Contains(line, "=\"note\"")) {
    ReadNotes(lines, index, row, stopRequested);
  } else if (FirstThreeBytesAre(line, "var")) {
    ReadCoordinates(line, row);
  } else if (FirstThreeBytesAre(line, "<ul") && Contains(line, "=\"icon\"")) {
    ReadServices(lines, index, row, stopRequested);
  }
}

}  // namespace

const std::string& ServiceLabel(int number) {
  static constexpr std::array<std::string_view, 16> kLabelsUtf8 = {
      "",                      // 0: no service
      "FREE WiFi",             // 1
      "24時間営業",            // 2
      "ドライブスルー",        // 3
      "客席100席以上",         // 4
      "朝マック",              // 5
      "McCafe by Barista",     // 6
      "バースディパーティ",    // 7
      "プレイランド",          // 8
      "マックアドベンチャー",  // 9
      "駐車場あり",            // 10
      "モバイルオーダー",      // 11
      "おもてなしリーダー",    // 12
      "テーブルデリバリー",    // 13
      "マックデリバリー",      // 14
      "パーク&ゴー",           // 15
  };
  static const std::array<std::string, 16> kLabels = [] {
    std::array<std::string, 16> labels;
    for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = FromUtf8(kLabelsUtf8[i]);
    return labels;
  }();
  if (number < 1 || number >= static_cast<int>(kLabels.size())) return kLabels[0];
  return kLabels[static_cast<std::size_t>(number)];
}

void ReadStorePage(const Lines& lines, StoreRow& row, const StopRequested& stopRequested) {
  for (std::size_t index = kFirstExaminedLine; index < lines.size(); ++index) {
    ApplyFirstRule(lines, index, row, stopRequested);
    if (stopRequested()) break;
  }
}

void CollectMcDonaldsStore(WorkerThread& thread, const std::string& storeCode) {
  const StopRequested stopRequested = thread.StopRequest();
  StoreRow row(kColumnCount);
  const std::string pageAddress = thread.Sites().mcdonalds + "/map/" + EncodePathSegment(storeCode);
  (void)thread.Download(pageAddress, thread.TempFile(), kStorePageAgent);
  thread.Pause(kPauseAfterStorePage);
  const Lines lines = ReadPageLines(thread.TempFile());
  ReadStorePage(lines, row, stopRequested);
  if (!thread.Terminated()) row[kNearestStations] = FetchNearestStations(thread, storeCode);
  row[kStoreCode] = storeCode;
  row[kPageAddress] = pageAddress;
  thread.WriteStoreRow(row);
}

}  // namespace tovanel::mcdonalds
