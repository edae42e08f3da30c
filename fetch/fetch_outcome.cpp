#include "fetch/fetch_outcome.h"

#include <array>

namespace tovanel {
namespace {

constexpr std::array<ExitCodeEntry, 9> kExitCodes = {{
    {0, FetchOutcome::Complete, "完了: すべての店舗を書き込みました"},
    {1, FetchOutcome::OtherInstance, "Tovanel（画面またはコマンド）が既に実行中です"},
    {2, FetchOutcome::SettingError, "オプションまたは設定の誤り"},
    {3, FetchOutcome::NoStores, "該当する店舗が見つかりませんでした"},
    {4, FetchOutcome::SiteUnreachable, "サイトを読めませんでした（1件も書き込めず、取得に失敗）"},
    {5, FetchOutcome::OutputFailed, "出力ファイル（またはデータベース）に書き込めませんでした"},
    {6, FetchOutcome::Incomplete, "一部の店舗を取得できませんでした（書き込んだ行は残ります）"},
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
  return 2;
}

}  // namespace tovanel
