/*
 * Shows fetch progress on the launcher button through D-Bus. InitializeTaskbarAPI records once
 * whether a session bus is configured and connected. Each setter builds a property map and sends
 * it through SendLauncherUpdate, which does nothing until that check has succeeded.
 */
#include "app/launcher_progress.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QVariantMap>

namespace tovanel {
namespace {

// Once set, this stays true for the process; a failed check is run again on the next
// InitializeTaskbarAPI call.
bool gTaskbarHeld = false;

bool SendLauncherUpdate(const QVariantMap& properties) {
  if (!gTaskbarHeld) return false;
  QDBusMessage signal = QDBusMessage::createSignal(
      QStringLiteral("/com/canonical/unity/launcherentry/tovanel"),
      QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  // The signal carries the launcher's application URI followed by the property map.
  signal << QString::fromLatin1(kLauncherAppUri) << properties;
  return QDBusConnection::sessionBus().send(signal);
}

// Without an address the bus library would start a bus of its own; a session without a bus
// simply has no launcher progress.
bool SessionBusConfigured() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus"));
}

}  // namespace

bool InitializeTaskbarAPI() {
  if (gTaskbarHeld) return true;
  // The bus is used only when it is both configured in the environment and connected.
  gTaskbarHeld = SessionBusConfigured() && QDBusConnection::sessionBus().isConnected();
  return gTaskbarHeld;
}

bool SetTaskbarProgressState(TTaskBarProgressState state) {
  QVariantMap properties;
  properties.insert(QStringLiteral("progress-visible"), state != tbpsNone);
  // Hiding the progress also hides the count, so the launcher shows neither at the end of a fetch.
  if (state == tbpsNone) properties.insert(QStringLiteral("count-visible"), false);
  return SendLauncherUpdate(properties);
}

bool SetTaskbarCount(std::optional<int> count) {
  QVariantMap properties;
  if (count) properties.insert(QStringLiteral("count"), static_cast<qint64>(*count));
  // With no count, only count-visible false is sent, which hides the number without changing it.
  properties.insert(QStringLiteral("count-visible"), count.has_value());
  return SendLauncherUpdate(properties);
}

bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) {
  // A total of 0 gives 0.0. For example, 250 of 1000 gives 0.25, and 1200 of 1000 is limited to
  // 1.0.
  double progress = total == 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total);
  if (progress > 1.0) progress = 1.0;
  QVariantMap properties;
  properties.insert(QStringLiteral("progress"), progress);
  properties.insert(QStringLiteral("progress-visible"), true);
  return SendLauncherUpdate(properties);
}

}  // namespace tovanel
