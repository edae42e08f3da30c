/*
 * Runs the city table refresh on the window's thread. It reads the settings, wraps the window's
 * progress bar and status label in a CityRefreshHost, and calls RefreshCityTable with a stop check
 * that always answers false and with the download, retry and proxy settings. A settings or refresh
 * failure becomes an "Error" box. Otherwise the figures become CityRefreshMessage's text and
 * title.
 */
#include "app/city_refresh_ui.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>

#include "app/window_settings.h"
#include "data/city_refresh.h"

namespace tovanel {
namespace {

// The window handles pending events once per prefecture.
class WindowRefreshHost final : public CityRefreshHost {
 public:
  explicit WindowRefreshHost(const CityRefreshView& view) : view_(view) {}
  void BeginProgress(int maximum) override {
    // The value is reset before the range changes, so the bar never shows the last run's position
    // against the new maximum.
    view_.bar.setValue(0);
    view_.bar.setMinimum(0);
    view_.bar.setMaximum(maximum);
  }
  void StepProgress(int position, const std::string& statusText) override {
    // The refresh blocks the window's thread, so pending events are handled here once per
    // prefecture to keep the window responsive.
    QCoreApplication::processEvents();
    view_.bar.setValue(position);
    view_.setStatus(QString::fromStdString(statusText));
    // repaint() draws the label at once instead of waiting for the next pass of the event loop.
    view_.label.repaint();
  }

 private:
  // The view is held by reference; the caller's CityRefreshView must outlive the host, which it
  // does inside RefreshCitiesInWindow.
  const CityRefreshView& view_;
};

}  // namespace

CityRefreshBox RefreshCitiesInWindow(TDbConnection& connection, const DataFolder& folder,
                                     Pauser& pauser, const CityRefreshView& view) {
  const Result<WindowSettings> settings = WindowSettings::Open(folder);
  if (!settings) return {QString::fromStdString(settings.Message()), QStringLiteral("Error")};
  const EngineSettings engine = settings->Engine();
  WindowRefreshHost host(view);
  const Result<CityRefreshFigures> result = RefreshCityTable(
      connection, engine.sites.mosBurger, folder.TempFile(), pauser, host, [] { return false; },
      CityRefreshNetwork{engine.download, engine.retry, engine.proxy});
  if (!result) return {QString::fromStdString(result.Message()), QStringLiteral("Error")};
  const OutcomeMessage message = CityRefreshMessage(result.Value());
  return {QString::fromStdString(message.text), QString::fromStdString(message.title)};
}

}  // namespace tovanel
