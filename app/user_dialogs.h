// Message boxes, the save dialog and opening a file with its desktop program go through this
// one seam so that tests can answer them.
#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>
#include <QStringList>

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

// Whether the desktop started a program for a file.
enum class Opening { Opened, Failed };

// Errors carry the critical icon and questions the question icon; everything else is information.
// Every box of the window takes its icon from here, so title and icon always agree.
MessageBoxContent::Icon IconFor(MessageBoxContent::Buttons buttons, const QString& title);

// What the save dialog offers.
struct SaveFileRequest {
  QString title;
  QStringList fileTypes;  // labels with their patterns, "Excelブック (*.xlsx)", in order
  QString selectedType;   // the type proposed
  QString folder;         // where the dialog opens
  QString proposedName;   // the file name alone
};

// The path chosen (empty when the user cancelled) and the file type it was saved as.
struct SaveFileChoice {
  QString path;
  QString fileType;
};

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;
  // Shows a modal box and returns the button pressed.
  virtual DialogAnswer ShowMessage(QWidget* parent, const MessageBoxContent& box) = 0;
  // The save-file dialog.
  virtual SaveFileChoice AskSaveFileName(QWidget* parent, const SaveFileRequest& request) = 0;
  // Opens the file with the desktop's program for its type.
  virtual Opening OpenWithDesktop(const QString& path) = 0;
  // Closes the box that is up as if No (or OK) had been pressed, so a question that no longer
  // applies does not stay on screen.
  virtual void CloseOpenMessage() = 0;
};

// The real boxes and dialog.
class QtUserDialogs final : public UserDialogs {
 public:
  DialogAnswer ShowMessage(QWidget* parent, const MessageBoxContent& box) override;
  // Qt's own dialog, never the desktop's: it speaks the program's language and tests can drive it.
  SaveFileChoice AskSaveFileName(QWidget* parent, const SaveFileRequest& request) override;
  Opening OpenWithDesktop(const QString& path) override;
  void CloseOpenMessage() override;

 private:
  QPointer<QMessageBox> open_;
};

}  // namespace tovanel
