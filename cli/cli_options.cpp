/*
 * Turns the argument list into CliOptions or a Japanese error message, and builds the help text.
 * ParseCliOptions registers every entry of kOptions with QCommandLineParser. When Qt rejects the
 * line, ExplainParseFailure words the failure; otherwise Reader checks each value on its own, then
 * picks the command (help and version first, then --refresh-cities, then --diff, else a fetch) and
 * applies that command's rules. The same kOptions table feeds both the Qt options and the rows of
 * CliUsage, so an entry added there is both parsed and listed.
 */
#include "cli/cli_options.h"

#include <QCommandLineParser>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

#include "common/file_kind.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {
namespace {

// One option of the command line: how Qt reads it and the one line --help shows for it.
struct OptionEntry {
  const char* shortName;  // "" when there is none
  const char* longName;
  const char* valueName;  // "" for a flag
  // The left column of --help, which may differ from valueName: --diff shows two files yet names
  // no value, since they come as positional arguments.
  const char* helpSyntax;
  const char* helpText;  // UTF-8
};

// The order here is the order of rows in --help. The size must equal the entries listed, since any
// entry left out would hold null name pointers that every loop below reads.
constexpr std::array<OptionEntry, 13> kOptions = {{
    {"", "chain", "CHAIN", "--chain CHAIN", "チェーン: mcdonalds, mos, kfc（大文字も可）"},
    {"", "prefecture", "PREF", "--prefecture PREF",
     "都道府県名（東京都など）かコード1〜47。繰り返し可"},
    {"", "all-prefectures", "", "--all-prefectures", "47都道府県すべてを取得"},
    {"", "output", "FILE", "--output FILE",
     "保存先（既存は置き換え）。- で標準出力（既定は UTF-8 のテキスト）"},
    {"", "format", "FORMAT", "--format FORMAT", "sjis-csv（既定）, utf8-csv, xlsx, geojson"},
    {"", "compare", "EARLIER", "--compare EARLIER", "前回のファイルと比べ、変更点を出力の隣に書く"},
    {"", "resume", "", "--resume", "同じ出力の中断した取得を、書き込めていない店舗から続ける"},
    {"", "failed-list", "FILE", "--failed-list FILE",
     "取得できなかった店舗（コード・ページ・原因）を FILE に書く"},
    {"", "diff", "", "--diff EARLIER NEWER", "取得せずに2つのファイルを比べ、変更点を書く"},
    {"", "refresh-cities", "", "--refresh-cities",
     "市区町村テーブルを MOS Burger のサイトから作り直す"},
    {"q", "quiet", "", "-q, --quiet", "進行状況を出さない（要約とエラーは出す）"},
    {"h", "help", "", "-h, --help", "この説明を表示"},
    {"v", "version", "", "-v, --version", "バージョンを表示"},
}};

// Shown in messages, so it must name exactly what ChainNamed accepts.
constexpr const char* kChainNames = "mcdonalds, mos, kfc";

// toStdString encodes as UTF-8, so user text joins the UTF-8 Japanese messages unchanged.
std::string Utf8(const QString& text) {
  return text.toStdString();
}

QString Q(const char* text) {
  return QString::fromUtf8(text);
}

std::filesystem::path PathOf(const QString& value) {
  return std::filesystem::path(value.toStdString());
}

// An entry takes a value exactly when it names one; --diff names none, so its files are left to
// the positional arguments.
bool TakesValue(const OptionEntry& entry) {
  return entry.valueName[0] != '\0';
}

// Matches a name given without dashes against long names and, where set, short names; an unknown
// name gives nullptr.
const OptionEntry* EntryNamed(const QString& name) {
  for (const OptionEntry& entry : kOptions) {
    if (name == Q(entry.longName) || (entry.shortName[0] != '\0' && name == Q(entry.shortName)))
      return &entry;
  }
  return nullptr;
}

// A flag passes an empty value name, which Qt reads as an option without a value.
QCommandLineOption QtOption(const OptionEntry& entry) {
  QStringList names;
  if (entry.shortName[0] != '\0') names << Q(entry.shortName);
  names << Q(entry.longName);
  return QCommandLineOption(names, Q(entry.helpText), Q(entry.valueName));
}

// The name is lowered first, so any mix of cases of the three names matches; anything else gives
// nullopt.
std::optional<StoreChain> ChainNamed(const QString& name) {
  const QString lower = name.toLower();
  if (lower == QStringLiteral("mcdonalds")) return scMcDonalds;
  if (lower == QStringLiteral("mos")) return scMosBurger;
  if (lower == QStringLiteral("kfc")) return scKfc;
  return std::nullopt;
}

// A prefecture given by its name as listed or by its code 1-47.
std::optional<int> PrefectureIndex(const QString& value) {
  // A value that reads as a number is always taken as a code, never as a name: "13" gives index
  // 12, while "0" or "48" gives nullopt. Names are compared after trimming, byte for byte in
  // UTF-8.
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

// The names --format takes, for a message: "sjis-csv, utf8-csv, xlsx, geojson".
std::string FormatNames() {
  std::string names;
  for (const OutputFormat format : AllOutputFormats()) {
    if (!names.empty()) names += ", ";
    names += OutputFormatName(format);
  }
  return names;
}

bool IsStandardOutput(const std::filesystem::path& output) {
  return output == std::filesystem::path(kStandardOutput);
}

// equivalent does not report a match when a path does not exist yet, as with an output not yet
// written; comparing the absolute, normalised paths then still matches "a.csv" with "./a.csv".
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  std::error_code error;
  if (std::filesystem::equivalent(a, b, error)) return true;
  return std::filesystem::absolute(a, error).lexically_normal() ==
         std::filesystem::absolute(b, error).lexically_normal();
}

// Qt's own messages are English; this says the same in the user's words.
std::string ExplainParseFailure(const QCommandLineParser& parser, const QStringList& arguments) {
  // Qt lists unknown names without their dashes, so a one-character name gets one dash back and a
  // longer name two.
  const QStringList unknown = parser.unknownOptionNames();
  if (!unknown.isEmpty()) {
    const QString& name = unknown.first();
    return "不明なオプションです: " +
           Utf8((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
  }
  // Otherwise the failure is a missing or unwanted value. Each --name before a lone "--" is looked
  // up, skipping the program at index 0.
  for (int i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--")) break;
    if (!argument.startsWith(QStringLiteral("--"))) continue;
    const qsizetype equals = argument.indexOf(QLatin1Char('='));
    // For "--format=xlsx", equals is 8, so mid(2, 6) gives "format"; without "=", mid(2, -1) takes
    // the rest.
    const QString name = argument.mid(2, equals < 0 ? -1 : equals - 2);
    const OptionEntry* entry = EntryNamed(name);
    if (entry == nullptr) continue;
    // "--resume=yes" names a flag with a value; "--output" as the very last argument has no value
    // after it.
    if (equals >= 0 && !TakesValue(*entry)) return "--" + Utf8(name) + " に値は付けられません。";
    if (equals < 0 && TakesValue(*entry) && i + 1 == arguments.size())
      return "--" + Utf8(name) + " には値が必要です。";
  }
  // Nothing recognised: Qt's own English text is kept inside the Japanese sentence.
  return "オプションを読めませんでした（" + Utf8(parser.errorText()) + "）。";
}

// Reads a command line that Qt has split into options, in three steps: the values each on its
// own, then which command the options make, then that command's rules.
class Reader {
 public:
  explicit Reader(const QCommandLineParser& parser) : parser_(parser) {}
  CliParseResult Read();

 private:
  bool Set(const char* name) const { return parser_.isSet(Q(name)); }
  QString Value(const char* name) const { return parser_.value(Q(name)); }
  // A failure carries no options; Done instead returns a copy of options_ with an empty error.
  CliParseResult Fail(std::string message) const { return {std::nullopt, std::move(message)}; }
  CliParseResult Done() const { return {options_, {}}; }
  std::optional<std::string> CheckValues();
  std::optional<std::string> ResolveFormat();
  CliParseResult ReadRefresh();
  CliParseResult ReadDiff();
  CliParseResult ReadFetch();

  const QCommandLineParser& parser_;
  CliOptions options_;
  // The set keeps indexes ascending and drops repeats, as CliOptions::prefectureIndexes promises.
  std::set<int> prefectures_;
};

// Every value-taking option except --prefecture may appear once; two --format options fail even
// when both say the same.
std::optional<std::string> Reader::CheckValues() {
  for (const OptionEntry& entry : kOptions) {
    if (TakesValue(entry) && std::string_view(entry.longName) != "prefecture" &&
        parser_.values(Q(entry.longName)).size() > 1)
      return "--" + std::string(entry.longName) + " は1回だけ指定できます。";
  }
  if (Set("chain")) {
    const auto chain = ChainNamed(Value("chain"));
    if (!chain)
      return "チェーン名「" + Utf8(Value("chain")) + "」は使えません（" + kChainNames + "）。";
    options_.chain = *chain;
  }
  // The same prefecture given twice, by name or by code, collapses in the set.
  for (const QString& value : parser_.values(Q("prefecture"))) {
    const auto prefecture = PrefectureIndex(value);
    if (!prefecture) return "都道府県「" + Utf8(value) + "」が見つかりません（名前または1〜47）。";
    prefectures_.insert(*prefecture);
  }
  // The format is only validated here, so ResolveFormat can take Value() without checking again.
  if (Set("format") && !ParseOutputFormat(Utf8(Value("format")))) {
    return "形式「" + Utf8(Value("format")) + "」は使えません（" + FormatNames() + "）。";
  }
  if (Set("output")) options_.output = PathOf(Value("output"));
  if (Set("quiet")) options_.progress = ProgressDisplay::Quiet;
  const QStringList positional = parser_.positionalArguments();
  // Positional arguments belong to --diff alone; for any other command the first one is reported.
  if (!Set("diff") && !positional.isEmpty()) return "余分な引数です: " + Utf8(positional.first());
  return std::nullopt;
}

// --format decides first; otherwise "-" means UTF-8 text; otherwise the extension of output
// decides. Xlsx to standard output is refused whichever way it was chosen.
std::optional<std::string> Reader::ResolveFormat() {
  if (Set("format")) {
    options_.format = ParseOutputFormat(Utf8(Value("format"))).Value();  // checked already
  } else if (IsStandardOutput(options_.output)) {
    options_.format = OutputFormat::Utf8CsvText;
  } else {
    options_.format = OutputFormatForPath(options_.output);
  }
  if (options_.format == OutputFormat::Xlsx && IsStandardOutput(options_.output))
    return std::string(kXlsxNotToStandardOutput);
  return std::nullopt;
}

CliParseResult Reader::Read() {
  // --help and --version override every other option and skip even the value checks.
  if (Set("help")) {
    options_.command = CliOptions::Command::Help;
    return Done();
  }
  if (Set("version")) {
    options_.command = CliOptions::Command::Version;
    return Done();
  }
  if (auto error = CheckValues()) return Fail(*error);
  // --refresh-cities is tested before --diff, so a line with both goes to ReadRefresh, which then
  // refuses --diff.
  if (Set("refresh-cities")) return ReadRefresh();
  if (Set("diff")) return ReadDiff();
  return ReadFetch();
}

CliParseResult Reader::ReadRefresh() {
  // --quiet is the only option allowed beside it.
  for (const char* other : {"chain", "prefecture", "all-prefectures", "output", "format", "compare",
                            "diff", "resume", "failed-list"}) {
    if (Set(other)) return Fail("--refresh-cities は他のオプションと一緒に使えません。");
  }
  options_.command = CliOptions::Command::RefreshCities;
  return Done();
}

CliParseResult Reader::ReadDiff() {
  for (const char* other :
       {"chain", "prefecture", "all-prefectures", "compare", "resume", "failed-list"}) {
    if (Set(other)) {
      return Fail(
          "--diff は --chain, --prefecture, --all-prefectures, --compare "
          "と一緒に使えません（チェーンはファイルの見出しから読みます）。");
    }
  }
  // --diff is a flag, so the two files are the positional arguments, which CheckValues lets
  // through only with --diff.
  const QStringList files = parser_.positionalArguments();
  if (files.size() != 2)
    return Fail("--diff には比べる2つのファイルを指定してください: --diff EARLIER NEWER");
  options_.diffEarlier = PathOf(files[0]);
  options_.diffNewer = PathOf(files[1]);
  // Both inputs must be existing regular files before the output is looked at.
  for (const auto& file : {options_.diffEarlier, options_.diffNewer}) {
    if (auto problem = NotRegularFileMessage(file)) return Fail("比べるファイル" + *problem);
  }
  if (options_.output.empty()) return Fail("--output で変更点の保存先を指定してください。");
  // The report must not replace either input; "-" is never treated as a file to compare.
  for (const auto& file : {options_.diffEarlier, options_.diffNewer}) {
    if (!IsStandardOutput(options_.output) && SameFile(file, options_.output))
      return Fail("--output が比べるファイル「" + file.string() + "」と同じです。");
  }
  if (auto error = ResolveFormat()) return Fail(*error);
  options_.command = CliOptions::Command::Diff;
  return Done();
}

CliParseResult Reader::ReadFetch() {
  // The checks run in this order, so the first problem found is the one reported.
  if (!Set("chain"))
    return Fail(std::string("--chain を指定してください（") + kChainNames + "）。");
  const bool all = Set("all-prefectures");
  if (all && !prefectures_.empty())
    return Fail("--prefecture と --all-prefectures は一緒に使えません。");
  if (!all && prefectures_.empty())
    return Fail("都道府県を --prefecture または --all-prefectures で指定してください。");
  if (options_.output.empty()) return Fail("--output で保存先のファイルを指定してください。");
  if (auto error = ResolveFormat()) return Fail(*error);
  if (Set("compare")) {
    const std::filesystem::path earlier = PathOf(Value("compare"));
    if (auto problem = NotRegularFileMessage(earlier)) return Fail("比べるファイル" + *problem);
    // The fetch replaces the output, so comparing against it would read a file being overwritten.
    if (!IsStandardOutput(options_.output) && SameFile(earlier, options_.output)) {
      return Fail(
          "--compare のファイルが --output と同じです。取得で上書きされるため、"
          "別の名前で保存してください。");
    }
    // On standard output only GeoJson passes this check.
    if (IsStandardOutput(options_.output) && options_.format != OutputFormat::GeoJson)
      return Fail("--compare の変更点は出力ファイルの隣に書くため、--output - とは使えません。");
    options_.compare = earlier;
  }
  if (Set("resume")) {
    if (IsStandardOutput(options_.output))
      return Fail(
          "--resume は --output - とは使えません（続きの記録は出力ファイルの隣に置きます）。");
    options_.resume = true;
  }
  if (Set("failed-list")) options_.failedList = PathOf(Value("failed-list"));
  // Both prefecture options together were refused above, so the set is empty here and receives
  // every index of kPrefectureNames.
  if (all) {
    for (int i = 0; i < static_cast<int>(kPrefectureNames.size()); ++i) prefectures_.insert(i);
  }
  options_.prefectureIndexes.assign(prefectures_.begin(), prefectures_.end());
  options_.command = CliOptions::Command::Fetch;
  return Done();
}

// Pads by bytes, not display width; the syntax strings in kOptions are ASCII, so the columns line
// up.
std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

}  // namespace

CliParseResult ParseCliOptions(const QStringList& arguments) {
  QCommandLineParser parser;
  // Compacted short options read "-qv" as "-q -v", so "-quiet" is read letter by letter and fails
  // on "-u".
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
  for (const OptionEntry& entry : kOptions) parser.addOption(QtOption(entry));
  if (!parser.parse(arguments)) return {std::nullopt, ExplainParseFailure(parser, arguments)};
  return Reader(parser).Read();
}

std::string CliUsage() {
  std::string text =
      "使い方:\n"
      "  tovanel-cli --chain CHAIN (--prefecture PREF... | --all-prefectures) --output FILE\n"
      "              [--format FORMAT] [--compare EARLIER] [--resume] [--failed-list FILE]\n"
      "              [--quiet]\n"
      "  tovanel-cli --diff EARLIER NEWER --output REPORT [--format FORMAT]\n"
      "  tovanel-cli --refresh-cities [--quiet]\n"
      "  tovanel-cli --help | --version\n"
      "\n"
      "オプション:\n";
  // "-q, --quiet" and "    --chain CHAIN" line up their long names.
  auto syntaxOf = [](const OptionEntry& entry) {
    // Entries without a short name get four more spaces, the width of "-q, ", so long names line
    // up.
    return std::string(entry.shortName[0] != '\0' ? "  " : "      ") + entry.helpSyntax;
  };
  std::size_t column = 0;
  // Two past the widest syntax, so at least two spaces separate syntax from help text.
  for (const OptionEntry& entry : kOptions) column = std::max(column, syntaxOf(entry).size() + 2);
  for (const OptionEntry& entry : kOptions)
    text += Padded(syntaxOf(entry), column) + entry.helpText + "\n";
  text += "\n終了コード:\n";
  for (const ExitCodeEntry& entry : ExitCodeTable()) {
    const std::string code = std::to_string(entry.code);
    // Codes are right-aligned in five characters: code 3 gets four spaces.
    text += std::string(5 - code.size(), ' ') + code + "  " + std::string(entry.meaning) + "\n";
  }
  return text;
}

}  // namespace tovanel
