#include "collectors/mos/mos_store_row.h"

#include <array>
#include <optional>

#include "collectors/mos/mos_data_file.h"
#include "common/text.h"

namespace tovanel::mos {
namespace {

struct ServiceFlag {
  std::string_view key;
  std::string_view label;  // UTF-8
  Column column;
};

constexpr std::array<ServiceFlag, 19> kServiceFlags = {{
    {"sv01", "朝モス", kMenu},
    {"sv02", "お持ち帰り", kService},
    {"sv03", "ソフトバンクWi-Fiスポット", kWirelessLan},
    {"sv04", "お届け（アプリ）", kService},
    {"sv05", "MOSグッズ販売", kMenu},
    {"sv06", "カフェ", kMenu},
    {"sv07", "駐車場", kFacilities},
    {"sv08", "ドライブスルー", kService},
    {"sv09", "お届け（電話）", kService},
    {"sv10", "Free Wi-Fi", kWirelessLan},
    {"sv11", "コンセント席あり", kFacilities},
    {"sv12", "d Wi-Fi", kWirelessLan},
    {"sv13", "Wi-Fi SPOT", kWirelessLan},
    {"sv14", "アルコール", kMenu},
    {"sv16", "バーコード決済", kPayment},
    {"sv17", "電子マネー", kPayment},
    {"sv18", "クレジットカード", kPayment},
    {"sv19", "特別メニュー", kMenu},
    {"sv20", "Dポイント", kPayment},
}};

// The labels in Shift_JIS, in the order of kServiceFlags.
const std::array<std::string, kServiceFlags.size()>& FlagLabels() {
  static const std::array<std::string, kServiceFlags.size()> labels = [] {
    std::array<std::string, kServiceFlags.size()> converted;
    for (std::size_t i = 0; i < kServiceFlags.size(); ++i)
      converted[i] = Sjis(kServiceFlags[i].label);
    return converted;
  }();
  return labels;
}

// The value of the item after the one just read, without moving the reader; nothing at the end.
std::optional<std::string> ValueAhead(ItemReader& ahead) {
  const std::optional<std::string_view> item = ahead.Next();
  if (!item) return std::nullopt;
  return RecordValue(*item);
}

// "〒" + the first three characters + "-" + the rest when the two parts make 7 bytes, else empty.
std::string PostalCode(std::string_view item, ItemReader ahead) {
  const std::optional<std::string> second = ValueAhead(ahead);
  if (!second) return {};
  const std::string joined = RecordValue(item) + *second;
  if (joined.size() != 7) return {};
  std::size_t split = 0;
  for (int character = 0; character < 3 && split < joined.size(); ++character) {
    split += IsLeadByte(static_cast<unsigned char>(joined[split])) ? 2 : 1;
  }
  static const std::string postalMark = Sjis("〒");
  return postalMark + joined.substr(0, split) + "-" + joined.substr(split);
}

// Area code, exchange and number; an area code of "null" leaves the column as it was.
void SetTelephone(std::string_view item, ItemReader ahead, std::string& column) {
  const std::string first = ReplaceAll(RecordValue(item), "null", "");
  if (first.empty()) return;
  const std::optional<std::string> exchange = ValueAhead(ahead);
  const std::optional<std::string> number = ValueAhead(ahead);
  if (!number) return;
  column = first + "-" + *exchange + "-" + *number;
}

// Opening time of this item and closing time of the next; both are needed to fill the column.
void SetHours(std::string_view item, ItemReader ahead, std::string& column) {
  const std::string open = RecordValue(item);
  const std::optional<std::string> close = ValueAhead(ahead);
  if (!close) return;
  if (open.empty() || close->empty()) return;
  static const std::string waveDash = Sjis("～");
  column = open + waveDash + *close;
}

// Access and notes texts come with line-break tags and full-width spaces from the site's pages.
std::string FlattenBreaksAndSpaces(std::string_view value) {
  static const std::string fullWidthSpace = Sjis("　");
  std::string text = ReplaceAll(value, "<br>", " ");
  text = ReplaceAll(text, "<br />", " ");
  text = ReplaceAll(text, fullWidthSpace, " ");
  text = ReplaceAll(text, "  ", " ");
  return TrimBlanks(text);
}

// A flag is on when its value holds a "1" anywhere; its label joins the column's list.
void AddServiceFlag(std::size_t flag, std::string_view value, std::vector<std::string>& row) {
  if (FindText(value, "1") == 0) return;
  static const std::string comma = Sjis("、");
  std::string& column = row[kServiceFlags[flag].column];
  if (!column.empty()) column += comma;
  column += FlagLabels()[flag];
}

// Index of the service flag whose key the trimmed item matches, or the flag count.
std::size_t MatchingFlag(std::string_view trimmed) {
  std::size_t flag = 0;
  while (flag < kServiceFlags.size() && !TrimmedItemMatchesKey(trimmed, kServiceFlags[flag].key)) {
    ++flag;
  }
  return flag;
}

// Handles the item with the first key it matches; after is the reader at the next item. Returns
// false at the store's "sort" item.
bool HandleItem(std::string_view item, const ItemReader& after, std::vector<std::string>& row) {
  const std::string_view trimmed = TrimmedView(item);
  // Every key below begins with one of these letters; most items of a record match none.
  if (trimmed.size() < 2 ||
      std::string_view("afhlnstwz").find(trimmed[1]) == std::string_view::npos) {
    return true;
  }
  const auto is = [trimmed](std::string_view key) { return TrimmedItemMatchesKey(trimmed, key); };
  if (is("shop_cd")) {
    row[kStoreCode] = RecordValue(item);
  } else if (is("name")) {
    row[kStoreName] = RecordValue(item);
  } else if (is("zip1")) {
    row[kZipCode] = PostalCode(item, after);
  } else if (is("addr_al")) {
    row[kAddress] = TrimBlanks(NormalizeWidth(RecordValue(item)));
  } else if (is("tel1")) {
    SetTelephone(item, after, row[kPhone]);
  } else if (is("wday_op")) {
    SetHours(item, after, row[kWeekdayHours]);
  } else if (is("sat_ope")) {
    SetHours(item, after, row[kSaturdayHours]);
  } else if (is("hol_ope")) {
    SetHours(item, after, row[kHolidayHours]);
  } else if (is("access")) {
    row[kAccess] = FlattenBreaksAndSpaces(RecordValue(item));
  } else if (const std::size_t flag = MatchingFlag(trimmed); flag < kServiceFlags.size()) {
    AddServiceFlag(flag, RecordValue(item), row);
  } else if (is("free_te")) {
    row[kNotes] = FlattenBreaksAndSpaces(RecordValue(item));
  } else if (is("lat")) {
    row[kLatitude] = RecordValue(item);
  } else if (is("lon")) {
    row[kLongitude] = RecordValue(item);
  } else if (is("sort")) {
    return false;
  }
  return true;
}

}  // namespace

std::string RecordValue(std::string_view item) {
  return TrimBlanks(ItemValue(TrimmedView(item)));
}

std::vector<std::string> BuildStoreRow(ItemReader record, std::string_view siteBase,
                                       const StopRequested& stopRequested) {
  std::vector<std::string> row(kColumnCount);
  while (const std::optional<std::string_view> item = record.Next()) {
    if (!HandleItem(*item, record, row) || stopRequested()) break;
  }
  if (!row[kStoreCode].empty()) {
    row[kDetailPageAddress] =
        std::string(siteBase) + "/shop/detail/?shop_cd=" + EncodePathSegment(row[kStoreCode]);
  }
  return row;
}

}  // namespace tovanel::mos

namespace tovanel {

void WriteMosStoreRow(WorkerThread& thread, const MosDataFile& data, const MosRecordStart& start) {
  thread.WriteStoreRow(mos::BuildStoreRow(RecordReader(data, start), thread.Sites().mosBurger,
                                          thread.StopRequest()));
}

}  // namespace tovanel
