// tovanel-window-probe: the real main window on the current display, for a screenshot or a
// start-up measurement. Not a test.
//
//   tovanel-window-probe --data DIR --screenshot FILE   grabs the window from the screen
//   tovanel-window-probe --data DIR --measure [--since NS]
//       prints the time from process start (or from NS, CLOCK_REALTIME nanoseconds) to the first
//       paint of the window, and the resident memory once the window has been idle for a second
//   tovanel-window-probe --data DIR --shots FOLDER
//       starts a fetch of the ticked prefectures with the real dialogs in the system's language;
//       grabs the save dialog with its file types open (save-dialog.png), saves into the folder
//       the dialog opens in, and grabs the completion question (completion.png)
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "app/application.h"
#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "common/pause.h"
#include "fetch/data_folder.h"

namespace {

long long NowNs() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// CLOCK_REALTIME of the process start, from its start in clock ticks after boot.
long long ProcessStartNs() {
  std::ifstream stat("/proc/self/stat");
  std::string field;
  std::string line;
  std::getline(stat, line);
  // Field 22 counts from the ")" that closes the program name.
  std::size_t at = line.rfind(')') + 2;
  for (int index = 3; index < 22; ++index) at = line.find(' ', at) + 1;
  const long long startTicks = std::stoll(line.substr(at, line.find(' ', at) - at));
  timespec boot{};
  clock_gettime(CLOCK_BOOTTIME, &boot);
  const long long bootNs = static_cast<long long>(boot.tv_sec) * 1000000000LL + boot.tv_nsec;
  return NowNs() - bootNs + startTicks * (1000000000LL / sysconf(_SC_CLK_TCK));
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

class FirstPaint final : public QObject {
 public:
  long long at = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::Paint && at == 0) at = NowNs();
    return false;
  }
};

// The screen around a widget and its open pop-up, so a list that drops below is in the picture.
bool SaveScreenAround(const QWidget& widget, const QWidget* popup, const QString& file) {
  QRect area = widget.frameGeometry();
  if (popup && popup->isVisible()) area = area.united(popup->frameGeometry());
  area = area.adjusted(-8, -8, 8, 8).intersected(widget.screen()->geometry());
  return widget.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()).save(file);
}

// The real dialogs; each one is photographed once it is up and then answered.
class ShotDialogs final : public tovanel::UserDialogs {
 public:
  explicit ShotDialogs(QString folder) : folder_(std::move(folder)) {}
  bool failed = false;

  tovanel::DialogAnswer ShowMessage(QWidget* parent,
                                    const tovanel::MessageBoxContent& box) override {
    if (box.buttons == tovanel::MessageBoxContent::Buttons::YesNo) {
      QTimer::singleShot(700, [this] {
        auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!message) return;
        failed |= !SaveScreenAround(*message, nullptr, folder_ + QStringLiteral("/completion.png"));
        message->button(QMessageBox::No)->click();
        QTimer::singleShot(200, [] { QCoreApplication::exit(0); });
      });
    }
    return real_.ShowMessage(parent, box);
  }

  tovanel::SaveFileChoice AskSaveFileName(QWidget* parent,
                                          const tovanel::SaveFileRequest& request) override {
    QTimer::singleShot(700, [this] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
      if (types) types->showPopup();
      QTimer::singleShot(500, [this, dialog, types] {
        const QWidget* popup = types ? types->view()->window() : nullptr;
        failed |= !SaveScreenAround(*dialog, popup, folder_ + QStringLiteral("/save-dialog.png"));
        if (types) types->hidePopup();
        auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (buttons) buttons->button(QDialogButtonBox::Save)->click();
      });
    });
    return real_.AskSaveFileName(parent, request);
  }

  tovanel::Opening OpenWithDesktop(const QString& /*path*/) override {
    return tovanel::Opening::Opened;
  }
  void CloseOpenMessage() override { real_.CloseOpenMessage(); }

 private:
  QString folder_;
  tovanel::QtUserDialogs real_;
};

// The shots need no pauses between requests.
class NoPauser final : public tovanel::Pauser {
 public:
  void Pause(int /*milliseconds*/) override {}
};

int TakeShots(const std::string& data, const QString& folder) {
  tovanel::InstallQtTranslation(QLocale::system());
  ShotDialogs dialogs(folder);
  NoPauser pauser;
  tovanel::TFrmMain window(tovanel::DataFolder{std::filesystem::path(data)}, dialogs, pauser);
  window.show();
  QTimer::singleShot(500, &window, [&window] { window.btnAction->click(); });
  QTimer::singleShot(30000, [] { QCoreApplication::exit(1); });
  const int result = QApplication::exec();
  return result != 0 || dialogs.failed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const long long started = ProcessStartNs();
  std::string data, screenshot, shots;
  long long since = 0;
  bool measure = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--data" && i + 1 < argc)
      data = argv[++i];
    else if (argument == "--screenshot" && i + 1 < argc)
      screenshot = argv[++i];
    else if (argument == "--since" && i + 1 < argc)
      since = std::stoll(argv[++i]);
    else if (argument == "--shots" && i + 1 < argc)
      shots = argv[++i];
    else if (argument == "--measure")
      measure = true;
  }
  if (data.empty() || (screenshot.empty() && shots.empty() && !measure)) {
    std::fprintf(stderr,
                 "usage: tovanel-window-probe --data DIR (--screenshot FILE | --shots FOLDER | "
                 "--measure)\n");
    return 2;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tovanel"));
  if (!shots.empty()) return TakeShots(data, QString::fromStdString(shots));
  tovanel::QtUserDialogs dialogs;
  tovanel::SleepPauser pauser;
  tovanel::TFrmMain window(tovanel::DataFolder{std::filesystem::path(data)}, dialogs, pauser);
  FirstPaint firstPaint;
  window.installEventFilter(&firstPaint);
  window.show();

  int result = 0;
  if (!screenshot.empty()) {
    QTimer::singleShot(800, &window, [&] {
      const QRect area = window.frameGeometry();
      const QPixmap shot =
          window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
      if (!shot.save(QString::fromStdString(screenshot))) result = 1;
      QCoreApplication::exit(result);
    });
  } else {
    QTimer::singleShot(1000, &window, [&] {
      const long long from = since != 0 ? since : started;
      std::printf("shown_ms=%.1f rss_kb=%ld\n", static_cast<double>(firstPaint.at - from) / 1e6,
                  ResidentKb());
      QCoreApplication::exit(0);
    });
  }
  QApplication::exec();
  return result;
}
