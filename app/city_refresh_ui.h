// The hidden city table refresh as the window runs it: on the window's thread, within the
// [Download] limits of the settings, with its progress on the window's bar and status line.
#pragma once

#include <QString>

#include <functional>

#include "common/pause.h"
#include "data/database.h"
#include "fetch/data_folder.h"

class QLabel;
class QProgressBar;

namespace tovanel {

// Where the refresh shows its progress.
struct CityRefreshView {
  QProgressBar& bar;
  QLabel& label;
  std::function<void(const QString&)> setStatus;  // the window's own way to set the label
};

// The box the window shows at the end.
struct CityRefreshBox {
  QString text;
  QString title;
};

// Runs the refresh to its end (nothing in the window stops it) and says how it went, or why it
// could not start.
CityRefreshBox RefreshCitiesInWindow(TDbConnection& connection, const DataFolder& folder,
                                     Pauser& pauser, const CityRefreshView& view);

}  // namespace tovanel
