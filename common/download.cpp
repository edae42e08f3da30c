/*
 * Downloads one URL at a time into a file with libcurl. DownloadSession holds one easy handle
 * carrying fixed options, plus a multi handle. Each Get sets the per-request options, runs the
 * transfer through Handles::Perform, and turns the outcome into an HttpAnswer or an Error. Body
 * bytes go through WriteBody into a BodySink, which creates the target lazily and enforces
 * maxBytes. Header lines go through WatchHeader into a HeaderWatch, which tracks the latest
 * response block. GetWithRetries repeats Get while the failure may pass, pausing between tries.
 */
#include "common/download.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "common/posix_files.h"

namespace tovanel {
namespace {

// Together with stallSeconds, curl aborts a transfer that averages below this many bytes per
// second for that long.
constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kMaxRedirects = 10;
constexpr long kReadSize = 1000;

// These deleters let unique_ptr release curl handles, header lists and files.
struct EasyDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The body goes to the file as it arrives; the file is created on the first chunk, or after the
// transfer when the server answered with an empty body. Counting here catches a body beyond the
// limit that came without a Content-Length.
struct BodySink {
  std::filesystem::path path;
  std::int64_t maxBytes = 0;
  std::unique_ptr<std::FILE, FileCloser> file;
  // Every byte offered is counted, even bytes never written, so the running total alone decides
  // when the body is too large.
  std::int64_t received = 0;
  // Once set, Write stops trying to create the file for each later chunk, and Get treats the
  // request as failed.
  bool createFailed = false;
  bool tooLarge = false;
  // Why the body could not be stored (Japanese); a page that is not stored whole is no page.
  std::string storeFailure;

  // Returning false makes WriteBody return 0, which ends the transfer as a write error. With
  // maxBytes 100 and two chunks of 60, the second chunk brings received to 120 and is refused
  // unwritten.
  bool Write(const char* data, std::size_t size) {
    received += static_cast<std::int64_t>(size);
    if (received > maxBytes) {
      tooLarge = true;
      return false;
    }
    if (!file && !createFailed) Create();
    if (!file) return false;
    if (std::fwrite(data, 1, size, file.get()) != size) {
      storeFailure = FileFailure("に書き込めませんでした", errno);
      return false;
    }
    return true;
  }
  void Create() {
    file.reset(OpenStdioFile(path, "wb"));
    createFailed = !file;
    if (createFailed) storeFailure = FileFailure("を作れませんでした", errno);
  }
  // Closes the file; false when what was buffered could not be written.
  bool Close() {
    if (!file) return true;
    // release hands the FILE to fclose so the deleter does not close it again. No file means
    // nothing arrived and nothing is left to flush.
    if (std::fclose(file.release()) == 0) return true;
    storeFailure = FileFailure("に書き込めませんでした", errno);
    return false;
  }
  std::string FileFailure(std::string_view what, int error) const {
    std::string reason;
    // A folder at the target path gets its own reason; the path is checked as well as errno.
    if (error == EISDIR || std::filesystem::is_directory(path)) {
      reason = "同じ名前のフォルダがあります";
    } else {
      reason = std::generic_category().message(error);
    }
    return "一時ファイル「" + path.string() + "」" + std::string(what) + "（" + reason + "）";
  }
};

// curl calls this once per chunk of size times count bytes.
std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* sink) {
  const bool kept = static_cast<BodySink*>(sink)->Write(data, size * count);
  return kept ? size * count : 0;  // 0 ends the transfer
}

// Only the text is folded to lower case, so the prefix must already be lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Watches the header blocks: the target file stands for the response whose body is stored, so it
// is only made once that response's headers are complete. A redirect that is followed does not
// count.
struct HeaderWatch {
  long status = 0;
  bool location = false;
  bool pageHeadersDone = false;
  std::optional<long> retryAfter;

