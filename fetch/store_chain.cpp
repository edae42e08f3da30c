/*
 * Each chain's output columns are kept in one table, in header order, with a role for every column
 * the program reads itself. Compile-time checks tie each table to its collector's column
 * constants: the count, and the position of each role that names one column. The lookup functions
 * pick a table by chain, and any value other than scMosBurger or scKfc gets the kMcDonaldsColumns
 * table. The header title lists are built from these same tables.
 */
#include "fetch/store_chain.h"

#include <algorithm>

#include "collectors/kfc/kfc_store_page.h"
#include "collectors/mcdonalds/mcdonalds_store_page.h"
#include "collectors/mos/mos_store_row.h"

namespace tovanel {
namespace {

using enum ColumnRole;

// 17 columns; Latitude is at index 14, Longitude at 15 and DetailUrl at 16.
constexpr std::array<ChainColumn, 17> kMcDonaldsColumns = {{
    {"店舗コード", Code},
    {"店舗名", Name},
    {"店舗名カナ"},
    {"郵便番号", PostalCode},
    {"住所", Address},
    {"電話番号", Telephone},
    {"平日営業時間"},
    {"土曜営業時間"},
    {"休日営業時間"},
    {"提供サービス"},
    {"最寄駅"},
    {"座席数"},
    {"駐車場台数"},
    {"備考その他"},
    {"緯度（世界測地系）", Latitude},
    {"経度（世界測地系）", Longitude},
    {"詳細ページURL", DetailUrl},
}};

// 18 columns; Code through Telephone are at 0–4, and Latitude, Longitude and DetailUrl are at
// 15–17.
constexpr std::array<ChainColumn, 18> kMosBurgerColumns = {{
    {"店舗コード", Code},
    {"店舗名", Name},
    {"郵便番号", PostalCode},
    {"住所", Address},
    {"電話番号", Telephone},
    {"平日営業時間"},
    {"土曜営業時間"},
    {"休日営業時間"},
    {"アクセス"},
    {"メニュー"},
    {"お支払い方法"},
    {"無線LAN"},
    {"サービス"},
    {"設備"},
    {"備考その他"},
    {"緯度（世界測地系）", Latitude},
    {"経度（世界測地系）", Longitude},
    {"詳細ページURL", DetailUrl},
}};

// 28 columns; Latitude, Longitude and DetailUrl are at 25–27.
constexpr std::array<ChainColumn, 28> kKfcColumns = {{
    {"店舗コード", Code},
    {"店舗名", Name},
    {"郵便番号", PostalCode},
    {"住所", Address},
    {"TEL", Telephone},
    {"FAX"},
    {"営業時間"},
    {"共通ポイント「Ponta」"},
    {"クレジットカード"},
    {"交通系ICカード"},
    {"電子マネー"},
    {"スマホ決済（QRコード）"},
    {"ジェフグルメカード利用"},
    {"ジェフグルメカード販売"},
    {"KFC a.m. ケンタッキーモーニング"},
    {"カフェメニュー"},
    {"ドライブスルー"},
    {"クラッシャーズ"},
    {"低アレルゲンメニュー"},
    {"パーキング"},
    {"無線LAN"},
    {"全面禁煙"},
    {"出前館対応"},
    {"UberEats対応"},
    {"オーナー"},
    {"緯度（世界測地系）", Latitude},
    {"経度（世界測地系）", Longitude},
    {"詳細ページURL", DetailUrl},
}};

// The roles that name one column each.
constexpr std::array<ColumnRole, 8> kOneColumnRoles = {Code,      Name,     PostalCode, Address,
                                                       Telephone, Latitude, Longitude,  DetailUrl};

// Gives the index of the first column with the role, or columns.size() when no column has it.
constexpr std::size_t IndexOfRole(std::span<const ChainColumn> columns, ColumnRole role) {
  std::size_t index = 0;
  while (index < columns.size() && columns[index].role != role) ++index;
  return index;
}

// Each collector fills its rows by its own list of columns (count, then the column of each of
// kOneColumnRoles); the compiler holds the two together.
constexpr bool Agree(std::span<const ChainColumn> columns, std::size_t count,
                     std::array<std::size_t, kOneColumnRoles.size()> at) {
  // The table and the collector must have the same number of columns.
  if (columns.size() != count) return false;
  for (std::size_t i = 0; i < kOneColumnRoles.size(); ++i) {
    const ColumnRole role = kOneColumnRoles[i];
    const auto holds = [role](const ChainColumn& column) { return column.role == role; };
    // Each role must appear exactly once, so a duplicate or a missing role fails even if the first
    // match is in the right place.
    if (std::count_if(columns.begin(), columns.end(), holds) != 1) return false;
    // The at array must list indices in the order of kOneColumnRoles.
    if (IndexOfRole(columns, role) != at[i]) return false;
  }
  return true;
}

// Any mismatch between a table and its collector's constants stops the build, so a column added to
// one must be added to the other in the same place.
static_assert(Agree(kMcDonaldsColumns, mcdonalds::kColumnCount,
                    {mcdonalds::kStoreCode, mcdonalds::kStoreName, mcdonalds::kZipCode,
                     mcdonalds::kAddress, mcdonalds::kPhone, mcdonalds::kLatitude,
                     mcdonalds::kLongitude, mcdonalds::kPageAddress}));
static_assert(Agree(kMosBurgerColumns, mos::kMosColumnCount,
                    {mos::kMosCode, mos::kMosName, mos::kMosZip, mos::kMosAddress,
                     mos::kMosTelephone, mos::kMosLatitude, mos::kMosLongitude,
                     mos::kMosDetailUrl}));
static_assert(Agree(kKfcColumns, kfc::kColumnCount,
                    {kfc::kStoreCode, kfc::kStoreName, kfc::kZipCode, kfc::kAddress, kfc::kPhone,
                     kfc::kLatitude, kfc::kLongitude, kfc::kPageAddress}));

// The views point at the literals in the constexpr tables, so they stay valid for the whole
// program.
std::vector<std::string_view> TitlesOf(std::span<const ChainColumn> columns) {
  std::vector<std::string_view> titles;
  for (const ChainColumn& column : columns) titles.push_back(column.title);
  return titles;
}

}  // namespace

// A value that matches no case falls through to the kMcDonaldsColumns label.
std::string_view ChainLabel(StoreChain chain) {
  switch (chain) {
    case scMosBurger:
      return "モスバーガー店舗";
    case scKfc:
      return "ケンタッキー店舗";
    case scMcDonalds:
      break;
  }
  return "マクドナルド店舗";
}

std::string_view StatusPrefix(StoreChain chain) {
  switch (chain) {
    case scMosBurger:
      return "モスバーガー店舗 - ";
    case scKfc:
      return "ケンタッキー店舗 - ";
    case scMcDonalds:
      break;
  }
  return "マクドナルド店舗 - ";
}

std::span<const ChainColumn> ChainColumns(StoreChain chain) {
  switch (chain) {
    case scMosBurger:
      return kMosBurgerColumns;
    case scKfc:
      return kKfcColumns;
    case scMcDonalds:
      break;
  }
  return kMcDonaldsColumns;
}

std::size_t ColumnOf(StoreChain chain, ColumnRole role) {
  // Other gives the column count, for example 17 for scMcDonalds, which is an index that no row
  // has.
  return role == Other ? ChainColumns(chain).size() : IndexOfRole(ChainColumns(chain), role);
}

ColumnRole RoleOf(StoreChain chain, std::size_t column) {
  const std::span<const ChainColumn> columns = ChainColumns(chain);
  // An index past the last column gives Other rather than reading out of range.
  return column < columns.size() ? columns[column].role : Other;
}

const std::vector<std::string_view>& HeaderTitles(StoreChain chain) {
  // Each list is built once, on first call, and shared by reference after that.
  static const std::vector<std::string_view> kMcDonalds = TitlesOf(kMcDonaldsColumns);
  static const std::vector<std::string_view> kMosBurger = TitlesOf(kMosBurgerColumns);
  static const std::vector<std::string_view> kKfc = TitlesOf(kKfcColumns);
  switch (chain) {
    case scMosBurger:
      return kMosBurger;
    case scKfc:
      return kKfc;
    case scMcDonalds:
      break;
  }
  return kMcDonalds;
}

}  // namespace tovanel
