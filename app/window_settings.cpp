/*
 * Maps each [Config] key to its name and default through one table indexed by the key's enum
 * value, and reads or writes those keys through an IniFile. Reads fall back to the table's default
 * when the file lacks a key or its value does not parse, and the other sections go to their own
 * readers. Saving reopens the file from disk and writes only the given keys into it.
 */
#include "app/window_settings.h"

#include <array>
#include <charconv>
#include <system_error>

#include "data/database_settings.h"

namespace tovanel {
namespace {

constexpr std::string_view kSection = "Config";

struct ConfigEntry {
  ConfigKey key;
  std::string_view name;
  std::string_view fallback;
};

// Looked up by the key's number, so a new key needs its entry at the same position here and the
// size raised. The static_assert below checks the order.
constexpr std::array<ConfigEntry, 7> kEntries = {{
    {ConfigKey::SelShop, "SelShop", "0"},
    {ConfigKey::Area, "Area", ""},
    {ConfigKey::OutputFormat, "OutputFormat", "sjis-csv"},
    {ConfigKey::LastFolder, "LastFolder", ""},
    {ConfigKey::LastFile0, "LastFile0", ""},
    {ConfigKey::LastFile1, "LastFile1", ""},
    {ConfigKey::LastFile2, "LastFile2", ""},
}};

constexpr bool InKeyOrder() {
  for (std::size_t i = 0; i < kEntries.size(); ++i) {
    if (static_cast<std::size_t>(kEntries[i].key) != i) return false;
  }
  return true;
}
static_assert(InKeyOrder(), "one entry for each key, in the order of the keys");

const ConfigEntry& EntryOf(ConfigKey key) {
  return kEntries[static_cast<std::size_t>(key)];
}

}  // namespace

std::string_view NameOf(ConfigKey key) {
  return EntryOf(key).name;
}

std::string_view DefaultOf(ConfigKey key) {
  return EntryOf(key).fallback;
}

ConfigKey LastFileKey(StoreChain chain) {
  switch (chain) {
    case scMosBurger:
      return ConfigKey::LastFile1;
    case scKfc:
      return ConfigKey::LastFile2;
    default:
      // Every other chain value uses LastFile0.
      return ConfigKey::LastFile0;
  }
}

WindowSettings WindowSettings::Load(const DataFolder& folder) {
  return WindowSettings(IniFile::Load(folder.SettingsFile()));
}

Result<WindowSettings> WindowSettings::Open(const DataFolder& folder) {
  Result<IniFile> ini = IniFile::Open(folder.SettingsFile());
  if (!ini) return ini.Err();
  return WindowSettings(std::move(ini).Value());
}

std::string WindowSettings::Get(ConfigKey key) const {
  return ini_.ReadString(kSection, NameOf(key), DefaultOf(key));
}

int WindowSettings::GetInteger(ConfigKey key) const {
  const std::string_view fallback = DefaultOf(key);
  int number = 0;
  // The default text is parsed as a number, and an empty or non-numeric default leaves 0; for
  // example, SelShop's "0" gives 0.
  std::from_chars(fallback.data(), fallback.data() + fallback.size(), number);
  return ini_.ReadInteger(kSection, NameOf(key), number);
}

OutputFormat WindowSettings::GetFormat(ConfigKey key) const {
  const Result<OutputFormat> format = ParseOutputFormat(Get(key));
  if (format) return format.Value();
  const Result<OutputFormat> fallback = ParseOutputFormat(DefaultOf(key));
  // If even the default names no format, Shift_JIS CSV is used.
  return fallback ? fallback.Value() : OutputFormat::ShiftJisCsv;
}

EngineSettings WindowSettings::Engine() const {
  return ReadEngineSettings(ini_);
}

CompareLimits WindowSettings::Compare() const {
  return ReadCompareLimits(ini_);
}

std::string WindowSettings::DatabasePassword() const {
  return ReadDatabasePassword(ini_);
}

Result<void> SaveWindowSettings(const DataFolder& folder, ConfigValues values) {
  std::error_code error;
  // Without the db folder, this returns success having written nothing, so no settings file is
  // made there.
  if (!std::filesystem::is_directory(folder.Db(), error)) return {};
  const std::filesystem::path path = folder.SettingsFile();
  Result<IniFile> ini = IniFile::Open(path);
  if (!ini) return ini.Err();
  for (const auto& [key, value] : values) ini.Value().Write(kSection, NameOf(key), value);
  return ini->Save(path);  // through a temporary file, so a failed save keeps the old one
}

}  // namespace tovanel
