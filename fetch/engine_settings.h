// The settings the engine needs, read from db/qrn.ini.
#pragma once

#include <string>

#include "collectors/worker_thread.h"
#include "common/download.h"
#include "common/ini_file.h"

namespace tovanel {

struct EngineSettings {
  SiteAddresses sites;
  DownloadLimits download;
  RetryPolicy retry;
  std::string proxy;  // empty: the environment's proxy variables
};

// [Sites] McDonalds, MosBurger, KfcSearch, KfcList (a trailing "/" is dropped), [Download]
// TimeoutSeconds, MaxMegabytes, StallSeconds, Retries, GiveUpAfter and Proxy; a missing key keeps
// its default, and so does a number that is out of its range (Retries 0 or more, the others 1 or
// more).
EngineSettings ReadEngineSettings(const IniFile& ini);

}  // namespace tovanel
