#include "fetch/engine_settings.h"

namespace tovanel {
namespace {

void ReadSite(const IniFile& ini, const char* key, std::string& address) {
  if (auto value = ini.Read("Sites", key)) {
    while (!value->empty() && value->back() == '/') value->pop_back();
    address = *value;
  }
}

}  // namespace

EngineSettings ReadEngineSettings(const IniFile& ini) {
  EngineSettings settings;
  ReadSite(ini, "McDonalds", settings.sites.mcdonalds);
  ReadSite(ini, "MosBurger", settings.sites.mosBurger);
  ReadSite(ini, "KfcSearch", settings.sites.kfcSearch);
  ReadSite(ini, "KfcList", settings.sites.kfcList);
  return settings;
}

}  // namespace tovanel
