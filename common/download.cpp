#include "common/download.h"

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>

namespace tovanel {
namespace {

std::atomic<long> gConnectSeconds{DownloadLimits{}.connectSeconds};
std::atomic<long> gStallSeconds{DownloadLimits{}.stallSeconds};

constexpr long kLowSpeedBytesPerSecond = 1;
constexpr long kMaxRedirects = 10;
constexpr long kReadSize = 1000;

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
// transfer when the server answered with an empty body.
struct BodySink {
  std::filesystem::path path;
  std::unique_ptr<std::FILE, FileCloser> file;
  bool createFailed = false;

  void Write(const char* data, std::size_t size) {
    if (!file && !createFailed) Create();
    if (file)
      std::fwrite(data, 1, size, file.get());  // a failed write drops the chunk, as a lost read
  }
  void Create() {
    file.reset(std::fopen(path.c_str(), "wb"));
    createFailed = !file;
  }
};

std::size_t WriteBody(char* data, std::size_t size, std::size_t count, void* sink) {
  static_cast<BodySink*>(sink)->Write(data, size * count);
  return size * count;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

// Watches the header blocks: the target file stands for the response whose body is stored, so it
// is only made once that response's headers are complete. A redirect that is followed does not
// count; when its chain breaks off the URL did not open, as with a refused connection.
struct HeaderWatch {
  long status = 0;
  bool location = false;
  bool pageHeadersDone = false;

  void Line(std::string_view line) {
    if (line.starts_with("HTTP/")) {
      const std::size_t space = line.find(' ');
      status = 0;
      if (space != std::string_view::npos) {
        std::from_chars(line.data() + space + 1, line.data() + line.size(), status);
      }
      location = false;
    } else if (StartsWithNoCase(line, "location:")) {
      location = line.find_first_not_of(" \t\r\n", 9) != std::string_view::npos;
    } else if (line == "\r\n" || line == "\n") {
      const bool followed = status >= 300 && status < 400 && location;
      if (status >= 200 && !followed) pageHeadersDone = true;
    }
  }
};

std::size_t WatchHeader(char* data, std::size_t size, std::size_t count, void* watch) {
  static_cast<HeaderWatch*>(watch)->Line(std::string_view(data, size * count));
  return size * count;
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<curl_slist, SlistDeleter> RequestHeaders() {
  curl_slist* list = nullptr;
  for (const char* header : {"Accept: text/html, application/xhtml+xml, image/jxr, */*",
                             "Accept-Language: ja-JP", "Connection: Keep-Alive"}) {
    list = curl_slist_append(list, header);
  }
  return std::unique_ptr<curl_slist, SlistDeleter>(list);
}

void SetOptions(CURL* curl, const std::string& url, int agentKind, curl_slist* headers,
                BodySink& sink, HeaderWatch& watch) {
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, agentKind == 1 ? kPhoneUserAgent : kDesktopUserAgent);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // direct connection, like the original client
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, gConnectSeconds.load());
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, kLowSpeedBytesPerSecond);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, gStallSeconds.load());
  curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReadSize);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, WatchHeader);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &watch);
}

}  // namespace

void SetDownloadLimits(DownloadLimits limits) {
  gConnectSeconds.store(limits.connectSeconds);
  gStallSeconds.store(limits.stallSeconds);
}

bool DownloadToFile(const std::string& url, const std::filesystem::path& targetPath,
                    int agentKind) {
  InitCurlOnce();
  std::error_code ignored;
  std::filesystem::remove(targetPath, ignored);  // a failed request must not leave the last page

  std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
  if (!curl) return false;
  const auto headers = RequestHeaders();
  BodySink sink{targetPath, nullptr, false};
  HeaderWatch watch;
  SetOptions(curl.get(), url, agentKind, headers.get(), sink, watch);
  curl_easy_perform(curl.get());

  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (watch.pageHeadersDone && !sink.file && !sink.createFailed) sink.Create();  // empty body
  return status != 0;
}

}  // namespace tovanel