  // Each call brings one header line with its line ending. A status line starts a new block and
  // resets what the previous block said. The blank line ending a block marks the page's headers
  // done, except for a status below 200 or a 3xx with a Location. For example, a 301 with a
  // Location followed by a 200 sets the flag only at the second blank line.
  void Line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      const std::size_t space = line.find(' ');
      status = 0;
      if (space != std::string_view::npos) {
        // "HTTP/1.1 404 Not Found" gives 404; when no number follows the space, status stays 0.
        std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
      }
      location = false;
      retryAfter.reset();
    } else if (StartsWithNoCase(line, "retry-after:")) {
      // 12 is the length of "retry-after:".
      ReadRetryAfter(line.substr(12));
    } else if (StartsWithNoCase(line, "location:")) {
      // 9 is the length of "location:"; a Location with only blanks counts as absent.
      location = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
    } else if (line == "\r\n" || line == "\n") {
      const bool followed = status >= 300 && status < 400 && location;
      if (status >= 200 && !followed) pageHeadersDone = true;
    }
  }
  // Seconds only; a date is left to the caller's own wait.
  void ReadRetryAfter(std::string_view value) {
    const std::size_t first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return;
    value.remove_prefix(first);
    long seconds = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
    const std::string_view rest(end, static_cast<std::size_t>(value.data() + value.size() - end));
    if (error == std::errc() && seconds >= 0 &&
        rest.find_first_not_of(" \t\r\n") == std::string_view::npos)
      retryAfter = seconds;
  }
};

std::size_t WatchHeader(char* data, std::size_t size, std::size_t count, void* watch) {
  static_cast<HeaderWatch*>(watch)->Line(std::string_view(data, size * count));
  // The full size is always returned, so header handling never ends a transfer.
  return size * count;
}

void InitCurlOnce() {
  static std::once_flag once;
  // call_once makes the process-wide curl_global_init run once, even when sessions are made on
  // several threads.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// curl keeps only a pointer to this list, so it stays owned by Handles for as long as the handle
// sends it.
std::unique_ptr<curl_slist, SlistDeleter> RequestHeaders() {
  curl_slist* list = nullptr;
  for (const char* header : {"Accept: text/html, application/xhtml+xml, image/jxr, */*",
                             "Accept-Language: ja-JP", "Connection: Keep-Alive"}) {
    list = curl_slist_append(list, header);
  }
  return std::unique_ptr<curl_slist, SlistDeleter>(list);
}

// What stays the same for every request of a session.
void SetFixedOptions(CURL* curl, const DownloadLimits& limits, curl_slist* headers,
                     const std::filesystem::path& certificateAuthorities, const std::string& proxy,
                     char* errorText) {
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  // Both the first request and every redirect are restricted to http and https.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  // Unset, curl takes the proxy from the environment's variables.
  if (!proxy.empty()) curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  // An empty cookie file name turns on curl's cookie engine without reading any file.
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  // A value of 2 requires the certificate to match the host name.
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!certificateAuthorities.empty())
    curl_easy_setopt(curl, CURLOPT_CAINFO, certificateAuthorities.string().c_str());
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, limits.connectSeconds);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, limits.stallSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, limits.totalSeconds);
  // curl refuses early a body whose announced length passes the limit; BodySink catches bodies
  // sent without an announced length.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBytes));
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReadSize);
  // curl then uses no signals for its timeouts.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // The buffer lives in Handles, so it stays at one address for the life of the handle.
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WatchHeader);
}

// What each request brings. Cookies live for one request and its redirects, as with a handle of
// its own.
void SetRequestOptions(CURL* curl, const std::string& url, UserAgent agent, BodySink& sink,
                       HeaderWatch& watch) {
  // "ALL" erases every cookie held in memory, so cookies from an earlier page never reach the next
  // request.
  curl_easy_setopt(curl, CURLOPT_COOKIELIST, "ALL");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_USERAGENT,
                   agent == UserAgent::Phone ? kPhoneUserAgent : kDesktopUserAgent);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &watch);
}

bool IsCertificateFailure(CURLcode code) {
  switch (code) {
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
      return true;
    default:
      return false;
  }
}

// tooLarge is checked first because a body the sink refused reaches here as CURLE_WRITE_ERROR.
std::string_view CauseOf(CURLcode code, bool tooLarge, bool headersArrived) {
  if (tooLarge) return "サイズの上限を超えました";
  if (IsCertificateFailure(code)) return "証明書を確認できませんでした";
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "サーバー名が見つかりませんでした";
    case CURLE_COULDNT_CONNECT:
      return "接続が拒否されました";
    case CURLE_OPERATION_TIMEDOUT:
      // headersArrived tells a server that never answered apart from a body that ran out of time.
      return headersArrived ? "転送が時間内に終わりませんでした（タイムアウト）"
                            : "応答がありませんでした（タイムアウト）";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "証明書を確認できませんでした";
    case CURLE_SSL_CONNECT_ERROR:
      return "暗号化した接続を確立できませんでした";
    case CURLE_FILESIZE_EXCEEDED:
      return "サイズの上限を超えました";
    case CURLE_TOO_MANY_REDIRECTS:
      return "転送先の案内（リダイレクト）が多すぎます";
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "アドレスが正しくありません";
    case CURLE_GOT_NOTHING:
      return "サーバーが何も返さずに接続を閉じました";
    default:
      return "転送が途中で切れました";
  }
}

