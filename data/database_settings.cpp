/*
 * Reads the database password, or the default when the key is missing.
 */
#include "data/database_settings.h"

namespace tovanel {

std::string ReadDatabasePassword(const IniFile& ini) {
  return ini.ReadString("Database", "Password", kDefaultDatabasePassword);
}

}  // namespace tovanel
