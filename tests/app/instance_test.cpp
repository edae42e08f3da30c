// Two starts of the real program: the second ends at once with 1 and shows nothing, whether it
// shares the user's lock or only the program folder.
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "data/database.h"
#include "data/single_instance.h"
#include "tests/support/temp_dir.h"

namespace tovanel::testing {
namespace {

// Milliseconds that bound a wait for a process to end, only against one that never does.
constexpr int kProcessBound = 60000;

class TwoProcessesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_ = QString::fromStdString((folder_.Path() / "tovanel").string());
    std::filesystem::copy_file(TOVANEL_PROGRAM, program_.toStdString());
    ASSERT_TRUE(CreateCityDatabase(folder_.Db() / "qrn_data.db", "tv5820"));
    environment_ = QProcessEnvironment::systemEnvironment();
    environment_.insert(QStringLiteral("XDG_RUNTIME_DIR"),
                        QString::fromStdString(runtime_.Path().string()));
    environment_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment_.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  }
  void TearDown() override {
    for (QProcess* process : {&first_, &third_}) {
      if (process->state() == QProcess::NotRunning) continue;
      process->kill();
      process->waitForFinished(5000);
    }
  }

  bool LockHeld() {
    SingleInstanceGuard probe(runtime_.Path() / "Quarn_Search");
    return !probe.TryAcquire();
  }
  bool DataFolderHeld() {
    FileLock probe(SingleInstanceGuard::DataFolderLockFile(folder_.Db()),
                   LockOwner::UsOrFolderOwner);
    return !probe.TryAcquire();
  }
  // The time only bounds a wait for a lock that never changes hands.
  bool WaitForLock(bool held) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < end) {
      if (LockHeld() == held) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  TempDir folder_;
  TempDir runtime_;
  QString program_;
  QProcessEnvironment environment_;
  QProcess first_;
  QProcess third_;
};

TEST_F(TwoProcessesTest, SecondStartEndsAtOnceWithOne) {
  first_.setProcessEnvironment(environment_);
  first_.start(program_, {});
  ASSERT_TRUE(first_.waitForStarted());
  ASSERT_TRUE(WaitForLock(true));

  // A platform that does not exist: had the second start opened any window, it would fail loudly.
  QProcessEnvironment noDisplay = environment_;
  noDisplay.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
  // It ends while the first still holds the lock: it did not wait for it. (How fast it ends is a
  // speed goal, not a test: a loaded machine may take seconds to start any program.)
  QProcess second;
  second.setProcessEnvironment(noDisplay);
  second.start(program_, {});
  ASSERT_TRUE(second.waitForFinished(kProcessBound));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_EQ(second.readAllStandardOutput(), QByteArray());
  EXPECT_EQ(second.readAllStandardError(), QByteArray());
  EXPECT_EQ(first_.state(), QProcess::Running) << "the first one is left alone";

  // Once the first has ended, however it ended, the next start runs normally.
  first_.kill();
  ASSERT_TRUE(first_.waitForFinished(kProcessBound));
  ASSERT_TRUE(WaitForLock(false));
  third_.setProcessEnvironment(environment_);
  third_.start(program_, {});
  ASSERT_TRUE(third_.waitForStarted());
  EXPECT_TRUE(WaitForLock(true));
  EXPECT_FALSE(third_.waitForFinished(300)) << "still running";
}

// A desktop start and a start with another environment (another runtime folder, so another
// per-user lock) on one program folder: the data folder's own lock keeps the second out.
TEST_F(TwoProcessesTest, ASecondStartOnTheSameDataFolderEndsWithOne) {
  first_.setProcessEnvironment(environment_);
  first_.start(program_, {});
  ASSERT_TRUE(first_.waitForStarted());
  ASSERT_TRUE(WaitForLock(true));
  EXPECT_TRUE(DataFolderHeld());

  TempDir otherRuntime;
  QProcessEnvironment other = environment_;
  other.insert(QStringLiteral("XDG_RUNTIME_DIR"),
               QString::fromStdString(otherRuntime.Path().string()));
  other.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
  QProcess second;
  second.setProcessEnvironment(other);
  second.start(program_, {});
  ASSERT_TRUE(second.waitForFinished(kProcessBound));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 1);
  EXPECT_EQ(second.readAllStandardError(), QByteArray());
  EXPECT_EQ(first_.state(), QProcess::Running);
  EXPECT_TRUE(LockHeld()) << "the refused start took nothing from the first";
}

}  // namespace
}  // namespace tovanel::testing
