// Launcher progress on a private session bus (the program runs under dbus-run-session).
#include <QDBusConnection>
#include <QListWidget>
#include <QRadioButton>
#include <QTest>
#include <QVariantMap>

#include <vector>

#include "app/launcher_progress.h"
#include "tests/app/window_fixture.h"
#include "tests/mos/mos_expected.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {

// Receives the launcher-entry signals on a connection of its own.
class LauncherListener final : public QObject {
  Q_OBJECT

 public:
  LauncherListener()
      : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                           QStringLiteral("listener"))) {
    connected_ =
        bus_.connect(QString(), QString(), QStringLiteral("com.canonical.Unity.LauncherEntry"),
                     QStringLiteral("Update"), this, SLOT(Update(QString, QVariantMap)));
  }
  ~LauncherListener() override { QDBusConnection::disconnectFromBus(QStringLiteral("listener")); }
  bool Connected() const { return connected_; }

  struct Received {
    QString app;
    QVariantMap properties;
  };
  std::vector<Received> received;

  // Waits for count signals in all; the time is only a bound for a signal that never comes.
  bool WaitFor(std::size_t count) {
    return QTest::qWaitFor([this, count] { return received.size() >= count; }, 60000);
  }

 public slots:
  void Update(const QString& app, const QVariantMap& properties) {
    received.push_back({app, properties});
  }

 private:
  QDBusConnection bus_;
  bool connected_ = false;
};

namespace {

TEST(LauncherProgress, FunctionsSendTheUpdateSignal) {
  ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
      << "run under dbus-run-session";

  LauncherListener listener;
  ASSERT_TRUE(listener.Connected());
  ASSERT_TRUE(InitializeTaskbarAPI());
  EXPECT_TRUE(InitializeTaskbarAPI());
  EXPECT_TRUE(SetTaskbarProgressValue(1, 4));
  EXPECT_TRUE(SetTaskbarProgressState(tbpsNone));
  EXPECT_TRUE(SetTaskbarCount(12));
  EXPECT_TRUE(SetTaskbarCount(std::nullopt));
  ASSERT_TRUE(listener.WaitFor(4));
  EXPECT_EQ(listener.received[2].properties.value(QStringLiteral("count")).toLongLong(), 12);
  EXPECT_TRUE(listener.received[2].properties.value(QStringLiteral("count-visible")).toBool());
  EXPECT_FALSE(listener.received[3].properties.value(QStringLiteral("count-visible")).toBool());
  EXPECT_FALSE(listener.received[1].properties.value(QStringLiteral("count-visible")).toBool())
      << "no count once the progress is gone";

  EXPECT_EQ(listener.received[0].app, QStringLiteral("application://tovanel.desktop"));
  EXPECT_DOUBLE_EQ(listener.received[0].properties.value(QStringLiteral("progress")).toDouble(),
                   0.25);
  EXPECT_TRUE(listener.received[0].properties.value(QStringLiteral("progress-visible")).toBool());
  EXPECT_EQ(listener.received[1].app, QStringLiteral("application://tovanel.desktop"));
  EXPECT_FALSE(listener.received[1].properties.value(QStringLiteral("progress-visible")).toBool());
  EXPECT_FALSE(listener.received[1].properties.contains(QStringLiteral("progress")));
}

TEST_F(WindowTest, FetchProgressShowsOnTheLauncherAndIsClearedAtTheEnd) {
  TestServer server;
  server.ServeFixture(kMosDataPath, "mos/shop.json");
  CreateDatabase();
  WriteSettings("[Sites]\r\nMosBurger=" + server.BaseUrl() + "\r\n");
  LauncherListener listener;
  ASSERT_TRUE(listener.Connected());

  TFrmMain& window = OpenWindow();
  ASSERT_TRUE(window.TaskbarAvailable());
  window.rdShop2->setChecked(true);
  Tick({12, 25});
  dialogs_.setNextFileName(QString::fromStdString((ProgramFolder() / "out.csv").string()));
  dialogs_.setNextAnswer(DialogAnswer::No);
  window.btnActionClick();
  ASSERT_EQ(RunEventLoop([&window] { return !window.WorkerAlive(); }), kLoopSettled);
  // Every signal asserted below: the worker's calls are over, their signals may still travel.
  ASSERT_TRUE(listener.WaitFor(9));

  std::vector<double> progress;
  for (const auto& update : listener.received) {
    if (update.properties.contains(QStringLiteral("progress"))) {
      progress.push_back(update.properties.value(QStringLiteral("progress")).toDouble());
    }
  }
  // The share of the whole run after each store: 東京都's four stores are its half, 京都府's two
  // the other.
  EXPECT_EQ(progress, (std::vector<double>{0.125, 0.25, 0.375, 0.5, 0.75, 1.0}));
  // The minutes left of the whole run as the count: shown while stores remain (東京都 4, then
  // 京都府 reckoned like it), hidden when none does, and hidden with the progress at the end.
  std::vector<std::pair<bool, qint64>> counts;
  for (const auto& update : listener.received) {
    if (!update.properties.contains(QStringLiteral("count-visible"))) continue;
    counts.emplace_back(update.properties.value(QStringLiteral("count-visible")).toBool(),
                        update.properties.value(QStringLiteral("count")).toLongLong());
  }
  EXPECT_EQ(counts, (std::vector<std::pair<bool, qint64>>{{true, 1}, {false, 0}, {false, 0}}));
  ASSERT_EQ(listener.received.size(), 9u);
  EXPECT_FALSE(
      listener.received.back().properties.value(QStringLiteral("progress-visible")).toBool());
}

}  // namespace
}  // namespace tovanel::testing

#include "taskbar_test.moc"
