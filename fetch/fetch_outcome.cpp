/*
 * Turns the way a fetch run ended into an exit code and into the UTF-8 texts that the window and
 * the batch command show. OutcomeOf works out a FetchOutcome either from the stop reason, an
 * output failure and the run's RunFigures, or from how a city refresh ended. ExitCodeFor looks
 * that outcome up in a fixed table. MessageFor, SummaryLine, FiguresLine and FailedStoreRows build
 * text from the outcome and figures, with GroupedNumber formatting each count. The constant table
 * is the only state the functions share.
 */
#include "fetch/fetch_outcome.h"

#include <array>

namespace tovanel {
namespace {

// Each of the ten outcomes appears once, so the linear search in ExitCodeFor finds exactly one
// code, and ExitCodeTable exposes these same entries for the help text.
constexpr std::array<ExitCodeEntry, 10> kExitCodes = {{
    {0, FetchOutcome::Complete, "完了: すべての店舗を書き込みました"},
    {1, FetchOutcome::OtherInstance, "Tovanel（画面またはコマンド）が既に実行中です"},
    {2, FetchOutcome::SettingError, "オプションまたは設定の誤り"},
    {3, FetchOutcome::NoStores, "該当する店舗が見つかりませんでした"},
    {4, FetchOutcome::SiteUnreachable, "サイトを読めませんでした（1件も書き込めず、取得に失敗）"},
    {5, FetchOutcome::OutputFailed, "出力ファイル（またはデータベース）に書き込めませんでした"},
    {6, FetchOutcome::Incomplete, "一部の店舗を取得できませんでした（書き込んだ行は残ります）"},
    {129, FetchOutcome::HungUp, "端末が閉じられました（SIGHUP）。書き込んだ行は残ります"},
    {130, FetchOutcome::Interrupted, "中断されました（SIGINT）。書き込んだ行は残ります"},
    {143, FetchOutcome::Terminated, "終了させられました（SIGTERM）。書き込んだ行は残ります"},
}};

}  // namespace

std::span<const ExitCodeEntry> ExitCodeTable() {
  return kExitCodes;
}

int ExitCodeFor(FetchOutcome outcome) {
  for (const ExitCodeEntry& entry : kExitCodes) {
    if (entry.outcome == outcome) return entry.code;
  }
  // An outcome missing from the table falls back to 2, the setting-error code.
  return 2;
}

}  // namespace tovanel

