// The window's settings in db/qrn.ini: every key of [Config] with its default, and the one way the
// window reads and writes that file. The other sections come from the same file through their own
// readers: [Sites] and [Download] for the engine, [Compare] for the comparison, [Database] for the
// city database.
#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "common/ini_file.h"
#include "common/result.h"
#include "compare/read_limits.h"
#include "fetch/data_folder.h"
#include "fetch/engine_settings.h"
#include "fetch/output_format.h"
#include "fetch/store_chain.h"

namespace tovanel {

// The keys of [Config] that the window keeps.
enum class ConfigKey {
  SelShop,       // the chosen chain as its number
  Area,          // one '1' (ticked) or '0' for each prefecture, in the list's order
  OutputFormat,  // the format of the last save, by its name
  LastFolder,    // the folder of the last save
  LastFile0,     // each chain's file of its last run, which its next run compares with
  LastFile1,
  LastFile2,
};

// The key's name in [Config].
std::string_view NameOf(ConfigKey key);
// The value the key has while the file lacks it.
std::string_view DefaultOf(ConfigKey key);
// The key of the chain's file of its last run.
ConfigKey LastFileKey(StoreChain chain);

class WindowSettings {
 public:
  // The file as it is now; a missing one, a folder or a file that cannot be read gives every
  // default.
  static WindowSettings Load(const DataFolder& folder);
  // As Load, but a folder or a file that cannot be read is an error that says which.
  static Result<WindowSettings> Open(const DataFolder& folder);

  // The key's value, or its default while the file lacks it.
  std::string Get(ConfigKey key) const;
  // The default also for a value that is not a whole number.
  int GetInteger(ConfigKey key) const;
  // The default also for a name no format has.
  OutputFormat GetFormat(ConfigKey key) const;

  EngineSettings Engine() const;
  CompareLimits Compare() const;
  std::string DatabasePassword() const;

 private:
  explicit WindowSettings(IniFile ini) : ini_(std::move(ini)) {}

  IniFile ini_;
};

// New values for keys of [Config].
using ConfigValues = std::initializer_list<std::pair<ConfigKey, std::string>>;

// Writes the values into the settings file, keeping every other line of it. Without a db folder
// nothing is written and nothing failed. A file that is there but cannot be read is left alone,
// so that its other sections are never lost: the error says so, as it says why a save failed.
Result<void> SaveWindowSettings(const DataFolder& folder, ConfigValues values);

}  // namespace tovanel
