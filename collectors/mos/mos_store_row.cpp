#include "collectors/mos/mos_store_row.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "collectors/mos/mos_data_file.h"
#include "common/text.h"

namespace tovanel::mos {
namespace {

struct ServiceFlag {
  std::string_view key;
  std::string_view label;  // UTF-8
  MosColumn column;
};

constexpr std::array<ServiceFlag, 19> kServiceFlags = {{
    {"sv01", "朝モス", kMosMenu},
    {"sv02", "お持ち帰り", kMosService},
    {"sv03", "ソフトバンクWi-Fiスポット", kMosWirelessLan},
    {"sv04", "お届け（アプリ）", kMosService},
    {"sv05", "MOSグッズ販売", kMosMenu},
    {"sv06", "カフェ", kMosMenu},
    {"sv07", "駐車場", kMosFacilities},
    {"sv08", "ドライブスルー", kMosService},
    {"sv09", "お届け（電話）", kMosService},
    {"sv10", "Free Wi-Fi", kMosWirelessLan},
    {"sv11", "コンセント席あり", kMosFacilities},
    {"sv12", "d Wi-Fi", kMosWirelessLan},
    {"sv13", "Wi-Fi SPOT", kMosWirelessLan},
    {"sv14", "アルコール", kMosMenu},
    {"sv16", "バーコード決済", kMosPayment},
    {"sv17", "電子マネー", kMosPayment},
    {"sv18", "クレジットカード", kMosPayment},
    {"sv19", "特別メニュー", kMosMenu},
    {"sv20", "Dポイント", kMosPayment},
}};

// The labels in Shift_JIS, in the order of kServiceFlags.
const std::array<std::string, kServiceFlags.size()>& FlagLabels() {
  static const std::array<std::string, kServiceFlags.size()> labels = [] {
    std::array<std::string, kServiceFlags.size()> converted;
    for (std::size_t i = 0; i < kServiceFlags.size(); ++i)
      converted[i] = FromUtf8(kServiceFlags[i].label);
    return converted;
  }();
  return labels;
}

// MosItemValue of the item once converted, for an item of a UTF-8 line: taken on the UTF-8 bytes
// and then converted, which gives the same bytes. In such a line (KeepsAsciiStructure) every
// double quote, colon and blank is an ASCII character of its own in both encodings, and no other
// character converts to one of them or to a letter of "null".
std::string ValueOfUtf8Item(std::string_view item) {
  const std::string_view trimmed = TrimmedView(item);
  const std::size_t colon = trimmed.find(':');
  if (colon == std::string_view::npos) return {};
  // Trimming before the quotes come out changes nothing: blanks at the ends go either way.
  std::string_view kept = TrimmedView(trimmed.substr(colon + 1));
  std::string unquoted;
  // Most values are one quoted text without quotes inside: a view of it does.
  if (kept.size() >= 2 && kept.front() == '"' && kept.back() == '"' &&
      kept.substr(1, kept.size() - 2).find('"') == std::string_view::npos) {
    kept = TrimmedView(kept.substr(1, kept.size() - 2));
  } else if (kept.find('"') != std::string_view::npos) {
    unquoted.reserve(kept.size());
    for (std::size_t pos = 0; pos < kept.size();) {
      const std::size_t quote = std::min(kept.find('"', pos), kept.size());
      unquoted.append(kept.substr(pos, quote - pos));
      pos = quote + 1;
    }
    kept = TrimmedView(unquoted);
  }
  if (kept == "null") return {};
  // Times, codes and flags are ASCII, which converts to itself.
  unsigned char bytesOr = 0;
  for (const char c : kept) bytesOr |= static_cast<unsigned char>(c);
  return bytesOr < 0x80 ? std::string(kept) : FromUtf8(kept);
}

// The record's items in Shift_JIS: a UTF-8 line converts only the items whose values are used.
class RecordItems {
 public:
  explicit RecordItems(const MosDataFile& data) : data_(data) {}

  ItemReader ReaderAt(const ItemMark& mark) const { return ItemReader(data_.text, mark); }
  MosLineEncoding Encoding() const { return data_.encoding; }

  std::string Value(std::string_view item) const {
    if (data_.encoding == MosLineEncoding::Utf8) return ValueOfUtf8Item(item);
    return MosItemValue(item);
  }

