// The fixture site of the MOS Burger tests and the CSV a fetch of it must give.
#pragma once

#include <string>

#include "tests/support/test_server.h"

namespace tovanel::testing {

inline constexpr const char* kMosDataPath = "/data/shop/shop.json";

// Bytes of a 東京都 + 京都府 fetch of tests/fixtures/mos/shop.json (Shift_JIS, CR LF), with the
// detail page addresses on the given base address.
inline std::string ExpectedTokyoKyotoCsv(const std::string& base) {
  return ReadFixtureWithBase("mos/expected_tokyo_kyoto.csv", base);
}

}  // namespace tovanel::testing
