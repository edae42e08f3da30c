// The database's setting in db/qrn.ini: [Database] Password.
#pragma once

#include <string>

#include "common/ini_file.h"

namespace tovanel {

inline constexpr const char* kDefaultDatabasePassword = "tv5820";

// The password under [Database] Password; the default when the key is missing. An empty value
// stays empty, and opening the database then says so.
std::string ReadDatabasePassword(const IniFile& ini);

}  // namespace tovanel
