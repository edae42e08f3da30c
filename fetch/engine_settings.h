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
};

// [Sites] McDonalds, MosBurger, KfcSearch, KfcList (a trailing "/" is dropped), [Download]
// TimeoutSeconds and MaxMegabytes; a missing key keeps its default, and so does a download limit
// that is not a positive whole number.
EngineSettings ReadEngineSettings(const IniFile& ini);

}  // namespace tovanel
