/*
 * Checks a fetch's site settings and output file before it starts, then owns the worker thread
 * that runs it. Start builds a new TMyThread, counts a generation and publishes the worker in
 * running_, which RequestStop reads. Release frees the worker only for a matching generation.
 * StopAndWait and the destructor stop the worker and wait for it first.
 */
#include "fetch/fetch_controller.h"

#include <cerrno>
#include <chrono>
#include <string_view>
#include <system_error>
#include <thread>

#include "common/posix_files.h"

namespace tovanel {
namespace {

bool IsWebAddress(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

Result<void> CheckSite(std::string_view key, const std::string& address) {
  const std::string where = "db/qrn.ini の [Sites] " + std::string(key);
  if (address.empty()) {
    return Error{where +
                 " が設定されていません。\nサイトのアドレス（http:// または https:// "
                 "で始まるもの）を設定してください。"};
  }
  // Only the scheme is checked; anything after it is accepted.
  if (!IsWebAddress(address)) {
    return Error{where + " の値「" + address +
                 "」はサイトのアドレスではありません。\nhttp:// または https:// "
                 "で始まるアドレスを設定してください。"};
  }
  return {};
}

std::string Quoted(const std::filesystem::path& path) {
  return "「" + path.string() + "」";
}

// Why a file could not be replaced, in the words a user looks for.
std::string ReplaceFailure(int error) {
  // Maps errno to a message for the user. EBUSY and ETXTBSY share one text, and any other error
  // shows its number.
  switch (error) {
    case EACCES:
      return "保存先のフォルダーに書き込む権限がありません。";
    case EPERM:
      return "ファイルが変更できないよう保護されています。";
    case EROFS:
      return "保存先が読み取り専用の場所です。";
    case EBUSY:
    case ETXTBSY:
      return "他のアプリケーションで使用中です。";
    default:
      return "ファイルを置き換えられませんでした（エラー番号 " + std::to_string(error) + "）。";
  }
}

}  // namespace

Result<void> CheckSiteSettings(StoreChain chain, const SiteAddresses& sites) {
  switch (chain) {
    case scMcDonalds:
      return CheckSite("McDonalds", sites.mcdonalds);
    case scMosBurger:
      return CheckSite("MosBurger", sites.mosBurger);
    case scKfc:
      // KfcList is checked first, so when both are wrong the error names KfcList.
      if (Result<void> list = CheckSite("KfcList", sites.kfcList); !list) return list;
      return CheckSite("KfcSearch", sites.kfcSearch);
  }
  return {};
}

Result<void> PrepareOutput(const std::filesystem::path& output) {
  struct stat status {};
  // lstat does not follow a symbolic link, so a link at the output fails the regular-file test
  // below.
  if (lstat(output.c_str(), &status) != 0) {
    if (errno == ENOENT) return {};
    return Error{Quoted(output) + "を確認できませんでした。\n" + ReplaceFailure(errno)};
  }
  if (S_ISDIR(status.st_mode)) {
    return Error{Quoted(output) + "はフォルダーです。\n別のファイル名を指定してください。"};
  }
  if (!S_ISREG(status.st_mode)) {
    return Error{Quoted(output) +
                 "は通常のファイルではありません。\n別のファイル名を指定してください。"};
  }
  // The mode bits, not access(): a read-only file stays protected for root too.
  if ((status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    return Error{Quoted(output) + "は読み取り専用のため上書きできません。"};
  }
  return {};
}

FetchController::~FetchController() {
  RequestStop(StopReason::Close);
  Wait();
}

void FetchController::Start(FetchSelection selection, const EngineSettings& settings,
                            FetchHost& host) {
  worker_.reset();  // a worker whose final call is over, its release still queued
  worker_ = std::make_unique<TMyThread>(host, flags_, std::move(selection), folder_, settings.sites,
                                        pauser_, settings.download, settings.retry, settings.proxy);
  ++generation_;
  // running_ is set only once the worker is built, and Resume comes last, after the generation is
  // counted.
  running_.store(worker_.get());
  worker_->Resume();
}

void FetchController::RequestStop(StopReason reason) {
  if (TMyThread* worker = running_.load()) worker->RequestStop(reason);
}

void FetchController::Release(std::uint64_t generation) {
  // No worker, or an older generation, makes this a no-op. For example, a release queued with 3
  // after Start raised the generation to 4 is ignored.
  if (!worker_ || generation != generation_) return;
  worker_->WaitFor();
  // Cleared before the reset, so a later RequestStop finds no worker rather than a freed one.
  running_.store(nullptr);
  worker_.reset();
}

void FetchController::Wait() {
  if (worker_) worker_->WaitFor();
}

void FetchController::StopAndWait(const std::function<void()>& serveHostCalls) {
  if (!worker_) return;
  RequestStop(StopReason::Close);
  // Serving the host may run a queued Release that frees the worker.
  while (worker_ && !worker_->Finished()) {
    serveHostCalls();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Uses the current generation, and does nothing if a served Release already freed the worker.
  Release(generation_);
}

FetchReport FetchController::Report() const {
  // After Release, or before any start, this is an empty FetchReport.
  return worker_ ? worker_->Report() : FetchReport{};
}

}  // namespace tovanel
