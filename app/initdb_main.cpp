// tovanel-initdb <path> [password]: creates the empty keyed city database when it is missing.
// Exit code 0 when the file is ready (created, or already there and opening with the password),
// 1 when it cannot be created or opened, 2 on a usage error.
#include <cstdio>
#include <string>

#include "data/database.h"
#include "data/database_settings.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tovanel-initdb <path> [password]\n");
    return 2;
  }
  const std::string password = argc == 3 ? argv[2] : tovanel::kDefaultDatabasePassword;
  const tovanel::Result<void> created = tovanel::CreateCityDatabase(argv[1], password);
  if (!created) {
    std::fprintf(stderr, "tovanel-initdb: %s\n", created.Message().c_str());
    return 1;
  }
  return 0;
}
