// tovanel-initdb <path> [password]: creates the empty keyed city database when it is missing.
// Exit code 0 when the file is ready (created, or already there and opening with the password),
// 1 when it cannot be created or opened, 2 on a usage error.
#include <cstdio>
#include <string>

#include "app/database.h"
#include "fetch/engine_settings.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: tovanel-initdb <path> [password]\n");
    return 2;
  }
  const std::string password = argc == 3 ? argv[2] : tovanel::kDefaultDatabasePassword;
  const std::string error = tovanel::CreateCityDatabase(argv[1], password);
  if (!error.empty()) {
    std::fprintf(stderr, "tovanel-initdb: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  return 0;
}
