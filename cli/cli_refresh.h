// tovanel-cli --refresh-cities: rebuilds the city table from the MOS Burger site.
#pragma once

#include <functional>

#include "cli/cli_options.h"
#include "fetch/data_folder.h"
#include "fetch/fetch_outcome.h"

namespace tovanel {

// The signal that asks the refresh to stop: SIGINT or SIGTERM, 0 while none came. Polled before
// and after every prefecture.
using PendingSignal = std::function<int()>;

// Complete; Incomplete when some prefectures failed (the new table is kept); SiteUnreachable
// when none gave a city (the old table is kept); SettingError when db/qrn.ini cannot be read;
// OutputFailed when the database fails; Interrupted or Terminated on a signal (the old table is
// kept). The closing message goes to standard error.
FetchOutcome RefreshCities(const DataFolder& folder, const PendingSignal& pendingSignal,
                           ProgressDisplay display = ProgressDisplay::Shown);

}  // namespace tovanel
