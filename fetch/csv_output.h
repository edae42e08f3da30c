// The CSV output file: Shift_JIS, every value quoted, CR LF after every line, no byte order mark.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/codepage.h"
#include "fetch/store_chain.h"

namespace tovanel {

// One CSV line with its CR LF: every value in double quotes (inner quotes doubled), joined by ",".
std::string BuildCsvLine(const std::vector<std::string>& values);

// The chain's header titles in Shift_JIS.
std::vector<std::string> HeaderRow(StoreChain chain);

}  // namespace tovanel