namespace tovanel {

// None and Cancel both end up as Interrupted, so a stop with no recorded reason still counts as an
// interruption.
FetchOutcome OutcomeOfStop(StopReason stop) {
  switch (stop) {
    case StopReason::Close:
      return FetchOutcome::Terminated;
    case StopReason::HangUp:
      return FetchOutcome::HungUp;
    case StopReason::None:
    case StopReason::Cancel:
      break;
  }
  return FetchOutcome::Interrupted;
}

// A refresh stopped by request takes its outcome from the stop reason; for example, Stopped with
// HangUp gives HungUp, which is exit code 129.
FetchOutcome OutcomeOf(CityRefreshOutcome refresh, StopReason stop) {
  switch (refresh) {
    case CityRefreshOutcome::Complete:
      return FetchOutcome::Complete;
    case CityRefreshOutcome::Incomplete:
      return FetchOutcome::Incomplete;
    case CityRefreshOutcome::NothingRead:
      return FetchOutcome::SiteUnreachable;
    case CityRefreshOutcome::Stopped:
      break;
  }
  return OutcomeOfStop(stop);
}

// The order of checks matters: a failed write outranks a stop, and a stop outranks the figures. A
// run stopped after writing rows therefore reports Interrupted, Terminated or HungUp rather than
// Incomplete.
FetchOutcome OutcomeOf(StopReason stop, bool outputFailed, const RunFigures& figures) {
  if (outputFailed) return FetchOutcome::OutputFailed;
  if (stop != StopReason::None) return OutcomeOfStop(stop);
  // WholeRows leaves out placeholder rows. With none written, any failed page or failed store
  // means the site could not be read; with no failures, the sites simply listed no store.
  if (figures.WholeRows() == 0) {
    const bool pagesMissing = figures.FailedDownloads() > 0 || !figures.failedStores.empty();
    return pagesMissing ? FetchOutcome::SiteUnreachable : FetchOutcome::NoStores;
  }
  // Complete also requires every ticked prefecture to have been gone through, not just every
  // announced store written whole.
  return figures.Complete() ? FetchOutcome::Complete : FetchOutcome::Incomplete;
}

std::string GroupedNumber(long long value) {
  const std::string digits = std::to_string(value < 0 ? -value : value);
  std::string grouped = value < 0 ? "-" : "";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    // A comma goes before digit i when the number of digits left is a multiple of three. For
    // 1234567 (seven digits), i=1 leaves six, giving "1,234,567".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string FiguresLine(const RunFigures& figures) {
  const std::string rows = GroupedNumber(figures.rowsWritten) + "件を書き込みました。";
  // When nothing is missing, only the row count is shown. Otherwise the line is prefixed with the
  // expected count and followed by the failures, e.g. "1,234件中 1,230件を書き込みました。取得できなかった店舗: 4件".
  if (figures.EveryAnnouncedStoreWhole()) return rows;
  const int failed = figures.FailedDownloads();
  const int failedStores = figures.FailedStores();
  std::string line = GroupedNumber(figures.storesExpected) + "件中 " + rows;
  if (failedStores > 0) {
    line += "取得できなかった店舗: " + GroupedNumber(failedStores) + "件";
    if (failed > 0) line += "、";
  }
  if (failed > 0) line += "取得できなかったページ: " + GroupedNumber(failed) + "件";
  if (!figures.gaveUpOnSite.empty()) {
    line += "\nサイト " + figures.gaveUpOnSite + " が応答しなくなったため、取得を打ち切りました。";
  }
  return line;
}

namespace {

std::string UnreachableText(const RunFigures& figures) {
  std::string text = "サイトへのアクセスができませんでした。\n";
  if (!figures.firstFailureSite.empty()) text += "サイト: " + figures.firstFailureSite + "\n";
  if (!figures.firstFailureCause.empty()) text += "原因: " + figures.firstFailureCause + "\n";
  if (!figures.gaveUpOnSite.empty()) {
    text += "サイト " + figures.gaveUpOnSite + " が応答しなくなったため、取得を打ち切りました。\n";
  }
  return text + "しばらく時間を置いてから再度実行してください。";
}

std::string OutputFailedText(const RunFigures& figures) {
  std::string text = std::string(OutputFormatDescription(figures.outputFormat)) +
                     "のファイルに書き込めませんでした。";
  if (!figures.outputError.empty()) text += "\n" + figures.outputError;
  return text + "\n前回のファイルがあれば、そのまま残っています。";
}

std::string ElapsedText(std::chrono::milliseconds elapsed) {
  // Integer division drops the leftover milliseconds: 125,900 ms becomes 125 s, shown as "2分5秒".
  const long long seconds = elapsed.count() / 1000;
  if (seconds < 60) return std::to_string(seconds) + "秒";
  return std::to_string(seconds / 60) + "分" + std::to_string(seconds % 60) + "秒";
}

std::string_view ShortLabel(FetchOutcome outcome) {
  switch (outcome) {
    case FetchOutcome::Complete:
      return "完了";
    case FetchOutcome::Incomplete:
      return "一部未取得";
    case FetchOutcome::NoStores:
      return "該当なし";
    case FetchOutcome::SiteUnreachable:
      return "サイトを読めず";
    case FetchOutcome::OutputFailed:
      return "書き込み失敗";
    case FetchOutcome::Interrupted:
      return "中断";
    case FetchOutcome::Terminated:
      return "終了要求で停止";
    case FetchOutcome::HungUp:
      return "端末の切断で停止";
    case FetchOutcome::OtherInstance:
    case FetchOutcome::SettingError:
      break;
  }
  // OtherInstance and SettingError share the label for runs that never started.
  return "開始できず";
}

}  // namespace

OutcomeMessage MessageFor(const FetchReport& report) {
  const RunFigures& figures = report.figures;
  switch (report.outcome) {
    case FetchOutcome::Complete:
      return {"処理確認", "店舗情報の取得が完了しました。\n" + FiguresLine(figures)};
    case FetchOutcome::Incomplete:
      return {"処理確認", "一部の店舗情報を取得できませんでした。\n" + FiguresLine(figures)};
    case FetchOutcome::NoStores:
      return {"検索終了", "該当する店舗情報は見つかりませんでした。"};
    case FetchOutcome::SiteUnreachable:
      return {"Error", UnreachableText(figures)};
    case FetchOutcome::OutputFailed:
      return {"Error", OutputFailedText(figures)};
    case FetchOutcome::Interrupted:
      // For stopped runs the figures line follows on the same line, with no newline in between.
      return {"中断", "中断しました。" + FiguresLine(figures)};
    case FetchOutcome::Terminated:
      return {"終了", "終了要求により停止しました。" + FiguresLine(figures)};
    case FetchOutcome::HungUp:
      return {"終了", "端末が閉じられたため停止しました。" + FiguresLine(figures)};
    case FetchOutcome::OtherInstance:
      return {"Error", "Tovanelは既に実行中です。"};
    case FetchOutcome::SettingError:
      break;
  }
  // SettingError falls through to the generic settings-error box.
  return {"設定エラー", "設定に誤りがあります。"};
}

std::string SummaryLine(const FetchReport& report) {
  const RunFigures& figures = report.figures;
  // The failed-page count is always shown, even when it is 0; the failed stores, retries, resumed
  // rows and output path are shown only when present.
  std::string line = std::string(ShortLabel(report.outcome)) + ": " +
                     GroupedNumber(figures.storesExpected) + "件中 " +
                     GroupedNumber(figures.rowsWritten) + "件を書き込み、取得できなかったページ " +
                     GroupedNumber(figures.FailedDownloads()) + "件";
  if (!figures.failedStores.empty()) {
    line += "、取得できなかった店舗 " + GroupedNumber(figures.FailedStores()) + "件";
  }
  if (figures.retries > 0) line += "、再試行 " + GroupedNumber(figures.retries) + "回";
  if (figures.storesResumed > 0) {
    line += "、前回から引き継ぎ " + GroupedNumber(figures.storesResumed) + "件";
  }
  if (!figures.outputPath.empty()) line += "、出力 " + figures.outputPath.string();
  return line + "、所要時間 " + ElapsedText(figures.Elapsed());
}

std::vector<std::vector<std::string>> FailedStoreRows(const RunFigures& figures) {
  // The title row comes first, so the result always has one more row than failedStores, and an
  // empty list yields the titles alone. Each store's fields are pushed in the same order as the
  // titles.
  std::vector<std::vector<std::string>> rows = {{"店舗コード", "都道府県", "ページ", "原因"}};
  for (const FailedStore& store : figures.failedStores) {
    rows.push_back({store.code, store.prefecture, store.address, store.cause});
  }
  return rows;
}

}  // namespace tovanel
