// Unicommon: downloading one URL into a local file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "common/pause.h"
#include "common/result.h"

namespace tovanel {

inline constexpr const char* kPhoneUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 13_3 like Mac OS X) AppleWebKit/605.1.15 (KHTML%2C like "
    "Gecko) Mobile/15E148";
inline constexpr const char* kDesktopUserAgent =
    "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; ARM; Trident/6.0)";

enum class UserAgent { Desktop, Phone };

// Bounded waiting and size, so neither a stalled nor a trickling nor an endless server can hold a
// run: the connection must stand within connectSeconds, a transfer ends when less than one byte
// per second arrives for stallSeconds, or when the whole download passes totalSeconds, or when
// the body grows beyond maxBytes.
struct DownloadLimits {
  long connectSeconds = 30;
  long stallSeconds = 60;
  long totalSeconds = 300;
  std::int64_t maxBytes = 100LL * 1024 * 1024;
};

// A complete response from a server, whatever its status (a 404 page is an answer too).
struct HttpAnswer {
  long status;
  // The server's Retry-After in seconds, when it sent one.
  std::optional<long> retryAfterSeconds = std::nullopt;
};
// An error says in Japanese why no complete response arrived (name not found, refused, time-out,
// certificate, broken transfer, size limit, broken redirect chain), followed by libcurl's text;
// it is transient when the network did not answer, so that asking again may succeed.
using DownloadResult = Result<HttpAnswer>;

// One connection per host for the length of a run: consecutive requests to a host reuse the
// connection and the TLS session. Each request is sent as a lone download would send it.
// Use from one thread at a time.
class DownloadSession {
 public:
  // certificateAuthorities: a PEM file trusted instead of the system's store (tests); empty for
  // the system's store.
  // proxy: "http://host:port" for every request; empty: the usual proxy variables of the
  // environment (https_proxy, http_proxy, no_proxy), as curl reads them.
  explicit DownloadSession(DownloadLimits limits = {},
                           std::filesystem::path certificateAuthorities = {},
                           std::string proxy = {});
  ~DownloadSession();
  DownloadSession(DownloadSession&&) noexcept;
  DownloadSession& operator=(DownloadSession&&) noexcept;
  DownloadSession(const DownloadSession&) = delete;
  DownloadSession& operator=(const DownloadSession&) = delete;

  // GETs url (byte for byte) and streams the body into target. The target is removed first, and
  // again on an error, so only a complete response leaves a file.
  DownloadResult Get(const std::string& url, const std::filesystem::path& target, UserAgent agent);
  // Asked a few times a second during a download: true ends it at once, as an error.
  void SetStopRequest(std::function<bool()> stopRequested);

 private:
  struct Handles;
  std::unique_ptr<Handles> handles_;
};

// How a failed page is met: asked again up to retries times after a failure that may pass (no
// answer, a broken transfer, 408, 429, 5xx), after 2 s, then 8 s, or the server's Retry-After up
// to 60 s; and after giveUpAfter pages (or stores) in a row failed on one site, the work ends.
struct RetryPolicy {
  int retries = 2;
  int giveUpAfter = 5;
};

// The download asked of session, and again under policy while its failure may pass; the waits go
// through pauser and end early once stopRequested answers true. retriesDone counts the second
// and later tries.
DownloadResult GetWithRetries(DownloadSession& session, const std::string& url,
                              const std::filesystem::path& target, UserAgent agent,
                              const RetryPolicy& policy, Pauser& pauser,
                              const std::function<bool()>& stopRequested, int& retriesDone);

// One request on a connection of its own.
DownloadResult DownloadToFile(const std::string& url, const std::filesystem::path& targetPath,
                              UserAgent agent, DownloadLimits limits = {});

}  // namespace tovanel
