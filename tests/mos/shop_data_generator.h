// A MOS Burger data file of any size in the layout of the real one: one line of JSON, ", "
// between items, each store's "pref_name" eight items after its first item and "sort" last.
// Store i lies in prefecture i % 47, so every prefecture gets its share.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "fetch/store_chain.h"

namespace tovanel::testing {

// The shop code of store i ("1" + five digits).
inline std::string GeneratedShopCode(int i) {
  std::string digits = std::to_string(i % 100000);
  return "1" + std::string(5 - digits.size(), '0') + digits;
}

// Stores of the prefecture (list index 0-46) among the first storeCount generated stores.
inline int GeneratedStoresOf(int prefectureIndex, int storeCount) {
  return storeCount / 47 + (prefectureIndex < storeCount % 47 ? 1 : 0);
}

inline std::string GeneratedShopRecord(int i) {
  static constexpr std::array<std::string_view, 6> kTowns = {
      "中央区銀座", "港区芝浦", "北区赤羽", "緑区中山町", "西区南幸", "東区日吉町"};
  static constexpr std::array<std::string_view, 4> kStations = {
      "JR線　中央駅より徒歩3分", "地下鉄本町駅2番出口<br>徒歩1分", "市営バス市役所前下車すぐ",
      "私鉄線北口より徒歩5分<br />駐車場あり"};
  const std::string_view prefecture = kPrefectureNames[static_cast<std::size_t>(i % 47)];
  const std::string code = GeneratedShopCode(i);
  const std::string n = std::to_string(i);
  const std::string_view town = kTowns[static_cast<std::size_t>(i % kTowns.size())];
  std::string r;
  r.reserve(3600);
  r += "{\"id\": " + n + ", \"shop_cd\": \"" + code + "\", \"name\": \"モスバーガー" +
       std::string(town) + n + "号店\", \"zip1\": \"" + std::to_string(100 + i % 900) +
       "\", \"zip2\": \"" + std::to_string(1000 + i % 9000) + "\", \"pref_cd\": \"" +
       std::to_string(i % 47 + 1) + "\", \"city_cd\": \"" + std::to_string(10000 + i % 90000) +
       "\", \"open_date\": \"2001-04-01\", \"pref_name\": \"" + std::string(prefecture) + "\"";
  r += ", \"shop_kana\": \"モスバーガー" + n + "ゴウテン\"";
  r += ", \"addr_all\": \"" + std::string(prefecture) + std::string(town) + "１－２－" +
       std::to_string(i % 50 + 1) + "　モスビル１Ｆ\"";
  r += ", \"tel1\": \"0" + std::to_string(3 + i % 97) + "\", \"tel2\": \"" +
       std::to_string(100 + i % 900) + "\", \"tel3\": \"" + std::to_string(1000 + i % 9000) + "\"";
  r += ", \"wday_open\": \"07:00\", \"wday_close\": \"23:00\", \"sat_open\": \"07:00\", "
       "\"sat_close\": \"23:00\", \"hol_open\": \"08:00\", \"hol_close\": \"22:00\"";
  r += ", \"access\": \"" + std::string(kStations[static_cast<std::size_t>(i % kStations.size())]) +
       "\"";
  for (int flag = 1; flag <= 20; ++flag) {
    r += ", \"sv" + std::string(flag < 10 ? "0" : "") + std::to_string(flag) + "\": \"" +
         ((i + flag) % 3 == 0 ? "1" : "0") + "\"";
  }
  r += ", \"free_text\": "
       "\"季節限定メニュー販売中。営業時間は店舗の都合により変更となる場合がございます。"
       "年末年始の営業時間は10:00〜18:00です。\"";
  r += ", \"info_text\": \"";
  for (int line = 0; line < 19; ++line) {
    r += "モスバーガーは国産の野菜にこだわり、ご注文をいただいてからお作りしています。";
  }
  r += "\", \"img_url\": \"https://example.com/images/shop/" + code + ".jpg\"";
  r += ", \"lat\": \"35." + std::to_string(100000 + i % 800000) + "\", \"lon\": \"139." +
       std::to_string(100000 + i % 800000) + "\", \"sort\": " + n + "}";
  return r;
}

// The whole file (UTF-8, one line with a final line break).
inline std::string GenerateShopData(int storeCount) {
  std::string data =
      "{\"updated\": \"2024-06-01 04:00:00\", \"count\": " + std::to_string(storeCount) +
      ", \"shop\": [";
  for (int i = 0; i < storeCount; ++i) {
    if (i > 0) data += ", ";
    data += GeneratedShopRecord(i);
  }
  data += "]}\n";
  return data;
}

// What GenerateRandomShopData mixes into the values and keys besides the awkward cases of the
// real file.
enum class OddBytes {
  // Valid UTF-8 with the characters whose Shift_JIS form is unusual: a trail byte that is a key's
  // first letter right before the rest of the key, one-byte forms (half-width katakana, "¥" as
  // 0x5C, "‾" as 0x7E), characters the code page lacks, two- and four-byte sequences.
  Valid,
  // The same and malformed sequences too: overlong forms of a double quote, a comma and a blank,
  // stray continuation bytes, surrogates, sequences cut short or past U+10FFFF.
  Malformed,
};

// A character whose Shift_JIS trail byte is the letter: the key after it is matched from there.
inline std::string LeadBeforeLetter(char letter) {
  return ToUtf8(std::string("\x83") + letter);
}

// A text of unusual characters (or bytes) to put anywhere in a value or before a key.
inline std::string OddText(std::mt19937& random, OddBytes odd) {
  static constexpr std::array<std::string_view, 12> kValid = {
      "\xC2\xA5",                  // "¥", 0x5C
      "\xE2\x80\xBE",              // "‾", 0x7E
      "\xEF\xBD\xB1\xEF\xBE\x9E",  // half-width "ｱﾞ"
      "\xC3\xA9",                  // "é": not in the code page
      "\xC3\x97",                  // "×": two bytes in both
      "\xE4\xB8\x82",              // a kanji the code page lacks
      "\xE2\x80\x94",              // "—"
      "\xF0\x9F\x8D\x94",          // an emoji
      "\xEF\xBC\x82",              // full-width double quote
      "\xEF\xBC\x8C",              // full-width comma
      "\xE3\x80\x80",              // full-width space
      "\xEF\xBF\xBD"};
  static constexpr std::array<std::string_view, 14> kMalformed = {
      "\xC0\xA2",          // an overlong double quote
      "\xE0\x80\xAC",      // an overlong comma
      "\xC0\xA0",          // an overlong blank
      "\xF0\x80\x80\xA2",  // a four-byte overlong double quote
      "\x80",              // a stray continuation byte
      "\xBF\xA2",          // a stray continuation byte and one after it
      "\xED\xA0\x80",      // a surrogate
      "\xE3\x81",          // cut short
      "\xF0\x9F\x8D",      // cut short
      "\xF4\x90\x80\x80",  // past U+10FFFF
      "\xF5\x80\x80",      // a byte that never opens a sequence
      "\xFF",
      "\xC1\xBF",
      "\xE3"};
  const bool malformed = odd == OddBytes::Malformed && random() % 3 == 0;
  if (malformed) return std::string(kMalformed[random() % kMalformed.size()]);
  if (random() % 4 == 0) {
    static constexpr std::string_view kLetters = "psnzatwhflxyd";
    return LeadBeforeLetter(kLetters[random() % kLetters.size()]);
  }
  return std::string(kValid[random() % kValid.size()]);
}

// A data file with the awkward cases of the real one mixed in at random: commas inside values,
// items that open with a double quote (no blank after the comma), doubled and unterminated
// quotes, stores without "sort" or without keys, "pref_name" without ":", store prefectures that
// hold another prefecture's name, nulls, emoji and line-break tags. The first store may begin at
// item 0. One line; the same draw gives the same file. With odd bytes, unusual characters (and
// malformed bytes) come in too, among them keys opened by a character whose Shift_JIS trail
// byte is the key's first letter.
inline std::string GenerateRandomShopData(std::uint32_t draw, int storeCount,
                                          std::optional<OddBytes> odd = std::nullopt) {
  std::mt19937 random(draw);
  const auto pick = [&random](std::size_t count) { return random() % count; };
  const auto chance = [&random](unsigned percent) { return random() % 100 < percent; };
  static constexpr std::array<std::string_view, 14> kValues = {"1",
                                                               "0",
                                                               "null",
                                                               "",
                                                               "07:00",
                                                               "23:00",
                                                               "160",
                                                               "0022",
                                                               "03",
                                                               "モスバーガー新宿店",
                                                               "東京都府中市, 宮町1-50",
                                                               "ａ\"\"ｂ",
                                                               "限定🍔<br>１２３－４５　６",
                                                               "x,y,z"};
  static constexpr std::array<std::string_view, 8> kOddPrefectures = {
      "東京都府中市",
      " 東 京 都 ",
      "大阪府大阪市北区梅田東京都ビル",
      "京都",
      "ｓ結椏s",
      "神奈川県横浜市",
      "",
      "北海道🍔"};
  static constexpr std::array<std::string_view, 40> kKeys = {
      "id",         "shop_cd",   "name",      "zip1",     "zip2",      "pref_cd", "city_cd",
      "open_date",  "pref_name", "addr_all",  "tel1",     "tel2",      "tel3",    "wday_open",
      "wday_close", "sat_open",  "sat_close", "hol_open", "hol_close", "access",  "sv01",
      "sv02",       "sv05",      "sv06",      "sv07",     "sv08",      "sv10",    "sv11",
      "sv12",       "sv14",      "sv15",      "sv16",     "sv17",      "sv18",    "sv20",
      "free_text",  "name_en",   "lat",       "lon",      "sort"};
  std::string data = chance(30) ? "[" : "{\"updated\": \"2024-06-01\", \"shop\": [";
  for (int i = 0; i < storeCount; ++i) {
    if (i > 0) data += chance(97) ? ", " : ",";
    data += "{";
    bool first = true;
    for (const std::string_view key : kKeys) {
      if (key != "pref_name" && chance(4)) continue;  // a key the store lacks
      if (key == "sort" && chance(5)) continue;       // runs into the next store
      if (!first) data += chance(96) ? ", " : ",";    // without a blank: a quoted item
      first = false;
      if (odd && chance(3)) {
        // The key's opening quote turns into a character whose last byte is the key's letter.
        data += LeadBeforeLetter(key[0]) + std::string(key.substr(1)) + "\"";
      } else {
        if (odd && chance(2)) data += OddText(random, *odd);  // before the opening quote
        data += "\"" + std::string(key) + "\"";
      }
      if (key == "pref_name" && chance(2)) continue;  // no ":" at all
      data += ": ";
      std::string value;
      if (key == "pref_name") {
        value = chance(85) ? std::string(kPrefectureNames[pick(kPrefectureNames.size())])
                           : std::string(kOddPrefectures[pick(kOddPrefectures.size())]);
      } else if (key == "shop_cd" || key == "id" || key == "sort") {
        value = std::to_string(i) + (chance(3) ? "/?x" : "");
      } else {
        value = std::string(kValues[pick(kValues.size())]);
      }
      if (odd && chance(15)) {
        std::size_t at = pick(value.size() + 1);
        while (at > 0 && at < value.size() && (value[at] & 0xC0) == 0x80) --at;  // a boundary
        value.insert(at, OddText(random, *odd));
      }
      if (odd && key == "pref_name" && chance(10)) value = OddText(random, *odd) + value;
      data += value == "null" || (key == "sort" && chance(50)) ? value : "\"" + value + "\"";
    }
    data += "}";
  }
  const std::size_t ending = pick(4);
  if (ending == 0) data += "]}";
  if (ending == 1) data += ", \"tail\": \"東京";  // an unterminated quote at the very end
  if (ending == 2) data += ",\"東京都";
  if (ending == 3) data += ",";
  if (odd && chance(30)) data = " \t" + data + OddText(random, *odd) + " ";
  if (odd && chance(10)) data += OddText(random, *odd);  // perhaps cut short at the very end
  return data + "\n";
}

}  // namespace tovanel::testing