// A network that did not answer, or broke off: asking again may succeed. A certificate, an
// address, a size or a redirect chain stays as wrong the next time.
bool IsTransient(CURLcode code, bool tooLarge) {
  if (tooLarge || IsCertificateFailure(code)) return false;
  switch (code) {
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_TOO_MANY_REDIRECTS:
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
    // Both codes come from this program's own stop request or from its sink refusing data, and
    // another try would meet the same outcome.
    case CURLE_ABORTED_BY_CALLBACK:
    case CURLE_WRITE_ERROR:
      return false;
    default:
      return true;
  }
}

Error DownloadError(CURLcode code, const char* errorText, bool tooLarge, bool headersArrived) {
  std::string message(CauseOf(code, tooLarge, headersArrived));
  message += " (";
  // curl's error buffer holds the detailed text when it wrote one; otherwise the generic text for
  // the code is used.
  message += errorText[0] != '\0' ? errorText : curl_easy_strerror(code);
  message += ")";
  return Error{std::move(message), IsTransient(code, tooLarge)};
}

struct MultiDeleter {
  void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};

constexpr int kStopCheckMilliseconds = 100;

// The error_code overload reports a missing file instead of throwing, so removing a target that is
// not there is harmless.
void RemoveTarget(const std::filesystem::path& target) {
  std::error_code ignored;
  std::filesystem::remove(target, ignored);
}

}  // namespace

// Kept behind a pointer so that moving a session leaves errorText and headers at the addresses
// curl was given.
struct DownloadSession::Handles {
  // The multi handle keeps the connections and lets a transfer be watched for a stop request.
  std::unique_ptr<CURLM, MultiDeleter> multi;
  std::unique_ptr<CURL, EasyDeleter> curl;
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  DownloadLimits limits;
  std::filesystem::path certificateAuthorities;
  std::string proxy;
  std::function<bool()> stopRequested;
  char errorText[CURL_ERROR_SIZE] = {};

  // Runs the transfer, asking for a stop request between waits of at most 100 ms.
  CURLcode Perform() {
    CURL* easy = curl.get();
    // Without a usable multi handle, the transfer blocks in curl_easy_perform and the stop request
    // is never asked.
    if (!multi || curl_multi_add_handle(multi.get(), easy) != CURLM_OK) {
      return curl_easy_perform(easy);
    }
    CURLcode result = CURLE_OK;
    int running = 1;
    while (running > 0) {
      // A failure of the multi interface is mapped to CURLE_RECV_ERROR, which IsTransient treats
      // as worth another try.
      if (curl_multi_perform(multi.get(), &running) != CURLM_OK) {
        result = CURLE_RECV_ERROR;
        break;
      }
      if (running == 0) break;
      if (stopRequested && stopRequested()) {
        result = CURLE_ABORTED_BY_CALLBACK;
        break;
      }
      // Returns on socket activity or after at most 100 ms, whichever comes first.
      curl_multi_poll(multi.get(), nullptr, 0, kStopCheckMilliseconds, nullptr);
    }
    int queued = 0;
    // All queued messages are drained; only this handle's DONE sets the result. A stop leaves no
    // DONE message, so the abort code stands.
    while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        result = message->data.result;
      }
    }
    // Detaching lets the same easy handle be added again on the next Get, while the multi handle
    // keeps the open connections.
    curl_multi_remove_handle(multi.get(), easy);
    return result;
  }
};

DownloadSession::DownloadSession(DownloadLimits limits,
                                 std::filesystem::path certificateAuthorities, std::string proxy)
    : handles_(std::make_unique<Handles>()) {
  InitCurlOnce();
  // When creating the multi handle fails, Perform falls back to blocking transfers; when creating
  // the easy handle fails, each Get reports an error.
  handles_->multi.reset(curl_multi_init());
  handles_->curl.reset(curl_easy_init());
  handles_->proxy = std::move(proxy);
  handles_->headers = RequestHeaders();
  handles_->limits = limits;
  handles_->certificateAuthorities = std::move(certificateAuthorities);
  if (handles_->curl) {
    SetFixedOptions(handles_->curl.get(), handles_->limits, handles_->headers.get(),
                    handles_->certificateAuthorities, handles_->proxy, handles_->errorText);
  }
}

