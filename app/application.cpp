/*
 * Keeps exceptions from ending the program and loads Qt's own translations. TApplication wraps
 * every event delivery in notify. An exception that escapes a handler is shown through
 * ShowException, and the event counts as unhandled. RunGuarded does the same around a whole body
 * and returns 0. InstallQtTranslation only acts for a Japanese locale and gives the translator to
 * the application object.
 */
#include "app/application.h"

#include <QLibraryInfo>
#include <QTranslator>

#include <exception>
#include <memory>

namespace tovanel {

TApplication::TApplication(int& argc, char** argv, UserDialogs& dialogs)
    : QApplication(argc, argv), dialogs_(dialogs) {}

bool TApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    ShowException(dialogs_, QString::fromUtf8(error.what()));
  } catch (...) {
    // Exceptions that are not std::exception carry no text, so the box shows an empty message.
    ShowException(dialogs_, QString());
  }
  // After an exception the event is reported as not handled, and the event loop goes on.
  return false;
}

QTranslator* InstallQtTranslation(const QLocale& locale) {
  if (locale.language() != QLocale::Japanese) return nullptr;
  auto translator = std::make_unique<QTranslator>();
  // The file name is built from "qtbase", the "_" prefix and the locale's languages, and it is
  // looked up in Qt's translations folder.
  if (!translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
      !QCoreApplication::installTranslator(translator.get())) {
    // On failure the unique_ptr deletes the translator, so nothing stays installed or leaks.
    return nullptr;
  }
  // From here the application owns it.
  translator->setParent(QCoreApplication::instance());
  return translator.release();
}

void ShowException(UserDialogs& dialogs, const QString& message) {
  MessageBoxContent box;
  box.text = message;
  box.title = QStringLiteral("Tovanel");
  box.icon = MessageBoxContent::Icon::Critical;
  box.topmost = false;
  dialogs.ShowMessage(nullptr, box);
}

int RunGuarded(UserDialogs& dialogs, const std::function<int()>& body) {
  try {
    return body();
  } catch (const std::exception& error) {
    ShowException(dialogs, QString::fromUtf8(error.what()));
  } catch (...) {
    ShowException(dialogs, QString());
  }
  return 0;
}

}  // namespace tovanel
