/*
 * Shows launcher progress by sending D-Bus signals on the session bus. InitializeTaskbarAPI must
 * succeed first: it sets the file-wide flag that every send checks, and once true it stays true.
 * Each setter builds a map of launcher properties and sends it as one Update signal.
 */
#include "app/w7taskbar.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace tovanel {
namespace {

bool gTaskbarHeld = false;

bool SendLauncherUpdate(const QVariantMap& properties) {
  if (!gTaskbarHeld) return false;
  QDBusMessage signal = QDBusMessage::createSignal(
      QStringLiteral("/com/canonical/unity/launcherentry/tovanel"),
      QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"));
  signal << QString::fromLatin1(kLauncherAppUri) << properties;
  return QDBusConnection::sessionBus().send(signal);
}

}  // namespace

bool InitializeTaskbarAPI() {
  if (gTaskbarHeld) return true;
  gTaskbarHeld = QDBusConnection::sessionBus().isConnected();
  return gTaskbarHeld;
}

bool SetTaskbarProgressState(TTaskBarProgressState state) {
  QVariantMap properties;
  properties.insert(QStringLiteral("progress-visible"), state != tbpsNone);
  properties.insert(QStringLiteral("urgent"), state == tbpsError);
  return SendLauncherUpdate(properties);
}

bool SetTaskbarProgressValue(std::uint64_t completed, std::uint64_t total) {
  // A zero total shows no progress instead of dividing by zero, and the fraction is capped at 1,
  // so 150 of 100 shows full.
  double progress = total == 0 ? 0.0 : static_cast<double>(completed) / static_cast<double>(total);
  if (progress > 1.0) progress = 1.0;
  QVariantMap properties;
  properties.insert(QStringLiteral("progress"), progress);
  properties.insert(QStringLiteral("progress-visible"), true);
  return SendLauncherUpdate(properties);
}

bool SetTaskbarOverlayIcon(std::uint32_t /*icon*/, const QString& /*description*/) {
  return false;
}

}  // namespace tovanel
