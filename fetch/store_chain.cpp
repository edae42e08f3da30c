#include "fetch/store_chain.h"

namespace tovanel {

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

const std::vector<std::string_view>& HeaderTitles(StoreChain chain) {
  static const std::vector<std::string_view> kMcDonalds = {
      "店舗コード",         "店舗名",       "店舗名カナ",
      "郵便番号",           "住所",         "電話番号",
      "平日営業時間",       "土曜営業時間", "休日営業時間",
      "提供サービス",       "最寄駅",       "座席数",
      "駐車場台数",         "備考その他",   "緯度（世界測地系）",
      "経度（世界測地系）", "詳細ページURL"};
  static const std::vector<std::string_view> kMosBurger = {
      "店舗コード",         "店舗名",       "郵便番号",     "住所",
      "電話番号",           "平日営業時間", "土曜営業時間", "休日営業時間",
      "アクセス",           "メニュー",     "お支払い方法", "無線LAN",
      "サービス",           "設備",         "備考その他",   "緯度（世界測地系）",
      "経度（世界測地系）", "詳細ページURL"};
  static const std::vector<std::string_view> kKfc = {"店舗コード",
                                                     "店舗名",
                                                     "郵便番号",
                                                     "住所",
                                                     "TEL",
                                                     "FAX",
                                                     "営業時間",
                                                     "共通ポイント「Ponta」",
                                                     "クレジットカード",
                                                     "交通系ICカード",
                                                     "電子マネー",
                                                     "スマホ決済（QRコード）",
                                                     "ジェフグルメカード利用",
                                                     "ジェフグルメカード販売",
                                                     "KFC a.m. ケンタッキーモーニング",
                                                     "カフェメニュー",
                                                     "ドライブスルー",
                                                     "クラッシャーズ",
                                                     "低アレルゲンメニュー",
                                                     "パーキング",
                                                     "無線LAN",
                                                     "全面禁煙",
                                                     "出前館対応",
                                                     "UberEats対応",
                                                     "オーナー",
                                                     "緯度（世界測地系）",
                                                     "経度（世界測地系）",
                                                     "詳細ページURL"};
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
