// The settings the engine needs, read from db/qrn.ini.
#pragma once

#include <string>

#include "collectors/worker_thread.h"
#include "common/download.h"
#include "common/ini_file.h"

namespace tovanel {

// How the run meets a site that does not answer: each failed page is asked again up to retries
// times (after 2 s, then 8 s, or the server's Retry-After up to 60 s), and after giveUpAfter stores
// in a row failed on one site the run ends.
struct RetryPolicy {
  int retries = 2;
  int giveUpAfter = 5;
};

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
