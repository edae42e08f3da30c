#include "cli/cli_options.h"

#include <algorithm>
#include <set>

namespace tovanel {
namespace {

std::optional<StoreChain> ChainNamed(const QString& name) {
  if (name == QStringLiteral("mcdonalds")) return scMcDonalds;
  if (name == QStringLiteral("mos")) return scMosBurger;
  if (name == QStringLiteral("kfc")) return scKfc;
  return std::nullopt;
}

// A prefecture given by its name as listed or by its code 1-47.
std::optional<int> PrefectureIndex(const QString& value) {
  bool isNumber = false;
  const int code = value.toInt(&isNumber);
  if (isNumber) {
    if (code >= 1 && code <= static_cast<int>(kPrefectureNames.size())) return code - 1;
    return std::nullopt;
  }
  const std::string name = value.trimmed().toStdString();
  for (std::size_t i = 0; i < kPrefectureNames.size(); ++i) {
    if (kPrefectureNames[i] == name) return static_cast<int>(i);
  }
  return std::nullopt;
}

std::string Utf8(const QString& text) {
  return text.toStdString();
}

class Parser {
 public:
  explicit Parser(const QStringList& arguments) : arguments_(arguments) {}
  CliParseResult Run();

 private:
  bool TakeValue(int& index, QString& value);
  bool ReadOption(int& index);
  CliParseResult Fail(const std::string& message) { return {std::nullopt, message}; }
  CliParseResult Finish();

  const QStringList& arguments_;
  CliOptions options_;
  std::optional<StoreChain> chain_;
  std::set<int> prefectures_;
  bool allPrefectures_ = false;
  bool refreshCities_ = false;
  std::optional<std::filesystem::path> output_;
  std::string error_;
};

bool Parser::TakeValue(int& index, QString& value) {
  const QString& option = arguments_[index];
  if (index + 1 >= arguments_.size()) {
    error_ = Utf8(option) + " には値が必要です。";
    return false;
  }
  value = arguments_[++index];
  return true;
}

bool Parser::ReadOption(int& index) {
  const QString& option = arguments_[index];
  QString value;
  if (option == QStringLiteral("--chain")) {
    if (!TakeValue(index, value)) return false;
    chain_ = ChainNamed(value);
    if (!chain_) error_ = "チェーン名「" + Utf8(value) + "」は使えません（mcdonalds, mos, kfc）。";
    return chain_.has_value();
  }
  if (option == QStringLiteral("--prefecture")) {
    if (!TakeValue(index, value)) return false;
    const auto prefecture = PrefectureIndex(value);
    if (!prefecture)
      error_ = "都道府県「" + Utf8(value) + "」が見つかりません（名前または1〜47）。";
    if (prefecture) prefectures_.insert(*prefecture);
    return prefecture.has_value();
  }
  if (option == QStringLiteral("--output")) {
    if (!TakeValue(index, value)) return false;
    output_ = std::filesystem::path(value.toStdString());
    return true;
  }
  if (option == QStringLiteral("--all-prefectures")) return allPrefectures_ = true;
  if (option == QStringLiteral("--refresh-cities")) return refreshCities_ = true;
  error_ = "不明なオプションです: " + Utf8(option);
  return false;
}

CliParseResult Parser::Run() {
  for (int index = 1; index < arguments_.size(); ++index) {
    const QString& argument = arguments_[index];
    if (argument == QStringLiteral("--help") || argument == QStringLiteral("-h")) {
      options_.command = CliOptions::Command::Help;
      return {options_, {}};
    }
    if (argument == QStringLiteral("--version")) {
      options_.command = CliOptions::Command::Version;
      return {options_, {}};
    }
    if (!ReadOption(index)) return Fail(error_);
  }
  return Finish();
}

CliParseResult Parser::Finish() {
  if (refreshCities_) {
    if (chain_ || !prefectures_.empty() || allPrefectures_ || output_) {
      return Fail("--refresh-cities は他のオプションと一緒に使えません。");
    }
    options_.command = CliOptions::Command::RefreshCities;
    return {options_, {}};
  }
  if (!chain_) return Fail("--chain を指定してください（mcdonalds, mos, kfc）。");
  if (allPrefectures_ && !prefectures_.empty()) {
    return Fail("--prefecture と --all-prefectures は一緒に使えません。");
  }
  if (!allPrefectures_ && prefectures_.empty()) {
    return Fail("都道府県を --prefecture または --all-prefectures で指定してください。");
  }
  if (!output_ || output_->empty()) return Fail("--output で保存先のファイルを指定してください。");
  options_.chain = *chain_;
  if (allPrefectures_) {
    for (int i = 0; i < static_cast<int>(kPrefectureNames.size()); ++i) prefectures_.insert(i);
  }
  options_.prefectureIndexes.assign(prefectures_.begin(), prefectures_.end());
  options_.output = *output_;
  return {options_, {}};
}

}  // namespace

CliParseResult ParseCliOptions(const QStringList& arguments) {
  return Parser(arguments).Run();
}

std::string CliUsage() {
  return "使い方:\n"
         "  tovanel-cli --chain mcdonalds|mos|kfc (--prefecture 都道府県)... --output FILE\n"
         "  tovanel-cli --chain mcdonalds|mos|kfc --all-prefectures --output FILE\n"
         "  tovanel-cli --refresh-cities\n"
         "  tovanel-cli --help | --version\n"
         "\n"
         "  --prefecture  都道府県名（例: 東京都）またはコード 1〜47。何度でも指定できます。\n"
         "                一覧の順に、それぞれ1回だけ取得します。\n"
         "  --output      "
         "CSVファイルの保存先。指定したパスにそのまま書き込みます（既存は置き換え）。\n"
         "\n"
         "終了コード: 0 書き込み完了 / 1 他のTovanelが実行中 / 2 使い方の誤り / 3 該当店舗なし /\n"
         "            4 サイトにアクセスできない / 5 ファイルに書き込めない / 130 中断\n";
}

}  // namespace tovanel
