// The chains, the prefecture list and the fixed texts that go with them (UTF-8 literals).
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace tovanel {

enum StoreChain { scMcDonalds = 0, scMosBurger = 1, scKfc = 2 };

// The 47 prefectures in list order; index + 1 is the JIS X 0401 code.
inline constexpr std::array<std::string_view, 47> kPrefectureNames = {
    "北海道", "青森県", "岩手県", "宮城県", "秋田県", "山形県",   "福島県", "茨城県",
    "栃木県", "群馬県", "埼玉県", "千葉県", "東京都", "神奈川県", "新潟県", "富山県",
    "石川県", "福井県", "山梨県", "長野県", "岐阜県", "静岡県",   "愛知県", "三重県",
    "滋賀県", "京都府", "大阪府", "兵庫県", "奈良県", "和歌山県", "鳥取県", "島根県",
    "岡山県", "広島県", "山口県", "徳島県", "香川県", "愛媛県",   "高知県", "福岡県",
    "佐賀県", "長崎県", "熊本県", "大分県", "宮崎県", "鹿児島県", "沖縄県"};

// "マクドナルド店舗", "モスバーガー店舗" or "ケンタッキー店舗": the radio caption and file name
// stem.
std::string_view ChainLabel(StoreChain chain);
// The status line prefix, the chain label followed by " - ".
std::string_view StatusPrefix(StoreChain chain);
// What a column holds, where the program itself reads it; every other column is Other and only
// passed on.
enum class ColumnRole {
  Other,
  Code,
  Name,
  PostalCode,
  Address,
  Telephone,
  Latitude,
  Longitude,
  DetailUrl,  // the store's page on the chain's site, built from the code
};

// One column of a chain's store list.
struct ChainColumn {
  std::string_view title;  // the header title, UTF-8
  ColumnRole role = ColumnRole::Other;
};

// The chain's columns in header order (17, 18 or 28): the one place that knows them. Every
// reader, writer and comparison finds a column here, never by its position or its title.
std::span<const ChainColumn> ChainColumns(StoreChain chain);
// The column of the role. Every chain has exactly one column of each role but Other; Other
// gives the number of columns, a column no row has.
std::size_t ColumnOf(StoreChain chain, ColumnRole role);
// The role of the column; Other also for a column past the last.
ColumnRole RoleOf(StoreChain chain, std::size_t column);
// The CSV header titles of the chain, in column order.
const std::vector<std::string_view>& HeaderTitles(StoreChain chain);

}  // namespace tovanel
