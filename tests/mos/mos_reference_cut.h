// The record cut and row building as they were before the cut became a single pass over views:
// kept as the reference that the new cut must agree with byte for byte. Three mends since then
// apply here too: a record may start at item 0 ("pref_na" at index 8), an unterminated quoted
// item loses its last byte only when that byte is a double quote, and the store code is encoded
// in the detail page address.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "collectors/mos/mos_data_file.h"
#include "collectors/mos/mos_store_row.h"
#include "common/text.h"

namespace tovanel::mos::reference {

inline std::vector<std::string> SplitItems(std::string_view line) {
  std::vector<std::string> items;
  const std::size_t size = line.size();
  std::size_t pos = 0;
  while (pos < size) {
    if (line[pos] == '"') {
      std::string item;
      std::size_t scan = pos + 1;
      bool closed = false;
      while (scan < size) {
        if (line[scan] != '"') {
          item.push_back(line[scan++]);
        } else if (scan + 1 < size && line[scan + 1] == '"') {
          item.push_back('"');
          scan += 2;
        } else {
          closed = true;
          ++scan;
          break;
        }
      }
      if (!closed && !item.empty() && item.back() == '"') item.pop_back();
      items.push_back(std::move(item));
      pos = scan;
    } else {
      const std::size_t comma = line.find(',', pos);
      const std::size_t end = comma == std::string_view::npos ? size : comma;
      items.emplace_back(line.substr(pos, end - pos));
      pos = end;
    }
    if (pos < size && line[pos] == ',') {
      ++pos;
      if (pos == size) items.emplace_back();
    }
  }
  return items;
}

// Record starts of the prefecture: every item is tested, once per prefecture.
inline std::vector<std::size_t> FindRecordStarts(const std::vector<std::string>& items,
                                                 std::string_view prefectureName) {
  std::vector<std::size_t> starts;
  std::string prefecture;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (MatchesKey(items[i], "pref_na") && StorePrefecture(items[i], prefecture) &&
        FindText(prefecture, prefectureName) > 0 && i >= 8) {
      starts.push_back(i - 8);
    }
  }
  return starts;
}

