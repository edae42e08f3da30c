#include "collectors/kfc/kfc_store_page.h"

#include <optional>

#include "common/lines.h"
#include "common/text.h"

namespace tovanel::kfc {
namespace {

enum class KeyHandling {
  kPlain,        // the value
  kMark,         // "〇", "×" or empty
  kHoursPiece,   // appended to the hours with its prefix
  kList,         // card or e-money entries that follow
  kTransitNote,  // the fixed note when the value is 1
  kFirstValue,   // only while the column is still empty
  kAddress,      // the value, and the end of the reading
};

struct KeyRule {
  std::string_view key;  // UTF-8
  KeyHandling handling;
  Column column;
  std::string_view extra;  // UTF-8: the hours prefix or the list word
};

// Tried in this order; the first key that matches an item handles it.
constexpr KeyRule kKeyTable[] = {
    {"郵便番号", KeyHandling::kPlain, kZipCode, ""},
    {"オーナー", KeyHandling::kPlain, kOwner, ""},
    {"tel", KeyHandling::kPlain, kPhone, ""},
    {"FAX", KeyHandling::kPlain, kFax, ""},
    {"平日営業時間", KeyHandling::kHoursPiece, kHours, "平日/"},
    {"土日祝営業時間", KeyHandling::kHoursPiece, kHours, "土日祝/"},
    {"営業時間備考", KeyHandling::kHoursPiece, kHours, ""},
    {"ドライブスルー", KeyHandling::kMark, kDriveThrough, ""},
    {"パーキング", KeyHandling::kMark, kParking, ""},
    {"ジェフグルメカード利用", KeyHandling::kMark, kGourmetCardUse, ""},
    {"ジェフグルメカード販売", KeyHandling::kMark, kGourmetCardSale, ""},
    {"ponta", KeyHandling::kMark, kPonta, ""},
    {"無線LAN対応", KeyHandling::kMark, kWirelessLan, ""},
    {"ケンタッキーモーニング", KeyHandling::kMark, kMorningMenu, ""},
    {"禁煙", KeyHandling::kMark, kNoSmoking, ""},
    {"クレジットカード", KeyHandling::kList, kCreditCards, "クレジットカード"},
    {"低アレルゲンメニュー", KeyHandling::kMark, kLowAllergenMenu, ""},
    {"カフェメニュー", KeyHandling::kMark, kCafeMenu, ""},
    {"QRコード決済", KeyHandling::kMark, kQrCodePayment, ""},
    {"交通系ICカード", KeyHandling::kTransitNote, kTransitCards, ""},
    {"電子マネー", KeyHandling::kList, kElectronicMoney, "電子マネー"},
    {"Uber実施有無", KeyHandling::kMark, kUberEats, ""},
    {"出前館実施有無", KeyHandling::kMark, kDemaeCan, ""},
    {"クラッシャーズ", KeyHandling::kMark, kCrushers, ""},
    {"name", KeyHandling::kFirstValue, kStoreName, ""},
    {"latitude", KeyHandling::kFirstValue, kLatitude, ""},
    {"longitude", KeyHandling::kFirstValue, kLongitude, ""},
    {"address", KeyHandling::kAddress, kAddress, ""},
};

// A key rule with its texts in Shift_JIS; the key is searched with its closing double quote.
struct SjisKeyRule {
  std::string quotedKey;
  KeyHandling handling;
  Column column;
  std::string extra;
};

const std::vector<SjisKeyRule>& SjisKeyTable() {
  static const std::vector<SjisKeyRule> table = [] {
    std::vector<SjisKeyRule> rules;
    for (const KeyRule& rule : kKeyTable) {
      rules.push_back(
          {FromUtf8(rule.key) + "\"", rule.handling, rule.column, FromUtf8(rule.extra)});
    }
    return rules;
  }();
  return table;
}

const SjisKeyRule* MatchKey(std::string_view item) {
  // Every key is searched with its closing quote: an item without a quote holds none.
  if (item.find('"') == std::string_view::npos) return nullptr;
  for (const SjisKeyRule& rule : SjisKeyTable()) {
    if (FindText(item, rule.quotedKey) > 0) return &rule;
  }
  return nullptr;
}

// The items of the data line from some point on, one at a time: from a vector of views, or cut
// from the line as they are read. Ahead() is an independent cursor from the same point, for
// looking ahead; an item stays valid until the next Next() of the cursor that gave it.
class VectorItems {
 public:
  VectorItems(const std::vector<std::string_view>& items, std::size_t from)
      : items_(&items), next_(from) {}
  std::optional<std::string_view> Next() {
    if (next_ >= items_->size()) return std::nullopt;
    return (*items_)[next_++];
  }
  VectorItems Ahead() const { return *this; }

 private:
  const std::vector<std::string_view>* items_;
  std::size_t next_;
};

class LineItems {
 public:
  LineItems(std::string_view line, ItemMark from) : line_(line), reader_(line, from) {}
  std::optional<std::string_view> Next() { return reader_.Next(); }
  LineItems Ahead() const { return LineItems(line_, reader_.Mark()); }

