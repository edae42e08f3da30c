#include "cli/cli_refresh.h"

#include <cstdio>

namespace tovanel {

int RefreshCities(const DataFolder& /*folder*/) {
  std::fprintf(stderr, "市区町村テーブルの更新はまだ使えません。\n");
  return 5;
}

}  // namespace tovanel
