// Downloading one URL into a local file.
#pragma once

#include <filesystem>
#include <string>

namespace tovanel {

inline constexpr const char* kPhoneUserAgent =
    "Mozilla/5.0 (iPhone; CPU iPhone OS 13_3 like Mac OS X) AppleWebKit/605.1.15 (KHTML%2C like "
    "Gecko) Mobile/15E148";
inline constexpr const char* kDesktopUserAgent =
    "Mozilla/5.0 (compatible; MSIE 10.0; Windows NT 6.2; ARM; Trident/6.0)";

// GETs url (byte for byte) and streams the body into targetPath, whatever the HTTP status.
// agentKind 1 sends the phone user agent, any other value the desktop one. The target is removed
// first, so a failed request leaves no file. Returns whether a server answered at all (false on a
// name, connection or TLS failure); callers judge the content by the file.
// Bounded waiting, so a stalled server cannot hang a run: the connection must stand within
// connectSeconds, and a transfer ends when less than one byte per second arrives for stallSeconds.
struct DownloadLimits {
  long connectSeconds = 30;
  long stallSeconds = 60;
};
// Changes the limits for every later download (tests shorten them).
void SetDownloadLimits(DownloadLimits limits);

bool DownloadToFile(const std::string& url, const std::filesystem::path& targetPath, int agentKind);

}  // namespace tovanel
