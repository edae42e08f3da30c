// The settings the engine needs, read from db/qrn.ini.
#pragma once

#include <string>

#include "collectors/worker_thread.h"
#include "common/ini_file.h"

namespace tovanel {

struct EngineSettings {
  SiteAddresses sites;
};

// [Sites] McDonalds, MosBurger, KfcSearch, KfcList (a trailing "/" is dropped); a missing key
// keeps its default.
EngineSettings ReadEngineSettings(const IniFile& ini);

}  // namespace tovanel