 private:
  std::string_view line_;
  ItemReader reader_;
};

void AppendHoursPiece(std::string& hours, const std::string& prefix, const std::string& value) {
  if (value.empty()) return;
  if (!hours.empty()) hours += ' ';
  hours += prefix + value;
}

// The brand of an entry such as "クレジットカード：VISA": 1; nothing when its value is not 1.
std::optional<std::string> EntryBrand(std::string_view entry) {
  static const std::string kFullWidthColon = FromUtf8("：");
  const std::string value = ItemValue(ReplaceAll(TrimBlanks(entry), kFullWidthColon, ":"));
  if (FindText(value, ": 1") == 0) return std::nullopt;
  return value.substr(0, FindText(value, ":") - 1);
}

// The brands of the entries that entries gives, which starts after the list item.
template <class Items>
std::string BrandsAfter(Items entries, std::string_view word, const StopRequested& stopRequested) {
  std::string list;
  for (std::size_t k = 1; k <= kMaxListEntries; ++k) {
    if (stopRequested()) break;
    const std::optional<std::string_view> entry = entries.Next();
    // The line's last item is never read as an entry.
    if (!entry || !entries.Ahead().Next()) break;
    if (FindText(*entry, word) == 0) break;
    const std::optional<std::string> brand = EntryBrand(*entry);
    if (!brand) continue;
    if (!list.empty()) list += " / ";
    list += *brand;
  }
  return TrimBlanks(list);
}

// Handles an item with its rule (after: the items that follow it); false once the reading must
// end.
template <class Items>
bool ApplyKey(const SjisKeyRule& rule, std::string_view rawItem, const Items& after,
              std::vector<std::string>& row, const StopRequested& stopRequested) {
  static const std::string kTransitNote = FromUtf8("〇 ※PiTaPaはご利用いただけません。");
  const std::string item = TrimBlanks(rawItem);
  std::string& column = row[rule.column];
  switch (rule.handling) {
    case KeyHandling::kPlain:
      column = ItemValue(item);
      break;
    case KeyHandling::kMark:
      column = ItemValue(item, ValueAs::Mark);
      break;
    case KeyHandling::kHoursPiece:
      AppendHoursPiece(column, rule.extra, ItemValue(item));
      break;
    case KeyHandling::kList:
      if (ItemValue(item) == "1") column = BrandsAfter(after.Ahead(), rule.extra, stopRequested);
      break;
    case KeyHandling::kTransitNote:
      if (ItemValue(item) == "1") column = kTransitNote;
      break;
    case KeyHandling::kFirstValue:
      if (column.empty()) column = ItemValue(item);
      break;
    case KeyHandling::kAddress:
      column = ItemValue(item);
      return false;
  }
  return true;
}

template <class Items>
void ReadItemsOf(Items items, std::vector<std::string>& row, const StopRequested& stopRequested) {
  while (const std::optional<std::string_view> item = items.Next()) {
    const SjisKeyRule* rule = MatchKey(*item);
    if (rule != nullptr && !ApplyKey(*rule, *item, items, row, stopRequested)) break;
    if (stopRequested()) break;
  }
}

// The data line of one page line, or nothing.
std::optional<std::string> DataLineOf(std::string_view line) {
  const std::string_view trimmed = TrimmedView(line);
  // The first byte is not looked at: the data line opens with one byte before "cons".
  if (BytesAt(trimmed, 2, 5) == "cons" && FindText(trimmed, "CURRENT_POINT") > 0) {
    return FromUtf8(trimmed);
  }
  return std::nullopt;
}

}  // namespace

std::string FindDataLine(const std::vector<std::string>& pageLines,
                         const StopRequested& stopRequested) {
  for (const std::string& line : pageLines) {
    if (std::optional<std::string> data = DataLineOf(line)) return std::move(*data);
    if (stopRequested()) break;
  }
  return {};
}

std::string FindDataLineOfPage(std::string_view page, const StopRequested& stopRequested) {
  LineReader lines(page);
  while (const std::optional<std::string_view> line = lines.Next()) {
    if (std::optional<std::string> data = DataLineOf(*line)) return std::move(*data);
    if (stopRequested()) break;
  }
  return {};
}

void ReadItems(const std::vector<std::string_view>& items, std::vector<std::string>& row,
               const StopRequested& stopRequested) {
  ReadItemsOf(VectorItems(items, 0), row, stopRequested);
}

void ReadDataLineItems(std::string_view dataLine, std::vector<std::string>& row,
                       const StopRequested& stopRequested) {
  ReadItemsOf(LineItems(dataLine, {}), row, stopRequested);
}

std::string BrandListText(const std::vector<std::string_view>& items, std::size_t index,
                          std::string_view word, const StopRequested& stopRequested) {
  return BrandsAfter(VectorItems(items, index + 1), word, stopRequested);
}

void ReadStorePageFile(const std::filesystem::path& page, std::vector<std::string>& row,
                       const StopRequested& stopRequested) {
  std::string dataLine = FindDataLineOfPage(ReadPage(page), stopRequested);
  if (!dataLine.empty()) ReadDataLineItems(dataLine, row, stopRequested);
}

namespace {

constexpr UserAgent kStorePageAgent = UserAgent::Desktop;
constexpr int kPauseAfterStorePage = 800;

}  // namespace

void CollectKfcStore(WorkerThread& thread, const std::string& code) {
  std::vector<std::string> row(kColumnCount);
  const std::string pageAddress = thread.Sites().kfcSearch + "/map/" + EncodePathSegment(code);
  (void)thread.Download(pageAddress, thread.TempFile(), kStorePageAgent);
  thread.Pause(kPauseAfterStorePage);

  ReadStorePageFile(thread.TempFile(), row, thread.StopRequest());

  row[kStoreCode] = code;
  row[kPageAddress] = pageAddress;
  thread.WriteStoreRow(row);
}

}  // namespace tovanel::kfc
