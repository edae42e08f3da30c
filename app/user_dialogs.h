// Message boxes, the save dialog and opening a file with its desktop program go through this
// one seam so that tests can answer them.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;

namespace tovanel {

struct MessageBoxContent {
  enum class Buttons { Ok, YesNo };
  enum class Icon { Information, Question, Critical };

  QString text;
  QString title;
  Buttons buttons = Buttons::Ok;
  Icon icon = Icon::Information;
  bool yesIsDefault = true;  // for Yes/No boxes
  bool topmost = true;
};

enum class DialogAnswer { Ok, Yes, No };

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // Shows a modal box and returns the button pressed.
  virtual DialogAnswer ShowMessage(QWidget* parent, const MessageBoxContent& box) = 0;
  // The save-file dialog; the chosen full path, or empty when the user cancelled.
  virtual QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                                  const QString& proposedName) = 0;
  // Opens the file with the desktop's program for its type; the outcome is not checked.
  virtual void OpenWithDesktop(const QString& path) = 0;
  // Closes the box that is up as if No (or OK) had been pressed, so a question that no longer
  // applies does not stay on screen.
  virtual void CloseOpenMessage() = 0;
};

// The real boxes and dialog.
class QtUserDialogs final : public UserDialogs {
 public:
  DialogAnswer ShowMessage(QWidget* parent, const MessageBoxContent& box) override;
  QString AskSaveFileName(QWidget* parent, const QString& title, const QString& filter,
                          const QString& proposedName) override;
  void OpenWithDesktop(const QString& path) override;
  void CloseOpenMessage() override;

 private:
  QPointer<QMessageBox> open_;
};

}  // namespace tovanel