  // Whether the item's value holds a "1" (FindText). For an ASCII item every byte is a character,
  // and taking out the quotes and blanks or a "null" never takes out a "1".
  bool ValueHoldsOne(std::string_view item) const {
    const std::string_view trimmed = TrimmedView(item);
    const bool ascii = std::all_of(trimmed.begin(), trimmed.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) return FindText(Value(item), "1") > 0;
    const std::size_t colon = trimmed.size() <= 1 ? std::string_view::npos : trimmed.find(':');
    return colon != std::string_view::npos &&
           trimmed.find('1', colon + 1) != std::string_view::npos;
  }

  // The value of the item after the one just read, without moving the reader; nothing at the end.
  std::optional<std::string> ValueAhead(ItemReader& ahead) const {
    const std::optional<std::string_view> item = ahead.Next();
    if (!item) return std::nullopt;
    return Value(*item);
  }

 private:
  const MosDataFile& data_;
};

// "〒" + the first three characters + "-" + the rest when the two parts make 7 bytes, else empty.
std::string PostalCode(const RecordItems& items, std::string_view item, ItemReader ahead) {
  const std::optional<std::string> second = items.ValueAhead(ahead);
  if (!second) return {};
  const std::string joined = items.Value(item) + *second;
  if (joined.size() != 7) return {};
  std::size_t split = 0;
  for (int character = 0; character < 3 && split < joined.size(); ++character) {
    split += IsLeadByte(static_cast<unsigned char>(joined[split])) ? 2 : 1;
  }
  static const std::string postalMark = FromUtf8("〒");
  return postalMark + joined.substr(0, split) + "-" + joined.substr(split);
}

// Area code, exchange and number; an area code of "null" leaves the column as it was.
void SetTelephone(const RecordItems& items, std::string_view item, ItemReader ahead,
                  std::string& column) {
  const std::string first = ReplaceAll(items.Value(item), "null", "");
  if (first.empty()) return;
  const std::optional<std::string> exchange = items.ValueAhead(ahead);
  const std::optional<std::string> number = items.ValueAhead(ahead);
  if (!number) return;
  column = first + "-" + *exchange + "-" + *number;
}

// Opening time of this item and closing time of the next; both are needed to fill the column.
void SetHours(const RecordItems& items, std::string_view item, ItemReader ahead,
              std::string& column) {
  const std::string open = items.Value(item);
  const std::optional<std::string> close = items.ValueAhead(ahead);
  if (!close) return;
  if (open.empty() || close->empty()) return;
  static const std::string waveDash = FromUtf8("～");
  column = open + waveDash + *close;
}

// Access and notes texts come with line-break tags and full-width spaces from the site's pages.
std::string FlattenBreaksAndSpaces(std::string_view value) {
  static const std::string fullWidthSpace = FromUtf8("　");
  // A replacement is only made where its bytes occur at all; most notes have none of them.
  std::string text(value);
  if (text.find('<') != std::string::npos) {
    text = ReplaceAll(text, "<br>", " ");
    text = ReplaceAll(text, "<br />", " ");
  }
  if (text.find(fullWidthSpace) != std::string::npos) text = ReplaceAll(text, fullWidthSpace, " ");
  if (text.find("  ") != std::string::npos) text = ReplaceAll(text, "  ", " ");
  return TrimBlanks(text);
}

// A flag is on when its value holds a "1" anywhere; its label joins the column's list.
void AddServiceFlag(std::size_t flag, bool on, std::vector<std::string>& row) {
  if (!on) return;
  static const std::string comma = FromUtf8("、");
  std::string& column = row[kServiceFlags[flag].column];
  if (!column.empty()) column += comma;
  column += FlagLabels()[flag];
}

// Index of the service flag whose key the trimmed item matches, or the flag count. Every flag key
// is "sv" and two digits, so the digits lead to the one flag that can match.
std::size_t MatchingFlag(std::string_view trimmed) {
  static const std::array<std::uint8_t, 100> kFlagOfNumber = [] {
    std::array<std::uint8_t, 100> flags;
    flags.fill(static_cast<std::uint8_t>(kServiceFlags.size()));
    for (std::size_t flag = 0; flag < kServiceFlags.size(); ++flag) {
      const std::string_view key = kServiceFlags[flag].key;
      flags[static_cast<std::size_t>((key[2] - '0') * 10 + (key[3] - '0'))] =
          static_cast<std::uint8_t>(flag);
    }
    return flags;
  }();
  const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  if (trimmed.size() <= 4 || trimmed[1] != 's' || trimmed[2] != 'v' || !isDigit(trimmed[3]) ||
      !isDigit(trimmed[4])) {
    return kServiceFlags.size();
  }
  return kFlagOfNumber[static_cast<std::size_t>((trimmed[3] - '0') * 10 + (trimmed[4] - '0'))];
}

// The trimmed item as far as keys go: its first bytes in Shift_JIS. Only an item that begins
// with a non-ASCII character needs converting (see ItemMatchesKey).
std::string_view KeyBytes(const RecordItems& items, std::string_view item, std::string& converted) {
  const std::string_view trimmed = TrimmedView(item);
  if (items.Encoding() == MosLineEncoding::ShiftJis || trimmed.empty() ||
      static_cast<unsigned char>(trimmed[0]) < 0x80) {
    return trimmed;
  }
  converted = FromUtf8(trimmed);
  return converted;
}

// Handles the item with the key it matches; after is the reader at the next item. No key is the
// beginning of another, so at most one matches. Returns false at the store's "sort" item.
bool HandleItem(const RecordItems& items, std::string_view item, const ItemReader& after,
                std::vector<std::string>& row) {
  std::string converted;
  const std::string_view trimmed = KeyBytes(items, item, converted);
  if (trimmed.size() < 2) return true;
  const auto is = [trimmed](std::string_view key) { return TrimmedItemMatchesKey(trimmed, key); };
  // Most items of a record match no key: the letter after the opening quote rules out the rest.
  switch (trimmed[1]) {
    case 's':
      if (is("shop_cd")) {
        row[kMosCode] = items.Value(item);
      } else if (is("sat_ope")) {
        SetHours(items, item, after, row[kMosSaturdayHours]);
      } else if (const std::size_t flag = MatchingFlag(trimmed); flag < kServiceFlags.size()) {
        AddServiceFlag(flag, items.ValueHoldsOne(item), row);
      } else if (is("sort")) {
        return false;
      }
      break;
    case 'n':
      if (is("name")) row[kMosName] = items.Value(item);
      break;
    case 'z':
      if (is("zip1")) row[kMosZip] = PostalCode(items, item, after);
      break;
    case 'a':
      if (is("addr_al")) {
        row[kMosAddress] = TrimBlanks(NormalizeWidth(items.Value(item)));
      } else if (is("access")) {
        row[kMosAccess] = FlattenBreaksAndSpaces(items.Value(item));
      }
      break;
    case 't':
      if (is("tel1")) SetTelephone(items, item, after, row[kMosTelephone]);
      break;
    case 'w':
      if (is("wday_op")) SetHours(items, item, after, row[kMosWeekdayHours]);
      break;
    case 'h':
      if (is("hol_ope")) SetHours(items, item, after, row[kMosHolidayHours]);
      break;
    case 'f':
      if (is("free_te")) row[kMosNotes] = FlattenBreaksAndSpaces(items.Value(item));
      break;
    case 'l':
      if (is("lat")) {
        row[kMosLatitude] = items.Value(item);
      } else if (is("lon")) {
        row[kMosLongitude] = items.Value(item);
      }
      break;
    default:
      break;
  }
  return true;
}

}  // namespace

std::string MosItemValue(std::string_view item) {
  return ItemValue(TrimmedView(item), ValueAs::Text);  // already trimmed
}

std::vector<std::string> BuildMosStoreRow(const MosDataFile& data, const MosRecordStart& start,
                                          std::string_view siteBase,
                                          const std::function<bool()>& terminated) {
  const RecordItems items(data);
  ItemReader record = items.ReaderAt(start.mark);
  std::vector<std::string> row(kMosColumnCount);
  while (const std::optional<std::string_view> item = record.Next()) {
    if (!HandleItem(items, *item, record, row) || terminated()) break;
  }
  if (!row[kMosCode].empty()) {
    row[kMosDetailUrl] =
        std::string(siteBase) + "/shop/detail/?shop_cd=" + EncodePathSegment(row[kMosCode]);
  }
  return row;
}

void WriteMosStoreRow(WorkerThread& thread, const MosDataFile& data, const MosRecordStart& start) {
  thread.WriteStoreRow(BuildMosStoreRow(data, start, thread.Sites().mosBurger,
                                        [&thread] { return thread.Terminated(); }));
}

}  // namespace tovanel::mos
