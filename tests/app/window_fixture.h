// A main window over a temporary program folder, answered by ScriptedDialogs.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "data/database.h"
#include "fetch/data_folder.h"
#include "tests/app/scripted_dialogs.h"
#include "tests/support/recording_pauser.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_server.h"

namespace tovanel::testing {

inline void WriteBytes(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// Exit codes of RunEventLoop besides the program's own 0.
inline constexpr int kLoopSettled = 42;
inline constexpr int kLoopTimedOut = 99;

// Runs the application's event loop until the program ends it (its own code, 0), until settled()
// holds (kLoopSettled) or until the time is up (kLoopTimedOut). The time only bounds a wait for
// something that never comes: a loaded machine must never reach it.
inline int RunEventLoop(const std::function<bool()>& settled, int timeoutMs = 60000) {
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&settled] {
    if (settled && settled()) QCoreApplication::exit(kLoopSettled);
  });
  poll.start(5);
  QTimer::singleShot(timeoutMs, &poll, [] { QCoreApplication::exit(kLoopTimedOut); });
  return QCoreApplication::exec();
}

// Runs calls from the event loop ahead of everything already waiting in it.
class FirstInQueue final : public QObject {
 public:
  void Post(std::function<void()> call) {
    QCoreApplication::postEvent(this, new CallEvent(std::move(call)), Qt::HighEventPriority);
  }

 protected:
  bool event(QEvent* event) override {
    if (event->type() != kCallEvent) return QObject::event(event);
    static_cast<CallEvent*>(event)->call();
    return true;
  }

 private:
  static constexpr QEvent::Type kCallEvent = static_cast<QEvent::Type>(QEvent::User + 500);
  struct CallEvent final : QEvent {
    explicit CallEvent(std::function<void()> c) : QEvent(kCallEvent), call(std::move(c)) {}
    std::function<void()> call;
  };
};

class WindowTest : public ::testing::Test {
 protected:
  DataFolder Data() const { return DataFolder(folder_.Path()); }
  std::filesystem::path SettingsFile() const { return Data().SettingsFile(); }
  std::filesystem::path ProgramFolder() const { return folder_.Path(); }

  void CreateDatabase() { ASSERT_TRUE(CreateCityDatabase(Data().DatabaseFile(), "tv5820").Ok()); }
  void WriteSettings(const std::string& content) { WriteBytes(SettingsFile(), content); }

  // The window as the program makes it: created, shown, start-up check run.
  TFrmMain& OpenWindow() {
    window_ = std::make_unique<TFrmMain>(Data(), dialogs_, pauser_);
    window_->show();
    QCoreApplication::sendPostedEvents(window_.get(), UM_STARTUP);
    return *window_;
  }
  void CloseWindow() { window_.reset(); }

  std::vector<int> TickedRows() const {
    std::vector<int> rows;
    for (int row = 0; row < window_->lstArea->count(); ++row) {
      if (window_->lstArea->item(row)->checkState() == Qt::Checked) rows.push_back(row);
    }
    return rows;
  }
  void Tick(std::initializer_list<int> rows) {
    for (int row : rows) window_->lstArea->item(row)->setCheckState(Qt::Checked);
  }

  TempDir folder_;
  ScriptedDialogs dialogs_;
  RecordingPauser pauser_;
  std::unique_ptr<TFrmMain> window_;
};

}  // namespace tovanel::testing