namespace detail {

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
inline const std::array<std::string, kServiceFlags.size()>& FlagLabels() {
  static const std::array<std::string, kServiceFlags.size()> labels = [] {
    std::array<std::string, kServiceFlags.size()> converted;
    for (std::size_t i = 0; i < kServiceFlags.size(); ++i)
      converted[i] = FromUtf8(kServiceFlags[i].label);
    return converted;
  }();
  return labels;
}

// "〒" + the first three characters + "-" + the rest when the two parts make 7 bytes, else empty.
inline std::string PostalCode(const std::vector<std::string>& items, std::size_t i) {
  if (i + 1 >= items.size()) return {};
  const std::string joined = MosItemValue(items[i]) + MosItemValue(items[i + 1]);
  if (joined.size() != 7) return {};
  std::size_t split = 0;
  for (int character = 0; character < 3 && split < joined.size(); ++character) {
    split += IsLeadByte(static_cast<unsigned char>(joined[split])) ? 2 : 1;
  }
  static const std::string postalMark = FromUtf8("〒");
  return postalMark + joined.substr(0, split) + "-" + joined.substr(split);
}

// Area code, exchange and number; an area code of "null" leaves the column as it was.
inline void SetTelephone(const std::vector<std::string>& items, std::size_t i,
                         std::string& column) {
  const std::string first = ReplaceAll(MosItemValue(items[i]), "null", "");
  if (i + 2 >= items.size() || first.empty()) return;
  column = first + "-" + MosItemValue(items[i + 1]) + "-" + MosItemValue(items[i + 2]);
}

// Opening time of this item and closing time of the next; both are needed to fill the column.
inline void SetHours(const std::vector<std::string>& items, std::size_t i, std::string& column) {
  const std::string open = MosItemValue(items[i]);
  if (i + 1 >= items.size()) return;
  const std::string close = MosItemValue(items[i + 1]);
  if (open.empty() || close.empty()) return;
  static const std::string waveDash = FromUtf8("～");
  column = open + waveDash + close;
}

// Access and notes texts come with line-break tags and full-width spaces from the site's pages.
inline std::string FlattenBreaksAndSpaces(std::string_view value) {
  static const std::string fullWidthSpace = FromUtf8("　");
  std::string text = ReplaceAll(value, "<br>", " ");
  text = ReplaceAll(text, "<br />", " ");
  text = ReplaceAll(text, fullWidthSpace, " ");
  text = ReplaceAll(text, "  ", " ");
  return TrimBlanks(text);
}

// A flag is on when its value holds a "1" anywhere; its label joins the column's list.
inline void AddServiceFlag(std::size_t flag, std::string_view value,
                           std::vector<std::string>& row) {
  if (FindText(value, "1") == 0) return;
  static const std::string comma = FromUtf8("、");
  std::string& column = row[kServiceFlags[flag].column];
  if (!column.empty()) column += comma;
  column += FlagLabels()[flag];
}

// Index of the service flag whose key the trimmed item matches, or the flag count.
inline std::size_t MatchingFlag(std::string_view trimmed) {
  std::size_t flag = 0;
  while (flag < kServiceFlags.size() && !TrimmedItemMatchesKey(trimmed, kServiceFlags[flag].key)) {
    ++flag;
  }
  return flag;
}

// Handles item i with the first key it matches. Returns false at the store's "sort" item.
inline bool HandleItem(const std::vector<std::string>& items, std::size_t i,
                       std::vector<std::string>& row) {
  const std::string& item = items[i];
  const std::string_view trimmed = TrimmedView(item);
  const auto is = [trimmed](std::string_view key) { return TrimmedItemMatchesKey(trimmed, key); };
  if (is("shop_cd")) {
    row[kMosCode] = MosItemValue(item);
  } else if (is("name")) {
    row[kMosName] = MosItemValue(item);
  } else if (is("zip1")) {
    row[kMosZip] = PostalCode(items, i);
  } else if (is("addr_al")) {
    row[kMosAddress] = TrimBlanks(NormalizeWidth(MosItemValue(item)));
  } else if (is("tel1")) {
    SetTelephone(items, i, row[kMosTelephone]);
  } else if (is("wday_op")) {
    SetHours(items, i, row[kMosWeekdayHours]);
  } else if (is("sat_ope")) {
    SetHours(items, i, row[kMosSaturdayHours]);
  } else if (is("hol_ope")) {
    SetHours(items, i, row[kMosHolidayHours]);
  } else if (is("access")) {
    row[kMosAccess] = FlattenBreaksAndSpaces(MosItemValue(item));
  } else if (const std::size_t flag = MatchingFlag(trimmed); flag < kServiceFlags.size()) {
    AddServiceFlag(flag, MosItemValue(item), row);
  } else if (is("free_te")) {
    row[kMosNotes] = FlattenBreaksAndSpaces(MosItemValue(item));
  } else if (is("lat")) {
    row[kMosLatitude] = MosItemValue(item);
  } else if (is("lon")) {
    row[kMosLongitude] = MosItemValue(item);
  } else if (is("sort")) {
    return false;
  }
  return true;
}

}  // namespace detail

inline std::vector<std::string> BuildMosStoreRow(const std::vector<std::string>& items,
                                                 std::size_t start, std::string_view siteBase) {
  std::vector<std::string> row(kMosColumnCount);
  for (std::size_t i = start; i < items.size(); ++i) {
    if (!detail::HandleItem(items, i, row)) break;
  }
  if (!row[kMosCode].empty()) {
    row[kMosDetailUrl] =
        std::string(siteBase) + "/shop/detail/?shop_cd=" + EncodePathSegment(row[kMosCode]);
  }
  return row;
}

}  // namespace tovanel::mos::reference
