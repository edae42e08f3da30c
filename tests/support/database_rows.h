// The rows of a query on the city database, as text: what the tests read back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "data/database.h"

namespace tovanel::testing {

using DbRows = std::vector<std::vector<std::string>>;

// Runs one query and returns its rows, each value as text.
Result<DbRows> SelectRows(TDbConnection& connection, std::string_view sql);

}  // namespace tovanel::testing
