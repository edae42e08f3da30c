/*
 * Reads db/qrn.ini into EngineSettings, starting from its defaults. Each helper handles one group
 * of keys and overwrites a default only when the key is present and its value lies in range.
 */
#include "fetch/engine_settings.h"

namespace tovanel {
namespace {

void ReadSite(const IniFile& ini, const char* key, std::string& address) {
  if (auto value = ini.Read("Sites", key)) {
    while (!value->empty() && value->back() == '/') value->pop_back();
    address = *value;
  }
}

void ReadDownloadLimits(const IniFile& ini, DownloadLimits& limits) {
  if (const int seconds = ini.ReadInteger("Download", "TimeoutSeconds", 0); seconds > 0)
    limits.totalSeconds = seconds;
  if (const int megabytes = ini.ReadInteger("Download", "MaxMegabytes", 0); megabytes > 0)
    limits.maxBytes = static_cast<std::int64_t>(megabytes) * 1024 * 1024;
  if (const int seconds = ini.ReadInteger("Download", "StallSeconds", 0); seconds > 0)
    limits.stallSeconds = seconds;
}

void ReadRetryPolicy(const IniFile& ini, RetryPolicy& policy) {
  // The default of -1 marks a missing key, because 0 retries is a valid setting.
  if (const int retries = ini.ReadInteger("Download", "Retries", -1); retries >= 0)
    policy.retries = retries;
  if (const int stores = ini.ReadInteger("Download", "GiveUpAfter", 0); stores > 0)
    policy.giveUpAfter = stores;
}

}  // namespace

EngineSettings ReadEngineSettings(const IniFile& ini) {
  EngineSettings settings;
  ReadSite(ini, "McDonalds", settings.sites.mcdonalds);
  ReadSite(ini, "MosBurger", settings.sites.mosBurger);
  ReadSite(ini, "KfcSearch", settings.sites.kfcSearch);
  ReadSite(ini, "KfcList", settings.sites.kfcList);
  ReadDownloadLimits(ini, settings.download);
  ReadRetryPolicy(ini, settings.retry);
  if (auto proxy = ini.Read("Download", "Proxy")) settings.proxy = *proxy;
  return settings;
}

}  // namespace tovanel