DownloadSession::~DownloadSession() = default;
DownloadSession::DownloadSession(DownloadSession&&) noexcept = default;
DownloadSession& DownloadSession::operator=(DownloadSession&&) noexcept = default;

DownloadResult DownloadSession::Get(const std::string& url, const std::filesystem::path& target,
                                    UserAgent agent) {
  RemoveTarget(target);  // a failed request must not leave the last page
  if (!handles_ || !handles_->curl) {
    return Error{"ダウンロードを開始できませんでした (curl_easy_init)"};
  }
  CURL* curl = handles_->curl.get();
  BodySink sink;
  sink.path = target;
  sink.maxBytes = handles_->limits.maxBytes;
  HeaderWatch watch;
  SetRequestOptions(curl, url, agent, sink, watch);
  // The buffer is cleared so a message from an earlier request is not reported again.
  handles_->errorText[0] = '\0';
  const CURLcode code = handles_->Perform();

  if (code != CURLE_OK) {
    // The partial file is closed before it is removed.
    sink.file.reset();
    RemoveTarget(target);
    // A store failure also surfaces as a write error, so its own message comes first.
    if (!sink.storeFailure.empty()) return Error{sink.storeFailure};
    if (code == CURLE_ABORTED_BY_CALLBACK) return Error{"中止しました"};
    return DownloadError(code, handles_->errorText, sink.tooLarge, watch.pageHeadersDone);
  }
  long status = 0;
  // This is the status of the last response after any redirects were followed.
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // curl never calls WriteBody for an empty body, so the file for such a page is made here.
  if (watch.pageHeadersDone && !sink.file && !sink.createFailed) sink.Create();  // empty body
  if (!sink.Close() || sink.createFailed) {
    RemoveTarget(target);
    return Error{sink.storeFailure};
  }
  return HttpAnswer{status, watch.retryAfter};
}

void DownloadSession::SetStopRequest(std::function<bool()> stopRequested) {
  if (handles_) handles_->stopRequested = std::move(stopRequested);
}

namespace {

constexpr long kLongestRetryWaitSeconds = 60;

// A server that is busy or failing for the moment: asking again later may succeed.
bool IsRetryableStatus(long status) {
  return status == 408 || status == 429 || status >= 500;
}

bool IsRetryable(const DownloadResult& result) {
  // A complete answer is judged by its status, and an error by its transient flag.
  return result.Ok() ? IsRetryableStatus(result->status) : result.Err().transient;
}

// 2 s before the second try, 8 s before the third and later, or what the server asks for.
int MillisecondsBeforeRetry(int attempt, const DownloadResult& result) {
  if (result.Ok() && result->retryAfterSeconds) {
    // Retry-After is capped at 60 s: 120 gives 60000 ms, and 0 gives no wait.
    return static_cast<int>(std::min(*result->retryAfterSeconds, kLongestRetryWaitSeconds)) * 1000;
  }
  // attempt 0 means one try has been made.
  return attempt == 0 ? 2000 : 8000;
}

}  // namespace

DownloadResult GetWithRetries(DownloadSession& session, const std::string& url,
                              const std::filesystem::path& target, UserAgent agent,
                              const RetryPolicy& policy, Pauser& pauser,
                              const std::function<bool()>& stopRequested, int& retriesDone) {
  // With retries 2, Get runs at attempts 0, 1 and 2, at most three tries in all, and a retryable
  // failure at attempt 2 is returned.
  for (int attempt = 0;; ++attempt) {
    DownloadResult result = session.Get(url, target, agent);
    if (!IsRetryable(result) || attempt >= policy.retries || stopRequested()) return result;
    ++retriesDone;
    pauser.PauseUnlessStopped(MillisecondsBeforeRetry(attempt, result), stopRequested);
    if (stopRequested()) return result;
  }
}

DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& targetPath,
                              UserAgent agent, DownloadLimits limits) {
  // A fresh session, so no connection or TLS session is shared with any other request.
  DownloadSession session(limits);
  return session.Get(url, targetPath, agent);
}

}  // namespace tovanel
