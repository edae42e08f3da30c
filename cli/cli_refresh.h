// tovanel-cli --refresh-cities: rebuilds the city table from the MOS Burger site.
#pragma once

#include "cli/cli_options.h"
#include "fetch/data_folder.h"

namespace tovanel {

// Exit code: 0 when the table was rebuilt, 5 when the database cannot be opened.
int RefreshCities(const DataFolder& folder, ProgressDisplay display = ProgressDisplay::Shown);

}  // namespace tovanel
