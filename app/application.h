// The application object and the exception guard around start-up.
#pragma once

#include <QApplication>
#include <QLocale>

#include <functional>

class QTranslator;

#include "app/user_dialogs.h"

namespace tovanel {

// An exception that escapes an event handler is shown in the standard box and the loop goes on.
class TApplication final : public QApplication {
 public:
  TApplication(int& argc, char** argv, UserDialogs& dialogs);
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  UserDialogs& dialogs_;
};

// Loads Qt's own texts (buttons, the file dialog) in the locale's language when it is Japanese;
// the program's texts are Japanese already. The translator installed, owned by the application;
// null when there is none for the locale.
QTranslator* InstallQtTranslation(const QLocale& locale);

// The standard exception box: the application's title and the message.
void ShowException(UserDialogs& dialogs, const QString& message);

// Runs body; an exception that escapes it is shown in the standard box and the result is 0.
int RunGuarded(UserDialogs& dialogs, const std::function<int()>& body);

}  // namespace tovanel
