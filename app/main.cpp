// tovanel: the window program. One instance at a time; everything happens in TFrmMain.
#include <csignal>

#include "app/application.h"
#include "app/main_window.h"
#include "app/user_dialogs.h"
#include "common/pause.h"
#include "data/single_instance.h"
#include "fetch/data_folder.h"

int main(int argc, char** argv) {
  // A write beyond the file size limit (ulimit -f) fails as a write error instead of ending us.
  std::signal(SIGXFSZ, SIG_IGN);
  // One window or batch command per user and per data folder.
  const tovanel::DataFolder folder(tovanel::DataFolder::ExecutableFolder());
  tovanel::SingleInstanceGuard guard = tovanel::SingleInstanceGuard::ForDataFolder(folder.Db());
  // Another instance runs: end at once, show nothing, leave it alone.
  if (!guard.TryAcquire()) return 1;

  tovanel::QtUserDialogs dialogs;
  tovanel::TApplication application(argc, argv, dialogs);
  tovanel::InstallQtTranslation(QLocale::system());
  tovanel::RunGuarded(dialogs, [&dialogs, &folder] {
    QApplication::setApplicationName(QStringLiteral("Tovanel"));
    QGuiApplication::setDesktopFileName(QStringLiteral("tovanel"));
    tovanel::SleepPauser pauser;
    tovanel::TFrmMain FrmMain(folder, dialogs, pauser);
    FrmMain.show();
    return QApplication::exec();
  });
  return 0;
}
